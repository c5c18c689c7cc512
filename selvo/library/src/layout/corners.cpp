/*
 * Instantiates the cast for corners of optional relative lengths and writes such corners back as a
 * value.
 */
#include "selvo/library/layout/corners.hpp"

#include "selvo/library/layout/places_cast.hpp"

namespace selvo::library {

template struct FromValue<Corners<std::optional<Rel>>>;

Value into_value(const Corners<std::optional<Rel>>& corners) {
  return corners_into_value(corners, [](const Rel& rel) { return Value::from_rel(rel); });
}

}  // namespace selvo::library
