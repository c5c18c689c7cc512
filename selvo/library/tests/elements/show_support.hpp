/*
 * Builds the small values that the tests of contexts, selectors and show rules pass around, and
 * turns results into strings so that a table can hold success, message and hints in one column.
 * The using declarations let the tests write element types and fixture helpers without their
 * namespaces.
 */
#pragma once
// What the tests of contexts, selectors and show rules share: content,
// labels, locations and values made in one call, and an outcome in words.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/context_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/target_elem.hpp"
#include "selvo/library/elements/introspection/counter_display_elem.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/elements/model/asset_elem.hpp"
#include "selvo/library/elements/model/document_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/content_natives.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/tracked_context.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace show_test {

using foundations::TargetElem;
using model::StrongElem;
using testing::TestEngine;
using testing::describe;
using testing::str_value;
using text::TextElem;

// Shares its name with the namespace text. Both remain usable, because the lookup of a name before
// :: ignores functions, so text::SpaceElem still finds the namespace.
inline Content text(std::string_view value) { return Content::pack(TextElem{Str(value)}); }

inline Label label(std::string_view name) { return Label(utils::PicoStr::intern(name)); }

// Puts the number in the upper 64 bits and 3 in the lower ones: location(1) is 2^64 + 3. Different
// numbers therefore give different locations.
inline Location location(std::uint64_t bits) { return Location(utils::Hash128{bits} << 64 | 3); }

inline Value func_of(Element elem) { return Value::from_func(Func::element(elem)); }

// The pattern must compile, since the result is dereferenced without a check.
inline Value regex_value(std::string_view pattern) { return Regex::compile(pattern)->into_value(); }

// Drops the value on success; a failure reads as "message | first hint | second hint", with the
// hints in their order.
template <class T>
std::string outcome(const utils::Expected<T, HintedString>& result) {
  if (result) return "ok";
  std::string out = result.error().message;
  for (const std::string& hint : result.error().hints) out += " | " + hint;
  return out;
}

}  // namespace show_test
}  // namespace selvo::library
