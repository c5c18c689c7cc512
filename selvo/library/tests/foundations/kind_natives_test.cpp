// The constructors and methods of datetimes, durations, versions, symbols,
// labels and paths through the real call path, and the casts behind them.

#include "selvo/library/foundations/kind_natives.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "fake_world.hpp"

namespace selvo::library {
namespace kind_natives_test {

using testing::ArgSpec;
using testing::describe;
using testing::make_args;

using testing::outcome;

// Calls a native function; "repr of the result" or "message @ span | hint".
std::string call(const NativeFuncData& data, std::vector<ArgSpec> args) {
  // The numbers after "@" in the expected texts follow from this call: 3 is the call itself, a
  // value has the number given in its ArgSpec, and a whole argument has that number plus 1000, so
  // an unexpected argument given 10 is reported at 1010.
  return outcome(testing::call_native(data, std::move(args)));
}

// Looks a method up in the type's scope and returns its native data by reference, so that a case
// can keep the address. The name must be bound there to a native function, since the binding and
// the function are both dereferenced.
const NativeFuncData& method(Type type, std::string_view name) {
  const Binding* binding = type_scope(type).get(name);
  EXPECT_NE(binding, nullptr) << name;
  return *value_as_func(binding->value)->native();
}

// Keeps the scope's own iteration order, so comparing the result checks the order of the bindings
// as well as their names.
std::vector<std::string> scope_names(Type type) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(type)) names.push_back(name.str());
  return names;
}

Value i(std::int64_t v) { return Value::from_int(v); }
Value s(std::string_view v) { return Value::from_str(Str(v)); }
Value arr(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }
// The optional is dereferenced, so the parts must form a real date. The value has no time part,
// which the cases that ask a date for its hour rely on.
Value date(std::int32_t y, int m, int d) { return Value::from_datetime(*Datetime::from_ymd(y, m, d)); }
Value time_of_day(int h, int m, int sec) { return Value::from_datetime(*Datetime::from_hms(h, m, sec)); }

// One call and its expected text. The function is pointed to, not owned, and an empty name in an
// ArgSpec makes the argument positional.
struct Case {
  const NativeFuncData* function;
  std::vector<ArgSpec> args;
  std::string expected;
};

// A mismatch does not end the loop, so one run shows all failing cases. The printed number is the
// zero-based position in the list.
void run(const std::vector<Case>& cases) {
  for (std::size_t n = 0; n < cases.size(); ++n) {
    EXPECT_EQ(call(*cases[n].function, cases[n].args), cases[n].expected)
        << cases[n].function->name << " case " << n;
  }
}

TEST(KindNatives, TypesHaveTheirConstructorsAndScopes) {
  for (Kind kind : {Kind::Datetime, Kind::Duration, Kind::Version, Kind::Symbol, Kind::Label}) {
    auto constructor = type_constructor(Type::of(kind));
    // Ends the test when there is no constructor, because the next line dereferences it.
    ASSERT_TRUE(constructor.has_value()) << Type::of(kind).short_name();
    EXPECT_EQ(constructor->name(), Type::of(kind).short_name());
  }
  EXPECT_EQ(type_constructor(path_type())->name(), "path");
  EXPECT_EQ(scope_names(Type::of(Kind::Datetime)),
            (std::vector<std::string>{"today", "display", "year", "month", "weekday", "day", "hour",
                                      "minute", "second", "ordinal"}));
  EXPECT_EQ(scope_names(Type::of(Kind::Duration)),
            (std::vector<std::string>{"seconds", "minutes", "hours", "days", "weeks"}));
  EXPECT_EQ(scope_names(Type::of(Kind::Version)), (std::vector<std::string>{"at"}));
  // Types without methods still have a scope, only an empty one, so type_scope can return a
  // reference for them too.
  EXPECT_TRUE(scope_names(Type::of(Kind::Symbol)).empty());
  EXPECT_TRUE(scope_names(path_type()).empty());
}

