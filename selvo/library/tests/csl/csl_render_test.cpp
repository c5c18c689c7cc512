// Rendering elements of one item: text, number, label, date, group,
// choose, affixes, formatting, quotes, text cases and page ranges.

#include <gtest/gtest.h>

#include "csl_fixture.hpp"
#include "model/csl_reader.hpp"

namespace selvo::library::csl_render_test {

using csl_fixture::cite;
using csl_fixture::entry;
using csl_fixture::layout_style;
using csl_fixture::person;

// Each case renders a small CSL layout fragment for one entry and compares the tagged text with an
// exact string. Three parameterized suites share that path: layout_style turns the fragment into a
// style, a null check guards it, and cite renders the item. They differ in what varies: the layout
// over a fixed sample entry, the page-range format and page field, or the date layout and date.
// The plain tests at the end cover what the tables do not: dates built by hand, macro calls,
// endless recursion and a compile error.
struct Case {
  // Becomes the test's name suffix through the lambda at the end of the table, so it must be
  // unique there and hold only letters, digits and underscores, as googletest requires.
  const char* name;
  // May hold several sibling elements; punctuation_in_quote needs two, because the comma of the
  // second moves inside the closing quote of the first.
  const char* layout;
  // The whole output, not a part of it. An empty string means that nothing was written, affixes
  // included: missing_variable sets brackets around an absent ISBN and expects no brackets.
  const char* expected;
};

// The cases depend on what is absent here as much as on what is set: ISBN, DOI and chapter-number
// must stay unset for the missing, suppressed and match="none" cases. The note starts with a digit
// but must not count as numeric, and number-of-pages is 1 so that its label comes out singular.
csl::Entry sample() {
  return entry("doe2020", "article-journal",
               {{"title", "the art of war"},
                {"title-short", "Art"},
                {"container-title", "Journal of Things"},
                {"volume", "12"},
                {"issue", "3-4"},
                {"page", "321-328"},
                {"edition", "2"},
                {"number-of-pages", "1"},
                {"note", "2nd ed."},
                {"publisher", "Acme"}},
               {{"author", {person("Doe", "John")}}}, {{"issued", "2020-05-03"}});
}

class RenderTable : public ::testing::TestWithParam<Case> {};

TEST_P(RenderTable, RendersLayout) {
  const auto style = layout_style(GetParam().layout);
  // A fatal assertion leaves the test body, so the dereference below never sees a null style.
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(cite(*style, sample()), GetParam().expected);
}

// Layouts containing a parenthesis followed by a quote, such as suffix=")", use the R"~(
// delimiter, since a plain R"( literal would end there. The group cases fix when a group vanishes:
// "In" with an empty ISBN gives nothing, while a value and a term with no variable at all stay as
// "a and"; an empty year-suffix does not suppress its group. The punctuation cases join pieces:
// "Acme", ", " and ". End" become "Acme. End", as the comma yields to the period.
INSTANTIATE_TEST_SUITE_P(
    Elements, RenderTable,
    ::testing::Values(
        Case{"variable", R"(<text variable="container-title"/>)", "Journal of Things"},
        Case{"short_form", R"(<text variable="title" form="short"/>)", "Art"},
        Case{"short_falls_back", R"(<text variable="container-title" form="short"/>)", "Journal of Things"},
        Case{"value", R"(<text value="hello"/>)", "hello"},
        Case{"term_plural", R"(<text term="page" plural="true"/>)", "pages"},
        Case{"term_short", R"(<text term="page" form="short"/>)", "p."},
        Case{"term_symbol_falls_back", R"(<text term="page" form="symbol"/>)", "p."},
        Case{"missing_variable", R"(<text variable="ISBN" prefix="[" suffix="]"/>)", ""},
        Case{"affixes", R"(<text variable="volume" prefix="vol. " suffix=","/>)", "vol. 12,"},
        Case{"formatting", R"~(<text variable="volume" font-weight="bold" prefix="(" suffix=")"/>)~",
             "(<b>12</b>)"},
        Case{"nested_formatting",
             R"(<group font-style="italic"><text variable="volume"/><text value="x" font-style="normal"/></group>)",
             "<i>12</i>x"},
        Case{"number_ordinal", R"(<number variable="edition" form="ordinal"/>)", "2nd"},
        Case{"number_long_ordinal", R"(<number variable="edition" form="long-ordinal"/>)", "second"},
        Case{"number_roman", R"(<number variable="volume" form="roman"/>)", "xii"},
        Case{"number_range", R"(<number variable="issue"/>)", "3–4"},
        Case{"number_not_numeric", R"(<number variable="note" form="ordinal"/>)", "2nd ed."},
        Case{"label_plural_contextual", R"(<label variable="page"/>)", "pages"},
        Case{"label_singular_count", R"(<label variable="number-of-pages"/>)", "page"},
        Case{"label_never", R"(<label variable="page" form="short" plural="never"/>)", "p."},
        Case{"label_missing", R"(<label variable="chapter-number"/>)", ""},
        Case{"group_suppressed",
             R"(<group delimiter=" "><text value="In"/><text variable="ISBN"/></group>)", ""},
        Case{"group_kept",
             R"(<group delimiter=" "><text value="In"/><text variable="container-title"/></group>)",
             "In Journal of Things"},
        Case{"group_terms_only", R"(<group delimiter=" "><text value="a"/><text term="and"/></group>)",
             "a and"},
        Case{"choose_in_group_takes_its_delimiter",
             R"(<group delimiter=" "><text variable="ISBN"/><choose><if is-numeric="volume"><text term="volume" form="short"/><text variable="volume"/></if></choose></group>)",
             "vol. 12"},
        Case{"year_suffix_never_suppresses",
             R"~(<group prefix="(" suffix=")"><text term="no date" form="short"/><text variable="year-suffix" prefix="-"/></group>)~",
             "(n.d.)"},
        Case{"choose_type",
             R"(<choose><if type="book"><text value="B"/></if><else-if type="article-journal chapter" match="any"><text value="A"/></else-if><else><text value="E"/></else></choose>)",
             "A"},
        Case{"choose_all",
             R"(<choose><if variable="title ISBN"><text value="both"/></if><else><text value="not"/></else></choose>)",
             "not"},
        Case{"choose_none",
             R"(<choose><if variable="ISBN DOI" match="none"><text value="none"/></if></choose>)", "none"},
        Case{"choose_numeric",
             R"(<choose><if is-numeric="edition"><text value="n"/></if></choose><choose><if is-numeric="note"><text value="m"/></if></choose>)",
             "n"},
        Case{"position_first",
             R"(<choose><if position="first"><text value="first"/></if></choose>)", "first"},
        Case{"quotes", R"(<text variable="container-title" quotes="true"/>)", "“Journal of Things”"},
        Case{"nested_quotes",
             R"(<group quotes="true"><text value="a "/><text variable="volume" quotes="true"/></group>)",
             "“a ‘12’”"},
        Case{"punctuation_in_quote",
             R"(<text variable="volume" quotes="true"/><text value=", x"/>)", "“12,” x"},
        Case{"doubled_period", R"(<text value="Inc." suffix="."/>)", "Inc."},
        Case{"doubled_period_at_prefix",
             R"(<group suffix="."><text value="A" suffix=","/><text term="no date" form="short" prefix=" "/><group prefix=". "><text value="T"/></group></group>)",
             "A, n.d. T."},
        Case{"period_after_emptied_space",
             R"~(<group suffix="."><group prefix="(" suffix=")." ><text value="n.d."/></group><text value=" "/><text value=". later"/></group>)~",
             "(n.d.). later."},
        Case{"comma_gives_way_to_period", R"(<text value="Acme" suffix=", "/><text value=". End"/>)", "Acme. End"},
        Case{"period_after_question", R"(<text value="Why?"/><text value=". Next"/>)", "Why? Next"},
        Case{"strip_periods", R"(<text value="U.S.A." strip-periods="true"/>)", "USA"},
        Case{"uppercase", R"(<text variable="title" text-case="uppercase"/>)", "THE ART OF WAR"},
        Case{"capitalize_first", R"(<text variable="title" text-case="capitalize-first"/>)", "The art of war"},
        Case{"capitalize_all", R"(<text variable="title" text-case="capitalize-all"/>)", "The Art Of War"},
        Case{"title_case", R"(<text variable="title" text-case="title"/>)", "The Art of War"},
        Case{"title_case_subtitle", R"(<text value="war: an of the story" text-case="title"/>)",
             "War: An of the Story"},
        Case{"page_first", R"(<text variable="page-first"/>)", "321"},
        Case{"sentence_case", R"(<text value="WAR AND PEACE" text-case="sentence"/>)", "War and peace"},
        Case{"lowercase", R"(<text value="ÄBC" text-case="lowercase"/>)", "äbc"},
        Case{"page_default_dash", R"(<text variable="page"/>)", "321–328"},
        Case{"display_block", R"(<text variable="volume" display="block"/>)", "<block>12</block>"},
        Case{"superscript", R"(<text variable="volume" vertical-align="sup"/>)", "<sup>12</sup>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Has no name field, so googletest numbers these tests by index; the assertion prints the format
// and page to identify a failing row.
struct PageCase {
  const char* format;
  // Written with plain hyphens. It may be already shortened ("321-28") or list several ranges
  // separated by commas.
  const char* page;
  // Uses an en dash between the pages, so a hyphen left unconverted fails the comparison.
  const char* expected;
};

class PageRanges : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageRanges, FormatsRange) {
  // The format is an attribute of the style rather than of the text element, so each case builds
  // its own style. The std::string is needed because two C strings cannot be joined with +.
  const auto style = layout_style(R"(<text variable="page"/>)",
                                  std::string("page-range-format=\"") + GetParam().format + "\"");
  ASSERT_NE(style, nullptr);
  const csl::Entry item = entry("p", "book", {{"page", GetParam().page}});
  EXPECT_EQ(cite(*style, item), GetParam().expected) << GetParam().format << " " << GetParam().page;
}

// For 321-328, minimal keeps only the changed digit (321–8) and minimal-two keeps two (321–28).
// Expanded works the other way and fills 321-28 up to 328. Under chicago, a first page that is a
// multiple of 100 keeps the second whole (100–104), 101-108 shrinks to 101–8, and 1496-1504 stays
// whole where chicago-16 writes 1496–504. Pages with a letter prefix are not shortened, and each
// range in a list is treated separately.
INSTANTIATE_TEST_SUITE_P(
    Formats, PageRanges,
    ::testing::Values(PageCase{"expanded", "321-28", "321–328"}, PageCase{"expanded", "42-45", "42–45"},
                      PageCase{"minimal", "321-328", "321–8"}, PageCase{"minimal", "42-45", "42–5"},
                      PageCase{"minimal", "1496-1504", "1496–504"}, PageCase{"minimal", "1496-2504", "1496–2504"},
                      PageCase{"minimal-two", "321-328", "321–28"}, PageCase{"minimal-two", "7-9", "7–9"},
                      PageCase{"chicago", "71-72", "71–72"}, PageCase{"chicago", "100-104", "100–104"},
                      PageCase{"chicago", "1100-1113", "1100–1113"}, PageCase{"chicago", "101-108", "101–8"},
                      PageCase{"chicago", "321-328", "321–28"}, PageCase{"chicago", "498-532", "498–532"},
                      PageCase{"chicago", "1087-1089", "1087–89"}, PageCase{"chicago", "1496-1504", "1496–1504"},
                      PageCase{"chicago-16", "1496-1504", "1496–504"},
                      PageCase{"minimal", "e12-e15", "e12–e15"}, PageCase{"minimal", "12-15, 20-25", "12–5, 20–5"}));

struct DateCase {
  const char* name;
  const char* layout;
  // Either one date or a start and end separated by a slash. Month and day may be left out, and a
  // negative year such as -50 stands for BC.
  const char* date;
  const char* expected;
};

class Dates : public ::testing::TestWithParam<DateCase> {};

TEST_P(Dates, RendersDate) {
  const auto style = layout_style(GetParam().layout);
  ASSERT_NE(style, nullptr);
  // The two empty braces hold the places of the text fields and the names, so the date is the only
  // data a layout can draw on.
  const csl::Entry item = entry("d", "book", {}, {}, {{"issued", GetParam().date}});
  EXPECT_EQ(cite(*style, item), GetParam().expected);
}

// Writes day, month, year in that order, whatever the name suggests. The spaces are suffixes of
// the day and month, so the range cases also check that a suffix is dropped before the dash: "3–5
// May 2020", not "3 –5 May 2020".
constexpr const char* kYmd =
    R"(<date variable="issued"><date-part name="day" suffix=" "/><date-part name="month" suffix=" "/><date-part name="year"/></date>)";

// A range repeats only the parts from the largest differing one down: a different month gives "3
// May–5 June 2020", a different year writes both dates in full. The short-month override is tried
// with September as well because "May" reads the same in both forms. With only a year present, the
// delimiter case must leave no trailing space. The years 50 BC and 79 get an era mark, while 1998
// and 2020 get none.
INSTANTIATE_TEST_SUITE_P(
    Forms, Dates,
    ::testing::Values(
        DateCase{"text_form", R"(<date variable="issued" form="text"/>)", "2020-05-03", "May 3, 2020"},
        DateCase{"numeric_form", R"(<date variable="issued" form="numeric"/>)", "2020-05-03", "05/03/2020"},
        DateCase{"year_month", R"(<date variable="issued" form="text" date-parts="year-month"/>)", "2020-05-03",
                 "May 2020"},
        DateCase{"year_only", R"(<date variable="issued" form="text" date-parts="year"/>)", "2020-05-03", "2020"},
        DateCase{"missing_day", R"(<date variable="issued" form="text"/>)", "2020-05", "May 2020"},
        DateCase{"override_form",
                 R"(<date variable="issued" form="text"><date-part name="month" form="short"/></date>)",
                 "2020-05-03", "May 3, 2020"},
        DateCase{"override_short_month",
                 R"(<date variable="issued" form="text"><date-part name="month" form="short"/></date>)",
                 "2020-09-03", "Sep. 3, 2020"},
        DateCase{"parts", kYmd, "2020-05-03", "3 May 2020"},
        DateCase{"day_range", kYmd, "2020-05-03/2020-05-05", "3–5 May 2020"},
        DateCase{"month_range", kYmd, "2020-05-03/2020-06-05", "3 May–5 June 2020"},
        DateCase{"year_range", kYmd, "2020-05-03/2021-06-05", "3 May 2020–5 June 2021"},
        DateCase{"year_range_years", R"(<date variable="issued"><date-part name="year" range-delimiter="/"/></date>)",
                 "1998/2001", "1998/2001"},
        DateCase{"ordinal_day",
                 R"(<date variable="issued"><date-part name="day" form="ordinal" suffix=" "/><date-part name="month"/></date>)",
                 "2020-05-02", "2nd May"},
        DateCase{"leading_zeros",
                 R"(<date variable="issued"><date-part name="year" suffix="-"/><date-part name="month" form="numeric-leading-zeros" suffix="-"/><date-part name="day" form="numeric-leading-zeros"/></date>)",
                 "2020-05-03", "2020-05-03"},
        DateCase{"short_year", R"(<date variable="issued"><date-part name="year" form="short"/></date>)",
                 "2020", "20"},
        DateCase{"delimiter",
                 R"(<date variable="issued" delimiter=" "><date-part name="year"/><date-part name="month" form="short" strip-periods="true"/><date-part name="day"/></date>)",
                 "2020-09-03", "2020 Sep 3"},
        DateCase{"delimiter_missing_part",
                 R"(<date variable="issued" delimiter=" "><date-part name="year"/><date-part name="month" form="short" strip-periods="true"/><date-part name="day"/></date>)",
                 "2020", "2020"},
        DateCase{"bc", R"(<date variable="issued"><date-part name="year"/></date>)", "-50", "50BC"},
        DateCase{"ad", R"(<date variable="issued"><date-part name="year"/></date>)", "79", "79AD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fills csl::Date directly to set the season, circa and literal fields. One item serves all three
// checks, each set_date call replacing the issued date of the one before.
TEST(DateSpecials, SeasonsLiteralsAndUncertainty) {
  // The "ca. " prefix comes from the choose element, not from the date itself; the season and
  // literal checks confirm that it stays away when circa is not set.
  const auto style = layout_style(
      R"(<choose><if is-uncertain-date="issued"><text value="ca. "/></if></choose><date variable="issued" form="text"/>)");
  ASSERT_NE(style, nullptr);
  csl::Entry item("s", "book");
  csl::Date season;
  season.start.year = 2019;
  season.season = 3;
  item.set_date("issued", season);
  EXPECT_EQ(cite(*style, item), "Autumn 2019");
  // A new object rather than the earlier one changed, so that season 3 does not carry over into
  // this date.
  csl::Date circa;
  circa.start.year = 1850;
  circa.circa = true;
  item.set_date("issued", circa);
  EXPECT_EQ(cite(*style, item), "ca. 1850");
  csl::Date literal;
  // No year is set, and the text must come out unchanged, comma included.
  literal.literal = "Spring term, 1901";
  item.set_date("issued", literal);
  EXPECT_EQ(cite(*style, item), "Spring term, 1901");
}

// The first half checks that a macro call renders the macro's content. The second checks that a
// macro calling itself ends in an error text instead of running forever.
TEST(Macros, CallAndRecursionBudget) {
  csl_fixture::StyleParts parts;
  parts.macros = R"(<macro name="vol"><text variable="volume" prefix="v"/></macro>)";
  parts.layout = R"(<text macro="vol"/>)";
  const auto style = csl_fixture::make_style(parts);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(cite(*style, sample()), "v12");

  parts.macros = R"(<macro name="loop"><text value="x"/><text macro="loop"/></macro>)";
  parts.layout = R"(<text macro="loop"/>)";
  const auto looping = csl_fixture::make_style(parts);
  // The style is still built despite the cycle; the error appears only when an item is rendered.
  ASSERT_NE(looping, nullptr);
  const std::string out = cite(*looping, sample());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(out.rfind("error: ", 0), 0u) << out;
  EXPECT_NE(out.find("loop"), std::string::npos);
}

// Calls the reader and compiler directly, because the check needs the compiler's error message.
// The two steps are asserted apart: reading accepts the unknown macro name, and compiling rejects
// it.
TEST(Macros, UnknownMacroIsACompileError) {
  auto read = read_csl_style(
      R"(<style xmlns="http://purl.org/net/xbiblio/csl" version="1.0"><info/><citation><layout><text macro="nope"/></layout></citation></style>)");
  ASSERT_TRUE(read.has_value());
  const auto compiled = csl::compile_style((*read)->root());
  ASSERT_FALSE(compiled.has_value());
  EXPECT_EQ(compiled.error().str(), "the style has no macro `nope`");
}

}  // namespace selvo::library::csl_render_test
