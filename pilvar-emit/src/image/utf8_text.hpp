#pragma once
// Unicode white space for the text formats among images; their UTF-8
// checks are the shared ones.

#include <cstddef>
#include <string_view>

#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::image::detail {

// `text` without leading U+FEFF characters.
std::string_view skip_bom(std::string_view text);

// `text` without leading Unicode white space.
std::string_view skip_white_space(std::string_view text);

}  // namespace pilvar::emit::image::detail
