// Closure bodies as their calls evaluate them, resolved for the frame: each
// row one text and what it gives. The recursive rows make enough calls that
// most run past the memo, called in place from the resolved body.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace selvo::eval::testing {
namespace resolved_test {

class ResolvedTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResolvedTest, GivesItsOutcome) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResolvedTest,
    ::testing::Values(
        // A name bound again in the body is looked up where it is bound.
        Case{"let f(x) = { let x = x + 1; x }\nf(1)", "2"},
        Case{"let f(x) = { for x in (5,) { } ; x }\nf(1)", "1"},
        Case{"let f(x) = { let g(x) = x * 10; g(x + 1) + x }\nf(1)", "21"},
        // A parameter assigned in the body is read back from its slot.
        Case{"let f(x) = { x = x * 2; x + 1 }\nf(3)", "7"},
        Case{"let f(x) = { x += 1; x }\nf(3)", "4"},
        // A later parameter hides the function's own name.
        Case{"let f(f) = f + 1\nf(1)", "2"},
        // Captured names and the library stay where they are.
        Case{"let k = 10\nlet f(x) = x + k\nf(1)", "11"},
        Case{"let f(x) = str(x) + \"!\"\nf(1)", R"("1!")"},
        // An import in the body can bind any name.
        Case{"let f(x) = { import calc: abs; abs(x) }\nf(-2)", "2"},
        Case{"let f(x) = { import calc: *; abs(x) }\nf(-2)", "2"},
        Case{"let f(x) = y\nf(1)", "error: unknown variable: y @ `y`"}));

INSTANTIATE_TEST_SUITE_P(
    Operators, ResolvedTest,
    ::testing::Values(
        Case{"let f(x) = (x + 1, x - 1, 2 * x, -x, x / 2, x == 1, x < 2, x >= 1)\nf(1)",
             "(2, 0, 2, -1, 0.5, true, true, true)"},
        Case{"let f(x) = x or undefined-name\nf(true)", "true"},
        Case{"let f(x) = x and 1 / 0\nf(false)", "false"},
        Case{"let f(x) = x in (1, 2)\nf(2)", "true"},
        Case{"let f(x) = x * x\nf(9223372036854775807)",
             "error: value is too large @ `x * x`"},
        Case{"let f(x) = x / 0\nf(1)", "error: cannot divide by zero @ `x / 0`"},
        Case{"let f(x) = (x) + \"a\"\nf(1)",
             "error: cannot add integer and string @ `(x) + \"a\"`"},
        // Two sides read from slots or literals that are no two integers.
        Case{"let f(x) = x + 1.5\nf(1)", "2.5"},
        Case{"let f(x, y) = (x < y, x + y)\nf(\"a\", \"b\")", R"((true, "ab"))"},
        Case{"let f(x) = x and true\nf(false)", "false"},
        Case{"let f(x) = x + 1\nf(\"a\")", "error: cannot add string and integer @ `x + 1`"},
        Case{"let f(x) = x - 1\nf(-9223372036854775807 - 1)",
             "error: value is too large @ `x - 1`"},
        // The function's own name on a side.
        Case{"let f(n) = if n > 0 { f(n - 1) } else { f == f }\nf(2)", "true"}));

INSTANTIATE_TEST_SUITE_P(
    Flow, ResolvedTest,
    ::testing::Values(
        Case{"let f(x) = if x < 2 { x } else { x - 1 }\nf(5)", "4"},
        Case{"let f(x) = if x > 2 { x }\nf(1)", "none"},
        Case{"let f(x) = if x { 1 } else { 2 }\nf(3)",
             "error: expected boolean, found integer @ `x`"},
        Case{"let f(x) = { return x + 1; 5 }\nf(1)", "2"},
        Case{"let f(x) = { if x > 0 { return 1 }; 2 }\nf(1)", "1"},
        Case{"let f(x) = { \"a\"; \"b\" + str(x) }\nf(1)", R"("ab1")"},
        Case{"let f(x) = { 1; x }\nf(2)", "error: cannot join integer with integer @ `x`"},
        Case{"let f(x) = { break }\nf(2)", "error: cannot break outside of loop @ `break`"}));

