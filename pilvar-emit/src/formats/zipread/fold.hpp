#pragma once
// Text helpers shared by the book sources.

#include <string>
#include <string_view>

namespace pilvar::emit::formats::zipread {

// The full Unicode lowercase mapping (root locale) of UTF-8 text; invalid
// sequences become U+FFFD first.
std::string fold_case(std::string_view text);

}  // namespace pilvar::emit::formats::zipread
