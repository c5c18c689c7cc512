#pragma once
// The one parser configuration of every Markdown text: CommonMark with the
// GitHub tables, strikethrough, autolinks, task lists and footnotes, plus
// our own maths, alerts and front matter.

#include <string_view>

#include "markdown/node.hpp"

namespace pilvar::emit::markdown {

// Nodes nested deeper than this are lifted into their nearest kept
// ancestor, so every walk over the tree recurses at most this far.
inline constexpr std::uint32_t kMaxDepth = 64;

// The document node; with `front_matter`, a "---" block at the very start
// becomes its first child, of kind FrontMatter, holding the block's text.
// The document's flag is set when the screen (screen.hpp) escaped marks,
// so that some text is shown as written.
Node parse(std::string_view text, bool front_matter);

}  // namespace pilvar::emit::markdown
