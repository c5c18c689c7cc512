// Math: equations and their nodes, argument rows and calls, each row one
// text and what it gives.

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "harness.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/frac_elem.hpp"
#include "selvo/library/elements/math/mat_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/math/natives.hpp"

namespace selvo::eval::testing {
namespace math_test {

// The element functions that the rows call, and a few values to call.
Scope math_scope() {
  // Built anew on each call and handed over by value, so a binding made while one row runs can't
  // reach the next.
  Scope scope;
  // Rows that test argument grouping declare their own `mat` with `let`, and that local binding
  // hides this one.
  scope.define(Str("mat"), Value::from_func(Func::element(math::MatElem::elem())));
  scope.define(Str("args"), Value::from_func(Func(kArgumentsConstruct)));
  // An integer on purpose: `$val(a: 1, ..x)$` needs a callee that is known but not a function, so
  // that the errors about named and spread arguments are raised.
  scope.define(Str("val"), Value::from_int(5));
  // Content is not callable, so `$foo(x, y)$` keeps the parentheses as math. The body then has two
  // children, `foo` itself and the delimited group, whose six children are both parentheses, `x`,
  // the comma, the space and `y`.
  scope.define(Str("foo"), Value::from_content(Content::pack(text::TextElem{Str("F")})));
  // An array has the mutating method `push`, which the `$arr.push(1)$` row expects to be refused
  // in math with a hint to use code mode.
  scope.define(Str("arr"), Value::from_array(Array({Value::from_int(1)})));
  Dict cfg;
  // The key holds a plain integer, yet the row calling `cfg.k(1)` expects the error about
  // dictionary keys, not one about an integer that can't be called.
  cfg.insert(Str("k"), Value::from_int(1));
  cfg.insert(Str("f"), Value::from_func(Func(kArgumentsConstruct)));
  scope.define(Str("cfg"), Value::from_dict(std::move(cfg)));
  return scope;
}

// The fixture holds no state. Each suite below feeds it `Case` values, so a new expectation needs
// only a new row with its text and exact outcome.
class MathTest : public ::testing::TestWithParam<Case> {};

TEST_P(MathTest, GivesItsOutcome) {
  // A harness per row keeps diagnostics and world state of one row out of the others.
  Harness harness;
  // Rows run in code mode, which is why equations carry their own dollar signs and can be followed
  // by field access such as `.body`. The comparison covers the whole string: an error is its
  // message, `@` with the source text it points at, then hints after `|`, with `;;` between
  // several errors. Rewording a hint therefore breaks a row.
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text, EvalMode::Code, math_scope())),
            GetParam().outcome);
}

// An equation is a block only with whitespace on both sides: `$ x$` gives false and `$ x $` true,
// and newlines count as whitespace. Primes are counted into `tr` apart from the superscript, so
// `$x''^2$` has count 2 in `tr` and `[2]` in `t`. Sub- and superscript may come in either order
// with the same result.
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

