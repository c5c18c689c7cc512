#pragma once
// A pair of values, one per axis of the plane: x (horizontal) first, then y
// (vertical). A plain record; equality and hashing go field by field.

#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

template <class T>
struct Axes {
  T x{};
  T y{};

  friend bool operator==(const Axes&, const Axes&) = default;

  friend void hash_into(utils::StableHasher& hasher, const Axes& axes) {
    using utils::hash_into;
    hash_into(hasher, axes.x);
    hash_into(hasher, axes.y);
  }
};

class CastInfo;
class Value;
struct HintedString;
template <class T>
struct FromValue;

// An axes pair read from markup: an array of exactly two items, x first,
// each cast to the component type. The members are defined in
// src/layout/axes.cpp for the components listed below.
template <class T>
struct FromValue<Axes<T>> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Axes<T>, HintedString> cast(const Value& value);
};

extern template struct FromValue<Axes<Rel>>;
extern template struct FromValue<Axes<Ratio>>;
extern template struct FromValue<Axes<Length>>;

}  // namespace selvo::library
