/*
 * Checks states whose value is changed by update elements placed in a document. A state has a key
 * and an initial value; reading it replays the updates for that key in order, either up to a
 * location or to the end. The tests place elements, build an introspector and compare reads
 * before, at and after the updates, including functions that fail or recurse without end. The last
 * test feeds a history of introspectors to the convergence analysis, which repeats a recorded read
 * for each of them.
 */
#include "selvo/library/introspection/state.hpp"

#include <gtest/gtest.h>

#include "introspection/introspection_fixture.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace state_test {

using testing::IntrospectionEngine;
using testing::metadata;
using testing::TagPlacer;
using testing::test_span;

// Appends "!" to a string.
DiagResult<Value> shout(Engine&, const Context&, Args& args) {
  // Leaves with the cast error when the argument is not a string, which the failing update test
  // relies on.
  SELVO_TRY(Str text, args.expect<Str>("text"));
  return Value::from_str(Str(std::string(text.view()) + "!"));
}
constinit const NativeFuncData kShout{.call = &shout, .name = "shout"};

// Declared ahead because recurse must name its own function data, while that data is defined below
// from the address of recurse.
const NativeFuncData& recurse_data();

// Calls itself until the route refuses, as a recursive closure would.
DiagResult<Value> recurse(Engine& engine, const Context& context, Args& args) {
  // The current state value arrives as an argument and is dropped unread; the inner call passes
  // none.
  args.items = {};
  // The only way out of the recursion. The refusal is placed at the span of the call and passed
  // back through the nested calls.
  auto depth = engine.route.track().check_call_depth();
  if (!depth) return utils::unexpected(error_at_span(args.span, depth.error()));
  // Extending the route is what makes the depth grow. With the outer route reused, the check above
  // would see the same depth each time and never refuse.
  Engine inner{engine.routines, engine.world, engine.introspector, engine.traced, engine.sink,
               Route::extend(engine.route.track())};
  return Func(recurse_data()).call(inner, context, {});
}
constinit const NativeFuncData kRecurse{.call = &recurse, .name = "recurse"};
const NativeFuncData& recurse_data() { return kRecurse; }

std::string text_of(const DiagResult<Value>& value) {
  if (!value.has_value()) return "error: " + value.error()[0].message.str();
  return repr(*value);
}

struct Reads {
  std::vector<std::string> at;
  std::string final_value;
};

// Each element must already be placed, because its location is read unchecked. The final value is
// read even when the list is empty.
Reads read(const Introspector& introspector, const State& state, const std::vector<Content>& at) {
  IntrospectionEngine t(introspector);
  Reads out;
  for (const Content& element : at) {
    out.at.push_back(text_of(introspect(t.engine, StateAtIntrospection{state, *element.location(), test_span(21)})));
  }
  out.final_value = text_of(introspect(t.engine, StateFinalIntrospection{state, test_span(2)}));
  return out;
}

// An update counts at its own location: the reads go "a", then "b" at the set, "b" after it, then
// "b!" and "b!!" at the two function updates.
TEST(State, UpdatesByValueAndByFunction) {
  State state(Str("s"), Value::from_str(Str("a")));
  TagPlacer placer;
  std::vector<Content> at;
  at.push_back(placer.place(metadata(Value::from_int(0))));
  at.push_back(placer.place(state.update(StateChange::set(Value::from_str(Str("b"))), test_span(3))));
  at.push_back(placer.place(metadata(Value::from_int(1))));
  at.push_back(placer.place(state.update(StateChange::func(Func(kShout, test_span(30))), test_span(4))));
  at.push_back(placer.place(state.update(StateChange::func(Func(kShout, test_span(31))), test_span(5))));
  auto introspector = placer.build();
  Reads reads = read(*introspector, state, at);
  EXPECT_EQ(reads.at, (std::vector<std::string>{"\"a\"", "\"b\"", "\"b\"", "\"b!\"", "\"b!!\""}));
  EXPECT_EQ(reads.final_value, "\"b!!\"");

  // Another initial value under the same key shares the updates.
  State other(Str("s"), Value::from_str(Str("z")));
  // Before the first update the reader's own initial value shows. The final value no longer
  // depends on it, since the set replaced "z" and the functions built on "b".
  EXPECT_EQ(read(*introspector, other, {at[0]}).at[0], "\"z\"");
  EXPECT_EQ(read(*introspector, other, {}).final_value, "\"b!!\"");
  // Another key sees none of them.
  State unrelated(Str("t"), Value());
  EXPECT_EQ(read(*introspector, unrelated, {at[4]}).at[0], "none");
  EXPECT_EQ(read(EmptyIntrospector::get(), state, {}).final_value, "\"a\"");
}

