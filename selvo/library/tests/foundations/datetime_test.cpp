/*
 * Checks dates, times and their combination through construction, display, arithmetic, comparison,
 * TOML parsing and the current date. Small builders make valid values, and most tests run tables
 * of inputs against exact texts, so the wording of messages is fixed here as well. A pattern is
 * parsed first and only then applied to a value, and the two steps fail in different ways, which
 * have separate tests. Which parts a value has decides nearly everything: what it can display,
 * what it can be compared with or subtracted from, and what kind an addition returns.
 */
#include "selvo/library/foundations/datetime.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvo::library {
namespace datetime_test {

// These builders dereference the result without a check, so they may only be given dates and times
// that exist. Invalid input is tested through construct, from_ymd and from_hms directly.
Datetime date(int y, int m, int d) { return *Datetime::from_ymd(y, m, d); }
Datetime time(int h, int m, int s) { return *Datetime::from_hms(h, m, s); }
Datetime both(int y, int mo, int d, int h, int mi, int s) {
  return Datetime::combine(date(y, mo, d), time(h, mi, s));
}
Duration seconds(std::int64_t s) { return Duration::from_seconds(s); }

// The prefix tells which step failed: "pattern error" for a pattern that does not parse, "format
// error" for one that parses but asks for something the value lacks.
std::string show(const Datetime& dt, const std::string& pattern) {
  auto parsed = DisplayPattern::parse(pattern);
  if (!parsed) return "pattern error: " + parsed.error().str();
  // The pattern is passed by pointer; calling display without one selects the default form for the
  // value's kind.
  auto shown = dt.display(&*parsed);
  return shown ? *shown : "format error: " + shown.error().str();
}

TEST(Datetime, ConstructorChecks) {
  struct Case {
    DatetimeArgs args;
    std::string message;
    std::vector<std::string> hints;
  };
  // Fields left out of a row are absent, not zero, so {.hour = 12} is an incomplete time while
  // hour 0 with minute 60 is a complete but invalid one. A month outside 1 to 12 has its own
  // message; a bad day or a year beyond 9999 in either direction makes the date invalid. Second 60
  // is refused, so leap seconds cannot be written. Hints list only the missing arguments, and with
  // nothing given there is one hint for each part.
  const std::vector<Case> cases = {
      {{.year = 2023, .month = 2, .day = 29}, "date is invalid", {}},
      {{.year = 2024, .month = 13, .day = 1}, "month is invalid", {}},
      {{.year = 2024, .month = 0, .day = 1}, "month is invalid", {}},
      {{.year = 2024, .month = 1, .day = 0}, "date is invalid", {}},
      {{.year = 2024, .month = 4, .day = 31}, "date is invalid", {}},
      {{.year = 10000, .month = 1, .day = 1}, "date is invalid", {}},
      {{.year = -10000, .month = 1, .day = 1}, "date is invalid", {}},
      {{.hour = 24, .minute = 0, .second = 0}, "time is invalid", {}},
      {{.hour = 0, .minute = 60, .second = 0}, "time is invalid", {}},
      {{.hour = 0, .minute = 0, .second = 60}, "time is invalid", {}},
      {{.hour = 12},
       "time is incomplete",
       {"add the `minute` and `second` arguments to get a valid time"}},
      {{.minute = 1, .second = 2},
       "time is incomplete",
       {"add the `hour` argument to get a valid time"}},
      {{.year = 2024, .hour = 1, .minute = 2, .second = 3},
       "date is incomplete",
       {"add the `month` and `day` arguments to get a valid date"}},
      {{.month = 1, .day = 2}, "date is incomplete", {"add the `year` argument to get a valid date"}},
      // With both parts incomplete, the time is reported.
      {{.year = 2024, .hour = 1},
       "time is incomplete",
       {"add the `minute` and `second` arguments to get a valid time"}},
      {{},
       "at least one of date or time must be fully specified",
       {"add the `hour`, `minute`, and `second` arguments to get a valid time",
        "add the `year`, `month`, and `day` arguments to get a valid date"}},
  };
  for (const Case& c : cases) {
    auto result = Datetime::construct(c.args);
    // The error is read right after this, so a case that unexpectedly succeeds has to stop the
    // test here.
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().hints, c.hints) << c.message;
  }
}

