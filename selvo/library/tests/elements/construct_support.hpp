/*
 * Runs an element's constructor the way a call does and gives the outcome as one string. Test rows
 * name an element by its vtable, list the arguments with their positions, and state the string
 * they expect. Success and failure share that string form, so a single comparison covers both.
 */
#pragma once
// What the tests of generated constructors and set rules share: a call of a
// kind's constructor, arguments made in one call, and a table row.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/columns_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/rotate_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/mat_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/layout/angle.hpp"

namespace selvo::library {
namespace construct_test {

using testing::ArgSpec;
using testing::int_value;
using testing::make_args;
using testing::str_value;
using testing::TestEngine;

// Each call builds its own engine, so nothing carries over from one row to the next. A failed call
// returns the described error, such as "missing argument: body @ 3", and a successful one returns
// the repr of the content. The arguments are taken by value and moved on, which leaves the row's
// own list intact.
inline std::string construct(const ElementVtable& elem, std::vector<ArgSpec> args) {
  TestEngine test;
  Func func = Func::element(Element(elem));
  auto result = func.call_impl(test.engine, test.context, make_args(std::move(args)));
  if (!result.has_value()) return testing::describe(result);
  return result.value().as_content().repr();
}

inline Value angle(double degrees) { return Value::from_angle(Angle::deg(degrees)); }
inline Value body(std::string_view text) { return Value::from_content(Content::pack(text::TextElem{Str(text)})); }

// The vtable is held by reference, so it must outlive the row; the static kVtable members do.
struct Case {
  const char* label;
  const ElementVtable& elem;
  std::vector<ArgSpec> args;
  std::string expected;
};

}  // namespace construct_test
}  // namespace selvo::library
