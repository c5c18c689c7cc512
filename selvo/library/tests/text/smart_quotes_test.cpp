/*
 * Tests which quote characters a language and region get, how straight marks in a text become
 * smart ones, and how user values convert to custom quote sets. quotes_for and joined reduce a
 * chosen set to one string of four quotes, so a table row can state it whole. quoted feeds a
 * quoter one mark at a time with the character before it, and the depth test calls the quoter
 * directly, since each answer depends on the marks earlier calls left open. The cast tests pass
 * converted sets back through quotes_for, so conversion and lookup are checked together.
 */
#include "selvo/library/text/smart_quotes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/dict.hpp"

namespace selvo::library {
namespace smart_quotes_test {

Value str(std::string_view text) { return Value::from_str(Str(text)); }
Value strings(std::vector<std::string_view> items) {
  std::vector<Value> values;
  for (const std::string_view item : items) values.push_back(str(item));
  return Value::from_array(Array(std::move(values)));
}

// The language is dereferenced unchecked, so lang must be a code that Lang::from_code accepts.
// With a null custom set the table's quotes come back as they are.
SmartQuotes quotes_for(std::string_view lang, std::optional<std::string_view> region, bool alternative = false,
                       const SmartQuoteDict* custom = nullptr) {
  return SmartQuotes::get(custom, *Lang::from_code(lang), region ? Region::from_code(*region) : std::nullopt,
                          alternative);
}

// The four quotes written one after another: single open, single close,
// double open, double close.
std::string joined(const SmartQuotes& q) {
  return std::string(q.single_open) + std::string(q.single_close) + std::string(q.double_open) +
         std::string(q.double_close);
}

TEST(SmartQuotes, LanguageTable) {
  const struct {
    std::string_view lang;
    std::optional<std::string_view> region;
    bool alternative;
    std::string_view expected;
  } cases[] = {
      {"en", std::nullopt, false, "‘’“”"},
      {"en", std::nullopt, true, "‘’“”"},
      {"eng", std::nullopt, false, "‘’“”"},
      {"de", std::nullopt, false, "‚‘„“"},
      {"de", std::nullopt, true, "›‹»«"},
      {"de", "AT", false, "‚‘„“"},
      {"de", "CH", false, "‹›«»"},
      {"de", "LI", true, "‚‘„“"},
      {"fr", std::nullopt, false, "“”«\u202F\u202F»"},
      {"fr", "CH", false, "‹\u202F\u202F›«\u202F\u202F»"},
      {"fr", std::nullopt, true, "‘’“”"},
      {"es", std::nullopt, false, "“”«»"},
      {"es", "ES", false, "“”«»"},
      {"es", "MX", false, "‘’“”"},
      {"ar", std::nullopt, false, "’‘«»"},
      {"ar", std::nullopt, true, "’‘”“"},
      {"fa", std::nullopt, false, "’‘”“"},
      {"fi", std::nullopt, true, "’’»»"},
      {"la", std::nullopt, true, "“”«\u202F\u202F»"},
      {"nb", std::nullopt, true, "‚‘„“"},
      {"ru", std::nullopt, true, "„“«»"},
      {"hu", std::nullopt, false, "’’„”"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joined(quotes_for(c.lang, c.region, c.alternative)), c.expected)
        << c.lang << "-" << c.region.value_or("") << (c.alternative ? " alternative" : "");
  }
}

// Quotes a text: each straight mark becomes its smart quote, with the
// character before it (none at the start) deciding which.
std::string quoted(std::u32string_view text, const SmartQuotes& quotes = quotes_for("en", std::nullopt)) {
  // One quoter per text: it remembers open quotes, so a shared one would carry them into the next
  // text.
  SmartQuoter quoter;
  std::string out;
  std::optional<char32_t> before;
  for (const char32_t c : text) {
    if (c == U'"' || c == U'\'') {
      out += quoter.quote(before, quotes, c == U'"');
    } else {
      // Encodes the character as UTF-8 in one to three bytes, which covers code points up to
      // U+FFFF; texts passed in must stay within that.
      char buffer[4];
      std::size_t size = 0;
      if (c < 0x80) {
        buffer[size++] = static_cast<char>(c);
      } else if (c < 0x800) {
        // For ½, U+00BD: 0xBD >> 6 is 2, giving 0xC2, and the low six bits 0x3D give 0xBD.
        buffer[size++] = static_cast<char>(0xC0 | (c >> 6));
        buffer[size++] = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        buffer[size++] = static_cast<char>(0xE0 | (c >> 12));
        buffer[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buffer[size++] = static_cast<char>(0x80 | (c & 0x3F));
      }
      out.append(buffer, size);
    }
    // Keeps the straight mark itself, not the quote written for it, so the single mark in "'a' is
    // judged by the double mark before it.
    before = c;
  }
  return out;
}

TEST(SmartQuoter, ChoosesOpeningClosingApostropheAndPrime) {
  // The same mark after a digit has two readings: 5" is a prime because no double quote is open,
  // while "1990" closes the quote opened before it.
  const struct {
    std::u32string_view text;
    std::string_view expected;
  } cases[] = {
      {U"\"word\"", "“word”"},
      {U"'word'", "‘word’"},
      {U"it's", "it’s"},
      {U"5\" and 5'", "5″ and 5′"},
      {U"\"1990\"", "“1990”"},
      {U"½'", "½′"},
      {U"'it'", "‘it’"},
      {U"\"a (\"b\") c\"", "“a (“b”) c”"},
      {U"\"a [\"b\"", "“a [“b”"},
      {U"\"a\n\"b", "“a\n“b"},
      {U"x\"", "x“"},  // a closing mark with nothing open opens
      {U"\"'a'\"", "“‘a’”"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.text), c.expected);
}

TEST(SmartQuoter, RemembersAtMostThirtyTwoOpenQuotes) {
  const SmartQuotes quotes = quotes_for("en", std::nullopt);
  SmartQuoter quoter;
  // 33 single quotes open (after spaces), then 32 of them close.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(quoter.quote(U' ', quotes, false), "‘");
  // The 33rd quote is still written as an opening one but not remembered, so the depth stays at
  // the limit.
  EXPECT_EQ(quoter.depth(), SmartQuoter::kMaxDepth);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(quoter.quote(U'.', quotes, false), "’");
  EXPECT_EQ(quoter.depth(), 0);
  // Alternating kinds come back in order.
  EXPECT_EQ(quoter.quote(std::nullopt, quotes, true), "“");
  EXPECT_EQ(quoter.quote(U' ', quotes, false), "‘");
  EXPECT_EQ(quoter.quote(U'.', quotes, true), "“");  // the top is single: a double mark opens
  // Double, single and double are open now, so these three marks close them from the innermost
  // outwards.
  EXPECT_EQ(quoter.quote(U'.', quotes, true), "”");
  EXPECT_EQ(quoter.quote(U'.', quotes, false), "’");
  EXPECT_EQ(quoter.quote(U'.', quotes, true), "”");
}

std::string error_of(const Value& v) {
  auto quotes = FromValue<SmartQuoteDict>::cast(v);
  return quotes ? std::string("ok") : quotes.error().message;
}

TEST(SmartQuoteCasts, SetsAndDictionaries) {
  auto parens = FromValue<SmartQuoteDict>::cast(str("()"));
  ASSERT_TRUE(parens.has_value());
  // A plain string replaces only the double quotes; the single ones stay German.
  EXPECT_EQ(joined(quotes_for("de", std::nullopt, false, &*parens)), "‚‘()");
  EXPECT_EQ(dict::repr(into_value(*parens).as_dict()), "(double: (\"(\", \")\"), single: auto)");

  // In an array each quote may be longer than one character, unlike in the string form.
  Dict only_single;
  only_single.insert(Str("single"), strings({"[[", "]]"}));
  auto single = FromValue<SmartQuoteDict>::cast(Value::from_dict(only_single));
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(joined(quotes_for("en", std::nullopt, false, &*single)), "[[]]“”");

  // Clusters, not code points: a flag is one character.
  EXPECT_EQ(error_of(str("\U0001F1E9\U0001F1EA!")), "ok");

  // "double" is a valid key with a valid value, so the error can only come from "triple".
  Dict extra;
  extra.insert(Str("double"), Value::auto_());
  extra.insert(Str("triple"), str("<>"));
  // The noun is singular for 0 as well as 1, and plural from 2.
  const struct {
    Value input;
    std::string_view expected;
  } errors[] = {
      {str("("), "expected 2 characters, found 1 character"},
      {str("(-)"), "expected 2 characters, found 3 characters"},
      {str(""), "expected 2 characters, found 0 character"},
      {strings({}), "expected 2 quotes, found 0 quote"},
      {strings({"a", "b", "c"}), "expected 2 quotes, found 3 quotes"},
      {Value::from_int(1), "expected dictionary, array, or string, found integer"},
  };
  for (const auto& c : errors) EXPECT_EQ(error_of(c.input), c.expected);
  EXPECT_NE(error_of(Value::from_dict(extra)).find("triple"), std::string::npos) << error_of(Value::from_dict(extra));
}

}  // namespace smart_quotes_test
}  // namespace selvo::library
