// The paged rules and the simple elements' layout: small documents laid out
// through the flow with the paged rules in force, compared with golden
// dumps; the rules' replacement content; and the errors of the routines.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/layout/elements.hpp"
#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/columns_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/layout/layout_elem.hpp"
#include "selvo/library/elements/layout/move_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/repeat_elem.hpp"
#include "selvo/library/elements/layout/rotate_elem.hpp"
#include "selvo/library/elements/layout/scale_elem.hpp"
#include "selvo/library/elements/layout/skew_elem.hpp"
#include "selvo/library/elements/layout/stack_elem.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/list_item.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/term_item.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/elements/visualize/line_elem.hpp"
#include "selvo/library/model/list_marker.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/text/lang.hpp"
#include "selvo/library/text/decoration.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/fault.hpp"
#include "support/paged_fixture.hpp"

namespace selvo::layout::testing {
namespace rules_test {

namespace md = library::model;
namespace tx = library::text;

Content stack(std::optional<Dir> dir, std::optional<Spacing> spacing,
              std::vector<StackChild> children) {
  el::StackElem stack{};
  if (dir) stack.dir = *dir;
  if (spacing) stack.spacing = spacing;
  stack.children = std::move(children);
  return Content::pack(std::move(stack));
}

Content aligned(Alignment alignment, Content body) {
  return Content::pack(el::AlignElem{alignment, std::move(body)});
}

Content list_of(std::vector<Content> bodies) {
  md::ListElem list{};
  for (Content& body : bodies) list.children.push_back(Content::pack(md::ListItem{std::move(body)}));
  return Content::pack(std::move(list));
}

TEST(RulesGolden, Stacks) {
  Paged paged;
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
  all_pad.left = rel_pt(5);
  all_pad.top = rel_pt(5);
  all_pad.right = rel_pt(5);
  all_pad.bottom = rel_pt(5);
  all_pad.body = Flow::split("s:60");

  el::RepeatElem justified{blk("p:5:10"), {}, {}};
  el::RepeatElem centered{blk("p:5:10"), {}, false};

  el::MoveElem move{};
  move.dx = Rel::from_ratio(Ratio(0.5));
  move.body = blk("m:10:20");
  el::RotateElem rotate{};
  rotate.angle = Angle::deg(90);
  rotate.body = blk("r:20:100");
  el::RotateElem reflowed = rotate;
  reflowed.reflow = true;
  el::ScaleElem scale{};
  scale.x = Smart<ScaleAmount>(ScaleAmount(Ratio(2.0)));
  scale.y = Smart<ScaleAmount>();
  scale.reflow = true;
  scale.body = blk("s:10:20");
  el::ScaleElem to_width{};
  to_width.x = Smart<ScaleAmount>(ScaleAmount(pt(50)));
  to_width.y = Smart<ScaleAmount>();
  to_width.body = blk("w:10:20");
  el::SkewElem skew{};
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

// A numbering that shows its numbers as the name of a marker 6pt wide.
DiagResult<Value> number_block(Engine&, const Context&, Args& args) {
  SELVO_TRY(auto numbers, args.all<std::int64_t>());
  std::string name = "n";
  for (std::int64_t number : numbers) name += std::to_string(number) + ".";
  return Value::from_content(blk(name + ":8:6"));
}

constinit const NativeFuncData kNumberBlock{.call = &number_block, .name = "number-block"};

Content enum_of(std::vector<Content> bodies, Smart<std::uint64_t> start, bool reversed, bool full) {
  md::EnumElem list{};
  list.numbering = library::Numbering(Func(kNumberBlock));
  list.start = start;
  list.reversed = reversed;
  list.full = full;
  for (Content& body : bodies) list.children.push_back(Content::pack(md::EnumItem{{}, std::move(body)}));
  return Content::pack(std::move(list));
}

TEST(RulesGolden, Lists) {
  Paged paged;
  md::ListElem::set_marker(paged.shared(), library::ListMarker::of_contents({blk("m1:8:6"), blk("m2:8:6"),
                                                                        blk("m3:8:6")}));
  const Content nested = list_of(
      {par("a:1:10"),
       seq({par("b:2:10"), list_of({seq({par("c:1:10"), list_of({par("d:1:10")})})})})});

  md::ListElem wide{};
  wide.tight = false;
  wide.children = {Content::pack(md::ListItem{par("w:1:10")}), Content::pack(md::ListItem{par("x:1:10")})};

  Styles rtl;
  text::TextElem::set_lang(rtl, *library::Lang::from_code("ar"));
  md::ListElem top{};
  top.marker_align = Alignment::both(HAlignment::End, VAlignment::Top);
  top.children = {Content::pack(md::ListItem{par("t:2:10")})};

  md::TermsElem terms{};
  terms.children = {Content::pack(md::TermItem{text("t:1:10"), blk("d:10:40")})};

  const std::vector<Case> cases = {
      {"nested bullet lists take the markers by depth", nested, 200},
      {"a wide list spaces its items by the paragraph spacing", Content::pack(std::move(wide)), 200},
      {"an enum starting at 3",
       enum_of({par("e:1:10"), par("f:1:10")}, Smart<std::uint64_t>(3), false, false), 200},
      {"a reversed enum counts down to 1",
       enum_of({par("e:1:10"), par("f:1:10")}, Smart<std::uint64_t>(), true, false), 200},
      {"a full enum shows the numbers of the enclosing items",
       enum_of({seq({par("e:1:10"), enum_of({par("g:1:10")}, Smart<std::uint64_t>(), false, true)})},
               Smart<std::uint64_t>(), false, true),
       200},
      {"in right-to-left text the marker sits at the right edge",
       list_of({par("r:1:10")}).styled_with_map(rtl), 200},
      {"a marker aligned to the top sits at the top of the body",
       Content::pack(std::move(top)), 200},
      {"a term list is a padded stack with a hanging indent", Content::pack(std::move(terms)), 200},
      {"an item too tall for the first region moves with its marker to the next",
       list_of({Flow::block("tall:25:40")}), 200, {10, 40}},
  };
  expect_golden("rules_lists.txt", run(paged, cases));
}

TEST(RulesGolden, Structure) {
  Paged paged;
  md::HeadingElem numbered{};
  numbered.numbering = std::optional<library::Numbering>(library::Numbering::pattern("1."));
  numbered.body = text("h:1:10");
  md::HeadingElem hanging{};
  hanging.hanging_indent = Smart<Length>(Length::from_em(Em(2)));
  hanging.body = text("g:1:10");

  tx::RawElem raw{};
  raw.block = true;
  raw.align = HAlignment::End;
  raw.text = library::RawContent(Str("r:2:10"));

  md::QuoteElem quote{};
  quote.block = true;
  quote.attribution = std::optional<library::Attribution>(library::Attribution(text("a:1:10")));
  quote.body = text("q:2:10");

  el::ColumnsElem columns{};
  columns.count = NonZeroU64{2};
  columns.body = seq({par("c:4:10")});

  el::GridCell cell{};
  cell.body = blk("cell:10:20");
  cell.inset = Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>{{}, rel_pt(2), {}, {}});
  cell.align = Smart<Alignment>(Alignment(HAlignment::Right));

  const std::vector<Case> cases = {
      {"a numbered heading", Content::pack(numbered).located(Location(11)), 200},
      {"a heading with a hanging indent of 2em", Content::pack(hanging).located(Location(12)), 200},
      {"a raw block aligned to the end", Content::pack(raw), 200},
      {"a block quote with an attribution", Content::pack(quote), 200},
      {"align right", aligned(Alignment(HAlignment::Right), blk("r:10:50")), 200},
      {"two columns", Content::pack(columns), 200},
      {"a cell with a top inset of 2pt, aligned right", Content::pack(cell), 200},
  };
  expect_golden("rules_structure.txt", run(paged, cases));
}

// A layout function: the size it was given, as the name of one line.
DiagResult<Value> size_line(Engine&, const Context&, Args& args) {
  SELVO_TRY(auto size, args.expect<Dict>("size"));
  std::string name;
  for (const char* key : {"width", "height"}) {
    name += std::string(1, key[0]) + repr(*library::dict::get(size, key).value());
  }
  return Value::from_str(Str(name + ":1:10"));
}

constinit const NativeFuncData kSizeLine{.call = &size_line, .name = "size-line"};

TEST(LayoutElem, GetsTheWidthAndTheFullHeight) {
  Paged paged;
  const Content elem = Content::pack(el::LayoutElem{Func(kSizeLine)}).located(Location(9));
  std::vector<Abs> backlog;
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
  el::RepeatElem tiny{blk("p:1:0.001"), {}, false};
  Locator locator(3);
  const StyleChain chain(paged.shared());
  auto frame = layout_repeat(Content::pack(tiny), paged.engine(), locator, chain,
                             LayoutRegion{Size{Abs::pt(100), Abs::pt(50)}, {true, false}});
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->item_count(), kMaxRepeatPieces);

