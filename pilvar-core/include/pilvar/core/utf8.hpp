#pragma once
// White space of UTF-8 text, shared by the model, the text readers and the
// generators. Trimming is by the Unicode White_Space property, which is
// what every trim of a document means (not ASCII blanks only).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "selvo/utils/utf8.hpp"

namespace pilvar::core::utf8 {

// Decoding follows the shared policy: an ill-formed sequence reads as one
// U+FFFD per maximal subpart.
using selvo::utils::utf8::append;
using selvo::utils::utf8::count;
using selvo::utils::utf8::is_valid;
using selvo::utils::utf8::next;
using selvo::utils::utf8::to_valid;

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
