#pragma once
// UTF-8 checks and Unicode white space for the text formats among images.

#include <cstddef>
#include <string_view>

namespace pilvar::emit::image::detail {

// The length of the longest prefix of `text` that is valid UTF-8.
std::size_t valid_utf8_prefix(std::string_view text);

// `text` without leading U+FEFF characters.
std::string_view skip_bom(std::string_view text);

// `text` without leading Unicode white space.
std::string_view skip_white_space(std::string_view text);

}  // namespace pilvar::emit::image::detail
