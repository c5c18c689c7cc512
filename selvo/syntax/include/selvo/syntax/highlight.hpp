#pragma once
// Highlighting of Selvo's own markup: a tag (or none) for each node of a
// linked syntax tree, and the TextMate scope name of each tag, which a
// highlighting theme then colours.
#include <cstdint>
#include <optional>
#include <string_view>

#include "selvo/syntax/node.hpp"

namespace selvo::syntax::highlight {

enum class Tag : std::uint8_t {
#define SELVO_HIGHLIGHT_TAG(variant, scope) variant,
#include "selvo/syntax/highlight_tags.inc"
#undef SELVO_HIGHLIGHT_TAG
};

// The tag's TextMate scope name ("comment.selvo", "markup.heading.selvo").
std::string_view tm_scope(Tag tag);

// The tag of one node: reads the node, its parents and its neighbouring
// leaves, and changes nothing.
std::optional<Tag> highlight(const LinkedNode& node);

}  // namespace selvo::syntax::highlight
