#pragma once
// The gradient type as the language sees it: the constructors and methods
// declared in tools/natives/gradient.txt.

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {

extern const NativeFuncData kGradientLinear;
extern const NativeFuncData kGradientRadial;
extern const NativeFuncData kGradientConic;

extern const NativeTypeData kGradientType;

}  // namespace selvo::library