TEST(Datetime, ConstructorKinds) {
  auto leap = Datetime::construct({.year = 2024, .month = 2, .day = 29});
  ASSERT_TRUE(leap.has_value());
  // The kind follows from which parts were given: three date fields make a date, three time fields
  // a time, and all six a datetime.
  EXPECT_EQ(leap->kind(), DatetimeKind::Date);
  EXPECT_EQ(*leap, date(2024, 2, 29));
  EXPECT_EQ(Datetime::construct({.hour = 1, .minute = 2, .second = 3})->kind(),
            DatetimeKind::Time);
  auto full = Datetime::construct(
      {.year = 0, .month = 2, .day = 29, .hour = 23, .minute = 59, .second = 59});
  ASSERT_TRUE(full.has_value());  // year 0 is a leap year
  EXPECT_EQ(full->kind(), DatetimeKind::Datetime);
  // Both ends of the year range are included; the table above shows that one year further is
  // refused.
  EXPECT_TRUE(Datetime::construct({.year = -9999, .month = 1, .day = 1}).has_value());
  EXPECT_TRUE(Datetime::construct({.year = 9999, .month = 12, .day = 31}).has_value());
  // Century years are leap years only when 400 divides them, so 1900 has no 29 February and 2000
  // has one.
  EXPECT_FALSE(Datetime::from_ymd(1900, 2, 29).has_value());
  EXPECT_TRUE(Datetime::from_ymd(2000, 2, 29).has_value());
}

TEST(Datetime, Accessors) {
  Datetime d = date(2024, 1, 1);
  // Weekdays run from 1 for Monday to 7 for Sunday, and the day of the year starts at 1. 1 January
  // 2024 was a Monday, so both are 1 here.
  EXPECT_EQ(d.weekday(), 1);
  EXPECT_EQ(d.ordinal(), 1);
  EXPECT_EQ(date(2024, 12, 31).ordinal(), 366);
  EXPECT_EQ(date(2023, 12, 31).ordinal(), 365);
  EXPECT_EQ(date(2024, 3, 10).weekday(), 7);
  EXPECT_EQ(date(1970, 1, 1).weekday(), 4);
  // Year 0 exists between -1 and 1, and the calendar rules run backwards unchanged, which makes
  // the last day of year -1 a Friday.
  EXPECT_EQ(date(-1, 12, 31).weekday(), 5);
  EXPECT_EQ(date(2024, 7, 15).month(), 7);
  EXPECT_EQ(date(2024, 7, 15).day(), 15);
  // A part the value does not have reads as nothing and not as zero, so a plain date cannot be
  // mistaken for midnight.
  EXPECT_EQ(d.hour(), std::nullopt);
  EXPECT_EQ(d.second(), std::nullopt);
  Datetime t = time(9, 5, 3);
  EXPECT_EQ(t.year(), std::nullopt);
  EXPECT_EQ(t.weekday(), std::nullopt);
  EXPECT_EQ(t.ordinal(), std::nullopt);
  EXPECT_EQ(t.minute(), 5);
  Datetime b = both(2025, 3, 7, 13, 14, 15);
  EXPECT_EQ(b.year(), 2025);
  EXPECT_EQ(b.hour(), 13);
  // Whole seconds only.
  Datetime fractional = *time(1, 0, 0).checked_add(*seconds(3).checked_mul(0.5));
  // Half of three seconds is 1.5 seconds, so the sum is 01:00:01.5. The second is cut to 1, and
  // the rest is kept as 500,000,000 nanoseconds.
  EXPECT_EQ(fractional.second(), 1);
  EXPECT_EQ(fractional.nanosecond(), 500'000'000u);
}

TEST(Datetime, DefaultDisplay) {
  EXPECT_EQ(*time(9, 5, 3).display(), "09:05:03");
  // Years are padded to four digits, and the minus sign of a negative year comes on top of them,
  // giving -0042.
  EXPECT_EQ(*date(42, 1, 1).display(), "0042-01-01");
  EXPECT_EQ(*date(2025, 3, 7).display(), "2025-03-07");
  EXPECT_EQ(*date(-42, 1, 1).display(), "-0042-01-01");
  EXPECT_EQ(*both(2025, 3, 7, 0, 0, 0).display(), "2025-03-07 00:00:00");
}

