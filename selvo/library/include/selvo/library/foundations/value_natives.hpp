#pragma once
// The native functions of the scalar number and byte types: the `int`,
// `float`, `bytes` and `decimal` types with their constructors, constants
// and methods, and the `repr` function.

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {

// Constructor "int"; scope: max, min, signum, bit-not, bit-and, bit-or,
// bit-xor, bit-lshift, bit-rshift, from-bytes, to-bytes.
extern const NativeTypeData kIntType;
// Constructor "float"; scope: inf, nan, is-nan, is-infinite, signum,
// from-bytes, to-bytes.
extern const NativeTypeData kFloatType;
// Constructor "bytes"; scope: len, at, slice.
extern const NativeTypeData kBytesType;
// Constructor "decimal"; no methods.
extern const NativeTypeData kDecimalType;

extern const NativeFuncData kIntConstruct;
extern const NativeFuncData kFloatConstruct;
extern const NativeFuncData kBytesConstruct;
extern const NativeFuncData kDecimalConstruct;
extern const NativeFuncData kRepr;

}  // namespace selvo::library
