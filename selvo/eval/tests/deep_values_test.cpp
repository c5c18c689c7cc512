// Values that a loop nests one level per step: building them stops with an
// error at the nesting bound, so that no walk over a value (equality,
// hashing, representation, destruction) meets one deeper than it can take;
// values just under the bound are walked as usual.

#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"
#include "small_stack.hpp"
#include "selvo/library/foundations/limits.hpp"
#include "selvo/library/foundations/ops.hpp"

namespace selvo::eval::testing {
namespace deep_values_test {

class DeepValueTest : public ::testing::TestWithParam<Case> {};

TEST_P(DeepValueTest, StopsAtTheNestingBound) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

constexpr std::string_view kTooDeep = "error: maximum value nesting depth exceeded @ ";

std::string too_deep(std::string_view at) { return std::string(kTooDeep) + "`" + std::string(at) + "`"; }

struct Row {
  std::string_view text;
  std::string_view at;
};

// Each loop would nest a million levels.
const Row kLoops[] = {
    {"let c = []; for i in range(1000000) { c = strong(c) }; 1", "strong(c)"},
    {"let c = []; let d = []; for i in range(1000000) { c = strong(c); d = strong(d) }; c == d",
     "strong(c)"},
    {"let c = []; for i in range(1000000) { c = strong({ set text(size: 12pt); c }) }; 1",
     "strong({ set text(size: 12pt); c })"},
    {"let c = []; for i in range(1000000) { c = { set text(size: 12pt); strong(c) } }; 1",
     "{ set text(size: 12pt); strong(c) }"},
    {"let c = []; for i in range(1000000) { c = [#c x] }; 1", "[#c x]"},
    {"let d = (:); for i in range(1000000) { d = (k: d) }; 1", "(k: d)"},
    {"let d = (:); let e = (:); for i in range(1000000) { d = (k: d); e = (k: e) }; d == e",
     "(k: d)"},
    {"let d = (:); for i in range(1000000) { d = (k: (d,)) }; 1", "(k: (d,))"},
    {"let a = arguments(); for i in range(1000000) { a = arguments(a) }; 1", "arguments(a)"},
    {"let f = x => x; for i in range(1000000) { let g = f; f = x => g(x) }; 1", "x => g(x)"},
    {"let s = selector(heading); for i in range(1000000) { s = s.before(heading) }; 1",
     "s.before(heading)"},
    {"let s = state(\"k\", 0); for i in range(1000000) { s = state(\"k\", s) }; 1",
     "state(\"k\", s)"},
    {"let f = (..args) => args.pos().len(); for i in range(1000000) { f = f.with(1) }; f()",
     "f.with(1)"},
    {"let f = strong; for i in range(1000000) { f = f.with(1) }; f()", "f.with(1)"},
    {"let f = calc.max; for i in range(1000000) { f = f.with(1) }; f()", "f.with(1)"},
    // Changes in place.
    {"let a = (); for i in range(1000000) { a.push(a) }; 1", "a.push(a)"},
    {"let a = (0,); for i in range(1000000) { a.at(0) = a }; 1", "a.at(0) = a"},
    {"let a = ((0,),); for i in range(1000000) { a.at(0).at(0) = a }; 1", "a.at(0).at(0) = a"},
    {"let a = (); for i in range(1000000) { a += (a,) }; 1", "(a,)"},
    {"let d = (k: 0); for i in range(1000000) { d.k = d }; 1", "d.k = d"},
    {"let d = (k: (:)); for i in range(1000000) { d.k.insert(\"j\", d) }; 1",
     "d.k.insert(\"j\", d)"},
};

std::vector<Case> loop_cases() {
  static std::vector<std::string> outcomes;
  std::vector<Case> cases;
  outcomes.reserve(std::size(kLoops));
  for (const Row& row : kLoops) {
    outcomes.push_back(too_deep(row.at));
    cases.push_back(Case{row.text, outcomes.back()});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Loops, DeepValueTest, ::testing::ValuesIn(loop_cases()));

// Joins and set rules keep content flat however often a loop repeats them.
INSTANTIATE_TEST_SUITE_P(
    Flat, DeepValueTest,
    ::testing::Values(
        Case{"let c = []; for i in range(20000) { c = c + [x] }; c.children.len()", "20000"},
        Case{"let c = []; for i in range(20000) { c += [x] }; c.children.len()", "20000"},
        Case{"let c = [x]; for i in range(3000) { c = { set text(size: 12pt); c } }; c.child",
             "[x]"},
        Case{"let a = (); for i in range(20000) { a.push((i,)) }; a.len()", "20000"},
        Case{"let d = (:); for i in range(20000) { d.insert(str(i), (i,)) }; d.len()", "20000"}));

// Each level of a nested representation indents the lines of the level
// inside it by two more spaces, whether that level lays out its parts
// itself or is a text made whole (a selector's filters).
TEST(NestedRepresentation, IndentsEachLevel) {
  const Case cases[] = {
      {"(k: (1, heading.where(level: 1, outlined: true, numbering: \"1.1.1.1.1.1.1.1.1.1\")))",
       "(\n  k: (\n    1,\n    heading.where(\n      level: 1,\n      outlined: true,\n"
       "      numbering: \"1.1.1.1.1.1.1.1.1.1\",\n    ),\n  ),\n)"},
      {"arguments(strong[#(\"x\" * 44)], n: 1)",
       "arguments(\n  strong(\n    body: [X44],\n  ),\n  n: 1,\n)"},
      {"({ set text(red); strong[#(\"x\" * 44)] }, 2)",
       "(\n  styled(child: strong(\n    body: [X44],\n  ), ..),\n  2,\n)"},
      {"[#strong[#(\"x\" * 44)] y]",
       "sequence(\n  strong(\n    body: [X44],\n  ),\n  [ ],\n  [y],\n)"},
      {"(a: (b: (c: (1, 2))), d: \"short\")", "(a: (b: (c: (1, 2))), d: \"short\")"},
  };
  for (const Case& row : cases) {
    std::string outcome(row.outcome);
    if (std::size_t at = outcome.find("X44"); at != std::string::npos) {
      outcome.replace(at, 3, std::string(44, 'x'));
    }
    Harness harness;
    EXPECT_EQ(harness.outcome(harness.run(row.text)), outcome) << row.text;
  }
}

// Just under the bound every walk still works, on the test's own stack.
TEST(DeepValueTest, WalksValuesAtTheBound) {
  const std::string levels = std::to_string(library::kMaxValueDepth - 2);
  const Case cases[] = {
      {"let c = []; let d = []; for i in range(N) { c = strong(c); d = strong(d) }; c == d",
       "true"},
      {"let c = []; for i in range(N) { c = strong(c) }; repr(c).len() > 0", "true"},
      {"let c = []; for i in range(N) { c = strong(c) }; c.fields().len()", "1"},
      {"let c = []; for i in range(N) { c = strong(c) }; let f(x) = 1; f(c)", "1"},
      {"let c = []; for i in range(N) { c = strong(c) }; (c, c).dedup().len()", "1"},
      {"let d = (:); let e = (:); for i in range(N) { d = (k: d); e = (k: e) }; d == e", "true"},
      {"let d = (:); for i in range(N) { d = (k: d) }; repr(d).len() > 0", "true"},
      {"let a = arguments(); for i in range(N) { a = arguments(a) }; a == a", "true"},
      {"let f = x => x; for i in range(N) { let g = f; f = x => g(x) }; let h(x) = 1; h(f)",
       "1"},
      {"let s = selector(heading); for i in range(N) { s = s.before(heading) }; s == s", "true"},
      {"let s = selector(heading); for i in range(N) { s = s.before(heading) }; "
       "repr(s).len() > 0",
       "true"},
  };
  for (const Case& row : cases) {
    std::string text(row.text);
    text.replace(text.find("range(N)"), 8, "range(" + levels + ")");
    Harness harness;
    EXPECT_EQ(harness.outcome(harness.run(text)), row.outcome) << text;
  }
}

// The stack the evaluator keeps free before it hands a value to an
// operation is enough for every walk over a value at the bound.
TEST(DeepValueTest, WalksFitTheirStackAllowance) {
  struct Builder {
    std::string_view text;
    // The levels each step adds.
    std::uint32_t step;
  };
  const Builder builders[] = {
      {"let c = []; for i in range(N) { c = strong(c) }; c", 1},
      {"let c = []; for i in range(N) { c = { set text(size: 12pt); strong(c) } }; c", 2},
      {"let d = (:); for i in range(N) { d = (k: (d,)) }; d", 2},
      {"let a = arguments(); for i in range(N) { a = arguments(a) }; a", 1},
      {"let f = x => x; for i in range(N) { let g = f; f = x => g(x) }; f", 1},
      {"let s = selector(heading); for i in range(N) { s = s.before(heading) }; s", 1},
  };
  for (const Builder& builder : builders) {
    std::string text(builder.text);
    const std::uint32_t steps = (library::kMaxValueDepth - 1) / builder.step;
    text.replace(text.find("range(N)"), 8, "range(" + std::to_string(steps) + ")");
    Harness harness;
    DiagResult<Value> one = harness.run(text);
    DiagResult<Value> two = harness.run(text);
    ASSERT_TRUE(one && two) << text;
    ASSERT_GE(one->depth() + 2, library::kMaxValueDepth) << text;
    on_small_stack(library::kMaxValueDepth * library::kWalkStackPerLevel, [&] {
      EXPECT_TRUE(library::ops::equal(*one, *two) || one->is_func()) << text;
      EXPECT_FALSE(repr(*one).empty());
      EXPECT_EQ(utils::hash128(*one), utils::hash128(*two)) << text;
    });
  }
}

}  // namespace deep_values_test
}  // namespace selvo::eval::testing
