#pragma once
// The layout routines of equations: a display equation across regions,
// with its number, and an inline equation as paragraph items that may
// break after relations and binary operators.

#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/layout/regions.hpp"

namespace selvo::library {
struct Engine;
class Content;
class Locator;
class StyleChain;
}  // namespace selvo::library

namespace selvo::layout {

library::DiagResult<library::Fragment> layout_equation_block(const library::Content& elem, library::Engine& engine,
                                                             library::Locator& locator,
                                                             const library::StyleChain& styles,
                                                             library::Regions regions);

library::DiagResult<std::vector<library::InlineItem>> layout_equation_inline(const library::Content& elem,
                                                                             library::Engine& engine,
                                                                             library::Locator& locator,
                                                                             const library::StyleChain& styles,
                                                                             library::Size region);

}  // namespace selvo::layout
