/*
 * Implements decimal arithmetic on a 96-bit integer mantissa, a scale of 0 to 28 and a sign, where
 * the value is mantissa / 10^scale. Addition, multiplication and division first build a wider
 * intermediate, and fit() then brings it back into range with one half-to-even rounding.
 * Operations that can overflow or divide by zero return an empty optional. Scales are not
 * normalized, so 1.0 and 1.00 print and serialize differently, yet compare equal because
 * comparison aligns them first.
 */
#include "selvo/library/foundations/decimal.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace selvo::library {
namespace {

using U128 = unsigned __int128;

// The first value a mantissa cannot hold; range tests therefore use >= against it.
constexpr U128 kLimit = U128{1} << 96;

// Unsigned 256-bit integer, enough for every intermediate result: aligned
// operands stay below 2^96 * 10^28 < 2^190, products below 2^192.
struct U256 {
  std::uint64_t w[4] = {0, 0, 0, 0};  // least significant first

  U256() = default;
  explicit U256(U128 v) {
    w[0] = static_cast<std::uint64_t>(v);
    w[1] = static_cast<std::uint64_t>(v >> 64);
  }

  bool is_zero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
  bool fits_u128() const { return (w[2] | w[3]) == 0; }
  U128 low() const { return (U128{w[1]} << 64) | w[0]; }

  // Compares from the most significant word down, and the first difference decides. The >= tests
  // in this file are derived from this operator.
  friend std::strong_ordering operator<=>(const U256& a, const U256& b) {
    for (int i = 3; i >= 0; --i) {
      if (a.w[i] != b.w[i]) return a.w[i] <=> b.w[i];
    }
    return std::strong_ordering::equal;
  }

  void add(const U256& b) {
    U128 carry = 0;
    for (int i = 0; i < 4; ++i) {
      U128 s = U128{w[i]} + b.w[i] + carry;
      w[i] = static_cast<std::uint64_t>(s);
      carry = s >> 64;
    }
  }
  // Requires *this >= b.
  void sub(const U256& b) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
      // When the subtraction goes below zero, the 128-bit result wraps and its upper half becomes
      // nonzero, which is how the borrow is detected.
      U128 d = U128{w[i]} - b.w[i] - borrow;
      w[i] = static_cast<std::uint64_t>(d);
      borrow = (d >> 64) != 0 ? 1 : 0;
    }
  }
  // Overflow beyond 256 bits is dropped; callers stay far below it.
  void mul_small(std::uint64_t m) {
    U128 carry = 0;
    for (int i = 0; i < 4; ++i) {
      U128 p = U128{w[i]} * m + carry;
      w[i] = static_cast<std::uint64_t>(p);
      carry = p >> 64;
    }
  }
  // Divides in place and returns the remainder.
  std::uint64_t divmod_small(std::uint64_t d) {
    U128 rem = 0;
    for (int i = 3; i >= 0; --i) {
      U128 cur = (rem << 64) | w[i];
      w[i] = static_cast<std::uint64_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<std::uint64_t>(rem);
  }
  void shl1() {
    // Runs from the top word down, so that w[i - 1] still holds its old value when its highest bit
    // is carried over.
    for (int i = 3; i > 0; --i) w[i] = (w[i] << 1) | (w[i - 1] >> 63);
    w[0] <<= 1;
  }
  bool bit(int i) const { return (w[i / 64] >> (i % 64)) & 1; }
  int bit_width() const {
    for (int i = 3; i >= 0; --i) {
      if (w[i] != 0) return i * 64 + std::bit_width(w[i]);
    }
    return 0;
  }

  // Schoolbook multiplication on 64-bit halves: p01 and p10 weigh 2^64 and p11 weighs 2^128. Only
  // the lower halves are added into `mid`, so the sum of three 64-bit values cannot overflow 128
  // bits; the upper halves go into the next column.
  static U256 mul(U128 a, U128 b) {
    std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    U256 r;
    U128 p00 = U128{a0} * b0, p01 = U128{a0} * b1, p10 = U128{a1} * b0, p11 = U128{a1} * b1;
    r.w[0] = static_cast<std::uint64_t>(p00);
    U128 mid = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
    r.w[1] = static_cast<std::uint64_t>(mid);
    U128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<std::uint64_t>(p11);
    r.w[2] = static_cast<std::uint64_t>(high);
    r.w[3] = static_cast<std::uint64_t>((high >> 64) + (p11 >> 64));
    return r;
  }

  // Binary long division; the operations that need it (remainders and
  // integral quotients) are rare, and operands stay below 2^192.
  static void divmod(const U256& n, const U256& d, U256& q, U256& r) {
    q = U256();
    r = U256();
    for (int i = n.bit_width() - 1; i >= 0; --i) {
      r.shl1();
      if (n.bit(i)) r.w[0] |= 1;
      if (r >= d) {
        r.sub(d);
        q.w[i / 64] |= std::uint64_t{1} << (i % 64);
      }
    }
  }
};

