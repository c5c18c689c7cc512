// Inputs large enough that a step paid once per item on everything before
// it, or a recursion per item, would not end: each must give its plain
// result. Sizes are chosen so that the quadratic or recursive forms would
// take minutes or overflow the stack.

#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"

namespace selvo::eval::testing {
namespace scale_test {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The number of entries of the style list around the content, or none when
// the content is not styled.
std::optional<std::size_t> style_entries(const Value& value) {
  if (!value.is_content()) return std::nullopt;
  const auto* styled = value.as_content().to_packed<foundations::StyledElem>();
  if (styled == nullptr) return std::nullopt;
  return (*styled)->styles.entries().size();
}

constexpr std::size_t kRules = 50000;

TEST(ManyRules, ConsecutiveSetRulesInMarkupMakeOneStyledElement) {
  Harness harness;
  DiagResult<Value> value = harness.run(repeated("#set text(red)\n", kRules) + "x", EvalMode::Markup);
  ASSERT_TRUE(value.has_value()) << harness.outcome(value);
  EXPECT_EQ(style_entries(*value), kRules);
  EXPECT_EQ(fields_of<foundations::StyledElem>(value->as_content()).child.repr(), "[x]");
}

TEST(ManyRules, ConsecutiveRulesInCodeMakeOneStyledElement) {
  Harness harness;
  DiagResult<Value> value =
      harness.run(repeated("set text(red); show heading: strong; ", kRules / 2) + "[x]");
  ASSERT_TRUE(value.has_value()) << harness.outcome(value);
  EXPECT_EQ(style_entries(*value), kRules);
}

struct RuleCase {
  std::string_view text;
  EvalMode mode;
  std::string_view outcome;
};

class RuleOrderTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleOrderTest, StylesComeOutermostFirstAndTransformsApplyInnermostFirst) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text, GetParam().mode)), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RuleOrderTest,
    ::testing::Values(
        RuleCase{"#set text(red)\n#set text(blue)\nx", EvalMode::Markup,
                 "styled(child: [x], ..)"},
        RuleCase{"a #show: it => [<#it>]\nb #show: it => [(#it)]\nc", EvalMode::Markup,
                 "sequence(\n  [a],\n  [ ],\n  sequence(\n    [<],\n"
                 "    sequence([b], [ ], sequence([(], [c], [)])),\n    [>],\n  ),\n)"},
        RuleCase{"[a]; show: it => [<#it>]; [b]; show: it => [(#it)]; [c]", EvalMode::Code,
                 "sequence([a], [<], sequence([b], [(], [c], [)]), [>])"},
        RuleCase{"1; set text(red); [b]", EvalMode::Code,
                 "error: cannot join integer with content @ `set text(red)`"},
        RuleCase{"set text(red); show: it => 1 / 0; [b]", EvalMode::Code,
                 "error: cannot divide by zero @ `1 / 0`"}));

TEST(ManyRules, AReturnAfterRulesWarnsOnce) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run("let f() = { set text(red); set text(blue); return 5 }; f()")),
            "5");
  EXPECT_EQ(harness.warnings(),
            "this return unconditionally discards the content before it @ `return 5` | try "
            "omitting the `return` to automatically join all values");
}

TEST(EvalDepth, EvalOfItselfStopsAtTheCallDepth) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(R"x(let f(n) = eval("f(n + 1)", scope: (f: f, n: n)); f(0))x")),
            "error: maximum function call depth exceeded @ `\"f(n + 1)\"`");
}

TEST(EvalDepth, AFileThatEvaluatesAnIncludeOfItselfIsACycle) {
  Harness harness;
  const syntax::Source source = syntax::Source::create(
      test_file(), R"x(#eval("include \"test.svo\"", mode: "code"))x");
  harness.world.set_source(test_file(), source);
  static const TracedSpan traced;
  DiagResult<Module> module = eval(test_library(&harness.routines), Tracked<World>(harness.world),
                                   Tracked<TracedSpan>(traced), TrackedMut<Sink>(harness.sink),
                                   harness.route.track(), Tracked<Introspector>(harness.introspector),
                                   source);
  ASSERT_FALSE(module.has_value());
  EXPECT_EQ(module.error().begin()->message.str(), "cyclic import");
}

class OutcomeTest : public ::testing::TestWithParam<Case> {};

TEST_P(OutcomeTest, Completes) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Scale, OutcomeTest,
    ::testing::Values(
        // Spread arguments are taken in one pass.
        Case{"calc.min(..range(200000))", "0"},
        Case{"calc.max(..range(200000))", "199999"},
        // Each key is computed once and compared only with keys it could equal.
        Case{"range(50000).dedup(key: x => x).len()", "50000"},
        Case{"(range(50000) + range(50000).map(float)).dedup().len()", "50000"},
        Case{"(range(30000).map(str) + range(30000).map(str)).dedup().len()", "30000"},
        // The output of a loop grows in place.
        Case{"let c = for i in range(200000) { [a] }; c.children.len()", "200000"},
        Case{"let c = { for i in range(200000) { [a]; [b] } }; c.children.len()", "400000"},
        // Updates made in a loop join like any content.
        Case{"let s = state(\"s\", 0); let c = for i in range(200000) { s.update(x => x + 1) }; "
             "c.children.len()",
             "200000"},
        Case{"let c = for i in range(200000) { counter(\"c\").step() }; c.children.len()", "200000"},
        // Variants are checked for duplicates in one pass.
        Case{"let s = symbol(..range(200000).map(i => (\"a\" + str(i), \"x\"))); type(s)", "symbol"}));

TEST(ManyLabels, LabelledElementsInMarkup) {
  constexpr std::size_t kElements = 300000;
  std::string text;
  for (std::size_t i = 0; i < kElements; ++i) text += "#metadata(1) <l" + std::to_string(i) + ">\n";
  Harness harness;
  DiagResult<Value> value = harness.run(text, EvalMode::Markup);
  ASSERT_TRUE(value.has_value()) << harness.outcome(value);
  std::size_t labelled = 0;
  for (const Content& child : fields_of<foundations::SequenceElem>(value->as_content()).children) {
    if (child.label()) ++labelled;
  }
  EXPECT_EQ(labelled, kElements);
}

INSTANTIATE_TEST_SUITE_P(
    Dedup, OutcomeTest,
    ::testing::Values(
        // Numbers of different kinds that are equal are duplicates.
        Case{"(1, 1.0, decimal(\"1\"), 2.5, decimal(\"2.5\")).dedup()", "(1, 2.5, decimal(\"2.5\"))"},
        Case{"(1pt, 100%, 50% + 1pt, 1pt + 0%).dedup()", "(1pt, 100%, 50% + 1pt)"},
        // 2^53 + 1 equals the float it rounds to.
        Case{"(0, -0.0, 9007199254740993, 9007199254740992.0).dedup()", "(0, 9007199254740993)"},
        Case{"((1,), (1.0,), \"a\", \"a\", none, none).dedup()", "((1,), \"a\", none)"},
        Case{"(1, 2, 3).dedup(key: x => calc.rem(x, 2))", "(1, 2)"}));

}  // namespace scale_test
}  // namespace selvo::eval::testing
