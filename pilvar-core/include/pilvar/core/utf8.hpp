#pragma once
// Small UTF-8 helpers shared by the model, the text readers and the
// generators. Trimming is by the Unicode White_Space property, which is
// what every trim of a document means (not ASCII blanks only).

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

// The text without leading White_Space characters, without trailing ones,
// or without either.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

// Whether the text is empty or only White_Space.
inline bool is_blank(std::string_view text) { return trim_start(text).empty(); }

}  // namespace pilvar::core::utf8
