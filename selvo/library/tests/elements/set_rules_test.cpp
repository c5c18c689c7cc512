// The set rules generated from the field tables: each given field pushed as
// a property in field order, errors at the value, leftovers reported.

#include <gtest/gtest.h>

#include "construct_support.hpp"

namespace selvo::library {
namespace construct_test {

// ---- Set rules ------------------------------------------------------------------------

// The styles a set rule gives, or its failure; leftovers are reported as the
// caller of a set rule reports them.
std::string set_rule(const ElementVtable& elem, std::vector<ArgSpec> specs) {
  TestEngine test;
  Args args = make_args(std::move(specs));
  // The rule takes the arguments it knows out of args and leaves the others there, which is why
  // finish has to come afterwards.
  DiagResult<Styles> styles = elem.set(test.engine, args);
  // A failure of the rule itself is returned first, so leftover arguments are not reported on top
  // of it.
  if (!styles.has_value()) return testing::describe(styles);
  DiagResult<void> finished = std::move(args).finish();
  if (!finished.has_value()) return testing::describe(finished);
  return debug(styles.value());
}

TEST(GeneratedSetRules, PushEachGivenField) {
  // Expected errors end in the span they point at: the number in the argument for its value, and
  // 1000 more for the argument as a whole, so a bad value is "@ 4" and an unexpected argument "@
  // 1004". Properties follow the field table, not the order of the arguments, and a repeated name
  // leaves only its last value. For mat, "gap" fills both gaps but the specific "row-gap" wins:
  // 1em and 2em give a row gap of 2em and a column gap of 1em.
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
      {"html element, attributes that are no dictionary", html::HtmlElem::kVtable,
       {{"attrs", int_value(1), 4}},
       "expected dictionary, found integer @ 4"},
      {"equation, a number alignment", math::EquationElem::kVtable,
       {{"number-align", Alignment::both(HAlignment::Left, VAlignment::Top).into_value(), 4}},
       "Styles [Set(equation.number-align: Both(Left, Top))]"},
      {"equation, a centred number", math::EquationElem::kVtable,
       {{"number-align", Alignment::both(HAlignment::Center, VAlignment::Horizon).into_value(), 4}},
       "expected `start`, `left`, `right`, or `end`, found center @ 4"},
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
    // Adds the label to any failure, since the compared strings alone may not tell which row they
    // belong to.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(set_rule(c.elem, c.args), c.expected);
  }
}

// Cell set rules push their internal fields after the public ones, always.
TEST(GeneratedSetRules, CellsPushTheirInternalFields) {
  // Even without arguments the table cell gets two entries and the grid cell one. In debug output
  // the internal fields share a single name, so only their order and values differ here.
  EXPECT_EQ(set_rule(model::TableCell::kVtable, {}),
            "Styles [Set(cell.internal: Auto), Set(cell.internal: false)]");
  EXPECT_EQ(set_rule(layout::GridCell::kVtable, {}), "Styles [Set(cell.internal: false)]");
  EXPECT_EQ(set_rule(model::TableCell::kVtable, {{"colspan", int_value(2), 4}}),
            "Styles [Set(cell.colspan: 2), Set(cell.internal: Auto), Set(cell.internal: false)]");
  // A bad public value fails the whole rule, so no internal field is returned with it.
  EXPECT_EQ(set_rule(model::TableCell::kVtable, {{"colspan", int_value(0), 4}}),
            "number must be positive @ 4");
  // Runs the rule directly, because set_rule returns only text, which does not show the ids of the
  // internal fields.
  TestEngine test;
  Args none = make_args({});
  DiagResult<Styles> styles = model::TableCell::kVtable.set(test.engine, none);
  ASSERT_TRUE(styles.has_value());
  // The count is asserted before entries 0 and 1 are read below.
  ASSERT_EQ(styles.value().size(), 2u);
  const Property& kind = *styles.value().entries()[0].property();
  // The id is what tells this property from the next one, as both print as "cell.internal".
  EXPECT_EQ(kind.id, 10);
  // Read back with the exact type it was stored as, here a Smart that must still be auto.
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
    // One settable field is enough for a kind to need a rule of its own.
    for (const ElementField& field : elem->fields) settable = settable || field.settable;
    if (!settable) {
      // Compares the function pointers: a kind with nothing to set must use the shared empty_set
      // and not a generated rule that happens to do nothing.
      EXPECT_EQ(elem->set, &empty_set) << elem->type_name;
      ++empty;
    }
  }
  // A fixed total that has to be updated whenever a kind without settable fields is added or
  // removed, or when a kind gains its first settable field or loses its last.
  EXPECT_EQ(empty, 41);
}

}  // namespace construct_test
}  // namespace selvo::library
