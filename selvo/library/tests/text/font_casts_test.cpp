/*
 * Casts dynamic values to font styles, weights, stretches, tags and variation lists, then turns a
 * variation list back into a dictionary. Each cast yields either a result or a HintedString, so
 * the tests check the converted value on success and the message with its hints on failure. The
 * two helpers build the string values and four-byte tags that the cases share.
 */
#include <gtest/gtest.h>

#include <string>

#include "selvo/library/text/font_casts.hpp"

namespace selvo::library {
namespace font_casts_test {

Value str(std::string_view text) { return Value::from_str(Str(text)); }
Tag tag(const char (&text)[5]) { return Tag::from_bytes(text); }

TEST(FontCasts, StyleWeightStretch) {
  EXPECT_EQ(FromValue<FontStyle>::cast(str("oblique")).value(), FontStyle::Oblique);
  EXPECT_FALSE(FromValue<FontStyle>::cast(str("Italic")).has_value());
  // Integers are clamped to 100..900 and not rounded to a named weight: 1000 becomes 900, -5
  // becomes 100 and 450 stays 450.
  const std::pair<Value, std::uint16_t> weights[] = {
      {Value::from_int(1000), 900}, {Value::from_int(-5), 100}, {Value::from_int(450), 450},
      {str("semibold"), 600},       {str("thin"), 100},         {str("black"), 900}};
  for (const auto& [value, expected] : weights) {
    EXPECT_EQ(FromValue<FontWeight>::cast(value).value().number, expected);
  }
  auto bad = FromValue<FontWeight>::cast(str("Bold"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(FromValue<FontWeight>::info().members().size(), 10u);
  // Stretch is held in thousandths and clamped to 500..2000, so 3.0 (3000) drops to 2000 and 0.1
  // (100) rises to 500. An integer is refused, not read as a ratio.
  EXPECT_EQ(FromValue<FontStretch>::cast(Value::from_ratio(Ratio(3.0))).value().thousandths, 2000);
  EXPECT_EQ(FromValue<FontStretch>::cast(Value::from_ratio(Ratio(0.1))).value().thousandths, 500);
  EXPECT_FALSE(FromValue<FontStretch>::cast(Value::from_int(1)).has_value());
}

TEST(FontCasts, TagFromStringOrSymbol) {
  // Short tags are padded with trailing spaces to four bytes.
  EXPECT_EQ(FromValue<Tag>::cast(str("abc")).value(), Tag::from_bytes("abc "));
  EXPECT_EQ(FromValue<Tag>::cast(Value::from_symbol(Symbol::plain("wght"))).value(), tag("wght"));
  auto error = FromValue<Tag>::cast(str("abcde"));
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(error.error(), (HintedString{"tag must be one to four characters in length",
                                         {"found 5 characters"}}));
}

TEST(FontCasts, VariationsFromDictionary) {
  Dict dict;
  dict.insert(Str("wght"), Value::from_int(700));
  dict.insert(Str("wdth"), Value::from_float(80));
  EXPECT_EQ(FromValue<FontVariations>::cast(Value::from_dict(dict)).value(),
            (FontVariations{{tag("wght"), 700}, {tag("wdth"), 80}}));

  Dict bad;
  bad.insert(Str("wght"), str("bold"));
  auto error = FromValue<FontVariations>::cast(Value::from_dict(bad));
  ASSERT_FALSE(error.has_value());
  ASSERT_FALSE(error.error().hints.empty());
  // The position hint is appended after the cast's own hints, so it is the last one.
  EXPECT_EQ(error.error().hints.back(), "occurred in tag at index 0 (`\"wght\"`)");

  Dict long_key;
  long_key.insert(Str("wght"), Value::from_int(1));
  // The index follows insertion order: this second entry is reported as index 1.
  long_key.insert(Str("toolong"), Value::from_int(1));
  auto key_error = FromValue<FontVariations>::cast(Value::from_dict(long_key));
  ASSERT_FALSE(key_error.has_value());
  EXPECT_EQ(key_error.error(), (HintedString{"tag must be one to four characters in length",
                                             {"found 7 characters",
                                              "occurred in tag at index 1 (`\"toolong\"`)"}}));
  EXPECT_FALSE(FromValue<FontVariations>::cast(Value::from_int(1)).has_value());
}

TEST(FontCasts, VariationsIntoDictionary) {
  // The repeated tag keeps its first position but takes the later value, so 400 replaces 700 and
  // two entries remain.
  const Value value = into_value({{tag("wght"), 700}, {Tag::from_bytes("abc "), 1}, {tag("wght"), 400}});
  const Dict& dict = value.as_dict();
  ASSERT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.begin()->first, Str("wght"));
  EXPECT_EQ(dict.begin()->second.as_float(), 400);
  EXPECT_TRUE(dict.contains(std::string_view("abc ")));
}

}  // namespace font_casts_test
}  // namespace selvo::library
