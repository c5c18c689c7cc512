#pragma once
// The raw element's own operations: its constructor, the text settings it
// applies to its body, and the synthesis of its numbered, highlighted lines.

#include <vector>

#include "selvo/library/diag.hpp"

namespace selvo::library {
class Args;
class Content;
class StyleChain;
class Styles;
struct Engine;
}  // namespace selvo::library

namespace selvo::library::raw {

// What the raw element applies to its body: no overhang, English, no
// hyphenation, 0.8em, the monospaced font, no CJK-Latin spacing, and for a
// block (its own "block", else the newest set rule) no justification.
Styles show_set(const Content& raw, const StyleChain& styles);

// The element's lines as `RawLine` contents, each with its number, the line
// count, its text and its highlighted body. Memoised by the element (with
// its span) and the styles; it never fails.
std::vector<Content> highlight_lines(const Content& raw, const StyleChain& styles);

// Stores highlight_lines into the element's "lines", on its own copy.
void synthesize(Content& raw, const StyleChain& styles);

}  // namespace selvo::library::raw
