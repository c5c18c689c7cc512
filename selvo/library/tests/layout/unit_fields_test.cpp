/*
 * Checks that `unit_field` splits a length into `abs` and `em`, and a relative length into `ratio`
 * and `length`, and yields nothing for other names or kinds. A table pairs each value and field
 * name with the printed result and its kind, and a last check compares one absolute part without
 * printing it.
 */
#include "selvo/library/layout/unit_fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/rel.hpp"

namespace selvo::library {
namespace unit_fields_test {

TEST(UnitFields, LengthsAndRelativeLengths) {
  const Length mixed = Length::from_abs(Abs::pt(2)) + Length::from_em(Em(1.5));
  const Value length = Value::from_length(mixed);
  const Value rel = Value::from_rel(Rel{Ratio(0.5), mixed});
  struct Case {
    Value value;
    std::string_view field;
    std::string expected;  // repr, or "none" for no field
    // Checked besides the text, because a printed form does not pin down the type. Rows without a
    // field leave it at its default, which is not read.
    Kind kind = Kind::None;
  };
  // A part that is zero is still a field: one inch has an `em` of 0.0 rather than none.
  const std::vector<Case> cases = {
      {length, "abs", "2pt", Kind::Length},
      {length, "em", "1.5", Kind::Float},
      {Value::from_length(Length::from_abs(Abs::inches(1))), "em", "0.0", Kind::Float},
      {Value::from_length(Length::from_em(Em(-2))), "abs", "0pt", Kind::Length},
      {rel, "ratio", "50%", Kind::Ratio},
      {rel, "length", "2pt + 1.5em", Kind::Length},
      {Value::from_rel(Rel::from_ratio(Ratio(0.25))), "length", "0pt", Kind::Length},
      {Value::from_rel(Rel::from_length(Length::from_abs(Abs::pt(3)))), "ratio", "0%",
       Kind::Ratio},
      // Each kind has only its own fields.
      {length, "ratio", "none"},
      {length, "length", "none"},
      {rel, "abs", "none"},
      {rel, "em", "none"},
      {length, "pt", "none"},
      {length, "", "none"},
      {Value::from_ratio(Ratio(0.5)), "ratio", "none"},
      {Value::from_float(1.0), "abs", "none"},
  };
  for (const Case& c : cases) {
    const std::optional<Value> field = unit_field(c.value, c.field);
    // Has to come first, since the checks below dereference the optional.
    if (c.expected == "none") {
      EXPECT_FALSE(field.has_value()) << repr(c.value) << "." << c.field;
      continue;
    }
    ASSERT_TRUE(field.has_value()) << repr(c.value) << "." << c.field;
    EXPECT_EQ(repr(*field), c.expected) << repr(c.value) << "." << c.field;
    EXPECT_TRUE(field->is(c.kind)) << repr(c.value) << "." << c.field;
  }
  // The absolute part is carried exactly, not through its printed form.
  EXPECT_EQ(unit_field(Value::from_length(Length::from_abs(Abs::raw(1.0 / 3))), "abs")
                ->as_length(),
            Length::from_abs(Abs::raw(1.0 / 3)));
}

}  // namespace unit_fields_test
}  // namespace selvo::library
