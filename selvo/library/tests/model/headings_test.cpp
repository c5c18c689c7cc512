// Headings as the counter, references and outlines see them: levels and
// their bound, counting, supplements, and the answers of every referable
// kind.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/model/heading.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library {
namespace headings_test {

using model::EmphElem;
using model::FigureCaption;
using model::FigureElem;
using model::HeadingElem;
using testing::span;
using text::TextElem;

Content text_content(std::string_view text) { return Content::pack(TextElem{Str(text)}); }

HeadingElem heading_with(std::optional<std::uint64_t> level, std::optional<std::uint64_t> depth,
                         std::optional<std::uint64_t> offset) {
  HeadingElem heading{.body = text_content("A")};
  if (level) heading.level.set(Smart<NonZeroU64>(NonZeroU64{*level}));
  if (depth) heading.depth.set(NonZeroU64{*depth});
  if (offset) heading.offset.set(*offset);
  return heading;
}

TEST(HeadingLevel, ResolvesAndSaturates) {
  struct Case {
    const char* name;
    HeadingElem heading;
    std::uint64_t offset_rule;
    std::uint64_t level;
  };
  const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"nothing set", heading_with({}, {}, {}), 0, 1},
      {"depth under an offset rule", heading_with({}, 1, {}), 1, 2},
      {"own offset and depth", heading_with({}, 2, 2), 0, 4},
      {"a level wins over depth", heading_with(3, 5, {}), 0, 3},
      {"an overflowing sum saturates", heading_with({}, 2, kMax), 0, kMax},
  };
  for (const Case& c : cases) {
    Styles rules;
    if (c.offset_rule != 0) HeadingElem::set_offset(rules, c.offset_rule);
    EXPECT_EQ(model::resolve_heading_level(c.heading, StyleChain(rules)).get, c.level) << c.name;
  }
}

TEST(HeadingLevel, SynthesisRefusesLevelsBeyondTheBound) {
  struct Case {
    HeadingElem heading;
    const char* outcome;
  };
  const Case cases[] = {
      {heading_with(64, {}, {}), "ok"},
      {heading_with(65, {}, {}),
       "heading level must be at most 64, found 65 @ 7 | the level is `offset` + `depth` when `level` is auto"},
      {heading_with({}, 1, 1000000000000),
       "heading level must be at most 64, found 1000000000001 @ 7 | the level is `offset` + `depth` when "
       "`level` is auto"},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    Content content = Content::pack(c.heading).spanned(span(7));
    EXPECT_EQ(testing::describe(HeadingElem::synthesize(content, t.engine, StyleChain())), c.outcome);
  }
}

// The headings =, ==, ==, (unnumbered), =, == under a numbering "1.a":
// each numbered one steps the counter at its level; the numbers shown are
// the counter's state written through the pattern.
TEST(HeadingCounter, StepsAtTheLevelOfNumberedHeadings) {
  const Numbering numbering = Numbering::pattern("1.a");
  struct Step {
    std::uint64_t depth;
    bool numbered;
    const char* shown;
  };
  const Step steps[] = {{1, true, "1"},  {2, true, "1.a"}, {2, true, "1.b"}, {1, false, "1.b"},
                        {1, true, "2"},  {2, true, "2.a"}, {4, true, "2.a.0.a"}};
  CounterState state;
  testing::TestEngine t;
  for (const Step& s : steps) {
    HeadingElem heading = heading_with({}, s.depth, {});
    heading.numbering.set(s.numbered ? std::optional<Numbering>(numbering) : std::nullopt);
    if (std::optional<CounterUpdate> update = count_update(Content::pack(heading))) {
      ASSERT_TRUE(apply_update(state, t.engine, *update).has_value());
    }
    auto shown = numbering.as_pattern()->apply(&t.engine, span(2), state.numbers());
    EXPECT_EQ(shown.value(), s.shown) << s.depth;
  }
}

TEST(HeadingSupplement, SynthesisStoresTheSupplementAndLevel) {
  const Value german = Value::from_str(Str("de"));
  struct Case {
    const char* name;
    std::optional<Smart<std::optional<Supplement>>> own;
    bool in_german;
    const char* reference_supplement;
  };
  const Case cases[] = {
      {"auto gives the localized term", std::nullopt, false, "Section"},
      {"auto in German", std::nullopt, true, "Abschnitt"},
      {"none gives empty content", Smart<std::optional<Supplement>>(std::optional<Supplement>()), false, ""},
      {"content stays", Smart<std::optional<Supplement>>(std::optional<Supplement>(text_content("Part"))),
       false, "Part"},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    HeadingElem heading = heading_with({}, 2, {});
    if (c.own) heading.supplement.set(*c.own);
    Content content = Content::pack(heading);
    Styles rules;
    if (c.in_german) TextElem::set_lang(rules, *Lang::from_code("de"));
    ASSERT_TRUE(HeadingElem::synthesize(content, t.engine, StyleChain(rules)).has_value()) << c.name;
    const Refable* ops = model::refable(content);
    ASSERT_NE(ops, nullptr);
    EXPECT_EQ(ops->supplement(content).plain_text(), c.reference_supplement) << c.name;
    const HeadingElem& synthesized = fields_of<HeadingElem>(content);
    ASSERT_TRUE(synthesized.level.is_set());
    EXPECT_EQ(synthesized.level.get().custom()->get, 2u) << c.name;
  }
}

