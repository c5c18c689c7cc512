#pragma once
// The length that markup writes: an absolute part plus a part relative to
// the font size (2pt + 1.5em).

#include <compare>
#include <optional>
#include <string>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Length {
  Abs abs;
  Em em;

  static constexpr Length zero() { return {}; }
  static constexpr Length from_abs(Abs abs) { return {abs, Em::zero()}; }
  static constexpr Length from_em(Em em) { return {Abs::zero(), em}; }

  constexpr bool is_zero() const { return abs.is_zero() && em.is_zero(); }

  // The absolute part plus the em part at `font_size` (the em part of an
  // infinite or overflowing product counts as zero).
  Abs resolve(Abs font_size) const { return em.is_zero() ? abs : abs + em.at_size(font_size); }

  friend constexpr Length operator+(const Length& a, const Length& b) {
    return {a.abs + b.abs, a.em + b.em};
  }
  friend constexpr Length operator-(const Length& a, const Length& b) {
    return {a.abs - b.abs, a.em - b.em};
  }
  friend constexpr Length operator-(const Length& a) { return {-a.abs, -a.em}; }
  friend constexpr Length operator*(const Length& a, double f) { return {a.abs * f, a.em * f}; }
  friend constexpr Length operator*(double f, const Length& a) { return a * f; }
  friend constexpr Length operator/(const Length& a, double f) { return {a.abs / f, a.em / f}; }
  constexpr Length& operator+=(const Length& o) { return *this = *this + o; }
  constexpr Length& operator-=(const Length& o) { return *this = *this - o; }

  // Both parts equal.
  friend bool operator==(const Length&, const Length&) = default;

  // Absolute part, then em part.
  friend void hash_into(utils::StableHasher& hasher, const Length& length) {
    hash_into(hasher, length.abs);
    hash_into(hasher, length.em);
  }
};

// The partial order of lengths: by the absolute parts when both em parts
// are zero, else by the em parts when both absolute parts are zero, else
// none (1pt against 1em has no order; 0pt against 1em has).
std::optional<std::strong_ordering> compare(const Length& a, const Length& b);

// `a / b` as a number, on the same rule: the em parts when both absolute
// parts are zero, else the absolute parts when both em parts are zero,
// else none.
std::optional<double> try_div(const Length& a, const Length& b);

// As written in code, with two decimals: "0pt" when zero, "72pt", "1.5em",
// "2pt + 1.5em" (points first).
std::string repr(const Length& length);
// Like the representation at full precision: "0.0pt", "2.0pt + 1.5em".
std::string debug(const Length& length);

}  // namespace selvo::library
