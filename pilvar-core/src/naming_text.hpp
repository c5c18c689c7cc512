#pragma once
// Text helpers of the naming code: names are handled as sequences of
// Unicode scalar values, so that limits count characters and cuts fall on
// character boundaries.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace pilvar::core::naming::detail {

// The scalar values of UTF-8 text; an invalid sequence becomes U+FFFD.
std::u32string decode(std::string_view text);

std::string encode(std::u32string_view chars);

// Bytes of the UTF-8 form of a scalar value.
constexpr std::size_t utf8_size(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Unicode lower case (full mapping, root locale) of valid UTF-8.
std::string to_lower(std::string_view text);

// The native form of a path as UTF-8, invalid sequences replaced.
std::string path_text(const std::filesystem::path& path);

// The last component of a path when it is a normal name (a trailing
// separator ignored); empty for a root, "." or "..", or an empty path.
std::filesystem::path normal_name(const std::filesystem::path& path);

}  // namespace pilvar::core::naming::detail