// Fits 128 bits up to n = 38; callers in this file stay at 28 or below.
U128 pow10(std::uint32_t n) {
  U128 r = 1;
  for (std::uint32_t i = 0; i < n; ++i) r *= 10;
  return r;
}

// Brings an exact magnitude n / 10^scale (plus a sticky flag for nonzero
// digits already dropped below it) into range: drops digits while the scale
// exceeds 28 or the mantissa exceeds 96 bits, then rounds the last kept digit
// half to even. None when even scale 0 does not fit.
std::optional<Decimal> fit(const U256& exact, std::uint32_t scale, bool sticky, bool negative) {
  // Each pass starts again from the exact value with a larger minimum number of dropped digits.
  // Rounding an already rounded mantissa again could give a different result. Passes end at the
  // latest when the scale runs out.
  for (std::uint32_t extra = 0;; ++extra) {
    U256 n = exact;
    std::uint32_t s = scale;
    std::uint64_t guard = 0;
    bool rest = sticky;
    bool dropped = false;
    std::uint32_t forced = extra;
    const U256 limit(kLimit);
    while (s > Decimal::kMaxScale || n >= limit || forced > 0) {
      // At scale 0 the next digit would be part of the integer, and dropping it would change the
      // magnitude.
      if (s == 0) return std::nullopt;
      // `guard` is the digit dropped last, and `rest` tells whether anything nonzero lies below
      // it. Both are needed to recognize an exact tie.
      if (dropped) rest = rest || guard != 0;
      guard = n.divmod_small(10);
      --s;
      dropped = true;
      if (forced > 0) --forced;
    }
    // An exact 25 at scale 29 becomes 2 at scale 28, because the tie goes to the even digit, while
    // 35 becomes 4. With `sticky` set, 25 lies above the tie and becomes 3. The flag has no effect
    // if no digit is dropped, so a caller that sets it must supply a surplus digit.
    if (dropped && (guard > 5 || (guard == 5 && (rest || (n.w[0] & 1))))) {
      n.add(U256(U128{1}));
    }
    if (n >= limit) continue;  // the rounding carried into a 97th bit
    return Decimal::from_parts(n.low(), s, negative);
  }
}

// Both magnitudes at a common scale.
struct Aligned {
  U256 a, b;
  std::uint32_t scale;
};

// Scales up to the larger of the two scales, which loses nothing: 1.5 and 0.25 become 150 and 25
// at scale 2.
Aligned align(const Decimal& x, const Decimal& y) {
  std::uint32_t s = std::max(x.scale(), y.scale());
  U256 a = U256::mul(x.mantissa(), pow10(s - x.scale()));
  U256 b = U256::mul(y.mantissa(), pow10(s - y.scale()));
  return {a, b, s};
}