  el::RepeatElem empty{blk("p:1:0"), {}, {}};
  frame = layout_repeat(Content::pack(empty), paged.engine(), locator, chain,
                        LayoutRegion{Size{Abs::pt(100), Abs::pt(50)}, {true, false}});
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->item_count(), 0u);
}

// ---- Errors -------------------------------------------------------------------------------

std::string first_error(const DiagResult<Fragment>& result) {
  if (result) return "no error";
  return result.error().front().message.str();
}

std::string first_error(const DiagResult<Frame>& result) {
  if (result) return "no error";
  return result.error().front().message.str();
}

TEST(RoutineErrors, AreClearMessages) {
  Paged paged;
  const StyleChain chain(paged.shared());
  std::vector<std::pair<std::string, std::string>> seen;

  el::PadElem wide{};
  wide.left = Rel::from_ratio(Ratio(0.6));
  wide.right = Rel::from_ratio(Ratio(0.4));
  wide.body = blk("a:10");
  el::PadElem tall{};
  tall.top = Rel::from_ratio(Ratio(1.5));
  tall.body = blk("a:10");
  el::RepeatElem repeat{blk("p:5:10"), {}, {}};
  el::ScaleElem scale{};
  scale.x = Smart<ScaleAmount>();
  scale.y = Smart<ScaleAmount>();
  scale.body = blk("s:10:10");

  const Regions page = Regions::one(Size{Abs::pt(100), Abs::pt(100)}, {true, false});
  const Regions unbounded_tall = Regions::one(Size{Abs::pt(100), Abs::inf()}, {false, true});
  const Regions unbounded_wide = Regions::one(Size{Abs::inf(), Abs::pt(100)}, {true, false});
  const Regions endless = Regions::one(Size{Abs::pt(100), Abs::inf()}, {false, false});
  const LayoutRegion no_width{Size{Abs::inf(), Abs::pt(50)}, {false, false}};

  const auto multi = [&](MultiRoutine* routine, const Content& elem, const Regions& regions) {
    Locator locator(5);
    return first_error(routine(elem, paged.engine(), locator, chain, regions));
  };
  const auto single = [&](SingleRoutine* routine, const Content& elem, const LayoutRegion& region) {
    Locator locator(5);
    return first_error(routine(elem, paged.engine(), locator, chain, region));
  };
  const Content spaced = stack(std::nullopt, std::nullopt, {{Rel::from_length(Length::from_abs(Abs::inf()))}});
  const Content empty = stack(std::nullopt, std::nullopt, {});
  const Content row = stack(Dir::LTR, std::nullopt, {});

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

// ---- The registry ----------------------------------------------------------------------------

TEST(Registry, RefusesASecondRuleForTheSameKey) {
  NativeRuleMap map = rules::library_rules();
  try {
    rules::register_rules(map);
    FAIL() << "no fault";
  } catch (const utils::InternalError& error) {
    EXPECT_EQ(std::string(error.what()), "duplicate native show rule for `strong` on Paged target");
  }
  // Another target may have its own rule for the same element.
  map.register_rule(Target::Html, md::StrongElem::elem(),
                    [](const Content& content, Engine&, const StyleChain&) -> DiagResult<Content> {
                      return content;
                    });
}

TEST(Registry, CellsOfTablesAndGridsHaveTheirOwnRules) {
  const NativeRuleMap map = rules::library_rules();
  const auto table = map.get(Target::Paged, Content::pack(md::TableCell{}));
  const auto grid = map.get(Target::Paged, Content::pack(el::GridCell{}));
  ASSERT_TRUE(table && grid);
  EXPECT_NE(table->rule, grid->rule);
  EXPECT_FALSE(map.get(Target::Html, Content::pack(el::GridCell{})).has_value());
}

// The block a container rule wraps its element in.
const el::BlockElem& block_of(const Content& content) {
  const auto* block = content.to_packed<el::BlockElem>();
  if (block == nullptr) ADD_FAILURE() << "not a block: " << content.debug();
  return **block;
}

TEST(Registry, SingleRegionBlocksNeverBreakAndOthersLeaveItToTheStyles) {
  Paged paged;
  el::MoveElem move{};
  move.body = blk("a:1");
  el::PadElem pad{};
  pad.body = blk("a:1");
  const auto moved = paged.apply(Content::pack(move));
  const auto padded = paged.apply(Content::pack(pad));
  ASSERT_TRUE(moved && padded);
  EXPECT_TRUE(block_of(*moved).breakable.is_set());
  EXPECT_FALSE(block_of(*moved).breakable.get());
  EXPECT_FALSE(block_of(*padded).breakable.is_set());
}

// ---- Defaults built on first use ----------------------------------------------------------

template <class E, class T>
T default_of(std::uint8_t id) {
  const Styles none;
  return library::style_value<T>(StyleChain(none), E::kVtable.fields[id]);
}

TEST(LazyDefaults, AreTheDocumentedValuesAndShared) {
  EXPECT_EQ((default_of<text::TextElem, Paint>(6)), Paint(library::colors::kBlack));
  const Content separator = default_of<md::FootnoteEntry, Content>(1);
  const auto* line = separator.to_packed<library::visualize::LineElem>();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ((*line)->length.get(), Rel::from_ratio(Ratio(0.3)));
  EXPECT_EQ((*line)->stroke.get(), Stroke<Length>::with_thickness(Length::from_em(Em(0.05))));
  const Content terms = default_of<md::TermsElem, Content>(1);
  const auto* h = terms.to_packed<el::HElem>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ((*h)->amount, Spacing(Rel::from_length(Length::from_em(Em(0.6)))));
  EXPECT_TRUE((*h)->weak.get());
  EXPECT_EQ((default_of<md::EnumElem, library::Numbering>(1)), library::Numbering::pattern("1."));
  // One value for every reader.
  const library::ElementField& font = text::TextElem::kVtable.fields[0];
  EXPECT_EQ(font.default_ref(), font.default_ref());

  Paged paged;
  const library::ListMarker markers = default_of<md::ListElem, library::ListMarker>(1);
  std::string shown;
  for (std::uint64_t depth = 0; depth < 4; ++depth) {
    auto marker = markers.resolve(paged.engine(), StyleChain(paged.shared()), depth);
    ASSERT_TRUE(marker);
    shown += marker->plain_text();
  }
  EXPECT_EQ(shown, "\u2022\u2023\u2013\u2022");
}

// ---- Replacement content --------------------------------------------------------------------

// The value of a text property of the styles around `content`.
template <class T>
std::optional<T> text_property(const Content& content, tx::InternalField field) {
  const auto* styled = content.to_packed<library::foundations::StyledElem>();
  if (styled == nullptr) return std::nullopt;
  const StyleChain chain((*styled)->styles);
  return chain.get<std::optional<T>>(text::TextElem::elem(), static_cast<std::uint8_t>(field),
                                     std::nullopt);
}

TEST(TextRules, StrongShiftsTheWeight) {
  Paged paged;
  md::StrongElem strong{};
  strong.body = text("x");
  auto plain = paged.apply(Content::pack(strong));
  strong.delta = 100;
  auto light = paged.apply(Content::pack(strong));
  ASSERT_TRUE(plain && light);
  const StyleChain plain_chain((*plain->to_packed<library::foundations::StyledElem>())->styles);
  const StyleChain light_chain((*light->to_packed<library::foundations::StyledElem>())->styles);
  EXPECT_EQ(plain_chain.get<std::int64_t>(text::TextElem::elem(), 36, 0), 300);
  EXPECT_EQ(light_chain.get<std::int64_t>(text::TextElem::elem(), 36, 0), 100);
}

std::vector<Decoration> decorations_of(const Content& content) {
  const auto* styled = content.to_packed<library::foundations::StyledElem>();
  if (styled == nullptr) return {};
  const StyleChain chain((*styled)->styles);
  return chain.get<std::vector<Decoration>>(text::TextElem::elem(), 38, {});
}

TEST(TextRules, DecorationsWithoutSettings) {
  Paged paged;
  tx::UnderlineElem underline{};
  underline.body = text("x");
  auto lined = paged.apply(Content::pack(underline));
  ASSERT_TRUE(lined);
  const std::vector<Decoration> under = decorations_of(*lined);
  ASSERT_EQ(under.size(), 1u);
  const auto& line = std::get<library::Underline>(under[0].line);
  EXPECT_EQ(line.stroke, Stroke<Abs>{});
  EXPECT_FALSE(line.offset.has_value());
  EXPECT_TRUE(line.evade);
  EXPECT_FALSE(line.background);
  EXPECT_EQ(under[0].extent, Abs::zero());

  tx::HighlightElem highlight{};
  highlight.body = text("x");
  Sides<std::optional<library::SideStroke>> top_only;
  Stroke<Length> red;
  red.paint = Paint(library::colors::kRed);
  top_only.top = library::SideStroke(red);
  highlight.stroke = top_only;
  auto marked = paged.apply(Content::pack(highlight));
  ASSERT_TRUE(marked);
  const std::vector<Decoration> high = decorations_of(*marked);
  ASSERT_EQ(high.size(), 1u);
  const auto& fill = std::get<library::HighlightDecoration>(high[0].line);
  EXPECT_EQ(fill.fill, std::optional<Paint>(Paint(library::ProcessColor::rgb(1.0f, 253.0f / 255, 17.0f / 255,
                                                                       161.0f / 255))));
  ASSERT_TRUE(fill.stroke.top.has_value());
  EXPECT_EQ(fill.stroke.top->thickness, Abs::pt(1));
  EXPECT_EQ(fill.stroke.top->paint, Paint(library::colors::kRed));
  EXPECT_FALSE(fill.stroke.left.has_value());
  EXPECT_EQ(fill.radius.top_left, Rel::zero());
}

// The children of a sequence, or the content alone.
std::vector<Content> children_of(const Content& content) {
  if (const auto* sequence = content.to_packed<library::foundations::SequenceElem>()) {
    return (*sequence)->children;
  }
  return {content};
}

TEST(ListRules, TightListsStartWithWeakListSpacing) {
  Paged paged;
  md::ListElem tight{};
  auto tight_out = paged.apply(Content::pack(tight));
  md::ListElem wide{};
  wide.tight = false;
  auto wide_out = paged.apply(Content::pack(wide));
  ASSERT_TRUE(tight_out && wide_out);
  const std::vector<Content> parts = children_of(*tight_out);
  ASSERT_EQ(parts.size(), 2u);
  const auto* v = parts[0].to_packed<el::VElem>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ((*v)->amount, Spacing(rel_pt(5)));
  EXPECT_TRUE((*v)->weak.get());
  EXPECT_TRUE((*v)->attach);
  EXPECT_TRUE(parts[1].is<el::BlockElem>());
  EXPECT_TRUE(wide_out->is<el::BlockElem>());
}

TEST(StructureRules, RawLinesAreJoinedByLineBreaks) {
  Paged paged;
  tx::RawElem raw{};
  std::vector<Content> lines;
  for (int i = 1; i <= 3; ++i) {
    lines.push_back(Content::pack(tx::RawLine{i, 3, Str("l"), text("l" + std::to_string(i))}));
  }
  raw.lines = lines;
  auto joined = paged.apply(Content::pack(raw));
  ASSERT_TRUE(joined);
  const std::vector<Content> parts = children_of(*joined);
  ASSERT_EQ(parts.size(), 5u);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].is<tx::LinebreakElem>(), i % 2 == 1) << i;
  }
}

