#include "selvo/library/foundations/datetime.hpp"

#include <array>
#include <limits>
#include <vector>

#include "foundations/datetime_format.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {

using utils::Expected;
using utils::unexpected;

namespace {

using i128 = __int128;

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr i128 kNanosPerDay = static_cast<i128>(kSecondsPerDay) * Duration::kNanosPerSecond;

constexpr bool is_leap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int month_length(std::int64_t year, int month) {
  constexpr std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : lengths[month - 1];
}

// Days before the first of each month in a common year.
constexpr std::array<int, 13> kCumulative{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

constexpr int ordinal_of(std::int64_t year, int month, int day) {
  return kCumulative[month - 1] + day + (month > 2 && is_leap(year) ? 1 : 0);
}

struct MonthDay {
  int month;
  int day;
};

MonthDay month_day(std::int64_t year, int ordinal) {
  const int leap = is_leap(year) ? 1 : 0;
  for (int month = 12; month >= 1; --month) {
    const int before = kCumulative[month - 1] + (month > 2 ? leap : 0);
    if (ordinal > before) return {month, ordinal - before};
  }
  return {1, ordinal};
}

// Days since 1970-01-01 of a proleptic Gregorian date, by 400-year eras.
constexpr std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month;
  int day;
};

constexpr Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// 1 = Monday .. 7 = Sunday; 1970-01-01 was a Thursday.
constexpr int weekday_of_days(std::int64_t days) {
  const std::int64_t from_thursday = ((days % 7) + 7) % 7;
  return static_cast<int>((from_thursday + 3) % 7) + 1;
}

constexpr int iso_weeks_in_year(std::int64_t year) {
  const int jan1 = weekday_of_days(days_from_civil(year, 1, 1));
  return jan1 == 4 || (jan1 == 3 && is_leap(year)) ? 53 : 52;
}

std::string missing_list(const std::vector<std::string_view>& names) {
  std::vector<std::string> ticked;
  for (std::string_view name : names) {
    std::string& tick = ticked.emplace_back(1, '`');
    tick.append(name).push_back('`');
  }
  if (ticked.size() == 1) return "the " + ticked[0] + " argument";
  std::string joined;
  for (std::size_t i = 0; i + 1 < ticked.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += ticked[i];
  }
  // Two names read "a and b"; longer lists keep the serial comma.
  return "the " + joined + (ticked.size() > 2 ? ", and " : " and ") + ticked.back() +
         " arguments";
}

const detail::FormatDescription& default_description(DatetimeKind kind) {
  const auto make = [](std::string_view pattern) {
    return std::move(*detail::parse_format(pattern));
  };
  static const detail::FormatDescription kDate = make("[year]-[month]-[day]");
  static const detail::FormatDescription kTime = make("[hour]:[minute]:[second]");
  static const detail::FormatDescription kBoth =
      make("[year]-[month]-[day] [hour]:[minute]:[second]");
  switch (kind) {
    case DatetimeKind::Date: return kDate;
    case DatetimeKind::Time: return kTime;
    case DatetimeKind::Datetime: break;
  }
  return kBoth;
}

// A fixed number of digits; nothing if any is missing.
std::optional<int> digits(std::string_view& text, std::size_t count) {
  if (text.size() < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(count);
  return value;
}

bool literal(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

std::optional<Datetime> toml_date(std::string_view& text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto year = digits(text, 4);
  if (!year || !literal(text, '-')) return std::nullopt;
  auto month = digits(text, 2);
  if (!month || !literal(text, '-')) return std::nullopt;
  auto day = digits(text, 2);
  if (!day) return std::nullopt;
  return Datetime::from_ymd(negative ? -*year : *year, *month, *day);
}

std::optional<Datetime> toml_time(std::string_view& text) {
  auto hour = digits(text, 2);
  if (!hour || !literal(text, ':')) return std::nullopt;
  auto minute = digits(text, 2);
  if (!minute || !literal(text, ':')) return std::nullopt;
  auto second = digits(text, 2);
  if (!second) return std::nullopt;
  return Datetime::from_hms(*hour, *minute, *second);
}

}  // namespace

std::string_view kind_name(DatetimeKind kind) {
  switch (kind) {
    case DatetimeKind::Date: return "date";
    case DatetimeKind::Time: return "time";
    case DatetimeKind::Datetime: break;
  }
  return "datetime";
}

utils::MessageResult<DisplayPattern> DisplayPattern::parse(std::string text) {
  SELVO_TRY(auto description, detail::parse_format(text));
  return DisplayPattern(std::move(text),
                        std::make_shared<const detail::FormatDescription>(std::move(description)));
}

utils::MessageResult<TodayOffset> TodayOffset::from_hours(std::int64_t hours) {
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 3600;
  if (hours > limit || hours < -limit) return unexpected(std::string("offset is too large"));
  return TodayOffset{hours * 3600, 0};
}

std::optional<Datetime> Datetime::from_ymd(std::int32_t year, int month, int day) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > month_length(year, month))
    return std::nullopt;
  Datetime date;
  date.kind_ = DatetimeKind::Date;
  date.year_ = year;
  date.leap_ = is_leap(year);
  date.ordinal_ = static_cast<std::uint16_t>(ordinal_of(year, month, day));
  return date;
}

