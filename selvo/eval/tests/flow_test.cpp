// Bindings and destructuring, conditionals and loops, closures and their
// calls: each row one text and what it gives.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "harness.hpp"
#include "selvo/eval/cancel.hpp"

namespace selvo::eval::testing {
namespace flow_test {

class FlowTest : public ::testing::TestWithParam<Case> {};

TEST_P(FlowTest, GivesItsOutcome) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, FlowTest,
    ::testing::Values(
        Case{"let x; x", "none"},
        Case{"let _ = 1", "none"}, Case{"let (x) = 1; x", "1"},
        Case{"let ((x)) = 1; x", "1"},
        Case{"let (a, b) = (1, 2, 3)",
             "error: too many elements to destructure @ `(a, b)` | the provided array has a "
             "length of 3, but the pattern expects 2 elements"},
        Case{"let (a, b) = (1,)",
             "error: not enough elements to destructure @ `(a, b)` | the provided array has a "
             "length of 1, but the pattern expects 2 elements"},
        Case{"let (a, b) = (1,); a", "error: not enough elements to destructure @ `(a, b)` | the "
                                      "provided array has a length of 1, but the pattern expects "
                                      "2 elements"},
        Case{"let (a,) = (1, 2)",
             "error: too many elements to destructure @ `(a,)` | the provided array has a length "
             "of 2, but the pattern expects a single element"},
        Case{"let (a, ..rest, z) = (1, 2, 3, 4); (a, rest, z)", "(1, (2, 3), 4)"},
        Case{"let (a, ..rest, z) = (1, 4); rest", "()"},
        Case{"let (a, ..rest, z) = (1,)",
             "error: not enough elements to destructure @ `(a, ..rest, z)` | the provided array "
             "has a length of 1, but the pattern expects at least 2 elements"},
        Case{"let (..rest) = (); rest", "()"}, Case{"let (a, ..) = (1, 2, 3); a", "1"},
        Case{"let (a, b: c, ..rest) = (a: 1, b: 2, d: 4); (a, c, rest)", "(1, 2, (d: 4))"},
        Case{"let (..rest, a) = (a: 1, b: 2); (rest, a)", "((b: 2), 1)"},
        Case{"let (x) = (x: 1); x", "(x: 1)"}, Case{"let (x,) = (x: 1); x", "1"},
        Case{"let (a, _) = (a: 1)",
             "error: cannot destructure unnamed pattern from dictionary @ `_`"},
        Case{"let (a: b) = (1, 2)",
             "error: cannot destructure named pattern from an array @ `a: b`"},
        Case{"let (a, q) = (a: 1)", "error: dictionary does not contain key \"q\" @ `q`"},
        Case{"let (a, b) = 5", "error: cannot destructure integer @ `(a, b)`"},
        // Assignment: the right side is whole before the first write.
        Case{"let a = 1; let b = 2; (a, b) = (b, a); (a, b)", "(2, 1)"},
        Case{"let x = (k: 0); let y = 0; (x.k, y) = (1, 2); (x, y)", "((k: 1), 2)"},
        Case{"let x = (j: 0); let y = 0; (x.k, y) = (1, 2)",
             "error: dictionary does not contain key \"k\" @ `x.k` | use `insert` to add or "
             "update values"},
        Case{"let y = 0; (1, y) = (1, 2)", "error: cannot mutate a temporary value @ `1`"},
        Case{"let a = 0; let x = (y: 0); (a, x.y) = (a: 1, y: 2)",
             "error: cannot destructure unnamed pattern from dictionary @ `x.y`"},
        // Copy on write: a write through one variable never shows in another.
        Case{"let a = (1, 2); let b = a; a.at(0) = 9; (a, b)", "((9, 2), (1, 2))"},
        Case{"let d = (k: 1); let e = d; d.k = 9; (d, e)", "((k: 9), (k: 1))"},
        Case{R"(let d = (k: 1); let e = d; d.at("k") = 9; e)", "(k: 1)"},
        Case{"let a = ((1,),); let b = a; a.at(0).at(0) = 5; b", "((1,),)"}));

INSTANTIATE_TEST_SUITE_P(
    NamesAndAssignments, FlowTest,
    ::testing::Values(
        // A name bound outside the loop and assigned in its body.
        Case{"let t = 0; for i in range(5) { t += i }; t", "10"},
        // A `let` in the body shadows the outer name for the rest of the body.
        Case{"let t = 0; for i in range(3) { let t = 10; t += i }; t", "0"},
        Case{"let t = 0; for i in range(3) { t += i; let t = 10; t += i }; t", "3"},
        Case{"let x = 1; { { x += 1 } }; x", "2"},
        // Scopes beyond the size searched byte by byte, and names alike in length
        // and first byte.
        Case{"let a0 = 0; let a1 = 1; let a2 = 2; let a3 = 3; let a4 = 4; let a5 = 5; "
             "let a6 = 6; let a7 = 7; let a8 = 8; let a9 = 9; a9 += 1; a0 += a9; (a0, a9, a8)",
             "(10, 10, 8)"},
        Case{"let ab = 1; let ac = 2; let a = 3; ac += ab; a -= ac; (ab, ac, a)", "(1, 3, 0)"},
        // Writes through a name whose scope or value another holder shares.
        Case{"let a = (1, 2); let b = a; for i in range(2) { b.push(i) }; (a, b)",
             "((1, 2), (1, 2, 0, 1))"},
        Case{"let a = (k: 1); let b = a; "
             "for i in range(2) { b.k += i; b.insert(str(i), i) }; (a, b)",
             R"(((k: 1), (k: 2, "0": 0, "1": 1)))"},
        Case{"let x = 1; let f() = x; x = 5; (f(), x)", "(1, 5)"},
        // Errors of assignments, inside loops too.
        Case{"let x = 1; let f() = { x += 1 }; f()",
             "error: variables from outside the function are read-only and cannot be modified "
             "@ `x`"},
        Case{"y += 1", "error: unknown variable: y @ `y`"},
        Case{"for i in range(2) { y += i }", "error: unknown variable: y @ `y`"},
        Case{"calc = 1", "error: cannot mutate a constant: calc @ `calc`"},
        Case{"for i in range(2) { calc += i }", "error: cannot mutate a constant: calc @ `calc`"},
        Case{"std = 1", "error: cannot mutate a constant: std @ `std`"},
        Case{"let x = 1; (x) += 2; x", "3"},
        Case{R"(let s = ""; for i in range(3) { s += str(i) }; s)", R"("012")"},
        // Every operator of the one pass over a binary expression's children.
        Case{R"(("a" not in ("b",), 1 in (1, 2), 3 not in (1, 2), 1 < 2 and 2 > 3))",
             "(true, true, true, false)"},
        // A local name that hides the library's, looked up and assigned.
        Case{"let str = 1; str(2)",
             "error: expected function, found integer @ `str` | use `std.str` to access the "
             "shadowed standard library function"},
        Case{"let str = (a) => a + 1; for i in range(2) { str = (a) => a * 2 }; str(3)", "6"},
        Case{"let i = 5; for i in range(2) { i += 10 }; i", "5"},
        Case{"let t = 0; for i in range(4) { if i == 2 { continue }; t += i }; t", "4"},
        Case{"let x = 1; let g = () => { let x = 2; x += 1; x }; (g(), x)", "(3, 1)"},
        // Iterations and statements that give none join into nothing.
        Case{"let r = for i in range(3) { none }; r", "none"},
        Case{"let r = for i in range(3) { i; none }; r",
             "error: cannot join integer with integer @ `{ i; none }`"},
        Case{R"(let r = for i in range(3) { if i == 1 { "a" } }; r)", R"("a")"},
        Case{R"({ "a"; none; "b" })", R"("ab")"},
        Case{"let x = 2; x *= 3; x /= 2; x -= 1; (x, 1 + 2 * 3 - 4 / 2)", "(2.0, 5.0)"}));

INSTANTIATE_TEST_SUITE_P(
    Conditionals, FlowTest,
    ::testing::Values(Case{"if false { 1 }", "none"}, Case{"if true { 1 } else { 2 }", "1"},
                      Case{"if false { 1 } else if true { 2 } else { 3 }", "2"},
                      Case{"if 1 { }", "error: expected boolean, found integer @ `1`"},
                      Case{"let f(x) = { if x { return 1 }; 2 }; (f(true), f(false))",
                           "(1, 2)"}));

INSTANTIATE_TEST_SUITE_P(
    Loops, FlowTest,
    ::testing::Values(
        Case{"while true { }", "error: condition is always true @ `true`"},
        Case{"while 1 < 2 { }", "error: condition is always true @ `1 < 2`"},
        Case{"while false { }", "none"},
        Case{"let f() = { while true { return 5 } }; f()", "5"},
        Case{"while true { break }", "none"},
        // Exactly 10,000 iterations may complete; the next one is refused.
        Case{"let n = 0; let go = true; while go { n += 1; if n == 10000 { go = false } }; n",
             "10000"},
        Case{"let n = 0; let go = true; while go { n += 1; if n == 10001 { go = false } }",
             "error: loop seems to be infinite @ `while go { n += 1; if n == 10001 { go = false "
             "} }`"},
        Case{"let go = true; while go { continue }",
             "error: loop seems to be infinite @ `while go { continue }`"},
        Case{"let n = 0; while n < 3 { n += 1; (n,) }", "(1, 2, 3)"},
        Case{"for x in (1, 2) { (x,) }", "(1, 2)"},
        Case{"for x in (1, 2) { x }", "error: cannot join integer with integer @ `{ x }`"},
        Case{"let ks = (); for (k, v) in (a: 1, b: 2) { ks.push((k, v)) }; ks",
             R"((("a", 1), ("b", 2)))"},
        Case{R"(for (a, b) in "xy" { })", "error: cannot destructure values of string @ `(a, b)`"},
        Case{R"(for ((a, b)) in "xy" { })",
             "error: cannot destructure values of string @ `(a, b)`"},
        Case{R"(for (x) in "ab" { (x,) })", R"(("a", "b"))"},
        Case{R"(for _ in "ab" { (1,) })", "(1, 1)"},
        Case{"for x in 5 { }", "error: cannot loop over integer @ `5`"},
        Case{"for x in none { }", "error: cannot loop over none @ `none`"},
        Case{"for x in () { }; x", "error: unknown variable: x @ `x`"},
        Case{"let n = 0; for x in (1, 2, 3) { n += 1; if x == 2 { break } }; n", "2"},
        Case{"let n = 0; for x in (1, 2, 3) { n += 1; if x == 2 { continue } }; n", "3"},
        Case{"let a = (1, 2, 3); for x in a { a.push(x) }; a", "(1, 2, 3, 1, 2, 3)"},
        // A Devanagari conjunct is one cluster (the representation escapes
        // its virama).
        Case{"for c in \"\u0915\u094D\u0937\" { (c,) }", "(\"\u0915\\u{94d}\u0937\",)"},
        // Two letters and a waving hand with a skin tone: three clusters.
        Case{"for c in \"ab\U0001F44B\U0001F3FD\" { (c,) }",
             "(\"a\", \"b\", \"\U0001F44B\U0001F3FD\")"}));

// A loop's strings join into one growing string; a join with any other
// kind goes through the library's join, whose result and errors stay those
// of a loop without strings.
INSTANTIATE_TEST_SUITE_P(
    LoopJoins, FlowTest,
    ::testing::Values(
        Case{"for i in range(12) { str(i) }", R"("01234567891011")"},
        Case{"for i in range(3) { str(i) + \",\" }", R"("0,1,2,")"},
        Case{"for x in (1, 2, 3) { if x != 2 { str(x) } }", R"("13")"},
        Case{R"(let s = "abcdefghijklmnopqrstuvwxyz"; let t = for x in (1, 2) { s }; (s.len(), t.len(), s == t.slice(26)))",
             "(26, 52, true)"},
        Case{R"(let s = "abcdefghijklmnopqrstuvwxyz"; let t = for x in (1, 2) { s }; s)",
             R"("abcdefghijklmnopqrstuvwxyz")"},
        Case{R"(let n = 0; while n < 3 { n += 1; str(n) })", R"("123")"},
        Case{R"(for x in (1, 2) { if x == 1 { "a" } else { sym.arrow } })", R"("a→")"},
        Case{R"(for x in (1, 2) { if x == 1 { sym.arrow } else { "a" } })", R"("→a")"},
        Case{R"(type(for x in (1, 2) { if x == 1 { "a" } else { [b] } }))", "content"},
        Case{R"(for x in (1, 2) { if x == 1 { "a" } else { x } })",
             R"(error: cannot join string with integer @ `{ if x == 1 { "a" } else { x } }`)"},
        Case{R"(for x in (1, 2) { if x == 1 { x } else { "a" } })",
             R"(error: cannot join integer with string @ `{ if x == 1 { x } else { "a" } }`)"}));

// A loop over `range(..)` takes its integers one at a time; it must give
// what a loop over the array the call makes gives, errors included.
class RangeLoopTest : public ::testing::TestWithParam<std::string_view> {};

TEST_P(RangeLoopTest, WalksWhatTheArrayHolds) {
  const std::string call = "range(" + std::string(GetParam()) + ")";
  Harness lazy;
  Harness whole;
  const std::string walked = lazy.outcome(lazy.run("for i in " + call + " { (i,) }"));
  const std::string made = whole.outcome(whole.run("let r = " + call + "; for i in r { (i,) }"));
  EXPECT_EQ(walked, made);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeLoopTest,
    ::testing::Values("5", "0", "-3", "2, 5", "5, 2", "2, 5, inclusive: true", "10, step: 3",
                      "10, step: 3, inclusive: true", "9, step: 3, inclusive: true",
                      "10, 0, step: -3", "10, 1, step: -3, inclusive: true",
                      "9223372036854775805, 9223372036854775807, inclusive: true",
                      "-9223372036854775807 - 1, -9223372036854775807 + 1",
                      "", "1.5", "1, 2, 3", "5, step: 0", "5, step: 1, step: 2",
                      "5, inclusive: 1", "5, foo: 1", "..(1, 3)", "..(end: 3)",
                      "0, 9223372036854775807"));

INSTANTIATE_TEST_SUITE_P(
    RangeLoops, FlowTest,
    ::testing::Values(
        Case{"let n = 0; for i in range(3, 12, step: 4) { n += i }; n", "21"},
        // Only the library's function is walked.
        Case{"let range(n) = (7,); for i in range(3) { (i,) }", "(7,)"},
        Case{"for i in range(2).map(x => x + 1) { (i,) }", "(1, 2)"},
        Case{"for (a, b) in range(2) { }", "error: cannot destructure integer @ `(a, b)`"},
        // The largest range an array may hold is not made before the first
        // iteration.
        Case{"let n = 0; for i in range(33000000) { n = i; if i == 5 { break } }; n", "5"}));

// The loop variable takes each item afresh: what an iteration captured or
// changed stays with that iteration.
INSTANTIATE_TEST_SUITE_P(
    LoopVariables, FlowTest,
    ::testing::Values(
        Case{"let fs = (); for i in range(3) { fs.push(() => i) }; fs.map(f => f())",
             "(0, 1, 2)"},
        Case{"let fs = (); for s in (\"a\", \"b\") { fs.push(() => s) }; fs.map(f => f())",
             R"(("a", "b"))"},
        Case{"let out = (); for x in (\"a\", \"b\") { out.push(x); x = \"z\" }; out",
             R"(("a", "b"))"},
        Case{"let out = (); for x in (1, 2) { x += 10; out.push(x) }; out", "(11, 12)"},
        Case{"for x in (1, 2) { let x = x * 10; (x,) }", "(10, 20)"},
        Case{"let x = 5; for x in (1, 2) { }; x", "5"}));

INSTANTIATE_TEST_SUITE_P(
    Closures, FlowTest,
    ::testing::Values(
        Case{"let f(n) = if n <= 1 { 1 } else { n * f(n - 1) }; f(5)", "120"},
        Case{"let x = 1; let g(y: x) = y; let x = 2; g()", "1"},
        Case{"let x = 1; let h() = x; let x = 2; h()", "1"},
        Case{"(a, b: a) => b", "error: unknown variable: a @ `a`"},
        Case{"let a = 5; ((a, b: a) => b)(1)", "5"},
        Case{"let q = (r: 2); let f(p) = q.r; f(0)", "2"},
        Case{"let z = 1; let f() = z + { let z = 5; z }; f()", "6"},
        Case{"let pairs = (a: 1); let f() = { for (k, v) in pairs { (k,) } }; f()", R"(("a",))"},
        Case{"let f() = y; let y = 1; f()", "error: unknown variable: y @ `y`"},
        Case{"let x = 1; let f() = { x = 2 }; f()",
             "error: variables from outside the function are read-only and cannot be modified "
             "@ `x`"},
        Case{"let f(a, b: 2) = a + b; (f(1), f(1, b: 5), f(1, ..(b: 5), b: 7))", "(3, 6, 8)"},
        Case{"let f(a, b: 2) = a + b; f()", "error: missing argument: a @ `f()`"},
        Case{"let f(a, b: 2) = a + b; f(a: 1)",
             "error: the argument `a` is positional @ `a: 1` | try removing `a:`"},
        Case{"let f(a, b: 2) = a + b; f(1, 2)", "error: unexpected argument @ `2`"},
        Case{"let f(a, b: 2) = a + b; f(1, c: 3)", "error: unexpected argument: c @ `c: 3`"},
        Case{"let h(a, ..rest, b) = (a, rest.pos(), b); h(1, 2, 3, 4)", "(1, (2, 3), 4)"},
        Case{"let h(a, ..rest, b) = (a, rest.pos(), b); h(1)",
             "error: missing argument: b @ `h(1)`"},
        Case{"let g(..rest) = rest; g(1, x: 2)", "arguments(x: 2, 1)"},
        Case{"let u(..) = 1; u(1, 2, k: 3)", "1"}, Case{"let f(f) = f; f(5)", "5"},
        // Parameters are variables of the call: written, shadowed, captured.
        Case{"let f(x) = { x += 1; x }; (f(1), f(1))", "(2, 2)"},
        Case{"let f(x) = { let x = x + 1; x }; f(1)", "2"},
        Case{"let f(x, y) = () => x + y; f(1, 2)()", "3"},
        Case{"let f(x) = x; f(y)", "error: unknown variable: y @ `y`"},
        Case{"let f(x) = x; f(1, 2)", "error: unexpected argument @ `2`"},
        Case{"let f(x, y) = x; f(1)", "error: missing argument: y @ `f(1)`"},
        Case{"let sum((x, y)) = x + y; sum((1, 2))", "3"},
        Case{"let sum((x, y)) = x + y; sum()",
             "error: missing argument: pattern parameter @ `sum()`"},
        Case{"let f(x) = { break }; f(1)", "error: cannot break outside of loop @ `break`"},
        Case{"let mk() = (x) => x; mk() == mk()", "true"},
        Case{"let f() = (x, y: 1) => x; f()(2)", "2"},
        Case{"let f = (..args) => args.pos().len(); f(1, 2, 3)", "3"},
        Case{"((a, (b, c), _, x: 1, ..r) => (a, b, c, x, r.pos()))(1, (2, 3), 4, 5)",
             "(1, 2, 3, 1, (5,))"},
        // Math identifiers are captured through the math lookup.
        Case{"let xy = [X]; let f() = $xy$; let xy = [Y]; f().body", "[X]"},
        // A closure made inside a call sees what the outer one captured.
        Case{"let k = 3; let outer() = () => k; let k = 4; outer()()", "3"},
        Case{"let x = 1; let f() = { let g() = { x = 2 }; g() }; f()",
             "error: variables from outside the function are read-only and cannot be modified "
             "@ `x`"}));

INSTANTIATE_TEST_SUITE_P(
    Rules, FlowTest,
    ::testing::Values(
        Case{"set text(1) if false; [a]", "[a]"},
        Case{"set nosuchfunction(1) if false", "[]"},
        Case{"set text(1) if 1", "error: expected boolean, found integer @ `1`"},
        Case{"let f(x) = x; set f(1)",
             "error: only element functions can be used in set rules @ `f`"},
        Case{"set assert(true)", "error: only element functions can be used in set rules @ `assert`"},
        Case{"set str(1)", "error: only element functions can be used in set rules @ `str`"},
        Case{R"(let text = "x"; set text(1))",
             "error: expected function, found string @ `text` | use `std.text` to access the "
             "shadowed standard library function"},
        Case{"[a]; show: it => [b]; [c]", "sequence([a], [b])"},
        Case{"show: [y]; [a]", "[y]"},
        Case{"show: it => [<#it>]; [a]", "sequence([<], [a], [>])"},
        Case{"show: it => 1 / 0; [a]", "error: cannot divide by zero @ `1 / 0`"},
        Case{"show 5: strong", "error: expected symbol, string, label, function, regex, or "
                               "selector, found integer @ `5`"},
        Case{"show heading: 5",
             "error: expected content or function, found integer @ `5`"},
        Case{"(show: it => it)",
             "error: show is only allowed directly in code and content blocks @ `show: it => it`"},
        Case{"let n = 0; for x in (1, 2) { show: it => [z]; n += 1 }; n", "error: cannot join content with integer @ `n`"}));

TEST(Rules, MarkupRuleStylesTheRestOnly) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run("a #show: it => [b]; c", EvalMode::Markup)), "sequence([a], [ ], [b])");
}

