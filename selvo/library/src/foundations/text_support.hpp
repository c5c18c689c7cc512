#pragma once
// Small text helpers the scalar kinds share for their representations.

#include <span>
#include <string>
#include <string_view>

namespace selvo::library::detail {

// A text as a string literal of the language: in double quotes, with the
// quote, the backslash and the common control characters escaped.
std::string quote(std::string_view text);

// Parts laid out like arguments: "(a, b)" when short, else one part per line,
// each indented by two spaces and followed by a comma.
std::string format_array_like(std::span<const std::string> parts, bool trailing_comma);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace selvo::library::detail
