// The constructors generated from the field tables: each field taken by its
// flags through its cast, errors at the value, leftovers reported by the call.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../foundations/engine_fixture.hpp"
#include "selvo/library/elements/layout.hpp"
#include "selvo/library/elements/math.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/layout/angle.hpp"

namespace selvo::library {
namespace {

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

// Kinds that wait for a type, or whose constructor is their own Part's,
// keep the placeholder.
TEST(GeneratedConstructors, WaitingKindsKeepThePlaceholder) {
  EXPECT_EQ(construct(model::HeadingElem::kVtable, {{"", body("a"), 5}}),
            "the element `heading` cannot be constructed yet @ 3");
  EXPECT_EQ(construct(math::LrElem::kVtable, {{"", body("a"), 5}}),
            "the element `lr` cannot be constructed yet @ 3");
  EXPECT_EQ(construct(model::TermsElem::kVtable, {}), "the element `terms` cannot be constructed yet @ 3");
}

}  // namespace
}  // namespace selvo::library
