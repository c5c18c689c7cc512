#pragma once
// Text helpers shared by the book sources.

#include <string>
#include <string_view>

namespace pilvar::emit::formats::zipread {

// The full Unicode lowercase mapping (root locale) of UTF-8 text; invalid
// sequences become U+FFFD first.
std::string fold_case(std::string_view text);

bool is_valid_utf8(std::string_view text);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace pilvar::emit::formats::zipread
