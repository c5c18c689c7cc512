#pragma once
// HTML documents and fragments read into `HtmlNode` trees, following the
// HTML standard's tree construction. Text is cleaned of terminal escape
// sequences and control characters; elements nested 512 levels deep or more
// are flattened to their text.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/html/node.hpp"

namespace pilvar::emit::formats::html {

// Elements at this depth (the top-level ones count as 1) keep only their
// text.
inline constexpr std::size_t kMaxHtmlDepth = 512;

struct ParsedHtml {
  std::vector<HtmlNode> nodes;    // the top-level nodes, in document order
  std::uint64_t control_chars = 0;  // removed by text cleaning, over every run
  bool too_deep = false;          // an element's content was flattened
};

}  // namespace pilvar::emit::formats::html

namespace pilvar::emit::formats::html::parse {

// A whole document: normally one `html` element holding `head` and `body`.
ParsedHtml parse_document(std::string_view text);

// A fragment: its own top-level nodes.
ParsedHtml parse_fragment(std::string_view text);

}  // namespace pilvar::emit::formats::html::parse
