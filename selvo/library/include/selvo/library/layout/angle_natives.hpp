#pragma once
// The methods of the `angle` type: its size in radians or degrees.

#include "selvo/library/foundations/types.hpp"

namespace selvo::library {

// No constructor; scope: rad, deg.
extern const NativeTypeData kAngleType;

}  // namespace selvo::library
