#pragma once
// The float under every unit of layout: a 64-bit float that is never NaN.
// Building one from NaN gives 0.0, and every operation builds its result
// again, so an operation that would give NaN (infinity minus infinity, zero
// times infinity) gives 0.0. Infinities stay: layout uses an infinite length
// for unbounded space. Because no NaN gets in, equality and ordering are
// total.

#include <bit>
#include <compare>
#include <cstdint>

#include "selvo/utils/hash.hpp"

namespace selvo::library {

namespace detail {
// Comparisons check their operands all the same; a NaN here means memory
// was written behind the constructors' back.
[[noreturn]] void float_is_nan();
}  // namespace detail

class Scalar final {
 public:
  constexpr Scalar() = default;
  explicit constexpr Scalar(double value) : v_(value != value ? 0.0 : value) {}

  constexpr double get() const { return v_; }

  constexpr Scalar operator-() const { return Scalar(-v_); }
  friend constexpr Scalar operator+(Scalar a, Scalar b) { return Scalar(a.v_ + b.v_); }
  friend constexpr Scalar operator-(Scalar a, Scalar b) { return Scalar(a.v_ - b.v_); }
  friend constexpr Scalar operator*(Scalar a, Scalar b) { return Scalar(a.v_ * b.v_); }
  friend constexpr Scalar operator/(Scalar a, Scalar b) { return Scalar(a.v_ / b.v_); }
  friend constexpr Scalar operator+(Scalar a, double b) { return Scalar(a.v_ + b); }
  friend constexpr Scalar operator-(Scalar a, double b) { return Scalar(a.v_ - b); }
  friend constexpr Scalar operator*(Scalar a, double b) { return Scalar(a.v_ * b); }
  friend constexpr Scalar operator/(Scalar a, double b) { return Scalar(a.v_ / b); }
  friend constexpr Scalar operator+(double a, Scalar b) { return Scalar(a + b.v_); }
  friend constexpr Scalar operator-(double a, Scalar b) { return Scalar(a - b.v_); }
  friend constexpr Scalar operator*(double a, Scalar b) { return Scalar(a * b.v_); }
  friend constexpr Scalar operator/(double a, Scalar b) { return Scalar(a / b.v_); }
  constexpr Scalar& operator+=(Scalar o) { return *this = *this + o; }
  constexpr Scalar& operator-=(Scalar o) { return *this = *this - o; }
  constexpr Scalar& operator*=(Scalar o) { return *this = *this * o; }
  constexpr Scalar& operator/=(Scalar o) { return *this = *this / o; }

  // Float equality (0.0 equals -0.0) and the float order.
  friend bool operator==(Scalar a, Scalar b) {
    check(a, b);
    return a.v_ == b.v_;
  }
  friend std::strong_ordering operator<=>(Scalar a, Scalar b) {
    check(a, b);
    if (a.v_ < b.v_) return std::strong_ordering::less;
    if (a.v_ > b.v_) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
  }

  Scalar min(Scalar o) const { return o < *this ? o : *this; }
  Scalar max(Scalar o) const { return *this < o ? o : *this; }
  // `lo` wins over `hi` when they are the wrong way round.
  Scalar clamp(Scalar lo, Scalar hi) const { return min(hi).max(lo); }

  // The 64-bit pattern, so 0.0 and -0.0 hash apart although they are equal.
  friend void hash_into(utils::StableHasher& hasher, Scalar s) { utils::hash_into(hasher, s.v_); }

 private:
  static void check(Scalar a, Scalar b) {
    if (a.v_ != a.v_ || b.v_ != b.v_) detail::float_is_nan();
  }

  double v_ = 0.0;
};

// The arithmetic, order and hash that every one-number unit (Abs, Em,
// Ratio, Fr, Angle) shares, on top of a Scalar: sums and differences of
// like values, scaling by a number, the quotient of like values as a plain
// number, and comparisons.
template <class T>
class ScalarUnit {
 public:
  constexpr bool is_zero() const { return v_.get() == 0.0; }

  constexpr T operator-() const { return make(-v_); }
  friend constexpr T operator+(T a, T b) { return make(a.v_ + b.v_); }
  friend constexpr T operator-(T a, T b) { return make(a.v_ - b.v_); }
  friend constexpr T operator*(T a, double b) { return make(a.v_ * b); }
  friend constexpr T operator*(double a, T b) { return make(a * b.v_); }
  friend constexpr T operator/(T a, double b) { return make(a.v_ / b); }
  // How many times `b` goes into `a`; NaN (0 / 0, inf / inf) gives 0.
  friend constexpr double operator/(T a, T b) { return (a.v_ / b.v_).get(); }
  constexpr T& operator+=(T o) { return self() = self() + o; }
  constexpr T& operator-=(T o) { return self() = self() - o; }
  constexpr T& operator*=(double o) { return self() = self() * o; }
  constexpr T& operator/=(double o) { return self() = self() / o; }

  friend bool operator==(T a, T b) { return a.v_ == b.v_; }
  friend std::strong_ordering operator<=>(T a, T b) { return a.v_ <=> b.v_; }

  T min(T o) const { return make(v_.min(o.v_)); }
  T max(T o) const { return make(v_.max(o.v_)); }
  T clamp(T lo, T hi) const { return make(v_.clamp(lo.v_, hi.v_)); }

  // What hashing feeds for the value: the bit pattern of its number.
  friend std::uint64_t hash_word(T value) { return std::bit_cast<std::uint64_t>(value.v_.get()); }
  friend void hash_into(utils::StableHasher& hasher, T value) { hasher.write_usize(hash_word(value)); }

 protected:
  constexpr ScalarUnit() = default;
  explicit constexpr ScalarUnit(Scalar v) : v_(v) {}

  static constexpr T make(Scalar v) {
    T out;
    static_cast<ScalarUnit&>(out).v_ = v;
    return out;
  }
  constexpr T& self() { return static_cast<T&>(*this); }

  Scalar v_;
};

}  // namespace selvo::library
