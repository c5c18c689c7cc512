// Code mode: literals, blocks, flow events, operators, collections, field
// access and calls, each row one text and what it gives.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness.hpp"

namespace selvo::eval::testing {
namespace code_test {

class CodeTest : public ::testing::TestWithParam<Case> {};

TEST_P(CodeTest, GivesItsOutcome) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CodeTest,
    ::testing::Values(Case{R"("a";"b")", R"("ab")"},
                      Case{"1;2", "error: cannot join integer with integer @ `2`"},
                      Case{"none; 5", "5"}, Case{"{}", "none"}, Case{"[]", "[]"},
                      Case{"{ let x = 1; x }", "1"},
                      Case{"{ let x = 1 }; x", "error: unknown variable: x @ `x`"},
                      Case{"let x = 1; { let x = 2 }; x", "1"},
                      Case{"break", "error: cannot break outside of loop @ `break`"},
                      Case{"continue", "error: cannot continue outside of loop @ `continue`"},
                      Case{"return 1", "error: cannot return outside of function @ `return 1`"},
                      Case{"1; break; 1/0", "error: cannot break outside of loop @ `break`"},
                      Case{"({[a]; [b]}).children.len()", "2"},
                      Case{R"(({[a]; "b"}).children.len())", "2"},
                      Case{"(set text(red))",
                           "error: set is only allowed directly in code and content blocks @ "
                           "`set text(red)`"}));

INSTANTIATE_TEST_SUITE_P(
    Literals, CodeTest,
    ::testing::Values(Case{"12pt", "12pt"}, Case{"1in", "72pt"}, Case{"2em", "2em"},
                      Case{"90deg", "90deg"}, Case{"1rad", "57.3deg"}, Case{"2fr", "2fr"},
                      Case{"50%", "50%"}, Case{"auto", "auto"}, Case{"true", "true"},
                      Case{"0.5", "0.5"}, Case{R"("x")", R"("x")"}));

INSTANTIATE_TEST_SUITE_P(
    Operators, CodeTest,
    ::testing::Values(Case{"1 + 2 * 3", "7"}, Case{"false and 1/0", "false"},
                      Case{"true or undefined-name", "true"},
                      Case{"0 and true",
                           "error: cannot apply 'and' to integer and boolean @ `0 and true`"},
                      Case{R"(-"s")", R"(error: cannot apply '-' to string @ `-"s"`)"},
                      Case{"1 not in (2, 3)", "true"}, Case{R"("a" in "abc")", "true"},
                      Case{"1 / 0", "error: cannot divide by zero @ `1 / 0`"},
                      Case{"let x = 1; (x = 5)", "none"}, Case{"let x = 1; x += 1; x", "2"},
                      Case{"let x = 1; x = x + 1; x", "2"},
                      // A string grown in place leaves its copies alone.
                      Case{R"(let a = "abcdefghijklmnopqrstuvwxyz"; let b = a; b += "!"; (a.len(), b == a + "!"))",
                           "(26, true)"},
                      Case{R"(let a = ("x",); let b = a; a.at(0) += "y"; (a, b))",
                           R"((("xy",), ("x",)))"},
                      Case{R"(let d = (a: 1); d.k = 2; d)", "(a: 1, k: 2)"},
                      Case{R"(let d = (k: 1, a: 1); d.k = 2; d)", "(k: 2, a: 1)"},
                      Case{R"(let d = (a: 1); d.k += 1)",
                           "error: dictionary does not contain key \"k\" @ `d.k` | use `insert` "
                           "to add or update values"},
                      // The right side runs first: its error comes before the
                      // target's.
                      Case{"x = 1/0", "error: cannot divide by zero @ `1/0`"},
                      Case{"x = 1", "error: unknown variable: x @ `x`"},
                      Case{"let n = 1; n.k = 2", "error: integer does not have accessible fields @ `n`"},
                      Case{"let l = 1pt; l.k = 2",
                           "error: fields on length are not yet mutable @ `l` | try creating a new "
                           "length with the updated field value instead"},
                      Case{"let c = [a]; c.k = 2", "error: cannot mutate fields on content @ `c`"},
                      Case{"let a = ((k: 1),); a.at(0).k = 5; a", "((k: 5),)"},
                      Case{"let a = (1, 2); a.first() = 0; a", "(0, 2)"},
                      Case{"let a = (); a.last() = 0", "error: array is empty @ `a.last()`"},
                      Case{"let a = (1,); a.at(3) = 0",
                           "error: array index out of bounds (index: 3, len: 1) @ `a.at(3)`"},
                      Case{R"(let s = "a"; s.at(0) = "x")",
                           R"(error: cannot mutate a temporary value @ `s.at(0)`)"},
                      Case{"let n = 1; n.at(0) = 1", "error: type integer has no method `at` @ `n.at(0)`"},
                      Case{"1 = 2", "error: cannot mutate a temporary value @ `1`"},
                      Case{"std = 2", "error: cannot mutate a constant: std @ `std`"}));

INSTANTIATE_TEST_SUITE_P(
    Collections, CodeTest,
    ::testing::Values(
        Case{"(..none)", "()"}, Case{"(..none, 1)", "(1,)"}, Case{"(1, ..(2, 3), 4)", "(1, 2, 3, 4)"},
        Case{"(..(a: 1))",
             "error: cannot spread dictionary into array @ `..(a: 1)` | add a colon to create a "
             "dictionary instead: `(:..(a: 1))`"},
        Case{"(1, ..(a: 1))", "error: cannot spread dictionary into array @ `..(a: 1)`"},
        Case{"(..(), ..(a: 1))", "error: cannot spread dictionary into array @ `..(a: 1)`"},
        Case{"(..none, ..(a: 1))",
             "error: cannot spread dictionary into array @ `..(a: 1)` | add a colon to create a "
             "dictionary instead: `(:..none, ..(a: 1))`"},
        Case{"(..(a: 1), ..none)", "error: cannot spread dictionary into array @ `..(a: 1)`"},
        Case{"(..(a: 1), 2)", "error: cannot spread dictionary into array @ `..(a: 1)`"},
        Case{"let b = (b: 2); (..(a: 1), ..b)",
             "error: cannot spread dictionary into array @ `..(a: 1)` | add a colon to create a "
             "dictionary instead: `(:..(a: 1), ..b)`"},
        // The hint never runs the later items for their effects.
        Case{"(..(a: 1), ..panic())", "error: cannot spread dictionary into array @ `..(a: 1)`"},
        Case{"(a: 1, b: 2, ..(a: 3))", "(a: 3, b: 2)"},
        Case{"(1: 1, 2: 2)",
             "error: expected string, found integer @ `1` ;; expected string, found integer @ `2`"},
        Case{"(1: 1, b: 1/0)", "error: cannot divide by zero @ `1/0`"},
        Case{"(1: 1/0)", "error: cannot divide by zero @ `1/0`"},
        Case{"(a: 1, ..1)", "error: cannot spread integer into dictionary @ `..1`"},
        Case{R"(("a b": 1))", R"(("a b": 1))"}));

INSTANTIATE_TEST_SUITE_P(
    Fields, CodeTest,
    ::testing::Values(
        Case{"(a: 1).b", "error: dictionary does not contain key \"b\" @ `b`"},
        Case{"(a: 1).a", "1"}, Case{"m.answer", "42"},
        Case{"m.nope", "error: module `m` does not contain `nope` @ `nope`"},
        Case{"str.nope", "error: type string does not contain field `nope` @ `nope`"},
        Case{"type.nope", "error: type type does not contain field `nope` @ `nope`"},
        Case{"1.foo", "error: cannot access fields on type integer @ `foo`"},
        Case{"(1pt + 2em).em", "2.0"}, Case{"(1pt + 2em).x",
                                            "error: length does not contain field \"x\" @ `x`"},
        Case{"[*a*].body", "[a]"},
        Case{"[*a*].nope", "error: strong does not have field \"nope\" @ `nope`"},
        Case{"[*a*].label", "error: strong does not have field \"label\" @ `label`"},
        Case{"text.size",
             "error: can only be used when context is known @ `size` | try wrapping this in a "
             "`context` expression | the `context` expression should wrap everything that "
             "depends on this function"},
        Case{"text.foo", "error: function `text` does not contain field `foo` @ `foo`"},
        // A member of an element function's scope comes before its field of
        // the same name.
        Case{"figure.caption", "caption"},
        Case{"version(1, 2).minor", "2"},
        Case{"version(1, 2).patch", "error: unknown version component @ `patch`"},
        Case{"(1, 2).len", "error: cannot access fields on type array @ `len`"},
        Case{"arguments(a: 1).a", "1"},
        Case{"arguments(a: 1).b", "error: no named argument \"b\" @ `b`"}));

INSTANTIATE_TEST_SUITE_P(
    Calls, CodeTest,
    ::testing::Values(
        Case{"type(1)", "int"}, Case{"m.type(1)", "int"}, Case{R"("abc".len())", "3"},
        Case{"let a = (1, 2); a.push(3); a", "(1, 2, 3)"},
        Case{"let a = (1, 2); a.pop()", "2"},
        Case{"let a = (); a.pop()", "error: array is empty @ `a.pop()`"},
        Case{"let a = (1, 2); a.pop(1)", "error: unexpected argument @ `1`"},
        Case{"let a = (1, 2); a.pop(1); a", "error: unexpected argument @ `1`"},
        Case{"(1, 2).push(3)", "error: cannot mutate a temporary value @ `(1, 2)`"},
        Case{"(1, 2).push(1/0)", "error: cannot divide by zero @ `1/0`"},
        Case{"let a = (1, 2); a.insert(0, 0); a", "(0, 1, 2)"},
        Case{"let a = (1, 2); a.remove(5, default: 9)", "9"},
        Case{R"(let d = (a: 1); d.insert("b", 2); d)", "(a: 1, b: 2)"},
        Case{R"(let d = (a: 1, b: 2); let r = d.remove("a"); d)", "(b: 2)"},
        Case{"let d = (a: 1); d.push(1)", "error: type dictionary has no method `push` @ `d.push`"},
        // Names as long as an in-place method's, with other bytes, are no such method.
        Case{"let a = (1, 2); a.posh(3)", "error: type array has no method `posh` @ `a.posh`"},
        Case{"let a = (1, 2); a.pip()", "error: type array has no method `pip` @ `a.pip`"},
        Case{R"(let d = (a: 1); d.insurt("b", 2))",
             "error: type dictionary has no method `insurt` @ `d.insurt`"},
        Case{R"(let d = (a: 1); d.remave("a"))",
             "error: type dictionary has no method `remave` @ `d.remave`"},
        Case{"let d = (a: 1); d.pop()", "error: type dictionary has no method `pop` @ `d.pop`"},
        Case{"let d = (push: 1); d.push(1)",
             "error: cannot directly call dictionary keys as functions @ `d.push` | to access the "
             "`push` key, remove the function arguments: `d.push` | dictionary keys cannot be "
             "used with method syntax as keys could conflict with built-in method names"},
        Case{R"(let s = "a"; s.push("x"))", "error: type string has no method `push` @ `s.push`"},
        Case{"let d = (f: type); d.f(1)",
             "error: cannot directly call dictionary keys as functions @ `d.f` | to call the "
             "stored function, wrap the field access in parentheses: `(d.f)(..)` | dictionary "
             "keys cannot be used with method syntax as keys could conflict with built-in method "
             "names"},
        Case{"let d = (f: type); (d.f)(1)", "int"},
        Case{"let d = (x: 1); d.x()",
             "error: cannot directly call dictionary keys as functions @ `d.x` | to access the "
             "`x` key, remove the function arguments: `d.x` | dictionary keys cannot be used "
             "with method syntax as keys could conflict with built-in method names"},
        Case{"1.foo()", "error: type integer has no method `foo` @ `1.foo`"},
        Case{"m.answer()", "error: expected function, found integer @ `m.answer`"},
        Case{"let text = \"a\"; text()",
             "error: expected function, found string @ `text` | use `std.text` to access the "
             "shadowed standard library function"},
        Case{"let foo = \"a\"; foo()", "error: expected function, found string @ `foo`"},
        Case{"type(..none)", "error: missing argument: value @ `type(..none)`"},
        Case{"type(..5)", "error: cannot spread integer @ `..5`"},
        Case{"type(..(1, 2))", "error: unexpected argument @ `..(1, 2)`"},
        Case{"assert(false, message: \"no\")",
             "error: assertion failed: no @ `assert(false, message: \"no\")`"}));

// A spread argument gives its items in order. An array made for the call
// hands them over; one also bound elsewhere keeps them, and so do the
// arrays joined into another.
INSTANTIATE_TEST_SUITE_P(
    SpreadArguments, CodeTest,
    ::testing::Values(
        Case{"let f(..args) = args.pos(); let a = (1, 2); (f(..a, ..a), a)", "((1, 2, 1, 2), (1, 2))"},
        Case{"let f(..args) = args.pos(); f(0, ..range(1, 4), ..(4, 5).map(x => x), 6)",
             "(0, 1, 2, 3, 4, 5, 6)"},
        Case{"let f(..args) = args.pos().len(); f(..range(300), ..range(200), ..(), ..none, 1)", "501"},
        Case{"let f(..args) = args.pos(); f(..(1,), ..(2,), ..(3,), ..(4,), ..(5,), ..(6,), ..(7,), ..(8,), ..(9,))",
             "(1, 2, 3, 4, 5, 6, 7, 8, 9)"},
        Case{"let f(..args) = args; f(1, ..(a: 2, b: 3), ..arguments(4, c: 5), ..(6,))",
             "arguments(a: 2, b: 3, c: 5, 1, 4, 6)"},
        Case{"let rows = ((1, 2), (3,)); let cells = rows.join(); cells.push(4); (cells, rows)",
             "((1, 2, 3, 4), ((1, 2), (3,)))"},
        Case{"let row = (1, 2); let cells = (row, (3,)).join(); (cells, row)", "((1, 2, 3), (1, 2))"},
        Case{"let a = (1,); let b = (2, 3); a += b; b.push(4); (a, b)", "((1, 2, 3), (2, 3, 4))"},
        Case{"table(columns: 2, ..(\"a\", \"b\", \"c\").map(x => x)).children.len()", "3"}));

// A native function given as a mapper, a test or a folder is called with
// the item (and the accumulator) as positional values at the function's
// span: the same values and errors as through an argument list.
INSTANTIATE_TEST_SUITE_P(
    NativeCallbacks, CodeTest,
    ::testing::Values(
        Case{"(1, \"a\", 2.5).map(type)", "(int, str, float)"},
        Case{"((1, 2), (3,), ()).map(array.len)", "(2, 1, 0)"},
        Case{"let rows = ((1, 2), (3,)); (rows.map(array.len), rows)", "((2, 1), ((1, 2), (3,)))"},
        Case{"let cells = (1, \"a\"); (cells.map(type), cells)", "((int, str), (1, \"a\"))"},
        Case{"((1, 2), 3).map(array.len)", "error: expected array, found integer @ `array.len`"},
        Case{"(1, \"a\", 2, \"b\").map(type).dedup()", "(int, str)"},
        Case{"let a = (2, 2.0, 3, 2); (a.dedup(), a)", "((2, 3), (2, 2.0, 3, 2))"},
        Case{"(1, -2, 3).filter(calc.odd)", "(1, 3)"},
        Case{"(3, 7, 2).fold(0, calc.max)", "7"},
        Case{"(1, \"a\").map(calc.abs)", "error: expected integer, float, length, angle, ratio, fraction, or decimal, found string @ `calc.abs`"},
        Case{"(1, 2).fold(0, calc.abs)", "error: unexpected argument @ `calc.abs`"},
        Case{"(1, 2).map(calc.rem)", "error: missing argument: divisor @ `calc.rem`"},
        Case{"(-1, 2).sorted(key: calc.abs)", "(-1, 2)"}));

// `push` and `insert` with positional arguments alone change the variable's
// value without an argument list; every other list takes the general way.
// Either way another holder of the value never sees the change, the errors
// name the same argument, and a change stays when an argument is left over.
INSTANTIATE_TEST_SUITE_P(
    InPlaceMethods, CodeTest,
    ::testing::Values(
        Case{"let a = (1,); let b = a; a.push(2); (a, b)", "((1, 2), (1,))"},
        Case{"let a = (1,); let b = a; b.push(2); (a, b)", "((1,), (1, 2))"},
        Case{"let a = ((1,),); let b = a; a.at(0).push(2); (a, b)", "(((1, 2),), ((1,),))"},
        Case{R"(let d = (a: 1); let e = d; d.insert("b", 2); (d, e))",
             "((a: 1, b: 2), (a: 1))"},
        Case{R"(let d = (a: 1); let e = d; e.insert("a", 2); (d, e))", "((a: 1), (a: 2))"},
        Case{R"(let d = (a: (:)); let e = d; d.at("a").insert("b", 1); (d, e))",
             "((a: (b: 1)), (a: (:)))"},
        Case{"let a = (); a.push(a); a.push(a); a", "((), ((),))"},
        Case{R"(let d = (:); d.insert(sym.arrow, 1); d)", R"(("→": 1))"},
        Case{"let d = (:); d.insert(1, 2)", "error: expected string, found integer @ `1`"},
        Case{"let d = (:); d.insert(..(1, 2))", "error: expected string, found integer @ `..(1, 2)`"},
        Case{"let a = (); a.push()", "error: missing argument: value @ `a.push()`"},
        Case{R"(let d = (:); d.insert("k"))", "error: missing argument: value @ `d.insert(\"k\")`"},
        Case{"let a = (); a.push(1, 2)", "error: unexpected argument @ `2`"},
        Case{"let a = (); a.push(1, 2, 3)", "error: unexpected argument @ `2`"},
        Case{"let a = (1,); a.insert(0, 5, 6)", "error: unexpected argument @ `6`"},
        Case{"let a = (); a.push(value: 1)",
             "error: the argument `value` is positional @ `value: 1` | try removing `value:`"},
        Case{"let a = (); a.push(1, key: 2)", "error: unexpected argument: key @ `key: 2`"},
        Case{"let a = (); a.push(..(1,)); a", "(1,)"},
        Case{R"(let d = (:); d.insert("a", ..(2,)); d)", "(a: 2)"},
        Case{"let a = (); a.push(1/0)", "error: cannot divide by zero @ `1/0`"},
        Case{"let a = 1; a.push(2)", "error: type integer has no method `push` @ `a.push`"},
        Case{"let a = (1, 2); a.insert(5, 0)",
             "error: array index out of bounds (index: 5, len: 2) @ `a.insert(5, 0)`"},
        Case{"let a = (3, 1, 2); let r = a.remove(0); let p = a.pop(); (r, p, a)", "(3, 2, (1,))"}));

// A long literal of string arrays, as generated tables write their rows:
// its items keep their order and texts among items of every other kind,
// which still run in order for their effects and errors.
TEST(Collections, LongLiteralsOfStringArraysKeepTheirItems) {
  // `n` strings "<tag><i>", every 1000th written with an escape.
  const auto strings = [](std::string_view tag, int n) {
    std::string out = "(";
    for (int i = 0; i < n; ++i) {
      out += i % 1000 == 7 ? "\"" + std::string(tag) + "\\\"" + std::to_string(i) + "\", "
                           : "\"" + std::string(tag) + std::to_string(i) + "\", ";
    }
    return out + ")";
  };
  const std::string a = strings("a", 6000);
  const std::string b = strings("b", 6000);
  const std::string c = strings("c", 6000);
  // `n` rows of two strings "<tag><i>" and "<tag><i>-".
  const auto chunk = [](std::string_view tag, int n) {
    std::string out = "(";
    for (int i = 0; i < n; ++i) {
      const std::string text = i % 1000 == 7 ? std::string(tag) + "\\\"" + std::to_string(i) : std::string(tag) + std::to_string(i);
      out += "(\"" + text + "\", \"" + text + "-\"), ";
    }
    return out + ")";
  };
  const std::string r = chunk("r", 3000);
  const std::string s = chunk("s", 3000);
  const std::string summary = "; (v.len(), v.map(x => x.len()), v.at(1).at(5999), v.at(2).at(1007), v.at(-1).at(0))";
  struct Row {
    std::string text;
    std::string_view outcome;
  };
  const Row rows[] = {
      {"let v = (" + a + ", " + b + ", " + c + ")" + summary,
       R"((3, (6000, 6000, 6000), "b5999", "c\"1007", "c0"))"},
      // A short array, a spread, a computed array and a text between the
      // long ones.
      {"let n = 0; let v = (" + a + ", (\"x\",), ..((\"y\",) * 2), " + b + ", {n += 1; (\"z\",) * n}, " + c +
           ", \"w\"); (v.len(), v.map(x => str(if type(x) == array { x.len() } else { x })).join(\" \"), "
           "v.at(6).at(1007), n)",
       R"((8, "6000 1 y y 6000 1 6000 w", "c\"1007", 1))"},
      // An array nested in an item keeps that item out of the long ones.
      {"let v = ((\"p\", (\"q\",)), " + a + ", " + b + ", " + c + "); (v.len(), v.map(x => x.len()), v.at(0).at(1))",
       R"((4, (2, 6000, 6000, 6000), ("q",)))"},
      {"(" + a + ", " + b + ", 1 / 0, " + c + ")", "error: cannot divide by zero @ `1 / 0`"},
      // Chunks of rows of texts, as a generated table's cells come.
      {"let v = (" + r + ", " + s + "); (v.len(), v.map(x => x.len()), v.at(1).at(2999), v.at(0).at(1007).at(1))",
       R"((2, (3000, 3000), ("s2999", "s2999-"), "r\"1007-"))"},
      // A row with a computed text keeps its chunk out of the long ones.
      {"let n = 0; let v = (" + r + ", ((\"x\", {n += 1; str(n)}),), " + s + "); (v.len(), v.at(1).at(0), n)",
       R"((3, ("x", "1"), 1))"},
      // Arrays nested deeper than the ones made ahead.
      {"let v = ((((((\"d\",),),),),), " + r + ", " + s + "); (v.len(), v.at(0).at(0).at(0).at(0).at(0).at(0))",
       R"((3, "d"))"},
  };
  for (const Row& row : rows) {
    Harness harness;
    EXPECT_EQ(harness.outcome(harness.run(row.text)), row.outcome) << row.text.substr(0, 200);
  }
}

