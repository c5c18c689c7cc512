/*
 * Checks the localized names of document parts, from the built-in translation texts up to the
 * names elements report under a style chain. A lookup asks the text of the region first, then that
 * of the language, then English, and the first tables pin this order through both lookup
 * functions. The middle tests parse every built-in text, count its terms and feed the parser small
 * hand-written texts. The last ones reach the same terms through elements, with language and
 * region given directly or read from styles.
 */
#include "selvo/library/text/terms.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace terms_test {

// Dereferences the result unchecked, so the code must be well formed; it need not have a
// translation, as "xx" shows.
Lang lang(std::string_view code) { return *Lang::from_code(code); }
// An empty code stands for no region, which lets the tables keep plain string views.
std::optional<Region> region(std::string_view code) {
  if (code.empty()) return std::nullopt;
  return Region::from_code(code);
}

TEST(Terms, LookupWithFallback) {
  // Each fallback step has its rows. fr-CA defines email itself but takes figure from fr; ar has
  // no footnote and answers in English; xx has no text at all, so every key is English. pt-PT
  // overrides heading, outline and email, and its figure comes from pt.
  const struct {
    std::string_view lang, region, key, expected;
  } cases[] = {
      {"de", "", "outline", "Inhaltsverzeichnis"},
      {"en", "", "page", "page"},
      {"fr", "CA", "email", "Courriel"},
      {"fr", "CA", "figure", "Fig."},
      {"fr", "CA", "outline", "Table des matières"},
      {"pt", "PT", "heading", "Secção"},
      {"pt", "PT", "outline", "Índice"},
      {"pt", "PT", "email", "Correio Eletrónico"},
      {"pt", "PT", "figure", "Figura"},
      {"pt", "BR", "heading", "Seção"},
      {"pt", "", "outline", "Sumário"},
      {"pt", "", "email", "Correio Eletrônico"},
      {"de", "AT", "page", "Seite"},
      {"ar", "", "footnote", "Footnote"},
      {"ar", "", "figure", "شكل"},
      {"xx", "", "figure", "Figure"},
      {"xx", "", "heading", "Section"},
      {"kmr", "", "page", "Rûpelê"},
      {"ku", "", "page", "Rûpelê"},
      {"zh", "TW", "raw", "程式"},
      {"zh", "TW", "figure", "圖"},
      {"zh", "", "raw", "代码"},
      {"zh", "", "figure", "图"},
      {"zh", "CN", "raw", "代码"},
      {"es", "", "page", "página"},
      {"es", "", "outline", "Índice"},
      {"es", "", "telephone", "Teléfono"},
      {"es", "MX", "footnote", "Nota al pie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + "-" + std::string(c.region) + " " + std::string(c.key));
    EXPECT_EQ(localized_str(lang(c.lang), region(c.region), c.key), c.expected);
    // term takes the region by pointer, so the optional needs a name that outlives the call; null
    // means no region. Both functions must give the same answer for each row.
    const std::optional<Region> r = region(c.region);
    EXPECT_EQ(term(c.key, lang(c.lang), r ? &*r : nullptr), c.expected);
  }
}

TEST(Terms, EnglishAndGermanAndSpanishInFull) {
  // The four arrays run in parallel: entry i of each language translates keys[i], so a new key
  // needs an entry at the same place in all of them.
  const std::string_view keys[] = {"figure",  "table", "equation", "bibliography", "heading",  "outline",
                                   "raw",     "page",  "footnote", "email",        "telephone"};
  const std::string_view en[] = {"Figure",  "Table", "Equation", "Bibliography", "Section",  "Contents",
                                 "Listing", "page",  "Footnote", "Email",        "Telephone"};
  const std::string_view de[] = {"Abbildung", "Tabelle", "Gleichung", "Bibliografie", "Abschnitt", "Inhaltsverzeichnis",
                                 "Listing",   "Seite",   "Fußnote",   "E-Mail",       "Telefon"};
  const std::string_view es[] = {"Figura",  "Tabla",  "Ecuación",    "Bibliografía",       "Sección", "Índice",
                                 "Listado", "página", "Nota al pie", "Correo electrónico", "Teléfono"};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(localized_str(Lang::english(), std::nullopt, keys[i]), en[i]);
    EXPECT_EQ(localized_str(lang("de"), std::nullopt, keys[i]), de[i]);
    EXPECT_EQ(localized_str(lang("es"), std::nullopt, keys[i]), es[i]);
  }
}

