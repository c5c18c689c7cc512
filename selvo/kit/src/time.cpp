/*
 * Gives the current date either from a clock read once or from a fixed date and time chosen by the
 * caller. Both end in the same step, which turns a count of seconds into a calendar date without a
 * time. A system time is shifted by the local zone or by a requested offset; a fixed one moves
 * only when an offset is given.
 */
#include "selvo/kit/time.hpp"
#include "selvo/utils/message_result.hpp"

#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

namespace selvo::kit {

struct Time::Clock {
  std::once_flag once;
  std::chrono::sys_seconds instant;

  // The first call reads the system time and later calls return that same instant, even across
  // threads, so dates cannot change halfway through a run that passes midnight.
  std::chrono::sys_seconds get() {
    std::call_once(once, [this] {
      instant = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    });
    return instant;
  }
};

namespace {

// The local time zone's offset from UTC at an instant.
std::chrono::seconds local_offset(std::chrono::sys_seconds instant) {
  const std::time_t t = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

std::optional<library::Datetime> date_of(std::chrono::sys_seconds moment) {
  // Flooring keeps instants before 1970 on their own day: one second before the epoch is
  // 1969-12-31, where truncation would give 1970-01-01.
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(moment)};
  const int year = static_cast<int>(date.year());
  if (year < -9999 || year > 9999) return std::nullopt;
  return library::Datetime::from_ymd(year, static_cast<int>(static_cast<unsigned>(date.month())),
                                     static_cast<int>(static_cast<unsigned>(date.day())));
}

}  // namespace

Time Time::system() {
  Time time;
  time.clock_ = std::make_shared<Clock>();
  return time;
}

utils::MessageResult<Time> Time::fixed(const library::Datetime& datetime) {
  if (!datetime.has_date()) return utils::Unexpected(std::string("fixed datetime must specify a date"));
  const std::chrono::year_month_day date{
      std::chrono::year(static_cast<int>(datetime.year().value_or(0))),
      std::chrono::month(static_cast<unsigned>(datetime.month().value_or(0))),
      std::chrono::day(static_cast<unsigned>(datetime.day().value_or(0)))};
  // Checked before the conversion to days, which would quietly turn 30 February into a day in
  // March.
  if (!date.ok()) return utils::Unexpected(std::string("provided fixed date is invalid"));
  Time time;
  time.fixed_date_ = std::chrono::sys_days(date);
  if (datetime.has_time()) {
    time.fixed_seconds_ = datetime.hour().value_or(0) * 3600 + datetime.minute().value_or(0) * 60 +
                          datetime.second().value_or(0);
  }
  return time;
}

std::optional<library::Datetime> Time::today(std::optional<library::TodayOffset> offset) const {
  std::chrono::sys_seconds base;
  if (fixed_date_) {
    base = std::chrono::sys_seconds(*fixed_date_) + std::chrono::seconds(fixed_seconds_);
  } else {
    base = clock_->get();
  }
  if (!offset) {
    if (!fixed_date_) base += local_offset(base);
    return date_of(base);
  }
  const double length =
      std::trunc(static_cast<double>(offset->seconds) + offset->nanoseconds / 1e9);
  // The fraction is already dropped, so 86399.9 seconds passes as 86399 while a full day either
  // way gives no date. The negated form also turns away NaN.
  if (!(length > -86400.0 && length < 86400.0)) return std::nullopt;
  return date_of(base + std::chrono::seconds(static_cast<std::int64_t>(length)));
}

}  // namespace selvo::kit
