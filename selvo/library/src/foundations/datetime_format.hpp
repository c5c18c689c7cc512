#pragma once
// The format-description language of display patterns: its parsed form, the
// parser and the formatter.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library::detail {

enum class Padding : std::uint8_t { Zero, Space, None };

enum class ComponentName : std::uint8_t {
  Day, Month, Ordinal, Weekday, WeekNumber, Year, Hour, Minute, Period, Second, Subsecond,
  OffsetHour, OffsetMinute, OffsetSecond, Ignore, UnixTimestamp, End,
};

// One bracketed component with its modifiers; fields a component does not
// use keep their defaults.
struct Component {
  ComponentName name = ComponentName::Day;
  Padding padding = Padding::Zero;
  enum class MonthRepr : std::uint8_t { Numerical, Long, Short } month_repr = MonthRepr::Numerical;
  enum class WeekdayRepr : std::uint8_t { Long, Short, Sunday, Monday } weekday_repr =
      WeekdayRepr::Long;
  bool one_indexed = true;
  enum class WeekRepr : std::uint8_t { Iso, Sunday, Monday } week_repr = WeekRepr::Iso;
  enum class YearRepr : std::uint8_t { Full, LastTwo } year_repr = YearRepr::Full;
  bool iso_week_base = false;
  bool sign_mandatory = false;
  bool twelve_hour = false;
  bool upper_case = true;
  bool case_sensitive = true;
  // Subsecond digits, 1 to 9; 0 means "one or more".
  std::uint8_t digits = 0;
  enum class Precision : std::uint8_t { Second, Millisecond, Microsecond, Nanosecond }
      precision = Precision::Second;
  std::uint16_t count = 0;
};

struct FormatItem;
using FormatItems = std::vector<FormatItem>;

struct FormatItem {
  enum class Type : std::uint8_t { Literal, Component, Optional, First } type = Type::Literal;
  std::string literal;
  Component component;
  // Optional: exactly one; First: one or more.
  std::vector<FormatItems> nested;
};

struct FormatDescription {
  FormatItems items;
};

// Parses a pattern; the error is the user-facing message.
utils::MessageResult<FormatDescription> parse_format(std::string_view pattern);

// What formatting needs of a datetime.
struct FormatInput {
  bool has_date = false;
  bool has_time = false;
  std::int32_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint16_t ordinal = 0;
  std::uint8_t weekday = 0;  // 1 = Monday .. 7 = Sunday
  std::int32_t iso_year = 0;
  std::uint8_t iso_week = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint32_t nanosecond = 0;
};

enum class FormatFailure : std::uint8_t { InsufficientInformation, InvalidComponent };

struct FormatError {
  FormatFailure failure = FormatFailure::InsufficientInformation;
  std::string component;
};

// Appends the formatted bytes to `out`.
utils::Expected<void, FormatError> format_items(const FormatItems& items, const FormatInput& input,
                                                std::string& out);

}  // namespace selvo::library::detail
