/*
 * Exercises numbering patterns and the values built on them, from their text form up to the
 * function documents call. A pattern splits into pieces, a prefix and a counting kind each, plus
 * one suffix, and applying it walks the given numbers along those pieces. The early tests check
 * that split and tables of written numbers; later ones take the fallback for numbers a kind cannot
 * write, single levels, trimming, casts, hashing and the native call. The last two tests cast
 * supplements and footnote bodies from values in the same way. Table rows are mostly reduced to
 * one string, so a result and an error compare alike.
 */
#include "selvo/library/model/numbering.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/value_natives.hpp"
#include "selvo/library/model/footnote_body.hpp"
#include "selvo/library/model/natives.hpp"
#include "selvo/library/model/supplement.hpp"

namespace selvo::library {
namespace numbering_test {

using testing::ArgSpec;
using testing::int_value;
using testing::str_value;

// Only for text known to parse, since the value is taken unchecked. Rejected patterns go through
// from_str directly, where the error can be read.
NumberingPattern parse(std::string_view text) { return NumberingPattern::from_str(text).value(); }

// The pattern applied with an engine, followed by " ! " and each warning
// with its hint.
std::string applied(std::string_view pattern, std::vector<std::uint64_t> numbers) {
  // A fresh engine for each call keeps one row's warnings out of the next row's text.
  testing::TestEngine t;
  // With an engine, a number its kind cannot write still gives a value, in plain digits, and the
  // complaint goes to the sink. That is why value() holds for the refused numbers too.
  std::string out = parse(pattern).apply(&t.engine, testing::span(7), numbers).value();
  for (const SourceDiagnostic& warning : t.sink.warnings()) {
    out += " ! " + warning.message.str();
    for (const Hint& hint : warning.hints) out += " | " + hint.text.str();
  }
  return out;
}

// Text before a counting character becomes that piece's prefix, and what follows the last one
// becomes the suffix. Letters inside words count as well: the "a" of "Chapter 1" is a latin
// symbol, which leaves "Ch" and "pter " as the two prefixes.
TEST(NumberingPattern, ParsesEveryCountingSymbol) {
  struct Case {
    std::string_view text;
    std::vector<std::pair<std::string, std::string_view>> pieces;  // prefix, kind name
    std::string suffix;
  };
  const Case cases[] = {
      {"1.1", {{"", "arabic"}, {".", "arabic"}}, ""},
      {"(i)", {{"(", "roman"}}, ")"},
      {"I – 1", {{"", "Roman"}, {" – ", "arabic"}}, ""},
      {"Chapter 1", {{"Ch", "latin"}, {"pter ", "arabic"}}, ""},
      {"1.a)", {{"", "arabic"}, {".", "latin"}}, ")"},
      {"§α", {{"§", "greek"}}, ""},
      {"一、", {{"", "chinese.simple"}}, "、"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NumberingPattern pattern = parse(c.text);
    std::vector<std::pair<std::string, std::string_view>> pieces;
    for (const auto& piece : pattern.pieces()) {
      pieces.emplace_back(std::string(piece.prefix.view()), numeral_kind_name(piece.kind));
    }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(pattern.suffix().view(), c.suffix);
    EXPECT_FALSE(pattern.trimmed());
    // The text form gives the pattern back.
    EXPECT_EQ(pattern.text(), c.text);
  }
  // None of these holds a counting character. "(b)" fails because latin counting is spelled with
  // "a", so other letters are plain text.
  for (std::string_view bad : {"", "x", "-.-", "(b)"}) {
    auto parsed = NumberingPattern::from_str(bad);
    // Stops the test here on an unexpected success, because the next line reads the error.
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_EQ(parsed.error().message, "invalid numbering pattern");
  }
}

// Rows sit at the points where a system changes its form. Roman 9000 is 5000 plus 4000 with
// overlines, as no single pair covers it; Hebrew 15 and 16 are written 9+6 and 9+7 rather than
// 10+5 and 10+6; Chinese 10 drops the leading one that 110 keeps, and a skipped place gives one
// zero sign, as in 101.
TEST(NumberingPattern, WritesNumbers) {
  struct Case {
    std::string_view pattern;
    // Spare pieces are dropped along with their prefixes, so "1.a.i" with two numbers gives "1.b".
    // Spare numbers reuse the last piece: "1.1)" with 1, 2, 3 repeats the "." prefix. When that
    // prefix is empty the suffix separates instead, which turns "1)" with 1, 2 into "1)2)". With
    // no numbers only the suffix is left.
    std::vector<std::uint64_t> numbers;
    // Compared with the output of applied, so a row without " ! " also proves that no warning was
    // raised.
    std::string expected;
  };
  // Latin letters count in base 26 without a zero digit: 52 is 1*26+26, hence "az", and 703 is
  // 1*676+1*26+1, hence "aaa". The six note symbols repeat instead: 7 starts the second round with
  // "**", 12 ends it, and 13 starts the third with "***". Kana wrap the same way as letters, after
  // 46 signs.
  const Case cases[] = {
      {"1.1)", {1, 2, 3}, "1.2.3)"},
      {"1.a.i", {1, 2}, "1.b"},
      {"I – 1", {12, 2}, "XII – 2"},
      {"1.1", {1, 2, 3}, "1.2.3"},
      {"1)", {1, 2}, "1)2)"},
      {"1", {1, 2}, "12"},
      {"1", {}, ""},
      {"(1)", {}, ")"},
      {"Chapter 1", {2, 3}, "Chbpter 3"},
      {"i", {0}, "n"},
      {"I", {0}, "N"},
      {"α", {0}, "𐆊"},
      {"a", {26}, "z"},
      {"a", {27}, "aa"},
      {"a", {52}, "az"},
      {"a", {702}, "zz"},
      {"a", {703}, "aaa"},
      {"I", {4}, "IV"},
      {"I", {9}, "IX"},
      {"I", {14}, "XIV"},
      {"I", {40}, "XL"},
      {"I", {90}, "XC"},
      {"I", {400}, "CD"},
      {"I", {900}, "CM"},
      {"I", {1994}, "MCMXCIV"},
      {"I", {3999}, "MMMCMXCIX"},
      {"I", {4000}, "I̅V̅"},
      {"I", {9000}, "V̅I̅V̅"},
      {"i", {1994}, "mcmxciv"},
      {"i", {2000000}, "m̅m̅"},
      {"α", {10000}, "͵θ͵α"},
      {"α", {6}, "στ"},
      {"Α", {16}, "ΙΣΤ"},
      {"א", {15}, "טו"},
      {"א", {16}, "טז"},
      {"א", {800}, "תת"},
      {"ա", {1999}, "ռջղթ"},
      {"*", {1}, "*"},
      {"*", {2}, "†"},
      {"*", {3}, "‡"},
      {"*", {4}, "§"},
      {"*", {5}, "¶"},
      {"*", {6}, "‖"},
      {"*", {7}, "**"},
      {"*", {12}, "‖‖"},
      {"*", {13}, "***"},
      {"①", {0}, "⓪"},
      {"①", {50}, "㊿"},
      {"⓵", {10}, "⓾"},
      {"١", {2024}, "٢٠٢٤"},
      {"أ", {5}, "ه\u200D"},
      {"あ", {47}, "ああ"},
      {"一", {0}, "零"},
      {"一", {10}, "十"},
      {"一", {15}, "十五"},
      {"一", {101}, "一百零一"},
      {"一", {1001}, "一千零一"},
      {"一", {110}, "一百一十"},
      {"一", {10001}, "一万零一"},
      {"一", {10010}, "一万零一十"},
      {"一", {150000}, "十五万"},
      {"一", {100000001}, "一亿零一"},
      {"一", {110000000}, "一亿一千万"},
      {"壹", {15}, "拾伍"},
      {"1", {18446744073709551615U}, "18446744073709551615"},
      // The largest number in bijective base 26 needs no wider arithmetic.
      {"a", {18446744073709551615U}, "gkgwbylwrxtlpo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(applied(c.pattern, c.numbers), c.expected) << c.pattern;
  }
}

// Covers both ends of a kind's range, zero and too large. The number then falls back to arabic
// digits and a warning names the kind, so the text is never left empty.
TEST(NumberingPattern, NumbersAKindCannotWrite) {
  // Begins with the " | " that applied puts before a hint, so it can be appended to a message as
  // is.
  const std::string hint = " | this will become a hard error in the future";
  struct Case {
    std::string_view pattern;
    std::uint64_t number;
    std::string expected;
  };
  const Case cases[] = {
      {"a", 0, "0 ! the numeral system `latin` cannot represent zero" + hint},
      {"*", 0, "0 ! the numeral system `symbol` cannot represent zero" + hint},
      {"⓵", 0, "0 ! the numeral system `arabic.oo` cannot represent zero" + hint},
      {"א", 0, "0 ! the numeral system `hebrew` cannot represent zero" + hint},
      {"ա", 0, "0 ! the numeral system `armenian` cannot represent zero" + hint},
      {"①", 51,
       "51 ! the number 51 is too large to be represented with the `arabic.o` numeral system" + hint},
      {"⓵", 11,
       "11 ! the number 11 is too large to be represented with the `arabic.oo` numeral system" + hint},
      // Numbers whose one symbol would repeat beyond all reason are refused
      // rather than written out.
      {"*", 1000000, "1000000 ! the number 1000000 is too large to be represented with the `symbol` "
                     "numeral system" + hint},
      {"*", 1000000000000000000U,
       "1000000000000000000 ! the number 1000000000000000000 is too large to be represented with the "
       "`symbol` numeral system" + hint},
      {"I", 18446744073709551615U,
       "18446744073709551615 ! the number 18446744073709551615 is too large to be represented with "
       "the `Roman` numeral system" + hint},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(applied(c.pattern, {c.number}), c.expected) << c.pattern;
  }
  // Without an engine (the page-label writer) the first such number fails.
  auto failed = parse("1.a").apply(nullptr, Span::detached(), std::vector<std::uint64_t>{1, 0});
  // The 1 for the first level is writable, so the failure comes from the 0 alone. No partial text
  // such as "1." is returned.
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "the numeral system `latin` cannot represent zero");
  EXPECT_EQ(parse("1.a").apply(nullptr, Span::detached(), std::vector<std::uint64_t>{1, 2}).value(), "1.b");
}

// apply_kth writes a single number with the kind of the level counted from zero, between the
// pattern's first prefix and its suffix.
TEST(NumberingPattern, WritesOneLevelAndTrims) {
  testing::TestEngine t;
  const NumberingPattern pattern = parse("1.a)");
  EXPECT_EQ(pattern.apply_kth(t.engine, Span::detached(), 0, 1), "1)");
  EXPECT_EQ(pattern.apply_kth(t.engine, Span::detached(), 1, 1), "a)");
  // A level past the end uses the last piece, here "a" for level 7.
  EXPECT_EQ(pattern.apply_kth(t.engine, Span::detached(), 7, 2), "b)");
  EXPECT_EQ(parse("1.").apply_kth(t.engine, Span::detached(), 3, 4), "4.");
  // The outer "(" is written, not the "." that belongs to the second piece.
  EXPECT_EQ(parse("(1.a)").apply_kth(t.engine, Span::detached(), 1, 2), "(b)");
  EXPECT_EQ(parse("a").apply_kth(t.engine, Span::detached(), 0, 0), "0");
  // One engine served the calls above, so a count of one shows that only the zero for "a" warned.
  EXPECT_EQ(t.sink.warnings().size(), 1U);

  // A trimmed copy leaves out the first prefix and the suffix.
  const NumberingPattern trimmed = parse("(1.a)").trim();
  EXPECT_TRUE(trimmed.trimmed());
  EXPECT_EQ(trimmed.apply(&t.engine, Span::detached(), std::vector<std::uint64_t>{1, 2}).value(), "1.b");
  // Trimming leaves the text form alone, so the text cannot tell a trimmed pattern from a full
  // one. Equality has to compare the flag, as the next check requires.
  EXPECT_EQ(trimmed.text(), "(1.a)");
  EXPECT_FALSE(trimmed == parse("(1.a)"));
  const Numbering func{Func(kRepr)};
  // A function has no affixes to drop and comes back unchanged.
  EXPECT_EQ(func.trim(), func);
  EXPECT_EQ(*Numbering(parse("(1)")).trim().as_pattern(), parse("(1)").trim());
}

// A symbol is taken as pattern text and reads back as a string, and a type such as str passes as a
// function. Text that fails to parse reports the pattern error, not a type mismatch.
TEST(Numbering, CastsAndValues) {
  struct Case {
    Value value;
    std::string expected;  // the value form, or the cast error
  };
  const Value repr_func = Value::from_func(Func(kRepr));
  const Case cases[] = {
      {str_value("1.a)"), "\"1.a)\""},
      {Value::from_symbol(Symbol::plain("*")), "\"*\""},
      {repr_func, "repr"},
      {Value::from_type(Type::of(Kind::Str)), "str"},
      {str_value("x"), "invalid numbering pattern"},
      {int_value(1), "expected string or function, found integer"},
      {Value(), "expected string or function, found none"},
  };
  for (const Case& c : cases) {
    auto cast = FromValue<Numbering>::cast(c.value);
    EXPECT_EQ(cast.has_value() ? repr(field_value(*cast)) : cast.error().message, c.expected)
        << repr(c.value);
  }
  // The optional form adds none to the list of accepted kinds in the message.
  EXPECT_EQ(FromValue<std::optional<Numbering>>::info().error(int_value(1)).message,
            "expected string, function, or none, found integer");
  EXPECT_EQ(FromValue<NumberingPattern>::cast(repr_func).error().message,
            "expected string, found function");
}

// Equal numberings must hash alike. The trimmed flag takes part in both, so "1" and its trimmed
// copy differ although neither has an affix.
TEST(Numbering, EqualityAndHash) {
  const Numbering one = Numbering::pattern("1");
  const Numbering func{Func(kRepr)};
  EXPECT_EQ(one, Numbering::pattern("1"));
  EXPECT_TRUE(utils::hash128(one) == utils::hash128(Numbering::pattern("1")));
  EXPECT_NE(one, Numbering::pattern("1."));
  EXPECT_FALSE(utils::hash128(one) == utils::hash128(Numbering::pattern("1.")));
  EXPECT_NE(one, one.trim());
  EXPECT_FALSE(utils::hash128(one) == utils::hash128(one.trim()));
  EXPECT_NE(one, func);
  EXPECT_EQ(func, Numbering(Func(kRepr)));
  EXPECT_EQ(numbering_one(), one);
  EXPECT_EQ(numbering_one_dot(), Numbering::pattern("1."));
}

TEST(NumberingFunction, AppliesANumbering) {
  const Value repr_func = Value::from_func(Func(kRepr));
  struct Case {
    // The last item of each argument is its span number. Errors about a value show that number,
    // while an unexpected argument shows it plus 1000, as 11 becomes 1011. Both negative numbers
    // are reported, not just the first.
    std::vector<ArgSpec> args;
    std::string expected;
  };
  const Case cases[] = {
      {{{"", str_value("1.1)"), 10}, {"", int_value(1), 11}, {"", int_value(2), 12}, {"", int_value(3), 13}},
       "\"1.2.3)\""},
      {{{"", str_value("1.a.i"), 10}, {"", int_value(1), 11}, {"", int_value(2), 12}}, "\"1.b\""},
      {{{"", str_value("I – 1"), 10}, {"", int_value(12), 11}, {"", int_value(2), 12}}, "\"XII – 2\""},
      {{{"", str_value("(1)"), 10}}, "\")\""},
      {{{"", repr_func, 10}, {"", int_value(7), 11}}, "\"7\""},
      {{}, "missing argument: numbering @ 3"},
      {{{"", str_value("x"), 10}}, "invalid numbering pattern @ 10"},
      {{{"", int_value(1), 10}}, "expected string or function, found integer @ 10"},
      {{{"", str_value("1"), 10}, {"", int_value(-1), 11}, {"", int_value(-2), 12}},
       "number must be at least zero @ 11 ;; number must be at least zero @ 12"},
      {{{"", str_value("1"), 10}, {"start", int_value(1), 11}}, "unexpected argument: start @ 1011"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::outcome(testing::call_native(kNumbering, c.args)), c.expected);
  }
}

// None is accepted and becomes the content that displays it, so only values like the integer are
// refused.
TEST(Supplement, CastsAndResolves) {
  struct Case {
    Value value;
    std::string expected;
  };
  const Case cases[] = {
      {Value(), repr(Value::from_content(display_content(Value())))},
      {str_value("Fig."), repr(Value::from_content(display_content(str_value("Fig."))))},
      {Value::from_func(Func(kRepr)), "repr"},
      {int_value(1), "expected content or function, found integer"},
  };
  for (const Case& c : cases) {
    auto cast = FromValue<Supplement>::cast(c.value);
    EXPECT_EQ(cast.has_value() ? repr(field_value(*cast)) : cast.error().message, c.expected)
        << repr(c.value);
  }
  testing::TestEngine t;
  Styles none;
  const StyleChain styles(none);
  const Content element = display_content(str_value("x"));
  const Supplement fixed(display_content(str_value("Table")));
  // Fixed content ignores the element passed in.
  EXPECT_EQ(fixed.resolve(t.engine, styles, element).value(), display_content(str_value("Table")));
  // A function receives the element and its result is shown.
  const Supplement called{Func(kRepr)};
  EXPECT_EQ(called.resolve(t.engine, styles, element).value(),
            display_content(str_value(repr(Value::from_content(element)))));
  EXPECT_FALSE(utils::hash128(fixed) == utils::hash128(called));
}

TEST(FootnoteBody, CastsNotesAndReferences) {
  struct Case {
    Value value;
    std::string expected;
  };
  const Case cases[] = {
      {str_value("note"), repr(Value::from_content(display_content(str_value("note"))))},
      {Value::from_label(Label::construct("other").value()), "<other>"},
      {int_value(1), "expected content or label, found integer"},
  };
  for (const Case& c : cases) {
    auto cast = FromValue<FootnoteBody>::cast(c.value);
    EXPECT_EQ(cast.has_value() ? repr(field_value(*cast)) : cast.error().message, c.expected)
        << repr(c.value);
  }
  // None counts as content here, not as a missing body.
  EXPECT_TRUE(FromValue<FootnoteBody>::cast(Value())->as_content() != nullptr);
  EXPECT_EQ(FromValue<FootnoteBody>::cast(Value::from_label(Label::construct("other").value()))->as_label(),
            Label::construct("other").value());
}

}  // namespace numbering_test
}  // namespace selvo::library
