/*
 * Implements a time span held as whole seconds plus a nanosecond remainder. Arithmetic on seconds
 * runs in 128 bits and is narrowed only after a range check, so a result that does not fit is an
 * empty optional and not a wrapped number. Sums and float conversions end in from_parts, which
 * restores the shared sign of the two fields. Scaling goes through double instead and is therefore
 * approximate.
 */
#include "selvo/library/foundations/duration.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {

namespace {

using i128 = __int128;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

}  // namespace

// Carries whole seconds out of the nanoseconds, then makes both fields agree in sign. For 2 s and
// -500000000 ns, one second is borrowed, giving 1 s and 500000000 ns. With zero seconds the
// remainder keeps its own sign.
std::optional<Duration> Duration::from_parts(std::int64_t seconds, std::int64_t nanoseconds) {
  i128 s = static_cast<i128>(seconds) + nanoseconds / kNanosPerSecond;
  std::int64_t ns = nanoseconds % kNanosPerSecond;
  if (s > 0 && ns < 0) {
    s -= 1;
    ns += kNanosPerSecond;
  } else if (s < 0 && ns > 0) {
    s += 1;
    ns -= kNanosPerSecond;
  }
  if (s > kMax || s < kMin) return std::nullopt;
  return Duration(static_cast<std::int64_t>(s), static_cast<std::int32_t>(ns));
}

std::optional<Duration> Duration::from_seconds_f64(double seconds) {
  if (std::isnan(seconds)) return std::nullopt;
  // 2^63 is exactly representable; anything at or beyond it cannot fit.
  constexpr double limit = 9223372036854775808.0;
  // Must come before the casts below, since converting an out-of-range double to an integer is
  // undefined. Infinities are rejected here too.
  if (!(seconds < limit) || !(seconds >= -limit)) return std::nullopt;
  double whole = std::trunc(seconds);
  // Rounding can reach a full second: 0.9999999999 gives 1000000000 ns, which from_parts carries
  // into 1 s.
  double nanos = std::round((seconds - whole) * 1e9);
  if (whole == -limit && nanos < 0) return std::nullopt;
  return from_parts(static_cast<std::int64_t>(whole), static_cast<std::int64_t>(nanos));
}

// Parts may have mixed signs, and only their total has to fit: 1 day and -24 hours make zero.
std::optional<Duration> Duration::construct(const Parts& parts) {
  i128 total = static_cast<i128>(parts.seconds) + static_cast<i128>(parts.minutes) * 60 +
               static_cast<i128>(parts.hours) * 3600 + static_cast<i128>(parts.days) * 86400 +
               static_cast<i128>(parts.weeks) * 604800;
  if (total > kMax || total < kMin) return std::nullopt;
  return Duration(static_cast<std::int64_t>(total), 0);
}

// A double holds integers exactly only up to 2^53, so larger second counts lose precision here.
double Duration::seconds() const {
  return static_cast<double>(seconds_) + static_cast<double>(nanoseconds_) / 1e9;
}

// Division truncates toward zero, so all parts share the sign of the duration: -90 s becomes -1
// minute and -30 seconds. Nanoseconds are not represented in the parts.
Duration::Parts Duration::decompose() const {
  Parts parts;
  std::int64_t rest = seconds_;
  parts.weeks = rest / 604800;
  rest %= 604800;
  parts.days = rest / 86400;
  rest %= 86400;
  parts.hours = rest / 3600;
  rest %= 3600;
  parts.minutes = rest / 60;
  parts.seconds = rest % 60;
  return parts;
}

std::optional<Duration> Duration::checked_add(Duration other) const {
  i128 s = static_cast<i128>(seconds_) + other.seconds_;
  if (s > kMax || s < kMin) {
    // The nanosecond carry may still bring the sum back into range.
    std::int64_t ns = std::int64_t{nanoseconds_} + other.nanoseconds_;
    i128 adjusted = s + ns / kNanosPerSecond;
    if (adjusted > kMax || adjusted < kMin) return std::nullopt;
    return from_parts(static_cast<std::int64_t>(adjusted), ns % kNanosPerSecond);
  }
  // The nanosecond sum may exceed a second or oppose the seconds in sign; from_parts settles both.
  // For 5 s plus -1.5 s it receives 4 s and -500000000 ns and returns 3.5 s.
  return from_parts(static_cast<std::int64_t>(s), std::int64_t{nanoseconds_} + other.nanoseconds_);
}

std::optional<Duration> Duration::checked_neg() const {
  // The smallest 64-bit integer has no positive counterpart, so negating it would overflow.
  if (seconds_ == kMin) return std::nullopt;
  return Duration(-seconds_, -nanoseconds_);
}

std::optional<Duration> Duration::checked_sub(Duration other) const {
  if (other.seconds_ == kMin) {
    // -other does not fit, but the difference may.
    i128 s = static_cast<i128>(seconds_) - other.seconds_;
    std::int64_t ns = std::int64_t{nanoseconds_} - other.nanoseconds_;
    s += ns / kNanosPerSecond;
    if (s > kMax || s < kMin) return std::nullopt;
    return from_parts(static_cast<std::int64_t>(s), ns % kNanosPerSecond);
  }
  return checked_add(Duration(-other.seconds_, -other.nanoseconds_));
}

std::optional<Duration> Duration::checked_mul(double factor) const {
  return from_seconds_f64(seconds() * factor);
}

// A zero divisor needs no check of its own: the quotient is infinite or NaN, and from_seconds_f64
// turns both into an empty result.
std::optional<Duration> Duration::checked_div(double divisor) const {
  return from_seconds_f64(seconds() / divisor);
}

// Zero parts are left out and the rest run from weeks down to seconds, so 90 s lists minutes: 1
// and seconds: 30.
std::string repr(const Duration& duration) {
  Duration::Parts parts = duration.decompose();
  std::vector<std::string> items;
  auto add = [&](const char* name, std::int64_t value) {
    if (value != 0) items.push_back(std::string(name) + ": " + std::to_string(value));
  };
  add("weeks", parts.weeks);
  add("days", parts.days);
  add("hours", parts.hours);
  add("minutes", parts.minutes);
  add("seconds", parts.seconds);
  return "duration" + format_array_like(items, false);
}

}  // namespace selvo::library