// Calls of native functions with positional values alone take them without
// an argument list. Each text marks one call's end of arguments with `@`;
// the same text with a spread of none there (which adds no argument but
// makes the call take the general way) must give the same outcome, its
// spans read without the spread.
TEST(PositionalCalls, GiveWhatTheListGives) {
  const Case cases[] = {
      {"str(12@)", R"("12")"},
      {"let f = str; f(3@)", R"("3")"},
      {"str(@)", "error: missing argument: value @ `str()`"},
      {"str(1, 2@)", "error: unexpected argument @ `2`"},
      {"str(true@)",
       "error: expected integer, float, decimal, version, bytes, label, type, or string, "
       "found boolean @ `true`"},
      {"int(\"12\"@)", "12"},
      {"calc.abs(-3@)", "3"},
      {"calc.max(1, 3, 2@)", "3"},
      {"calc.max(1, 3, 2, 7, 5@)", "7"},
      {"calc.norm(3, 4@)", "5.0"},
      {"calc.norm(3, \"a\", 4, \"b\"@)",
       "error: expected float, found string @ `\"a\"` ;; "
       "expected float, found string @ `\"b\"`"},
      {"\"abc\".len(@)", "3"},
      {"\"abc\".len(1@)", "error: unexpected argument @ `1`"},
      {"\"abc\".at(1@)", R"("b")"},
      {"\"abc\".at(@)", "error: missing argument: index @ `\"abc\".at()`"},
      {"\"abc\".at(\"x\"@)", "error: expected integer, found string @ `\"x\"`"},
      {"\"abc\".at(10@)",
       "error: no default value was specified and string index out of bounds (index: 10, len: 3) "
       "@ `\"abc\".at(10)`"},
      {"\"a\".from-unicode(@)", "error: expected integer, found string @ `\"a\"`"},
      {"(1, 2, 3).slice(1@)", "(2, 3)"},
      {"(a: 1).at(\"a\"@)", "1"},
      {"(a: 1).at(\"b\"@)",
       "error: dictionary does not contain key \"b\" and no default value was specified "
       "@ `(a: 1).at(\"b\")`"},
      {"arguments(1, 2@)", "arguments(1, 2)"},
      // An array or dictionary the function takes is its own: the variable
      // that gave it keeps its value.
      {"let a = (3, 1, 2); let s = a.sorted(@); (a, s)", "((3, 1, 2), (1, 2, 3))"},
      {"let a = (1, 2); let r = a.rev(@); (a, r)", "((1, 2), (2, 1))"},
      {"let d = (b: 2, a: 1); let p = d.pairs(@); (d, p)",
       R"(((b: 2, a: 1), (("b", 2), ("a", 1))))"},
      {"let f(x) = str(x@); f(5)", R"("5")"},
      {"let f(x) = str(x, 1@); f(5)", "error: unexpected argument @ `1`"},
      {"let f(x) = calc.norm(x, 2, \"c\"@); f(5)",
       "error: expected float, found string @ `\"c\"`"},
  };
  for (const Case& c : cases) {
    const std::string text(c.text);
    const std::size_t mark = text.find('@');
    ASSERT_NE(mark, std::string::npos) << text;
    const std::string spread = text[mark - 1] == '(' ? "..none" : ", ..none";
    Harness positional;
    EXPECT_EQ(positional.outcome(positional.run(text.substr(0, mark) + text.substr(mark + 1))),
              c.outcome)
        << text;
    Harness general;
    std::string outcome =
        general.outcome(general.run(text.substr(0, mark) + spread + text.substr(mark + 1)));
    for (std::size_t at; (at = outcome.find(spread)) != std::string::npos;) {
      outcome.erase(at, spread.size());
    }
    EXPECT_EQ(outcome, c.outcome) << text;
  }
}

