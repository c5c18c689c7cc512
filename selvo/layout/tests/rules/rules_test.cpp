// The paged rules and the simple elements' layout: stacks, padding, repeats
// and transforms laid out through the flow with the paged rules in force,
// compared with golden dumps; the layout element and the cap of repeats;
// and the errors of the routines. Lists and structure elements are in
// rules_lists_structure_test.cpp, the rules' replacement content in
// rule_content_test.cpp and structure_rules_test.cpp.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/layout/elements.hpp"
#include "selvo/library/elements/layout/layout_elem.hpp"
#include "selvo/library/elements/layout/move_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/repeat_elem.hpp"
#include "selvo/library/elements/layout/rotate_elem.hpp"
#include "selvo/library/elements/layout/scale_elem.hpp"
#include "selvo/library/elements/layout/skew_elem.hpp"
#include "selvo/library/elements/layout/stack_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/func.hpp"
#include "rules/rule_builders.hpp"
#include "support/paged_fixture.hpp"

namespace selvo::layout::testing {
namespace rules_test {

namespace md = library::model;
namespace tx = library::text;

// An empty `dir` or `spacing` leaves the element's own default in force, so the cases that pass
// nullopt test those defaults and not a value repeated here. A child is either content or spacing,
// given as a relative length or a fraction.
Content stack(std::optional<Dir> dir, std::optional<Spacing> spacing,
              std::vector<StackChild> children) {
  el::StackElem stack{};
  if (dir) stack.dir = *dir;
  if (spacing) stack.spacing = spacing;
  stack.children = std::move(children);
  return Content::pack(std::move(stack));
}

TEST(RulesGolden, Stacks) {
  Paged paged;
  // With 4pt between the blocks, the second one starts at 10 + 4 = 14. With an explicit 9pt after
  // `a`, `b` starts at 19 and `c` at 19 + 10 + 4 = 33, as the stack's spacing still holds between
  // `b` and `c`. In regions of 30pt, `a` leaves 20pt, so the 50pt child splits into 20 and 30.
  // Spacing of 50pt uses up those 20pt and leaves no room for `b` there.
  const std::vector<Case> cases = {
      {"top to bottom, 4pt between blocks",
       stack(std::nullopt, Spacing(rel_pt(4)), {{blk("a:10:50")}, {blk("b:20:30")}})},
      {"without children: as wide as the region, no height", stack(std::nullopt, std::nullopt, {})},
      {"bottom to top: the first block at the bottom",
       stack(Dir::BTT, std::nullopt, {{blk("a:10:50")}, {blk("b:20:30")}})},
      {"left to right with 1fr between: the second block at the right edge",
       stack(Dir::LTR, std::nullopt, {{blk("a:10:50")}, {Fr(1)}, {blk("b:20:30")}})},
      {"explicit spacing replaces the stack's spacing",
       stack(std::nullopt, Spacing(rel_pt(4)),
             {{blk("a:10:50")}, {rel_pt(9)}, {blk("b:10:50")}, {blk("c:10:50")}})},
      {"an item aligned right sits at the right edge",
       stack(std::nullopt, std::nullopt,
             {{blk("a:10:50")},
              {aligned(Alignment(HAlignment::Right), blk("b:10:50"))},
              {blk("c:10:50")}})},
      {"a block child broken over regions continues in the next one",
       stack(std::nullopt, std::nullopt, {{blk("a:10:50")}, {Flow::split("s:50")}}), 100,
       {30, 30, 30}},
      {"1fr in an unbounded height takes nothing",
       stack(std::nullopt, std::nullopt, {{blk("a:10:50")}, {Fr(1)}, {blk("b:10:50")}}), 100,
       {std::numeric_limits<double>::infinity()}},
      {"spacing beyond the region keeps its size but uses only what is left",
       stack(std::nullopt, std::nullopt, {{blk("a:10:50")}, {rel_pt(50)}, {blk("b:10:50")}}), 100,
       {30, 30}},
  };
  expect_golden("rules_stacks.txt", run(paged, cases));
}

TEST(RulesGolden, PadRepeatAndTransforms) {
  Paged paged;
  el::PadElem left_pad{};
  left_pad.left = Rel::from_ratio(Ratio(0.1));
  left_pad.body = blk("a:10");
  el::PadElem all_pad{};
  // The padding comes off every region: 30 - 5 - 5 leaves 20pt for the body, so its 60pt fill
  // exactly three regions.
  all_pad.left = rel_pt(5);
  all_pad.top = rel_pt(5);
  all_pad.right = rel_pt(5);
  all_pad.bottom = rel_pt(5);
  all_pad.body = Flow::split("s:60");

  // The pieces are 10pt wide and the region is 95pt, so 9 fit and 5pt are left over. Justified,
  // the rest is shared by the 8 gaps, 5 / 8 = 0.625pt each. Without justification the row stays
  // 90pt wide and centring puts it at 5 / 2 = 2.5pt. The empty last field stands for the default,
  // which is to justify.
  el::RepeatElem justified{blk("p:5:10"), {}, {}};
  el::RepeatElem centered{blk("p:5:10"), {}, false};

  el::MoveElem move{};
  // The ratio is taken of the region's width and not of the body's: half of 100pt moves the body
  // by 50pt, where half of its own 20pt would be 10pt.
  move.dx = Rel::from_ratio(Ratio(0.5));
  move.body = blk("m:10:20");
  el::RotateElem rotate{};
  rotate.angle = Angle::deg(90);
  rotate.body = blk("r:20:100");
  // Copied after the angle and the body are set, so the two cases differ in `reflow` alone. That
  // flag decides whether the frame takes the size of the turned body or keeps the original one.
  el::RotateElem reflowed = rotate;
  reflowed.reflow = true;
  el::ScaleElem scale{};
  // An auto axis takes the factor of the other one, so y is scaled by 2 as well and the body of 20
  // x 10 becomes 40 x 20.
  scale.x = Smart<ScaleAmount>(ScaleAmount(Ratio(2.0)));
  scale.y = Smart<ScaleAmount>();
  scale.reflow = true;
  scale.body = blk("s:10:20");
  el::ScaleElem to_width{};
  // A length is turned into a factor by the body's width: 50 / 20 = 2.5. The auto height follows
  // it from 10pt to 25pt. Without reflow the frame's size does not change.
  to_width.x = Smart<ScaleAmount>(ScaleAmount(pt(50)));
  to_width.y = Smart<ScaleAmount>();
  to_width.body = blk("w:10:20");
  el::SkewElem skew{};
  // The tangent of 45 degrees is 1, so a body 10pt high is shifted sideways by 10pt over its
  // height. With reflow the frame has to take in the slanted shape, 20 + 10 = 30pt wide.
  skew.ax = Angle::deg(45);
  skew.reflow = true;
  skew.body = blk("k:10:20");

  const std::vector<Case> cases = {
      {"pad left 10%: the body gets 180pt and moves right by 20pt", Content::pack(left_pad), 200},
      {"pad 5pt around a body broken over three regions pads every frame",
       Content::pack(all_pad), 100, {30, 30, 30}},
      {"repeat justified: 9 pieces 0.625pt apart", Content::pack(justified), 95},
      {"repeat centred without justification: 9 pieces from 2.5pt",
       aligned(Alignment(HAlignment::Center), Content::pack(centered)), 95},
      {"move by 50% of the width", Content::pack(move), 100},
      {"rotate by 90 degrees keeps the body's size", Content::pack(rotate), 200},
      {"rotate by 90 degrees with reflow turns 100 x 20 into 20 x 100", Content::pack(reflowed), 200},
      {"scale x 200%, y auto, with reflow doubles the frame", Content::pack(scale), 200},
      {"scale to 50pt wide", Content::pack(to_width), 200},
      {"skew by 45 degrees with reflow", Content::pack(skew), 200},
  };
  expect_golden("rules_transforms.txt", run(paged, cases));
}

// A layout function: the size it was given, as the name of one line.
DiagResult<Value> size_line(Engine&, const Context&, Args& args) {
  // The layout rule passes the size as one dictionary argument; if it is missing or of another
  // type, the function ends here with the error.
  SELVO_TRY(auto size, args.expect<Dict>("size"));
  std::string name;
  for (const char* key : {"width", "height"}) {
    name += std::string(1, key[0]) + repr(*library::dict::get(size, key).value());
  }
  return Value::from_str(Str(name + ":1:10"));
}

// Initialised at compile time, so it is ready before any test runs and lives as long as the
// program, whichever function value refers to it.
constinit const NativeFuncData kSizeLine{.call = &size_line, .name = "size-line"};

TEST(LayoutElem, GetsTheWidthAndTheFullHeight) {
  Paged paged;
  const Content elem = Content::pack(el::LayoutElem{Func(kSizeLine)}).located(Location(9));
  std::vector<Abs> backlog;
  // The first region is 300pt high and the full height is 600pt. They differ on purpose: the
  // function must be given 600, not what is left in the region. Expansion is on for the width
  // alone, so the frame is 400pt wide but just as high as its 10pt line.
  const Regions regions{Size{Abs::pt(400), Abs::pt(300)}, Abs::pt(600), backlog, std::nullopt,
                        {true, false}};
  Locator locator(3);
  auto fragment = layout_layout_elem(elem, paged.engine(), locator, StyleChain(paged.shared()),
                                     regions);
  EXPECT_EQ(describe(fragment),
            "region 1: frame 400 x 10\n"
            "  at 0, 0: w400pth600pt1\n");
}

TEST(Repeat, PlacesAtMostTheCapOfPieces) {
  Paged paged;
  // At 0.001pt a piece, 100pt would hold about 100,000 of them. The cap has to stop the routine
  // well before the width is filled, and the frame must then hold exactly that number.
  el::RepeatElem tiny{blk("p:1:0.001"), {}, false};
  Locator locator(3);
  const StyleChain chain(paged.shared());
  auto frame = layout_repeat(Content::pack(tiny), paged.engine(), locator, chain,
                             LayoutRegion{Size{Abs::pt(100), Abs::pt(50)}, {true, false}});
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->item_count(), kMaxRepeatPieces);

