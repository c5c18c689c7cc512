#pragma once
// A component of a curve: content holding exactly one move, line, quad,
// cubic or close element. Cast from anything that becomes content, so that
// a string or none is refused for what it is ("expecting a curve element")
// rather than for its kind.

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"

namespace selvo::library::visualize {

struct CurveComponent {
  Content content;
};

}  // namespace selvo::library::visualize

namespace selvo::library {

SELVO_DECLARE_TESTED_FROM_VALUE(visualize::CurveComponent, FromValue<Content>::castable(v));

}  // namespace selvo::library