TEST(StructureRules, HidingStylesTheBodyAsHidden) {
  Paged paged;
  auto hidden = paged.apply(Content::pack(el::HideElem{blk("h:10:50"), false}));
  ASSERT_TRUE(hidden);
  const auto* styled = hidden->to_packed<library::foundations::StyledElem>();
  ASSERT_NE(styled, nullptr);
  EXPECT_TRUE(StyleChain((*styled)->styles).get<bool>(el::HideElem::elem(), el::HideElem::kInternal1, false));
}

TEST(StructureRules, HiddenHeadingsKeepTheirTags) {
  Paged paged;
  md::HeadingElem heading{};
  heading.body = text("h:1:10");
  const Content hidden =
      Content::pack(el::HideElem{Content::pack(heading).located(Location(21)), false});
  RegionList regions(200, {100});
  const std::string dump = describe(paged.layout(hidden, regions.regions));
  EXPECT_NE(dump.find("Start(heading, Location(21))"), std::string::npos) << dump;
  EXPECT_NE(dump.find("End(Location(21))"), std::string::npos) << dump;
}

// The inset of the block a heading becomes, side by side.
std::string heading_inset(Paged& paged, md::HeadingElem heading, std::optional<Styles> styles) {
  const Content located = Content::pack(std::move(heading)).located(Location(31));
  const StyleChain outer(paged.shared());
  const StyleChain chain = styles ? outer.chain(*styles) : outer;
  static const NativeRuleMap kRules = rules::library_rules();
  auto block = kRules.get(Target::Paged, located)->apply(located, paged.engine(), chain);
  if (!block) return "error";
  const auto& inset = block_of(*block).inset;
  if (!inset.is_set()) return "none";
  return library::debug(inset.get());
}

