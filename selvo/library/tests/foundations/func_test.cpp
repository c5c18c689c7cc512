/*
 * Exercises function values of each kind: native, element, closure, plugin and bound. A sample
 * native function reports which arguments reached it as a string, and `call` runs a function in a
 * fresh engine and turns the result or its errors into text. Binding and selecting go through the
 * language's own `with` and `where` functions, so their argument handling is tested too. In the
 * expected texts "@ n" is a span: the number given with an argument marks its value, that number
 * plus 1000 marks the whole argument, and the second parameter of `make_args` is the span of the
 * call.
 */
#include "selvo/library/foundations/func.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::library {

// A target that accepts auto or a length, to see the list rule and the
// length hint through a real parameter.
struct SizeArg {};

template <>
struct FromValue<SizeArg> {
  // The order of the sum is the order in the message, "expected length or auto".
  static CastInfo info() { return CastInfo::of(Kind::Length) + CastInfo::of(Kind::Auto); }
  static utils::Expected<SizeArg, HintedString> cast(const Value& value) {
    if (value.is_auto()) return SizeArg{};
    // The message comes from `info()`, so it lists the declared kinds. For the integer 12 it also
    // carries the hint that suggests 12pt.
    return utils::unexpected(info().error(value));
  }
};

namespace func_test {

using testing::describe;
using testing::int_value;
using testing::make_args;
using testing::str_value;
using testing::TestEngine;

// ---- A sample native function ------------------------------------------------------

std::atomic<int> sample_runs{0};

constexpr Positional<std::int64_t> kCount{"count", "How many."};
constexpr OptionalPositional<Str> kTitle{"title", "An optional title."};
// The default is a function and not a stored value, which lets the declaration be a constant. The
// parameter record hands out the same function, and calling it gives false.
constexpr NamedOr<bool> kExact{"exact", "Whether to be exact.", [] { return Value::from_bool(false); }};
constexpr Named<SizeArg> kSize{"size", "The size."};
constexpr Variadic<std::int64_t> kRest{"rest", "Further numbers."};
// The order here is the order of the records in `param_infos()`. The declarations are
// namespace-scope constants, so their addresses may be used in a constant expression.
constexpr const ParamDecl* kSampleParams[] = {&kCount.decl, &kTitle.decl, &kExact.decl, &kSize.decl,
                                              &kRest.decl};

// Parameters are taken in declaration order and each SELVO_TRY returns on failure, so an error in
// an early parameter hides later ones. The result lists what arrived, with "-" for an absent title
// or size: 1, "t", exact, auto, 4 and 5 give "1/t/exact/auto/4/5".
DiagResult<Value> sample_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t count, take(args, kCount));
  SELVO_TRY(std::optional<Str> title, take(args, kTitle));
  SELVO_TRY(bool exact, take(args, kExact));
  SELVO_TRY(std::optional<SizeArg> size, take(args, kSize));
  SELVO_TRY(std::vector<std::int64_t> rest, take(args, kRest));
  // Must follow the last `take`, since whatever is still in the list counts as surplus. It comes
  // before the counter, so a call with a surplus argument leaves `sample_runs` untouched.
  SELVO_CHECK(finish_call(args));
  ++sample_runs;
  std::string out = std::to_string(count) + "/" + (title ? title->str() : "-") + "/" +
                    (exact ? "exact" : "loose") + "/" + (size ? "auto" : "-");
  for (std::int64_t n : rest) out += "/" + std::to_string(n);
  return str_value(out);
}

// `constinit` guarantees initialization at compile time, so the record is ready whatever the order
// in which other globals are set up.
constinit const NativeFuncData kSample{
    .call = &sample_call,
    .name = "sample",
    .title = "Sample",
    .docs = "A sample.",
    .path = "sample",
    .params = kSampleParams,
};

// Each call gets its own engine, so nothing reported in one call can show up in the next. String
// results are returned as they are and other values through `repr`, which keeps the sample's
// output easy to compare.
std::string call(const Func& func, Args args) {
  TestEngine test;
  auto result = func.call_impl(test.engine, test.context, std::move(args));
  if (!result.has_value()) return describe(result);
  const Value& value = result.value();
  if (value.is(Kind::Str)) return value.as_str().str();
  return repr(value);
}