  // A piece without width would fit any number of times, so a count cannot be got by dividing by
  // its width. The routine answers with a frame without items and no error.
  el::RepeatElem empty{blk("p:1:0"), {}, {}};
  frame = layout_repeat(Content::pack(empty), paged.engine(), locator, chain,
                        LayoutRegion{Size{Abs::pt(100), Abs::pt(50)}, {true, false}});
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->item_count(), 0u);
}

// Text is collected once for a width and a full height and then laid out
// anew for each first height: the frames follow the region, never the
// first layout of the same text.
TEST(TextFragment, FollowsTheHeightOfEachRegion) {
  Paged paged;
  const Content text = Content::pack(tx::TextElem{library::Str("t:2:10")});
  // `height` is the first region's, `backlog` holds the heights of the regions after it, and
  // `expand` applies to the vertical axis, as the width expands in every row.
  struct Row {
    double height;
    std::vector<Abs> backlog;
    bool expand;
    const char* expected;
  };
  // Two lines of 10pt with 5pt between them need 25pt, which is the frame's height without
  // expansion. With expansion the frame takes the region's 30 or 50pt. A region of 12pt could hold
  // one line but not both, so it stays empty and the pair goes to the next.
  const std::vector<Row> rows = {
      {30, {}, true, "region 1: frame 100 x 30\n  at 0, 0: t1\n  at 0, 15: t2\n"},
      {50, {}, true, "region 1: frame 100 x 50\n  at 0, 0: t1\n  at 0, 15: t2\n"},
      {50, {}, false, "region 1: frame 100 x 25\n  at 0, 0: t1\n  at 0, 15: t2\n"},
      // The two lines stay together (no orphan) in the next region.
      {12, {Abs::pt(50)}, true,
       "region 1: frame 100 x 12\nregion 2: frame 100 x 50\n  at 0, 0: t1\n  at 0, 15: t2\n"},
  };
  for (const Row& row : rows) {
    // The width of 100pt and the full height of 80pt are the same in all rows, and `paged` is
    // shared by them. Collected text can therefore be reused from row to row, which is the
    // situation in which a stale frame would show up.
    const Regions regions{Size{Abs::pt(100), Abs::pt(row.height)}, Abs::pt(80), row.backlog,
                          std::nullopt, {true, row.expand}};
    // The height is printed on failure, though two rows share 50 and are told apart by their
    // expected text.
    EXPECT_EQ(describe(paged.layout(text, regions)), row.expected) << row.height;
  }
}

