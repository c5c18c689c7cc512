#pragma once
// The values of math styling that element fields store: the letter alphabet
// of a formula's pieces (an internal field of the equation, written by the
// variant functions), the character of an accent, the angle of a cancel
// line, the delimiters of matrices, vectors and cases, and the augmentation
// lines of a matrix.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/visualize/stroke.hpp"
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

// The angle of a cancel line: fixed, or a function that receives the
// default angle (along the rising diagonal of the body) and gives the one
// to use.
class CancelAngle final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<Angle, Func>;

  CancelAngle(Angle angle) : value_(angle) {}         // NOLINT: an angle is one
  CancelAngle(Func func) : value_(std::move(func)) {}  // NOLINT: so is a function

  const Angle* as_angle() const { return std::get_if<Angle>(&value_); }
  const Func* as_func() const { return std::get_if<Func>(&value_); }

  friend bool operator==(const CancelAngle&, const CancelAngle&) = default;
  friend void hash_into(utils::StableHasher& hasher, const CancelAngle& angle) {
    hash_into(hasher, angle.value_);
  }

 private:
  Variant value_;
};

// The angle, or the function.
Value into_value(const CancelAngle& angle);

// An angle; a function, or a symbol or type that the function cast takes.
template <>
struct FromValue<CancelAngle> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<CancelAngle, HintedString> cast(const Value& value);
};

// One delimiter of a pair: a character, or none (no delimiter).
struct Delimiter {
  std::optional<char32_t> c;

  // A character given by a document: one whose default math class is
  // opening, closing or fence; else "invalid delimiter: " and the quoted
  // character.
  static utils::Expected<Delimiter, HintedString> of_char(char32_t c);
  // The closing delimiter that goes with this one as the opening: brackets
  // and braces swap, other opening characters take the next code point,
  // closing ones the previous, anything else itself. Not checked again.
  Delimiter counterpart() const;

  friend bool operator==(const Delimiter&, const Delimiter&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Delimiter& delimiter) {
    hash_into(hasher, delimiter.c);
  }
};

// The one-character string, or none.
Value into_value(const Delimiter& delimiter);

// None; a symbol of one code point or a string of one character.
template <>
struct FromValue<Delimiter> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Delimiter, HintedString> cast(const Value& value);
};

// The opening and the closing delimiter, each present or not.
struct DelimiterPair {
  Delimiter open;
  Delimiter close;

  friend bool operator==(const DelimiterPair&, const DelimiterPair&) = default;
  friend void hash_into(utils::StableHasher& hasher, const DelimiterPair& pair) {
    hash_fields(hasher, pair.open, pair.close);
  }
};

// An array of the two delimiters.
Value into_value(const DelimiterPair& pair);

// An array of exactly two delimiters ("expected 2 delimiters, found 3");
// one delimiter as the opening one, with its counterpart as the closing.
template <>
struct FromValue<DelimiterPair> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<DelimiterPair, HintedString> cast(const Value& value);
};

// The rows (or columns) after which augmentation lines are drawn; negative
// offsets count from the end. A single offset, the common case, is held
// without an allocation.
class AugmentOffsets final {
 public:
  AugmentOffsets() = default;
  explicit AugmentOffsets(std::int64_t offset) : one_(offset), has_one_(true) {}
  explicit AugmentOffsets(std::vector<std::int64_t> offsets);

  std::span<const std::int64_t> items() const {
    return has_one_ ? std::span<const std::int64_t>(&one_, 1) : std::span<const std::int64_t>(many_);
  }
  bool empty() const { return items().empty(); }

  friend bool operator==(const AugmentOffsets& a, const AugmentOffsets& b) {
    return std::ranges::equal(a.items(), b.items());
  }
  friend void hash_into(utils::StableHasher& hasher, const AugmentOffsets& offsets) {
    hash_into(hasher, offsets.items());
  }

 private:
  std::int64_t one_ = 0;
  bool has_one_ = false;
  // Empty or at least two offsets while `has_one_` is false.
  std::vector<std::int64_t> many_;
};

// An array of integers (also for one offset).
Value into_value(const AugmentOffsets& offsets);

// An integer (one offset) or an array of integers.
template <>
struct FromValue<AugmentOffsets> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<AugmentOffsets, HintedString> cast(const Value& value);
};

// The augmentation lines of a matrix: horizontal ones after rows, vertical
// ones after columns, and their stroke (auto: the layouter's default).
struct Augment {
  AugmentOffsets hline;
  AugmentOffsets vline;
  Smart<Stroke<Length>> stroke;

  friend bool operator==(const Augment&, const Augment&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Augment& augment) {
    hash_fields(hasher, augment.hline, augment.vline, augment.stroke);
  }
};

// Set rules combine augmentations: the inner lines alone (offsets are never
// merged) and a stroke that is the inner one where the outer is auto, the
// outer one where the inner is auto, else the two folded part by part.
Augment fold(Augment inner, const Augment& outer);
// None on either side keeps the inner value: an inner none hides every
// outer augmentation.
std::optional<Augment> fold(std::optional<Augment> inner, const std::optional<Augment>& outer);

// One vertical line with the default stroke as an integer; any other as a
// dictionary of "hline", "vline" and "stroke".
Value into_value(const Augment& augment);

// An integer (one vertical line after that column); a dictionary of the
// optional keys "hline", "vline" (offsets) and "stroke" (a stroke; absent
// is auto), other keys ignored.
template <>
struct FromValue<Augment> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Augment, HintedString> cast(const Value& value);
};

}  // namespace selvo::library

namespace selvo::utils {

// The math class as a field value: the string that the class cast takes
// for it, none for a class without one. Declared beside the type, where the
// element glue finds it.
library::Value field_value(MathClass math_class);

}  // namespace selvo::utils