TEST(NativeFunction, ErrorsInDeclarationOrder) {
  Func sample(kSample);
  struct Case {
    Args args;
    std::string expected;
  };
  // A bad count hides the bad size, but the variadic parameter gathers the errors of all its
  // items, joined by ";;". An optional positional claims the next positional argument whatever its
  // type, so an integer in second place is a wrong title and not the first of the rest. A repeated
  // named argument is no error: the last one wins, and the earlier one is consumed as well. Of
  // several unknown names only the first is reported.
  Case cases[] = {
      {make_args({}, 5), "missing argument: count @ 5"},
      {make_args({{"count", int_value(1), 10}}), "the argument `count` is positional @ 1010 | try removing `count:`"},
      {make_args({{"", str_value("a"), 10}, {"size", int_value(12), 11}}), "expected integer, found string @ 10"},
      {make_args({{"", int_value(1), 10}, {"size", int_value(12), 11}}),
       "expected length or auto, found integer @ 11 | a length needs a unit - did you mean 12pt?"},
      {make_args({{"", int_value(1), 10}, {"", int_value(2), 11}}), "expected string, found integer @ 11"},
      {make_args({{"", int_value(1), 10}, {"", str_value("t"), 11}, {"", int_value(2), 12}, {"", str_value("x"), 13},
                  {"", int_value(3), 14}, {"", str_value("y"), 15}}),
       "expected integer, found string @ 13 ;; expected integer, found string @ 15"},
      {make_args({{"", int_value(1), 10}, {"foo", int_value(2), 11}, {"bar", int_value(3), 12}}),
       "unexpected argument: foo @ 1011"},
      {make_args({{"", int_value(1), 10}, {"exact", Value::from_bool(true), 11},
                  {"exact", Value::from_bool(false), 12}}),
       "1/-/loose/-"},
      {make_args({{"", int_value(1), 10}, {"", str_value("t"), 11}, {"exact", Value::from_bool(true), 12},
                  {"size", Value::auto_(), 13}, {"", int_value(4), 14}, {"", int_value(5), 15}}),
       "1/t/exact/auto/4/5"},
  };
  for (Case& c : cases) EXPECT_EQ(call(sample, std::move(c.args)), c.expected);
}

TEST(NativeFunction, SurplusArgumentFailsBeforeTheFunctionRuns) {
  // The counter is shared with the other tests in this file that call the sample, so it has to be
  // reset first.
  sample_runs = 0;
  Func sample(kSample);
  EXPECT_EQ(call(sample, make_args({{"", int_value(1), 10}, {"other", int_value(1), 11}})),
            "unexpected argument: other @ 1011");
  EXPECT_EQ(sample_runs, 0);
}

TEST(NativeFunction, ParameterRecordsComeFromTheDeclaration) {
  // Held by reference so that the address can be compared with that of a second request at the end
  // of the block.
  const auto& infos = kSample.param_infos();
  ASSERT_EQ(infos.size(), 5u);
  EXPECT_EQ(infos[0].name, "count");
  EXPECT_TRUE(infos[0].positional && infos[0].required && !infos[0].named);
  EXPECT_EQ(infos[0].path, "sample::count");
  EXPECT_TRUE(infos[1].positional && !infos[1].required);
  EXPECT_TRUE(infos[2].named && !infos[2].required && !infos[2].positional);
  ASSERT_NE(infos[2].default_value, nullptr);
  // Only the parameter declared with a default has this function. The size parameter is optional
  // too but has none, so null does not mean required.
  EXPECT_EQ(infos[2].default_value(), Value::from_bool(false));
  EXPECT_EQ(infos[3].default_value, nullptr);
  // A variadic parameter is recorded as required, although a call without further numbers succeeds
  // and gives "1/-/loose/-".
  EXPECT_TRUE(infos[4].variadic && infos[4].required && infos[4].positional);
  EXPECT_EQ(infos[3].input.error(int_value(1)).message, "expected length or auto, found integer");
  EXPECT_EQ(&kSample.param_infos(), &infos);

  const auto& at = kArgsAt.param_infos();
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[2].name, "default");
  // The named default of `at` is optional without a fixed value, so its record has no default
  // function.
  EXPECT_TRUE(at[2].named && !at[2].required && at[2].default_value == nullptr);
}

