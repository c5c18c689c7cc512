#pragma once
// The clock that answers today's date: the system clock, read once per
// value, or a date fixed in advance.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "selvo/library/foundations/datetime.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::kit {

class Time final {
 public:
  // The system clock; nothing is read until the first `today`.
  static Time system();
  // A fixed date and time of day (midnight for a date alone).
  static utils::MessageResult<Time> fixed(const library::Datetime& datetime);

  // Today's date: the local date without an offset, else the date of the
  // moment moved by the offset (UTC for the system clock). None for an
  // offset of a whole day or more, or a year outside -9999..9999.
  std::optional<library::Datetime> today(std::optional<library::TodayOffset> offset) const;

 private:
  struct Clock;
  Time() = default;

  std::shared_ptr<Clock> clock_;  // the system instant, read once
  std::optional<std::chrono::sys_days> fixed_date_;
  std::int64_t fixed_seconds_ = 0;  // since midnight
};

}  // namespace selvo::kit
