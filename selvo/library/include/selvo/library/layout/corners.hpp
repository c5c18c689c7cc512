#pragma once
// Four values, one per corner of a box: top-left, top-right, bottom-right,
// bottom-left, in this order (the order of equality, hashing and the debug
// text).

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "selvo/library/layout/places.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

template <class T>
struct Corners {
  T top_left{};
  T top_right{};
  T bottom_right{};
  T bottom_left{};

  static Corners splat(const T& value) { return {value, value, value, value}; }

  bool all_equal() const {
    return top_left == top_right && top_right == bottom_right && bottom_right == bottom_left;
  }

  template <class F>
  auto map(F&& f) const -> Corners<std::invoke_result_t<F&, const T&>> {
    return {f(top_left), f(top_right), f(bottom_right), f(bottom_left)};
  }

  friend bool operator==(const Corners&, const Corners&) = default;

  friend void hash_into(utils::StableHasher& hasher, const Corners& corners) {
    using utils::hash_into;
    hash_into(hasher, corners.top_left);
    hash_into(hasher, corners.top_right);
    hash_into(hasher, corners.bottom_right);
    hash_into(hasher, corners.bottom_left);
  }
};

// "Corners::splat(v)" when the four corners are equal, else the four fields.
template <class T>
std::string debug(const Corners<T>& corners) {
  return detail::debug_places<T>(
      "Corners", corners.all_equal(), {"top_left", "top_right", "bottom_right", "bottom_left"},
      {&corners.top_left, &corners.top_right, &corners.bottom_right, &corners.bottom_left});
}

// Folds along the style chain, corner by corner (see `fold_place`).
template <class T>
Corners<std::optional<T>> fold(Corners<std::optional<T>> inner,
                               const Corners<std::optional<T>>& outer) {
  return {fold_place(std::move(inner.top_left), outer.top_left),
          fold_place(std::move(inner.top_right), outer.top_right),
          fold_place(std::move(inner.bottom_right), outer.bottom_right),
          fold_place(std::move(inner.bottom_left), outer.bottom_left)};
}

// Corners of optional values read from markup: one value of the corner type
// for all four corners, or a dictionary of "top-left", "top-right",
// "bottom-right", "bottom-left", "left", "top", "right", "bottom" and
// "rest". The members are defined in places_cast.hpp; each corner type in use
// is instantiated once in a source file.
template <class T>
struct FromValue<Corners<std::optional<T>>> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Corners<std::optional<T>>, HintedString> cast(const Value& value);
};

extern template struct FromValue<Corners<std::optional<Rel>>>;

// One relative-length value when the four corners are equal and set, else a
// dictionary of the set corners.
Value into_value(const Corners<std::optional<Rel>>& corners);

}  // namespace selvo::library
