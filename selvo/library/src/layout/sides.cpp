/*
 * Instantiates the cast for four-sided optional relative lengths and converts such sides back into
 * a value.
 */
#include "selvo/library/layout/sides.hpp"

#include "selvo/library/layout/places_cast.hpp"

namespace selvo::library {

template struct FromValue<Sides<std::optional<Rel>>>;

Value into_value(const Sides<std::optional<Rel>>& sides) {
  return sides_into_value(sides, [](const Rel& rel) { return Value::from_rel(rel); });
}

}  // namespace selvo::library
