#include "selvo/library/foundations/native.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/int.hpp"

namespace selvo::library {
namespace native_test {

using testing::describe;
using testing::int_value;
using testing::make_args;
using testing::str_value;

Value seven() { return Value::from_int(7); }

constexpr OptionalPositionalOr<std::int64_t> kCount{"count", "How many.", &seven};
constexpr Named<std::int64_t> kLimit{"limit", "At most."};
constexpr NamedOr<std::int64_t> kStep{"step", "How far.", &seven};
constexpr Variadic<std::int64_t> kRest{"rest", "Further numbers."};

// Every case takes out one parameter and shows what the body would get.
TEST(NativeTake, OptionalPositionalDefaultIsHonoured) {
  struct Case {
    std::vector<testing::ArgSpec> args;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "7"},
      {{{"", int_value(3), 10}}, "3"},
      {{{"count", int_value(3), 10}}, "7"},
      {{{"", str_value("a"), 10}}, "expected integer, found string @ 10"},
  };
  for (const Case& c : cases) {
    Args args = make_args(c.args);
    auto taken = take(args, kCount);
    EXPECT_EQ(taken.has_value() ? std::to_string(taken.value()) : describe(taken), c.expected);
  }
}

TEST(NativeTake, SpannedNamedPointsAtTheLastValueOrTheCall) {
  Args given = make_args({{"limit", int_value(1), 10}, {"", int_value(9), 11}, {"limit", int_value(2), 12}});
  auto limit = take_spanned(given, kLimit);
  ASSERT_TRUE(limit.has_value());
  EXPECT_EQ(limit.value().v, 2);
  EXPECT_EQ(limit.value().span, testing::span(12));
  EXPECT_EQ(given.size(), 1U);

  Args absent = make_args({{"", int_value(9), 11}}, 5);
  auto step = take_spanned(absent, kStep);
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(step.value().v, 7);
  EXPECT_EQ(step.value().span, testing::span(5));
}

TEST(NativeTake, SpannedVariadicKeepsSpansAndReportsEveryFailure) {
  Args good = make_args({{"", int_value(1), 10}, {"name", int_value(5), 11}, {"", int_value(2), 12}});
  auto rest = take_spanned(good, kRest);
  ASSERT_TRUE(rest.has_value());
  ASSERT_EQ(rest.value().size(), 2U);
  EXPECT_EQ(rest.value()[1].v, 2);
  EXPECT_EQ(rest.value()[1].span, testing::span(12));
  EXPECT_EQ(good.size(), 1U);

  Args bad = make_args({{"", str_value("a"), 10}, {"", int_value(1), 11}, {"", str_value("b"), 12}});
  EXPECT_EQ(describe(take_spanned(bad, kRest)),
            "expected integer, found string @ 10 ;; expected integer, found string @ 12");
}

// The documented parameters of a function with a live list are the ones
// its body reads: `range`'s step is declared with the cast that rejects zero.
TEST(NativeRecords, RangeDeclaresWhatItReads) {
  const std::vector<NativeParamInfo>& params = kArrayRange.param_infos();
  ASSERT_EQ(params.size(), 4U);
  EXPECT_EQ(params[0].name, "start");
  EXPECT_FALSE(params[0].required);
  ASSERT_NE(params[0].default_value, nullptr);
  EXPECT_EQ(params[0].default_value(), Value::from_int(0));
  EXPECT_EQ(params[3].name, "step");
  EXPECT_EQ(params[3].input, FromValue<NonZeroI64>::info());
  ASSERT_NE(params[3].default_value, nullptr);
  EXPECT_TRUE(FromValue<NonZeroI64>::cast(params[3].default_value()).has_value());
}

}  // namespace native_test
}  // namespace selvo::library
