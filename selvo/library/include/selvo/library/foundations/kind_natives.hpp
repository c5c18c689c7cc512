#pragma once
// The native functions of the datetime, duration, version, symbol, label and
// path types: their constructors and their scopes of methods.

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {

// Constructor "datetime"; scope: today, display, year, month, weekday, day,
// hour, minute, second, ordinal.
extern const NativeTypeData kDatetimeType;
// Constructor "duration"; scope: seconds, minutes, hours, days, weeks.
extern const NativeTypeData kDurationType;
// Constructor "version"; scope: at.
extern const NativeTypeData kVersionType;
// Constructor "symbol"; no methods.
extern const NativeTypeData kSymbolType;
// Constructor "label"; no methods.
extern const NativeTypeData kLabelType;
// Constructor "path"; no methods.
extern const NativeTypeData kPathType;

extern const NativeFuncData kDatetimeConstruct;
extern const NativeFuncData kDatetimeToday;
extern const NativeFuncData kDurationConstruct;
extern const NativeFuncData kVersionConstruct;
extern const NativeFuncData kSymbolConstruct;
extern const NativeFuncData kLabelConstruct;
extern const NativeFuncData kPathConstruct;

}  // namespace selvo::library
