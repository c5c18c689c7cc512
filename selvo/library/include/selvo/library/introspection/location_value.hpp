#pragma once
// Locations as language values: a dynamic value of type location, whose
// number is never shown to documents.

#include <optional>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/location.hpp"

namespace selvo::library {

const TypeRecord& location_type();
Value location_value(Location location);
// A location field's value form (without it, the link destination's
// conversion would stand in wherever its header happens to be seen).
inline Value field_value(Location location) { return location_value(location); }
// The location a value holds, if it is one.
std::optional<Location> location_from_value(const Value& value);

// Only a location; the cast error names location otherwise.
template <>
struct FromValue<Location> {
  static CastInfo info();
  static utils::Expected<Location, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
