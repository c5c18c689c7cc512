#pragma once
// The duration: a signed span of time in whole seconds and nanoseconds.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "selvo/utils/hash.hpp"

namespace selvo::library {

class Duration final {
 public:
  static constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

  // The zero duration.
  constexpr Duration() = default;

  // Normalises a span so that the nanoseconds stay under one second in
  // magnitude and share the sign of the seconds. Absent when the seconds
  // overflow signed 64 bits.
  static std::optional<Duration> from_parts(std::int64_t seconds, std::int64_t nanoseconds);
  static constexpr Duration from_seconds(std::int64_t seconds) { return Duration(seconds, 0); }
  // A span of seconds as a float, rounded to the nearest nanosecond. Absent
  // for NaN or a value beyond signed 64-bit seconds.
  static std::optional<Duration> from_seconds_f64(double seconds);

  // The weeks, days, hours, minutes and seconds of the constructor.
  struct Parts {
    std::int64_t weeks = 0;
    std::int64_t days = 0;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    friend bool operator==(const Parts&, const Parts&) = default;
  };

  // The constructor's total; absent when it does not fit signed 64-bit seconds.
  static std::optional<Duration> construct(const Parts& parts);

  std::int64_t whole_seconds() const { return seconds_; }
  // Signed, |nanoseconds| < 1e9, same sign as the seconds when both are set.
  std::int32_t subsec_nanoseconds() const { return nanoseconds_; }
  bool is_zero() const { return seconds_ == 0 && nanoseconds_ == 0; }

  // The total length in each unit, as the accessors give it.
  double seconds() const;
  double minutes() const { return seconds() / 60.0; }
  double hours() const { return seconds() / 3600.0; }
  double days() const { return seconds() / 86400.0; }
  double weeks() const { return seconds() / 604800.0; }

  // Splits into parts truncated toward zero, each with the duration's sign;
  // a nanosecond part is dropped.
  Parts decompose() const;

  // Checked arithmetic: absent on overflow (or NaN for the float forms). The
  // caller refuses a zero divisor before dividing.
  std::optional<Duration> checked_add(Duration other) const;
  std::optional<Duration> checked_sub(Duration other) const;
  std::optional<Duration> checked_neg() const;
  std::optional<Duration> checked_mul(double factor) const;
  std::optional<Duration> checked_div(double divisor) const;
  // Left total seconds over right total seconds.
  double div(Duration other) const { return seconds() / other.seconds(); }

  friend bool operator==(const Duration&, const Duration&) = default;
  friend std::strong_ordering operator<=>(const Duration& a, const Duration& b) {
    if (auto c = a.seconds_ <=> b.seconds_; c != 0) return c;
    return a.nanoseconds_ <=> b.nanoseconds_;
  }

  friend void hash_into(utils::StableHasher& hasher, const Duration& d) {
    utils::hash_fields(hasher, d.seconds_, d.nanoseconds_);
  }

 private:
  constexpr Duration(std::int64_t seconds, std::int32_t nanoseconds)
      : seconds_(seconds), nanoseconds_(nanoseconds) {}

  std::int64_t seconds_ = 0;
  std::int32_t nanoseconds_ = 0;
};

// "duration(minutes: 1, seconds: 30)"; the zero duration is "duration()".
std::string repr(const Duration& duration);

}  // namespace selvo::library