// Containment in modules, values shown in markup, alignment fields, selector equality, styled content and the
// binding forms, each as the language defines it.
INSTANTIATE_TEST_SUITE_P(
    Edges, CodeTest,
    ::testing::Values(
        Case{R"("range" in std)", "true"}, Case{R"("html" in std)", "false"},
        Case{R"("abs" in calc)", "true"}, Case{R"("nope" not in calc)", "true"},
        Case{"1 in calc", "error: cannot apply 'in' to integer and module @ `1 in calc`"},
        // Values that are not text show as their code.
        Case{"[#true].text", R"("true")"}, Case{"[#(1pt)].text", R"("1pt")"},
        Case{"[#(1, 2)].text", R"x("(1, 2)")x"}, Case{"[#true].lang", R"("svoc")"},
        Case{"[#calc] == []", "true"},
        Case{"(left + top).x", "left"}, Case{"(left + top).y", "top"},
        Case{"left.y", "none"}, Case{"top.x", "none"},
        Case{"left.z", "error: alignment does not contain field \"z\" @ `z`"},
        Case{"repr(heading.where())", R"x("heading.where(:)")x"},
        Case{"selector(heading.where()) == selector(heading)", "false"},
        Case{"heading.where() == heading.where()", "true"},
        Case{"heading.where(level: 1) == selector(heading.where(level: 1))", "true"},
        Case{"selector(heading.where(level: 1)) == heading.where(level: 1)", "true"},
        // Styled content compares its styles as well as its child, as its
        // hash does: equal values must hash alike.
        Case{"text(red)[a] == text(blue)[a]", "false"},
        Case{"text(red)[a] == text(red)[a]", "true"},
        // Set rules in a row style one wrapper.
        Case{"({ set text(red); set text(blue); [a] }).child", "[a]"},
        // A pattern in `let` needs its value.
        Case{"let (a, b)", "error: expected equals sign @ ``"}));