std::optional<Decimal> add_signed(const Decimal& x, const Decimal& y, bool y_negative) {
  Aligned al = align(x, y);
  if (x.is_negative() == y_negative) {
    al.a.add(al.b);
    return fit(al.a, al.scale, false, y_negative);
  }
  if (al.a >= al.b) {
    al.a.sub(al.b);
    bool negative = x.is_negative() && !al.a.is_zero();
    return fit(al.a, al.scale, false, negative);
  }
  al.b.sub(al.a);
  return fit(al.b, al.scale, false, y_negative);
}

}  // namespace

// Packs the parts without any check, so callers must have made sure that the mantissa is below
// 2^96 and the scale at most 28. The scale starts at bit 16 of the flags and the sign is bit 31;
// 1.25 is mantissa 125 with flags 0x00020000.
Decimal Decimal::make(Mantissa mantissa, std::uint32_t scale, bool negative) {
  Decimal d;
  d.flags_ = (scale << 16) | (negative ? 0x80000000u : 0u);
  d.lo_ = static_cast<std::uint32_t>(mantissa);
  d.mid_ = static_cast<std::uint32_t>(mantissa >> 32);
  d.hi_ = static_cast<std::uint32_t>(mantissa >> 64);
  return d;
}

Decimal Decimal::from_i64(std::int64_t value) {
  // Adding 1 before the negation keeps INT64_MIN from overflowing; the missing 1 is put back in
  // the wider type.
  Mantissa m = value < 0 ? Mantissa(-(value + 1)) + 1 : Mantissa(value);
  return make(m, 0, value < 0);
}

std::optional<Decimal> Decimal::from_parts(Mantissa mantissa, std::uint32_t scale,
                                           bool negative) {
  if (mantissa > kMaxMantissa || scale > kMaxScale) return std::nullopt;
  return make(mantissa, scale, negative);
}

// Accepts an optional sign, digits, one point and underscores anywhere after the sign. ".5" and
// "1." are valid, exponents are not. Digits after the point count towards the scale even if they
// are zeros, so "1.50" is 150 at scale 2. Input with too many digits is refused, not rounded.
std::optional<Decimal> Decimal::parse(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  Mantissa m = 0;
  std::uint32_t scale = 0;
  bool point = false;
  bool digits = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') continue;
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits = true;
    m = m * 10 + static_cast<Mantissa>(c - '0');
    // Checked after every digit, so m * 10 starts from less than 2^96 and cannot overflow 128
    // bits.
    if (m > kMaxMantissa) return std::nullopt;
    if (point && ++scale > kMaxScale) return std::nullopt;
  }
  if (!digits) return std::nullopt;
  return make(m, scale, negative);
}

// Converts the binary value itself, not its shortest text, so 0.1 comes out with the extra digits
// of the nearest double. Infinities and NaN give none, and a negative zero keeps its sign.
std::optional<Decimal> Decimal::from_f64(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  bool negative = (bits >> 63) != 0;
  int exp_bits = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  Mantissa m;
  int e;
  if (exp_bits == 0) {
    m = frac;
    // Subnormal numbers lack the implicit leading bit and share one fixed exponent. Normal ones
    // get the bit back below, and 1075 is the bias 1023 plus the 52 fraction bits, so that m is an
    // integer.
    e = -1074;
  } else {
    m = frac | (std::uint64_t{1} << 52);
    e = exp_bits - 1075;
  }
  if (m == 0) return make(0, 0, negative);
  // value = m * 2^e = m * 5^p5 * 10^p10 with p5 = -e, p10 = e.
  int p5 = -e;
  int p10 = e;
  while (p5 > 0) {
    // Halving an even m while raising p10 uses up one factor of 5 exactly, because 5 * m = 10 * (m
    // / 2). For 0.5, m = 2^52 and e = -53: 52 halvings leave m = 1 and p10 = -1, and the last step
    // gives 5 * 10^-1.
    if ((m & 1) == 0) {
      m >>= 1;
      ++p10;
    } else if (m * 5 < kLimit) {
      m *= 5;
    } else {
      // No room is left for another factor of 5, so the lowest bit is given up to stay within 96
      // bits.
      m >>= 1;
      ++p10;
    }
    --p5;
  }
  while (p5 < 0) {
    if (((m >> 95) & 1) == 0) {
      m <<= 1;
      --p10;
    } else {
      // p10 and -p5 start equal and fall together, so the value here is m * 2^-p5 with bit 95 of m
      // set. That is at least 2^96 and cannot be represented.
      if (2 * p10 > -p5) return std::nullopt;
      m /= 5;
    }
    ++p5;
  }
  while (p10 > 0) {
    m *= 10;
    --p10;
    if (m >= kLimit) return std::nullopt;
  }
  while (p10 < -static_cast<int>(kMaxScale)) {
    Mantissa rem = m % 10;
    m /= 10;
    ++p10;
    // Values too small for 28 places end as a plain zero without a sign: -1e-40 gives 0.
    if (m == 0) return make(0, 0, false);
    if (rem >= 5) m += 1;
  }
  return make(m, static_cast<std::uint32_t>(-p10), negative);
}