TEST(StructureRules, HeadingsIndentAtTheStartSide) {
  Paged paged;
  md::HeadingElem plain{};
  plain.body = text("h");
  md::HeadingElem hanging = plain;
  hanging.hanging_indent = Smart<Length>(Length::from_em(Em(2)));
  md::HeadingElem centred = plain;
  centred.numbering = std::optional<library::Numbering>(library::Numbering::pattern("1."));
  Styles rtl;
  text::TextElem::set_lang(rtl, *library::Lang::from_code("ar"));
  Styles center;
  el::AlignElem::set_alignment(center, Alignment(HAlignment::Center));

  EXPECT_EQ(heading_inset(paged, plain, std::nullopt), "none");
  EXPECT_EQ(heading_inset(paged, hanging, std::nullopt), library::debug(Sides<std::optional<Rel>>{
                                                            rel_pt(22), {}, {}, {}}));
  EXPECT_EQ(heading_inset(paged, hanging, rtl),
            library::debug(Sides<std::optional<Rel>>{{}, {}, rel_pt(22), {}}));
  EXPECT_EQ(heading_inset(paged, centred, center), "none");
}

TEST(ContainerRules, AlignmentsFoldAndCellsPadOnlyWhenNeeded) {
  Paged paged;
  Styles bottom;
  el::AlignElem::set_alignment(bottom, Alignment(VAlignment::Bottom));
  const StyleChain outer(paged.shared());
  const StyleChain chain = outer.chain(bottom);
  static const NativeRuleMap kRules = rules::library_rules();
  const auto apply = [&](const Content& content) {
    return *kRules.get(Target::Paged, content)->apply(content, paged.engine(), chain);
  };
  const Content right = apply(aligned(Alignment(HAlignment::Right), text("x")));
  const auto* styled = right.to_packed<library::foundations::StyledElem>();
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ(StyleChain((*styled)->styles).get<Alignment>(el::AlignElem::elem(), el::AlignElem::kAlignment, Alignment(HAlignment::Start)),
            Alignment::both(HAlignment::Right, VAlignment::Bottom));

  md::TableCell zero{};
  zero.body = text("x");
  zero.inset = Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>::splat(rel_pt(0)));
  EXPECT_TRUE(apply(Content::pack(zero)).is<text::TextElem>());
  md::TableCell top = zero;
  top.inset = Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>{{}, rel_pt(2), {}, {}});
  const Content padded = apply(Content::pack(top));
  const auto* pad = padded.to_packed<el::PadElem>();
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ((*pad)->top.get(), rel_pt(2));
  EXPECT_EQ((*pad)->left.get(), rel_pt(0));
}

TEST(StructureRules, QuotesGetMarksInlineAndPadsAsBlocks) {
  Paged paged;
  md::QuoteElem inline_quote{};
  inline_quote.body = text("q");
  auto marked = paged.apply(Content::pack(inline_quote));
  md::QuoteElem block_quote = inline_quote;
  block_quote.block = true;
  auto padded = paged.apply(Content::pack(block_quote));
  ASSERT_TRUE(marked && padded);
  const std::vector<Content> parts = children_of(*marked);
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_TRUE(parts.front().is<tx::SmartQuoteElem>());
  EXPECT_TRUE(parts.back().is<tx::SmartQuoteElem>());
  EXPECT_TRUE(padded->is<el::PadElem>());
}

}  // namespace rules_test
}  // namespace selvo::layout::testing