// A value of a kind that a parameter's cast takes gets that cast's own
// message; a value of another kind gets the list of what the parameter
// takes, and a parameter whose cast judges every value itself always speaks
// for itself.
INSTANTIATE_TEST_SUITE_P(
    Casts, CodeTest,
    ::testing::Values(
        Case{R"(smartquote(quotes: "a"))", R"(error: expected 2 characters, found 1 character @ `"a"`)"},
        Case{"smartquote(quotes: ())", "error: expected 2 quotes, found 0 quote @ `()`"},
        Case{"smartquote(quotes: sym.quote)",
             "error: expected 2 characters, found 1 character @ `sym.quote`"},
        Case{R"(smartquote(quotes: "«»").quotes)", R"x((double: ("«", "»"), single: auto))x"},
        Case{"smartquote(quotes: 1)",
             "error: expected dictionary, array, string, or auto, found integer @ `1`"},
        Case{R"(text(region: "USA")[a])",
             R"(error: expected two letter region code (ISO 3166-1 alpha-2) @ `"USA"`)"},
        Case{R"(text(script: "La")[a])",
             R"(error: expected three or four letter script code (ISO 15924 or 'math') @ `"La"`)"},
        Case{"text(script: 1)[a]", "error: expected string or auto, found integer @ `1`"},
        Case{R"(cite(<x>, style: "my-style"))", R"(error: unknown style: my-style @ `"my-style"`)"},
        // Kinds that the cast does not take are left for the next parameter.
        Case{"rgb(255, 65, 54) == red", "true"}, Case{"rgb(red) == red", "true"},
        Case{"text(red)[a].func() == text", "false"},
        Case{R"(text(fill: "x")[a])", "error: expected color, gradient, or tiling, found string @ `\"x\"`"}));

