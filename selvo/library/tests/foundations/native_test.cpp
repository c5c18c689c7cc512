/*
 * Checks how a native function's parameters are read out of the arguments of a call. The first
 * tests build an argument list by hand, take one parameter out of it with its descriptor, and look
 * at the value, the span and what is left in the list. One test compares the published parameter
 * records of `range` with the casts they declare. The last runs whole glue functions twice, once
 * over an argument list and once over bare positional values, and expects the same outcome text
 * from both.
 */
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

// The descriptors below store the address of this function, and a default is made by calling it.
// No case that can fall back on it passes a 7 itself, so a 7 in a result can only be the default.
Value seven() { return Value::from_int(7); }

constexpr OptionalPositionalOr<std::int64_t> kCount{"count", "How many.", &seven};
constexpr Named<std::int64_t> kLimit{"limit", "At most."};
constexpr NamedOr<std::int64_t> kStep{"step", "How far.", &seven};
constexpr Variadic<std::int64_t> kRest{"rest", "Further numbers."};

// Every case takes out one parameter and shows what the body would get.
TEST(NativeTake, OptionalPositionalDefaultIsHonoured) {
  struct Case {
    // An entry is name, value and span number; an entry with an empty name is positional.
    std::vector<testing::ArgSpec> args;
    std::string expected;
  };
  // In the third row `count` is given by name. That does not fill a positional parameter, so the
  // default 7 comes back instead of 3.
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
  // The later `limit` wins, so the value is 2 with span 12.
  Args given = make_args({{"limit", int_value(1), 10}, {"", int_value(9), 11}, {"limit", int_value(2), 12}});
  auto limit = take_spanned(given, kLimit);
  ASSERT_TRUE(limit.has_value());
  EXPECT_EQ(limit.value().v, 2);
  EXPECT_EQ(limit.value().span, testing::span(12));
  // Both `limit` entries were removed, not just the winning one; only the positional 9 remains of
  // the three.
  EXPECT_EQ(given.size(), 1U);

  // The 5 is the span of the call, which a default reports because it has no argument to point at.
  Args absent = make_args({{"", int_value(9), 11}}, 5);
  auto step = take_spanned(absent, kStep);
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(step.value().v, 7);
  EXPECT_EQ(step.value().span, testing::span(5));
}

TEST(NativeTake, SpannedVariadicKeepsSpansAndReportsEveryFailure) {
  // The named entry in the middle is skipped and stays in the list, so the result holds 1 and 2
  // and one argument remains.
  Args good = make_args({{"", int_value(1), 10}, {"name", int_value(5), 11}, {"", int_value(2), 12}});
  auto rest = take_spanned(good, kRest);
  ASSERT_TRUE(rest.has_value());
  ASSERT_EQ(rest.value().size(), 2U);
  EXPECT_EQ(rest.value()[1].v, 2);
  EXPECT_EQ(rest.value()[1].span, testing::span(12));
  EXPECT_EQ(good.size(), 1U);

  Args bad = make_args({{"", str_value("a"), 10}, {"", int_value(1), 11}, {"", str_value("b"), 12}});
  // A failed cast does not end the take: the errors at 10 and 12 are both collected, around the
  // good value at 11.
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
  // The default has to pass the same cast as a given step, which a default of zero would not.
  EXPECT_TRUE(FromValue<NonZeroI64>::cast(params[3].default_value()).has_value());
}

// A glue over every kind of parameter, as the generator writes one, whose
// body shows what it was given: the same template serves an argument list
// and a call's positional values.
constexpr Positional<std::int64_t> kFirst{"first", "The first."};