// A type finds its kind by where its record lies; a record of its own, as
// dynamic values have, is no kind's and has no native part.
TEST(KindNatives, TypesOfKindsKnowTheirKinds) {
  // The bound leaves out the last kind value, and the cast needs the kinds to be numbered from
  // zero without gaps.
  for (int k = 0; k < kKindCount - 1; ++k) {
    const Kind kind = static_cast<Kind>(k);
    EXPECT_EQ(Type::of(kind).kind(), kind) << Type::of(kind).short_name();
  }
  // Static storage gives the record one fixed address, which is what identifies the type; it lies
  // outside the records of the kinds.
  static constexpr TypeRecord kOwn{"own", "own", "Own"};
  EXPECT_EQ(Type(kOwn).kind(), std::nullopt);
  EXPECT_EQ(native_type(Type(kOwn)), nullptr);
  // Two Type objects over one record must share one scope object, so addresses are compared here
  // and not contents.
  EXPECT_EQ(&type_scope(Type(kOwn)), &type_scope(Type(kOwn)));
  EXPECT_TRUE(type_scope(Type(kOwn)).empty());
  ASSERT_NE(native_type(Type::of(Kind::Str)), nullptr);
  EXPECT_EQ(native_type(Type::of(Kind::Str))->type(), Type::of(Kind::Str));
}

TEST(KindNatives, DatetimeConstructor) {
  // With no arguments neither half is complete, so both hints are expected, the one for the time
  // before the one for the date.
  const std::string both_hints =
      "at least one of date or time must be fully specified @ 3 | add the `hour`, `minute`, and "
      "`second` arguments to get a valid time | add the `year`, `month`, and `day` arguments to "
      "get a valid date";
  // The span shows which step refuses a value. Month 13 converts to an integer and fails as a date
  // part, reported at the call (3), while 256 already fails in conversion, at its own value (20).
  // 29 February passes for 2024, a leap year, and fails for 2023. When a name is given twice the
  // later value wins, so the hour is 2.
  run({
      {&kDatetimeConstruct, {{"year", i(2024), 10}, {"month", i(2), 20}, {"day", i(29), 30}},
       "datetime(year: 2024, month: 2, day: 29)"},
      {&kDatetimeConstruct, {{"year", i(2023), 10}, {"month", i(2), 20}, {"day", i(29), 30}},
       "date is invalid @ 3"},
      {&kDatetimeConstruct, {{"year", i(2024), 10}, {"month", i(13), 20}, {"day", i(1), 30}},
       "month is invalid @ 3"},
      {&kDatetimeConstruct, {{"year", i(2024), 10}, {"month", i(256), 20}, {"day", i(1), 30}},
       "number too large @ 20"},
      {&kDatetimeConstruct, {{"month", s("May"), 20}}, "expected integer, found string @ 20"},
      {&kDatetimeConstruct, {{"hour", i(24), 10}, {"minute", i(0), 20}, {"second", i(0), 30}},
       "time is invalid @ 3"},
      {&kDatetimeConstruct, {{"hour", i(12), 10}},
       "time is incomplete @ 3 | add the `minute` and `second` arguments to get a valid time"},
      {&kDatetimeConstruct,
       {{"year", i(2024), 10}, {"hour", i(1), 20}, {"minute", i(2), 30}, {"second", i(3), 40}},
       "date is incomplete @ 3 | add the `month` and `day` arguments to get a valid date"},
      {&kDatetimeConstruct, {}, both_hints},
      {&kDatetimeConstruct, {{"hour", i(1), 10}, {"hour", i(2), 20}, {"minute", i(0), 30},
                             {"second", i(0), 40}},
       "datetime(hour: 2, minute: 0, second: 0)"},
      {&kDatetimeConstruct, {{"", i(2024), 10}}, "unexpected argument @ 1010"},
  });
}

