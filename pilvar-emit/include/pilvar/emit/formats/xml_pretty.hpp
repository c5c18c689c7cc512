#pragma once
// Re-indenting XML for the code view: elements whose content is only other
// elements (and comments or processing instructions) get one child per line,
// two spaces per level. Everything else is written as in the source, so only
// the white space between tags changes.

#include <optional>
#include <string>
#include <string_view>

namespace pilvar::emit::formats::xml::pretty {

// The output cap in bytes; deep nesting grows indentation quadratically.
inline constexpr std::size_t max_output_bytes = 64u << 20;

// The re-indented text, or nothing when the tags do not nest, a construct
// is left open, text stands outside the root, or the output would pass
// `max_output_bytes`. No line feed follows the last item.
std::optional<std::string> reindent(std::string_view text);

}  // namespace pilvar::emit::formats::xml::pretty