// The function expects a string but the state holds 1. The read at the first element fails as
// well, although it lies before the update, so a state is not readable up to the failing step.
TEST(State, FailingFunctionFailsEveryRead) {
  State state(Str("n"), Value::from_int(1));
  TagPlacer placer;
  Content first = placer.place(metadata(Value()));
  placer.place(state.update(StateChange::func(Func(kShout, test_span(30))), test_span(4)));
  // The built introspector is a temporary that lives until this statement ends. That is enough, as
  // Reads keeps only strings.
  Reads reads = read(*placer.build(), state, {first});
  EXPECT_EQ(reads.at[0].substr(0, 7), "error: ");
  EXPECT_EQ(reads.final_value.substr(0, 7), "error: ");
}

// The initial value is part of the hash, not just the key. Two updates with the same change are
// equal whatever their spans.
TEST(State, ReprHashAndElements) {
  State state(Str("k"), Value::from_int(1));
  EXPECT_EQ(state.repr(), "state(\"k\", 1)");
  EXPECT_EQ(utils::hash128(state), utils::hash128(State(Str("k"), Value::from_int(1))));
  EXPECT_NE(utils::hash128(state), utils::hash128(State(Str("k"), Value::from_int(2))));
  Content set = state.update(StateChange::set(Value::from_int(2)), test_span(21));
  EXPECT_EQ(set, state.update(StateChange::set(Value::from_int(2)), test_span(2)));
  EXPECT_FALSE(set == state.update(StateChange::set(Value::from_int(3)), test_span(21)));
  EXPECT_EQ(StateChange::set(Value::from_int(2)).debug(), "Set(2)");
}

TEST(State, RecheckKeepsTheRecursionLimit) {
  // An update function that recurses without end: while asking again
  // during the analysis, the fresh engine's route ends it in the
  // recursion error, which is that pass's answer.
  State state(Str("deep"), Value::from_int(0));
  TagPlacer placer;
  Content update = placer.place(state.update(StateChange::func(Func(kRecurse, test_span(30))), test_span(4)));
  auto with_update = placer.build();
  // Five empty documents and a last one with the update: the first five runs give the initial 0,
  // and only the final one calls the recursing function.
  IntrospectorHistory history{&EmptyIntrospector::get(), &EmptyIntrospector::get(),
                              &EmptyIntrospector::get(), &EmptyIntrospector::get(),
                              &EmptyIntrospector::get(), with_update.get()};
  auto record = std::make_shared<const IntrospectionOf<StateFinalIntrospection>>(
      StateFinalIntrospection{state, test_span(6)});
  testing::FakeWorld world{FileId::from_raw(1).value()};
  RoutineTable routines{};
  std::vector<SourceDiagnostic> warnings = convergence::analyze(
      &routines, Tracked<World>(world), history, SharedVec<std::shared_ptr<const Introspection>>{record});
  // The message about this state is the second warning, so both must exist before it is indexed.
  ASSERT_EQ(warnings.size(), 2U);
  EXPECT_EQ(warnings[1].message.str(), "value of `state(\"deep\")` did not converge");
  EXPECT_EQ(warnings[1].hints[0].text.str(),
            "the following values were observed:\n- run 1: `0`\n- run 2: `0`\n- run 3: `0`\n"
            "- run 4: `0`\n- run 5: `0`\n- final: (errored)");
  EXPECT_EQ(warnings[1].hints[1].text.str(), "see " + std::string(kStateHelp) + " for help");

  IntrospectionEngine t(*with_update);
  // The same update read directly gives the underlying error, which the analysis shows only as
  // "(errored)".
  auto value = introspect(t.engine, StateAtIntrospection{state, *update.location(), test_span(21)});
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error()[0].message.str(), "maximum function call depth exceeded");
}

}  // namespace state_test
}  // namespace selvo::library
