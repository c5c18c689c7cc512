// The constructors generated from the field tables: each field taken by its
// flags through its cast, errors at the value, leftovers reported by the call.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/elements/layout.hpp"
#include "selvo/library/elements/math.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/elements/visualize.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/layout/angle.hpp"

namespace selvo::library {
namespace construct_test {

using testing::ArgSpec;
using testing::int_value;
using testing::make_args;
using testing::str_value;
using testing::TestEngine;

std::string construct(const ElementVtable& elem, std::vector<ArgSpec> args) {
  TestEngine test;
  Func func = Func::element(Element(elem));
  auto result = func.call_impl(test.engine, test.context, make_args(std::move(args)));
  if (!result.has_value()) return testing::describe(result);
  return result.value().as_content().repr();
}

Value angle(double degrees) { return Value::from_angle(Angle::deg(degrees)); }
Value body(std::string_view text) { return Value::from_content(Content::pack(text::TextElem{Str(text)})); }

struct Case {
  const char* label;
  const ElementVtable& elem;
  std::vector<ArgSpec> args;
  std::string expected;
};

TEST(GeneratedConstructors, TakeEachFieldByItsFlags) {
  const Case cases[] = {
      {"rotate, body first", layout::RotateElem::kVtable,
       {{"", body("a"), 5}, {"", angle(90), 6}}, "rotate(angle: 90deg, body: [a])"},
      {"rotate, angle first", layout::RotateElem::kVtable,
       {{"", angle(90), 5}, {"", body("a"), 6}}, "rotate(angle: 90deg, body: [a])"},
      {"rotate, named fields", layout::RotateElem::kVtable,
       {{"reflow", Value::from_bool(true), 4}, {"", body("a"), 5}}, "rotate(reflow: true, body: [a])"},
      {"rotate, no body", layout::RotateElem::kVtable, {{"", angle(90), 5}}, "missing argument: body @ 3"},
      {"rotate, body by name", layout::RotateElem::kVtable,
       {{"body", body("a"), 5}},
       "the argument `body` is positional @ 1005 | try removing `body:`"},
      {"rotate, leftover", layout::RotateElem::kVtable,
       {{"", body("a"), 5}, {"size", int_value(1), 6}}, "unexpected argument: size @ 1006"},
      {"rotate, refused reflow", layout::RotateElem::kVtable,
       {{"reflow", int_value(1), 4}, {"", body("a"), 5}}, "expected boolean, found integer @ 4"},
      {"columns 0", layout::ColumnsElem::kVtable,
       {{"", int_value(0), 5}, {"", body("a"), 6}}, "number must be positive @ 5"},
      {"columns 2", layout::ColumnsElem::kVtable,
       {{"", int_value(2), 5}, {"", body("a"), 6}}, "columns(count: 2, body: [a])"},
      {"enum item -1", model::EnumItem::kVtable,
       {{"", int_value(-1), 5}, {"", body("a"), 6}}, "number must be at least zero @ 5"},
      {"enum item auto", model::EnumItem::kVtable,
       {{"", Value::auto_(), 5}, {"", body("a"), 6}}, "item(number: auto, body: [a])"},
      {"outline entry level 0", model::OutlineEntry::kVtable,
       {{"", int_value(0), 5}, {"", body("a"), 6}}, "number must be positive @ 5"},
      {"outline entry fill none", model::OutlineEntry::kVtable,
       {{"", int_value(1), 5}, {"", body("a"), 6}, {"fill", Value(), 7}},
       "entry(level: 1, element: [a], fill: none)"},
      {"strong, delta", model::StrongElem::kVtable,
       {{"delta", int_value(300), 4}, {"", str_value("b"), 5}}, "strong(delta: 300, body: [b])"},
      {"space", text::SpaceElem::kVtable, {}, "[ ]"},
      {"space, leftover", text::SpaceElem::kVtable, {{"", int_value(1), 5}}, "unexpected argument @ 1005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(construct(c.elem, c.args), c.expected);
  }
}

// Kinds that wait for a type, or whose own constructor is not written yet,
// keep the placeholder.
TEST(GeneratedConstructors, WaitingKindsKeepThePlaceholder) {
  // Headings have every field's type now.
  EXPECT_EQ(construct(model::HeadingElem::kVtable, {{"", body("a"), 5}}), "heading(body: [a])");
  EXPECT_EQ(construct(html::HtmlElem::kVtable, {{"", body("a"), 5}}),
            "the element `elem` cannot be constructed yet @ 3");
  // Bibliographies have theirs: the sources are cast first.
  EXPECT_EQ(construct(model::BibliographyElem::kVtable, {{"", body("a"), 5}}),
            "expected path, string, bytes, or array, found content @ 5");
}

// A named settable field that waits for its type holds no constructor back:
// it is refused only when given, at its value, after the fields before it.
TEST(GeneratedConstructors, WaitingNamedFieldsAreRefusedWhenGiven) {
  EXPECT_EQ(construct(math::EquationElem::kVtable, {{"", body("a"), 5}}).rfind("equation(", 0), 0u);
  EXPECT_EQ(construct(math::EquationElem::kVtable, {{"number-align", int_value(1), 4}, {"", body("a"), 5}}),
            "the field `number-align` of `equation` cannot be set yet @ 4");
  // Fields that were waiting take their values now.
  EXPECT_EQ(construct(model::HeadingElem::kVtable,
                      {{"numbering", str_value("1."), 4}, {"", body("a"), 5}}),
            "heading(numbering: \"1.\", body: [a])");
  EXPECT_EQ(construct(layout::BoxElem::kVtable, {{"stroke", int_value(1), 4}}),
            "expected length, color, gradient, tiling, dictionary, stroke, or none, found integer @ 4 "
            "| a length needs a unit - did you mean 1pt?");
}

// ---- Set rules ------------------------------------------------------------------------

// The styles a set rule gives, or its failure; leftovers are reported as the
// caller of a set rule reports them.
std::string set_rule(const ElementVtable& elem, std::vector<ArgSpec> specs) {
  TestEngine test;
  Args args = make_args(std::move(specs));
  DiagResult<Styles> styles = elem.set(test.engine, args);
  if (!styles.has_value()) return testing::describe(styles);
  DiagResult<void> finished = std::move(args).finish();
  if (!finished.has_value()) return testing::describe(finished);
  return debug(styles.value());
}

TEST(GeneratedSetRules, PushEachGivenField) {
  const Case cases[] = {
      {"rotate, nothing given", layout::RotateElem::kVtable, {}, "Styles []"},
      {"rotate, two fields in table order", layout::RotateElem::kVtable,
       {{"reflow", Value::from_bool(false), 4}, {"", angle(90), 5}},
       "Styles [Set(rotate.angle: 90.0deg), Set(rotate.reflow: false)]"},
      {"rotate, a positional field is not taken by name", layout::RotateElem::kVtable,
       {{"angle", angle(10), 4}}, "unexpected argument: angle @ 1004"},
      {"rotate, last of a name wins", layout::RotateElem::kVtable,
       {{"reflow", Value::from_bool(true), 4}, {"reflow", Value::from_bool(false), 5}},
       "Styles [Set(rotate.reflow: false)]"},
      {"rotate, cast error at the value", layout::RotateElem::kVtable,
       {{"reflow", int_value(1), 4}}, "expected boolean, found integer @ 4"},
      {"rotate, a required field is not settable", layout::RotateElem::kVtable,
       {{"body", body("a"), 4}}, "unexpected argument: body @ 1004"},
      {"columns, positional settable field", layout::ColumnsElem::kVtable,
       {{"", int_value(3), 4}}, "Styles [Set(columns.count: 3)]"},
      {"enum item, positional auto", model::EnumItem::kVtable,
       {{"", Value::auto_(), 4}}, "Styles [Set(item.number: Auto)]"},
      {"heading, named fields", model::HeadingElem::kVtable,
       {{"outlined", Value::from_bool(false), 4}, {"depth", int_value(2), 5}},
       "Styles [Set(heading.depth: 2), Set(heading.outlined: false)]"},
      {"heading, a numbering", model::HeadingElem::kVtable,
       {{"numbering", str_value("1.a"), 4}}, "Styles [Set(heading.numbering: Some(\"1.a\"))]"},
      {"heading, a numbering that is no pattern", model::HeadingElem::kVtable,
       {{"numbering", str_value("x"), 4}}, "invalid numbering pattern @ 4"},
      {"equation, a field that waits for its type", math::EquationElem::kVtable,
       {{"number-align", int_value(1), 4}},
       "the field `number-align` of `equation` cannot be set yet @ 4"},
      {"figure, a kind of no kind", model::FigureElem::kVtable,
       {{"kind", int_value(1), 4}},
       "expected function, string, or auto, found integer @ 4"},
      {"strong", model::StrongElem::kVtable, {{"delta", int_value(100), 4}},
       "Styles [Set(strong.delta: 100)]"},
      {"without settable fields the arguments stay", foundations::SequenceElem::kVtable,
       {{"children", int_value(1), 4}}, "unexpected argument: children @ 1004"},
      {"mat, the gap for both gaps", math::MatElem::kVtable,
       {{"gap", Value::from_length(Length::from_em(Em(1))), 4},
        {"row-gap", Value::from_length(Length::from_em(Em(2))), 5}},
       "Styles [Set(mat.row-gap: 2.0em), Set(mat.column-gap: 1.0em)]"},
      {"grid, the gutter for both gutters", layout::GridElem::kVtable,
       {{"gutter", int_value(2), 4}, {"row-gutter", int_value(1), 5}},
       "Styles [Set(grid.column-gutter: [Auto, Auto]), Set(grid.row-gutter: [Auto])]"},
      {"table, a fill that is no paint", model::TableElem::kVtable,
       {{"fill", int_value(5), 4}},
       "expected color, gradient, tiling, none, array, or function, found integer @ 4"},
      {"an own rule reads its fields as the constructor does", layout::PadElem::kVtable,
       {{"left", int_value(1), 4}}, "expected relative length, found integer @ 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(set_rule(c.elem, c.args), c.expected);
  }
}

// Cell set rules push their internal fields after the public ones, always.
TEST(GeneratedSetRules, CellsPushTheirInternalFields) {
  EXPECT_EQ(set_rule(model::TableCell::kVtable, {}),
            "Styles [Set(cell.internal: Auto), Set(cell.internal: false)]");
  EXPECT_EQ(set_rule(layout::GridCell::kVtable, {}), "Styles [Set(cell.internal: false)]");
  EXPECT_EQ(set_rule(model::TableCell::kVtable, {{"colspan", int_value(2), 4}}),
            "Styles [Set(cell.colspan: 2), Set(cell.internal: Auto), Set(cell.internal: false)]");
  EXPECT_EQ(set_rule(model::TableCell::kVtable, {{"colspan", int_value(0), 4}}),
            "number must be positive @ 4");
  TestEngine test;
  Args none = make_args({});
  DiagResult<Styles> styles = model::TableCell::kVtable.set(test.engine, none);
  ASSERT_TRUE(styles.has_value());
  ASSERT_EQ(styles.value().size(), 2u);
  const Property& kind = *styles.value().entries()[0].property();
  EXPECT_EQ(kind.id, 10);
  EXPECT_TRUE(kind.value.read_as<Smart<CellKind>>(model::TableCell::elem(), model::TableCell::kInternal10).is_auto());
  const Property& repeated = *styles.value().entries()[1].property();
  EXPECT_EQ(repeated.id, 11);
  EXPECT_FALSE(repeated.value.read_as<bool>(model::TableCell::elem(), model::TableCell::kInternal11));
}

// Kinds without settable fields share one rule that looks at nothing.
TEST(GeneratedSetRules, CountOfKindsWithoutSettableFields) {
  int empty = 0;
  for (const ElementVtable* elem : all_elements()) {
    bool settable = false;
    for (const ElementField& field : elem->fields) settable = settable || field.settable;
    if (!settable) {
      EXPECT_EQ(elem->set, &empty_set) << elem->type_name;
      ++empty;
    }
  }
  EXPECT_EQ(empty, 41);
}

}  // namespace construct_test
}  // namespace selvo::library