// Counts the calls of the native function `tick`.
std::atomic<int> ticks{0};

DiagResult<Value> tick(Engine&, const Context&, Args&) {
  ++ticks;
  return Value();
}

constinit const NativeFuncData kTick{.call = &tick, .name = "tick"};

Scope with_tick(std::int64_t marker) {
  Scope scope;
  scope.bind_native_func(kTick);
  // Makes the texts' own evaluations differ, so that only the closure's
  // call can be answered from a cache.
  scope.define(Str("marker"), Value::from_int(marker));
  return scope;
}

TEST(ClosureMemo, SameArgumentsRunTheBodyOnceAndReplayWarnings) {
  constexpr std::string_view text = "let f(x) = { tick(); let is = x; x }; for i in (1, 1, 1) { let _ = f(1) }; let _ = f(2)";
  ticks = 0;
  Harness first;
  ASSERT_EQ(first.outcome(first.run(text, EvalMode::Code, with_tick(1))), "none");
  EXPECT_EQ(ticks, 2);
  EXPECT_NE(first.warnings().find("`is` will likely become a keyword"), std::string::npos);

  Harness second;
  ASSERT_EQ(second.outcome(second.run(text, EvalMode::Code, with_tick(2))), "none");
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(second.warnings(), first.warnings());
}

