#pragma once
// The stroke type as the language sees it: its constructor, declared in
// tools/natives/stroke.txt.

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {

extern const NativeFuncData kStrokeConstruct;
extern const NativeTypeData kStrokeType;

}  // namespace selvo::library