// Counts how often the parameter list is built.
std::atomic<int> builds{0};
struct Counted {};

}  // namespace func_test

// A specialization has to be declared in a namespace that encloses the template, which is why
// `func_test` is closed here and reopened below.
template <>
struct FromValue<func_test::Counted> {
  static CastInfo info() {
    // Building the parameter list asks for this description, so the counter shows how many times
    // the list was built.
    ++func_test::builds;
    return CastInfo::any();
  }
  static utils::Expected<func_test::Counted, HintedString> cast(const Value&) { return func_test::Counted{}; }
};

namespace func_test {

constexpr Positional<Counted> kCounted{"x", ""};
constexpr const ParamDecl* kCountedParams[] = {&kCounted.decl};
// Used by the following test alone, so the first use really happens there. It has no function to
// call because only the parameter list is read.
constinit const NativeFuncData kConcurrent{.name = "concurrent", .params = kCountedParams};

TEST(NativeFunction, ParameterListIsBuiltOnceUnderConcurrentFirstUse) {
  // Sized before the threads start: each thread writes its own element, and the vector never
  // reallocates under them.
  std::vector<const std::vector<NativeParamInfo>*> seen(8);
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is copied because the loop goes on changing it, while everything else is captured
    // by reference and outlives the threads.
    threads.emplace_back([&, i] {
      // Holds each thread until `go` is set, so that the first requests overlap as closely as
      // possible. Without it the first thread could finish before the last one starts.
      while (!go.load()) {
      }
      seen[i] = &kConcurrent.param_infos();
    });
  }
  go = true;
  // Joining comes before the checks, as only then are the writes to `seen` complete and visible
  // here.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(builds.load(), 1);
  for (const auto* list : seen) EXPECT_EQ(list, seen[0]);
}

// ---- with -------------------------------------------------------------------------------

Func with(const Func& func, Args args) {
  TestEngine test;
  // `with` takes the function to bind as its first positional argument, so it goes in front of the
  // arguments to be bound.
  args.insert(0, testing::span(2), func_value(func));
  auto bound = Func(kFuncWith).call_impl(test.engine, test.context, std::move(args));
  EXPECT_TRUE(bound.has_value()) << describe(bound);
  return *value_as_func(bound.value());
}

TEST(FuncWith, BoundArgumentsComeFirstAndNest) {
  Func sample(kSample);
  Func once = with(sample, make_args({{"", int_value(1), 10}}));
  Func twice = with(once, make_args({{"", str_value("two"), 11}}));
  // The innermost binding comes first: 1 fills the count, "two" the title, and the call's own 3
  // ends up in the rest.
  EXPECT_EQ(call(twice, make_args({{"", int_value(3), 12}})), "1/two/loose/-/3");
  EXPECT_EQ(twice.kind(), Func::Kind::With);
  // The name is looked up through both bindings, down to the native function.
  EXPECT_EQ(twice.name(), std::optional<std::string_view>("sample"));
}

TEST(FuncWith, CallsNamedArgumentWins) {
  Func bound = with(Func(kSample), make_args({{"exact", Value::from_bool(true), 10}}));
  // The bound `true` precedes the call's `false` in the joined list, and the last named value
  // wins. Without one in the call, the bound value stands.
  EXPECT_EQ(call(bound, make_args({{"", int_value(1), 11}, {"exact", Value::from_bool(false), 12}})),
            "1/-/loose/-");
  EXPECT_EQ(call(bound, make_args({{"", int_value(1), 11}})), "1/-/exact/-");
}