// Every built-in text parses, and the texts define each term as often as
// the table of terms says.
TEST(Terms, EveryTextLoads) {
  const auto all = translations();
  // Stops the test on a wrong count, because the fixed indexes 0 and 99 are read further down.
  ASSERT_EQ(all.size(), 100u);
  std::map<std::string, int> counts;
  int complete = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    // Names must rise strictly, which also rules out two texts of the same name. The first has no
    // predecessor, and i - 1 would wrap around at 0.
    if (i > 0) {
      EXPECT_LT(all[i - 1].name, all[i].name);
    }
    EXPECT_FALSE(all[i].text.empty());
    EXPECT_EQ(all[i].text.back(), '\n');
    // A blank line between two pairs is a parse error, as ParseTable shows, so no text may contain
    // one.
    EXPECT_EQ(all[i].text.find("\n\n"), std::string_view::npos);
    const auto bundle = parse_translation(all[i].text);
    ASSERT_TRUE(bundle.has_value());
    EXPECT_FALSE(bundle->entries().empty());
    // Duplicate keys fail to parse, so a text adds at most one to each count: 98 for outline means
    // that two of the 100 texts lack it.
    for (const auto& [key, value] : bundle->entries()) ++counts[std::string(key)];
    // Eleven is the full set of terms, the same keys the English, German and Spanish test lists.
    if (bundle->entries().size() == 11) ++complete;
  }
  const std::map<std::string, int> expected = {
      {"figure", 97},  {"table", 97}, {"equation", 46}, {"bibliography", 94}, {"heading", 47},  {"outline", 98},
      {"raw", 45},     {"page", 94},  {"footnote", 25}, {"email", 24},        {"telephone", 22},
  };
  // Comparing whole maps also catches a key in some text that is not among the expected ones.
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(complete, 22);
  EXPECT_EQ(all[0].name, "af");
  EXPECT_EQ(all[99].name, "zh-TW");
}

TEST(Terms, RegionTextsHoldOnlyTheirDifferences) {
  const auto fr_ca = parse_language_bundle(lang("fr"), region("CA"));
  ASSERT_TRUE(fr_ca.has_value());
  // The bundle holds just what the region's own text says; the terms of plain French are not
  // merged in. The lookup does the falling back, not the parser.
  ASSERT_EQ(fr_ca->entries().size(), 1u);
  EXPECT_EQ(fr_ca->entries()[0].first, "email");
  const auto pt_pt = parse_language_bundle(lang("pt"), region("PT"));
  ASSERT_TRUE(pt_pt.has_value());
  EXPECT_EQ(pt_pt->entries().size(), 3u);
  // No text for the name: an empty bundle, not an error.
  const auto none = parse_language_bundle(lang("xx"), std::nullopt);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->entries().empty());
  // A parse is kept: the same bundle every time.
  EXPECT_EQ(&parse_language_bundle(lang("de"), std::nullopt), &parse_language_bundle(lang("de"), std::nullopt));
}