TEST(KindNatives, DatetimeMethods) {
  const Type type = Type::of(Kind::Datetime);
  // The first positional argument is the receiver. Asking for a part the datetime lacks gives
  // none, not an error. The ordinal 366 comes from the leap year 2024, and year 42 is padded to
  // four digits. A pattern that cannot be parsed is reported at the pattern (20), but a valid one
  // that needs a missing part, such as the hour of a date, fails while formatting and is reported
  // at the call (3).
  run({
      {&method(type, "year"), {{"", time_of_day(9, 5, 3), 10}}, "none"},
      {&method(type, "hour"), {{"", date(2024, 1, 1), 10}}, "none"},
      {&method(type, "weekday"), {{"", date(2024, 1, 1), 10}}, "1"},
      {&method(type, "ordinal"), {{"", date(2024, 12, 31), 10}}, "366"},
      {&method(type, "second"), {{"", time_of_day(9, 5, 3), 10}}, "3"},
      {&method(type, "month"), {{"", date(2024, 1, 1), 10}, {"", i(1), 20}},
       "unexpected argument @ 1020"},
      {&method(type, "display"), {{"", time_of_day(9, 5, 3), 10}}, "\"09:05:03\""},
      {&method(type, "display"), {{"", date(42, 1, 1), 10}}, "\"0042-01-01\""},
      {&method(type, "display"), {{"", date(2024, 3, 7), 10}, {"", Value::auto_(), 20}},
       "\"2024-03-07\""},
      {&method(type, "display"), {{"", date(2024, 3, 7), 10}, {"", s("[day].[month]"), 20}},
       "\"07.03\""},
      {&method(type, "display"), {{"", date(2024, 3, 7), 10}, {"", s("[hour]"), 20}},
       "failed to format datetime (insufficient information) @ 3"},
      {&method(type, "display"), {{"", date(2024, 3, 7), 10}, {"", s("[foo]"), 20}},
       "invalid component name 'foo' at index 1 @ 20"},
      {&method(type, "display"), {{"", date(2024, 3, 7), 10}, {"", i(1), 20}},
       "expected auto or string, found integer @ 20"},
  });
}

TEST(KindNatives, TodayAsksTheWorld) {
  testing::TestEngine t;
  testing::FakeWorld world(FileId::from_raw(1).value());
  // Records each offset that reaches the world, so the test can check the conversion of the
  // argument apart from the result. The callback holds a reference to it.
  std::vector<std::optional<Duration>> asked;
  world.set_today([&asked](std::optional<Duration> offset) -> std::optional<Datetime> {
    asked.push_back(offset);
    // This world refuses offsets of a full day or more in either direction, which gives the test a
    // way to provoke a failure.
    if (offset && (offset->whole_seconds() >= 86400 || offset->whole_seconds() <= -86400)) {
      return std::nullopt;
    }
    // The world answers with a time as well; the expected results have a date alone, so the
    // function must drop the 23:00.
    return Datetime::combine(*Datetime::from_ymd(2025, 3, 7), *Datetime::from_hms(23, 0, 0));
  });
  // Borrows the parts of the test engine but puts in this test's own world, so both must outlive
  // the calls.
  Engine engine{&t.routines,         Tracked<World>(world), t.engine.introspector,
                t.engine.traced,     t.engine.sink,         Route()};
  auto today = [&](std::vector<ArgSpec> args) {
    return outcome(Func(kDatetimeToday).call_impl(engine, t.context, make_args(std::move(args))));
  };
  EXPECT_EQ(today({}), "datetime(year: 2025, month: 3, day: 7)");
  // A plain integer counts hours, so -5 becomes -5 * 3600 = -18000 seconds; a duration, as in the
  // next call, is passed on unchanged.
  EXPECT_EQ(today({{"offset", i(-5), 10}}), "datetime(year: 2025, month: 3, day: 7)");
  EXPECT_EQ(today({{"offset", Value::from_duration(Duration::from_seconds(90)), 10}}),
            "datetime(year: 2025, month: 3, day: 7)");
  // 24 hours are 86400 seconds, just at the limit of the callback, so the world has no answer and
  // the call turns that into an error.
  EXPECT_EQ(today({{"offset", i(24), 10}}), "unable to get the current date @ 3");
  EXPECT_EQ(today({{"offset", s("utc"), 10}}),
            "expected duration, integer, or auto, found string @ 10");
  // An omitted offset reaches the world as nullopt, not as a zero duration, so the world can tell
  // the two apart.
  EXPECT_EQ(asked, (std::vector<std::optional<Duration>>{std::nullopt, Duration::from_seconds(-18000),
                                                         Duration::from_seconds(90),
                                                         Duration::from_seconds(86400)}));
  // Five calls were made but four reach the world: the string offset fails in conversion before
  // anything is asked.
  EXPECT_EQ(world.calls(World::Op::Today), 4);
}

