#pragma once
// The tiling type as the language sees it: its constructor, declared in
// tools/natives/tiling.txt.

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {

extern const NativeFuncData kTilingConstruct;
extern const NativeTypeData kTilingType;

}  // namespace selvo::library