TEST(Terms, ParseTable) {
  const std::string kNoEquals = "malformed translation file: line without \"=\"";
  const std::string kEmpty = "malformed translation file: empty translation value";
  const std::string kDuplicate = "malformed translation file: duplicate key";
  // Each line is split at its first "=", and both sides are trimmed, so "a = b = c" gives the
  // value "b = c". Blank lines are dropped at the ends of the text but count as lines without "="
  // in the middle, and so does an empty text. A key may be empty, a value may not. In "a = b\na =
  // \n" the second line is both a duplicate and empty, and the empty value is the one reported.
  const struct {
    std::string_view text;
    std::string expected;  // the pairs as "k:v;", or the error
  } cases[] = {
      {"a = b\n", "a:b;"},
      {"  a   =   b  \n", "a:b;"},
      {"a=b\r\nc=d\r\n", "a:b;c:d;"},
      {"a = b = c\n", "a:b = c;"},
      {"# comment\na = b\n  # indented comment\n", "a:b;"},
      {"a = b", "a:b;"},
      {"\n\n  a = b  \n\n", "a:b;"},
      {" = b\n", ":b;"},
      {"a = b\n\nc = d\n", kNoEquals},
      {"a b\n", kNoEquals},
      {"", kNoEquals},
      {"a =\n", kEmpty},
      {"a = b\na =   \n", kEmpty},
      {"a = b\na = c\n", kDuplicate},
      {"#\na = b\n", "a:b;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const auto bundle = parse_translation(c.text);
    std::string got;
    if (bundle) {
      for (const auto& [key, value] : bundle->entries()) got += std::string(key) + ":" + std::string(value) + ";";
    } else {
      got = std::string(bundle.error());
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Terms, KeyUnknownToEnglishIsAnInternalFault) {
  // English is the last fallback, so a key it lacks has no answer left. This throws instead of
  // returning an empty name.
  EXPECT_THROW((void)localized_str(lang("de"), std::nullopt, "chapter"), utils::InternalError);
}

// The element records name their terms; the language tables answer them.
TEST(Terms, ElementsNameThemselvesInTheLanguage) {
  // An element without a term, such as plain text, gives no name at all rather than an English
  // fallback. Images share the term of figures, and raw text in fr-CA falls back to the French
  // word.
  const struct {
    Element elem;
    std::string_view lang, region;
    std::optional<std::string_view> expected;
  } cases[] = {
      {math::EquationElem::elem(), "de", "", "Gleichung"},
      {text::RawElem::elem(), "zh", "TW", "程式"},
      {text::RawElem::elem(), "fr", "CA", "Liste"},
      {model::BibliographyElem::elem(), "es", "", "Bibliografía"},
      {model::TableElem::elem(), "de", "AT", "Tabelle"},
      {model::HeadingElem::elem(), "pt", "PT", "Secção"},
      {model::OutlineElem::elem(), "xx", "", "Contents"},
      {visualize::ImageElem::elem(), "en", "", "Figure"},
      {text::TextElem::elem(), "de", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.elem.name()) + " " + std::string(c.lang) + "-" + std::string(c.region));
    EXPECT_EQ(local_name(c.elem, lang(c.lang), region(c.region)), c.expected);
  }
}

TEST(Terms, LocalNamesReadTheLocaleOfTheStyles) {
  // With no styles set, the locale is English without a region.
  const StyleChain none;
  EXPECT_EQ(page_local_name_in(none), "page");
  EXPECT_EQ(local_name_in(model::HeadingElem::elem(), none), "Section");
  Styles german;
  text::TextElem::set_lang(german, lang("de"));
  // This list sets only a region. The language comes from the outer list, so the two together read
  // as de-CH, which answers with the German terms.
  Styles swiss;
  text::TextElem::set_region(swiss, region("CH"));
  const StyleChain outer(german);
  const StyleChain chain = outer.chain(swiss);
  EXPECT_EQ(page_local_name_in(chain), "Seite");
  EXPECT_EQ(local_name_in(model::OutlineElem::elem(), chain), "Inhaltsverzeichnis");
  // A region set to none hides an older one.
  Styles portuguese;
  text::TextElem::set_lang(portuguese, lang("pt"));
  text::TextElem::set_region(portuguese, region("PT"));
  Styles no_region;
  text::TextElem::set_region(no_region, std::nullopt);
  const StyleChain pt(portuguese);
  EXPECT_EQ(local_name_in(model::HeadingElem::elem(), pt), "Secção");
  // The inner list hides PT, so the heading comes from plain Portuguese; the line above shows the
  // same chain without it.
  EXPECT_EQ(local_name_in(model::HeadingElem::elem(), pt.chain(no_region)), "Seção");
}

}  // namespace terms_test
}  // namespace selvo::library
