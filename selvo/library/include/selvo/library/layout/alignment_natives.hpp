#pragma once
// The native parts of the types `direction` and `alignment`: their
// constants and methods, registered with the other native types.

#include "selvo/library/foundations/types.hpp"

namespace selvo::library {

extern const NativeTypeData kDirectionType;
extern const NativeTypeData kAlignmentType;

}  // namespace selvo::library
