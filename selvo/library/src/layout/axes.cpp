/*
 * Converts between two-item arrays and `Axes`, item 0 being x and item 1 y.
 */
#include "selvo/library/layout/axes_value.hpp"

#include <utility>
#include <vector>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

template <class T>
CastInfo FromValue<Axes<T>>::info() {
  return CastInfo::of(Kind::Array);
}

// Looks at the kind alone, so an array of three items is castable here and still fails in `cast`.
template <class T>
bool FromValue<Axes<T>>::castable(const Value& value) {
  return value.is(Kind::Array);
}

template <class T>
utils::Expected<Axes<T>, HintedString> FromValue<Axes<T>>::cast(const Value& value) {
  if (!value.is(Kind::Array)) return utils::unexpected(info().error(value));
  const Array& items = value.as_array();
  if (items.size() != 2) {
    return utils::unexpected(HintedString{
        "array must contain exactly two items",
        {"the first item determines the value for the X axis and the second item the value for "
         "the Y axis"}});
  }
  // Items are cast in order, so if both are bad only the error for x is reported.
  SELVO_TRY(auto x, FromValue<T>::cast(items[0]));
  SELVO_TRY(auto y, FromValue<T>::cast(items[1]));
  return Axes<T>{std::move(x), std::move(y)};
}

Value into_value(const Axes<Rel>& point) {
  return Value::from_array(Array(std::vector<Value>{Value::from_rel(point.x), Value::from_rel(point.y)}));
}

// The template bodies live in this source file, so a further item type needs its own line here to
// link.
template struct FromValue<Axes<Rel>>;
template struct FromValue<Axes<Ratio>>;
template struct FromValue<Axes<Length>>;

}  // namespace selvo::library
