#pragma once
// A rectangle of the frame's coordinate system, given by its smallest and
// largest corner.

#include "selvo/library/layout/point.hpp"

namespace selvo::library {

struct Rect {
  Point min;
  Point max;

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace selvo::library
