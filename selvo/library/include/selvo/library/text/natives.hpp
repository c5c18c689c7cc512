#pragma once
// The text module's share of the standard library.

namespace selvo::library {

class Scope;

namespace text {
// Binds, under the text category: the element functions text, smartquote,
// linebreak, smallcaps, sub, super, raw, underline, overline, strike and
// highlight, and the functions upper, lower and lorem.
void define(Scope& global);
}  // namespace text

}  // namespace selvo::library
