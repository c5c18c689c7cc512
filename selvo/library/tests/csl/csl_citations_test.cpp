// Citations: sorting, citation numbers, collapsing, disambiguation,
// positions, hidden items and the purposes of items.

#include <gtest/gtest.h>

#include "csl_fixture.hpp"

namespace selvo::library::csl_citations_test {

using csl_fixture::entry;
using csl_fixture::item;
using csl_fixture::make_style;
using csl_fixture::person;
using csl_fixture::run;
using csl_fixture::StyleParts;

// An author-date style: "(Doe 2020; Roe 2021)".
StyleParts author_date() {
  // The author macro serves the citation, the bibliography text and the bibliography sort, so a
  // test that replaces it changes all three. Three or more names shrink to the first with "et
  // al.", and an entry without an author shows its title instead.
  StyleParts parts;
  parts.macros =
      R"(<macro name="author"><names variable="author"><name form="short" and="symbol" et-al-min="3" et-al-use-first="1"/><substitute><text variable="title"/></substitute></names></macro>)";
  // The raw string needs the ~ delimiter because the attribute text itself contains a closing
  // parenthesis followed by a quote, which would end a plain raw string at suffix.
  parts.layout_attrs = R"~(prefix="(" suffix=")" delimiter="; ")~";
  parts.layout =
      R"(<group delimiter=" "><text macro="author"/><date variable="issued"><date-part name="year"/></date><text variable="locator" prefix=", p. "/></group>)";
  parts.bibliography =
      R"(<bibliography><sort><key macro="author"/><key variable="issued"/></sort><layout suffix="."><group delimiter=". "><text macro="author"/><date variable="issued"><date-part name="year"/></date><text variable="title"/></group></layout></bibliography>)";
  return parts;
}

// A numeric style: "[1], [2]" with the bibliography in citation order.
StyleParts numeric() {
  StyleParts parts;
  // Collapsing joins neighbouring numbers, so it depends on the sort set next: numbers cited as 4,
  // 1, 2 have to become 1, 2, 4 before runs can be found.
  parts.citation_attrs = R"(collapse="citation-number")";
  parts.citation_sort = R"(<sort><key variable="citation-number"/></sort>)";
  parts.layout_attrs = R"(delimiter=", ")";
  // The brackets belong to the group of a single cite and not to the layout, so a collapsed range
  // reads "[1]–[6]" and not "[1–6]".
  parts.layout = R"(<group prefix="[" suffix="]"><text variable="citation-number"/><text variable="locator" prefix=", "/></group>)";
  // Aligning the second field makes the number a field of its own. In the expected texts a tab
  // then stands between it and the title, as in "[1]\tB".
  parts.bibliography =
      R"(<bibliography second-field-align="flush"><layout><text variable="citation-number" prefix="[" suffix="]"/><text variable="title" prefix=" "/></layout></bibliography>)";
  return parts;
}

// Makes a dated book with one author. The title defaults to "T", so tests whose result depends on
// titles, by sorting on them or showing them, pass their own.
csl::Entry work(std::string key, std::string family, std::string given, std::string year, std::string title = "T") {
  return entry(std::move(key), "book", {{"title", std::move(title)}}, {{"author", {person(family, given)}}},
               {{"issued", std::move(year)}});
}

// Numbers go by first appearance: b is 1, then a and c are 2 and 3, and citing b again reuses 1.
// Two neighbours such as 2 and 3 stay listed, since only three or more form a range.
TEST(Numbers, FollowFirstCitation) {
  const auto style = make_style(numeric());
  ASSERT_NE(style, nullptr);
  const csl::Entry a = work("a", "Doe", "J", "2020", "A");
  const csl::Entry b = work("b", "Roe", "J", "2021", "B");
  const csl::Entry c = work("c", "Poe", "J", "2019", "C");
  const auto out = run(*style, {{item(b)}, {item(a), item(c)}, {item(b)}});
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(out.citations, (std::vector<std::string>{"[1]", "[2], [3]", "[1]"}));
  EXPECT_EQ(out.bibliography, (std::vector<std::string>{"[1]\tB", "[2]\tA", "[3]\tC"}));
}

// The last argument is how many numbers are already taken, so with 4 the first entry becomes 5.
TEST(Numbers, StartAfterTheOffset) {
  const auto style = make_style(numeric());
  ASSERT_NE(style, nullptr);
  const csl::Entry a = work("a", "Doe", "J", "2020", "A");
  const auto out = run(*style, {{item(a)}}, "en-US", 4);
  EXPECT_EQ(out.citations, (std::vector<std::string>{"[5]"}));
}

// When the bibliography is sorted, numbers follow that order and not the citations: "apple" is 1
// although "Zebra" is cited first. The citation then sorts by number, giving "[1], [2]". The
// lower-case title also shows that the order is not by character code, which would put "Zebra"
// first.
TEST(Numbers, FollowASortedBibliography) {
  StyleParts parts = numeric();
  parts.bibliography =
      R"(<bibliography><sort><key variable="title"/></sort><layout><text variable="citation-number" suffix=". "/><text variable="title"/></layout></bibliography>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry z = work("z", "Doe", "J", "2020", "Zebra");
  const csl::Entry a = work("a", "Roe", "J", "2021", "apple");
  const auto out = run(*style, {{item(z), item(a)}});
  EXPECT_EQ(out.citations, (std::vector<std::string>{"[1], [2]"}));
  EXPECT_EQ(out.bibliography, (std::vector<std::string>{"1. apple", "2. Zebra"}));
}

TEST(Collapse, CitationNumberRanges) {
  const auto style = make_style(numeric());
  ASSERT_NE(style, nullptr);
  std::vector<csl::Entry> entries;
  for (const char* key : {"a", "b", "c", "d", "e", "f"}) entries.push_back(work(key, "Doe", "J", "2020", key));
  // Cite all in order first, then collapse the later citations.
  std::vector<csl::CitationItem> all;
  for (const csl::Entry& e : entries) all.push_back(item(e));
  // The first citation fixes the numbers 1 to 6 for a to f. The later ones are cited out of order:
  // d, a, b are 4, 1, 2, which sort to 1, 2, 4 and hold no run of three. In the last, 5, 3, 1, 2
  // sort to a run of 1 to 3 and a single 5.
  const auto out = run(*style, {all,
                                {item(entries[3]), item(entries[0]), item(entries[1])},
                                {item(entries[0]), item(entries[1], true), item(entries[2])},
                                {item(entries[4]), item(entries[2]), item(entries[0]), item(entries[1])}});
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(out.citations[0], "[1]–[6]");
  EXPECT_EQ(out.citations[1], "[1], [2], [4]");
  // A locator keeps its cite out of a range, so 1, 2, 3 are all shown. The supplement marker
  // carries the item's place in the citation, counted from zero, here 1 for the second item.
  EXPECT_EQ(out.citations[2], "[1], [2, {supplement 1}], [3]");
  EXPECT_EQ(out.citations[3], "[1]–[3], [5]");
}

// Formatting set on the layout wraps the joined result, so delimiters and the range dash fall
// inside a single superscript element and do not sit between several.
TEST(Collapse, LayoutFormattingCoversDelimiters) {
  StyleParts parts = numeric();
  parts.layout_attrs = R"(delimiter="," vertical-align="sup")";
  parts.layout = R"(<text variable="citation-number"/>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  std::vector<csl::Entry> entries;
  for (const char* key : {"a", "b", "c", "d"}) entries.push_back(work(key, "Doe", "J", "2020", key));
  // The second citation is the first to name d, which therefore gets number 4 after the three of
  // the first citation. 1 and 4 are not neighbours and are joined by the layout's comma.
  const auto out = run(*style, {{item(entries[0]), item(entries[1]), item(entries[2])}, {item(entries[0]), item(entries[3])}});
  EXPECT_EQ(out.citations, (std::vector<std::string>{"<sup>1–3</sup>", "<sup>1,4</sup>"}));
}

// The citation has no sort, yet the second Doe moves up to the first one, past Roe, because
// collapsing gathers the cites of one author at that author's first place. The years are joined by
// a comma, while "; " still separates the authors.
TEST(Collapse, YearsOfOneAuthor) {
  StyleParts parts = author_date();
  parts.citation_attrs = R"(collapse="year" disambiguate-add-year-suffix="true")";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry a = work("a", "Doe", "J", "2020");
  const csl::Entry b = work("b", "Roe", "J", "2019");
  const csl::Entry c = work("c", "Doe", "J", "2021");
  const auto out = run(*style, {{item(a), item(b), item(c)}});
  EXPECT_EQ(out.citations, (std::vector<std::string>{"(Doe 2020, 2021; Roe 2019)"}));
}

TEST(Collapse, YearSuffixes) {
  std::vector<csl::Entry> entries;
  for (const char* key : {"a", "b", "c", "d"}) entries.push_back(work(key, "Doe", "J", "2020", key));
  // One more work by the same author but in another year. It needs no suffix and marks where the
  // run of suffixes must end.
  const csl::Entry other = work("z", "Doe", "J", "2021");
  struct Row {
    const char* collapse;
    const char* expected;
  };
  // All rows collapse the same five works. With "year" the author is dropped but the year repeats,
  // with "year-suffix" the shared year is dropped as well, and with "year-suffix-ranged" the four
  // suffixes a to d become one range.
  for (const Row& row : {Row{"year", "(Doe 2020a, 2020b, 2020c, 2020d, 2021)"},
                         Row{"year-suffix", "(Doe 2020a, b, c, d, 2021)"},
                         Row{"year-suffix-ranged", "(Doe 2020a–d, 2021)"}}) {
    StyleParts parts = author_date();
    // The attribute text is put together from the row's value, so the closing quote after it comes
    // from the next string.
    parts.citation_attrs = std::string("collapse=\"") + row.collapse +
                           R"(" disambiguate-add-year-suffix="true" year-suffix-delimiter=", ")";
    const auto style = make_style(parts);
    ASSERT_NE(style, nullptr);
    std::vector<csl::CitationItem> items;
    for (const csl::Entry& e : entries) items.push_back(item(e));
    items.push_back(item(other));
    const auto out = run(*style, {items});
    EXPECT_EQ(out.citations, (std::vector<std::string>{row.expected})) << row.collapse;
  }
}