// Flips the sign bit of zero as well, so a negative zero can exist; comparisons and the remainder
// code allow for it.
Decimal Decimal::operator-() const {
  Decimal d = *this;
  d.flags_ ^= 0x80000000u;
  return d;
}

Decimal Decimal::abs() const {
  Decimal d = *this;
  d.flags_ &= 0x7FFFFFFFu;
  return d;
}

std::optional<Decimal> Decimal::checked_add(const Decimal& rhs) const {
  return add_signed(*this, rhs, rhs.is_negative());
}

std::optional<Decimal> Decimal::checked_sub(const Decimal& rhs) const {
  return add_signed(*this, rhs, !rhs.is_negative());
}

// The scales add up to as much as 56, and fit() rounds back to 28. 1.5 * 1.5 is 225 at scale 2.
std::optional<Decimal> Decimal::checked_mul(const Decimal& rhs) const {
  U256 product = U256::mul(mantissa(), rhs.mantissa());
  return fit(product, scale() + rhs.scale(), false, is_negative() != rhs.is_negative());
}

std::optional<Decimal> Decimal::checked_div(const Decimal& rhs) const {
  if (rhs.is_zero()) return std::nullopt;
  const bool negative = is_negative() != rhs.is_negative();
  const U128 divisor = rhs.mantissa();
  U128 q = mantissa() / divisor;
  U128 r = mantissa() % divisor;
  // Digits of the quotient are produced one by one, starting at the ideal
  // scale, until the quotient is exact at a scale of at least 0, or one digit
  // past what can fit has been produced; fit() rounds from there.
  int s = static_cast<int>(scale()) - static_cast<int>(rhs.scale());
  const U128 stop = kLimit * 10;
  // A negative scale must be worked up to 0 even when the remainder is already zero. For 6 / 0.25,
  // s starts at -2 with q = 0 and r = 6; two steps give q = 2, then q = 24 with s = 0. For 1 / 3
  // the loop stops at s = 29, one digit more than fit() keeps.
  while (s < 0 || (r != 0 && s <= static_cast<int>(kMaxScale))) {
    if (q >= stop) break;
    r *= 10;
    q = q * 10 + r / divisor;
    r %= divisor;
    ++s;
  }
  // The quotient outgrew the mantissa before its integer part was complete, so it is too large.
  if (s < 0) return std::nullopt;
  return fit(U256(q), static_cast<std::uint32_t>(s), r != 0, negative);
}

std::optional<Decimal> Decimal::checked_rem(const Decimal& rhs) const {
  if (rhs.is_zero()) return std::nullopt;
  Aligned al = align(*this, rhs);
  U256 q, r;
  // Truncating remainder with the sign of the dividend: -7 and 3 give -1. An exact division of a
  // negative number yields a negative zero.
  U256::divmod(al.a, al.b, q, r);
  // |r| <= min(|a|, |b|) and one of the two is unscaled, so r fits.
  return fit(r, al.scale, false, is_negative());
}

