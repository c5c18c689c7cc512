/*
 * Checks the string type and its regex companion mainly by looking up a method or constructor,
 * calling it with hand-numbered arguments and comparing the result as printed text. A value prints
 * in its repr form and a failure as its message, then an at sign and the number of the blamed
 * location, so one table can mix successes and errors. Arguments are usually numbered from 10,
 * while errors about the call itself come out at 3. Behaviour that the printed form would hide,
 * such as inline storage, is checked by calling the functions in str directly. The tests share no
 * changing state and can run in any order.
 */
#include "selvo/library/foundations/str.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "collections_support.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/layout/alignment.hpp"

namespace selvo::library {
namespace str_test {

using testing::ArgSpec;
using testing::call_method;
using testing::call_plain;
using testing::callback;
using testing::fv;
using testing::int_value;
using testing::show;
using testing::str_value;

// The type whose scope supplies every method that is looked up by name here; the constructor test
// also gets its function from it.
const Type kStr = Type::of(Kind::Str);

// Wraps self in a value, calls the named method on it and prints the outcome. Expected texts
// therefore hold repr quotes and escapes: calling rev on ab gives "ba" with its quotes.
std::string str_call(std::string_view self, std::string_view name, std::vector<ArgSpec> rest = {}) {
  return show(call_method(kStr, name, str_value(self), std::move(rest)));
}

// The compile result is unwrapped without a check, so the pattern has to be a valid one; the
// broken pattern in the Regex test goes through the constructor instead.
Value regex(std::string_view pattern) { return Regex::compile(pattern).value().into_value(); }

// Taking the general Alignment lets a horizontal, a vertical or a combined alignment be passed,
// which the trim cases need in order to show which ones are refused.
Value alignment(Alignment align) { return align.into_value(); }

// ---- Constructor and representation -----------------------------------------------------

struct ConstructCase {
  Value value;
  // Without a value the base argument is left out of the call, which differs from passing 10: a
  // string converts without a base but is refused with one.
  std::optional<std::int64_t> base;
  std::string expected;
};

TEST(StrConstruct, ConvertsEachKindAndChecksTheBase) {
  // Negative numbers are written with the minus sign U+2212, not the ASCII hyphen. It takes three
  // bytes in UTF-8, which counts towards the length of the result.
  const std::string minus = "\xE2\x88\x92";
  // The two long negative numbers sit on either side of the 15-byte inline limit: 3 bytes of sign
  // plus 12 digits make 15, and plus 13 digits make 16. INT64_MIN is there because its magnitude
  // does not fit in an int64, so negating it first would overflow. In base 1 the hint appears for
  // 5 but not for 0 or -5.
  const ConstructCase cases[] = {
      {int_value(0), 2, "\"0\""},
      {int_value(-255), 16, "\"" + minus + "ff\""},
      {int_value(35), 36, "\"z\""},
      {int_value(INT64_MIN), 10, "\"" + minus + "9223372036854775808\""},
      // Decimal without a base: inline and heap lengths, both signs, the ends.
      {int_value(0), std::nullopt, "\"0\""},
      {int_value(7), std::nullopt, "\"7\""},
      {int_value(-7), std::nullopt, "\"" + minus + "7\""},
      {int_value(199999), std::nullopt, "\"199999\""},
      {int_value(-999999999999), std::nullopt, "\"" + minus + "999999999999\""},
      {int_value(-9999999999999), std::nullopt, "\"" + minus + "9999999999999\""},
      {int_value(INT64_MAX), std::nullopt, "\"9223372036854775807\""},
      {int_value(INT64_MIN), std::nullopt, "\"" + minus + "9223372036854775808\""},
      {int_value(-10), 10, "\"" + minus + "10\""},
      {int_value(5), 1,
       "base must be between 2 and 36 @ 20 | generate a unary representation with `\"1\" * 5`"},
      {int_value(-5), 1, "base must be between 2 and 36 @ 20"},
      {int_value(0), 1, "base must be between 2 and 36 @ 20"},
      {int_value(5), 37, "base must be between 2 and 36 @ 20"},
      {str_value("a"), 10, "base is only supported for integers @ 20"},
      {Value::from_type(Type::of(Kind::Int)), std::nullopt, "\"integer\""},
      {Value::from_label(Label::construct("intro").value()), std::nullopt, "\"intro\""},
      {Value::from_float(1e8), std::nullopt, "\"100000000\""},
      {Value::from_float(-1.5), std::nullopt, "\"" + minus + "1.5\""},
      {Value::from_version(Version({1, 2, 3})), std::nullopt, "\"1.2.3\""},
      {Value::from_bytes(Bytes({0xFF})), std::nullopt, "bytes are not valid UTF-8 @ 10"},
      {Value::from_bytes(Bytes({0x68, 0x69})), std::nullopt, "\"hi\""},
      {Value::from_bool(true), std::nullopt,
       "expected integer, float, decimal, version, bytes, label, type, or string, found boolean @ 10"},
  };
  Func construct = type_constructor(kStr).value();
  for (const ConstructCase& c : cases) {
    // The value is located at 10 and the base at 20, so the number in an error tells which of the
    // two was blamed.
    std::vector<ArgSpec> args{{"", c.value, 10}};
    if (c.base) args.push_back({"base", int_value(*c.base), 20});
    EXPECT_EQ(show(call_plain(construct, std::move(args))), c.expected) << repr(c.value);
  }
}

// The single quote stays as it is because the output is delimited by double quotes. The combining
// accent U+0301 is written as an escape, since printed raw it would attach to the character before
// it.
TEST(StrRepr, EscapesInOrder) {
  // The zero byte is added as a string of its own because construction from a C literal stops at
  // the first zero.
  const std::string text = std::string("\t\"'") + std::string(1, '\0') + "\xCC\x81";
  EXPECT_EQ(str::repr(text), "\"\\t\\\"'\\u{0}\\u{301}\"");
}

TEST(StrCasts, CharAndPlainText) {
  EXPECT_EQ(str::char_repr(U'\t'), "\"\\t\"");
  EXPECT_EQ(str::char_repr(0x301), "\"\\u{301}\"");
  EXPECT_EQ(FromValue<std::string>::cast(Value::from_symbol(Symbol::plain("x"))).value(), "x");
  // A bare cast knows no location, so the message is compared alone here, without a number after
  // it.
  EXPECT_EQ(FromValue<std::string>::cast(int_value(1)).error().message, "expected string, found integer");
  EXPECT_EQ(FromValue<Char>::cast(str_value("\xC3\xA9")).value().code, U'\u00E9');
}

TEST(StrStorage, FifteenBytesStayInline) {
  EXPECT_TRUE(Str("123456789012345").is_inline());
  EXPECT_FALSE(Str("1234567890123456").is_inline());
  // The source has 26 bytes and lives on the heap, but bytes 1 to 4 are just "bcd", and such a
  // short slice must be stored inline.
  EXPECT_TRUE(str::slice(Str("abcdefghijklmnopqrstuvwxyz"), 1, 4, std::nullopt).value().is_inline());
}

TEST(StrRepeat, ZeroTimesAndEmptyAndOverflow) {
  EXPECT_EQ(str::repeat(Str("ab"), 0).value(), std::string_view(""));
  EXPECT_EQ(str::repeat(Str(""), 5).value(), std::string_view(""));
  EXPECT_EQ(str::repeat(Str("ab"), 3).value(), std::string_view("ababab"));
  // Two bytes times UINT64_MAX wraps around to 18446744073709551614 in 64-bit arithmetic, so the
  // length has to be checked before it is used. The outcome is an error result, not a crash or a
  // short string.
  EXPECT_EQ(str::repeat(Str("ab"), UINT64_MAX).error().str(),
            "cannot repeat this string 18446744073709551615 times");
}

// ---- Indexing and Unicode -----------------------------------------------------------

struct MethodCase {
  // This is a view and owns nothing. Some cases build the text in place, as flag + "a" does; that
  // temporary lives until the end of the full expression, which includes the call to run. Storing
  // such cases in a named vector first would leave the view dangling.
  std::string_view self;
  std::string_view method;
  std::vector<ArgSpec> args;
  std::string expected;
};

// Each case is checked with a non-fatal expectation, so one mismatch does not hide the later ones,
// and the message names the method and the text.
void run(const std::vector<MethodCase>& cases) {
  for (const MethodCase& c : cases) {
    EXPECT_EQ(str_call(c.self, c.method, c.args), c.expected) << c.method << " on " << c.self;
  }
}

TEST(StrIndexing, AtSliceFirstLast) {
  // An out-of-range error repeats the index as the caller gave it, not the one counted from the
  // end, so the smallest integer must appear in full.
  const std::string min = std::to_string(INT64_MIN);
  // Indices count bytes, and negative ones count from the end: -1 in "abc" is 3 - 1 = 2, giving
  // "c". With start 1 and count 5 the reported index is the computed end, 6. An end before the
  // start gives an empty string. A default replaces an out-of-range result, even when it is none,
  // but not an index inside a character: index 1 of "éx" still fails. The default of at may have
  // another type, while that of first must be a string.
  run({
      {"abc", "len", {}, "3"},
      {"abc", "at", {{"", int_value(-1), 10}}, "\"c\""},
      {"abc", "at", {{"", int_value(3), 10}},
       "no default value was specified and string index out of bounds (index: 3, len: 3) @ 3"},
      {"abc", "at", {{"", int_value(3), 10}, {"default", Value(), 11}}, "none"},
      {"abc", "at", {{"", int_value(-4), 10}, {"default", int_value(0), 11}}, "0"},
      {"abc", "at", {{"", int_value(INT64_MIN), 10}},
       "no default value was specified and string index out of bounds (index: " + min + ", len: 3) @ 3"},
      {"abc", "slice", {{"", int_value(1), 10}, {"count", int_value(5), 11}},
       "string index out of bounds (index: 6, len: 3) @ 3"},
      {"abc", "slice", {{"", int_value(1), 10}}, "\"bc\""},
      {"abc", "slice", {{"", int_value(-2), 10}, {"", int_value(-1), 11}}, "\"b\""},
      {"abc", "slice", {{"", int_value(2), 10}, {"", int_value(1), 11}}, "\"\""},
      {"abc", "slice", {{"", int_value(0), 10}, {"count", int_value(2), 11}}, "\"ab\""},
      {"abc", "slice", {{"", int_value(1), 10}, {"", Value(), 11}, {"count", int_value(1), 12}}, "\"b\""},
      {"abc", "slice", {{"", int_value(0), 10}, {"", int_value(2), 11}, {"count", int_value(1), 12}},
       "`end` and `count` are mutually exclusive @ 3"},
      {"abc", "slice", {{"", int_value(4), 10}}, "string index out of bounds (index: 4, len: 3) @ 3"},
      {"abc", "slice", {{"", int_value(INT64_MIN), 10}},
       "string index out of bounds (index: " + min + ", len: 3) @ 3"},
      {"\xC3\xA9x", "at", {{"", int_value(1), 10}}, "string index 1 is not a character boundary @ 3"},
      {"\xC3\xA9x", "at", {{"", int_value(1), 10}, {"default", int_value(0), 11}},
       "string index 1 is not a character boundary @ 3"},
      {"\xC3\xA9x", "slice", {{"", int_value(1), 10}}, "string index 1 is not a character boundary @ 3"},
      {"e\xCC\x81x", "at", {{"", int_value(0), 10}}, "\"e\\u{301}\""},
      {"e\xCC\x81x", "first", {}, "\"e\\u{301}\""},
      {"e\xCC\x81x", "last", {}, "\"x\""},
      {"", "first", {}, "string is empty @ 3"},
      {"", "last", {}, "string is empty @ 3"},
      {"", "first", {{"default", str_value("x"), 10}}, "\"x\""},
      {"", "first", {{"default", int_value(1), 10}}, "expected string, found integer @ 10"},
  });
}

TEST(StrUnicode, ClustersCodepointsAndReverse) {
  const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // two regional indicators
  // Clusters keep a base letter and its accent together, and codepoints separate them. Reversal
  // goes by clusters: "éx" with a separate accent becomes x, e, accent, so the accent stays on the
  // e, and a flag keeps its two indicators in order.
  run({
      {"e\xCC\x81x", "clusters", {}, "(\"e\\u{301}\", \"x\")"},
      {"e\xCC\x81x", "codepoints", {}, "(\"e\", \"\\u{301}\", \"x\")"},
      {"", "clusters", {}, "()"},
      {"ab", "rev", {}, "\"ba\""},
      {flag + "a", "rev", {}, "\"a" + flag + "\""},
      {"e\xCC\x81x", "rev", {}, "\"xe\\u{301}\""},
      {flag + "a", "first", {}, "\"" + flag + "\""},
  });
  EXPECT_EQ(str::clusters(Str(flag + "a")).size(), 2u);
}

TEST(StrUnicode, ConjunctsEmojiAndFlagsStayWhole) {
  // Three code points, consonant, virama and consonant, that have to count as a single cluster.
  const std::string kssa = "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7";    // a Devanagari conjunct
  const std::string thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";      // with a skin tone
  const std::string de = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
  const std::string fr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
  const Array parts = str::clusters(Str(kssa + thumbs + de + "a"));
  // Fatal on a mismatch, because the lines below index into the array.
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].as_str().view(), kssa);
  EXPECT_EQ(parts[1].as_str().view(), thumbs);
  EXPECT_EQ(parts[2].as_str().view(), de);
  // The four regional indicators in a row must be paired from the left, which gives two flags that
  // swap places. Reversing by code point, or pairing from the wrong end, would yield other flags.
  EXPECT_EQ(str::rev(Str("a" + kssa + thumbs + de + fr)).view(), fr + de + thumbs + kssa + "a");
  EXPECT_EQ(str::last(Str("a" + kssa), std::nullopt)->as_str().view(), kssa);
  // The text from an index on reads as a text of its own: from the second
  // indicator of a flag, it pairs with the first of the next flag.
  EXPECT_EQ(str::at(Str(de + fr), 4, std::nullopt)->as_str().view(), de.substr(4) + fr.substr(0, 4));
}