TEST(KindNatives, Durations) {
  const Type type = Type::of(Kind::Duration);
  // The parts run from weeks down to seconds: 1 week, 3 days and 12 hours make 168 + 72 + 12 = 252
  // hours, which is 10.5 days or 1.5 weeks.
  const Value week_and_a_half = Value::from_duration(*Duration::construct({1, 3, 12, 0, 0}));
  // Parts are summed before they are split again for display, so one hour and -30 minutes show as
  // 30 minutes, and 604800 seconds as one week. The largest 64-bit count of weeks must end in an
  // error rather than wrap around. The methods give the whole length in their unit as a float, not
  // just that unit's share.
  run({
      {&kDurationConstruct, {}, "duration()"},
      {&kDurationConstruct, {{"hours", i(1), 10}, {"minutes", i(-30), 20}},
       "duration(minutes: 30)"},
      {&kDurationConstruct, {{"seconds", i(604800), 10}}, "duration(weeks: 1)"},
      {&kDurationConstruct, {{"seconds", Value::from_float(1.5), 10}},
       "expected integer, found float @ 10"},
      {&kDurationConstruct, {{"weeks", i(std::numeric_limits<std::int64_t>::max()), 10}},
       "duration is too large @ 3"},
      {&method(type, "hours"), {{"", week_and_a_half, 10}}, "252.0"},
      {&method(type, "days"), {{"", week_and_a_half, 10}}, "10.5"},
      {&method(type, "weeks"), {{"", week_and_a_half, 10}}, "1.5"},
      {&method(type, "seconds"), {{"", Value::from_duration(*Duration::from_parts(0, 500'000'000)), 10}},
       "0.5"},
  });
}

TEST(KindNatives, Versions) {
  const Value v123 = Value::from_version(Version({1, 2, 3}));
  const NativeFuncData& at = method(Type::of(Kind::Version), "at");
  // Arrays are flattened by one level, so an array inside an array is refused. A component must
  // fit in 32 unsigned bits: 4294967296 is 2^32, one too many. In "at" a negative index counts
  // from the end, so -1 gives 3 - 1 = 2, the last component. An index past the end reads as 0, but
  // -4 would land at -1 and is an error.
  run({
      {&kVersionConstruct, {}, "version()"},
      {&kVersionConstruct, {{"", i(1), 10}, {"", arr({i(2), i(3)}), 20}, {"", i(4), 30}},
       "version(1, 2, 3, 4)"},
      {&kVersionConstruct, {{"", arr({}), 10}}, "version()"},
      {&kVersionConstruct, {{"", i(-1), 10}}, "number must be at least zero @ 10"},
      {&kVersionConstruct, {{"", i(4294967296), 10}}, "number too large @ 10"},
      {&kVersionConstruct, {{"", s("1.2"), 10}}, "expected integer or array, found string @ 10"},
      {&kVersionConstruct, {{"", arr({i(1), arr({i(2)})}), 10}},
       "expected integer, found array @ 10"},
      // Every bad component is reported, each at its own argument.
      {&kVersionConstruct, {{"", i(-1), 10}, {"", i(2), 20}, {"", s("x"), 30}},
       "number must be at least zero @ 10 ;; expected integer or array, found string @ 30"},
      {&kVersionConstruct, {{"", i(1), 10}, {"major", i(2), 20}}, "unexpected argument: major @ 1020"},
      {&at, {{"", v123, 10}, {"", i(-1), 20}}, "3"},
      {&at, {{"", v123, 10}, {"", i(100), 20}}, "0"},
      {&at, {{"", v123, 10}, {"", i(-4), 20}},
       "component index out of bounds (index: -4, len: 3) @ 3"},
      {&at, {{"", s("1.2.3"), 10}, {"", i(0), 20}}, "expected version, found string @ 10"},
  });
}

