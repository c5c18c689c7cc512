#pragma once
// The attribution of a quote: its author as content, or the label of a
// bibliography entry. The same union as a footnote's body, with the same
// cast.

#include "selvo/library/model/footnote_body.hpp"

namespace selvo::library {

using Attribution = FootnoteBody;

}  // namespace selvo::library