// The `gg` rows check their arguments inside the function, where a failed assert turns the outcome
// into an error instead of `[ok]`. Without a semicolon the arguments arrive flat; with one, each
// row becomes an array, so `1, 2; 3, 4` has lengths (2, 2). Named arguments leave the rows, so `a:
// 1; 2` gives (0, 1). A doubled comma yields empty content between its neighbours, while a doubled
// semicolon adds no empty row.
INSTANTIATE_TEST_SUITE_P(
    Calls, MathTest,
    ::testing::Values(
        Case{R"(let gg(..a) = { assert(a.pos().map(r => r.len()) == (2, 2)); [ok] }; $gg(1, 2; 3, 4)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.pos().map(r => r.len()) == (1, 1)); [ok] }; $gg(1; 2)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.pos() == ([1], [2])); [ok] }; $gg(1, 2)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.named() == (a: [1]) and a.pos().len() == 2); [ok] }; $gg(x, a: 1, y)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.pos().map(r => r.len()) == (0, 1)); [ok] }; $gg(a: 1; 2)$.body)", "[ok]"},
        // Semicolons end rows; nothing around them is an argument of its own.
        Case{R"(let gg(..a) = { assert(a.pos().map(r => r.len()) == (2,)); [ok] }; $gg(1, 2;)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.pos() == ([1], [2]).map(r => (r,))); [ok] }; $gg(1;;2)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.pos().map(type) == (content,)); [ok] }; $gg(; x)$.body)", "[ok]"},
        Case{R"(let gg(..a) = { assert(a.pos() == ([1], [], [2])); [ok] }; $gg(1,,2)$.body)", "[ok]"},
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

// The definitions of the math module: delimiter shorthands, calls of
// delimiter and accent symbols, style functions, operators and spaces.
INSTANTIATE_TEST_SUITE_P(
    Library, MathTest,
    ::testing::Values(
        Case{"$abs(x)$.body.func() == math.lr", "true"},
        Case{"$abs(x)$.body.body.children.map(c => c.func())", "(symbol, symbol, symbol)"},
        Case{"$abs(x)$.body.body.children.map(c => c.text)", "(\"|\", \"x\", \"|\")"},
        Case{"$norm(x)$.body.body.children.first().text", "\"‖\""},
        Case{"$round(x)$.body.body.children.map(c => c.text)", "(\"⌊\", \"x\", \"⌉\")"},
        Case{"$floor(x)$.body.body.children.map(c => c.text)", "(\"⌊\", \"x\", \"⌋\")"},
        Case{"$ceil(x)$.body.body.children.map(c => c.text)", "(\"⌈\", \"x\", \"⌉\")"},
        Case{"$abs(x)$.body.has(\"size\")", "false"},
        Case{"$abs(x, size: #150%)$.body.size", "150% + 0pt"},
        Case{"$[x]$.body.body.children.len()", "3"},
        Case{"(sym.paren.left)([x]).body.children.map(c => c.text)", "(\"(\", \"x\", \")\")"},
        Case{"(sym.bar.double)([x]).body.children.last().text", "\"‖\""},
        Case{"(sym.floor.right)([x])", "error: symbol ⌋ is not callable @ `(sym.floor.right)`"},
        Case{"type(math.floor)", "symbol"},
        Case{"$sqrt(x)$.body.func() == math.root", "true"},
        Case{"$sqrt(x)$.body.has(\"index\")", "false"},
        Case{"$hat(x)$.body.func() == math.accent", "true"},
        Case{"$hat(x)$.body.base", "[x]"},
        Case{"str($hat(x)$.body.accent) == \"\\u{302}\"", "true"},
        Case{"str($arrow(x)$.body.accent) == \"\\u{20d7}\"", "true"},
        Case{"$hat(x, size: #50%)$.body.size", "50% + 0pt"},
        Case{"math.accent([x], \"->\")", "error: expected exactly one character @ `\"->\"`"},
        Case{"str(math.accent([x], \"\\u{2194}\\u{fe0e}\").accent) == \"\\u{20e1}\"", "true"},
        Case{"str(math.accent([x], \"a\").accent)", "\"a\""},
        Case{"math.accent([x], [ab])", "error: expected a single-codepoint symbol @ `[ab]`"},
        Case{"math.lr().body", "[]"},
        Case{"math.lr([a], [b]).body.children.len()", "3"},
        Case{"math.lr([a], [b]).body.children.at(1).text", "\",\""},
        Case{"math.class(\"unary\", [x]).class", "\"unary\""},
        Case{"math.class(\"nope\", [x]).class",
             "error: expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", "
             "\"large\", \"relation\", \"unary\", \"binary\", or \"vary\" @ `\"nope\"`"},
        Case{"$bold(x)$.body.func()", "styled"},
        Case{"$bold(x, y)$", "error: unexpected argument @ `y`"},
        // The arguments of a math call carry the span of the whole call.
        Case{"$bold()$", "error: missing argument: body @ `bold()`"},
        Case{"$display(cramped: #true)$",
             "error: missing argument: body @ `display(cramped: #true)`"},
        Case{"$script(x, cramped: #1)$", "error: expected boolean, found integer @ `1`"},
        Case{"$sin$.body.func() == math.op", "true"},
        Case{"($sin$.body.limits, $lim$.body.limits)", "(false, true)"},
        Case{"$limsup$.body.text.text == \"lim\\u{2009}sup\"", "true"},
        Case{"$dif$.body.children.map(c => c.func())", "(h, class)"},
        Case{"$dif$.body.children.first().weak", "true"},
        Case{"$Dif$.body.children.last().class", "\"unary\""},
        Case{"($thin$.body.amount, $quad$.body.amount, $wide$.body.amount)",
             "(0.17em, 1em, 2em)"},
        Case{"$thin$.body.has(\"weak\")", "false"},
        Case{"$alpha$.body.text", "\"α\""},
        Case{"$rect$",
             "error: unknown variable: rect @ `rect` | `rect` is not available directly in math, "
             "but is in the standard library | to access `rect` in code mode you can add a hash: "
             "`#rect` | or access `rect` in math mode by using the `std` module: `std.rect`"}));

// The equation's body element, for fields that are not readable in code.
template <class E>
const E& body_of(const DiagResult<Value>& result) {
  // The result must hold a value that is an equation, so callers assert `has_value()` first. The
  // returned reference points into the content that the result keeps, so the result has to outlive
  // it.
  const auto* equation = result->as_content().to_packed<math::EquationElem>();
  const auto* elem = (*equation)->body.template to_packed<E>();
  // The fatal gtest assertions need a function returning void, so a mismatch is thrown instead;
  // gtest catches it and fails the running test.
  if (elem == nullptr) throw std::runtime_error("the body is another element");
  return **elem;
}

// Parentheses around a side are dropped from the fraction's content, and these flags are what
// remembers them. In `$(a+b)/c$` only the numerator flag is set, in `$a/(b)$` only the denominator
// flag, and with no parentheses neither is.
TEST(Math, FracMarksParenthesizedSides) {
  // The entries name `std::tuple` because the loop can't deduce a type from bare braces. All of
  // them must also deduce to the same tuple type.
  for (auto [text, num, denom] : {std::tuple{"$(a+b)/c$", true, false},
                                  std::tuple{"$a/(b)$", false, true},
                                  std::tuple{"$a/b$", false, false}}) {
    Harness harness;
    DiagResult<Value> result = harness.run(text);
    // Has to stop the test here, since `body_of` reads the value without checking; the outcome is
    // printed to show the diagnostics.
    ASSERT_TRUE(result.has_value()) << harness.outcome(result);
    const auto& frac = body_of<math::FracElem>(result);
    EXPECT_EQ(frac.num_deparenthesized, num) << text;
    EXPECT_EQ(frac.denom_deparenthesized, denom) << text;
  }
}

// Digits stay together: `12` is one text element, not two symbols. A single letter becomes a
// symbol element instead, so code that looks for text in an equation must handle both kinds.
TEST(Math, NumbersAreTextAndLettersSymbols) {
  Harness harness;
  DiagResult<Value> number = harness.run("$12$");
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(body_of<text::TextElem>(number).text, Str("12"));
  DiagResult<Value> letter = harness.run("$x$");
  ASSERT_TRUE(letter.has_value());
  EXPECT_EQ(body_of<library::foundations::SymbolElem>(letter).text, Str("x"));
}

// The styles the style functions put on their body: the equation's
// internal fields as (id, value) pairs, innermost list first.
std::string internal_styles(const Content& content) {
  std::string out;
  // Only the outermost styled element is read, with no descent into its child. Nested style calls
  // are therefore visible here only if their properties ended up in one list. Content with no
  // styled wrapper gives "unstyled", while a wrapper without equation properties gives an empty
  // string.
  const auto* styled = content.to_packed<foundations::StyledElem>();
  if (styled == nullptr) return "unstyled";
  for (const StyleEntry& entry : (*styled)->styles.entries()) {
    const Property* property = entry.property();
    // The output shows just the numeric id, so properties of other elements are left out; an equal
    // id from one of them would read as an equation field.
    if (property == nullptr || property->elem != math::EquationElem::elem()) continue;
    if (!out.empty()) out += " ";
    out += std::to_string(property->id) + "=" + property->value.debug();
  }
  return out;
}

// The expected strings pin the numeric ids of the equation's fields, so renumbering those fields
// means updating this table.
TEST(Math, StyleFunctionsSetTheEquationsInternalFields) {
  struct Row {
    std::string_view text;
    std::string_view styles;
  };
  // The size functions set two properties, id 8 from the `cramped` argument or its default and id
  // 6 from the size. `$script(x)$` gives `8=true 6=Script`; passing `cramped: #false` changes only
  // the first part, giving `8=false 6=Script`. `$display(x)$` starts from false.
  for (const Row& row : {
           Row{"$bold(x)$", "9=true"},
           Row{"$italic(x)$", "10=Custom(true)"},
           Row{"$upright(x)$", "10=Custom(false)"},
           Row{"$serif(x)$", "7=Some(Serif)"},
           Row{"$sans(x)$", "7=Some(SansSerif)"},
           Row{"$cal(x)$", "7=Some(Chancery)"},
           Row{"$scr(x)$", "7=Some(Roundhand)"},
           Row{"$frak(x)$", "7=Some(Fraktur)"},
           Row{"$mono(x)$", "7=Some(Monospace)"},
           Row{"$bb(x)$", "7=Some(DoubleStruck)"},
           Row{"$display(x)$", "8=false 6=Display"},
           Row{"$inline(x)$", "8=false 6=Text"},
           Row{"$script(x)$", "8=true 6=Script"},
           Row{"$sscript(x)$", "8=true 6=ScriptScript"},
           Row{"$script(x, cramped: #false)$", "8=false 6=Script"},
           // The inner function's property is the innermost one.
           Row{"$serif(cal(x))$", "7=Some(Serif) 7=Some(Chancery)"},
       }) {
    Harness harness;
    DiagResult<Value> result = harness.run(row.text);
    ASSERT_TRUE(result.has_value()) << harness.outcome(result);
    const auto* equation = result->as_content().to_packed<math::EquationElem>();
    // Checked before the dereference below, so that a result which is no equation fails with the
    // row's text.
    ASSERT_NE(equation, nullptr) << row.text;
    // The whole string is compared, so the order of the entries counts: for `$serif(cal(x))$` the
    // outer Serif comes first and the inner Chancery last.
    EXPECT_EQ(internal_styles((*equation)->body), row.styles) << row.text;
  }
}

TEST(Math, SymbolFunctionsAreAnonymous) {
  // These openers give functions without a name of their own, so their repr is the generic `(..)
  // => ..`. What sets them apart is the title and docs, checked below for the parenthesis.
  for (std::string_view text : {"(", "[", "{", "⟨", "‖", "⦚"}) {
    std::optional<Func> func = math::get_lr_wrapper_func(text);
    ASSERT_TRUE(func.has_value()) << text;
    EXPECT_EQ(func->repr(), "(..) => ..") << text;
  }
  EXPECT_EQ(math::get_lr_wrapper_func("(")->native()->title, "() Left/Right");
  EXPECT_EQ(math::get_lr_wrapper_func("(")->native()->docs, "Wraps an expression in ().");
  // Floor and ceiling openers give named functions, the ones documents reach as `floor` and
  // `ceil`, so their repr is that name.
  EXPECT_EQ(math::get_lr_wrapper_func("⌊")->repr(), "floor");
  EXPECT_EQ(math::get_lr_wrapper_func("⌈")->repr(), "ceil");
  // The text must be exactly one opening delimiter. Closers, the empty string, the doubled `((`
  // and a letter give no function, which matches the row where calling `sym.floor.right` is an
  // error.
  for (std::string_view text : {"", ")", "⌋", "⌉", "((", "x"}) {
    EXPECT_FALSE(math::get_lr_wrapper_func(text).has_value()) << text;
  }
  // The ASCII backtick is accepted for the grave accent, and the title and docs show the combining
  // character U+0300 that it is turned into.
  std::optional<Func> grave = math::get_accent_func("`");
  ASSERT_TRUE(grave.has_value());
  EXPECT_EQ(grave->repr(), "(..) => ..");
  EXPECT_EQ(grave->native()->title, "Accent (\u0300)");
  EXPECT_EQ(grave->native()->docs, "Adds the accent \u0300 on an expression.");
  // A plain letter has no accent function, although `math.accent` itself accepts "a" as its
  // accent. The two-character arrow is refused by both.
  EXPECT_FALSE(math::get_accent_func("x").has_value());
  EXPECT_FALSE(math::get_accent_func("->").has_value());
}

TEST(Math, MathModeEvaluatesTheChildren) {
  Harness harness;
  // In math mode the text needs no dollar signs, and the result is the attachment itself, not an
  // equation around it. Six characters are compared, the length of "attach", which leaves the
  // printed fields open.
  EXPECT_EQ(harness.outcome(harness.run("x^2", EvalMode::Math)).substr(0, 6), "attach");
}

}  // namespace math_test
}  // namespace selvo::eval::testing