TEST(KindNatives, Symbols) {
  const Value sym_a = Value::from_symbol(Symbol::plain("a"));
  // A lone string is the default variant, and an array holds the modifiers followed by the value;
  // a symbol is accepted where a string is. Errors are gathered over all variants, joined here by
  // ";;", each at its own argument, while an empty call has no argument to point at and is
  // reported at 3. "ab" fails because it is two grapheme clusters, and "a.a" because the dot
  // separates two equal modifiers.
  run({
      {&kSymbolConstruct, {}, "expected at least one variant @ 3"},
      {&kSymbolConstruct, {{"", s("x"), 10}}, "symbol(\"x\")"},
      {&kSymbolConstruct, {{"", sym_a, 10}, {"", arr({s("b"), sym_a}), 20}},
       "symbol(\"a\", (\"b\", \"a\"))"},
      {&kSymbolConstruct, {{"", s("ab"), 10}, {"", arr({s("a.a"), s("x")}), 20}},
       "invalid variant value: \"ab\" @ 10 | variant value must be exactly one grapheme cluster ;; "
       "duplicate modifier within variant: \"a\" @ 20 | modifiers are not ordered, so each one "
       "may appear only once"},
      {&kSymbolConstruct, {{"", s("x"), 10}, {"", s("y"), 20}}, "duplicate default variant @ 20"},
      {&kSymbolConstruct, {{"", arr({s("a"), s("b"), s("c")}), 10}},
       "variant array must contain exactly two entries @ 10"},
      {&kSymbolConstruct, {{"", arr({s("a"), i(1)}), 10}}, "expected string, found integer @ 10"},
      {&kSymbolConstruct, {{"", i(1), 10}, {"", Value::none(), 20}},
       "expected string or array, found integer @ 10 ;; "
       "expected string or array, found none @ 20"},
      {&kSymbolConstruct, {{"", s("x"), 10}, {"size", i(1), 20}}, "unexpected argument: size @ 1020"},
  });
}

TEST(KindNatives, Labels) {
  // A wrong type is reported at the value (10), but an empty name passes the cast and is refused
  // later, so that error is at the call (3). The second form of output is for names that cannot
  // stand between angle brackets.
  run({
      {&kLabelConstruct, {{"", s("intro"), 10}}, "<intro>"},
      {&kLabelConstruct, {{"", s("hello world"), 10}}, "label(\"hello world\")"},
      {&kLabelConstruct, {{"", s(""), 10}}, "label name must not be empty @ 3"},
      {&kLabelConstruct, {{"", i(1), 10}}, "expected string, found integer @ 10"},
      {&kLabelConstruct, {}, "missing argument: name @ 3"},
  });
}

// Gives the path tests a source file inside a directory, since a relative path is resolved against
// the file that the argument's span belongs to.
class PathValues : public ::testing::Test {
 protected:
  const FileId file = FileId::create(syntax::RootedPath(
      syntax::VirtualRoot::project(), *syntax::VirtualPath::create("/chapters/one.svo")));

  // Calls `path` with one argument written in `at` (a span of `file` or a
  // detached one).
  std::string construct(Value value, Span at) {
    testing::TestEngine t;
    // One span serves for the call, the argument and its value, so the file used for resolving is
    // settled by "at" alone.
    Args args(at, {Arg{at, std::nullopt, {std::move(value), at}}});
    return outcome(Func(kPathConstruct).call_impl(t.engine, t.context, std::move(args)));
  }
  Span in_file(std::uint64_t number) { return Span::from_number(file, number).value(); }
  // Makes a path value as if written in the fixture's file. The result is dereferenced, so the
  // text must be a path that resolves.
  Value made(std::string_view text) {
    testing::TestEngine t;
    Args args(in_file(2), {Arg{in_file(2), std::nullopt, {s(text), in_file(2)}}});
    return *Func(kPathConstruct).call_impl(t.engine, t.context, std::move(args));
  }
};

TEST_F(PathValues, ResolveWhereTheArgumentWasWritten) {
  // The file lies in /chapters, so that directory is put in front of the relative text.
  EXPECT_EQ(construct(s("img/a.png"), in_file(7)), "path(\"/chapters/img/a.png\")");
  EXPECT_EQ(construct(Value::from_symbol(Symbol::plain("a.png")), in_file(7)),
            "path(\"/chapters/a.png\")");
  // The first ".." goes from /chapters to the project root and the second would leave it.
  EXPECT_EQ(construct(s("../../x"), in_file(7)),
            "path `\"../../x\"` would escape the project root @ 7 | cannot access files outside "
            "of the project sandbox");
  EXPECT_EQ(construct(s("img\\a.png"), in_file(7)),
            "path must not contain a backslash @ 7 | use forward slashes instead: "
            "`\"img/a.png\"` | in earlier Selvo versions, backslashes indicated path separators "
            "on Windows | this behavior is no longer supported as it is not portable");
  // A detached span belongs to no file, so there is no directory to start from.
  EXPECT_EQ(construct(s("a.png"), Span::detached()), "cannot access file system from here @ " + std::to_string(Span::detached().number()));
  EXPECT_EQ(construct(i(1), in_file(7)), "expected path or string, found integer @ 7");
  // A path value travels unchanged into a call written in another file.
  const FileId other = FileId::create(
      syntax::RootedPath(syntax::VirtualRoot::project(), *syntax::VirtualPath::create("/x/y.svo")));
  // Resolved again from /x, the result would start with /x; a path value keeps the root and
  // directory it was made with.
  EXPECT_EQ(construct(made("img/a.png"), Span::from_number(other, 5).value()),
            "path(\"/chapters/img/a.png\")");
}

