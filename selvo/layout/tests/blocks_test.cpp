// Blocks and inline boxes: the region a body gets, the inset around it,
// the clipping outline, backgrounds, links and hiding, fixed heights spread
// over regions, and inline boxes with their baseline and shifts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "flow/flow.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/inline/collect.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/shift.hpp"
#include "support/flow_fixture.hpp"

namespace selvo::layout::testing {
namespace blocks_test {

Rel pt_rel(double points) { return Rel::from_length(Length::from_abs(Abs::pt(points))); }
Rel ratio_rel(double ratio) { return Rel::from_ratio(Ratio(ratio)); }
RatioAbs ra(double ratio, double points) { return {Ratio(ratio), Abs::pt(points)}; }
// Each side gets the same pair of a ratio and an absolute part, so ra(0, 10) is a plain 10pt on
// every side.
ResolvedSides sides(RatioAbs all) { return {all, all, all, all}; }
Sides<std::optional<Rel>> rel_sides(Rel all) { return {all, all, all, all}; }

std::vector<double> in_pt(const std::vector<Abs>& values) {
  std::vector<double> out;
  for (Abs value : values) out.push_back(value.to_pt());
  return out;
}

// Each region takes at most its own height until the rest is used up. With a repeating last of
// 100, 250 becomes 100, 100 and 50. Without one, the final region takes whatever is left, even if
// it overflows: 300 into two regions of 100 becomes 100 and 200.
TEST(BlockHeight, FixedHeightSpreadsOverTheRegions) {
  struct Case {
    std::string name;
    double height;
    std::vector<double> regions;  // the current height, then the backlog
    // Height of the region that repeats after the backlog, or nullopt if the regions simply end.
    // It decides the two cases of 80pt with nothing left: a last of 0 can never make room, so the
    // share stays in the first region, while a last of 100 gives an empty share and then 80.
    std::optional<double> last;
    std::vector<double> shares;
  };
  const std::vector<Case> cases = {
      {"300 into 100 and 100 overflows the second", 300, {100, 100}, std::nullopt, {100, 200}},
      {"250 with a repeating last 100", 250, {100}, 100, {100, 100, 50}},
      {"50 in a region of 200", 50, {200}, std::nullopt, {50}},
      {"80 with nothing left and a last of 0", 80, {0}, 0, {80}},
      {"80 with nothing left and a last of 100", 80, {0}, 100, {0, 80}},
  };
  for (const Case& c : cases) {
    RegionList regions(100, c.regions, c.last);
    EXPECT_EQ(in_pt(flow::distribute_height(Abs::pt(c.height), regions.regions)), c.shares) << c.name;
  }
}

// Filling 1e7pt in steps of 0.001pt would take 1e10 regions, so the loop has to end at the cap
// rather than when the height is used up.
TEST(BlockHeight, TinyRepeatingRegionsStopAtTheRegionCap) {
  RegionList regions(100, {0.001}, 0.001);
  const std::vector<Abs> shares = flow::distribute_height(Abs::pt(1e7), regions.regions);
  ASSERT_EQ(shares.size(), kMaxRegions);
  // The last share takes all that the capped regions before it did not hold, so the shares still
  // add up to the requested height. The tolerance allows for the rounding of many small
  // subtractions.
  EXPECT_NEAR(shares.back().to_pt(), 1e7 - 0.001 * (kMaxRegions - 1), 1e-3);
}

// The body's region is the block's size less its inset. Half of a 300pt base is 150pt, and 10pt
// above and below leave 130pt. An axis expands when its size is given and not auto, which includes
// a fractional height.
TEST(BlockSizing, RegionFromWidthHeightAndInset) {
  struct Case {
    std::string name;
    Sizing width;
    Sizing height;
    ResolvedSides inset;
    Size base;
    Size size;
    Axes<bool> expand;
  };
  // In an unbounded base a ratio has nothing finite to refer to, so 50% + 20pt counts as 20pt, yet
  // the axis still expands because a width was given.
  const Abs inf = Abs::inf();
  const std::vector<Case> cases = {
      {"auto sizes: the base shrunk by the inset, no expansion", Sizing(), Sizing(), sides(ra(0, 10)),
       {Abs::pt(400), Abs::pt(300)}, {Abs::pt(380), Abs::pt(280)}, {false, false}},
      {"a fractional height takes the base height and expands", Sizing(), Sizing(Fr(1)), sides(ra(0, 0)),
       {Abs::pt(400), Abs::pt(300)}, {Abs::pt(400), Abs::pt(300)}, {false, true}},
      {"half the height less a 10pt inset", Sizing(), Sizing(ratio_rel(0.5)), sides(ra(0, 10)),
       {Abs::pt(300), Abs::pt(300)}, {Abs::pt(280), Abs::pt(130)}, {false, true}},
      {"auto width in an unbounded base stays unbounded", Sizing(), Sizing(), sides(ra(0, 0)),
       {inf, Abs::pt(50)}, {inf, Abs::pt(50)}, {false, false}},
      {"a relative width of an unbounded base is its absolute part",
       Sizing(Rel{Ratio(0.5), Length::from_abs(Abs::pt(20))}), Sizing(), sides(ra(0, 0)),
       {inf, Abs::pt(50)}, {Abs::pt(20), Abs::pt(50)}, {true, false}},
  };
  for (const Case& c : cases) {
    // An empty style chain is enough here, since the lengths in the cases are absolute or relative
    // to the base and do not depend on a font size.
    const library::LayoutRegion region =
        resolve_sized_region(c.width, c.height, c.inset, StyleChain(), c.base);
    EXPECT_EQ(region.size, c.size) << c.name;
    EXPECT_EQ(region.expand, c.expand) << c.name;
  }
}

// Relative insets refer to the grown frame, not to the body: 80pt with 10% on both sides is 80 /
// (1 - 0.2) = 100pt, with the body at 10pt. If the two ratios of an axis reach 100%, no finite
// size fits and an error comes back.
TEST(BlockSizing, InsetGrowsTheFrame) {
  struct Case {
    std::string name;
    ResolvedSides inset;
    Size body;
    std::string expected;  // the dump, or the error
  };
  const std::vector<Case> cases = {
      {"10% on the left and right around 80pt", {ra(0.1, 0), ra(0, 0), ra(0.1, 0), ra(0, 0)},
       {Abs::pt(80), Abs::pt(10)}, "frame 100 x 10, baseline 5\n  at 10, 0: body\n"},
      {"3pt on every side", sides(ra(0, 3)), {Abs::pt(10), Abs::pt(10)},
       "frame 16 x 16, baseline 8\n  at 3, 3: body\n"},
      {"50% on both sides leaves no room",
       {ra(0.5, 0), ra(0, 0), ra(0.5, 0), ra(0, 0)}, {Abs::pt(10), Abs::pt(10)},
       "relative inset of the left and right sides must sum to less than 100%"},
      {"70% above and 40% below leaves no room", {ra(0, 0), ra(0.7, 0), ra(0, 0), ra(0.4, 0)},
       {Abs::pt(10), Abs::pt(10)},
       "relative inset of the top and bottom sides must sum to less than 100%"},
  };
  for (const Case& c : cases) {
    Frame frame = named_frame("body", c.body);
    // A baseline in the middle of the body shows that it moves with the top inset: 5pt becomes 8pt
    // under an inset of 3pt.
    frame.set_baseline(c.body.y / 2.0);
    const auto grown = grow_by_inset(frame, c.inset, Span::detached());
    // The frame is grown in place. The result tells success from failure, so the dump is taken
    // from the frame itself.
    const std::string actual = grown ? dump_frame(frame) : grown.error()[0].message.str();
    EXPECT_EQ(actual, c.expected) << c.name;
  }
}

// Writes a curve as short text for comparison. For a cubic it gives the end point and leaves out
// the control points, so a change in the bend of a corner alone does not show up in the expected
// strings.
std::string describe_curve(const Curve& curve) {
  std::string out;
  auto point = [](Point p) {
    // Cutting to five characters truncates instead of rounding, and the sign counts as one of
    // them: 10 becomes 10.00, 0 becomes 0.000 and -5 becomes -5.00.
    return "(" + std::to_string(p.x.to_pt()).substr(0, 5) + "," + std::to_string(p.y.to_pt()).substr(0, 5) + ")";
  };
  for (const CurveItem& item : curve.items) {
    if (const auto* m = std::get_if<CurveItem::Move>(&item.v)) out += "M" + point(m->to) + " ";
    if (const auto* l = std::get_if<CurveItem::Line>(&item.v)) out += "L" + point(l->to) + " ";
    if (const auto* c = std::get_if<CurveItem::Cubic>(&item.v)) out += "C" + point(c->to) + " ";
    // Unlike the other items, a close adds no space after it, so a closed outline ends in a bare
    // Z.
    if (std::holds_alternative<CurveItem::Close>(item.v)) out += "Z";
  }
  return out;
}

// The frame is 40 x 20pt, so its smaller side is 20pt and a corner radius can be 10pt at most.
// Both 50% and 100pt come out as 10pt and give the same outline.
TEST(BlockSizing, ClippingOutline) {
  FixedSideStrokes none;
  FixedStroke four;
  // The outline runs along the inner edge of a stroke centred on the frame's border, so 4pt of
  // thickness moves it in by 2pt: from 2 to 38 across and from 2 to 18 down.
  four.thickness = Abs::pt(4);
  const FixedSideStrokes stroked{four, four, four, four};
  const ResolvedCorners zero;
  const ResolvedCorners half{ra(0.5, 0), ra(0.5, 0), ra(0.5, 0), ra(0.5, 0)};
  const ResolvedCorners huge{ra(0, 100), ra(0, 100), ra(0, 100), ra(0, 100)};
  struct Case {
    std::string name;
    ResolvedCorners radius;
    FixedSideStrokes strokes;
    ResolvedSides outset;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"radius 50%: every corner is half the smaller side", half, none, sides(ra(0, 0)),
       "M(0.000,10.00) C(10.00,0.000) L(30.00,0.000) C(40.00,10.00) L(40.00,10.00) "
       "C(30.00,20.00) L(10.00,20.00) C(0.000,10.00) Z"},
      {"a radius beyond half the smaller side is limited", huge, none, sides(ra(0, 0)),
       "M(0.000,10.00) C(10.00,0.000) L(30.00,0.000) C(40.00,10.00) L(40.00,10.00) "
       "C(30.00,20.00) L(10.00,20.00) C(0.000,10.00) Z"},
      {"4pt strokes without radius: the rectangle 2pt inside", zero, stroked, sides(ra(0, 0)),
       "M(2.000,2.000) L(38.00,2.000) L(38.00,18.00) L(2.000,18.00) Z"},
      {"an outset of 5pt grows the outline around the frame", zero, none, sides(ra(0, 5)),
       "M(-5.00,-5.00) L(45.00,-5.00) L(45.00,25.00) L(-5.00,25.00) Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_curve(clip_rect({Abs::pt(40), Abs::pt(20)}, c.radius, c.strokes, c.outset)),
              c.expected)
        << c.name;
  }
}

// A link is laid over the frame as its last item, and an outset widens it on both sides: 30 x 10
// with 2pt around becomes 34 x 14 at -2, -2. Hiding wins over linking, so a frame that is both
// gets no link item.
TEST(FrameModifiers, LinkThenHide) {
  const library::Destination to(Location(42));
  struct Case {
    std::string name;
    FrameMarkers markers;
    std::optional<Sides<Abs>> outset;
    std::string expected;
  };
  const Sides<Abs> two{Abs::pt(2), Abs::pt(2), Abs::pt(2), Abs::pt(2)};
  const std::vector<Case> cases = {
      {"outside links and hiding nothing changes", {}, std::nullopt,
       "frame 30 x 10\n  at 0, 0: body\n  at 0, 0: End(Location(5))\n"},
      {"a link covers the frame, on top", {to, false}, std::nullopt,
       "frame 30 x 10\n  at 0, 0: body\n  at 0, 0: End(Location(5))\n"
       "  at 0, 0: link Location(42) 30 x 10\n"},
      {"with an outset the link grows around the frame", {to, false}, two,
       "frame 30 x 10\n  at 0, 0: body\n  at 0, 0: End(Location(5))\n"
       "  at -2, -2: link Location(42) 34 x 14\n"},
      {"hidden: the tag stays, nothing is drawn", {std::nullopt, true}, std::nullopt,
       "frame 30 x 10\n  at 0, 0: End(Location(5))\n"},
      {"hidden and linked: no link either", {to, true}, std::nullopt,
       "frame 30 x 10\n  at 0, 0: End(Location(5))\n"},
  };
  for (const Case& c : cases) {
    Frame frame = named_frame("body", {Abs::pt(30), Abs::pt(10)});
    // The tag stands for the items that must outlive hiding. Without it, the hidden cases could
    // not tell removing what is drawn from removing everything.
    frame.push(Point{}, FrameItem(ElementTag::end(Location(5), 9, {})));
    modify(frame, c.markers, c.outset);
    EXPECT_EQ(dump_frame(frame), c.expected) << c.name;
    // If there is a link it is the topmost item, so looking at the last one is enough. The cases
    // without a link end in the tag and skip this check.
    if (const auto* link = get_if<LinkItem>(&frame.items().back().second.v)) {
      const library::Destination* destination = destination_of(link->destination);
      ASSERT_NE(destination, nullptr) << c.name;
      EXPECT_EQ(*destination, to) << c.name;
    }
  }
}

// Locations drawn by locators are 128-bit hashes: the golden dumps number
// them whole, so two that share the low 16 bits (all their short debug form
// shows) stay two.
TEST(FrameDump, LocationsSharingTheLow16BitsGetTheirOwnNumbers) {
  Frame frame = named_frame("body", {Abs::pt(30), Abs::pt(10)});
  frame.push(Point{}, FrameItem(ElementTag::end(Location(1), 9, {})));
  // 0x10001 and 0x20001 end in the same 16 bits as 1, so a numbering built on the short form would
  // merge these three locations into one.
  frame.push(Point{}, FrameItem(ElementTag::end(Location(0x10001), 9, {})));
  frame.push(Point{}, FrameItem(LinkItem{link_payload(library::Destination(Location(0x20001))), {}}));
  // Location 1 comes back after others were numbered and must get #1 again: numbers follow the
  // first appearance, and equal locations share one.
  frame.push(Point{}, FrameItem(ElementTag::end(Location(1), 9, {})));
  EXPECT_EQ(numbered_locations(dump_frame(frame)),
            "frame 30 x 10\n  at 0, 0: body\n  at 0, 0: End(Location(#1))\n  at 0, 0: End(Location(#2))\n"
            "  at 0, 0: link Location(#3) 0 x 0\n  at 0, 0: End(Location(#1))\n");
}

// Half of the leading is added on each side of the line. With 6pt the link starts 3pt above and is
// 10 + 6 = 16pt high, so the links of neighbouring lines meet without a gap.
TEST(FrameModifiers, TextLinksReachIntoTheLeading) {
  Styles styles;
  model::LinkElem::set_internal_2(styles, library::Destination(Location(3)));
  model::ParElem::set_leading(styles, Length::from_abs(Abs::pt(6)));
  Frame line = named_frame("line", {Abs::pt(50), Abs::pt(10)});
  modify_text(line, StyleChain(styles));
  EXPECT_EQ(dump_frame(line), "frame 50 x 10\n  at 0, 0: line\n  at 0, -3: link Location(3) 50 x 16\n");
}

// ---- Blocks in the flow ------------------------------------------------------------------

struct BlockFields {
  std::optional<BlockBody> body;
  Smart<Rel> width;
  std::optional<Sizing> height;
  // Written to the block in every case, so a test that spreads a block over several regions has to
  // turn it on.
  bool breakable = false;
  std::optional<Paint> fill;
  Sides<std::optional<std::optional<Stroke<Length>>>> stroke;
  std::optional<Corners<std::optional<Rel>>> radius;
  std::optional<Sides<std::optional<Rel>>> inset;
  bool clip = false;
  Styles styles;
};

// Copies a field to the block only where the case gives one. What is left out stays unset on the
// element, so that a value from the styles can take effect.
Content make_block(BlockFields f) {
  el::BlockElem block{};
  if (f.body) block.body = f.body;
  block.width = f.width;
  if (f.height) block.height = *f.height;
  block.breakable = f.breakable;
  if (f.fill) block.fill = f.fill;
  // Needs no check of its own: each side is optional already, and an empty one counts as not set.
  block.stroke = f.stroke;
  if (f.radius) block.radius = *f.radius;
  if (f.inset) block.inset = *f.inset;
  // False is not written, because an explicit false on the block would take precedence over a set
  // rule that turns clipping on.
  if (f.clip) block.clip = true;
  return Content::pack(std::move(block)).styled_with_map(std::move(f.styles));
}

// The spec travels as the captured text and gives a name, a height and an optional width:
// body:30:40 comes out 40 wide and 30 high.
BlockBody callback_body(const std::string& spec) {
  return BlockBody{BlockSingleCallback{text(spec), &fixed_block}};
}

BlockBody flow_body(std::vector<Content> children) { return BlockBody{Content::sequence(std::move(children))}; }

Stroke<Length> thick(double points) { return Stroke<Length>::with_thickness(Length::from_abs(Abs::pt(points))); }

// An end tag draws nothing but has a location, which makes it a marker for what is kept when
// content is hidden.
Content tag(std::uint64_t location) {
  return Content::pack(introspection::TagElem{ElementTag::end(Location(location), 1, {})});
}

struct FlowCase {
  std::string name;
  std::vector<Content> children;
  // Heights of the regions in order. They are 100pt wide and the last does not repeat, so a case
  // must list as many as its content needs.
  std::vector<double> heights;
};

// Each case is laid out on its own and described under its name, and the joined text is compared
// with one golden file. The order of the cases is therefore part of the expected result.
TEST(BlockGolden, BlocksWithTheirDecoration) {
  Flow flow;
  const Paint red = Color(ProcessColor::rgb(1, 0, 0));
  std::vector<FlowCase> cases;
  {
    BlockFields f;
    f.width = pt_rel(100);
    f.height = Sizing(pt_rel(20));
    f.fill = red;
    cases.push_back({"no body, 100 x 20 with a fill: one filled rectangle", {make_block(f)}, {100}});
  }
  {
    BlockFields f;
    // The body is 120 x 80pt in a block of 60 x 50pt, so it sticks out on both axes and the clip
    // has something to cut.
    f.body = callback_body("body:80:120");
    f.width = pt_rel(60);
    f.height = Sizing(pt_rel(50));
    f.fill = red;
    f.radius = Corners<std::optional<Rel>>{pt_rel(5), pt_rel(5), pt_rel(5), pt_rel(5)};
    f.clip = true;
    cases.push_back({"clipped to rounded corners: the body is cut, the fill lies outside the clip",
                     {make_block(f)}, {100}});
  }
  {
    BlockFields f;
    f.body = callback_body("body:30:80");
    f.width = pt_rel(40);
    // Set in the styles while the field of the same name stays false, so the block has to take
    // clipping and inset from the chain.
    el::BlockElem::set_clip(f.styles, true);
    el::BlockElem::set_inset(f.styles, rel_sides(pt_rel(2)));
    cases.push_back({"clipping and inset from a set rule", {make_block(f)}, {100}});
  }
  {
    BlockFields f;
    f.body = callback_body("body:10");
    // Half of the 300pt region is 150pt, of which the inset of 10pt above and below leaves 130pt
    // for the body.
    f.height = Sizing(ratio_rel(0.5));
    f.inset = rel_sides(pt_rel(10));
    // Sides are listed as left, top, right, bottom, so this gives strokes at the left and right
    // edges.
    f.stroke = {thick(2), std::nullopt, thick(2), std::nullopt};
    cases.push_back({"half the height with a 10pt inset and strokes left and right",
                     {make_block(f)}, {300}});
  }
  {
    BlockFields f;
    f.body = callback_body("body:10");
    f.width = pt_rel(50);
    model::LinkElem::set_internal_2(f.styles, library::Destination(Location(77)));
    cases.push_back({"a linked block gets one link item over its frame", {make_block(f)}, {100}});
  }
  {
    BlockFields f;
    // A flow body, unlike a callback, is laid out with styles that could pass the link on to its
    // children. The link must still show up once, over the block's frame.
    f.body = flow_body({Flow::block("inner:10:30")});
    f.width = pt_rel(50);
    model::LinkElem::set_internal_2(f.styles, library::Destination(Location(78)));
    cases.push_back({"a block inside a link: its body carries no link of its own", {make_block(f)}, {100}});
  }
  {
    BlockFields f;
    // The tag next to the heading must survive in the dump, while the heading, the fill and the
    // link must not.
    f.body = flow_body({tag(8), Flow::block("heading:10")});
    f.fill = red;
    el::HideElem::set_internal_1(f.styles, true);
    model::LinkElem::set_internal_2(f.styles, library::Destination(Location(77)));
    cases.push_back({"a hidden block keeps the tag of what it holds and draws nothing",
                     {make_block(f)}, {100}});
  }
  {
    Styles linked;
    model::LinkElem::set_internal_2(linked, library::Destination(Location(79)));
    el::PlaceElem place{};
    place.body = Content::sequence({Flow::block("placed:40:20")});
    cases.push_back({"a linked placed element: one link over its frame, none inside",
                     {Content::pack(std::move(place)).styled_with_map(std::move(linked))}, {100}});
  }
  {
    Styles hidden;
    el::HideElem::set_internal_1(hidden, true);
    el::PlaceElem place{};
    place.body = Content::sequence({tag(9), Flow::block("placed:40:20")});
    cases.push_back({"a hidden placed element keeps its tag and draws nothing",
                     {Content::pack(std::move(place)).styled_with_map(std::move(hidden))}, {100}});
  }
  {
    BlockFields f;
    f.width = pt_rel(100);
    // 150pt over three regions of 50pt gives one full share in each, and every share is filled
    // although the block has no body.
    f.height = Sizing(pt_rel(150));
    f.breakable = true;
    f.fill = red;
    cases.push_back({"a fixed height over three regions: three filled frames", {make_block(f)}, {50, 50, 50}});
  }
  {
    BlockFields f;
    // 50pt do not fit in the first region of 20pt, so the content moves on and leaves an empty
    // frame there, which gets neither fill nor stroke.
    f.body = flow_body({Flow::block("x:50")});
    f.breakable = true;
    f.fill = red;
    f.stroke = {thick(1), thick(1), thick(1), thick(1)};
    cases.push_back({"content starting in the second region: the empty first frame is not decorated",
                     {make_block(f)}, {20, 100}});
  }
  {
    BlockFields f;
    // Two parts of 50pt do not fit together in 60pt, so each gets its own region. They are 30pt
    // and 60pt wide, and the second pass brings both frames to 60pt.
    f.body = flow_body({Flow::block("a:50:30"), Flow::block("b:50:60")});
    f.breakable = true;
    f.stroke = {thick(1), thick(1), thick(1), thick(1)};
    cases.push_back({"parts of different widths are laid out again at the widest", {make_block(f)}, {60, 60}});
  }
  {
    BlockFields f;
    f.body = callback_body("body:30");
    f.width = pt_rel(40);
    f.fill = red;
    f.radius = Corners<std::optional<Rel>>{pt_rel(4), pt_rel(4), pt_rel(4), pt_rel(4)};
    // Top and bottom differ, 2pt and 1pt, and the sides have none, so the border cannot be drawn
    // as one uniform outline as in the next case.
    f.stroke = {std::nullopt, thick(2), std::nullopt, thick(1)};
    cases.push_back({"rounded corners with different strokes above and below", {make_block(f)}, {100}});
  }
  {
    BlockFields f;
    f.body = callback_body("body:30");
    f.width = pt_rel(40);
    f.radius = Corners<std::optional<Rel>>{pt_rel(6), pt_rel(6), pt_rel(6), pt_rel(6)};
    f.stroke = {thick(2), thick(2), thick(2), thick(2)};
    cases.push_back({"rounded corners with one 2pt stroke on every side", {make_block(f)}, {100}});
  }
  {
    BlockFields f;
    // 70pt are split over two regions of 40pt, which gives two frames to carry the label.
    f.body = BlockBody{BlockMultiCallback{text("part:70"), &split_block}};
    f.breakable = true;
    // Located beforehand: a location the locator draws covers addresses
    // that move between builds.
    Content labelled = make_block(f).located(Location(30));
    labelled.set_label(Label(utils::PicoStr::intern("parts")));
    cases.push_back({"a labelled block over two regions: both frames carry the label", {labelled}, {40, 40}});
  }
  std::string out;
  for (const FlowCase& c : cases) {
    RegionList regions(100, c.heights, std::nullopt, {false, false});
    // Through realization, so that the blocks' own styles reach them.
    Locator locator(7);
    const StyleChain chain(flow.shared());
    out += "## " + c.name + "\n" +
           describe(layout_fragment(flow.engine(), Content::sequence(c.children), locator, chain,
                                    regions.regions));
  }
  // Numbering runs over the joined text, so a case inserted in the middle that shows a new
  // location shifts the numbers in the cases after it.
  expect_golden("blocks.txt", numbered_locations(out));
}

// Counts the calls of the callback below. It is shared by the whole test program, so a test has to
// reset it before it compares.
int layouts = 0;

// Stands in for a block body and makes each real layout countable. The text "fail" selects the
// error path, so that failures can be counted in the same way as frames.
DiagResult<Frame> counted(const Content& captured, Engine&, Locator&, const StyleChain&,
                          const LayoutRegion& region) {
  ++layouts;
  if (captured.plain_text() == "fail") {
    return utils::unexpected(DiagList{SourceDiagnostic::error(Span::detached(), "the body failed")});
  }
  return named_frame("counted", region.size);
}

// Two calls with equal inputs must run the body once, for an error as much as for a frame. A
// region of another width, 60pt instead of 50pt, is a different input and brings the count to 2.
TEST(BlockCache, AnEqualRegionIsAnsweredWithoutLayout) {
  Flow flow;
  for (const std::string body : {"ok", "fail"}) {
    el::BlockElem block{};
    block.body = std::optional<BlockBody>(BlockBody{BlockSingleCallback{text(body), &counted}});
    block.height = Sizing(pt_rel(20));
    const Content content = Content::pack(std::move(block));
    flow::UnbreakableBlockChild child;
    // The child holds a pointer to the content, which therefore has to stay alive for all three
    // calls.
    child.elem = &content;
    child.styles = StyleChain(flow.shared());
    // The locator is part of what the calls share. It is set once, so that the width of the region
    // is the one input that changes.
    child.locator = Locator(11);
    layouts = 0;
    const LayoutRegion region{{Abs::pt(50), Abs::pt(40)}, {true, false}};
    const auto first = flow::unbreakable_block(child, flow.engine(), region);
    const auto second = flow::unbreakable_block(child, flow.engine(), region);
    EXPECT_EQ(layouts, 1) << body;
    ASSERT_EQ(first.has_value(), second.has_value()) << body;
    if (first) {
      // Equal items would not prove reuse, so this checks that both frames share the same storage.
      EXPECT_TRUE(first->shares_items_with(*second));
    } else {
      EXPECT_EQ(second.error()[0].message.str(), "the body failed");
    }
    (void)flow::unbreakable_block(child, flow.engine(), {{Abs::pt(60), Abs::pt(40)}, {true, false}});
    EXPECT_EQ(layouts, 2) << body;
  }
}

// The region's own expansion does not reach the body; a size on the block does. With a height of
// 1fr the body fills 300pt, while its width stays at the natural 40pt because the block's width is
// auto.
TEST(BlockSizing, OnlyTheBlocksOwnSizesMakeTheBodyFill) {
  Flow flow;
  struct Case {
    std::string name;
    Axes<bool> expand;
    std::optional<Sizing> height;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a region that does not expand: the body's natural size", {false, false}, std::nullopt,
       "frame 40 x 30\n  at 0, 0: body\n"},
      {"a region that expands on both axes: still the natural size", {true, true}, std::nullopt,
       "frame 40 x 30\n  at 0, 0: body\n"},
      {"a fractional height fills the region's height", {false, false}, Sizing(Fr(1)),
       "frame 40 x 300\n  at 0, 0: body filling 300.0pt\n"},
  };
  for (const Case& c : cases) {
    el::BlockElem block{};
    block.body = std::optional<BlockBody>(callback_body("body:30:40"));
    if (c.height) block.height = *c.height;
    const Content content = Content::pack(std::move(block));
    flow::UnbreakableBlockChild child;
    child.elem = &content;
    child.styles = StyleChain(flow.shared());
    const auto frame = flow::unbreakable_block(child, flow.engine(), {{Abs::pt(400), Abs::pt(300)}, c.expand});
    ASSERT_TRUE(frame.has_value()) << c.name;
    EXPECT_EQ(dump_frame(*frame), c.expected) << c.name;
  }
}

