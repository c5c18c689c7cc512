#pragma once
// The native functions and type parts of the foundations that this folder
// defines: the methods and constructor of `arguments`, the methods of
// `function`, the constructor `type`, and `assert` (with `assert.eq` and
// `assert.ne`), `panic` and `eval`.

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/routines.hpp"

namespace selvo::library {

// `arguments` and its methods, in the order of its scope.
extern const NativeFuncData kArgumentsConstruct;
extern const NativeFuncData kArgsLen;
extern const NativeFuncData kArgsAt;
extern const NativeFuncData kArgsPos;
extern const NativeFuncData kArgsNamed;
extern const NativeFuncData kArgsFilter;
extern const NativeFuncData kArgsMap;

// The methods of `function`.
extern const NativeFuncData kFuncWith;
extern const NativeFuncData kFuncWhere;

// `type(value)`.
extern const NativeFuncData kTypeConstruct;

extern const NativeFuncData kAssert;
extern const NativeFuncData kAssertEq;
extern const NativeFuncData kAssertNe;
extern const NativeFuncData kPanic;
extern const NativeFuncData kEval;

extern const NativeTypeData kFunctionType;
extern const NativeTypeData kArgumentsType;
extern const NativeTypeData kTypeType;

// One of the strings "markup", "math" and "code".
template <>
struct FromValue<EvalMode> {
  static CastInfo info();
  static bool castable(const Value& value) { return value.is(Kind::Str); }
  static utils::Expected<EvalMode, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
