#pragma once
// A paint as an argument: a colour, a gradient or a tiling; and a paint as
// the value of an element field.

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/library/visualize/stroke_value.hpp"

namespace selvo::library {

template <>
struct FromValue<Paint> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Paint, HintedString> cast(const Value& value);
};

inline Value field_value(const Paint& paint) { return paint_into_value(paint); }

}  // namespace selvo::library