// The order of the takes matters: the variadic takes every positional value still there, so it
// comes after `first` and `count`. With 1, 2, 3, 4 at spans 10 to 13, `first` is 1@10, `count` is
// 2, and 3@12 and 4@13 are the rest.
template <class A>
DiagResult<Value> every_kind_glue(Engine& engine, const Context& context, A& args) {
  (void)engine;
  (void)context;
  SELVO_TRY(auto first, take_spanned(args, kFirst));
  SELVO_TRY(auto count, take(args, kCount));
  SELVO_TRY(auto limit, take_spanned(args, kLimit));
  SELVO_TRY(auto step, take(args, kStep));
  SELVO_TRY(auto rest, take_spanned(args, kRest));
  // Must follow the last take, since whatever is still in `args` here is reported as unexpected.
  SELVO_CHECK(finish_call(args));
  std::string out = std::to_string(first.v) + "@" + std::to_string(first.span.number()) + " " +
                    std::to_string(count) + " " + (limit.v ? "limit" : "none") + "@" +
                    std::to_string(limit.span.number()) + " " + std::to_string(step);
  for (const Spanned<std::int64_t>& item : rest) {
    out += " " + std::to_string(item.v) + "@" + std::to_string(item.span.number());
  }
  return Value::from_str(Str(out));
}

// With no variadic to absorb them, surplus values reach `finish_call`.
template <class A>
DiagResult<Value> one_glue(Engine& engine, const Context& context, A& args) {
  (void)engine;
  (void)context;
  SELVO_TRY(auto first, take(args, kFirst));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(first);
}

constinit const NativeFuncData kEveryKind{
    .call = &every_kind_glue<Args>,
    .call_positional = &every_kind_glue<PositionalArgs>,
    .name = "every-kind",
};
constinit const NativeFuncData kOne{
    .call = &one_glue<Args>,
    .call_positional = &one_glue<PositionalArgs>,
    .name = "one",
};
// A record without positional glue: its positional values become a list.
constinit const NativeFuncData kOneListOnly{.call = &one_glue<Args>, .name = "one"};

// Positional values taken from the values themselves give what the same
// values give as an argument list: values, defaults, casts, missing and
// surplus arguments, each with its span.
TEST(NativePositional, TakesWhatTheListTakes) {
  struct Case {
    const NativeFuncData* record;
    std::vector<Value> values;
    std::string outcome;
  };
  const Value a = str_value("a");
  const Case cases[] = {
      {&kEveryKind, {int_value(1)}, "\"1@10 7 none@3 7\""},
      {&kEveryKind, {int_value(1), int_value(2)}, "\"1@10 2 none@3 7\""},
      {&kEveryKind, {int_value(1), int_value(2), int_value(3), int_value(4)},
       "\"1@10 2 none@3 7 3@12 4@13\""},
      {&kEveryKind, {}, "missing argument: first @ 3"},
      {&kEveryKind, {a}, "expected integer, found string @ 10"},
      {&kEveryKind, {int_value(1), a}, "expected integer, found string @ 11"},
      {&kEveryKind, {int_value(1), int_value(2), a, int_value(4), a},
       "expected integer, found string @ 12 ;; expected integer, found string @ 14"},
      {&kOne, {int_value(5)}, "5"},
      {&kOne, {int_value(5), int_value(6), int_value(7)}, "unexpected argument @ 1011"},
      {&kOne, {a, int_value(6)}, "expected integer, found string @ 10"},
      {&kOneListOnly, {int_value(5)}, "5"},
      {&kOneListOnly, {int_value(5), int_value(6)}, "unexpected argument @ 1011"},
  };
  for (const Case& c : cases) {
    std::vector<testing::ArgSpec> specs;
    std::vector<PositionalArg> items;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      // The value has span 10 + i and the argument around it 1010 + i, so the text shows which was
      // used: a bad cast of the second value points at 11, a surplus second argument at 1011.
      const std::uint64_t at = 10 + i;
      specs.push_back({"", c.values[i], at});
      items.push_back(PositionalArg{testing::span(at + 1000), {c.values[i], testing::span(at)}});
    }
    testing::TestEngine t;
    const DiagResult<Value> listed = testing::call_native(*c.record, std::move(specs));
    // The call span is 3, as the expected texts `none@3` and `first @ 3` require of both routes.
    const DiagResult<Value> positional = Func(*c.record).call_positional(
        t.engine, t.context, PositionalArgs(testing::span(3), items));
    EXPECT_EQ(testing::outcome(listed), c.outcome) << c.record->name << " " << c.values.size();
    EXPECT_EQ(testing::outcome(positional), c.outcome) << c.record->name << " " << c.values.size();
  }
}

}  // namespace native_test
}  // namespace selvo::library
