// The synthesis (`Synthesize`) of the element kinds, called through their
// capability tables as realization calls it.

#include <gtest/gtest.h>

#include "implicit_rules_support.hpp"

namespace selvo::library {
namespace implicit_rules_test {

// ---- Synthesis ----------------------------------------------------------------------------

// The plain text of a synthesized supplement, or what stands instead.
template <class E>
std::string supplement_of(const Content& content) {
  const auto& supplement = fields_of<E>(content).supplement;
  // The order of the checks matters: `get()` is reached only for a set field, and `custom()` is
  // dereferenced only once auto is ruled out. Each state answers with its own bracketed word, so a
  // failing row shows which state was found. An explicit none that stays none reads "(none)", not
  // "", so the rows expecting "" demand a supplement that is present with empty text.
  if (!supplement.is_set()) return "(unset)";
  if (supplement.get().is_auto()) return "(auto)";
  const std::optional<Supplement>& given = *supplement.get().custom();
  if (!given) return "(none)";
  if (given->as_content() == nullptr) return "(function)";
  return given->as_content()->plain_text();
}

// One row of the table: `element` is synthesized under the styles `outer`, and what `synthesized`
// reads from the result must equal `expected`.
struct SynthesisCase {
  std::string_view name;
  Content element;
  Styles outer;
  // The supplement of headings and equations, the separator of captions.
  std::string expected;
};

// Works on its own handle and returns it. Content that is neither a heading nor an equation comes
// back unchanged.
Content with_supplement(Content content, Smart<std::optional<Supplement>> supplement) {
  if (auto* elem = content.to_packed_mut<HeadingElem>()) elem->fields_mut().supplement.set(supplement);
  if (auto* elem = content.to_packed_mut<EquationElem>()) elem->fields_mut().supplement.set(supplement);
  return content;
}

std::vector<SynthesisCase> synthesis_cases() {
  // Two levels are nested here: `Smart` separates auto from a custom value, and the optional
  // inside separates none from a supplement. So this is a custom value holding an empty optional,
  // which is not the same as auto.
  const Smart<std::optional<Supplement>> none(std::optional<Supplement>{});
  const Smart<std::optional<Supplement>> chapter(std::optional<Supplement>(Supplement(text("Chapter"))));
  return {
      {"heading in English", heading(), {}, "Section"},
      {"heading in German", heading(), with(&german), "Abschnitt"},
      {"heading without supplement", with_supplement(heading(), none), {}, ""},
      {"heading with its own supplement", with_supplement(heading(), chapter), with(&german), "Chapter"},
      {"heading with the styles' supplement", heading(),
       with([](Styles& s) {
         // Only the styles carry "Part"; the heading itself is given no supplement, so the text
         // can come from the chain alone.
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

// A kind that is neither heading nor equation is read as a caption, so a row with a further kind
// needs its own branch here first.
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
    // A failed ASSERT leaves the whole test, so later rows do not run; the EXPECTs below let the
    // loop go on.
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

// Without an explicit level the two numbers add up, 2 + 1 = 3; with one, the 5 wins over that sum.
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
    // `custom()` is tested before it is dereferenced. A level left at auto fails here.
    ASSERT_TRUE(fields.level.get().custom());
    EXPECT_EQ(fields.level.get().custom()->get, c.level);
    // Resolving the level again from the synthesized fields, under an empty chain, must agree with
    // the stored one.
    EXPECT_EQ(model::resolve_heading_level(fields, StyleChain()).get, c.level);
  }
}

TEST(Synthesize, UnlocatedHeadingHasNoNumbers) {
  testing::TestEngine t;
  Content output = heading();
  Styles numbered;
  // Numbering is switched on through the styles, so the missing numbers cannot be blamed on a
  // heading without numbering.
  HeadingElem::set_numbering(numbered, Numbering(NumberingPattern::from_str("1.").value()));
  ASSERT_TRUE(HeadingElem::synthesize(output, t.engine, StyleChain(numbered)));
  EXPECT_FALSE(fields_of<HeadingElem>(output).numbers.has_value());
}

}  // namespace implicit_rules_test
}  // namespace selvo::library
