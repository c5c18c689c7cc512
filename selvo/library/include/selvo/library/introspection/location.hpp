#pragma once
// The identity of a located element: 128 bits that realization hands out and
// that are copied bit for bit. Locations never depend on where things land
// on the page, so the answers of one layout pass can be looked up by
// location in the next.

#include <compare>
#include <cstdint>
#include <string>

#include "selvo/utils/hash.hpp"

namespace selvo::library {

// 128 bits kept as two words. A Hash128 member aligns what holds it to 16
// bytes; every frame item takes the room of the largest kind of item, and
// an end tag (a location and a key) would make each 16 bytes larger.
class PackedHash128 final {
 public:
  constexpr explicit PackedHash128(utils::Hash128 bits)
      : low_(static_cast<std::uint64_t>(bits)), high_(static_cast<std::uint64_t>(bits >> 64)) {}

  constexpr utils::Hash128 get() const { return (utils::Hash128{high_} << 64) | low_; }

 private:
  std::uint64_t low_;
  std::uint64_t high_;
};

class Location final {
 public:
  constexpr explicit Location(utils::Hash128 bits) : bits_(bits) {}

  constexpr utils::Hash128 bits() const { return bits_.get(); }

  // A second identity related to this one (the entry of a footnote is
  // variant 1 of the footnote's location): the hash of the 16 bytes of the
  // location followed by the 8 bytes of n.
  Location variant(std::uint64_t n) const {
    utils::StableHasher hasher;
    hash_into(hasher, bits());
    hasher.write_usize(n);
    return Location(hasher.finish128());
  }

  // "Location(n)" with the low 16 bits of the number, or with the whole
  // number in the pretty form.
  std::string debug(bool pretty = false) const;

  friend constexpr bool operator==(Location a, Location b) { return a.bits() == b.bits(); }
  friend constexpr std::strong_ordering operator<=>(Location a, Location b) { return a.bits() <=> b.bits(); }
  friend void hash_into(utils::StableHasher& hasher, Location location) {
    hash_into(hasher, location.bits());
  }

 private:
  PackedHash128 bits_;
};

}  // namespace selvo::library
