/*
 * Checks the exact markup that string literals, numbers, buffers, values and labels produce, and
 * the formula records that travel with it. A record holds start and end offsets into the markup
 * around it, so when a buffer or value is appended or wrapped, its records must move by the
 * position where it lands. Several tests build records with known offsets, nest them and compare
 * the shifted results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/emit/svo/literal.hpp"

namespace pilvar::emit::svo {
namespace svo_test {

using math::Formula;
using namespace std::string_literals;

struct LitCase {
  const char* name;
  // A std::string and not a pointer, because the controls case begins with a NUL byte, where a C
  // string would end.
  std::string text;
  std::string literal;
};

class StrLit : public testing::TestWithParam<LitCase> {};

TEST_P(StrLit, Writes) { EXPECT_EQ(str_lit(GetParam().text), GetParam().literal); }

INSTANTIATE_TEST_SUITE_P(
    Cases, StrLit,
    testing::Values(
        LitCase{"empty", "", R"("")"},
        LitCase{"four_escapes", "\"\\\t\n", R"("\"\\\u{9}\u{a}")"},
        LitCase{"markup_stays", "#set $x$ *b* [c] <l> @r", R"("#set $x$ *b* [c] <l> @r")"},
        LitCase{"nbsp_and_emoji", "\u00A0\U0001F600", "\"\u00A0\U0001F600\""},
        LitCase{"controls", "\0\r\x1b\x1f\x7f"s, R"("\u{0}\u{d}\u{1b}\u{1f}\u{7f}")"},
        LitCase{"c1_controls", "\u0080\u0085\u009F\u00A0", "\"\\u{80}\\u{85}\\u{9f}\u00A0\""}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumCase {
  const char* name;
  double value;
  const char* text;
};

class FmtNum : public testing::TestWithParam<NumCase> {};

TEST_P(FmtNum, Writes) { EXPECT_EQ(fmt_num(GetParam().value), GetParam().text); }

// Values are rounded to three decimals, trailing zeros are dropped, and NaN, infinities and
// negative zero give 0. Rounding looks at the exact binary value: 0.0625 is a true tie and goes to
// the even 0.062, 0.0005 is stored slightly high and gives 0.001, and 1.0005 is stored slightly
// low and gives 1. Huge values are written out in full, without an exponent.
INSTANTIATE_TEST_SUITE_P(
    Cases, FmtNum,
    testing::Values(
        NumCase{"nan", std::nan(""), "0"},
        NumCase{"infinity", std::numeric_limits<double>::infinity(), "0"},
        NumCase{"minus_infinity", -std::numeric_limits<double>::infinity(), "0"},
        NumCase{"whole", 11.0, "11"},
        NumCase{"letter", 612, "612"},
        NumCase{"quarter", 10.25, "10.25"},
        NumCase{"a4_height", 841.8897637795277, "841.89"},
        NumCase{"a4_width", 595.2755905511812, "595.276"},
        NumCase{"half", 0.5, "0.5"},
        NumCase{"just_above_tie", 0.0005, "0.001"},
        NumCase{"tie_to_even", 0.0625, "0.062"},
        NumCase{"just_below_tie", 1.0005, "1"},
        NumCase{"minus_zero_result", -0.0004, "0"},
        NumCase{"tiny_negative", -0.0001, "0"},
        NumCase{"minus_zero", -0.0, "0"},
        NumCase{"negative", -2.5, "-2.5"},
        NumCase{"tiny", 1e-300, "0"},
        NumCase{"huge", 1e21, "1000000000000000000000"},
        NumCase{"largest", std::numeric_limits<double>::max(),
                "179769313486231570814527423731704356798070567525844996598917476803157260780028538760"
                "589558632766878171540458953514382464234321326889464182768467546703537516986049910576"
                "551282076245490090389328944075868508455133942304583236903222948165808559332123348274"
                "797826204144723168738177180919299881250404026184124858368"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two 7s are not markup offsets, so comparing whole records also fails if a shift touches
// them.
Formula formula_at(std::uint64_t start, std::uint64_t end) {
  return Formula{"x", "#pvr-math-src(\"x\")", start, end, 7, 7};
}

// The filler only sets the length that later pieces are shifted by; the record need not point at
// real formula text.
SvoBuf buf_with_formula(std::size_t before, std::uint64_t start, std::uint64_t end) {
  SvoBuf buf;
  buf.markup.assign(before, 'a');
  buf.formulas.push_back(formula_at(start, end));
  return buf;
}

TEST(SvoBuf, TextWritesNothingForEmptyText) {
  SvoBuf buf;
  buf.text("");
  EXPECT_EQ(buf.markup, "");
  buf.text("a\"b");
  EXPECT_EQ(buf.markup, R"(#"a\"b")");
}

// Tops the line feeds at the end up to two: "a" gains two, "a\n" gains one and "a\n\n" none. An
// empty buffer stays empty, so a document does not open with a break.
TEST(SvoBuf, Parbreak) {
  for (const auto& [before, after] : std::initializer_list<std::pair<std::string, std::string>>{
           {"", ""}, {"a", "a\n\n"}, {"a\n", "a\n\n"}, {"a\n\n", "a\n\n"}, {"\n", "\n\n"}}) {
    SvoBuf buf;
    buf.markup = before;
    buf.parbreak();
    EXPECT_EQ(buf.markup, after) << "after " << testing::PrintToString(before);
  }
}

TEST(SvoBuf, AppendShiftsEachRecordByItsOwnOffset) {
  SvoBuf out;
  out.markup.assign(100, 'x');
  // Lands at 100, so 5 to 40 becomes 105 to 140. Being 50 long, it puts the next piece at 150,
  // where 2 to 8 becomes 152 to 158.
  out.append(buf_with_formula(50, 5, 40));
  out.append(buf_with_formula(10, 2, 8));
  ASSERT_EQ(out.formulas.size(), 2u);
  EXPECT_EQ(out.formulas[0], formula_at(105, 140));
  EXPECT_EQ(out.formulas[1], formula_at(152, 158));
  EXPECT_EQ(out.markup.size(), 160u);
}

TEST(SvoBuf, PushValCopiesAndLeavesTheValueUsable) {
  Val v{"(a)", {formula_at(1, 2)}};
  SvoBuf out;
  // Two characters put the first copy at 2, so 1 to 2 becomes 3 to 4; the three of "(a)" put the
  // second at 5, giving 6 to 7. The last check shows that v keeps its own offsets.
  out.markup = "#f";
  out.push_val(v);
  out.push_val(v);
  EXPECT_EQ(out.markup, "#f(a)(a)");
  ASSERT_EQ(out.formulas.size(), 2u);
  EXPECT_EQ(out.formulas[0], formula_at(3, 4));
  EXPECT_EQ(out.formulas[1], formula_at(6, 7));
  EXPECT_EQ(v.formulas[0], formula_at(1, 2));
}

TEST(SvoBuf, ArgumentLists) {
  SvoBuf buf;
  // An empty list still writes its parentheses. An empty name marks a positional argument, which
  // may also follow a named one.
  buf.push_args({});
  buf.push_args({{"", Val::str("a")}});
  buf.call_void("pvr-image", {{"", Val::str("/inputs/0.png")}, {"alt", Val::str("A")},
                              {"", Val::raw("none")}});
  EXPECT_EQ(buf.markup, R"(()("a")#pvr-image("/inputs/0.png", alt: "A", none))");
}

TEST(SvoBuf, Calls) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*write)(SvoBuf&);
    const char* markup;
  };
  // Optional parts are left out, not written with a default: an absent or empty language gives no
  // lang, block appears only when true, and a zero second argument of label_in is dropped, so 0, 3
  // gives <fn-3> and 2, 3 gives <fn-2-3>.
  const Case cases[] = {
      {"raw", [](SvoBuf& b) { b.raw_code("a\"", std::nullopt, false); }, R"(#raw("a\""))"},
      {"raw_empty_lang", [](SvoBuf& b) { b.raw_code("x", "", true); }, R"(#raw("x", block: true))"},
      {"raw_lang", [](SvoBuf& b) { b.raw_code("x", "py", true); },
       R"(#raw("x", lang: "py", block: true))"},
      {"math_src", [](SvoBuf& b) { b.math_src("\\frac{1}{2}", false); },
       R"(#pvr-math-src("\\frac{1}{2}"))"},
      {"math_src_block", [](SvoBuf& b) { b.math_src("x", true); }, R"(#pvr-math-src("x", block: true))"},
      {"label", [](SvoBuf& b) { b.label_in("fn", 0, 3); }, "<fn-3>"},
      {"label_scoped", [](SvoBuf& b) { b.label_in("fn", 2, 3); }, "<fn-2-3>"},
      {"anchor", [](SvoBuf& b) { b.anchor(*Label::make("ch-1")); }, "#metadata(none)<ch-1>"},
      {"heading_offset", [](SvoBuf& b) { b.set_heading_offset(2); }, "#set heading(offset: 2)\n"},
      {"author", [](SvoBuf& b) { b.set_document_author("A \"B\""); },
       "#set document(author: \"A \\\"B\\\"\")\n"},
  };
  for (const Case& c : cases) {
    SvoBuf buf;
    c.write(buf);
    EXPECT_EQ(buf.markup, c.markup) << c.name;
  }
}

TEST(SvoBuf, FormulaRecordsItsCall) {
  SvoBuf buf;
  buf.markup = "ab";
  buf.formula("\\alpha", "alpha", true, "alpha sign", 4, 9);
  const std::string call =
      R"(#pvr-math(block: true, alt: "alpha sign", eval("alpha", mode: "math", scope: pvr-latex-scope)))";
  EXPECT_EQ(buf.markup, "ab" + call);
  ASSERT_EQ(buf.formulas.size(), 1u);
  const Formula& f = buf.formulas[0];
  EXPECT_EQ(f.source, "\\alpha");
  // The fallback is built from the first argument, the source, and keeps the block flag but not
  // the alt text.
  EXPECT_EQ(f.fallback, R"(#pvr-math-src("\\alpha", block: true))");
  // The range must cut out the whole call, from its # to the last parenthesis, with the earlier
  // "ab" left outside.
  EXPECT_EQ(buf.markup.substr(f.start, f.end - f.start), call);
  EXPECT_EQ(f.plain_start, 4u);
  EXPECT_EQ(f.plain_end, 9u);

  SvoBuf inline_buf;
  inline_buf.formula("x", "x", false, std::nullopt, 0, 0);
  EXPECT_EQ(inline_buf.markup, R"(#pvr-math(eval("x", mode: "math", scope: pvr-latex-scope)))");
  EXPECT_EQ(inline_buf.formulas[0].fallback, R"(#pvr-math-src("x"))");
}

TEST(Val, DictionariesAndArrays) {
  // The colon tells an empty dictionary from an empty array. Arrays put a comma after each item,
  // the last one included, so that a single item in parentheses is still an array.
  EXPECT_EQ(Val::dict({}).markup, "(:)");
  EXPECT_EQ(Val::array({}).markup, "()");
  EXPECT_EQ(Val::array({Val::str("a")}).markup, R"(("a", ))");
  EXPECT_EQ(Val::array({Val::raw("1pt"), Val::raw("2pt")}).markup, "(1pt, 2pt, )");
  EXPECT_EQ(Val::dict({{"page-w", Val::raw("612pt")}, {"title", Val::str("T")}}).markup,
            R"((page-w: 612pt, title: "T"))");
}

TEST(Val, BuildersShiftRecordsToWhereTheyLand) {
  const Val inner{"#m", {formula_at(0, 2)}};
  // "(a: 1, bb: " is 11 characters long, so 0 to 2 becomes 11 to 13; in the array below, "(1, "
  // moves it by 4.
  const Val d = Val::dict({{"a", Val::raw("1")}, {"bb", inner}});
  EXPECT_EQ(d.markup, "(a: 1, bb: #m)");
  EXPECT_EQ(d.formulas[0], formula_at(11, 13));
  const Val a = Val::array({Val::raw("1"), inner});
  EXPECT_EQ(a.markup, "(1, #m, )");
  EXPECT_EQ(a.formulas[0], formula_at(4, 6));
}

// The opening bracket moves the record from 0 to 2 on to 1 to 3. Pushed after the nine characters
// of "#pvr-deco", it ends up at 10 to 12, which the substring check confirms.
TEST(Val, ContentDropsTrailingLineFeedsAndShiftsByOne) {
  SvoBuf body;
  body.markup = "#m\n\n";
  body.formulas.push_back(formula_at(0, 2));
  const Val c = Val::content(std::move(body));
  EXPECT_EQ(c.markup, "[#m]");
  EXPECT_EQ(c.formulas[0], formula_at(1, 3));

  SvoBuf out;
  out.markup = "#pvr-deco";
  out.push_val(c);
  EXPECT_EQ(out.formulas[0], formula_at(10, 12));
  EXPECT_EQ(out.markup.substr(10, 2), "#m");
}

TEST(Val, TakeMovesRecords) {
  std::string text = "abc";
  std::vector<Formula> records{formula_at(0, 1)};
  // The text already there is three long, so the new record moves to 3 to 5 and is added behind
  // the existing one.
  Val::take(Val{"#m", {formula_at(0, 2)}}, text, records);
  EXPECT_EQ(text, "abc#m");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], formula_at(3, 5));
}

TEST(Label, AcceptsOnlyCheckedNames) {
  // A name starts with an ASCII letter, continues with letters, digits, hyphens or underscores,
  // and has at most 200 characters: z plus 199 hyphens passes, while a plus 200 letters is one too
  // long.
  for (const std::string& good : {"a"s, "Ab-1_c"s, "z" + std::string(199, '-')}) {
    ASSERT_TRUE(Label::make(good).has_value()) << good;
    EXPECT_EQ(Label::make(good)->name(), good);
  }
  for (const std::string& bad : {""s, "a" + std::string(200, 'b'), "1a"s, "-a"s, "_a"s, "a b"s,
                                 "a.b"s, "caf\u00E9"s, "a\n"s}) {
    EXPECT_FALSE(Label::make(bad).has_value()) << bad;
  }
}

}  // namespace svo_test
}  // namespace pilvar::emit::svo
