// What the paged list, structure and container rules turn their elements
// into: spacing before tight lists, raw lines joined by line breaks,
// hidden bodies and headings, heading indents, folded alignments and cell
// padding, and quotes; also which blocks the rules let break.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/layout/move_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/text/lang.hpp"
#include "rules/rule_builders.hpp"
#include "support/paged_fixture.hpp"

namespace selvo::layout::testing {
namespace structure_rules_test {

namespace md = library::model;
namespace tx = library::text;

// Compares an explicit false with a field left unset. Both blocks come from the rules, but only
// the unset one can still take its breakability from a style.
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

// The children of a sequence, or the content alone.
std::vector<Content> children_of(const Content& content) {
  // A rule may return one element or a sequence of them. Wrapping the single case lets callers
  // count and index the parts either way.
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
  // Fatal, because the lines below index both parts; with a plain expectation, a wrong count would
  // go on to read past the end.
  ASSERT_EQ(parts.size(), 2u);
  const auto* v = parts[0].to_packed<el::VElem>();
  ASSERT_NE(v, nullptr);
  // The amount is a field of the spacing element, not a style, so the rule has already settled it
  // at 5pt when it builds the list.
  EXPECT_EQ((*v)->amount, Spacing(rel_pt(5)));
  EXPECT_TRUE((*v)->weak.get());
  EXPECT_TRUE((*v)->attach);
  EXPECT_TRUE(parts[1].is<el::BlockElem>());
  // Without tightness there is no leading spacing: the result is the bare block and not a
  // sequence.
  EXPECT_TRUE(wide_out->is<el::BlockElem>());
}

TEST(StructureRules, RawLinesAreJoinedByLineBreaks) {
  Paged paged;
  tx::RawElem raw{};
  std::vector<Content> lines;
  for (int i = 1; i <= 3; ++i) {
    // Each line carries its number, counted from 1, and the total of 3, followed by its plain text
    // and the body that is shown.
    lines.push_back(Content::pack(tx::RawLine{i, 3, Str("l"), text("l" + std::to_string(i))}));
  }
  raw.lines = lines;
  auto joined = paged.apply(Content::pack(raw));
  ASSERT_TRUE(joined);
  const std::vector<Content> parts = children_of(*joined);
  // Three lines need two breaks between them, 3 + 2 = 5 parts, with none before the first line or
  // after the last.
  ASSERT_EQ(parts.size(), 5u);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Breaks sit at the odd places 1 and 3, lines at 0, 2 and 4. Checking each part also catches a
    // break in the wrong place when the count is right.
    EXPECT_EQ(parts[i].is<tx::LinebreakElem>(), i % 2 == 1) << i;
  }
}

TEST(StructureRules, HidingStylesTheBodyAsHidden) {
  Paged paged;
  auto hidden = paged.apply(Content::pack(el::HideElem{blk("h:10:50"), false}));
  ASSERT_TRUE(hidden);
  const auto* styled = hidden->to_packed<library::foundations::StyledElem>();
  ASSERT_NE(styled, nullptr);
  // The chain holds just the styles the rule attached, and the fallback is false, so true can come
  // only from the hide rule.
  EXPECT_TRUE(StyleChain((*styled)->styles).get<bool>(el::HideElem::elem(), el::HideElem::kInternal1, false));
}

TEST(StructureRules, HiddenHeadingsKeepTheirTags) {
  Paged paged;
  md::HeadingElem heading{};
  heading.body = text("h:1:10");
  // The location is set by hand, since the start and end tags looked for in the dump are matched
  // by it.
  const Content hidden =
      Content::pack(el::HideElem{Content::pack(heading).located(Location(21)), false});
  RegionList regions(200, {100});
  const std::string dump = describe(paged.layout(hidden, regions.regions));
  EXPECT_NE(dump.find("Start(heading, Location(21))"), std::string::npos) << dump;
  EXPECT_NE(dump.find("End(Location(21))"), std::string::npos) << dump;
}

// The inset of the block a heading becomes, side by side.
std::string heading_inset(Paged& paged, md::HeadingElem heading, std::optional<Styles> styles) {
  // Applies the heading's rule with a chain of its own choosing, because the tests vary language
  // and alignment. The result is "error", "none" for an inset that was not set, or the debug text
  // of the sides.
  const Content located = Content::pack(std::move(heading)).located(Location(31));
  const StyleChain outer(paged.shared());
  const StyleChain chain = styles ? outer.chain(*styles) : outer;
  // Static, so the rule map is built once, at the first call, and reused by the later ones.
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
  // 2em comes out as 22pt in the expectations below, so the shared styles give an 11pt text size.
  // A different size in the fixture would change these numbers.
  hanging.hanging_indent = Smart<Length>(Length::from_em(Em(2)));
  md::HeadingElem centred = plain;
  centred.numbering = std::optional<library::Numbering>(library::Numbering::pattern("1."));
  Styles rtl;
  // Arabic is written from right to left, which moves the start side to the right: the same 22pt
  // goes from the first slot of the inset to the third.
  text::TextElem::set_lang(rtl, *library::Lang::from_code("ar"));
  Styles center;
  el::AlignElem::set_alignment(center, Alignment(HAlignment::Center));

  EXPECT_EQ(heading_inset(paged, plain, std::nullopt), "none");
  EXPECT_EQ(heading_inset(paged, hanging, std::nullopt), library::debug(Sides<std::optional<Rel>>{
                                                            rel_pt(22), {}, {}, {}}));
  EXPECT_EQ(heading_inset(paged, hanging, rtl),
            library::debug(Sides<std::optional<Rel>>{{}, {}, rel_pt(22), {}}));
  // The heading has numbering, but no hanging indent was asked for and the alignment is centred,
  // so no inset may be set that would push the text off centre.
  EXPECT_EQ(heading_inset(paged, centred, center), "none");
}

TEST(ContainerRules, AlignmentsFoldAndCellsPadOnlyWhenNeeded) {
  Paged paged;
  Styles bottom;
  el::AlignElem::set_alignment(bottom, Alignment(VAlignment::Bottom));
  const StyleChain outer(paged.shared());
  const StyleChain chain = outer.chain(bottom);
  static const NativeRuleMap kRules = rules::library_rules();
  // Looks the rule up and applies it under the bottom-aligned chain. The result is dereferenced at
  // once, so it suits content whose rule is expected to succeed.
  const auto apply = [&](const Content& content) {
    return *kRules.get(Target::Paged, content)->apply(content, paged.engine(), chain);
  };
  const Content right = apply(aligned(Alignment(HAlignment::Right), text("x")));
  const auto* styled = right.to_packed<library::foundations::StyledElem>();
  ASSERT_NE(styled, nullptr);
  // The element gives only the horizontal part. The vertical Bottom comes from the outer chain and
  // must be folded into the new style, or the inner alignment would drop it.
  EXPECT_EQ(StyleChain((*styled)->styles).get<Alignment>(el::AlignElem::elem(), el::AlignElem::kAlignment, Alignment(HAlignment::Start)),
            Alignment::both(HAlignment::Right, VAlignment::Bottom));

  md::TableCell zero{};
  zero.body = text("x");
  zero.inset = Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>::splat(rel_pt(0)));
  // With zero on every side there is nothing to pad, so the cell becomes its body itself, with no
  // wrapper around it.
  EXPECT_TRUE(apply(Content::pack(zero)).is<text::TextElem>());
  md::TableCell top = zero;
  // Replaces the whole inset, not one side of it, so the zeros copied from `zero` are gone. The
  // left side is therefore unset, and the pad is expected to read it as 0pt.
  top.inset = Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>{{}, rel_pt(2), {}, {}});
  const Content padded = apply(Content::pack(top));
  const auto* pad = padded.to_packed<el::PadElem>();
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ((*pad)->top.get(), rel_pt(2));
  EXPECT_EQ((*pad)->left.get(), rel_pt(0));
}

