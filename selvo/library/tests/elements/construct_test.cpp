// The constructors generated from the field tables: each field taken by its
// flags through its cast, errors at the value, leftovers reported by the call.

#include <gtest/gtest.h>

#include "construct_support.hpp"

namespace selvo::library {
namespace construct_test {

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
  // HTML elements have theirs: the tag, a string, comes first.
  EXPECT_EQ(construct(html::HtmlElem::kVtable, {{"", body("a"), 5}}),
            "expected string, found content @ 5");
  // Bibliographies have theirs: the sources are cast first.
  EXPECT_EQ(construct(model::BibliographyElem::kVtable, {{"", body("a"), 5}}),
            "expected path, string, bytes, or array, found content @ 5");
}

// Fields that waited for their types are taken now; an equation's number
// alignment keeps its number off the centre.
TEST(GeneratedConstructors, FieldsThatWaitedAreTaken) {
  EXPECT_EQ(construct(math::EquationElem::kVtable, {{"", body("a"), 5}}).rfind("equation(", 0), 0u);
  EXPECT_EQ(construct(math::EquationElem::kVtable, {{"number-align", int_value(1), 4}, {"", body("a"), 5}}),
            "expected alignment, found integer @ 4");
  EXPECT_EQ(construct(math::EquationElem::kVtable,
                      {{"number-align", Alignment(HAlignment::Center).into_value(), 4}, {"", body("a"), 5}}),
            "expected `start`, `left`, `right`, or `end`, found center @ 4");
  EXPECT_NE(construct(math::EquationElem::kVtable,
                      {{"number-align", Alignment(VAlignment::Bottom).into_value(), 4}, {"", body("a"), 5}})
                .find("number-align: bottom"),
            std::string::npos);
  // Fields that were waiting take their values now.
  EXPECT_EQ(construct(model::HeadingElem::kVtable,
                      {{"numbering", str_value("1."), 4}, {"", body("a"), 5}}),
            "heading(numbering: \"1.\", body: [a])");
  EXPECT_EQ(construct(layout::BoxElem::kVtable, {{"stroke", int_value(1), 4}}),
            "expected length, color, gradient, tiling, dictionary, stroke, or none, found integer @ 4 "
            "| a length needs a unit - did you mean 1pt?");
}

}  // namespace construct_test
}  // namespace selvo::library