// ---- Errors -------------------------------------------------------------------------------

std::string first_error(const DiagResult<Fragment>& result) {
  // A successful result is turned into a text no routine reports, so a missing error shows up as a
  // plain mismatch and `error()` is not read from a result without one.
  if (result) return "no error";
  return result.error().front().message.str();
}

// Routines that lay out into several regions return a fragment and the others a single frame, so
// both result types need an overload.
std::string first_error(const DiagResult<Frame>& result) {
  if (result) return "no error";
  return result.error().front().message.str();
}

TEST(RoutineErrors, AreClearMessages) {
  Paged paged;
  const StyleChain chain(paged.shared());
  std::vector<std::pair<std::string, std::string>> seen;

  el::PadElem wide{};
  // The ratios add up to exactly 100%, the smallest sum that is refused: nothing would be left for
  // the body.
  wide.left = Rel::from_ratio(Ratio(0.6));
  wide.right = Rel::from_ratio(Ratio(0.4));
  wide.body = blk("a:10");
  el::PadElem tall{};
  // One side alone is enough to go over the limit; the horizontal and the vertical sum are checked
  // separately and have their own messages.
  tall.top = Rel::from_ratio(Ratio(1.5));
  tall.body = blk("a:10");
  el::RepeatElem repeat{blk("p:5:10"), {}, {}};
  el::ScaleElem scale{};
  // Auto on one axis copies the other axis, so with both on auto there is no factor to start from.
  scale.x = Smart<ScaleAmount>();
  scale.y = Smart<ScaleAmount>();
  scale.body = blk("s:10:10");

  const Regions page = Regions::one(Size{Abs::pt(100), Abs::pt(100)}, {true, false});
  // An infinite size is an error for a stack just when it has to expand along that axis, so the
  // endless axis and the expanding axis are the same here and in the next line.
  const Regions unbounded_tall = Regions::one(Size{Abs::pt(100), Abs::inf()}, {false, true});
  const Regions unbounded_wide = Regions::one(Size{Abs::inf(), Abs::pt(100)}, {true, false});
  // As high as `unbounded_tall` but without expansion, so the stack gets past the expansion check
  // and the infinite spacing is what it reports.
  const Regions endless = Regions::one(Size{Abs::pt(100), Abs::inf()}, {false, false});
  const LayoutRegion no_width{Size{Abs::inf(), Abs::pt(50)}, {false, false}};

  // Every call gets its own Locator with the same start, so one routine's use of it has no effect
  // on the next.
  const auto multi = [&](MultiRoutine* routine, const Content& elem, const Regions& regions) {
    Locator locator(5);
    return first_error(routine(elem, paged.engine(), locator, chain, regions));
  };
  // The counterpart for routines that take one region; its result picks the frame overload of
  // `first_error`.
  const auto single = [&](SingleRoutine* routine, const Content& elem, const LayoutRegion& region) {
    Locator locator(5);
    return first_error(routine(elem, paged.engine(), locator, chain, region));
  };
  // The spacing is an absolute infinite length, so it stays infinite whatever the region's size
  // is.
  const Content spaced = stack(std::nullopt, std::nullopt, {{Rel::from_length(Length::from_abs(Abs::inf()))}});
  const Content empty = stack(std::nullopt, std::nullopt, {});
  // The expansion errors need no children: an empty stack already fails, along the height by
  // default and along the width when it runs left to right.
  const Content row = stack(Dir::LTR, std::nullopt, {});

  // The first string of a pair is the expected message and the second what the routine said. The
  // routines run while this list is being built, so the elements and regions above must be
  // complete by then.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"horizontal padding adds up to 100% or more", multi(&layout_pad, Content::pack(wide), page)},
      {"vertical padding adds up to 100% or more", multi(&layout_pad, Content::pack(tall), page)},
      {"stack spacing is infinite", multi(&layout_stack, spaced, endless)},
      {"stack cannot expand into infinite height", multi(&layout_stack, empty, unbounded_tall)},
      {"stack cannot expand into infinite width", multi(&layout_stack, row, unbounded_wide)},
      {"repeat with no size restrictions", single(&layout_repeat, Content::pack(repeat), no_width)},
      {"x and y cannot both be auto",
       single(&layout_scale, Content::pack(scale), LayoutRegion{page.size, page.expand})},
  };
  for (const auto& [message, got] : expected) EXPECT_EQ(message, got);
}

}  // namespace rules_test
}  // namespace selvo::layout::testing