TEST(Datetime, DisplayPatterns) {
  struct Case {
    Datetime value;
    const char* pattern;
    const char* expected;
  };
  const Datetime d = date(2024, 3, 5);  // a Tuesday
  const Datetime t = time(15, 4, 9);
  const Datetime b = both(2021, 1, 3, 0, 7, 0);  // a Sunday in ISO week 53 of 2020
  // 5 March 2024 is day 31 + 29 + 5 = 65. Its Sunday-based week is 09, since days before the first
  // Sunday, 7 January, are week 0; Monday-based and ISO weeks both give 10. 3 January 2021 is the
  // first Sunday but comes before the first Monday, hence 01 and 00, and its ISO week still
  // belongs to 2020, so the year needs base:iso_week to match. An optional part that cannot be
  // filled prints nothing, and first takes the earliest alternative that can.
  const Case cases[] = {
      {d, "[year]/[month]/[day]", "2024/03/05"},
      {d, "[day padding:none].[month padding:space].", "5. 3."},
      {d, "[month repr:long] [day padding:none], [year]", "March 5, 2024"},
      {d, "[month repr:short]", "Mar"},
      {d, "[year repr:last_two]", "24"},
      {d, "[year sign:mandatory]", "+2024"},
      {date(7, 1, 1), "[year padding:space]|[year padding:none]", "   7|7"},
      {date(-7, 1, 1), "[year]|[year repr:last_two]", "-0007|-07"},
      {d, "[weekday]", "Tuesday"},
      {d, "[weekday repr:short]", "Tue"},
      {d, "[weekday repr:monday] [weekday repr:sunday]", "2 3"},
      {d, "[weekday repr:monday one_indexed:false] [weekday repr:sunday one_indexed:false]",
       "1 2"},
      {d, "[ordinal]", "065"},
      {d, "[week_number] [week_number repr:sunday] [week_number repr:monday]", "10 09 10"},
      {b, "[year base:iso_week]-W[week_number repr:iso]", "2020-W53"},
      {b, "[week_number repr:ISO]", "53"},
      {b, "[week_number repr:sunday] [week_number repr:monday]", "01 00"},
      {date(2024, 12, 30), "[year base:iso_week] [week_number]", "2025 01"},
      {t, "[hour]:[minute]:[second]", "15:04:09"},
      {t, "[hour repr:12 padding:none] [period] [period case:lower]", "3 PM pm"},
      {time(0, 30, 0), "[hour repr:12]:[minute] [period]", "12:30 AM"},
      {t, "[hour padding:space]h", "15h"},
      {time(5, 0, 0), "[hour padding:space]h", " 5h"},
      {t, "[subsecond] [subsecond digits:3]", "0 000"},
      {t, "\\[[hour]\\] \\\\", "[15] \\"},
      {t, "a ] b", "a ] b"},
      {d, "[optional [at [hour]]]", ""},
      {b, "[optional [at [hour]]]", "at 00"},
      {d, "[first [[hour]] [[day]]]", "05"},
      {t, "[first [[hour]] [[day]]]", "15"},
      {t, "[ignore count:3][end]x", "x"},
      {t, "[ hour ]", "15"},
      {t, "[period case_sensitive:false]", "PM"},
  };
  // The pattern labels a failure because the same few values are used in many rows.
  for (const Case& c : cases) EXPECT_EQ(show(c.value, c.pattern), c.expected) << c.pattern;
}

// These patterns are all well formed, so the failure comes only when a value is applied. Offsets
// and timestamps cannot be filled even from a full date and time. A first component whose
// alternatives all fail is an error, while optional would print nothing.
TEST(Datetime, DisplayFailures) {
  const char* insufficient = "format error: failed to format datetime (insufficient information)";
  EXPECT_EQ(show(date(2024, 1, 1), "[hour]"), insufficient);
  EXPECT_EQ(show(time(1, 2, 3), "[day]"), insufficient);
  EXPECT_EQ(show(time(1, 2, 3), "[offset_hour]"), insufficient);
  EXPECT_EQ(show(both(2024, 1, 1, 0, 0, 0), "[unix_timestamp]"), insufficient);
  EXPECT_EQ(show(time(1, 2, 3), "[first [[day]] [[month]]]"), insufficient);
}

