// The registry of the paged rules, the defaults built on first use, and
// the replacement content of the text rules. What the list, structure and
// container rules turn their elements into is in structure_rules_test.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/elements/visualize/line_elem.hpp"
#include "selvo/library/model/list_marker.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/text/decoration.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/utils/fault.hpp"
#include "support/paged_fixture.hpp"

namespace selvo::layout::testing {
namespace rule_content_test {

namespace md = library::model;
namespace tx = library::text;

// ---- The registry ----------------------------------------------------------------------------

TEST(Registry, RefusesASecondRuleForTheSameKey) {
  // The map comes back with the library's rules already in it, so registering them once more has
  // to collide. The message names `strong` because that is the first key found taken; registering
  // another rule ahead of it would change the expected text.
  NativeRuleMap map = rules::library_rules();
  try {
    rules::register_rules(map);
    // FAIL records the failure and returns from the test, so it does not reach the handler below.
    FAIL() << "no fault";
  } catch (const utils::InternalError& error) {
    EXPECT_EQ(std::string(error.what()), "duplicate native show rule for `strong` on Paged target");
  }
  // Another target has its own rule for the same element: the HTML
  // target's, added after the paged rules.
  const Content strong = Content::pack(md::StrongElem{});
  // The same map is read after the refused registration, so the test also relies on the fault
  // leaving the earlier entries in place.
  const auto paged = map.get(Target::Paged, strong);
  const auto html = map.get(Target::Html, strong);
  ASSERT_TRUE(paged && html);
  EXPECT_NE(paged->rule, html->rule);
}

TEST(Registry, CellsOfTablesAndGridsHaveTheirOwnRules) {
  const NativeRuleMap map = rules::library_rules();
  const auto table = map.get(Target::Paged, Content::pack(md::TableCell{}));
  const auto grid = map.get(Target::Paged, Content::pack(el::GridCell{}));
  // Both lookups yield optionals, so they are asserted before their rules are compared.
  ASSERT_TRUE(table && grid);
  EXPECT_NE(table->rule, grid->rule);
  // A key without a rule gives an empty optional and no fault: grid cells have a rule for the
  // paged target but none for HTML.
  EXPECT_FALSE(map.get(Target::Html, Content::pack(el::GridCell{})).has_value());
}

// ---- Defaults built on first use ----------------------------------------------------------

template <class E, class T>
T default_of(std::uint8_t id) {
  // With empty styles nothing in the chain can set the property, so the value read is the field's
  // default. `id` is the position in the element's field table and `T` must be the type of that
  // field; reordering an element's fields means changing the ids passed here.
  const Styles none;
  return library::style_value<T>(StyleChain(none), E::kVtable.fields[id]);
}

TEST(LazyDefaults, AreTheDocumentedValuesAndShared) {
  // The inner parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_EQ((default_of<text::TextElem, Paint>(6)), Paint(library::colors::kBlack));
  const Content separator = default_of<md::FootnoteEntry, Content>(1);
  const auto* line = separator.to_packed<library::visualize::LineElem>();
  ASSERT_NE(line, nullptr);
  // The line is 30% of the width it is laid out in and 0.05em thick, so its thickness follows the
  // text size while its length does not.
  EXPECT_EQ((*line)->length.get(), Rel::from_ratio(Ratio(0.3)));
  EXPECT_EQ((*line)->stroke.get(), Stroke<Length>::with_thickness(Length::from_em(Em(0.05))));
  const Content terms = default_of<md::TermsElem, Content>(1);
  const auto* h = terms.to_packed<el::HElem>();
  ASSERT_NE(h, nullptr);
  // The separator of terms is weak horizontal spacing of 0.6em; amount and weakness are separate
  // fields, and both belong to the default.
  EXPECT_EQ((*h)->amount, Spacing(Rel::from_length(Length::from_em(Em(0.6)))));
  EXPECT_TRUE((*h)->weak.get());
  EXPECT_EQ((default_of<md::EnumElem, library::Numbering>(1)), library::Numbering::pattern("1."));
  // One value for every reader.
  const library::ElementField& font = text::TextElem::kVtable.fields[0];
  EXPECT_EQ(font.default_ref(), font.default_ref());

  Paged paged;
  const library::ListMarker markers = default_of<md::ListElem, library::ListMarker>(1);
  std::string shown;
  // The loop goes one level deeper than there are default markers. Depths 0, 1 and 2 give the
  // bullet, the triangular bullet and the en dash; depth 3 wraps around to the bullet, as 3 mod 3
  // is 0.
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
  // Packed before `delta` is set, so this result shows the default shift, and the one below shows
  // an explicit shift of the same element.
  auto plain = paged.apply(Content::pack(strong));
  strong.delta = 100;
  auto light = paged.apply(Content::pack(strong));
  ASSERT_TRUE(plain && light);
  const StyleChain plain_chain((*plain->to_packed<library::foundations::StyledElem>())->styles);
  const StyleChain light_chain((*light->to_packed<library::foundations::StyledElem>())->styles);
  // The default shift is 300 and the explicit one is passed on as 100. The fallback handed to
  // `get` is 0, which equals neither, so a rule that sets no shift fails both checks.
  EXPECT_EQ(plain_chain.get<std::int64_t>(text::TextElem::elem(), 36, 0), 300);
  EXPECT_EQ(light_chain.get<std::int64_t>(text::TextElem::elem(), 36, 0), 100);
}

// Content without styles gives an empty list, as do styles without decorations. Callers must
// therefore check the size before they take the first entry.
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
  // `line` is a variant, and `std::get` throws when it holds another kind of decoration, so this
  // also checks that the rule chose an underline.
  const auto& line = std::get<library::Underline>(under[0].line);
  // With no settings the stroke stays wholly unset and the offset empty. The rule leaves both open
  // and does not fill in a thickness or a position itself.
  EXPECT_EQ(line.stroke, Stroke<Abs>{});
  EXPECT_FALSE(line.offset.has_value());
  EXPECT_TRUE(line.evade);
  EXPECT_FALSE(line.background);
  EXPECT_EQ(under[0].extent, Abs::zero());

