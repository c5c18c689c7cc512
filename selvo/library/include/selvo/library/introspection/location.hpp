#pragma once
// The identity of a located element: 128 bits that realization hands out and
// that are copied bit for bit.

#include "selvo/utils/hash.hpp"

namespace selvo::library {

class Location final {
 public:
  constexpr explicit Location(utils::Hash128 bits) : bits_(bits) {}

  constexpr utils::Hash128 bits() const { return bits_; }

  friend constexpr bool operator==(Location, Location) = default;
  friend constexpr auto operator<=>(Location, Location) = default;
  friend void hash_into(utils::StableHasher& hasher, Location location) {
    hash_into(hasher, location.bits_);
  }

 private:
  utils::Hash128 bits_;
};

}  // namespace selvo::library
