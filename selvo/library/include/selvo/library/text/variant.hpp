#pragma once
// The variant of a font that selection asks for: style, weight and width.
// Kept apart from the faces so that the text settings can name it lightly.

#include <cstdint>

#include "selvo/utils/hash.hpp"

namespace selvo::library {

// The order is also the hash discriminant.
enum class FontStyle : std::uint8_t { Normal = 0, Italic = 1, Oblique = 2 };

// A weight number, 100..900 for values computed from fonts or casts.
struct FontWeight {
  std::uint16_t number = 400;
  friend constexpr auto operator<=>(const FontWeight&, const FontWeight&) = default;
  friend void hash_into(utils::StableHasher& hasher, FontWeight weight) { hash_into(hasher, weight.number); }
};

// A width ratio in thousandths: 1000 is normal, 500 half, 2000 double.
struct FontStretch {
  std::uint16_t thousandths = 1000;
  friend constexpr auto operator<=>(const FontStretch&, const FontStretch&) = default;
  friend void hash_into(utils::StableHasher& hasher, FontStretch stretch) {
    hash_into(hasher, stretch.thousandths);
  }
};

struct FontVariant {
  FontStyle style = FontStyle::Normal;
  FontWeight weight;
  FontStretch stretch;
  friend constexpr bool operator==(const FontVariant&, const FontVariant&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FontVariant& variant) {
    hash_fields(hasher, variant.style, variant.weight.number, variant.stretch.thousandths);
  }
};

}  // namespace selvo::library
