#pragma once
// A pair of values, one per axis of the plane: x (horizontal) first, then y
// (vertical). A plain record; equality and hashing go field by field.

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

}  // namespace selvo::library
