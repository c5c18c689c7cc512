// The implicit set rules (`ShowSet`) of the element kinds, called through
// their capability tables as realization calls them.

#include <gtest/gtest.h>

#include "implicit_rules_support.hpp"

namespace selvo::library {
namespace implicit_rules_test {

// ---- Implicit set rules -------------------------------------------------------------------

struct ShowSetCase {
  std::string_view name;
  Content element;
  // Styles around the element, handed to the rule as its chain. They matter where the element
  // leaves a field unset.
  Styles outer;
  // The exact result in list order; empty means that the rule must set nothing.
  std::vector<std::string> expected;
};

Content outline() { return Content::pack(OutlineElem{}); }
Content footnote_entry() {
  FootnoteEntry elem{};
  elem.note = text("n");
  return Content::pack(std::move(elem));
}
Content figure() {
  FigureElem elem{};
  elem.body = text("f");
  return Content::pack(std::move(elem));
}
// fill runs before packing, since the element is moved into the Content afterwards. The path is
// given at construction, so each document has one, whatever fill sets.
Content document(void (*fill)(DocumentElem&)) {
  DocumentElem elem{.path = BundlePath::from_text("a.pdf").value()};
  elem.body = text("body");
  fill(elem);
  return Content::pack(std::move(elem));
}

std::vector<ShowSetCase> show_set_cases() {
  // The block spacing is in em of the heading's own enlarged size, so it is divided by that size:
  // 1.8 / 1.4 = 1.2857142857142858 above and 0.75 / 1.4 = 0.5357142857142857 below.
  const std::vector<std::string> kLevelOne = {"Set(text.size: 1.4em)",
                                              "Set(text.weight: \"bold\")",
                                              "Set(block.above: Custom(1.2857142857142858em))",
                                              "Set(block.below: Custom(0.5357142857142857em))",
                                              "Set(block.sticky: true)"};
  // The same division at size 1.2: 1.44 / 1.2 = 1.2 above and 0.75 / 1.2 = 0.625 below. The level
  // 5 row has size 1.0 and so shows 1.44 and 0.75 undivided.
  const std::vector<std::string> kLevelTwo = {"Set(text.size: 1.2em)",
                                              "Set(text.weight: \"bold\")",
                                              "Set(block.above: Custom(1.2em))",
                                              "Set(block.below: Custom(0.625em))",
                                              "Set(block.sticky: true)"};
  // Shared by two rows, since a block quote must get the same styles whether block is set on the
  // element or by the styles around it. An inline quote gets none.
  const std::vector<std::string> kBlockQuote = {"Set(pad.left: 1.0em)",
                                                "Set(pad.right: 1.0em)",
                                                "Set(block.above: Custom(2.4em))",
                                                "Set(block.below: Custom(1.8em))"};
  // Unlike a quote, an inline equation has styles too: the last two of these, and
  // equation.internal as Text instead of Display. The first three belong to the block form alone.
  const std::vector<std::string> kBlockEquation = {"Set(align.alignment: H(Center))",
                                                   "Set(block.breakable: false)",
                                                   "Set(line.numbering: None)",
                                                   "Set(equation.internal: Display)",
                                                   "Set(text.weight: 450)",
                                                   "Set(text.font: \"new computer modern math\")"};
  // Several rows settle which source of a value wins. Offset 2 and depth 3 give level 5; a level
  // of 2 in the styles beats the element's depth of 3; the element's own level 1 beats the 2 in
  // the styles. For the outline, block.above follows the paragraph leading: 0.65em without rules,
  // 1.0em when the styles set that.
  return {
      {"heading level 1", heading(), {}, kLevelOne},
      {"heading level 2 by depth", heading(NonZeroU64{2}), {}, kLevelTwo},
      {"heading level 5 by offset and depth", heading(NonZeroU64{3}, std::uint64_t{2}), {},
       {"Set(text.size: 1.0em)",
        "Set(text.weight: \"bold\")",
        "Set(block.above: Custom(1.44em))",
        "Set(block.below: Custom(0.75em))",
        "Set(block.sticky: true)"}},
      {"heading level by the styles", heading(NonZeroU64{3}),
       with([](Styles& s) { HeadingElem::set_level(s, Smart<NonZeroU64>(NonZeroU64{2})); }), kLevelTwo},
      {"heading own level wins", heading({}, {}, Smart<NonZeroU64>(NonZeroU64{1})),
       with([](Styles& s) { HeadingElem::set_level(s, Smart<NonZeroU64>(NonZeroU64{2})); }), kLevelOne},
      {"title", Content::pack(TitleElem{}), {},
       {"Set(text.size: 1.7em)",
        "Set(text.weight: \"bold\")",
        "Set(block.above: Custom(1.125em))",
        "Set(block.below: Custom(0.75em))",
        "Set(block.sticky: true)"}},
      {"divider", Content::pack(DividerElem{}), {},
       {"Set(block.above: Custom(2.0em))",
        "Set(block.below: Custom(2.0em))",
        "Set(line.length: 100.0%)",
        "Set(line.stroke: Stroke0.05em)"}},
      {"inline quote", quote({}), {}, {}},
      {"block quote", quote(true), {}, kBlockQuote},
      {"block quote by the styles", quote({}), with([](Styles& s) { QuoteElem::set_block(s, true); }), kBlockQuote},
      {"outline", outline(), {},
       {"Set(heading.outlined: false)",
        "Set(heading.numbering: None)",
        "Set(par.justify: false)",
        "Set(block.above: Custom(0.65em))",
        "Set(entry.internal: Some(OutlineElem { }))"}},
      {"outline under a leading", outline(),
       with([](Styles& s) { model::ParElem::set_leading(s, Length::from_em(Em(1.0))); }),
       {"Set(heading.outlined: false)",
        "Set(heading.numbering: None)",
        "Set(par.justify: false)",
        "Set(block.above: Custom(1.0em))",
        "Set(entry.internal: Some(OutlineElem { }))"}},
      {"footnote entry", footnote_entry(), {},
       {"Set(par.leading: 0.5em)", "Set(text.size: 0.85em)"}},
      {"document without fields", document([](DocumentElem&) {}), {}, {}},
      {"document with its metadata", document([](DocumentElem& d) {
         // author is set before title here, yet title comes first in the expected list: the order
         // is the rule's own, not that of the assignments. The row before this one shows that
         // unset fields yield no styles.
         d.author.set(OneOrMultiple<Str>{{Str("A")}});
         d.title.set(std::optional<Content>(text("T")));
       }), {},
       {"Set(document.title: Some(Text(T)))",
        "Set(document.author: [\"A\"])"}},
      {"figure", figure(), {},
       {"Set(block.breakable: false)", "Set(align.alignment: H(Center))"}},
      {"bibliography", Content::pack(BibliographyElem{}), {},
       {"Set(heading.numbering: None)", "Set(pad.left: 1.0em)"}},
      {"inline equation", equation({}), {},
       {"Set(equation.internal: Text)",
        "Set(text.weight: 450)",
        "Set(text.font: \"new computer modern math\")"}},
      {"block equation", equation(true), {}, kBlockEquation},
      {"block equation by the styles", equation({}),
       with([](Styles& s) { EquationElem::set_block(s, true); }), kBlockEquation},
  };
}

// Looks the rule up through the element's kind, calls it with the outer styles as chain and
// compares the result as text. Order and number format count, so "1.0em" and "1em" would differ.
TEST(ShowSet, StylesPerElement) {
  for (const ShowSetCase& c : show_set_cases()) {
    const ShowSet* capability = c.element.elem().capability<ShowSet>();
    // Two separate checks, for the table and for the function in it, because both are followed as
    // pointers below. Either failure ends the test at that case, while a mismatch in the styles
    // lets the remaining cases run.
    ASSERT_NE(capability, nullptr) << c.name;
    ASSERT_NE(capability->show_set, nullptr) << c.name;
    EXPECT_EQ(described(capability->show_set(c.element, StyleChain(c.outer))), c.expected) << c.name;
  }
}

}  // namespace implicit_rules_test
}  // namespace selvo::library
