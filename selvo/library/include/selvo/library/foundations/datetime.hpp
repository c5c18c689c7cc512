#pragma once
// The datetime: a date of the proleptic Gregorian calendar (years -9999 to
// 9999), a time of day, or both; without a time zone. Also the display
// patterns that format it.

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/ordered_map.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::library {

class Value;

namespace detail {
struct FormatDescription;
}

enum class DatetimeKind : std::uint8_t { Date, Time, Datetime };

// "date", "time" or "datetime", as messages name the kinds.
std::string_view kind_name(DatetimeKind kind);

// A display pattern as the user wrote it, with its parsed form. Parsing
// happens when the argument is cast, so a bad pattern fails before anything
// is formatted.
class DisplayPattern final {
 public:
  // The error is the message for the pattern ("invalid component name
  // 'foo' at index 1", ...).
  static utils::MessageResult<DisplayPattern> parse(std::string text);

  const std::string& text() const { return text_; }
  const detail::FormatDescription& description() const { return *description_; }

  friend bool operator==(const DisplayPattern& a, const DisplayPattern& b) {
    return a.text_ == b.text_;
  }

 private:
  DisplayPattern(std::string text, std::shared_ptr<const detail::FormatDescription> description)
      : text_(std::move(text)), description_(std::move(description)) {}

  std::string text_;
  std::shared_ptr<const detail::FormatDescription> description_;
};

// The named arguments of the constructor, already cast to their ranges.
struct DatetimeArgs {
  std::optional<std::int32_t> year = std::nullopt;
  std::optional<std::uint8_t> month = std::nullopt;
  std::optional<std::uint8_t> day = std::nullopt;
  std::optional<std::uint8_t> hour = std::nullopt;
  std::optional<std::uint8_t> minute = std::nullopt;
  std::optional<std::uint8_t> second = std::nullopt;
};

// The offset argument of today's date: a signed span.
struct TodayOffset {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;

  // n hours; fails when n × 3600 does not fit signed 64-bit seconds.
  static utils::MessageResult<TodayOffset> from_hours(std::int64_t hours);
  static TodayOffset from_duration(Duration duration) {
    return {duration.whole_seconds(), duration.subsec_nanoseconds()};
  }
  friend bool operator==(const TodayOffset&, const TodayOffset&) = default;
};

class Datetime final {
 public:
  static constexpr std::int32_t kMinYear = -9999;
  static constexpr std::int32_t kMaxYear = 9999;
  // The single key of the dictionary by which the TOML reader hands over a
  // datetime.
  static constexpr std::string_view kTomlKey = "$__toml_private_datetime";

  // The constructor with its checks and messages.
  static utils::Expected<Datetime, HintedString> construct(const DatetimeArgs& args);

  // A date, or nothing when the three make no valid date in the range.
  static std::optional<Datetime> from_ymd(std::int32_t year, int month, int day);
  // A time of day, or nothing when out of range.
  static std::optional<Datetime> from_hms(int hour, int minute, int second,
                                          std::uint32_t nanosecond = 0);
  // A date and a time together; both must be of those kinds.
  static Datetime combine(const Datetime& date, const Datetime& time);
  // The text of a TOML datetime: YYYY-MM-DDTHH:MM:SS with or without a final
  // Z, YYYY-MM-DD or HH:MM:SS; nothing for any other text.
  static std::optional<Datetime> from_toml_string(std::string_view text);
  // The datetime of a dictionary that the TOML reader made for one: exactly
  // the entry `kTomlKey` with a string that `from_toml_string` reads; nothing
  // for any other dictionary.
  static std::optional<Datetime> from_toml_dict(
      const utils::OrderedMap<utils::SharedString, Value>& dict);

  // Asks `world` for today's date, local without an offset, else the UTC date
  // moved by the offset. The world answers nothing when it cannot tell.
  using TodaySource = std::function<std::optional<Datetime>(std::optional<TodayOffset>)>;
  static utils::MessageResult<Datetime> today(std::optional<TodayOffset> offset,
                                                      const TodaySource& world);

  DatetimeKind kind() const { return kind_; }
  bool has_date() const { return kind_ != DatetimeKind::Time; }
  bool has_time() const { return kind_ != DatetimeKind::Date; }

  // Date accessors: nothing for a time.
  std::optional<std::int64_t> year() const;
  std::optional<std::int64_t> month() const;
  std::optional<std::int64_t> day() const;
  std::optional<std::int64_t> weekday() const;  // 1 = Monday .. 7 = Sunday
  std::optional<std::int64_t> ordinal() const;  // 1 .. 366
  // Time accessors: nothing for a date.
  std::optional<std::int64_t> hour() const;
  std::optional<std::int64_t> minute() const;
  std::optional<std::int64_t> second() const;
  std::uint32_t nanosecond() const { return nanosecond_; }

  // Formats with `pattern`, or the kind's default pattern when null.
  utils::MessageResult<std::string> display(const DisplayPattern* pattern = nullptr) const;

  // Moves by a duration. Nothing when the result leaves the year range.
  std::optional<Datetime> checked_add(Duration duration) const;
  std::optional<Datetime> checked_sub(Duration duration) const;
  // this - other; both must be of one kind ("cannot subtract time from date").
  utils::MessageResult<Duration> difference(const Datetime& other) const;

  // Chronological within one kind; nothing across kinds.
  std::optional<std::strong_ordering> compare(const Datetime& other) const;
  friend bool operator==(const Datetime&, const Datetime&) = default;

  // The kind, then the stored fields of the date and of the time.
  friend void hash_into(utils::StableHasher& hasher, const Datetime& dt) {
    utils::hash_into(hasher, dt.kind_);
    if (dt.has_date()) utils::hash_fields(hasher, dt.year_, dt.leap_, dt.ordinal_);
    if (dt.has_time()) utils::hash_fields(hasher, dt.hour_, dt.minute_, dt.second_, dt.nanosecond_);
  }

 private:
  Datetime() = default;

  DatetimeKind kind_ = DatetimeKind::Date;
  bool leap_ = false;
  std::uint8_t hour_ = 0;
  std::uint8_t minute_ = 0;
  std::uint8_t second_ = 0;
  std::uint16_t ordinal_ = 0;
  std::int32_t year_ = 0;
  std::uint32_t nanosecond_ = 0;
};

// "datetime(year: 2025, month: 3, day: 7)"; a nanosecond part is not shown.
std::string repr(const Datetime& datetime);

}  // namespace selvo::library
