#pragma once
// Small text helpers of the scalar kinds.

#include <string>
#include <string_view>

namespace selvo::library::detail {

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace selvo::library::detail
