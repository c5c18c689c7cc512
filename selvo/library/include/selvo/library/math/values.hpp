#pragma once
// The values of math styling that element fields store: the letter alphabet
// of a formula's pieces (an internal field of the equation, written by the
// variant functions), and the character of an accent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/utils/math_class.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// The letter alphabet of math, by code.
enum class MathAlphabet : std::uint8_t {
  Serif = 0,
  Fraktur = 1,
  SansSerif = 2,
  Monospace = 3,
  DoubleStruck = 4,
  Chancery = 5,
  Roundhand = 6,
};

std::string_view debug(MathAlphabet alphabet);

// One character placed over or under a base, normally a combining mark.
struct Accent {
  char32_t c = 0;

  // The combining mark a string stands for: one character that is a mark
  // of the table or one of its spacing forms, else a whole string that is
  // a spacing form (an arrow with a variation selector).
  static std::optional<char32_t> combining(std::string_view text);
  // The combining marks of the table, in its order.
  static constexpr std::size_t kMarks = 19;
  static char32_t mark(std::size_t row);

  friend bool operator==(const Accent&, const Accent&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Accent& accent) {
    const std::uint32_t code = accent.c;
    hasher.write(&code, sizeof code);
  }
};

// The accent as a symbol of its one character.
Value into_value(const Accent& accent);

// A string or symbol (its combining form, else its one character), or
// content that is a single symbol.
template <>
struct FromValue<Accent> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Accent, HintedString> cast(const Value& value);
};

}  // namespace selvo::library

namespace selvo::utils {

// The math class as a field value: the string that the class cast takes
// for it, none for a class without one. Declared beside the type, where the
// element glue finds it.
library::Value field_value(MathClass math_class);

}  // namespace selvo::utils