std::optional<Decimal> Decimal::checked_div_euclid(const Decimal& rhs) const {
  if (rhs.is_zero()) return std::nullopt;
  Aligned al = align(*this, rhs);
  U256 q, r;
  U256::divmod(al.a, al.b, q, r);
  const bool negative = is_negative() != rhs.is_negative();
  std::optional<Decimal> quotient = fit(q, 0, false, negative && !q.is_zero());
  if (!quotient) return std::nullopt;
  // The remainder has the sign of the dividend.
  if (!r.is_zero() && is_negative()) {
    Decimal one = from_i64(1);
    return rhs.is_negative() ? quotient->checked_add(one) : quotient->checked_sub(one);
  }
  return quotient;
}

std::optional<Decimal> Decimal::checked_rem_euclid(const Decimal& rhs) const {
  std::optional<Decimal> r = checked_rem(rhs);
  if (!r) return std::nullopt;
  // The zero test matters because checked_rem() can return a negative zero, which would otherwise
  // become |rhs| instead of 0.
  if (r->is_negative() && !r->is_zero()) return r->checked_add(rhs.abs());
  return r;
}

// Square and multiply: for exponent 5, binary 101, the result is base * base^4. A negative
// exponent takes the reciprocal at the end, so it also gives none when the positive power
// overflows or is zero. Exponent 0 gives 1 for any base.
std::optional<Decimal> Decimal::checked_powi(std::int64_t exponent) const {
  std::uint64_t n = exponent < 0 ? std::uint64_t(-(exponent + 1)) + 1 : std::uint64_t(exponent);
  Decimal result = from_i64(1);
  Decimal base = *this;
  while (n > 0) {
    if (n & 1) {
      std::optional<Decimal> next = result.checked_mul(base);
      if (!next) return std::nullopt;
      result = *next;
    }
    n >>= 1;
    // Squares only while bits remain; one square more could overflow and fail a power whose result
    // fits.
    if (n > 0) {
      std::optional<Decimal> sq = base.checked_mul(base);
      if (!sq) return std::nullopt;
      base = *sq;
    }
  }
  if (exponent < 0) return from_i64(1).checked_div(result);
  return result;
}

std::optional<Decimal> Decimal::round(std::int32_t digits) const {
  const std::uint32_t s = scale();
  // Ties go away from zero here, unlike in fit(): 2.345 to two places is 234 remainder 5, hence
  // 2.35. If the number already has no more places than asked for, it is returned as is, without
  // added zeros.
  if (digits >= 0) {
    if (static_cast<std::uint32_t>(digits) >= s) return *this;
    U128 divisor = pow10(s - static_cast<std::uint32_t>(digits));
    U128 m = mantissa() / divisor;
    if ((mantissa() % divisor) * 2 >= divisor) m += 1;  // ties away from zero
    return make(m, static_cast<std::uint32_t>(digits), is_negative());
  }
  const std::uint64_t n = static_cast<std::uint64_t>(-static_cast<std::int64_t>(digits));
  if (s + n > kMaxScale) return make(0, 0, is_negative());
  U128 divisor = pow10(s + static_cast<std::uint32_t>(n));
  U128 m = mantissa() / divisor;
  if ((mantissa() % divisor) * 2 >= divisor) m += 1;
  // Puts the removed zeros back: 1250 with digits -2 is 12 remainder 50, rounded to 13, then 1300.
  // Rounding up can pass the largest value, which is why this goes through fit().
  return fit(U256::mul(m, pow10(static_cast<std::uint32_t>(n))), 0, false, is_negative());
}

Decimal Decimal::trunc() const {
  return make(mantissa() / pow10(scale()), 0, is_negative());
}