// Runs the work in reverse order, as the pool's threads might take it.
void backwards(std::size_t count, const std::function<void(std::size_t)>& work) {
  for (std::size_t i = count; i-- > 0;) work(i);
}

// A long array argument goes to the memo's key in digests of runs of its
// items, taken through the routine table's `for_each` when it has one:
// calls with equal rows are still found, whichever threads took the runs,
// and rows that differ in one item, in their order or in their count are
// still told apart.
TEST(ClosureMemo, LongArrayArgumentsTellCallsApart) {
  const auto text = [](std::string_view tag) {
    const std::string cell = "\"" + std::string(tag) + "\"";
    return "let f(rows) = { tick(); rows.len() }; "
           "let a = range(3000).map(i => (str(i), " + cell + ")); "
           "let changed = a.slice(0, 2999) + ((\"x\", " + cell + "),); "
           "for rows in (a, a.map(r => r), changed, a.rev(), a.slice(1)) { let _ = f(rows) }";
  };
  struct Run {
    std::string_view tag;
    bool shared_out;
    int ran;
  };
  // Every call of a new text runs but the second, whose rows equal the
  // first's; the same text again finds every call.
  const Run runs[] = {{"one thread", false, 4}, {"one thread", true, 0}, {"shared out", true, 4}};
  for (const Run& run : runs) {
    ticks = 0;
    Harness harness;
    if (run.shared_out) harness.routines.for_each = &backwards;
    ASSERT_EQ(harness.outcome(harness.run(text(run.tag), EvalMode::Code, with_tick(1))), "none");
    EXPECT_EQ(ticks, run.ran) << run.tag << (run.shared_out ? ", shared out" : "");
  }
}