// Two delimiters take over from the layout's: the group delimiter stands between the years of one
// author, and the after-collapse delimiter follows a collapsed group, here between 2021 and Roe.
// They are given unusual values so that each can be recognised in the result.
TEST(Collapse, GroupDelimiters) {
  StyleParts parts = author_date();
  parts.citation_attrs = R"(collapse="year" cite-group-delimiter="; " after-collapse-delimiter=" | ")";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry a = work("a", "Doe", "J", "2020");
  const csl::Entry b = work("b", "Doe", "J", "2021");
  const csl::Entry c = work("c", "Roe", "J", "2019");
  const auto out = run(*style, {{item(a), item(b), item(c)}});
  EXPECT_EQ(out.citations, (std::vector<std::string>{"(Doe 2020; 2021 | Roe 2019)"}));
}

// The first key decides between authors and the second, descending, puts Doe's 2021 before 2019.
// The entry without an author sorts by the title that the macro substitutes, so "Anonymous" comes
// before Doe.
TEST(Sorting, CitationItemsByKeys) {
  StyleParts parts = author_date();
  parts.citation_sort = R"(<sort><key macro="author"/><key variable="issued" sort="descending"/></sort>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry a = work("a", "Roe", "J", "2020");
  const csl::Entry b = work("b", "Doe", "J", "2019");
  const csl::Entry c = work("c", "Doe", "J", "2021");
  const csl::Entry d = entry("d", "book", {{"title", "Anonymous"}});
  const auto out = run(*style, {{item(a), item(b), item(c), item(d)}});
  EXPECT_EQ(out.citations, (std::vector<std::string>{"(Anonymous; Doe 2021; Doe 2019; Roe 2020)"}));
}

