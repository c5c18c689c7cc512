// Locales: the fallback from a code to a locale file and the style's own
// locale elements over it.

#include <gtest/gtest.h>

#include "csl_fixture.hpp"

namespace selvo::library::csl_locale_test {

using csl_fixture::cite;
using csl_fixture::entry;

struct Case {
  const char* code;
  const char* expected;
};

class Fallback : public ::testing::TestWithParam<Case> {};

// One rendered string checks two things that vary by locale: the quotation marks and the month
// name. Both are needed to tell neighbours apart: de and de-CH share "Januar" but differ in
// quotes, while de and de-AT share quotes but differ in "Januar" and "Jänner". The unknown code
// xx-YY gives the same text as en-US.
TEST_P(Fallback, PicksTheLocaleFile) {
  const auto style = csl_fixture::layout_style(
      R"(<group delimiter=" "><text value="x" quotes="true"/><date variable="issued"><date-part name="month"/></date></group>)");
  ASSERT_NE(style, nullptr);
  const csl::Entry item = entry("a", "book", {}, {}, {{"issued", "2020-01"}});
  EXPECT_EQ(cite(*style, item, GetParam().code), GetParam().expected) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Codes, Fallback,
                         ::testing::Values(Case{"en-US", "“x” January"}, Case{"en", "“x” January"},
                                           Case{"en-GB", "‘x’ January"}, Case{"de", "„x“ Januar"},
                                           Case{"de-AT", "„x“ Jänner"}, Case{"de-CH", "«x» Januar"},
                                           Case{"pt", "«x» janeiro"}, Case{"pt-BR", "“x” janeiro"},
                                           Case{"zh", "《x》 一月"}, Case{"xx-YY", "“x” January"},
                                           Case{"", "“x” January"}));

// The comma belongs to a separate text element after the quoted one. With en-US it still moves
// inside the closing mark, while en-GB leaves it outside, so the move works across element
// boundaries.
TEST(Locale, PunctuationInQuoteFollowsTheLocale) {
  const auto style = csl_fixture::layout_style(R"(<text value="x" quotes="true"/><text value=", y"/>)");
  ASSERT_NE(style, nullptr);
  const csl::Entry item = entry("a", "book", {});
  EXPECT_EQ(cite(*style, item, "en-US"), "“x,” y");
  EXPECT_EQ(cite(*style, item, "en-GB"), "‘x’, y");
}

// The same term is defined in three locale elements, and the most specific match wins. en-US
// matches only the element without a language, de-DE takes the de element over that one, and de-AT
// takes its own over both.
TEST(Locale, StyleLocalesOverrideTheFile) {
  csl_fixture::StyleParts parts;
  parts.style_attrs = R"(default-locale="de-DE")";
  parts.locales =
      R"(<locale><terms><term name="and">AND</term></terms></locale><locale xml:lang="de"><terms><term name="and">UND</term></terms></locale><locale xml:lang="de-AT"><terms><term name="and">und-at</term></terms></locale>)";
  parts.layout = R"(<text term="and"/>)";
  const auto style = csl_fixture::make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry item = entry("a", "book", {});
  EXPECT_EQ(cite(*style, item, "en-US"), "AND");
  EXPECT_EQ(cite(*style, item, "de-DE"), "UND");
  EXPECT_EQ(cite(*style, item, "de-AT"), "und-at");
  EXPECT_EQ(cite(*style, item, ""), "UND");
}

// Title casing follows the entry's language, and the style's default locale when the entry names
// none. Each call here renders with the en-US default of cite(), so the untouched German title
// without a language shows that the style's default-locale decides, not the requested locale.
TEST(Locale, TitleCaseOnlyForEnglishItems) {
  const auto style = csl_fixture::layout_style(R"(<text variable="title" text-case="title"/>)");
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(cite(*style, entry("a", "book", {{"title", "a tale of two"}})), "A Tale of Two");
  EXPECT_EQ(cite(*style, entry("a", "book", {{"title", "a tale of two"}, {"language", "en-GB"}})),
            "A Tale of Two");
  EXPECT_EQ(cite(*style, entry("a", "book", {{"title", "der name der rose"}, {"language", "de"}})),
            "der name der rose");
  const auto german = csl_fixture::layout_style(R"(<text variable="title" text-case="title"/>)",
                                                R"(default-locale="de-DE")");
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(cite(*german, entry("a", "book", {{"title", "der name der rose"}})), "der name der rose");
  // The entry's own language outranks the German default of the style, so casing applies again.
  EXPECT_EQ(cite(*german, entry("a", "book", {{"title", "a tale"}, {"language", "en"}})), "A Tale");
}

}  // namespace selvo::library::csl_locale_test