// ---- Inline boxes ------------------------------------------------------------------------

TEST(InlineBoxGolden, BoxesWithInsetBaselineAndShifts) {
  Flow flow;
  library::RoutineTable table;
  fill_layout_routines(table);
  struct Case {
    std::string name;
    el::BoxElem box;
    Styles styles;
  };
  std::vector<Case> cases;
  auto boxed = [](double width) {
    el::BoxElem box{};
    box.width = Sizing(pt_rel(width));
    box.body = std::optional<Content>(Flow::block("body:10:10"));
    return box;
  };
  {
    Case c{"width 50pt and inset 3pt around a 10 x 10 body", boxed(50), {}};
    c.box.inset = rel_sides(pt_rel(3));
    cases.push_back(std::move(c));
  }
  {
    Case c{"fill, stroke, inset and clipping from set rules", boxed(30), {}};
    el::BoxElem::set_fill(c.styles, Color(colors::kBlue));
    // The fourth side is the bottom, so the box gets a 2pt line below it and no stroke elsewhere.
    el::BoxElem::set_stroke(c.styles, {std::nullopt, std::nullopt, std::nullopt,
                                       std::optional<Stroke<Length>>(Stroke<Length>::with_thickness(
                                           Length::from_abs(Abs::pt(2))))});
    el::BoxElem::set_inset(c.styles, rel_sides(pt_rel(1)));
    el::BoxElem::set_clip(c.styles, true);
    cases.push_back(std::move(c));
  }
  {
    Case c{"rounded corners with one 2pt stroke on every side", boxed(30), {}};
    c.box.radius = Corners<std::optional<Rel>>{pt_rel(4), pt_rel(4), pt_rel(4), pt_rel(4)};
    c.box.stroke = Sides<std::optional<std::optional<Stroke<Length>>>>::splat(
        std::optional<Stroke<Length>>(Stroke<Length>::with_thickness(Length::from_abs(Abs::pt(2)))));
    cases.push_back(std::move(c));
  }
  {
    Case c{"no body and width 2cm", el::BoxElem{}, {}};
    c.box.width = Sizing(Rel::from_length(Length::from_abs(Abs::cm(2))));
    cases.push_back(std::move(c));
  }
  {
    Case c{"baseline 40% of the box, inset included", boxed(20), {}};
    c.box.inset = rel_sides(pt_rel(5));
    // The ratio refers to the whole box: a 10pt body with 5pt above and below is 20pt high, and
    // 40% of that is 8pt. Without the inset it would be 4pt.
    c.box.baseline = BaselinePos{std::nullopt, ratio_rel(0.4)};
    cases.push_back(std::move(c));
  }
  {
    Case c{"at the bottom with a shift of 10pt", boxed(20), {}};
    // Gives both parts of a baseline position, the alignment and an offset, where the case before
    // sets the offset alone.
    c.box.baseline = BaselinePos{BaselinePos::At{VAlignment::Bottom}, pt_rel(10)};
    cases.push_back(std::move(c));
  }
  {
    Case c{"in text with a baseline of 3pt, linked", boxed(20), {}};
    text::TextElem::set_baseline(c.styles, Length::from_abs(Abs::pt(3)));
    model::LinkElem::set_internal_2(c.styles, library::Destination(Location(9)));
    cases.push_back(std::move(c));
  }
  {
    Case c{"in a superscript without fonts: up by half the text size", boxed(20), {}};
    ShiftSettings settings;
    settings.kind = ScriptKind::Super;
    c.styles.set(text::internal_property(text::InternalField::ScriptShift,
                                         std::optional<ShiftSettings>(settings)));
    cases.push_back(std::move(c));
  }
  std::string out;
  for (Case& c : cases) {
    const StyleChain base(flow.shared());
    // The case's styles are chained onto the shared ones, so they take precedence while the common
    // settings stay in reach.
    const StyleChain chain = base.chain(c.styles);
    const Content box = Content::pack(c.box);
    const auto frame = inline_::layout_inline_box(flow.engine(), box, Locator(5), chain,
                                                  {Abs::pt(200), Abs::pt(100)});
    // The description works on fragments, so the single frame is wrapped in one, and an error is
    // passed on in the same type to be written the same way.
    out += "## " + c.name + "\n" + describe(frame ? DiagResult<Fragment>(Fragment(*frame))
                                                  : DiagResult<Fragment>(utils::unexpected(frame.error())));
  }
  // Clears the inline box layout, so that it does not carry over into tests that run later in the
  // same process.
  inline_::set_inline_box_layout(nullptr);
  // The location used here is the fixed 9, so the text is compared without renumbering.
  expect_golden("inline_boxes.txt", out);
}

}  // namespace blocks_test
}  // namespace selvo::layout::testing
