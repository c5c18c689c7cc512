// Math: equations and their nodes, argument rows and calls, each row one
// text and what it gives.

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "harness.hpp"
#include "selvo/library/elements/foundations.hpp"
#include "selvo/library/elements/math.hpp"

namespace selvo::eval::testing {
namespace {

// The element functions that the rows call, and a few values to call.
Scope math_scope() {
  Scope scope;
  scope.define(Str("mat"), Value::from_func(Func::element(math::MatElem::elem())));
  scope.define(Str("args"), Value::from_func(Func(kArgumentsConstruct)));
  scope.define(Str("val"), Value::from_int(5));
  scope.define(Str("foo"), Value::from_content(Content::pack(text::TextElem{Str("F")})));
  scope.define(Str("arr"), Value::from_array(Array({Value::from_int(1)})));
  Dict cfg;
  cfg.insert(Str("k"), Value::from_int(1));
  cfg.insert(Str("f"), Value::from_func(Func(kArgumentsConstruct)));
  scope.define(Str("cfg"), Value::from_dict(std::move(cfg)));
  return scope;
}

class MathTest : public ::testing::TestWithParam<Case> {};

TEST_P(MathTest, GivesItsOutcome) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text, EvalMode::Code, math_scope())),
            GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, MathTest,
    ::testing::Values(
        Case{"$x$.block", "false"}, Case{"$ x$.block", "false"}, Case{"$ x $.block", "true"},
        Case{"$\nx\n$.block", "true"},
        Case{"$x'$.body.tr.count", "1"}, Case{"$x''^2$.body.tr.count", "2"},
        Case{"$x''^2$.body.t", "[2]"},
        Case{"($x_1^2$.body.t, $x_1^2$.body.b)", "([2], [1])"},
        Case{"($x^2_1$.body.t, $x^2_1$.body.b)", "([2], [1])"},
        Case{"$(a+b)/c$.body.num", "sequence([a], [+], [b])"},
        Case{"$∛x$.body.index", "[3]"}, Case{"$√x$.body.index", "none"},
        Case{"$[x]$.body.body.children.len()", "3"},
        Case{"let xy = [local]; $xy$.body", "[local]"},
        Case{"$nope$",
             "error: unknown variable: nope @ `nope` | if you meant to display multiple letters "
             "as is, try adding spaces between each letter: `n o p e` | or if you meant to "
             "display this as text, try placing it in quotes: `\"nope\"`"}));

INSTANTIATE_TEST_SUITE_P(
    Calls, MathTest,
    ::testing::Values(
        Case{R"(let gg(..a) = { assert(a.pos().map(r => r.len()) == (2, 2)); [ok] }; $gg(1, 2; 3, 4)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.pos().map(r => r.len()) == (1, 1)); [ok] }; $gg(1; 2)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.pos() == ([1], [2])); [ok] }; $gg(1, 2)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.named() == (a: [1]) and a.pos().len() == 2); [ok] }; $gg(x, a: 1, y)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.pos().map(r => r.len()) == (0, 1)); [ok] }; $gg(a: 1; 2)$.body)", "[ok]"},
        // A local `mat` stands in for the matrix element, which cannot be
        // built yet: it shows the two rows that the matrix function receives.
        Case{R"(let mat(..a) = { assert(a.pos().map(r => r.len()) == (2, 2)); [ok] }; $mat(1, 2; 3, 4)$.body)", "[ok]"},
        Case{"$foo(x, y)$.body.children.len()", "2"},
        Case{"$foo(x, y)$.body.children.at(1).body.children.len()", "6"},
        Case{"$val(a: 1, ..x)$",
             "error: named-argument syntax can only be used with functions @ `a: 1` | `val` is "
             "not a function | to render the colon as text, escape it: `a\\: 1` ;; "
             "spread-argument syntax can only be used with functions @ `..x` | `val` is not a "
             "function | to render the dots as text, add a space: `.. x`"},
        Case{"$arr.push(1)$",
             "error: cannot call mutating methods in math @ `arr.push(1)` | try using code mode "
             "to call the method: `#arr.push(1)`"},
        Case{"$cfg.k(1)$",
             "error: cannot directly call dictionary keys as functions @ `cfg.k` | try adding a "
             "space before the parentheses | dictionary keys cannot be used with method syntax "
             "as keys could conflict with built-in method names"},
        Case{"$nope(1/0)$",
             "error: unknown variable: nope @ `nope` | if you meant to display multiple letters "
             "as is, try adding spaces between each letter: `n o p e` | or if you meant to "
             "display this as text, try placing it in quotes: `\"nope\"`"}));

// The equation's body element, for fields that are not readable in code.
template <class E>
const E& body_of(const DiagResult<Value>& result) {
  const auto* equation = result->as_content().to_packed<math::EquationElem>();
  const auto* elem = (*equation)->body.template to_packed<E>();
  if (elem == nullptr) throw std::runtime_error("the body is another element");
  return **elem;
}

TEST(Math, FracMarksParenthesizedSides) {
  for (auto [text, num, denom] : {std::tuple{"$(a+b)/c$", true, false},
                                  std::tuple{"$a/(b)$", false, true},
                                  std::tuple{"$a/b$", false, false}}) {
    Harness harness;
    DiagResult<Value> result = harness.run(text);
    ASSERT_TRUE(result.has_value()) << harness.outcome(result);
    const auto& frac = body_of<math::FracElem>(result);
    EXPECT_EQ(frac.num_deparenthesized, num) << text;
    EXPECT_EQ(frac.denom_deparenthesized, denom) << text;
  }
}

TEST(Math, NumbersAreTextAndLettersSymbols) {
  Harness harness;
  DiagResult<Value> number = harness.run("$12$");
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(body_of<text::TextElem>(number).text, Str("12"));
  DiagResult<Value> letter = harness.run("$x$");
  ASSERT_TRUE(letter.has_value());
  EXPECT_EQ(body_of<library::foundations::SymbolElem>(letter).text, Str("x"));
}

TEST(Math, MathModeEvaluatesTheChildren) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run("x^2", EvalMode::Math)).substr(0, 6), "attach");
}

}  // namespace
}  // namespace selvo::eval::testing