TEST(FuncWith, SurplusArgumentOfTheCallIsReportedAtItsSpan) {
  // type() takes one positional argument.
  Func bound = with(Func(kTypeConstruct), make_args({{"", int_value(1), 10}}));
  // The bound 1 fills the only parameter, so the call's 2 is the surplus one. Its span, 1011,
  // shows that arguments keep their own origin after joining.
  EXPECT_EQ(call(bound, make_args({{"", int_value(2), 11}})), "unexpected argument @ 1011");
}

// An argument list that reports the span it was called with.
DiagResult<Value> span_probe(Engine&, const Context&, Args& args) {
  // Returns the span as an integer so that a test can read it from the result.
  Value span = Value::from_int(static_cast<std::int64_t>(args.span.number()));
  args.take();
  return span;
}
constinit const NativeFuncData kSpanProbe{.call = &span_probe, .name = "probe"};

TEST(FuncWith, DetachedCallSpanTakesTheInnerFunctionsSpan) {
  Func probe = Func(kSpanProbe, testing::span(77));
  Func bound = with(probe, make_args({}));
  // `Args()` has no span of its own, so the one given to the inner function, 77, is used. A call
  // that has a span, like 9 below, keeps it.
  EXPECT_EQ(call(bound, Args()), "77");
  EXPECT_EQ(call(bound, make_args({}, 9)), "9");
}

TEST(FuncCall, TimingScopesNestAroundBoundCalls) {
  Func bound = with(Func(kSpanProbe, testing::span(77)), make_args({}));
  // The event log is global and may already hold entries, so the test looks only at what is added
  // after this point.
  std::size_t before = utils::EVENTS.size();
  utils::ENABLED = true;
  call(bound, make_args({}, 9));
  utils::ENABLED = false;
  std::vector<utils::Event> events = utils::EVENTS.snapshot();
  // Two calls with a start and an end each: the bound function wraps the probe, hence start,
  // start, end, end.
  ASSERT_EQ(events.size(), before + 4);
  const utils::EventKind expected[] = {utils::EventKind::Start, utils::EventKind::Start, utils::EventKind::End,
                                       utils::EventKind::End};
  for (std::size_t i = 0; i < 4; ++i) {
    const utils::Event& event = events[before + i];
    EXPECT_EQ(event.name, "func call");
    // Events carry the span of the function, 77, and not that of the call, 9.
    EXPECT_EQ(event.span, testing::span(77).raw());
    EXPECT_EQ(event.kind, expected[i]);
  }
}

// ---- where ------------------------------------------------------------------------------

DiagResult<Content> construct_heading(Engine&, Args& args) {
  // The value is not used, but reading it removes it from the list. An argument the constructor
  // leaves behind, such as `foo`, is reported as unexpected afterwards.
  SELVO_CHECK(args.named<std::int64_t>("level"));
  return Content::empty();
}

// These ids are what the filters of a selector store. A name without an id makes `where` fail with
// the "does not have field" message.
std::optional<std::uint8_t> heading_field_id(std::string_view name) {
  if (name == "level") return 0;
  if (name == "body") return 1;
  return std::nullopt;
}

// Built in a lambda so that entries not set here stay zeroed. It is defined before `kHeading`
// because globals in one file are initialized in order.
const ElementVtable kHeadingVtable = [] {
  ElementVtable vtable{};
  vtable.name = "heading";
  vtable.field_id = &heading_field_id;
  vtable.construct = &construct_heading;
  return vtable;
}();
const Element kHeading(kHeadingVtable);

std::string where(const Func& func, Args args) {
  // As with `with`, the function being selected on travels as the first positional argument.
  args.insert(0, testing::span(2), func_value(func));
  return call(Func(kFuncWhere), std::move(args));
}