TEST(Warnings, DeprecatedMemberWarnsOnceWithRemovalHint) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run("(m.old, m.old)")), "(1, 1)");
  EXPECT_EQ(harness.warnings(),
            "`old` is deprecated @ `old` | it will be removed in Selvo 0.99 ;; `old` is "
            "deprecated @ `old` | it will be removed in Selvo 0.99");
}

TEST(Warnings, BindingIsWarnsWithBothHints) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run("let is = 1; let is_ = 2; let iss = 3; is")), "1");
  EXPECT_EQ(harness.warnings(),
            "`is` will likely become a keyword in future versions and will not be allowed as an "
            "identifier @ `is` | rename this variable to avoid future errors | try `is_` instead");
}

TEST(Warnings, ReturnDiscardingContentWarns) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run("{[a]; return [b]}")),
            "error: cannot return outside of function @ `return [b]`");
  EXPECT_EQ(harness.warnings(),
            "this return unconditionally discards the content before it @ `return [b]` | try "
            "omitting the `return` to automatically join all values");
  Harness nothing_before;
  (void)nothing_before.run("{return [b]}");
  EXPECT_EQ(nothing_before.warnings(), "");
}

TEST(Scopes, GivenScopeIsVisibleAndCallerScopeIsNot) {
  Harness harness;
  Scope scope;
  scope.define(Str("given"), Value::from_int(7));
  EXPECT_EQ(harness.outcome(harness.run("given", EvalMode::Code, scope)), "7");
  EXPECT_EQ(harness.outcome(harness.run("other")), "error: unknown variable: other @ `other`");
}

