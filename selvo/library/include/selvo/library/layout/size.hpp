#pragma once
// The extent of a frame or region: x is the width, y the height.

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/axes.hpp"

namespace selvo::library {

using Size = Axes<Abs>;

}  // namespace selvo::library