INSTANTIATE_TEST_SUITE_P(
    Calls, ResolvedTest,
    ::testing::Values(
        Case{"let f(n, path) = if n < 2 { n } else { f(n - 1, 2 * path) + f(n - 2, 2 * path + 1) }\n"
             "f(15, 1)",
             "610"},
        // The callee is read before the arguments rebind its name.
        Case{"let f(g) = g((g = none))\nf(x => x)", "none"},
        Case{"let f(g) = g(1)\nf(x => x + 1)", "2"},
        Case{"let f(x) = x(1)\nf(2)", "error: expected function, found integer @ `x`"},
        Case{"let f(x, g) = g(x, x)\nf(1, (a, b) => a + b)", "2"},
        Case{"let f(x, y: 1) = x + y\nf(1, y: 2)", "3"},
        Case{"let f(n) = f(n + 1)\nf(1)",
             "error: maximum function call depth exceeded @ `f(n + 1)`"}));

INSTANTIATE_TEST_SUITE_P(
    OwnName, ResolvedTest,
    ::testing::Values(
        // Read as a value where no step reads the frame by name.
        Case{"let f(n) = if n > 0 { f(n - 1) } else { f }\nf(3) == f", "true"},
        Case{"let f(n, g) = if n > 0 { f(n - 1, f) } else { g }\nf(2, none) == f", "true"},
        // Assigned in the body: every read takes the slot.
        Case{"let f(n) = { if n == 0 { f = 5 }; f }\nf(0)", "5"},
        Case{"let f(n) = { if n > 0 { f = x => x * 10 }; f(1) }\nf(2)", "10"},
        // Read through the scopes by a step evaluated from the syntax.
        Case{"let f(n) = { let g = f; if n > 0 { g(n - 1) } else { 7 } }\nf(3)", "7"},
        Case{"let f(n) = if n > 0 { (f,).at(0)(n - 1) } else { 8 }\nf(3)", "8"},
        Case{"let f(n) = if n > 0 { f(n - 1) } else { (x => f)(0) == f }\nf(2)", "true"},
        // Called with arguments that the frame does not bind.
        Case{"let f(n) = if n > 0 { f(n - 1, 1) } else { 0 }\nf(1)",
             "error: unexpected argument @ `1`"}));

INSTANTIATE_TEST_SUITE_P(
    Blocks, ResolvedTest,
    ::testing::Values(
        Case{"let f(x) = { { x } + { 1 } }\nf(1)", "2"},
        Case{"let f(x) = { { }; x }\nf(3)", "3"},
        Case{"let f(x) = { \"a\"; { \"b\"; str(x) } }\nf(1)", R"("ab1")"},
        Case{"let f(x) = { { return x }; 2 }\nf(1)", "1"},
        Case{"let f(x) = { (return x) + { 1 } }\nf(1)", "1"},
        Case{"let f(x) = { { let y = x; y } + { y } }\nf(1)",
             "error: unknown variable: y @ `y`"},
        Case{"let f(x) = { { x }; { 1 } }\nf(2)",
             "error: cannot join integer with integer @ `{ 1 }`"},
        // A branch of one expression gives that expression's value.
        Case{"let f(x) = if x { y => y + 1 } else { 0 }\nf(true)(1)", "2"},
        Case{"let f(x) = { 1; if x { 2 } else { 3 } }\nf(true)",
             "error: cannot join integer with integer @ `if x { 2 } else { 3 }`"},
        Case{"let f(x) = if x { { 1 } + { \"a\" } } else { 0 }\nf(true)",
             "error: cannot add integer and string @ `{ 1 } + { \"a\" }`"}));

