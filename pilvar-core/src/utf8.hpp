#pragma once
// Small UTF-8 helpers for texts of the shared model.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "selvo/utils/utf8.hpp"

namespace pilvar::core::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at `pos` and advances `pos`; an invalid sequence
// gives U+FFFD and advances by one byte.
char32_t next(std::string_view text, std::size_t& pos);

// Whether the text is well-formed UTF-8.
bool valid(std::string_view text);

using selvo::utils::utf8::append;

// Count of characters (an invalid byte counts as one).
std::size_t length(std::string_view text);

// Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without leading and trailing White_Space characters.
std::string_view trim(std::string_view text);

}  // namespace pilvar::core::utf8
