#pragma once
// The attribution of a quote: its author or source as content, or the label
// of a bibliography entry (shown as a citation). It holds what a footnote
// body holds and casts as one does (none, a symbol, a string or content; a
// label), so it is that type.

#include "selvo/library/model/footnote_body.hpp"

namespace selvo::library {

using Attribution = FootnoteBody;

}  // namespace selvo::library