// Year suffixes follow the bibliography's order, which is by title: Peace gets "a" and War gets
// "b", although War is cited first. Author and year tie in the citation's own sort, so the suffix
// has to settle the order. Keeping the cited order would print "2020b, 2020a".
TEST(Sorting, WorksOfOneYearByTheirSuffixes) {
  StyleParts parts = author_date();
  parts.citation_attrs = R"(disambiguate-add-year-suffix="true" collapse="year")";
  parts.citation_sort = R"(<sort><key macro="author"/><key variable="issued"/></sort>)";
  parts.bibliography =
      R"(<bibliography><sort><key macro="author"/><key variable="title"/></sort><layout><text variable="title"/></layout></bibliography>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry war = work("war", "Doe", "J", "2020", "War");
  const csl::Entry peace = work("peace", "Doe", "J", "2020", "Peace");
  const auto out = run(*style, {{item(war), item(peace)}});
  EXPECT_EQ(out.citations, (std::vector<std::string>{"(Doe 2020a, 2020b)"}));
  EXPECT_EQ(out.bibliography, (std::vector<std::string>{"Peace", "War"}));
}

// The undated work is cited first, so it has to be moved in both directions. A descending sort
// made by simply reversing the ascending one would bring it to the front.
TEST(Sorting, EmptyKeysGoLastInBothDirections) {
  for (const char* direction : {"ascending", "descending"}) {
    StyleParts parts = author_date();
    parts.citation_sort = std::string(R"(<sort><key variable="issued" sort=")") + direction + R"("/></sort>)";
    const auto style = make_style(parts);
    ASSERT_NE(style, nullptr);
    const csl::Entry a = work("a", "Roe", "J", "2020");
    const csl::Entry b = entry("b", "book", {{"title", "Undated"}}, {{"author", {person("Doe", "J")}}});
    const csl::Entry c = work("c", "Poe", "J", "2010");
    const auto out = run(*style, {{item(b), item(a), item(c)}});
    // Without a date the cite is the family name alone, "Doe", with no space left over from the
    // group's delimiter.
    const std::string expected = std::string(direction) == "ascending" ? "(Poe 2010; Roe 2020; Doe)"
                                                                       : "(Roe 2020; Poe 2010; Doe)";
    EXPECT_EQ(out.citations, (std::vector<std::string>{expected})) << direction;
  }
}

// The same style and entries run under two locales, so only the locale can change the order. In
// English the accents do not separate letters: Å sorts as A, which puts "Ångström" before "Apple"
// because n comes before p, and É sorts as E.
TEST(Sorting, TextCollatesByLocale) {
  StyleParts parts = author_date();
  parts.bibliography =
      R"(<bibliography><sort><key variable="title"/></sort><layout><text variable="title"/></layout></bibliography>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry a = entry("a", "book", {{"title", "Zebra"}});
  const csl::Entry b = entry("b", "book", {{"title", "Ångström"}});
  const csl::Entry c = entry("c", "book", {{"title", "Apple"}});
  const csl::Entry d = entry("d", "book", {{"title", "Émile"}});
  EXPECT_EQ(run(*style, {{item(a), item(b), item(c), item(d)}}, "en-US").bibliography,
            (std::vector<std::string>{"Ångström", "Apple", "Émile", "Zebra"}));
  // Swedish puts Å after Z.
  EXPECT_EQ(run(*style, {{item(a), item(b), item(c), item(d)}}, "sv-SE").bibliography,
            (std::vector<std::string>{"Apple", "Émile", "Zebra", "Ångström"}));
}

TEST(Sorting, NamesMinOverridesEtAl) {
  StyleParts parts = author_date();
  parts.bibliography =
      R"(<bibliography><sort><key variable="author" names-min="1" names-use-first="1"/><key variable="title"/></sort><layout><text variable="title"/></layout></bibliography>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  // With only the first author compared, the titles decide.
  const csl::Entry a = entry("a", "book", {{"title", "B"}}, {{"author", {person("Doe", "J"), person("Zed", "A")}}});
  const csl::Entry b = entry("b", "book", {{"title", "A"}}, {{"author", {person("Doe", "J"), person("Abe", "A")}}});
  const auto out = run(*style, {{item(a), item(b)}});
  EXPECT_EQ(out.bibliography, (std::vector<std::string>{"A", "B"}));
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The expected texts are for the entries a to d, each in a citation of its own.
struct DisambiguationCase {
  const char* name;
  const char* citation_attrs;
  std::vector<std::string> expected;
};

class Disambiguation : public ::testing::TestWithParam<DisambiguationCase> {};

// a and b both start out as "Doe et al. 2020", and c and d both as "Smith 2020". Each case turns
// on a different means of telling them apart, and the condition in the layout adds the title for
// cites that remain ambiguous afterwards.
TEST_P(Disambiguation, MakesCitesDistinct) {
  StyleParts parts = author_date();
  parts.citation_attrs = GetParam().citation_attrs;
  parts.macros =
      R"(<macro name="author"><names variable="author"><name form="short" and="symbol" et-al-min="3" et-al-use-first="1"/></names></macro>)";
  parts.layout =
      R"(<group delimiter=" "><text macro="author"/><date variable="issued"><date-part name="year"/></date><choose><if disambiguate="true"><text variable="title" quotes="true"/></if></choose></group>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry a = entry("a", "book", {{"title", "First"}},
                             {{"author", {person("Doe", "John"), person("Roe", "A"), person("Poe", "B")}}},
                             {{"issued", "2020"}});
  const csl::Entry b = entry("b", "book", {{"title", "Second"}},
                             {{"author", {person("Doe", "John"), person("Moe", "C"), person("Poe", "B")}}},
                             {{"issued", "2020"}});
  const csl::Entry c = entry("c", "book", {{"title", "Third"}}, {{"author", {person("Smith", "Ann")}}},
                             {{"issued", "2020"}});
  const csl::Entry d = entry("d", "book", {{"title", "Fourth"}}, {{"author", {person("Smith", "Bob")}}},
                             {{"issued", "2020"}});
  const auto out = run(*style, {{item(a)}, {item(b)}, {item(c)}, {item(d)}});
  EXPECT_EQ(out.citations, GetParam().expected);
}

// Adding names separates a from b by the second author, Roe or Moe, but the Smiths have no further
// names and fall back to titles. Given names separate A. from B. Smith, but not the two works that
// both begin with John Doe. Year suffixes settle all four, so no title appears, and with no method
// set the titles do all the work.
INSTANTIATE_TEST_SUITE_P(
    Methods, Disambiguation,
    ::testing::Values(
        DisambiguationCase{"names", R"(disambiguate-add-names="true")",
                           {"(Doe, Roe, et al. 2020)", "(Doe, Moe, et al. 2020)", "(Smith 2020 “Third”)",
                            "(Smith 2020 “Fourth”)"}},
        DisambiguationCase{"givenname", R"(disambiguate-add-givenname="true")",
                           {"(Doe et al. 2020 “First”)", "(Doe et al. 2020 “Second”)", "(A. Smith 2020)",
                            "(B. Smith 2020)"}},
        DisambiguationCase{"year_suffix", R"(disambiguate-add-year-suffix="true")",
                           {"(Doe et al. 2020a)", "(Doe et al. 2020b)", "(Smith 2020a)", "(Smith 2020b)"}},
        DisambiguationCase{"condition_only", "",
                           {"(Doe et al. 2020 “First”)", "(Doe et al. 2020 “Second”)", "(Smith 2020 “Third”)",
                            "(Smith 2020 “Fourth”)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two Smiths already differ by year, so by-cite adds nothing, while the all-names rules expand
// them anyway. Ann and Alan share the initial A, so all-names goes on to the full given names,
// whereas the initials variant stops at "A. Smith" for both. Jones has no namesake and stays short
// under each rule.
TEST(Disambiguation, GivennameRules) {
  struct Row {
    const char* rule;
    std::vector<std::string> expected;
  };
  const csl::Entry a = work("a", "Smith", "Ann", "2019");
  const csl::Entry b = work("b", "Smith", "Alan", "2020");
  const csl::Entry c = work("c", "Jones", "Ann", "2020");
  for (const Row& row : {Row{"all-names", {"(Ann Smith 2019)", "(Alan Smith 2020)", "(Jones 2020)"}},
                         Row{"all-names-with-initials", {"(A. Smith 2019)", "(A. Smith 2020)", "(Jones 2020)"}},
                         Row{"by-cite", {"(Smith 2019)", "(Smith 2020)", "(Jones 2020)"}}}) {
    StyleParts parts = author_date();
    // The rule's value is followed by an escaped quote that closes the attribute opened in the raw
    // string.
    parts.citation_attrs =
        std::string(R"(disambiguate-add-givenname="true" givenname-disambiguation-rule=")") + row.rule + "\"";
    const auto style = make_style(parts);
    ASSERT_NE(style, nullptr);
    const auto out = run(*style, {{item(a)}, {item(b)}, {item(c)}});
    EXPECT_EQ(out.citations, row.expected) << row.rule;
  }
}

TEST(Disambiguation, ManyNamesOfOneFamily) {
  StyleParts parts = author_date();
  parts.citation_attrs = R"(disambiguate-add-givenname="true" givenname-disambiguation-rule="all-names")";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  // Twenty thousand names of one family with given names of one initial:
  // comparing every name with every other would take minutes.
  std::vector<csl::Entry> entries;
  for (int e = 0; e < 200; ++e) {
    std::vector<csl::Name> names;
    // The number e * 100 + n runs from 0 to 19999 without repeats, so no two names are the same
    // person while all share the initial G.
    for (int n = 0; n < 100; ++n) names.push_back(person("Doe", "G" + std::to_string(e * 100 + n)));
    entries.push_back(entry("e" + std::to_string(e), "book", {}, {{"author", names}}, {{"issued", "2020"}}));
  }
  std::vector<csl::CitationItem> items;
  for (const csl::Entry& e : entries) items.push_back(item(e));
  // The first entry is also cited alone, which gives a short text to check, while the second
  // citation brings in all 200 entries. An initial would not single out one Doe, so the name
  // appears as "G0 Doe" in full.
  const auto out = run(*style, {{item(entries[0])}, items});
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(out.citations.at(0), "(G0 Doe et al. 2020)");
}

TEST(Positions, NoteStyleSequence) {
  StyleParts parts;
  parts.style_attrs = R"(class="note")";
  parts.layout_attrs = R"(delimiter="; ")";
  // The first branch that matches wins, so the order runs from the narrowest position to the
  // widest. A cite that counts as near or as ibid is also a subsequent one, and testing
  // "subsequent" earlier would hide those branches.
  parts.layout = R"(<choose>
    <if position="ibid-with-locator"><text value="Ibid., "/><text variable="locator"/></if>
    <else-if position="ibid"><text value="Ibid."/></else-if>
    <else-if position="near-note"><text variable="title" prefix="near "/></else-if>
    <else-if position="subsequent"><text variable="title" prefix="later "/></else-if>
    <else><text variable="title" prefix="full "/></else></choose>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  EXPECT_TRUE(csl::is_note_style(*style));
  const csl::Entry a = entry("a", "book", {{"title", "A"}});
  const csl::Entry b = entry("b", "book", {{"title", "B"}});
  const csl::Entry c = entry("c", "book", {{"title", "C"}});
  // Each inner list is one note, thirteen in all. Note 5 cites b twice, so the second cite is an
  // ibid within the same note. Note 6 returns to a after b and is near. Note 13 is seven notes
  // after a was last cited in note 6, beyond CSL's default near-note distance of five, and so is
  // merely subsequent.
  std::vector<std::vector<csl::CitationItem>> notes = {
      {item(a)},           {item(a)},          {item(a, true)}, {item(a)}, {item(b), item(b)},
      {item(a)},           {item(c)},          {item(c)},       {item(c)}, {item(c)},
      {item(c)},           {item(c)},          {item(a)}};
  // Note 4 follows a note with a locator: no ibid without one.
  const auto out = run(*style, notes);
  ASSERT_EQ(out.error, "");
  EXPECT_EQ(out.citations,
            (std::vector<std::string>{"full A", "Ibid.", "Ibid., {supplement 0}", "near A", "full B; Ibid.",
                                      "near A", "full C", "Ibid.", "Ibid.", "Ibid.", "Ibid.", "Ibid.", "later A"}));
}

// A repeated work points back to the note that first cited it, counting notes from one: b was
// first cited in note 1 and a in note 2, so notes 3 and 4 show those numbers.
TEST(Positions, FirstReferenceNoteNumber) {
  StyleParts parts;
  parts.style_attrs = R"(class="note")";
  parts.layout = R"(<choose><if position="subsequent"><text variable="first-reference-note-number" prefix="see n. "/></if><else><text variable="title"/></else></choose>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry a = entry("a", "book", {{"title", "A"}});
  const csl::Entry b = entry("b", "book", {{"title", "B"}});
  const auto out = run(*style, {{item(b)}, {item(a)}, {item(b)}, {item(a)}});
  EXPECT_EQ(out.citations, (std::vector<std::string>{"B", "A", "see n. 1", "see n. 2"}));
}

TEST(Labels, MadeFromNamesAndYearWithSuffixes) {
  StyleParts parts;
  // Collapsing by number leaves cites that show no number alone.
  parts.citation_attrs = R"(disambiguate-add-year-suffix="true" collapse="citation-number")";
  // Sorting by label and not by number puts the cites in the order of the text they show, whatever
  // order they were cited in.
  parts.citation_sort = R"(<sort><key variable="citation-label"/></sort>)";
  parts.layout_attrs = R"(prefix="[" suffix="]" delimiter="; ")";
  parts.layout = R"(<text variable="citation-label"/>)";
  parts.bibliography =
      R"(<bibliography><sort><key variable="citation-label"/></sort><layout><text variable="citation-label" prefix="[" suffix="] "/><date variable="issued"><date-part name="year"/></date></layout></bibliography>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  // With one author the label takes three letters of the family name and two digits of the year.
  // Both works by a Doe give "Doe20", so suffixes are added, in cited order because the labels
  // tie.
  const csl::Entry one = work("one", "Doe", "J", "2020");
  const csl::Entry same = work("same", "Doe", "K", "2020");
  // Two authors give one initial each. The lower-case "roe" still yields a capital, so the label
  // is "DR99".
  const csl::Entry two = entry("two", "book", {}, {{"author", {person("Doe", "J"), person("roe", "K")}}},
                               {{"issued", "1999"}});
  // Five authors are cut to three initials with a plus sign, "ABC+01".
  std::vector<csl::Name> five;
  for (const char* family : {"Abe", "Bo", "Cy", "Di", "Ed"}) five.push_back(person(family, "X"));
  const csl::Entry many = entry("many", "book", {}, {{"author", five}}, {{"issued", "2001"}});
  // With no author the title supplies the letters, its space skipped, so "No Names" gives "NoN".
  // There is no date, so no digits follow.
  const csl::Entry untitled = entry("untitled", "book", {{"title", "No Names"}});
  // A label set on the entry itself is used as it stands, in place of a generated one.
  const csl::Entry own = entry("own", "book", {{"citation-label", "Own"}});
  const auto out = run(*style, {{item(one), item(two), item(many), item(same), item(untitled), item(own)}});
  // The order ignores case: "Doe" precedes "DR" because o comes before r, while comparing
  // character codes would put the capital R first.
  EXPECT_EQ(out.citations,
            (std::vector<std::string>{"[ABC+01; Doe20a; Doe20b; DR99; NoN; Own]"}));
  EXPECT_EQ(out.bibliography, (std::vector<std::string>{"[ABC+01] 2001", "[Doe20a] 2020", "[Doe20b] 2020",
                                                        "[DR99] 1999", "[NoN]", "[Own]"}));
}

TEST(Items, HiddenItemsAreNumberedButNotShown) {
  const auto style = make_style(numeric());
  ASSERT_NE(style, nullptr);
  const csl::Entry a = work("a", "Doe", "J", "2020", "A");
  const csl::Entry b = work("b", "Roe", "J", "2021", "B");
  // The flag is set on a copy of the item. Being cited first, the hidden item still takes number 1
  // and a place in the bibliography, its citations come out as empty strings, and b gets number 2.
  csl::CitationItem hidden = item(a);
  hidden.hidden = true;
  const auto out = run(*style, {{hidden}, {item(b)}, {hidden}});
  EXPECT_EQ(out.citations, (std::vector<std::string>{"", "[2]", ""}));
  EXPECT_EQ(out.bibliography, (std::vector<std::string>{"[1]\tA", "[2]\tB"}));
}

TEST(Items, Purposes) {
  struct Row {
    csl::Purpose purpose;
    const char* author_date;
    const char* numeric;
  };
  const csl::Entry a = work("a", "Doe", "J", "2020", "Title");
  // Prose takes the author out of the parentheses, "Doe (2020)", and the next two purposes keep
  // one part only. The year is available even from the numeric style, whose citation never prints
  // it. The full purpose renders the bibliography entry in place of a citation, with a space after
  // the number where the bibliography itself has a tab.
  for (const Row& row : {Row{csl::Purpose::prose, "Doe (2020)", "Doe [1]"},
                         Row{csl::Purpose::author_only, "Doe", "Doe"},
                         Row{csl::Purpose::year_only, "2020", "2020"},
                         Row{csl::Purpose::full, "Doe. 2020. Title.", "[1] Title"}}) {
    // Each row works on a fresh copy, so the purpose of one row does not carry over to the next.
    csl::CitationItem cited = item(a);
    cited.purpose = row.purpose;
    const auto with_author = make_style(author_date());
    ASSERT_NE(with_author, nullptr);
    EXPECT_EQ(run(*with_author, {{cited}}).citations, (std::vector<std::string>{row.author_date}));
    // A numeric citation names no author: the author's short form serves.
    const auto numbered = make_style(numeric());
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(run(*numbered, {{cited}}).citations, (std::vector<std::string>{row.numeric}));
  }
}

// The locator's content is not printed here: a marker with the item's index takes its place, for
// the caller to fill. The label counts it as a page and gives "p.", and the italics cover the
// marker but not the label.
TEST(Items, LocatorIsASupplementMarkerWithAPageLabel) {
  StyleParts parts;
  parts.layout = R"(<text variable="title"/><group prefix=", "><label variable="locator" form="short" suffix=" "/><text variable="locator" font-style="italic"/></group>)";
  const auto style = make_style(parts);
  ASSERT_NE(style, nullptr);
  const csl::Entry a = entry("a", "book", {{"title", "A"}});
  // The second item has no locator, so the label, the marker and the group's ", " prefix all
  // disappear and only the title is left.
  const auto out = run(*style, {{item(a, true)}, {item(a)}});
  EXPECT_EQ(out.citations, (std::vector<std::string>{"A, p. <i>{supplement 0}</i>", "A"}));
}

}  // namespace selvo::library::csl_citations_test
