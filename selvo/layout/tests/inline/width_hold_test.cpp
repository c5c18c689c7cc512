// The width from which an inline layout's lines hold: laid out again at that
// width and at wider ones, lines that inline layout says hold are the same
// frames; lines that may read the width get no answer.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.hpp"
#include "selvo/layout/inline/layout.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::layout::inline_ {
namespace width_hold_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using library::Content;
using library::Length;
using library::Pair;
using library::Str;

Content text(std::string_view value) { return Content::pack(TextElem{Str(value)}); }

Content linebreak(bool justify = false) {
  library::text::LinebreakElem elem;
  if (justify) elem.justify = true;
  return Content::pack(std::move(elem));
}

Content h(library::Spacing amount) { return Content::pack(library::layout::HElem{amount, {}}); }

struct Laid {
  std::optional<LinesHold> hold;
  std::vector<utils::Hash128> frames;
};

// The children laid out in a region `width` wide, as inline content or,
// given base settings, as a paragraph after another.
Laid lay_out(const std::vector<Content>& children, const StyleChain& chain, Abs width, bool expand,
             const std::optional<ParBaseSettings>& base) {
  FontEngine test;
  library::Locator root;
  library::SplitLocator locator = root.split();
  std::vector<Pair> pairs;
  for (const Content& child : children) pairs.push_back(Pair{&child, chain});
  const Size region{width, Abs::pt(200)};
  const WidthHoldQuestion question;
  const DiagResult<Fragment> lines =
      base ? inline_layout_body(test.engine, pairs, locator, chain, region, expand, ParContext::AfterParagraph, *base)
           : inline_layout(test.engine, pairs, locator, chain, region, expand);
  EXPECT_TRUE(lines.has_value());
  Laid out{question.answer(), {}};
  if (lines) {
    for (const library::Frame& frame : lines->frames()) out.frames.push_back(utils::hash128(frame));
  }
  return out;
}

struct Case {
  std::string name;
  std::vector<Content> children;
  double width = 100;
  // Whether inline layout may say from where the lines hold, and where,
  // when the case knows.
  bool holds = true;
  std::optional<double> from = std::nullopt;
  bool expand = false;
  std::optional<ParBaseSettings> base = std::nullopt;
  bool centred = false;
  bool right_to_left = false;
  bool justify = false;
};

