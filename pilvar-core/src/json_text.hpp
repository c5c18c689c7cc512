#pragma once
// Values from outside input quoted in error messages. Writing JSON out
// recurses once per level of nesting, so a value nested deeper than a small
// limit is named by its kind instead of written out.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace pilvar::core::json_text {

// Values that nest at most this many arrays and objects are written out.
inline constexpr std::size_t kMaxWrittenDepth = 16;

// Whether `value` nests more than `limit` arrays and objects (a scalar nests
// none), found without recursion.
bool nests_deeper_than(const nlohmann::ordered_json& value, std::size_t limit);

// `value` as compact JSON, or, nested too deep to write out, its kind:
// "an array nested deeper than 16 levels".
std::string describe(const nlohmann::ordered_json& value);

}  // namespace pilvar::core::json_text
