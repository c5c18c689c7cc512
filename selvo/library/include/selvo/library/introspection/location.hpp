#pragma once
// The identity of a located element: 128 bits that realization hands out and
// that are copied bit for bit. Locations never depend on where things land
// on the page, so the answers of one layout pass can be looked up by
// location in the next.

#include <cstdint>
#include <string>

#include "selvo/utils/hash.hpp"

namespace selvo::library {

class Location final {
 public:
  constexpr explicit Location(utils::Hash128 bits) : bits_(bits) {}

  constexpr utils::Hash128 bits() const { return bits_; }

  // A second identity related to this one (the entry of a footnote is
  // variant 1 of the footnote's location): the hash of the 16 bytes of the
  // location followed by the 8 bytes of n.
  Location variant(std::uint64_t n) const {
    utils::StableHasher hasher;
    hash_into(hasher, bits_);
    hasher.write_usize(n);
    return Location(hasher.finish128());
  }

  // "Location(n)" with the low 16 bits of the number, or with the whole
  // number in the pretty form.
  std::string debug(bool pretty = false) const;

  friend constexpr bool operator==(Location, Location) = default;
  friend constexpr auto operator<=>(Location, Location) = default;
  friend void hash_into(utils::StableHasher& hasher, Location location) {
    hash_into(hasher, location.bits_);
  }

 private:
  utils::Hash128 bits_;
};

}  // namespace selvo::library
