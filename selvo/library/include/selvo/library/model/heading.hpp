#pragma once
// What headings compute from their fields and the styles: the effective
// level, which synthesis stores, counting steps at and outlines nest by.

#include "selvo/library/foundations/int.hpp"

namespace selvo::library {
class StyleChain;
}  // namespace selvo::library

namespace selvo::library::model {

struct HeadingElem;

// The heading's `level` (own, else the styles') when it is a number, else
// `offset` + `depth`, each own, else the styles', else 0 and 1.
NonZeroU64 resolve_heading_level(const HeadingElem& heading, const StyleChain& styles);

}  // namespace selvo::library::model
