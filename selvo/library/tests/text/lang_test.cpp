/*
 * Pins down how string and symbol values are cast to `Lang`, `Region` and `WritingScript`, down to
 * the exact messages and hints of a failure. Language codes go through a table, where
 * `code_or_error` turns a success and a failure alike into one string to compare. The remaining
 * tests check region and script casts, text direction, locale codes and hashing on single values,
 * and no state passes from one test to another.
 */
#include "selvo/library/text/lang.hpp"

#include <gtest/gtest.h>

#include <string>

namespace selvo::library {
namespace lang_test {

Value str(std::string_view text) { return Value::from_str(Str(text)); }

// Joins the hints to the message with " | ", so that a missing, extra or reordered hint fails the
// comparison as well.
std::string code_or_error(const utils::Expected<Lang, HintedString>& lang) {
  if (lang) return std::string(lang->as_str());
  std::string out = lang.error().message;
  for (const std::string& hint : lang.error().hints) out += " | " + hint;
  return out;
}

constexpr std::string_view kLangError = "expected two or three letter language code (ISO 639-1/2/3)";

// The hint needs two or three letters before the hyphen and exactly two after it: "eng-GB" gets
// one, while "en-GBR" and "zh-Hant" get the plain message. A digit passes, as "e1" shows.
TEST(Lang, CastTable) {
  const std::string plain(kLangError);
  const struct {
    std::string_view input;
    std::string expected;
  } cases[] = {
      {"EN", "en"},
      {"en", "en"},
      {"DEU", "deu"},
      {"e1", "e1"},
      {"e", plain},
      {"engl", plain},
      {"\xC3\xA9", plain},  // é: two bytes, neither ASCII
      {"en-US", plain + " | you should leave only \"en\" in the `lang` parameter and specify \"US\" in the `region` parameter"},
      {"en-us", plain + " | you should leave only \"en\" in the `lang` parameter and specify \"us\" in the `region` parameter"},
      {"eng-GB", plain + " | you should leave only \"eng\" in the `lang` parameter and specify \"GB\" in the `region` parameter"},
      {"zh-Hant", plain},
      {"en-GBR", plain},
      {"-USA", plain},  // nothing before the hyphen: no hint
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_or_error(FromValue<Lang>::cast(str(c.input))), c.expected) << c.input;
  }
  EXPECT_EQ(FromValue<Lang>::cast(Value::from_symbol(Symbol::plain("de")))->as_str(), "de");
  EXPECT_FALSE(FromValue<Lang>::cast(Value::from_int(1)).has_value());
  EXPECT_EQ(into_value(*FromValue<Lang>::cast(str("DE"))), str("de"));
}

TEST(Lang, RegionAndScriptCasts) {
  EXPECT_EQ(FromValue<Region>::cast(str("us"))->as_str(), "US");
  EXPECT_EQ(into_value(*FromValue<Region>::cast(str("ch"))), str("CH"));
  for (const std::string_view bad : {"USA", "U"}) {
    auto region = FromValue<Region>::cast(str(bad));
    ASSERT_FALSE(region.has_value());
    EXPECT_EQ(region.error(), (HintedString{"expected two letter region code (ISO 3166-1 alpha-2)", {}}));
  }
  EXPECT_EQ(FromValue<WritingScript>::cast(str("Latn"))->as_str(), "latn");
  EXPECT_EQ(FromValue<WritingScript>::cast(str("Math"))->as_str(), "math");
  // Lengths just outside both ends of the accepted range: two letters and five.
  for (const std::string_view bad : {"La", "Latin"}) {
    auto script = FromValue<WritingScript>::cast(str(bad));
    ASSERT_FALSE(script.has_value());
    EXPECT_EQ(script.error().message, "expected three or four letter script code (ISO 15924 or 'math')");
  }
}

TEST(Lang, DirectionAndLocale) {
  for (const std::string_view code : {"ar", "he", "yi", "pa"}) EXPECT_EQ(Lang::from_code(code)->dir(), Dir::RTL) << code;
  // Direction goes by the code as written: "ar" is right to left, yet its three-letter form "ara"
  // is not.
  for (const std::string_view code : {"en", "ara", "heb"}) EXPECT_EQ(Lang::from_code(code)->dir(), Dir::LTR) << code;

  EXPECT_EQ(Locale{}.rfc_3066().view(), "en");
  EXPECT_EQ((Locale{*Lang::from_code("de"), Region::from_code("CH")}).rfc_3066().view(), "de-CH");
  EXPECT_EQ((Locale{*Lang::from_code("deu"), Region::from_code("at")}).to_code(), "deu-AT");
}

TEST(Lang, EqualCodesHashAlike) {
  auto hash = [](const auto& value) {
    utils::StableHasher hasher;
    hash_into(hasher, value);
    return hasher.finish128();
  };
  EXPECT_EQ(hash(*Lang::from_code("EN")), hash(Lang::english()));
  // One code is a prefix of the other, and they must still hash apart.
  EXPECT_NE(hash(*Lang::from_code("en")), hash(*Lang::from_code("eng")));
  EXPECT_EQ(*Lang::from_code("EN"), Lang::english());
}

}  // namespace lang_test
}  // namespace selvo::library