TEST(Datetime, PatternParseErrors) {
  struct Case {
    const char* pattern;
    const char* message;
  };
  // Indexes count from 0 and point at the offending piece. In [year repr:huge] the name takes 1 to
  // 4, repr starts at 6 and its value at 11, so a bad value reports 11 while an unknown modifier
  // name reports 6. With nested brackets the innermost one left open is reported: [optional [day
  // names index 10, but once the inner bracket is closed it is the outer one at 0.
  const Case cases[] = {
      {"[year", "missing closing bracket for bracket at index 0"},
      {"ab [month repr:long", "missing closing bracket for bracket at index 3"},
      {"[foo]", "invalid component name 'foo' at index 1"},
      {"x[ bar]", "invalid component name 'bar' at index 3"},
      {"[year repr:huge]", "invalid modifier 'huge' at index 11"},
      {"[year pad:zero]", "invalid modifier 'pad' at index 6"},
      {"[year zero]", "invalid modifier 'zero' at index 6"},
      {"[year :zero]", "invalid modifier '' at index 6"},
      {"[year padding:]", "invalid modifier '' at index 14"},
      {"[day repr:long]", "invalid modifier 'repr' at index 5"},
      {"[year [day]]", "invalid modifier '[' at index 6"},
      {"[]", "expected component name at index 0"},
      {"[ ]", "expected component name at index 1"},
      {"[ignore]", "missing required modifier count for component at index 0"},
      {"[ignore count:0]", "invalid modifier '0' at index 14"},
      {"a\\b", "expected valid escape sequence at index 1"},
      {"a\\", "expected valid escape sequence at index 1"},
      {"[optional[day]]", "expected whitespace before nested format description at index 9"},
      {"[optional day]", "expected nested format description at index 10"},
      {"[first ]", "expected nested format description at index 7"},
      {"[optional [day] [month]]",
       "more than one nested format description is not supported in `optional` components at "
       "index 16"},
      {"[optional [day]", "missing closing bracket for bracket at index 0"},
      {"[optional [day", "missing closing bracket for bracket at index 10"},
  };
  for (const Case& c : cases) {
    auto parsed = DisplayPattern::parse(c.pattern);
    // The parse must have failed before its error is read in the next check.
    ASSERT_FALSE(parsed.has_value()) << c.pattern;
    EXPECT_EQ(parsed.error(), c.message) << c.pattern;
  }
}

TEST(Datetime, Representation) {
  // The representation is written as a constructor call, so numbers are not padded as they are in
  // display. With three fields it stays on one line; all six are spread over lines with a trailing
  // comma.
  EXPECT_EQ(repr(date(2025, 3, 7)), "datetime(year: 2025, month: 3, day: 7)");
  EXPECT_EQ(repr(date(-5, 3, 7)), "datetime(year: -5, month: 3, day: 7)");
  EXPECT_EQ(repr(time(9, 5, 3)), "datetime(hour: 9, minute: 5, second: 3)");
  EXPECT_EQ(repr(both(2025, 3, 7, 9, 5, 3)),
            "datetime(\n  year: 2025,\n  month: 3,\n  day: 7,\n  hour: 9,\n  minute: 5,\n"
            "  second: 3,\n)");
}

