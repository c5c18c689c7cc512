#pragma once
// Four values, one per side of a box: left, top, right, bottom, in this
// order (the order of equality, hashing and the debug text).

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
struct Sides {
  T left{};
  T top{};
  T right{};
  T bottom{};

  static Sides splat(const T& value) { return {value, value, value, value}; }

  bool all_equal() const { return left == top && top == right && right == bottom; }

  template <class F>
  auto map(F&& f) const -> Sides<std::invoke_result_t<F&, const T&>> {
    return {f(left), f(top), f(right), f(bottom)};
  }

  friend bool operator==(const Sides&, const Sides&) = default;

  friend void hash_into(utils::StableHasher& hasher, const Sides& sides) {
    using utils::hash_into;
    hash_into(hasher, sides.left);
    hash_into(hasher, sides.top);
    hash_into(hasher, sides.right);
    hash_into(hasher, sides.bottom);
  }
};

// "Sides::splat(v)" when the four sides are equal, else the four fields.
template <class T>
std::string debug(const Sides<T>& sides) {
  return detail::debug_places<T>("Sides", sides.all_equal(), {"left", "top", "right", "bottom"},
                                 {&sides.left, &sides.top, &sides.right, &sides.bottom});
}

// Folds along the style chain, side by side (see `fold_place`).
template <class T>
Sides<std::optional<T>> fold(Sides<std::optional<T>> inner, const Sides<std::optional<T>>& outer) {
  return {fold_place(std::move(inner.left), outer.left), fold_place(std::move(inner.top), outer.top),
          fold_place(std::move(inner.right), outer.right),
          fold_place(std::move(inner.bottom), outer.bottom)};
}

// Sides of optional values read from markup: one value of the side type for
// all four sides, or a dictionary of "left", "top", "right", "bottom", "x",
// "y" and "rest". The members are defined in places_cast.hpp; each side type
// in use is instantiated once in a source file.
template <class T>
struct FromValue<Sides<std::optional<T>>> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Sides<std::optional<T>>, HintedString> cast(const Value& value);
};

extern template struct FromValue<Sides<std::optional<Rel>>>;

// One relative-length value when the four sides are equal and set, else a
// dictionary of the set sides.
Value into_value(const Sides<std::optional<Rel>>& sides);

}  // namespace selvo::library
