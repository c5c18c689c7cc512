#pragma once
// The shared space and line-break elements: the markup evaluator makes
// every space and line break of markup a clone of one of these, so handing
// one out is a reference-count increment.

#include "selvo/library/foundations/content.hpp"

namespace selvo::library::text {

// A space element, built once on first use.
const Content& shared_space();
// A line-break element with "justify" unset, built once on first use.
const Content& shared_linebreak();

}  // namespace selvo::library::text
