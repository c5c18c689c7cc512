#pragma once
// The parser: turns text into a lossless concrete syntax tree in one pass.
// It never fails: problems become error nodes (or warnings) inside the tree,
// and the tree always covers the whole text.

#include <string_view>

#include "selvo/syntax/node.hpp"

namespace selvo::syntax {

// A whole source file: markup, root kind `Markup`.
SyntaxNode parse(std::string_view text);
// Code, root kind `Code`.
SyntaxNode parse_code(std::string_view text);
// Math, root kind `Math`.
SyntaxNode parse_math(std::string_view text);

}  // namespace selvo::syntax
