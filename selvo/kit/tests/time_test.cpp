/*
 * Checks how Time turns a stored or system instant and an optional offset into a calendar date. A
 * table drives the fixed times across day, year and range limits, and the other tests cover
 * incomplete datetimes and copies of the system clock.
 */
#include <gtest/gtest.h>

#include "selvo/kit/time.hpp"

namespace selvo::kit {
namespace time_test {

using library::Datetime;
using library::TodayOffset;

// Dereferences each result unchecked, so the arguments must form a valid date and time.
Time fixed(int y, int m, int d, int hh, int mm, int ss) {
  return *Time::fixed(Datetime::combine(*Datetime::from_ymd(y, m, d), *Datetime::from_hms(hh, mm, ss, 0)));
}

struct TodayCase {
  Time time;
  std::optional<TodayOffset> offset;
  std::optional<Datetime> expected;
};

// A whole day either way gives no date, while 86399 s still counts: 00:30 on the 10th becomes
// 00:29:59 on the 11th. With {-1800, -1} the seconds reach midnight exactly and the extra
// nanosecond does not move the date to the 9th. Passing the end of year 9999 gives no date.
TEST(Time, FixedWithOffsets) {
  const Time evening = fixed(2024, 3, 10, 23, 30, 0);
  const Time night = fixed(2024, 3, 10, 0, 30, 0);
  const TodayCase cases[] = {
      {evening, std::nullopt, Datetime::from_ymd(2024, 3, 10)},
      {evening, TodayOffset{3600, 0}, Datetime::from_ymd(2024, 3, 11)},
      {evening, TodayOffset{-3600, 0}, Datetime::from_ymd(2024, 3, 10)},
      {night, TodayOffset{-3600, 0}, Datetime::from_ymd(2024, 3, 9)},
      {evening, TodayOffset{86400, 0}, std::nullopt},
      {evening, TodayOffset{-86400, 0}, std::nullopt},
      {night, TodayOffset{86399, 999000000}, Datetime::from_ymd(2024, 3, 11)},
      {night, TodayOffset{-1800, -1}, Datetime::from_ymd(2024, 3, 10)},
      {fixed(2024, 12, 31, 23, 0, 0), TodayOffset{7200, 0}, Datetime::from_ymd(2025, 1, 1)},
      {fixed(9999, 12, 31, 23, 0, 0), TodayOffset{7200, 0}, std::nullopt},
  };
  for (const TodayCase& c : cases) EXPECT_EQ(c.time.today(c.offset), c.expected);
}

TEST(Time, FixedNeedsADate) {
  auto time_only = Time::fixed(*Datetime::from_hms(10, 0, 0, 0));
  ASSERT_FALSE(time_only.has_value());
  EXPECT_EQ(time_only.error(), "fixed datetime must specify a date");
  auto date_only = Time::fixed(*Datetime::from_ymd(2024, 3, 10));
  ASSERT_TRUE(date_only.has_value());
  // A date without a time counts from midnight, so one second back lands on the 9th.
  EXPECT_EQ(date_only->today(TodayOffset{-1, 0}), Datetime::from_ymd(2024, 3, 9));
}

TEST(Time, SystemClockIsReadOnce) {
  const Time clock = Time::system();
  const std::optional<Datetime> first = clock.today(TodayOffset{0, 0});
  ASSERT_TRUE(first.has_value());
  const Time copy = clock;  // shares the instant
  EXPECT_EQ(copy.today(TodayOffset{0, 0}), first);
  EXPECT_TRUE(clock.today(std::nullopt).has_value());
}

}  // namespace time_test
}  // namespace selvo::kit