Decimal Decimal::floor() const {
  U128 p = pow10(scale());
  U128 m = mantissa() / p;
  // Truncation moves a negative number towards zero, so a fraction needs one more unit: -1.5
  // becomes -2. ceil() does the same for positive numbers.
  if (is_negative() && mantissa() % p != 0) m += 1;
  return make(m, 0, is_negative());
}

Decimal Decimal::ceil() const {
  U128 p = pow10(scale());
  U128 m = mantissa() / p;
  if (!is_negative() && mantissa() % p != 0) m += 1;
  return make(m, 0, is_negative());
}

Decimal Decimal::fract() const {
  return make(mantissa() % pow10(scale()), scale(), is_negative());
}

// Drops the fraction towards zero. The magnitude 2^63 is valid for negative numbers alone and is
// handled apart, since it has no positive 64-bit signed form.
std::optional<std::int64_t> Decimal::to_i64() const {
  U128 m = mantissa() / pow10(scale());
  constexpr U128 kMax = U128{1} << 63;
  if (is_negative()) {
    if (m > kMax) return std::nullopt;
    return m == kMax ? INT64_MIN : -static_cast<std::int64_t>(m);
  }
  if (m >= kMax) return std::nullopt;
  return static_cast<std::int64_t>(m);
}

double Decimal::to_f64() const {
  // The text is exact, and from_chars rounds it correctly.
  std::string text = to_text();
  double out = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

// Writes flags, low, middle and high word, each least significant byte first, so the bytes do not
// depend on the host. 1.25 starts with 00 00 02 00 7D. Equal values with different scales give
// different bytes.
std::array<std::uint8_t, 16> Decimal::serialize() const {
  std::array<std::uint8_t, 16> out{};
  const std::uint32_t words[4] = {flags_, lo_, mid_, hi_};
  for (int w = 0; w < 4; ++w) {
    for (int b = 0; b < 4; ++b) out[w * 4 + b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
  }
  return out;
}

// Collects the digits in reverse and keeps trailing zeros. For mantissa 5 at scale 2, padding
// gives three digits, read backwards as 0, 0, 5, and the point goes in after position 2: "0.05". A
// mantissa has at most 29 digits, well within the buffer.
std::string Decimal::to_text() const {
  char digits[40];
  int len = 0;
  U128 m = mantissa();
  do {
    digits[len++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  const int s = static_cast<int>(scale());
  while (len <= s) digits[len++] = '0';  // at least one digit before the point
  std::string out;
  out.reserve(static_cast<std::size_t>(len) + 2);
  if (is_negative()) out.push_back('-');
  for (int i = len - 1; i >= 0; --i) {
    out.push_back(digits[i]);
    if (i == s && s > 0) out.push_back('.');
  }
  return out;
}

std::string Decimal::display() const {
  std::string text = to_text();
  // The ASCII minus is replaced by a three-byte UTF-8 sequence, so this text is for display;
  // parse() does not accept it back.
  if (!text.empty() && text[0] == '-') text.replace(0, 1, "\xE2\x88\x92");
  return text;
}

bool operator==(const Decimal& a, const Decimal& b) {
  if (a.same_representation(b)) return true;
  return (a <=> b) == 0;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  // A negative zero is treated as non-negative, otherwise it would sort below zero.
  const bool a_neg = a.is_negative() && !a.is_zero();
  const bool b_neg = b.is_negative() && !b.is_zero();
  if (a_neg != b_neg) return a_neg ? std::strong_ordering::less : std::strong_ordering::greater;
  Aligned al = align(a, b);
  std::strong_ordering magnitude = al.a <=> al.b;
  // Among negative numbers the larger magnitude is the smaller value, so the order is reversed:
  // -1.5 and -1.25 align to 150 and 125, and the result is less.
  return a_neg ? 0 <=> magnitude : magnitude;
}

}  // namespace selvo::library