std::optional<Datetime> Datetime::from_hms(int hour, int minute, int second,
                                           std::uint32_t nanosecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      nanosecond >= Duration::kNanosPerSecond)
    return std::nullopt;
  Datetime time;
  time.kind_ = DatetimeKind::Time;
  time.hour_ = static_cast<std::uint8_t>(hour);
  time.minute_ = static_cast<std::uint8_t>(minute);
  time.second_ = static_cast<std::uint8_t>(second);
  time.nanosecond_ = nanosecond;
  return time;
}

Datetime Datetime::combine(const Datetime& date, const Datetime& time) {
  Datetime both = date;
  both.kind_ = DatetimeKind::Datetime;
  both.hour_ = time.hour_;
  both.minute_ = time.minute_;
  both.second_ = time.second_;
  both.nanosecond_ = time.nanosecond_;
  return both;
}

Expected<Datetime, HintedString> Datetime::construct(const DatetimeArgs& args) {
  if (args.month && (*args.month < 1 || *args.month > 12))
    return unexpected(HintedString{"month is invalid", {}});

  std::optional<Datetime> time;
  {
    std::vector<std::string_view> missing;
    if (!args.hour) missing.push_back("hour");
    if (!args.minute) missing.push_back("minute");
    if (!args.second) missing.push_back("second");
    if (missing.empty()) {
      time = from_hms(*args.hour, *args.minute, *args.second);
      if (!time) return unexpected(HintedString{"time is invalid", {}});
    } else if (missing.size() < 3) {
      return unexpected(HintedString{"time is incomplete",
                                     {"add " + missing_list(missing) + " to get a valid time"}});
    }
  }

  std::optional<Datetime> date;
  {
    std::vector<std::string_view> missing;
    if (!args.year) missing.push_back("year");
    if (!args.month) missing.push_back("month");
    if (!args.day) missing.push_back("day");
    if (missing.empty()) {
      date = from_ymd(*args.year, *args.month, *args.day);
      if (!date) return unexpected(HintedString{"date is invalid", {}});
    } else if (missing.size() < 3) {
      return unexpected(HintedString{"date is incomplete",
                                     {"add " + missing_list(missing) + " to get a valid date"}});
    }
  }

  if (date && time) return combine(*date, *time);
  if (date) return *date;
  if (time) return *time;
  return unexpected(HintedString{
      "at least one of date or time must be fully specified",
      {"add the `hour`, `minute`, and `second` arguments to get a valid time",
       "add the `year`, `month`, and `day` arguments to get a valid date"}});
}

std::optional<Datetime> Datetime::from_toml_string(std::string_view text) {
  std::string_view rest = text;
  if (auto date = toml_date(rest)) {
    if (rest.empty()) return date;
    if (!literal(rest, 'T')) return std::nullopt;
    auto time = toml_time(rest);
    if (!time) return std::nullopt;
    literal(rest, 'Z');
    if (!rest.empty()) return std::nullopt;
    return combine(*date, *time);
  }
  rest = text;
  auto time = toml_time(rest);
  if (!time || !rest.empty()) return std::nullopt;
  return time;
}