// One quote is tested in both forms; the block form is a copy with a single field changed, so the
// difference in the result comes from that field.
TEST(StructureRules, QuotesGetMarksInlineAndPadsAsBlocks) {
  Paged paged;
  md::QuoteElem inline_quote{};
  inline_quote.body = text("q");
  auto marked = paged.apply(Content::pack(inline_quote));
  md::QuoteElem block_quote = inline_quote;
  block_quote.block = true;
  auto padded = paged.apply(Content::pack(block_quote));
  ASSERT_TRUE(marked && padded);
  // The marks are the language's characters, around the body between weak
  // spaces, styled one level deeper for quotes inside.
  const auto* styled = marked->to_packed<library::foundations::StyledElem>();
  ASSERT_NE(styled, nullptr);
  const std::vector<Content> parts = children_of((*styled)->child);
  // Opening mark, body, closing mark. The body is itself a sequence of weak space, text and weak
  // space, which is why its children are counted separately below.
  ASSERT_EQ(parts.size(), 3u);
  ASSERT_TRUE(parts.front().is<tx::TextElem>());
  EXPECT_EQ((*parts.front().to_packed<tx::TextElem>())->text.view(), "\u201C");
  ASSERT_TRUE(parts.back().is<tx::TextElem>());
  EXPECT_EQ((*parts.back().to_packed<tx::TextElem>())->text.view(), "\u201D");
  EXPECT_EQ(children_of(parts[1]).size(), 3u);
  EXPECT_TRUE(padded->is<el::PadElem>());
}

}  // namespace structure_rules_test
}  // namespace selvo::layout::testing
