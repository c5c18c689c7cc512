#pragma once
// The set rules of the layout elements whose arguments are not their
// fields one to one: shorthands resolved into real fields (the page's paper,
// the pad's x, y and rest, the block's spacing, the scale's factor) and the
// vertical spacing's internal flag. Each consumes the arguments it
// recognises and returns the style properties in field order; the caller
// reports arguments left over.

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"

namespace selvo::library {

class Args;
class Styles;

namespace layout {

DiagResult<Styles> set_page(Args& args);
DiagResult<Styles> set_pad(Args& args);
DiagResult<Styles> set_block(Args& args);
DiagResult<Styles> set_scale(Args& args);
DiagResult<Styles> set_v(Args& args);

// The two page breaks that every page constructor inserts, built once and
// shared: a weak break, and a weak break that ends the constructor's scope.
const Content& pagebreak_weak_singleton();
const Content& pagebreak_boundary_singleton();

}  // namespace layout
}  // namespace selvo::library
