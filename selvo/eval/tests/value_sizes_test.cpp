// Sizes a document chooses: substring searches that take time linear in
// their texts, results too large to build refused before anything is
// allocated, and a variable that alone holds its value growing it in place.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace selvo::eval::testing {
namespace value_sizes_test {

class ValueSizeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ValueSizeTest, GivesItsOutcome) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

// A pattern that nearly matches at every start: comparing it at each start
// would take about 10^15 steps for the first row.
INSTANTIATE_TEST_SUITE_P(
    Searches, ValueSizeTest,
    ::testing::Values(
        Case{"(\"a\" * 100000000).contains(\"a\" * 50000000 + \"b\")", "false"},
        Case{"(\"a\" * 10000000 + \"b\").position(\"a\" * 5000000 + \"b\")", "5000000"},
        Case{"(\"a\" * 10000000 + \"b\").find(\"a\" * 5000000 + \"b\").len()", "5000001"},
        Case{"(\"a\" * 5000000 + \"b\") in (\"a\" * 10000000 + \"b\")", "true"},
        Case{"(\"a\" * 10000000).split(\"a\" * 5000000 + \"b\").len()", "1"},
        Case{"(\"a\" * 10000000 + \"b\").replace(\"a\" * 5000000 + \"b\", \"c\").len()",
             "5000001"},
        Case{"(\"a\" * 10000000).matches(\"a\" * 5000000 + \"b\").len()", "0"}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ValueSizeTest,
    ::testing::Values(
        Case{"range(100000).windows(50000).len()",
             "error: windows of 50000 items over 100000 items are too many items for arrays @ "
             "`range(100000).windows(50000)`"},
        Case{"range(-9223372036854775807, 9223372036854775807).len()",
             "error: range is too long: arrays hold at most 33554432 items @ "
             "`range(-9223372036854775807, 9223372036854775807)`"},
        Case{"range(0, 9223372036854775807, step: 2).len()",
             "error: range is too long: arrays hold at most 33554432 items @ "
             "`range(0, 9223372036854775807, step: 2)`"},
        Case{"let c = [a]; for i in range(64) { c = c + c }; 1",
             "error: cannot join content of 16777216 and 16777216 items @ `c + c`"},
        Case{"let s = (\"a\" * 1000) * 600000; s + s; 1",
             "error: cannot join strings of 600000000 and 600000000 bytes @ `s + s`"},
        // Each `eval` doubles the string it is given and evaluates the next:
        // the join that would pass the budget fails, however deep the evals.
        Case{"let f(s, n) = if n == 0 { s.len() } else { eval(\"f(s + s, n - 1)\", "
             "scope: (f: f, s: s, n: n)) }; f((\"a\" * 1000) * 300000, 30)",
             "error: cannot join strings of 600000000 and 600000000 bytes @ `\"f(s + s, n - 1)\"`"}));

// A string's representation is cut after 1 MiB, with a mark that says how
// much of it is not shown; escapes would otherwise make it several times
// the size of a string of up to 1 GiB.
INSTANTIATE_TEST_SUITE_P(
    Representations, ValueSizeTest,
    ::testing::Values(
        Case{"repr(\"a\" * 1048575).len()", "1048577"},
        Case{"let r = repr(\"a\" * 2000000); (r.len(), r.ends-with(\"a\\\"\u2026 (951425 more bytes)\"))",
             "(1048600, true)"},
        Case{"repr(\"\\u{1}\" * 100000000).len() < 1048700", "true"},
        Case{"repr((\"\u00e9\" * 600000,)).ends-with(\"\u00e9\\\"\u2026 (151424 more bytes),\\n)\")", "true"}));

// The ranges and windows that fit are made as before.
INSTANTIATE_TEST_SUITE_P(
    Kept, ValueSizeTest,
    ::testing::Values(Case{"range(5, 0, step: -2)", "(5, 3, 1)"},
                      Case{"range(0, 7, step: 3)", "(0, 3, 6)"},
                      Case{"range(9223372036854775806, 9223372036854775807)",
                           "(9223372036854775806,)"},
                      Case{"range(9223372036854775807, 9223372036854775805, step: -1)",
                           "(9223372036854775807, 9223372036854775806)"},
                      Case{"range(3, 3)", "()"}, Case{"range(4, 3)", "()"},
                      Case{"range(1000).windows(999).len()", "2"}));

// Each would copy the whole value at every step, quadratic in the count.
INSTANTIATE_TEST_SUITE_P(
    InPlace, ValueSizeTest,
    ::testing::Values(
        Case{"let a = (); for i in range(200000) { a = a + (i,) }; (a.len(), a.last())",
             "(200000, 199999)"},
        Case{"let c = []; for i in range(200000) { c = c + [a] }; c.children.len()", "200000"},
        Case{"let s = \"\"; for i in range(200000) { s = s + \"ab\" }; s.len()", "400000"},
        Case{"let d = (:); for i in range(200000) { d = d + ((str(i)): i) }; d.len()",
             "200000"},
        // The variable is read before the join lets go of it.
        Case{"let a = (1,); a = a + a; a", "(1, 1)"},
        Case{"let a = (1,); let b = a; a = a + (2,); (a, b)", "((1, 2), (1,))"},
        Case{"let a = (1,); a = a + { a = (5,); (2,) }; a", "(1, 2)"},
        Case{"let a = (1,); a = a + 2", "error: cannot add array and integer @ `a + 2`"}));

}  // namespace value_sizes_test
}  // namespace selvo::eval::testing
