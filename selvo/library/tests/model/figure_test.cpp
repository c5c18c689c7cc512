// Figures after their synthesis: the kind found in the body, the
// supplement, the counter shared by a kind, the caption filled from the
// figure, and what a caption shows.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/model/figure.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/model/refable.hpp"

namespace selvo::library {
namespace figure_test {

using model::FigureCaption;
using model::FigureElem;

Content text(std::string_view body) { return Content::pack(text::TextElem{Str(body)}); }

Content table() {
  model::TableElem elem{};
  elem.children.push_back({text("cell")});
  return Content::pack(std::move(elem));
}

Content aligned(Content body) {
  layout::AlignElem elem{};
  elem.body = std::move(body);
  return Content::pack(std::move(elem));
}

struct FigureSpec {
  Content body;
  std::optional<Smart<FigureKind>> kind;
  std::optional<Smart<std::optional<Supplement>>> supplement;
  bool unnumbered = false;
  std::optional<Content> caption;
};

Content figure(FigureSpec spec) {
  FigureElem elem{};
  elem.body = std::move(spec.body);
  if (spec.kind) elem.kind.set(*spec.kind);
  if (spec.supplement) elem.supplement.set(*spec.supplement);
  if (spec.unnumbered) elem.numbering.set(std::optional<Numbering>());
  if (spec.caption) elem.caption.set(std::optional<Content>(*spec.caption));
  return Content::pack(std::move(elem)).spanned(testing::span(9));
}

std::string kind_name(const FigureKind& kind) {
  if (const Str* name = kind.as_name()) return "\"" + std::string(name->view()) + "\"";
  return std::string(kind.as_elem()->name());
}

// "kind, supplement" after synthesis, or the failure.
std::string synthesized(Content content, const Styles& styles = {}) {
  testing::TestEngine test;
  auto done = FigureElem::synthesize(content, test.engine, StyleChain(styles));
  if (!done) return testing::describe(done);
  const FigureElem& fields = fields_of<FigureElem>(content);
  const auto& supplement = fields.supplement.get();
  std::string shown = "none";
  if (supplement.custom() && *supplement.custom()) shown = "'" + (**supplement.custom()).as_content()->plain_text() + "'";
  return kind_name(*fields.kind.get().custom()) + ", " + shown;
}

TEST(Figure, KindsAndSupplements) {
  const Smart<FigureKind> atom(FigureKind(Str("atom")));
  const Smart<std::optional<Supplement>> atom_word(std::optional<Supplement>(Supplement(text("Atom"))));
  struct Case {
    const char* label;
    FigureSpec spec;
    std::string expected;
  };
  const Case cases[] = {
      {"a table body", {.body = table()}, "table, 'Table'"},
      {"a table inside an alignment", {.body = aligned(table())}, "table, 'Table'"},
      {"a body without a figure kind counts as an image", {.body = text("x")}, "image, 'Figure'"},
      {"a named kind with no supplement", {.body = text("x"), .kind = atom},
       "please specify the figure's supplement @ 9"},
      {"an unnumbered named kind", {.body = text("x"), .kind = atom, .unnumbered = true}, "\"atom\", ''"},
      {"a named kind with its supplement", {.body = text("x"), .kind = atom, .supplement = atom_word},
       "\"atom\", 'Atom'"},
      {"an element kind without a local name",
       {.body = text("x"), .kind = Smart<FigureKind>(FigureKind(layout::AlignElem::elem()))},
       "please specify the figure's supplement @ 9"},
      {"no supplement", {.body = table(), .supplement = Smart<std::optional<Supplement>>(std::optional<Supplement>())},
       "table, none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(synthesized(figure(c.spec)), c.expected);
  }
  Styles german;
  text::TextElem::set_lang(german, *Lang::from_code("de"));
  EXPECT_EQ(synthesized(figure({.body = table()}), german), "table, 'Tabelle'");
}

// Figures of one kind share one counter; the numbering alone decides
// whether a figure steps it.
TEST(Figure, CountersByKind) {
  testing::TestEngine test;
  const StyleChain chain;
  auto counter_of = [&](FigureSpec spec) {
    Content content = figure(std::move(spec));
    EXPECT_TRUE(FigureElem::synthesize(content, test.engine, chain).has_value());
    return fields_of<FigureElem>(content).counter.get();
  };
  const Smart<FigureKind> atom(FigureKind(Str("atom")));
  const Smart<std::optional<Supplement>> word(std::optional<Supplement>(Supplement(text("Atom"))));
  const Counter first_atom = counter_of({.body = text("a"), .kind = atom, .supplement = word});
  const Counter second_atom = counter_of({.body = aligned(text("b")), .kind = atom, .supplement = word});
  const Counter a_table = counter_of({.body = table()});
  EXPECT_EQ(first_atom, second_atom);
  EXPECT_NE(first_atom, a_table);
  EXPECT_EQ(a_table, counter_of({.body = aligned(table())}));
  EXPECT_NE(a_table, counter_of({.body = text("an image")}));
}

TEST(Figure, CaptionIsFilledFromTheFigure) {
  testing::TestEngine test;
  Styles french;
  text::TextElem::set_lang(french, *Lang::from_code("fr"));
  Content content = figure({.body = table(), .caption = text("A glacier")});
  ASSERT_TRUE(FigureElem::synthesize(content, test.engine, StyleChain(french)).has_value());
  const FigureElem& fields = fields_of<FigureElem>(content);
  ASSERT_TRUE(fields.caption.get().has_value());
  const Content& caption = *fields.caption.get();
  ASSERT_TRUE(caption.is<FigureCaption>());
  const FigureCaption& filled = fields_of<FigureCaption>(caption);
  EXPECT_EQ(filled.body.plain_text(), "A glacier");
  EXPECT_EQ(kind_name(filled.kind.get()), "table");
  EXPECT_EQ(filled.supplement.get()->plain_text(), "Tableau");
  EXPECT_EQ(filled.counter.get(), fields.counter.get());
  EXPECT_TRUE(filled.numbering.get().has_value());
  EXPECT_EQ(filled.separator.get().custom()->plain_text(), ".\u00A0\u2013 ");
  EXPECT_EQ(fields.locale->lang, *Lang::from_code("fr"));
  // No location yet: the caption shows its body alone.
  auto shown = model::realize_caption(caption, test.engine, StyleChain(french));
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->plain_text(), "A glacier");
}

// In a laid-out document each kind counts on its own, and a numbered
// caption shows its kind's supplement, its figure's number and the
// separator before its body.
TEST(Figure, NumberedCaptionsCountPerKind) {
  const FigureSpec specs[] = {
      {.body = text("an image"), .caption = text("A")},
      {.body = text("another image"), .caption = text("B")},
      {.body = table(), .caption = text("C")},
      {.body = text("a third image"), .caption = text("D")},
  };
  const char* const expected[] = {"Figure\u00A01: A", "Figure\u00A02: B", "Table\u00A01: C",
                                  "Figure\u00A03: D"};
  const StyleChain chain;
  // Synthesized first, so that the laid-out figures carry their kinds.
  testing::TagPlacer placer;
  std::vector<Content> placed;
  for (const FigureSpec& spec : specs) {
    Content content = figure(spec);
    testing::TestEngine test;
    ASSERT_TRUE(FigureElem::synthesize(content, test.engine, chain).has_value());
    placed.push_back(placer.place(std::move(content)));
  }
  const auto introspector = placer.build();
  testing::IntrospectionEngine t(*introspector);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    // Synthesis of the located figure gives the caption its location.
    Content located = placed[i];
    ASSERT_TRUE(FigureElem::synthesize(located, t.engine, chain).has_value());
    const Content& caption = *fields_of<FigureElem>(located).caption.get();
    auto shown = model::realize_caption(caption, t.engine, chain);
    ASSERT_TRUE(shown.has_value()) << testing::describe(shown);
    EXPECT_EQ(shown->plain_text(), expected[i]);
  }
}

TEST(Figure, ReferenceAnswers) {
  testing::TestEngine test;
  const StyleChain chain;
  Content unnumbered = figure({.body = table(), .unnumbered = true});
  ASSERT_TRUE(FigureElem::synthesize(unnumbered, test.engine, chain).has_value());
  const Outlinable* ops = model::outlinable(unnumbered);
  ASSERT_NE(ops, nullptr);
  EXPECT_FALSE(ops->numbering(unnumbered).has_value());
  // Unnumbered and without caption: not outlined.
  EXPECT_FALSE(ops->outlined(unnumbered));
  EXPECT_EQ(ops->supplement(unnumbered).plain_text(), "Table");
}

// A caption given to the constructor is taken as content; synthesis makes a
// caption of it.
TEST(Figure, ConstructedWithACaption) {
  testing::TestEngine test;
  auto made = Func::element(FigureElem::elem())
                  .call_impl(test.engine, test.context,
                             testing::make_args({{"", Value::from_content(table()), 5},
                                                 {"caption", testing::str_value("A glacier"), 6}}));
  ASSERT_TRUE(made.has_value()) << testing::describe(made);
  Content content = made->as_content();
  ASSERT_TRUE(FigureElem::synthesize(content, test.engine, StyleChain()).has_value());
  const auto& caption = fields_of<FigureElem>(content).caption.get();
  ASSERT_TRUE(caption.has_value());
  ASSERT_TRUE(caption->is<FigureCaption>());
  EXPECT_EQ(fields_of<FigureCaption>(*caption).body.plain_text(), "A glacier");
}

}  // namespace figure_test
}  // namespace selvo::library
