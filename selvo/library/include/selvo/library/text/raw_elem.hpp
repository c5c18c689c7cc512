#pragma once
// The highlighting of the raw element's lines. Its implicit set rule
// (`RawElem::show_set`: no overhang, English, no hyphenation, 0.8em, the
// monospaced font, no CJK-Latin spacing, and for a block no justification)
// and its synthesis (`RawElem::synthesize`, which stores these lines into
// "lines" on its own copy) are members of its record.

#include <vector>

#include "selvo/library/diag.hpp"

namespace selvo::library {
class Args;
class Content;
class StyleChain;
class Styles;
struct Engine;
struct RoutineTable;
}  // namespace selvo::library

namespace selvo::library::raw {

// The element's lines as `RawLine` contents, each with its number, the line
// count, its text and its highlighted body; for the HTML target, coloured
// pieces go through the routine table's filled span. Memoised by the
// element (with its span) and the styles; it never fails.
std::vector<Content> highlight_lines(const Content& raw, const StyleChain& styles,
                                     const RoutineTable* routines = nullptr);

}  // namespace selvo::library::raw