TEST(StrUnicode, ToAndFromUnicode) {
  // Both functions are called without a receiver: the string or number is an ordinary first
  // argument, so a bad type is reported at 10.
  Func to = testing::method(kStr, "to-unicode");
  Func from = testing::method(kStr, "from-unicode");
  EXPECT_EQ(show(call_plain(to, {{"", str_value("a"), 10}})), "97");
  EXPECT_EQ(show(call_plain(to, {{"", str_value("ab"), 10}})), "expected exactly one character @ 10");
  EXPECT_EQ(show(call_plain(to, {{"", str_value(""), 10}})), "expected exactly one character @ 10");
  EXPECT_EQ(show(call_plain(to, {{"", int_value(1), 10}})), "expected string, found integer @ 10");
  EXPECT_EQ(show(call_plain(from, {{"", int_value(97), 10}})), "\"a\"");
  // 55296 is 0xD800, the first surrogate, and 0x110000 is one past the last code point. Both
  // errors print the number in hexadecimal and point at the call, not at the argument.
  EXPECT_EQ(show(call_plain(from, {{"", int_value(55296), 10}})), "0xd800 is not a valid codepoint @ 3");
  EXPECT_EQ(show(call_plain(from, {{"", int_value(0x110000), 10}})),
            "0x110000 is not a valid codepoint @ 3");
  EXPECT_EQ(show(call_plain(from, {{"", int_value(0x1F600), 10}})), "\"\xF0\x9F\x98\x80\"");
}