// A function whose calls never repeat soon runs most of them past the
// memo; what those calls read still belongs to the evaluation around them,
// so that a file they import is seen to change.
TEST(ClosureMemo, CallsRunPastTheMemoStillTrackWhatTheyRead) {
  Harness harness;
  const FileId file = FileId::create(syntax::RootedPath(
      syntax::VirtualRoot::project(), syntax::VirtualPath::create("/a.svo").value()));
  const auto write = [&](std::string_view text) {
    harness.world.set_source(file, syntax::Source::create(file, std::string(text)));
  };
  constexpr std::string_view text =
      "let f(i) = { import \"a.svo\": x; x }; let t = 0; for i in range(300) { t += f(i) }; t";
  write("#let x = 1");
  EXPECT_EQ(harness.outcome(harness.run(text)), "300");
  write("#let x = 2");
  EXPECT_EQ(harness.outcome(harness.run(text)), "600");
}

TEST(Cancellation, StopsLoopsAndCallsWithoutCachingTheStop) {
  std::atomic<bool> flag{true};
  {
    CancelScope scope(&flag);
    Harness loop;
    EXPECT_THROW((void)loop.run("for x in (1, 2) { }"), Cancelled);
    Harness call;
    EXPECT_THROW((void)call.run("let f() = 1; f()"), Cancelled);
  }
  Harness after;
  EXPECT_EQ(after.outcome(after.run("let f() = 1; f()")), "1");
}

}  // namespace flow_test
}  // namespace selvo::eval::testing