TEST(Datetime, ArithmeticWithDurations) {
  // A bare time wraps around midnight in both directions and drops whole days: taking three days
  // and one second from 00:00:00 gives 23:59:59.
  EXPECT_EQ(*time(23, 30, 0).checked_add(seconds(3600)), time(0, 30, 0));
  EXPECT_EQ(*time(0, 30, 0).checked_sub(seconds(3600)), time(23, 30, 0));
  EXPECT_EQ(*time(0, 0, 0).checked_sub(seconds(86400 * 3 + 1)), time(23, 59, 59));
  // A date counts from its midnight. Adding 36 hours to 28 February 2024 lands at noon on the
  // 29th, so the result gains a time; adding 48 hours lands exactly on 1 March and stays a date.
  EXPECT_EQ(*date(2024, 2, 28).checked_add(seconds(36 * 3600)), both(2024, 2, 29, 12, 0, 0));
  EXPECT_EQ(*date(2024, 2, 28).checked_add(seconds(48 * 3600)), date(2024, 3, 1));
  EXPECT_EQ(*date(2024, 1, 1).checked_add(seconds(3600)), both(2024, 1, 1, 1, 0, 0));
  EXPECT_EQ(*date(2024, 1, 1).checked_sub(seconds(1)), both(2023, 12, 31, 23, 59, 59));
  EXPECT_EQ(*both(2023, 12, 31, 23, 0, 0).checked_add(seconds(7200)), both(2024, 1, 1, 1, 0, 0));
  EXPECT_EQ(*both(2024, 1, 1, 1, 0, 0).checked_sub(seconds(3600)), both(2024, 1, 1, 0, 0, 0));
  // A datetime keeps its kind even when the result falls on midnight, unlike a date moved by whole
  // days.
  EXPECT_EQ(both(2024, 1, 1, 1, 0, 0).checked_sub(seconds(3600))->kind(), DatetimeKind::Datetime);
  EXPECT_EQ(*date(-1, 12, 31).checked_add(seconds(86400)), date(0, 1, 1));
  // Leaving the year range has no result.
  EXPECT_FALSE(date(9999, 12, 31).checked_add(seconds(86400)).has_value());
  EXPECT_FALSE(date(-9999, 1, 1).checked_sub(seconds(1)).has_value());
  // The extreme durations must end in no result and not in overflow. INT64_MIN is the harder one,
  // because its negation does not fit in 64 bits.
  EXPECT_FALSE(date(2024, 1, 1).checked_add(Duration::from_seconds(INT64_MAX)).has_value());
  EXPECT_FALSE(date(2024, 1, 1).checked_sub(Duration::from_seconds(INT64_MIN)).has_value());
  // The same duration works for a bare time, since whole days drop out and only the remainder
  // within one day matters.
  EXPECT_TRUE(time(0, 0, 0).checked_sub(Duration::from_seconds(INT64_MIN)).has_value());
}

TEST(Datetime, Differences) {
  EXPECT_EQ(*date(2024, 3, 8).difference(date(2024, 3, 1)), seconds(604800));
  EXPECT_EQ(*date(2024, 3, 1).difference(date(2024, 3, 8)), seconds(-604800));
  // The difference of two times is signed and does not wrap: from 23:00 to 01:00 is minus 22
  // hours, not plus two, although adding a duration does wrap.
  EXPECT_EQ(*time(1, 0, 0).difference(time(23, 0, 0)), seconds(-22 * 3600));
  EXPECT_EQ(*both(2024, 1, 2, 0, 0, 1).difference(both(2024, 1, 1, 23, 0, 0)), seconds(3601));
  // The range covers 19,999 years: 19,999 × 365 days plus 4,849 leap days is 7,304,484 days, and
  // the distance from first to last is one less. The LL suffix keeps the product from overflowing
  // a 32-bit int.
  EXPECT_EQ(*date(9999, 12, 31).difference(date(-9999, 1, 1)),
            seconds(7304483LL * 86400));
  Duration half = *seconds(1).checked_mul(0.5);
  Datetime later = *both(2024, 1, 1, 0, 0, 0).checked_add(half);
  Duration diff = *both(2024, 1, 1, 0, 0, 1).difference(later);
  EXPECT_EQ(diff, half);
  Duration back = *later.difference(both(2024, 1, 1, 0, 0, 1));
  // A negative difference shorter than a second has 0 whole seconds, which cannot carry a sign, so
  // the nanoseconds must be negative themselves.
  EXPECT_EQ(back.whole_seconds(), 0);
  EXPECT_EQ(back.subsec_nanoseconds(), -500'000'000);
  // Subtraction needs two values of the same kind. The message names the argument first and the
  // receiver second, and even a datetime and a date do not mix.
  auto mixed = date(2024, 1, 1).difference(time(1, 0, 0));
  ASSERT_FALSE(mixed.has_value());
  EXPECT_EQ(mixed.error(), "cannot subtract time from date");
  EXPECT_EQ(both(2024, 1, 1, 0, 0, 0).difference(date(2024, 1, 1)).error(),
            "cannot subtract date from datetime");
}

