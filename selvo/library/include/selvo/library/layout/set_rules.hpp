#pragma once
// What the constructors and set rules of the layout elements share beyond
// their records: the page breaks that every page constructor inserts.

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"

namespace selvo::library {

class Args;
class Styles;

namespace layout {

// The two page breaks that every page constructor inserts, built once and
// shared: a weak break, and a weak break that ends the constructor's scope.
const Content& pagebreak_weak_singleton();
const Content& pagebreak_boundary_singleton();

}  // namespace layout
}  // namespace selvo::library
