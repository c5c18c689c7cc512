// The implicit set rules (`ShowSet`) and the synthesis (`Synthesize`) of
// the element kinds, called through their capability tables as
// realization calls them.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/layout.hpp"
#include "selvo/library/elements/math.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/heading.hpp"

namespace selvo::library {
namespace implicit_rules_test {

using math::EquationElem;
using model::BibliographyElem;
using model::DividerElem;
using model::DocumentElem;
using model::FigureCaption;
using model::FigureElem;
using model::FootnoteEntry;
using model::HeadingElem;
using model::OutlineElem;
using model::QuoteElem;
using model::TitleElem;
using text::TextElem;

Content text(std::string_view body) { return Content::pack(TextElem{Str(body)}); }

Content heading(Settable<NonZeroU64> depth = {}, Settable<std::uint64_t> offset = {},
                Settable<Smart<NonZeroU64>> level = {}) {
  HeadingElem elem{};
  elem.body = text("Intro");
  elem.depth = depth;
  elem.offset = offset;
  elem.level = level;
  return Content::pack(std::move(elem));
}

Content quote(Settable<bool> block) {
  QuoteElem elem{};
  elem.block = block;
  elem.body = text("q");
  return Content::pack(std::move(elem));
}

Content equation(Settable<bool> block) {
  EquationElem elem{};
  elem.block = block;
  elem.body = text("x");
  return Content::pack(std::move(elem));
}

Content caption(Settable<Smart<Content>> separator = {}) {
  FigureCaption elem{};
  elem.separator = std::move(separator);
  elem.body = text("A cat");
  return Content::pack(std::move(elem));
}

Styles with(void (*fill)(Styles&)) {
  Styles styles;
  fill(styles);
  return styles;
}

void german(Styles& s) { TextElem::set_lang(s, *Lang::from_code("de")); }

// Each property's debug form, in list order.
std::vector<std::string> described(const Styles& styles) {
  std::vector<std::string> out;
  for (const StyleEntry& entry : styles.entries()) {
    const Property* property = entry.property();
    out.push_back(property != nullptr ? property->debug() : "not a property");
  }
  return out;
}

// ---- Implicit set rules -------------------------------------------------------------------

struct ShowSetCase {
  std::string_view name;
  Content element;
  Styles outer;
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
Content document(void (*fill)(DocumentElem&)) {
  DocumentElem elem{.path = BundlePath::from_text("a.pdf").value()};
  elem.body = text("body");
  fill(elem);
  return Content::pack(std::move(elem));
}

std::vector<ShowSetCase> show_set_cases() {
  const std::vector<std::string> kLevelOne = {"Set(text.size: 1.4em)",
                                              "Set(text.weight: \"bold\")",
                                              "Set(block.above: Custom(1.2857142857142858em))",
                                              "Set(block.below: Custom(0.5357142857142857em))",
                                              "Set(block.sticky: true)"};
  const std::vector<std::string> kLevelTwo = {"Set(text.size: 1.2em)",
                                              "Set(text.weight: \"bold\")",
                                              "Set(block.above: Custom(1.2em))",
                                              "Set(block.below: Custom(0.625em))",
                                              "Set(block.sticky: true)"};
  const std::vector<std::string> kBlockQuote = {"Set(pad.left: 1.0em)",
                                                "Set(pad.right: 1.0em)",
                                                "Set(block.above: Custom(2.4em))",
                                                "Set(block.below: Custom(1.8em))"};
  const std::vector<std::string> kBlockEquation = {"Set(align.alignment: H(Center))",
                                                   "Set(block.breakable: false)",
                                                   "Set(line.numbering: None)",
                                                   "Set(equation.internal: Display)",
                                                   "Set(text.weight: 450)",
                                                   "Set(text.font: \"new computer modern math\")"};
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

TEST(ShowSet, StylesPerElement) {
  for (const ShowSetCase& c : show_set_cases()) {
    const ShowSet* capability = c.element.elem().capability<ShowSet>();
    ASSERT_NE(capability, nullptr) << c.name;
    ASSERT_NE(capability->show_set, nullptr) << c.name;
    EXPECT_EQ(described(capability->show_set(c.element, StyleChain(c.outer))), c.expected) << c.name;
  }
}

// ---- Synthesis ----------------------------------------------------------------------------

// The plain text of a synthesized supplement, or what stands instead.
template <class E>
std::string supplement_of(const Content& content) {
  const auto& supplement = fields_of<E>(content).supplement;
  if (!supplement.is_set()) return "(unset)";
  if (supplement.get().is_auto()) return "(auto)";
  const std::optional<Supplement>& given = *supplement.get().custom();
  if (!given) return "(none)";
  if (given->as_content() == nullptr) return "(function)";
  return given->as_content()->plain_text();
}

struct SynthesisCase {
  std::string_view name;
  Content element;
  Styles outer;
  // The supplement of headings and equations, the separator of captions.
  std::string expected;
};

Content with_supplement(Content content, Smart<std::optional<Supplement>> supplement) {
  if (auto* elem = content.to_packed_mut<HeadingElem>()) elem->fields_mut().supplement.set(supplement);
  if (auto* elem = content.to_packed_mut<EquationElem>()) elem->fields_mut().supplement.set(supplement);
  return content;
}

std::vector<SynthesisCase> synthesis_cases() {
  const Smart<std::optional<Supplement>> none(std::optional<Supplement>{});
  const Smart<std::optional<Supplement>> chapter(std::optional<Supplement>(Supplement(text("Chapter"))));
  return {
      {"heading in English", heading(), {}, "Section"},
      {"heading in German", heading(), with(&german), "Abschnitt"},
      {"heading without supplement", with_supplement(heading(), none), {}, ""},
      {"heading with its own supplement", with_supplement(heading(), chapter), with(&german), "Chapter"},
      {"heading with the styles' supplement", heading(),
       with([](Styles& s) {
         HeadingElem::set_supplement(s, Smart<std::optional<Supplement>>(std::optional<Supplement>(Supplement(text("Part")))));
       }),
       "Part"},
      {"equation in English", equation({}), {}, "Equation"},
      {"equation in German", equation(true), with(&german), "Gleichung"},
      {"equation without supplement", with_supplement(equation({}), none), {}, ""},
      {"caption in English", caption(), {}, ": "},
      {"caption in German", caption(), with(&german), ": "},
      {"caption in French", caption(), with([](Styles& s) { TextElem::set_lang(s, *Lang::from_code("fr")); }),
       ".\u00A0\u2013 "},
      {"caption in Russian", caption(), with([](Styles& s) { TextElem::set_lang(s, *Lang::from_code("ru")); }),
       ". "},
      {"caption in Chinese", caption(), with([](Styles& s) { TextElem::set_lang(s, *Lang::from_code("zh")); }),
       "\u2003"},
      // The language alone decides: a region neither changes the French
      // separator nor makes one of its own.
      {"caption in French of Canada", caption(), with([](Styles& s) {
         TextElem::set_lang(s, *Lang::from_code("fr"));
         TextElem::set_region(s, Region::from_code("CA"));
       }),
       ".\u00A0\u2013 "},
      {"caption with a region alone", caption(),
       with([](Styles& s) { TextElem::set_region(s, Region::from_code("FR")); }), ": "},
      {"caption with its own separator", caption(Smart<Content>(text(" - "))), with(&german), " - "},
      {"caption separator from the styles", caption(),
       with([](Styles& s) { FigureCaption::set_separator(s, Smart<Content>(text(" | "))); }), " | "},
      {"caption of auto separator under the styles'", caption(Smart<Content>()),
       with([](Styles& s) { FigureCaption::set_separator(s, Smart<Content>(text(" | "))); }), " | "},
  };
}

std::string synthesized(const Content& content) {
  if (content.is<HeadingElem>()) return supplement_of<HeadingElem>(content);
  if (content.is<EquationElem>()) return supplement_of<EquationElem>(content);
  const auto& separator = fields_of<FigureCaption>(content).separator;
  if (!separator.is_set() || separator.get().is_auto()) return "(no separator)";
  return separator.get().custom()->plain_text();
}

TEST(Synthesize, FieldsPerElement) {
  for (const SynthesisCase& c : synthesis_cases()) {
    const Synthesize* capability = c.element.elem().capability<Synthesize>();
    ASSERT_NE(capability, nullptr) << c.name;
    ASSERT_NE(capability->synthesize, nullptr) << c.name;
    testing::TestEngine t;
    Content output = c.element;
    ASSERT_TRUE(capability->synthesize(output, t.engine, StyleChain(c.outer))) << c.name;
    EXPECT_EQ(synthesized(output), c.expected) << c.name;
    // The input is shared, never written.
    EXPECT_FALSE(output.same_box(c.element)) << c.name;
  }
}

TEST(Synthesize, HeadingStoresItsLevel) {
  struct Case {
    Content heading;
    std::uint64_t level;
  };
  const Case cases[] = {
      {heading(), 1},
      {heading(NonZeroU64{2}, std::uint64_t{1}), 3},
      {heading(NonZeroU64{2}, std::uint64_t{1}, Smart<NonZeroU64>(NonZeroU64{5})), 5},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    Content output = c.heading;
    ASSERT_TRUE(HeadingElem::synthesize(output, t.engine, StyleChain()));
    const HeadingElem& fields = fields_of<HeadingElem>(output);
    ASSERT_TRUE(fields.level.is_set());
    ASSERT_TRUE(fields.level.get().custom());
    EXPECT_EQ(fields.level.get().custom()->get, c.level);
    EXPECT_EQ(model::resolve_heading_level(fields, StyleChain()).get, c.level);
  }
}

TEST(Synthesize, UnlocatedHeadingHasNoNumbers) {
  testing::TestEngine t;
  Content output = heading();
  Styles numbered;
  HeadingElem::set_numbering(numbered, Numbering(NumberingPattern::from_str("1.").value()));
  ASSERT_TRUE(HeadingElem::synthesize(output, t.engine, StyleChain(numbered)));
  EXPECT_FALSE(fields_of<HeadingElem>(output).numbers.has_value());
}

}  // namespace implicit_rules_test
}  // namespace selvo::library