// ---- Patterns ---------------------------------------------------------------------------

TEST(StrSearch, StringAndRegexPatterns) {
  // For starts-with a regex must match at position 0, and an empty match counts: b* succeeds on
  // "abc" where b fails. For ends-with the first match may stop short: ab|b on "abab" finds 0 to 2
  // and then 2 to 4, which reaches the end. Match records give byte offsets with the end excluded,
  // 5 + 12 = 17 for "not an apple". A group that took no part is none, and a plain string pattern
  // has no captures.
  run({
      {"", "contains", {{"", str_value(""), 10}}, "true"},
      {"abc", "contains", {{"", str_value(""), 10}}, "true"},
      {"abc", "contains", {{"", regex("[0-9]"), 10}}, "false"},
      {"abc", "find", {{"", str_value("b"), 10}}, "\"b\""},
      {"abc", "find", {{"", str_value("x"), 10}}, "none"},
      {"a12", "find", {{"", regex("\\d+"), 10}}, "\"12\""},
      {"abc", "position", {{"", str_value("c"), 10}}, "2"},
      {"a1", "position", {{"", regex("\\d"), 10}}, "1"},
      {"abc", "position", {{"", regex("x"), 10}}, "none"},
      {"abc", "starts-with", {{"", regex("b*"), 10}}, "true"},
      {"abc", "starts-with", {{"", regex("b"), 10}}, "false"},
      {"abc", "starts-with", {{"", str_value("ab"), 10}}, "true"},
      {"aba", "ends-with", {{"", regex("a"), 10}}, "true"},
      {"abab", "ends-with", {{"", regex("ab|b"), 10}}, "true"},
      {"abc", "ends-with", {{"", regex("a"), 10}}, "false"},
      {"abc", "ends-with", {{"", str_value("bc"), 10}}, "true"},
      {"abc", "contains", {{"", int_value(1), 10}}, "expected string or regex, found integer @ 10"},
      {"I am not an apple", "match", {{"", regex("not (a|an) (apple|cat)"), 10}},
       "(\n  start: 5,\n  end: 17,\n  text: \"not an apple\",\n  captures: (\"an\", \"apple\"),\n)"},
      {"a", "match", {{"", regex("(x)?a"), 10}}, "(start: 0, end: 1, text: \"a\", captures: (none,))"},
      {"abc", "match", {{"", str_value("bc"), 10}}, "(start: 1, end: 3, text: \"bc\", captures: ())"},
      {"abc", "match", {{"", str_value("x"), 10}}, "none"},
  });
  auto records = call_method(kStr, "matches", str_value("Day by Day."), {{"", str_value("Day"), 10}});
  ASSERT_TRUE(records.has_value());
  const Array& found = records.value().as_array();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(repr(*found[1].as_dict().find(std::string_view("start"))), "7");
  // An empty pattern matches at each boundary, including both ends: positions 0, 1 and 2 of "ab".
  EXPECT_EQ(str::matches(Str("ab"), StrPattern(Str(""))).size(), 3u);
}

