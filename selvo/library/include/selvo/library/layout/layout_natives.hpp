#pragma once
// The layout scope: the types, elements and functions of the layout module
// as the global scope binds them.

namespace selvo::library {

class Scope;

namespace layout {

// Binds the 28 names of the layout scope in their order, each in the
// layout category; afterwards the scope has no current category.
void define(Scope& global);

}  // namespace layout
}  // namespace selvo::library