INSTANTIATE_TEST_SUITE_P(
    Failures, ResolvedTest,
    ::testing::Values(
        Case{"let f(x) = f(x / 0)\nf(1)", "error: cannot divide by zero @ `x / 0`"},
        Case{"let f(n) = if n == 0 { 1 / 0 } else { f(n - 1) + 1 }\nf(3)",
             "error: cannot divide by zero @ `1 / 0`"},
        Case{"let f(n) = if n == 0 { -\"a\" } else { 1 + f(n - 1) }\nf(2)",
             "error: cannot apply '-' to string @ `-\"a\"`"},
        Case{"let f(g) = g(1)\nf(str)", R"("1")"},
        Case{"let f(g, x) = g(x, x + 1)\nf(calc.max, 1)", "2"},
        Case{"let f(g) = g(1 / 0)\nf(str)", "error: cannot divide by zero @ `1 / 0`"},
        Case{"let f(g) = g(1, 2)\nf(x => x)", "error: unexpected argument @ `2`"}));

// A `_` parameter takes its argument and binds nothing: the names around it
// keep their slots, and the name it stands in for is still looked up where
// it was bound before.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, ResolvedTest,
    ::testing::Values(
        Case{"let f(_, y) = y\nf(1, 2)", "2"},
        Case{"let f(x, _) = x\nf(1, 2)", "1"},
        Case{"let f(_, x, _) = x * 10\nf(1, 2, 3)", "20"},
        Case{"let f(x, _, y) = { y = y + x; (x, y) }\nf(1, 2, 3)", "(1, 4)"},
        Case{"let x = 5\nlet f(_) = x\nf(1)", "5"},
        Case{"let f(_) = _\nf(1)", "error: expected expression, found underscore @ `_`"},
        Case{"let f(_, n) = if n > 0 { f(none, n - 1) + 1 } else { 0 }\nf(none, 12)", "12"},
        Case{"let f(_, n) = if n > 0 { f(n - 1) } else { 0 }\nf(0, 1)",
             "error: missing argument: n @ `f(n - 1)`"},
        Case{"let f(_) = 1\nf(1, 2)", "error: unexpected argument @ `2`"},
        Case{"let f(_) = 1\nf(x: 2)", "error: missing argument: pattern parameter @ `f(x: 2)`"},
        Case{"range(200).enumerate().map(((_, x)) => x).sum()", "19900"},
        Case{"range(200).fold(0, (a, _) => a + 1)", "200"},
        Case{"range(200).fold(0, (_, x) => x)", "199"},
        Case{"let k = 2\nrange(200).map(_ => k).sum()", "400"}));

// Closures called by natives, once per item: past the first calls most run
// past the memo, their values bound straight into the frame.
INSTANTIATE_TEST_SUITE_P(
    FromNatives, ResolvedTest,
    ::testing::Values(
        Case{"let k = 3\nrange(200).map(x => x * k).sum()", "59700"},
        Case{"range(200).map((x, y: 2) => x * y).sum()", "39800"},
        Case{"range(200).enumerate().map(p => p.at(0) * p.at(1)).sum()", "2646700"},
        Case{"range(200).enumerate().map(((i, x)) => i + x).sum()", "39800"},
        Case{"let f(x) = if x > 0 { f(x - 1) + 1 } else { 0 }\nrange(30).map(f).sum()", "435"},
        Case{"let f(x) = x + 1\nrange(200).map(f).map(f).last()", "201"},
        Case{"range(200).fold(0, (a, x) => a + x)", "19900"},
        Case{"range(200).sorted(key: x => -x).first()", "199"},
        Case{"range(200).filter(x => calc.rem(x, 3) == 0).len()", "67"},
        Case{"range(200).map(x => if x == 150 { 1 / 0 } else { x }).len()",
             "error: cannot divide by zero @ `1 / 0`"},
        Case{"range(200).filter(x => if x < 150 { true } else { 1 }).len()",
             "error: expected boolean, found integer @ `x`"},
        Case{"range(200).map((x, y) => x)", "error: missing argument: y @ `(x, y)`"},
        Case{"range(200).map(x => x.at(0))",
             "error: type integer has no method `at` @ `x.at`"}));

}  // namespace resolved_test
}  // namespace selvo::eval::testing