// On "aab" the pattern a* first takes 0 to 2. The empty match at 2 touches the end of that one and
// is dropped; the search moves past b and reports the empty match at 3.
TEST(StrSearch, RegexMatchesSkipEmptyMatchRightAfterAMatch) {
  auto found = str::matches(Str("aab"), StrPattern(Regex::compile("a*").value()));
  std::vector<std::string> spans;
  for (const Value& record : found) {
    const Dict& dict = record.as_dict();
    spans.push_back(repr(*dict.find(std::string_view("start"))) + ".." +
                    repr(*dict.find(std::string_view("end"))));
  }
  EXPECT_EQ(spans, (std::vector<std::string>{"0..2", "3..3"}));
}

TEST(Regex, ConstructEqualityAndRepr) {
  Func construct = type_constructor(Regex::type()).value();
  auto made = call_plain(construct, {{"", str_value("\\d+"), 10}});
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(repr(made.value()), "regex(\"\\\\d+\")");
  EXPECT_EQ(made.value().ty().long_name(), "regex");
  EXPECT_TRUE(ops::equal(regex("a+"), regex("a+")));
  // Equality compares the pattern as written, so two patterns that accept exactly the same texts
  // are still different values.
  EXPECT_FALSE(ops::equal(regex("a+"), regex("aa*")));
  auto broken = call_plain(construct, {{"", str_value("(a"), 10}});
  ASSERT_FALSE(broken.has_value());
  // The error points at the pattern argument. Of its message, just the presence is checked, which
  // keeps the test free of the exact wording.
  EXPECT_EQ(broken.error()[0].location.span.number(), 10u);
  EXPECT_FALSE(broken.error()[0].message.empty());
  EXPECT_EQ(show(call_plain(construct, {})), "missing argument: regex @ 3");
}

