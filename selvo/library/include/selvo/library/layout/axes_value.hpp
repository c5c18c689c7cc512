#pragma once
// The value form of a point of relative lengths (the vertices and end points
// of the drawing elements): an array of x and y.

#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/rel.hpp"

namespace selvo::library {

Value into_value(const Axes<Rel>& point);

}  // namespace selvo::library