TEST(FuncWhere, SelectsByFieldsAndLabel) {
  TestEngine test;
  Args args = make_args({{"level", int_value(1), 10}, {"label", str_value("intro"), 11}, {"level", int_value(2), 12}});
  args.insert(0, testing::span(2), func_value(Func::element(kHeading)));
  auto result = Func(kFuncWhere).call_impl(test.engine, test.context, std::move(args));
  ASSERT_TRUE(result.has_value()) << describe(result);
  const auto& selector = dynamic_cast<const ElementSelector&>(result.value().as_dynamic());
  // Three arguments give two filters: `level` occurs twice and the later value, 2, replaces the
  // earlier one without moving it from first place.
  ASSERT_EQ(selector.filters().size(), 2u);
  EXPECT_EQ(selector.filters()[0].field, 0);
  EXPECT_EQ(selector.filters()[0].value, int_value(2));
  // The label is not a field of the element, so it is stored under a reserved id instead of one
  // from `heading_field_id`.
  EXPECT_EQ(selector.filters()[1].field, FieldFilter::kLabelField);
}

TEST(FuncWhere, Errors) {
  Func heading = Func::element(kHeading);
  // An unknown field and a wrong kind of function are reported at the call, span 4, while a stray
  // positional argument is reported at its own span.
  EXPECT_EQ(where(heading, make_args({{"size", int_value(1), 10}}, 4)),
            "element `heading` does not have field `size` @ 4");
  EXPECT_EQ(where(Func(kSample), make_args({{"level", int_value(1), 10}}, 4)),
            "`where()` can only be called on element functions @ 4");
  // Binding, even with no arguments, turns an element function into another kind of function,
  // which `where` no longer accepts.
  EXPECT_EQ(where(with(heading, make_args({})), make_args({}, 4)),
            "`where()` can only be called on element functions @ 4");
  EXPECT_EQ(where(heading, make_args({{"", int_value(1), 10}})), "unexpected argument @ 1010");
}

TEST(ElementCall, LeftoverArgumentFailsAfterConstruction) {
  EXPECT_EQ(call(Func::element(kHeading), make_args({{"level", int_value(1), 10}})), "[]");
  EXPECT_EQ(call(Func::element(kHeading), make_args({{"foo", int_value(1), 10}})),
            "unexpected argument: foo @ 1010");
}

// ---- Closures, plugins, representation, equality, hashing ------------------------------------

class FakeClosure final : public Closure {
 public:
  FakeClosure(std::optional<std::string_view> name, utils::Hash128 hash) : name_(name), hash_(hash) {}
  std::optional<std::string_view> name() const override { return name_; }
  utils::Hash128 compute_hash() const override {
    ++computed;
    return hash_;
  }
  // Mutable because `compute_hash` is const yet has to record each run.
  mutable std::atomic<int> computed{0};

 private:
  std::optional<std::string_view> name_;
  utils::Hash128 hash_;
};

class FakePlugin final : public PluginFunc {
 public:
  std::string_view name() const override { return "export"; }
  // Returns its first argument, so a test can tell that the bytes arrived unchanged. An empty list
  // is the way to provoke a failure from within the plugin.
  utils::Expected<Bytes, SharedString> call(std::vector<Bytes> args) const override {
    if (args.empty()) return utils::unexpected(SharedString(std::string_view("plugin failed")));
    return args.front();
  }
  void hash(utils::StableHasher& hasher) const override { hash_into(hasher, std::string_view("export")); }
  bool equals(const PluginFunc& other) const override { return other.name() == name(); }
};

TEST(FuncRepr, ByKind) {
  auto named = std::make_shared<const FakeClosure>("f", 5);
  auto anonymous = std::make_shared<const FakeClosure>(std::nullopt, 6);
  Func f = Func::closure(named, testing::span(3));
  EXPECT_EQ(f.repr(), "f");
  EXPECT_EQ(Func::closure(anonymous, testing::span(3)).repr(), "(..) => ..");
  EXPECT_EQ(Func(kSample).repr(), "sample");
  EXPECT_EQ(Func::element(kHeading).repr(), "heading");
  EXPECT_EQ(Func::plugin(std::make_shared<const FakePlugin>(), testing::span(3)).repr(), "export");
  Func bound = with(with(f, make_args({{"", int_value(1), 10}})), make_args({{"", int_value(2), 11}}));
  // A bound function is shown as anonymous even if the closure inside has a name. The debug text
  // still looks through both bindings and finds "f".
  EXPECT_EQ(bound.repr(), "(..) => ..");
  EXPECT_EQ(bound.debug(), "Func(f)");
  EXPECT_EQ(Func::closure(anonymous, testing::span(3)).debug(), "Func(..)");
  EXPECT_EQ(repr(func_value(Func(kSample))), "sample");
}