// ---- Transformation ---------------------------------------------------------------------

TEST(StrReplace, StringsCountsAndEmptyPattern) {
  // Matches are replaced from the left until count runs out, and a count of 0 changes nothing. The
  // empty pattern inserts at the three boundaries of "ab". A replacement string is taken literally
  // even with a regex: $0 is not expanded, and the backslash is doubled just by the repr.
  run({
      {"banana", "replace", {{"", str_value("a"), 10}, {"", str_value("b"), 11}}, "\"bbnbnb\""},
      {"banana", "replace", {{"", str_value("a"), 10}, {"", str_value("b"), 11}, {"count", int_value(1), 12}},
       "\"bbnana\""},
      {"banana", "replace", {{"", str_value("a"), 10}, {"", str_value("b"), 11}, {"count", int_value(0), 12}},
       "\"banana\""},
      {"ab", "replace", {{"", str_value(""), 10}, {"", str_value("-"), 11}}, "\"-a-b-\""},
      {"a1b22", "replace", {{"", regex("\\d+"), 10}, {"", str_value("$0\\"), 11}}, "\"a$0\\\\b$0\\\\\""},
      {"ab", "replace", {{"", str_value("a"), 10}}, "missing argument: replacement @ 3"},
      {"ab", "replace", {{"", str_value("a"), 10}, {"", int_value(1), 11}},
       "expected string or function, found integer @ 11"},
      {"ab", "replace", {{"", str_value("a"), 10}, {"", str_value("b"), 11}, {"count", int_value(-1), 12}},
       "number must be at least zero @ 12"},
  });
}