// The positional arguments a closure binds to nothing, which its result
// therefore cannot depend on; one index beyond its parameters included.
TEST(Closures, DiscardOnlyThePositionalArgumentsAtTheirPlaceholders) {
  struct Row {
    std::string_view text;
    std::vector<bool> discarded;
  };
  const Row rows[] = {
      {"(_, y) => y", {true, false, false}},
      {"(x, _) => x", {false, true, false}},
      {"(_, _) => 1", {true, true, false}},
      {"(a: 1, _) => a", {true, false}},
      {"((a, b), _) => a", {false, true}},
      {"(..rest, _) => rest", {false, false}},
      {"(_, ..rest) => rest", {true, false}},
      {"x => x", {false, false}},
      {"() => 1", {false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Harness harness;
    DiagResult<Value> made = harness.run(row.text);
    ASSERT_TRUE(made.has_value());
    ASSERT_TRUE(made->is(Kind::Func));
    const Func* func = &made->as_func();
    for (std::size_t index = 0; index < row.discarded.size(); ++index) {
      EXPECT_EQ(func->discards_positional(index), row.discarded[index]) << index;
    }
  }
}

TEST(Syntax, ErrorsFailTheEvaluation) {
  Harness harness;
  DiagResult<Value> result = harness.run("1 + ; (");
  ASSERT_FALSE(result.has_value());
  EXPECT_GE(result.error().size(), 2u);
}

}  // namespace code_test
}  // namespace selvo::eval::testing

