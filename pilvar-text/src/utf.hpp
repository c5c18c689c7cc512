#pragma once
// UTF-8 checks and the cleaning steps shared by decoding and normalize.

#include <cstdint>
#include <string>
#include <string_view>

#include "selvo/utils/utf8.hpp"

namespace pilvar::text::detail {

struct Utf8Check {
  bool valid = true;
  // The only fault is a sequence cut off by the end of the input.
  bool truncated_at_end = false;
};

Utf8Check check_utf8(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) { return check_utf8(bytes).valid; }

// Appends the UTF-8 form of a scalar value.
inline void append_utf8(std::string& out, char32_t c) { selvo::utils::utf8::append(out, c); }

// CR LF and lone CR become LF; the string is returned untouched when it
// holds no CR.
std::string unify_line_endings(std::string text);

struct Cleaned {
  std::string text;
  std::uint64_t removed = 0;
};

// Removes U+0000-U+0008, U+000B, U+000E-U+001F and U+007F-U+009F; the
// string is returned untouched when it holds none of them.
Cleaned remove_controls(std::string text);

// True for the characters remove_controls takes out.
constexpr bool in_removal_set(char32_t c) {
  return (c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

// Text with no U+0000 whose control characters of the removal set are
// under 1 % of its characters.
bool is_plausible(std::string_view utf8);

std::uint64_t count_occurrences(std::string_view haystack, std::string_view needle);

struct Utf32Decoded {
  std::string text;
  std::uint64_t replaced = 0;
};

// Decodes after a 4-byte mark (skipped) in the given byte order.
Utf32Decoded decode_utf32(std::string_view bytes, bool big_endian);
// Decodes from the first byte, without a mark.
Utf32Decoded decode_utf32_units(std::string_view bytes, bool big_endian);

}  // namespace pilvar::text::detail