TEST_F(PathValues, EqualityAndHashFollowTheRootedPath) {
  const Value a = made("a.png");
  // The "./" vanishes when the path is resolved, so both values hold /chapters/a.png and must also
  // hash alike.
  const Value b = made("./a.png");
  EXPECT_EQ(type_of(a), path_type());
  EXPECT_TRUE(ops::equal(a, b));
  EXPECT_EQ(utils::hash128(a), utils::hash128(b));
  EXPECT_FALSE(ops::equal(a, made("b.png")));
  EXPECT_NE(utils::hash128(a), utils::hash128(made("b.png")));
  // A string with the very text of the path is still a value of another type and must not compare
  // equal.
  EXPECT_FALSE(ops::equal(a, s("/chapters/a.png")));
  EXPECT_EQ(value_as_path(a)->vpath().text(), "/chapters/a.png");
  EXPECT_EQ(value_as_path(s("a.png")), nullptr);
}

TEST(KindCasts, PathsAndBundlePaths) {
  // A rooted path cannot be cast from a string, since the cast has no span to resolve it against;
  // bundle paths start from the bundle root and need none.
  EXPECT_EQ(FromValue<syntax::RootedPath>::cast(s("a")).error().message,
            "expected path, found string");
  EXPECT_EQ(FromValue<BundlePath>::cast(s("out/a.pdf"))->vpath().text(), "/out/a.pdf");
  // "a/.." cancels out to the root itself, which names no file, while ".." alone climbs above the
  // root; the two get different messages.
  EXPECT_EQ(FromValue<BundlePath>::cast(s("a/..")).error().message,
            "path must have at least one component");
  EXPECT_EQ(FromValue<BundlePath>::cast(s("..")).error().message,
            "path `\"..\"` would escape the bundle root");
  EXPECT_EQ(FromValue<BundlePath>::cast(i(1)).error().message, "expected string, found integer");
  // PathOrStr keeps the string as written and leaves resolving to later code.
  EXPECT_EQ(FromValue<PathOrStr>::cast(s("a"))->text()->size(), 1U);
}

TEST(KindCasts, TomlDictionaries) {
  // Builds a dictionary from the entries and gives the repr of the datetime read from it, or
  // "none" when the dictionary is not taken for one.
  auto from = [](std::vector<std::pair<std::string_view, Value>> entries) {
    Dict dict;
    for (auto& [key, value] : entries) dict.insert(Str(key), std::move(value));
    std::optional<Datetime> datetime = Datetime::from_toml_dict(dict);
    return datetime ? repr(*datetime) : std::string("none");
  };
  const std::string_view key = Datetime::kTomlKey;
  // A trailing Z is accepted and dropped, but an offset such as -08:00 gives none, as a datetime
  // here holds no offset. The dictionary must have the special key as its single entry, with a
  // string value: a further entry, another key or an integer also gives none.
  EXPECT_EQ(from({{key, s("1979-05-27T07:32:00Z")}}),
            repr(Datetime::combine(*Datetime::from_ymd(1979, 5, 27), *Datetime::from_hms(7, 32, 0))));
  EXPECT_EQ(from({{key, s("1979-05-27")}}), "datetime(year: 1979, month: 5, day: 27)");
  EXPECT_EQ(from({{key, s("07:32:00")}}), "datetime(hour: 7, minute: 32, second: 0)");
  EXPECT_EQ(from({{key, s("1979-05-27T07:32:00-08:00")}}), "none");
  EXPECT_EQ(from({{key, i(1979)}}), "none");
  EXPECT_EQ(from({{"date", s("1979-05-27")}}), "none");
  EXPECT_EQ(from({{key, s("1979-05-27")}, {"x", i(1)}}), "none");
  EXPECT_EQ(from({}), "none");
}

}  // namespace kind_natives_test
}  // namespace selvo::library
