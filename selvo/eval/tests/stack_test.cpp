// The stack guard: deep work on a small stack moves to new segments and
// still gives the same result; the call depth limit of the route.

#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <functional>
#include <string>

#include "harness.hpp"
#include "small_stack.hpp"
#include "selvo/eval/stack.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::eval::testing {
namespace stack_test {

constexpr std::size_t kSmallStack = 512 * 1024;

// Uses about a kilobyte of stack per level.
std::uint64_t deep(std::uint64_t level) {
  return stack::maybe_grow([level]() -> std::uint64_t {
    std::array<volatile std::uint8_t, 1024> frame{};
    frame[level % frame.size()] = 1;
    if (level == 0) return frame[0];
    return deep(level - 1) + frame[level % frame.size()];
  });
}

TEST(StackGuard, MeasuresTheStackItRunsOn) {
  on_small_stack(kSmallStack, [] {
    std::optional<std::size_t> left = stack::remaining();
    ASSERT_TRUE(left.has_value());
    EXPECT_LE(*left, kSmallStack);
    EXPECT_GT(*left, kSmallStack / 2);
    std::optional<std::size_t> in_segment;
    stack::run_on_new_segment(stack::kSegmentSize, [&] { in_segment = stack::remaining(); });
    ASSERT_TRUE(in_segment.has_value());
    // At least the segment's size; the C library may hand a segment a
    // larger stack that an earlier thread left behind.
    EXPECT_GT(*in_segment, kSmallStack);
    EXPECT_GT(*in_segment, stack::kSegmentSize - 64 * 1024);
  });
}

TEST(StackGuard, DeepRecursionOnASmallStackCompletes) {
  // Far more than 512 KiB of frames: the guard moves on to new segments.
  std::uint64_t result = 0;
  on_small_stack(kSmallStack, [&] { result = deep(5000); });
  EXPECT_EQ(result, 5001u);
}

TEST(StackGuard, ExceptionsCrossSegments) {
  on_small_stack(kSmallStack, [] {
    EXPECT_THROW(stack::run_on_new_segment(stack::kSegmentSize, [] { utils::fault("boom"); }),
                 utils::InternalError);
  });
}

// A source evaluated at the end of a route of the given length; "ok" or
// the messages of the errors.
std::string eval_at_depth(std::size_t depth, const syntax::Source& source) {
  Harness harness;
  std::vector<std::unique_ptr<Route>> chain;
  chain.push_back(std::make_unique<Route>());
  for (std::size_t i = 0; i < depth; ++i) {
    chain.push_back(std::make_unique<Route>(Route::extend(chain.back()->track())));
  }
  static const TracedSpan traced;
  DiagResult<Module> module =
      eval(test_library(&harness.routines), Tracked<World>(harness.world), Tracked<TracedSpan>(traced),
           TrackedMut<Sink>(harness.sink), chain.back()->track(), Tracked<Introspector>(harness.introspector),
           source);
  if (module) return "ok";
  std::string out;
  for (const SourceDiagnostic& diag : module.error()) out += diag.message.str();
  return out;
}

std::string eval_at_depth(std::size_t depth, std::string_view text) {
  return eval_at_depth(depth, syntax::Source::create(test_file(), std::string(text)));
}

// Recurses until at most `left` bytes of stack remain, then runs `work`.
void burn_until(std::size_t left, const std::function<void()>& work) {
  std::array<volatile std::uint8_t, 512> frame{};
  frame[0] = 1;
  std::optional<std::size_t> remaining = stack::remaining();
  if (!remaining || *remaining <= left) {
    work();
  } else {
    burn_until(left, work);
  }
  frame[1] = frame[0];  // keeps the frame alive across the call
}

TEST(StackGuard, DeeplyNestedCallsOnASmallStack) {
  // Parsed on the test's own stack; the evaluation starts on the small one
  // with little room left, which the nested calls soon use up.
  constexpr int kDepth = 120;
  std::string text = "#";
  for (int i = 0; i < kDepth; ++i) text += "type(";
  text += "1" + std::string(kDepth, ')');
  const syntax::Source source = syntax::Source::create(test_file(), text);
  std::string outcome;
  on_small_stack(kSmallStack, [&] {
    burn_until(48 * 1024, [&] { outcome = eval_at_depth(0, source); });
  });
  EXPECT_EQ(outcome, "ok");
}

TEST(CallDepth, CallsBeyondEightyLevelsFailBeforeTheCallee) {
  // The evaluation of the file adds one level to the route.
  EXPECT_EQ(eval_at_depth(79, "#type(1)"), "ok");
  EXPECT_EQ(eval_at_depth(80, "#type(1)"), "maximum function call depth exceeded");
  EXPECT_EQ(eval_at_depth(80, "#undefined(1/0)"), "maximum function call depth exceeded");
  EXPECT_EQ(eval_at_depth(79, "#undefined(1)"), "unknown variable: undefined");
}

}  // namespace stack_test
}  // namespace selvo::eval::testing