utils::MessageResult<Datetime> Datetime::today(std::optional<TodayOffset> offset,
                                                const TodaySource& world) {
  std::optional<Datetime> date = world ? world(offset) : std::nullopt;
  if (!date || !date->has_date()) return unexpected(std::string("unable to get the current date"));
  Datetime result = *date;
  result.kind_ = DatetimeKind::Date;
  result.hour_ = result.minute_ = result.second_ = 0;
  result.nanosecond_ = 0;
  return result;
}

std::optional<std::int64_t> Datetime::year() const {
  if (!has_date()) return std::nullopt;
  return year_;
}

std::optional<std::int64_t> Datetime::month() const {
  if (!has_date()) return std::nullopt;
  return month_day(year_, ordinal_).month;
}

std::optional<std::int64_t> Datetime::day() const {
  if (!has_date()) return std::nullopt;
  return month_day(year_, ordinal_).day;
}

std::optional<std::int64_t> Datetime::weekday() const {
  if (!has_date()) return std::nullopt;
  const MonthDay md = month_day(year_, ordinal_);
  return weekday_of_days(days_from_civil(year_, md.month, md.day));
}

std::optional<std::int64_t> Datetime::ordinal() const {
  if (!has_date()) return std::nullopt;
  return ordinal_;
}

std::optional<std::int64_t> Datetime::hour() const {
  if (!has_time()) return std::nullopt;
  return hour_;
}

std::optional<std::int64_t> Datetime::minute() const {
  if (!has_time()) return std::nullopt;
  return minute_;
}

std::optional<std::int64_t> Datetime::second() const {
  if (!has_time()) return std::nullopt;
  return second_;
}

utils::MessageResult<std::string> Datetime::display(const DisplayPattern* pattern) const {
  detail::FormatInput input;
  input.has_date = has_date();
  input.has_time = has_time();
  if (has_date()) {
    const MonthDay md = month_day(year_, ordinal_);
    input.year = year_;
    input.month = static_cast<std::uint8_t>(md.month);
    input.day = static_cast<std::uint8_t>(md.day);
    input.ordinal = ordinal_;
    const int weekday = weekday_of_days(days_from_civil(year_, md.month, md.day));
    input.weekday = static_cast<std::uint8_t>(weekday);
    // The ISO week holds the week's Thursday; its year may be a neighbour.
    int week = (ordinal_ - weekday + 10) / 7;
    std::int32_t iso_year = year_;
    if (week < 1) {
      iso_year = year_ - 1;
      week = iso_weeks_in_year(iso_year);
    } else if (week > iso_weeks_in_year(year_)) {
      iso_year = year_ + 1;
      week = 1;
    }
    input.iso_year = iso_year;
    input.iso_week = static_cast<std::uint8_t>(week);
  }
  if (has_time()) {
    input.hour = hour_;
    input.minute = minute_;
    input.second = second_;
    input.nanosecond = nanosecond_;
  }
  const detail::FormatDescription& description =
      pattern ? pattern->description() : default_description(kind_);
  std::string bytes;
  auto done = detail::format_items(description.items, input, bytes);
  if (!done) {
    if (done.error().failure == detail::FormatFailure::InvalidComponent)
      return unexpected("invalid component '" + done.error().component + "'");
    return unexpected(std::string("failed to format datetime (insufficient information)"));
  }
  return utils::utf8::to_valid(bytes);
}

namespace {

// Days since the epoch and nanoseconds into the day.
struct Instant {
  std::int64_t days;
  i128 nanos;
};

i128 time_nanos(std::uint8_t h, std::uint8_t m, std::uint8_t s, std::uint32_t ns) {
  return (static_cast<i128>(h) * 3600 + m * 60 + s) * Duration::kNanosPerSecond + ns;
}

i128 duration_nanos(Duration d) {
  return static_cast<i128>(d.whole_seconds()) * Duration::kNanosPerSecond + d.subsec_nanoseconds();
}

}  // namespace