TEST(FuncEquality, ByRepresentationNotSpan) {
  auto closure = std::make_shared<const FakeClosure>("f", 5);
  EXPECT_EQ(Func(kSample, testing::span(3)), Func(kSample, testing::span(4)));
  EXPECT_NE(Func(kSample), Func(kTypeConstruct));
  EXPECT_EQ(Func::closure(closure, testing::span(3)), Func::closure(closure, testing::span(9)));
  // The names differ but the hashes agree, and the functions are equal: closures are compared by
  // hash, not by name. The next check varies the hash and keeps the name.
  EXPECT_EQ(Func::closure(closure, testing::span(3)),
            Func::closure(std::make_shared<const FakeClosure>("g", 5), testing::span(3)));
  EXPECT_NE(Func::closure(closure, testing::span(3)),
            Func::closure(std::make_shared<const FakeClosure>("f", 6), testing::span(3)));
  EXPECT_NE(Func(kSample), Func::element(kHeading));
  Func one = with(Func(kSample), make_args({{"", int_value(1), 10}}));
  // Bound arguments are compared by value, where the integer 1 equals the float 1.0. Their spans,
  // 10 and 20, play no part.
  EXPECT_EQ(one, with(Func(kSample), make_args({{"", Value::from_float(1.0), 20}})));
  EXPECT_NE(one, with(Func(kSample), make_args({{"", int_value(2), 10}})));
}

TEST(FuncHash, ClosureHashIsComputedOnceAndSpansCount) {
  auto closure = std::make_shared<const FakeClosure>("f", 5);
  Func f = Func::closure(closure, testing::span(3));
  Func copy = f;
  utils::Hash128 first = utils::hash128(f);
  EXPECT_EQ(utils::hash128(copy), first);
  // The copy refers to the same closure, so hashing both must run `compute_hash` once.
  EXPECT_EQ(closure->computed.load(), 1);
  // The span goes into the hash, although equality ignores it.
  EXPECT_NE(utils::hash128(f.spanned(testing::span(4))), first);
}

TEST(PluginCall, CastsBytesAndFinishesAfterTheCall) {
  Func plugin = Func::plugin(std::make_shared<const FakePlugin>(), testing::span(3));
  EXPECT_EQ(call(plugin, make_args({{"", str_value("x"), 10}})), "expected bytes, found string @ 10");
  // A failure inside the plugin has no position of its own and is reported at the span of the
  // call.
  EXPECT_EQ(call(plugin, make_args({}, 6)), "plugin failed @ 6");
  Value bytes = Value::from_bytes(Bytes(std::vector<std::uint8_t>{1, 2}));
  // The plugin itself would accept these bytes, but the leftover named argument still turns the
  // call into an error.
  EXPECT_EQ(call(plugin, make_args({{"", bytes, 10}, {"key", int_value(1), 11}})),
            "unexpected argument: key @ 1011");
  EXPECT_EQ(call(plugin, make_args({{"", bytes, 10}})), repr(bytes));
}

TEST(FuncScope, NativeFunctionsBuildTheirScopeOnce) {
  const Scope* scope = Func(kAssert).scope();
  ASSERT_NE(scope, nullptr);
  std::vector<std::string> names;
  for (const auto& [name, binding] : *scope) names.push_back(name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"eq", "ne"}));
  // The same pointer again means the scope is kept and not rebuilt on each request.
  EXPECT_EQ(Func(kAssert).scope(), scope);
  // A native function without nested definitions has an empty scope, while a closure has none at
  // all and returns null.
  EXPECT_TRUE(Func(kSample).scope()->empty());
  EXPECT_EQ(Func::closure(std::make_shared<const FakeClosure>("f", 5), testing::span(3)).scope(), nullptr);
}

}  // namespace func_test
}  // namespace selvo::library