TEST(WidthHold, LinesThatHoldAreTheSameInEveryWiderRegion) {
  ParBaseSettings indented;
  indented.hanging_indent = Abs::pt(4);
  indented.first_line_indent.amount = Length::from_abs(Abs::pt(6));
  indented.first_line_indent.all = true;
  ParBaseSettings greedy_justified;
  greedy_justified.justify = true;
  greedy_justified.linebreaks = library::Smart<library::Linebreaks>(library::Linebreaks::Simple);
  const library::Rel share{library::Ratio(0.1), Length::zero()};

  // Alpha at 10 pt: letters 5 pt, spaces 2.5 pt.
  const std::vector<Case> cases = {
      {.name = "a line that fits", .children = {text("ab cd")}, .from = 22.5},
      {.name = "lines the text breaks", .children = {text("ab"), linebreak(), text("cd ef")}, .from = 22.5},
      {.name = "a line break in the text", .children = {text("abc\nd e")}, .from = 15},
      {.name = "centred", .children = {text("ab cd"), linebreak(), text("e")}, .centred = true},
      {.name = "right to left", .children = {text("ab cd")}, .right_to_left = true},
      {.name = "a hanging and a first-line indent", .children = {text("ab cd"), linebreak(), text("ef")},
       .from = 6 - 4 + 22.5 + 4, .base = indented},
      {.name = "a justifying break, broken greedily", .children = {text("a b"), linebreak(true), text("cd ef gh")},
       .base = greedy_justified},
      {.name = "text that wraps", .children = {text("ab cd ef gh")}, .width = 30, .holds = false},
      {.name = "a region to fill", .children = {text("ab cd")}, .holds = false, .expand = true},
      {.name = "justified, broken by total cost", .children = {text("ab cd"), linebreak(), text("e")},
       .holds = false, .justify = true},
      {.name = "spacing of a share of the width", .children = {text("ab"), h(library::Spacing(share)), text("cd")},
       .holds = false},
      {.name = "fractional spacing", .children = {text("ab"), h(library::Spacing(library::Fr(1))), text("cd")},
       .holds = false},
      {.name = "an unbounded region", .children = {text("ab cd")}, .width = std::numeric_limits<double>::infinity(),
       .holds = false},
  };
  for (const Case& c : cases) {
    TextStyles styles;
    styles.fonts({family("alpha")}).size_pt(10);
    if (c.right_to_left) styles.dir(Dir::RTL);
    if (c.justify) styles.justify(true);
    Styles aligned;
    if (c.centred) library::layout::AlignElem::set_alignment(aligned, library::Alignment(library::HAlignment::Center));
    const StyleChain outer(aligned);
    const StyleChain chain = styles.chain_over(outer);
    const Abs width = Abs::pt(c.width);
    const Laid first = lay_out(c.children, chain, width, c.expand, c.base);
    ASSERT_EQ(first.hold.has_value(), c.holds) << c.name;
    if (!first.hold) continue;
    EXPECT_EQ(first.hold->offered, width) << c.name;
    EXPECT_LE(first.hold->holds_from, width) << c.name;
    if (c.from) {
      EXPECT_EQ(first.hold->holds_from, Abs::pt(*c.from)) << c.name;
    }
    const Abs from = first.hold->holds_from;
    for (const Abs other : {from, from + Abs::raw(Abs::kTolerance), (from + width) / 2.0, width * 2.0, Abs::pt(5000)}) {
      const Laid again = lay_out(c.children, chain, other, c.expand, c.base);
      EXPECT_EQ(again.frames, first.frames) << c.name << " at " << other.to_pt() << "pt";
      ASSERT_TRUE(again.hold.has_value()) << c.name << " at " << other.to_pt() << "pt";
      EXPECT_EQ(again.hold->holds_from, from) << c.name << " at " << other.to_pt() << "pt";
    }
    // Where the case knows the bound, it is tight: a little narrower, the
    // widest line no longer fits.
    if (c.from) {
      const Laid narrower = lay_out(c.children, chain, from - Abs::pt(1), c.expand, c.base);
      EXPECT_NE(narrower.frames, first.frames) << c.name;
      EXPECT_FALSE(narrower.hold.has_value()) << c.name;
    }
  }
}

DiagResult<Fragment> one_line(Engine&, const PreparedParagraph&, Abs available, Size, bool, SplitLocator&) {
  return Fragment(std::vector<library::Frame>{library::Frame::soft({available, Abs::pt(10)})});
}

TEST(WidthHold, OnlyTheLayoutAskedAndTheDefaultLineStageAnswer) {
  TextStyles styles;
  styles.fonts({family("alpha")}).size_pt(10);
  const std::vector<Content> children = {text("ab")};
  // A stand-in line stage answers nothing, and leaves no question for the
  // next layout.
  set_line_stage(&one_line);
  const Laid stand_in = lay_out(children, styles.chain(), Abs::pt(100), false, std::nullopt);
  set_line_stage(nullptr);
  EXPECT_FALSE(stand_in.hold.has_value());
  // A question asked within another is the one answered.
  std::optional<LinesHold> seen;
  {
    const WidthHoldQuestion question;
    seen = lay_out(children, styles.chain(), Abs::pt(100), false, std::nullopt).hold;
    EXPECT_FALSE(question.answer().has_value());
  }
  EXPECT_TRUE(seen.has_value());
}

}  // namespace width_hold_test
}  // namespace selvo::layout::inline_