std::optional<Datetime> Datetime::checked_add(Duration duration) const {
  const i128 delta = duration_nanos(duration);
  const i128 tod = time_nanos(hour_, minute_, second_, nanosecond_);
  auto split_time = [](i128 nanos_of_day) {
    const std::int64_t n = static_cast<std::int64_t>(nanos_of_day);
    const std::int64_t secs = n / Duration::kNanosPerSecond;
    return *from_hms(static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                     static_cast<int>(secs % 60),
                     static_cast<std::uint32_t>(n % Duration::kNanosPerSecond));
  };
  if (kind_ == DatetimeKind::Time) {
    i128 moved = (tod + delta) % kNanosPerDay;
    if (moved < 0) moved += kNanosPerDay;
    return split_time(moved);
  }
  const MonthDay md = month_day(year_, ordinal_);
  const i128 total = static_cast<i128>(days_from_civil(year_, md.month, md.day)) * kNanosPerDay +
                     tod + delta;
  i128 days = total / kNanosPerDay;
  i128 rest = total % kNanosPerDay;
  if (rest < 0) {
    rest += kNanosPerDay;
    days -= 1;
  }
  constexpr std::int64_t min_days = days_from_civil(kMinYear, 1, 1);
  constexpr std::int64_t max_days = days_from_civil(kMaxYear, 12, 31);
  if (days < min_days || days > max_days) return std::nullopt;
  const Civil civil = civil_from_days(static_cast<std::int64_t>(days));
  Datetime date = *from_ymd(static_cast<std::int32_t>(civil.year), civil.month, civil.day);
  // A date moved by whole days stays a date.
  if (kind_ == DatetimeKind::Date && rest == 0) return date;
  return combine(date, split_time(rest));
}

std::optional<Datetime> Datetime::checked_sub(Duration duration) const {
  if (auto negated = duration.checked_neg()) return checked_add(*negated);
  // Only the most negative duration has no negation. It moves any date out of
  // range; a time moves by 2^63 seconds, added in two steps.
  if (kind_ != DatetimeKind::Time) return std::nullopt;
  auto once = checked_add(Duration::from_seconds(std::numeric_limits<std::int64_t>::max()));
  return once ? once->checked_add(Duration::from_seconds(1)) : std::nullopt;
}

utils::MessageResult<Duration> Datetime::difference(const Datetime& other) const {
  if (kind_ != other.kind_)
    return unexpected("cannot subtract " + std::string(kind_name(other.kind_)) + " from " +
                      std::string(kind_name(kind_)));
  i128 diff = 0;
  if (has_date()) {
    const MonthDay a = month_day(year_, ordinal_);
    const MonthDay b = month_day(other.year_, other.ordinal_);
    diff += static_cast<i128>(days_from_civil(year_, a.month, a.day) -
                              days_from_civil(other.year_, b.month, b.day)) *
            kNanosPerDay;
  }
  if (has_time())
    diff += time_nanos(hour_, minute_, second_, nanosecond_) -
            time_nanos(other.hour_, other.minute_, other.second_, other.nanosecond_);
  // Dates span under 2e4 years, so the difference always fits.
  return *Duration::from_parts(static_cast<std::int64_t>(diff / Duration::kNanosPerSecond),
                               static_cast<std::int64_t>(diff % Duration::kNanosPerSecond));
}

std::optional<std::strong_ordering> Datetime::compare(const Datetime& other) const {
  if (kind_ != other.kind_) return std::nullopt;
  if (has_date()) {
    if (auto c = year_ <=> other.year_; c != 0) return c;
    if (auto c = ordinal_ <=> other.ordinal_; c != 0) return c;
  }
  if (has_time()) {
    if (auto c = time_nanos(hour_, minute_, second_, nanosecond_) <=>
                 time_nanos(other.hour_, other.minute_, other.second_, other.nanosecond_);
        c != 0)
      return c;
  }
  return std::strong_ordering::equal;
}

std::string repr(const Datetime& datetime) {
  std::vector<std::string> parts;
  auto add = [&](const char* name, std::optional<std::int64_t> value) {
    if (value) parts.push_back(std::string(name) + ": " + std::to_string(*value));
  };
  add("year", datetime.year());
  add("month", datetime.month());
  add("day", datetime.day());
  add("hour", datetime.hour());
  add("minute", datetime.minute());
  add("second", datetime.second());
  return "datetime" + format_array_like(parts, false);
}

}  // namespace selvo::library
