#pragma once
// Relative lengths: a share of a whole that layout supplies, plus a fixed
// length (50% + 2pt).

#include <optional>
#include <string>

#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Rel {
  // The share of the whole.
  Ratio rel;
  // The fixed part.
  Length abs;

  static constexpr Rel zero() { return {}; }
  static constexpr Rel from_length(Length length) { return {Ratio::zero(), length}; }
  static constexpr Rel from_ratio(Ratio ratio) { return {ratio, Length::zero()}; }

  constexpr bool is_zero() const { return rel.is_zero() && abs.is_zero(); }

  // The share of `whole`, plus the absolute part, plus the em part at
  // `font_size`. Shares and em parts whose products are not finite count as
  // zero, so an unbounded whole contributes nothing.
  Abs resolve(Abs whole, Abs font_size) const {
    return rel.apply_to(whole) + abs.resolve(font_size);
  }

  friend constexpr Rel operator+(const Rel& a, const Rel& b) {
    return {a.rel + b.rel, a.abs + b.abs};
  }
  friend constexpr Rel operator-(const Rel& a, const Rel& b) {
    return {a.rel - b.rel, a.abs - b.abs};
  }
  friend constexpr Rel operator-(const Rel& a) { return {-a.rel, -a.abs}; }
  friend constexpr Rel operator*(const Rel& a, double f) { return {a.rel * f, a.abs * f}; }
  friend constexpr Rel operator*(double f, const Rel& a) { return a * f; }
  friend constexpr Rel operator/(const Rel& a, double f) { return {a.rel / f, a.abs / f}; }
  constexpr Rel& operator+=(const Rel& o) { return *this = *this + o; }
  constexpr Rel& operator-=(const Rel& o) { return *this = *this - o; }

  // The ratio, then the absolute part, then the em part.
  friend bool operator==(const Rel&, const Rel&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Rel& value) {
    utils::WordRun words(hasher);
    words.put(hash_word(value.rel));
    words.put(hash_word(value.abs.abs));
    words.put(hash_word(value.abs.em));
  }
};

// `a / b` as a number: the lengths divided as lengths divide when both
// ratios are zero, else the ratios when both lengths are zero (both parts),
// else none.
std::optional<double> try_div(const Rel& a, const Rel& b);

// As written in code: always the ratio, " + ", then the length, even when
// a part is zero ("50% + 0pt").
std::string repr(const Rel& value);
// The length alone when the ratio is zero, the ratio alone when the length
// is zero, else both: "50.0% + 2.0pt".
std::string debug(const Rel& value);

}  // namespace selvo::library