namespace selvo::eval::testing {
namespace code_test {

TEST(Routines, LibraryEvalReachesTheEvaluator) {
  Harness harness;
  harness.routines = evaluator_routines();
  Scope scope;
  scope.define(Str("n"), Value::from_int(2));
  const Span span = Span::from_number(test_file(), 10).value();
  DiagResult<Value> value = harness.routines.eval_string(
      harness.routines, Tracked<World>(harness.world), TrackedMut<Sink>(harness.sink),
      harness.route.track(),
      Tracked<Introspector>(harness.introspector), harness.context, "n * 3", span, EvalMode::Code,
      scope);
  EXPECT_EQ(harness.outcome(value), "6");
  DiagResult<Value> failed = harness.routines.eval_string(
      harness.routines, Tracked<World>(harness.world), TrackedMut<Sink>(harness.sink),
      harness.route.track(),
      Tracked<Introspector>(harness.introspector), harness.context, "1 +", span, EvalMode::Code,
      scope);
  ASSERT_FALSE(failed.has_value());
  // Every node of the text takes the span of the call.
  EXPECT_EQ(failed.error()[0].location.span, span);
}

TEST(Routines, LibraryEvalSeesTheWorldsLibrary) {
  Harness harness;
  Dict inputs;
  inputs.insert(Str("mode"), Value::from_str(Str("draft")));
  harness.world.set_library(std::make_shared<const utils::LazyHash<Library>>(
      LibraryBuilder{.routines = &harness.routines, .inputs = inputs}.build()));
  const Span span = Span::from_number(test_file(), 10).value();
  const Case cases[] = {
      {"calc.abs(-2)", "2"},
      {"sys.inputs.mode", "\"draft\""},
      {"std.calc.pow(2, 3)", "8"},
      {"type(sym.arrow)", "symbol"},
      {"rgb(255, 65, 54) == red", "true"},
  };
  for (const Case& c : cases) {
    DiagResult<Value> value = harness.routines.eval_string(
        harness.routines, Tracked<World>(harness.world), TrackedMut<Sink>(harness.sink),
        harness.route.track(), Tracked<Introspector>(harness.introspector), harness.context, c.text, span,
        EvalMode::Code, Scope());
    EXPECT_EQ(harness.outcome(value), c.outcome) << c.text;
  }
}

}  // namespace code_test
}  // namespace selvo::eval::testing