TEST(Datetime, EqualityAndOrdering) {
  EXPECT_EQ(date(2024, 1, 1), date(2024, 1, 1));
  // A date and midnight of that date differ in kind, so they are not equal.
  EXPECT_NE(date(2024, 1, 1), both(2024, 1, 1, 0, 0, 0));
  EXPECT_EQ(date(2024, 1, 1).compare(date(2024, 1, 2)), std::strong_ordering::less);
  EXPECT_EQ(date(2025, 1, 1).compare(date(2024, 12, 31)), std::strong_ordering::greater);
  EXPECT_EQ(time(1, 0, 0).compare(time(0, 59, 59)), std::strong_ordering::greater);
  // The date decides before the time does: 02:00 on the 1st comes before 01:00 on the 2nd.
  EXPECT_EQ(both(2024, 1, 1, 2, 0, 0).compare(both(2024, 1, 2, 1, 0, 0)),
            std::strong_ordering::less);
  // Values of different kinds have no order at all, which is reported as an empty result and not
  // as equal.
  EXPECT_EQ(date(2024, 1, 1).compare(time(0, 0, 0)), std::nullopt);
}

TEST(Datetime, TomlStrings) {
  // A trailing Z is accepted and dropped, so this gives the same value as the string without it.
  EXPECT_EQ(Datetime::from_toml_string("1979-05-27T07:32:00Z"), both(1979, 5, 27, 7, 32, 0));
  EXPECT_EQ(Datetime::from_toml_string("1979-05-27T07:32:00"), both(1979, 5, 27, 7, 32, 0));
  EXPECT_EQ(Datetime::from_toml_string("1979-05-27"), date(1979, 5, 27));
  EXPECT_EQ(Datetime::from_toml_string("07:32:00"), time(7, 32, 0));
  // Offsets other than Z, fractions of a second, a space in place of T, shortened fields and
  // missing seconds are all refused, as are dates and times that do not exist. None of them is
  // rounded or partly read.
  for (const char* rejected :
       {"1979-05-27T07:32:00-08:00", "1979-05-27T07:32:00.5", "1979-02-30", "24:00:00",
        "1979-05-27 07:32:00", "79-05-27", "1979-5-27", "", "1979-05-27T", "07:32"})
    EXPECT_EQ(Datetime::from_toml_string(rejected), std::nullopt) << rejected;
}

TEST(Datetime, Today) {
  std::optional<TodayOffset> seen;
  // This stands in for the clock: it records the offset it was asked for, returns a fixed moment,
  // and has no answer for offsets of a full day or more in either direction.
  auto world = [&](std::optional<TodayOffset> offset) -> std::optional<Datetime> {
    seen = offset;
    if (offset && (offset->seconds >= 86400 || offset->seconds <= -86400)) return std::nullopt;
    return both(2025, 3, 7, 10, 0, 0);
  };
  auto local = Datetime::today(std::nullopt, world);
  ASSERT_TRUE(local.has_value());
  // The clock answers with 10:00:00 as well, but the result is only the date.
  EXPECT_EQ(*local, date(2025, 3, 7));
  EXPECT_EQ(seen, std::nullopt);
  EXPECT_TRUE(Datetime::today(*TodayOffset::from_hours(-5), world).has_value());
  // Five hours west is -5 × 3600 = -18000 seconds, and it must reach the clock unchanged.
  EXPECT_EQ(seen, (TodayOffset{-18000, 0}));
  // 24 hours are 86400 seconds, which can be expressed as an offset but which the clock above
  // declines; that missing answer becomes the error.
  EXPECT_EQ(Datetime::today(*TodayOffset::from_hours(24), world).error(),
            "unable to get the current date");
  // Here the conversion itself fails: that many hours times 3600 does not fit in 64 bits, so no
  // offset is made and no clock is asked.
  EXPECT_FALSE(TodayOffset::from_hours(INT64_MAX / 1000).has_value());
  // Half of 90 seconds is exactly 45, so the second field of the offset stays 0.
  EXPECT_EQ(TodayOffset::from_duration(*seconds(90).checked_mul(0.5)), (TodayOffset{45, 0}));
}

}  // namespace datetime_test
}  // namespace selvo::library
