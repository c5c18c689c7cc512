#pragma once
// Quotes: the quotation marks around quoted content, which alternate
// between double and single marks with each level of added marks, the
// attribution line of block quotes, and the assembled quote.

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/model/attribution.hpp"

namespace selvo::library {
class StyleChain;
}  // namespace selvo::library

namespace selvo::library::model {

// The content between the opening and closing marks of the text language:
// double marks at an even depth of enclosing marks, single at an odd one;
// the result raises the depth by one for what it holds.
Content quote_quoted(Content content, const StyleChain& styles);

// An em dash, a space and the attribution: content as it is, a label as
// a citation of it (at the quote's span).
Content attribution_realize(const Attribution& attribution, Span span);

// The quote as paged output shows it: marks when `quotes` is true, or auto
// for an inline quote; a block quote in a block with its attribution line
// under it, end-aligned; an inline quote followed by the citation of a
// label attribution.
Content quote_realize(const Content& quote, const StyleChain& styles);

}  // namespace selvo::library::model