TEST(StrReplace, FunctionGetsMatchRecordsAndMustReturnAString) {
  // Collects the record passed on each call, which shows that the function runs once per match,
  // from left to right.
  std::vector<std::string> seen;
  Func upper = callback([&](std::vector<Value> values) -> DiagResult<Value> {
    seen.push_back(repr(values[0]));
    std::string wrapped = "<";
    wrapped += values[0].as_dict().find(std::string_view("text"))->as_str().view();
    wrapped += ">";
    return str_value(wrapped);
  });
  EXPECT_EQ(str_call("x1y23", "replace", {{"", regex("(\\d)(\\d)?"), 10}, {"", fv(upper), 11}}),
            "\"x<1>y<23>\"");
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "(start: 1, end: 2, text: \"1\", captures: (\"1\", none))",
                      "(start: 3, end: 5, text: \"23\", captures: (\"2\", \"3\"))"}));

  // The 77 given with the callback comes back as the location of the error: a wrong return type is
  // blamed on the function, not on the argument at 11.
  Func number = callback([](std::vector<Value>) -> DiagResult<Value> { return int_value(1); }, 1, 77);
  EXPECT_EQ(str_call("ab", "replace", {{"", str_value("a"), 10}, {"", fv(number), 11}}),
            "expected string, found integer @ 77");

  // An error raised inside the function must come out unchanged, with its own location 88 and no
  // second message around it.
  Func failing = callback([](std::vector<Value>) -> DiagResult<Value> {
    return utils::unexpected(DiagList{SourceDiagnostic::error(testing::span(88), "inner failure")});
  });
  EXPECT_EQ(str_call("ab", "replace", {{"", str_value("a"), 10}, {"", fv(failing), 11}}),
            "inner failure @ 88");
}

