#pragma once
// The methods of the `length` type: conversion to a number of points,
// millimetres, centimetres or inches, and `to-absolute`, which resolves the
// em part against the text size of the context.

#include <string_view>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {

// Succeeds when the em part is zero; otherwise the error for converting the
// length to `unit` ("pt", "mm", "cm" or "inches"), with hints on how to get
// rid of the em part.
utils::Expected<void, HintedString> check_em_free(const Length& length, std::string_view unit);

// The length with its em part resolved against `font_size` and added to the
// absolute part. An em part whose product with the size is not finite counts
// as zero.
Length to_absolute(const Length& length, Abs font_size);

// No constructor; scope: pt, mm, cm, inches, to-absolute.
extern const NativeTypeData kLengthType;

}  // namespace selvo::library