TEST(Refable, AnswersOfHeadingsFiguresAndEquations) {
  const Content numbers = text_content("2.1");
  struct Case {
    const char* name;
    Content element;
    const char* supplement;
    std::optional<const char*> numbering;
    bool outlined;
    std::uint64_t level;
    const char* prefix;
    const char* body;
  };
  HeadingElem plain_heading = heading_with({}, 3, {});
  HeadingElem hidden_heading = heading_with({}, {}, {});
  hidden_heading.outlined.set(false);
  hidden_heading.numbering.set(Numbering::pattern("1.1"));
  FigureElem figure{.body = text_content("picture")};
  figure.supplement.set(Smart<std::optional<Supplement>>(std::optional<Supplement>(text_content("Figure"))));
  figure.caption.set(std::optional<Content>(Content::pack(FigureCaption{.body = text_content("A cat")})));
  FigureElem bare_figure{.body = text_content("picture")};
  bare_figure.numbering.set(std::nullopt);
  math::EquationElem equation{.body = text_content("x")};
  math::EquationElem numbered_inline = equation;
  numbered_inline.numbering.set(Numbering::pattern("(1)"));
  math::EquationElem numbered_block = numbered_inline;
  numbered_block.block.set(true);
  numbered_block.supplement.set(
      Smart<std::optional<Supplement>>(std::optional<Supplement>(text_content("Equation"))));
  const Case cases[] = {
      {"an unnumbered heading", Content::pack(plain_heading), "", std::nullopt, true, 3, "2.1", "A"},
      {"a numbered heading left out of outlines", Content::pack(hidden_heading), "", "1.1", false, 1, "2.1",
       "A"},
      {"a captioned figure", Content::pack(figure), "Figure", "1", true, 1, "Figure\u00A02.1", "A cat"},
      {"an unnumbered figure without caption", Content::pack(bare_figure), "", std::nullopt, false, 1, "2.1",
       ""},
      {"an inline equation", Content::pack(equation), "", std::nullopt, false, 1, "2.1", ""},
      // Only numbered block equations are counted, so only they are listed.
      {"a numbered inline equation", Content::pack(numbered_inline), "", "(1)", false, 1, "2.1", ""},
      {"a numbered block equation", Content::pack(numbered_block), "Equation", "(1)", true, 1,
       "Equation\u00A02.1", ""},
  };
  for (const Case& c : cases) {
    const Outlinable* ops = model::outlinable(c.element);
    ASSERT_NE(ops, nullptr) << c.name;
    EXPECT_EQ(ops->supplement(c.element).plain_text(), c.supplement) << c.name;
    const std::optional<Numbering> numbering = ops->numbering(c.element);
    EXPECT_EQ(numbering.has_value(), c.numbering.has_value()) << c.name;
    if (numbering && c.numbering) EXPECT_EQ(numbering->as_pattern()->text(), *c.numbering) << c.name;
    EXPECT_EQ(ops->outlined(c.element), c.outlined) << c.name;
    EXPECT_EQ(ops->level(c.element).get, c.level) << c.name;
    EXPECT_EQ(ops->prefix(c.element, numbers).plain_text(), c.prefix) << c.name;
    EXPECT_EQ(ops->body(c.element).value().plain_text(), c.body) << c.name;
  }
  EXPECT_EQ(model::refable(Content::pack(EmphElem{.body = text_content("x")})), nullptr);
}

// Synthesis makes the supplement in the language in force and keeps that
// language with the equation.
TEST(Equation, SynthesisRecordsTheSupplementAndItsLocale) {
  testing::TestEngine t;
  Styles german;
  TextElem::set_lang(german, *Lang::from_code("de"));
  Content content = Content::pack(math::EquationElem{.body = text_content("x")});
  ASSERT_TRUE(math::EquationElem::synthesize(content, t.engine, StyleChain(german)).has_value());
  const math::EquationElem& fields = fields_of<math::EquationElem>(content);
  ASSERT_TRUE(fields.supplement.get().custom().has_value());
  ASSERT_TRUE(fields.supplement.get().custom()->has_value());
  const Content* supplement = (*fields.supplement.get().custom())->as_content();
  ASSERT_NE(supplement, nullptr);
  EXPECT_EQ(supplement->plain_text(), "Gleichung");
  ASSERT_TRUE(fields.locale.has_value());
  EXPECT_EQ(fields.locale->lang, *Lang::from_code("de"));
}

// Every kind declared referable or outlinable answers through the table,
// and no other kind does.
TEST(Refable, EveryDeclaredKindAnswers) {
  for (const ElementVtable* kind : all_elements()) {
    const Element elem(*kind);
    const bool declared = elem.capability<Refable>() != nullptr || elem.capability<Outlinable>() != nullptr;
    const bool answers = std::string_view(kind->name) == "heading" || std::string_view(kind->name) == "figure" ||
                         std::string_view(kind->name) == "equation";
    EXPECT_EQ(declared, answers) << kind->name;
  }
  const Content heading = Content::pack(heading_with({}, {}, {}));
  EXPECT_EQ(model::refable(heading)->counter(heading), Counter(CounterKey::selector(Selector::elem(HeadingElem::elem()))));
}

}  // namespace headings_test
}  // namespace selvo::library