TEST(StrTrim, WhiteSpacePlainAndRegex) {
  // The first literal is split after \xA0 because a hex escape would otherwise swallow the
  // following a as another digit. Without a pattern, or with none, white space is trimmed,
  // no-break space included. Setting repeat to false removes at most one match per side, so
  // "--a--" becomes "-a-". An empty pattern removes nothing and must not loop forever. Matches in
  // the middle stay, as in "XaX". Left is refused because the side is named as start or end.
  run({
      {" \t\n\xC2\xA0" "a b\xC2\xA0\n ", "trim", {}, "\"a b\""},
      {"  a  ", "trim", {{"at", alignment(HAlignment::Start), 10}}, "\"a  \""},
      {"  a  ", "trim", {{"at", alignment(HAlignment::End), 10}}, "\"  a\""},
      {"  a  ", "trim", {{"at", alignment(HAlignment::Left), 10}}, "expected either `start` or `end` @ 10"},
      {"  a  ", "trim", {{"at", alignment(Alignment::both(HAlignment::Start, VAlignment::Top)), 10}},
       "expected either `start` or `end` @ 10"},
      {"  a  ", "trim", {{"at", alignment(VAlignment::Bottom), 10}}, "expected either `start` or `end` @ 10"},
      {"  a  ", "trim", {{"at", int_value(1), 10}}, "expected alignment, found integer @ 10"},
      {"  a  ", "trim", {{"at", Dir(Dir::LTR).into_value(), 10}}, "expected alignment, found direction @ 10"},
      {"--a--", "trim", {{"", str_value("-"), 10}}, "\"a\""},
      {"--a--", "trim", {{"", str_value("-"), 10}, {"repeat", Value::from_bool(false), 11}}, "\"-a-\""},
      {"--a--", "trim", {{"", str_value("-"), 10}, {"at", alignment(HAlignment::End), 11}}, "\"--a\""},
      {"--a--", "trim", {{"", str_value(""), 10}}, "\"--a--\""},
      {"aXa", "trim", {{"", regex("a"), 10}, {"repeat", Value::from_bool(false), 11}}, "\"X\""},
      {"aaXaa", "trim", {{"", regex("a"), 10}}, "\"X\""},
      {"aaXaa", "trim", {{"", regex("a"), 10}, {"at", alignment(HAlignment::Start), 11}}, "\"Xaa\""},
      {"aaXaa", "trim", {{"", regex("a"), 10}, {"at", alignment(HAlignment::End), 11}}, "\"aaX\""},
      {"aaa", "trim", {{"", regex("a"), 10}}, "\"\""},
      {"XaX", "trim", {{"", regex("a"), 10}}, "\"XaX\""},
      {"  a  ", "trim", {{"", Value(), 10}}, "\"a\""},
  });
}

TEST(StrSplit, WhiteSpacePlainEmptyAndRegex) {
  // Without a pattern, runs of white space separate the parts and no empty part is produced, so
  // blank text gives an empty array. With a pattern empty parts are kept: "a,,b" gives three, and
  // empty text gives one empty part. An empty pattern cuts at each boundary, ends included, hence
  // five parts for "abc".
  run({
      {" a  \t b", "split", {}, "(\"a\", \"b\")"},
      {" \t ", "split", {}, "()"},
      {"", "split", {}, "()"},
      {"a,,b", "split", {{"", str_value(","), 10}}, "(\"a\", \"\", \"b\")"},
      {"abc", "split", {{"", str_value(""), 10}}, "(\"\", \"a\", \"b\", \"c\", \"\")"},
      {"", "split", {{"", str_value(","), 10}}, "(\"\",)"},
      {"1,2;3", "split", {{"", regex("[,;]"), 10}}, "(\"1\", \"2\", \"3\")"},
      {",1,", "split", {{"", regex(","), 10}}, "(\"\", \"1\", \"\")"},
  });
}

TEST(StrNormalize, FormsAndCast) {
  // With no form given the result is composed, as in NFC. The NFKC case needs both steps: the long
  // s first becomes a plain s, which then joins the accent into one character. In the output a
  // decomposed accent shows as an escape, while a composed letter is printed as is.
  run({
      {"\xC3\xA9", "normalize", {{"form", str_value("nfd"), 10}}, "\"e\\u{301}\""},
      {"e\xCC\x81", "normalize", {}, "\"\xC3\xA9\""},
      {"\xC5\xBF\xCC\x81", "normalize", {{"form", str_value("nfkc"), 10}}, "\"\xC5\x9B\""},
      {"\xEF\xAC\x81", "normalize", {{"form", str_value("nfkd"), 10}}, "\"fi\""},
      {"a", "normalize", {{"form", str_value("nfx"), 10}},
       "expected \"nfc\", \"nfd\", \"nfkc\", or \"nfkd\" @ 10"},
  });
}

TEST(StrMethods, ScopeHoldsTheTableInOrder) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(kStr)) names.push_back(name.str());
  // The comparison covers order as well as names, so adding, renaming or moving a method in the
  // scope means changing this list too.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "len", "first", "last", "at", "slice", "clusters", "codepoints", "to-unicode",
                       "from-unicode", "normalize", "contains", "starts-with", "ends-with", "find",
                       "position", "match", "matches", "replace", "trim", "split", "rev"}));
  // The argument was numbered 10, but an argument that no parameter takes is reported at 1010, a
  // different location from the one used for a value of the wrong type.
  EXPECT_EQ(str_call("ab", "len", {{"", int_value(1), 10}}), "unexpected argument @ 1010");
}

}  // namespace str_test
}  // namespace selvo::library