  tx::HighlightElem highlight{};
  highlight.body = text("x");
  // The other three sides stay empty optionals, which lets the test tell a side without a stroke
  // from one with a default stroke.
  Sides<std::optional<library::SideStroke>> top_only;
  Stroke<Length> red;
  // Just the paint is given. The thickness of 1pt expected below must therefore come from the
  // rule, which completes a partial stroke.
  red.paint = Paint(library::colors::kRed);
  top_only.top = library::SideStroke(red);
  highlight.stroke = top_only;
  auto marked = paged.apply(Content::pack(highlight));
  ASSERT_TRUE(marked);
  const std::vector<Decoration> high = decorations_of(*marked);
  ASSERT_EQ(high.size(), 1u);
  const auto& fill = std::get<library::HighlightDecoration>(high[0].line);
  // The default fill is written as 8-bit components divided by 255: full red, then 253, 17 and a
  // fourth component of 161, about 0.63.
  EXPECT_EQ(fill.fill, std::optional<Paint>(Paint(library::ProcessColor::rgb(1.0f, 253.0f / 255, 17.0f / 255,
                                                                       161.0f / 255))));
  ASSERT_TRUE(fill.stroke.top.has_value());
  EXPECT_EQ(fill.stroke.top->thickness, Abs::pt(1));
  EXPECT_EQ(fill.stroke.top->paint, Paint(library::colors::kRed));
  // A stroke at the top must not spread to the left side: the sides are resolved one by one.
  EXPECT_FALSE(fill.stroke.left.has_value());
  EXPECT_EQ(fill.radius.top_left, Rel::zero());
}

}  // namespace rule_content_test
}  // namespace selvo::layout::testing
