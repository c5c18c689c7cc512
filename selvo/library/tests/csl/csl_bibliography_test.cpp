// The bibliography section: order, subsequent-author substitution, the
// first field, entry marks, links, markup and errors.

#include <gtest/gtest.h>

#include "csl_fixture.hpp"

namespace selvo::library::csl_bibliography_test {

using csl_fixture::entry;
using csl_fixture::item;
using csl_fixture::make_style;
using csl_fixture::person;
using csl_fixture::run;
using csl_fixture::StyleParts;

// Takes a complete bibliography element as text. The citation layout is fixed to the plain title,
// so the tests below vary the bibliography alone.
StyleParts with_bibliography(std::string bibliography) {
  StyleParts parts;
  parts.layout = R"(<text variable="title"/>)";
  parts.bibliography = std::move(bibliography);
  return parts;
}

// The rule is both the attribute value put into the style and the source of the test's name. The
// expected texts are for the entries a, b and c in that order.
struct SubstitutionCase {
  const char* rule;
  std::vector<std::string> expected;
};

class Substitution : public ::testing::TestWithParam<SubstitutionCase> {};

// The style has no sort, so the entries stay in cited order and each is compared with the one
// before it. b repeats both authors of a, while c shares only the first. The comparison uses the
// real names and not the printed ones: c still matches Doe under the partial rules, although b
// shows dashes there.
TEST_P(Substitution, ReplacesRepeatedAuthors) {
  const auto style = make_style(with_bibliography(
      std::string(R"(<bibliography subsequent-author-substitute="---" subsequent-author-substitute-rule=")") +
      GetParam().rule +
      R"("><layout><group delimiter=". "><names variable="author"><name form="short" and="text"/></names><text variable="title"/></group></layout></bibliography>)"));
  // An ASSERT ends the test here, so a style that failed to compile is not dereferenced below.
  ASSERT_NE(style, nullptr);
  const csl::Entry a = entry("a", "book", {{"title", "A"}}, {{"author", {person("Doe", "J"), person("Roe", "K")}}});
  const csl::Entry b = entry("b", "book", {{"title", "B"}}, {{"author", {person("Doe", "J"), person("Roe", "K")}}});
  const csl::Entry c = entry("c", "book", {{"title", "C"}}, {{"author", {person("Doe", "J"), person("Poe", "L")}}});
  const auto out = run(*style, {{item(a), item(b), item(c)}});
  EXPECT_EQ(out.bibliography, GetParam().expected);
}

// The complete rules act only when the whole list matches: complete-all puts one "---" for the
// list, complete-each one per name. The partial rules also act on a match at the start of the
// list: partial-each replaces each matching name, so c becomes "--- and Poe", and partial-first
// replaces only the first name, so b keeps "Roe".
INSTANTIATE_TEST_SUITE_P(
    Rules, Substitution,
    ::testing::Values(SubstitutionCase{"complete-all", {"Doe and Roe. A", "---. B", "Doe and Poe. C"}},
                      SubstitutionCase{"complete-each", {"Doe and Roe. A", "--- and ---. B", "Doe and Poe. C"}},
                      SubstitutionCase{"partial-each", {"Doe and Roe. A", "--- and ---. B", "--- and Poe. C"}},
                      SubstitutionCase{"partial-first", {"Doe and Roe. A", "--- and Roe. B", "--- and Poe. C"}}),
    [](const auto& info) {
      std::string name = info.param.rule;
      // GoogleTest accepts only letters, digits and underscores in these names, so "complete-all"
      // becomes "complete_all".
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// Calls process directly instead of run, because the checks are on the structure of the section,
// its first field, marks and indent, and not only on its text.
TEST(Bibliography, FirstFieldMarksAndIndent) {
  const auto style = make_style(with_bibliography(
      R"(<bibliography hanging-indent="true" second-field-align="margin"><layout suffix="."><text variable="citation-number" prefix="[" suffix="]"/><text variable="title" prefix=" " font-style="italic"/></layout></bibliography>)"));
  ASSERT_NE(style, nullptr);
  const csl::Entry a = entry("a", "book", {{"title", "A"}});
  // The request holds a raw pointer to the style, so the owner in style has to outlive the call to
  // process.
  std::vector<csl::CitationRequest> requests = {{{item(a)}, style.get(), "en-US"}};
  const auto output = csl::process(requests, csl::BibliographyRequest{style.get(), "en-US", 0});
  ASSERT_TRUE(output.has_value());
  ASSERT_TRUE(output->bibliography.has_value());
  const csl::BibliographySection& section = *output->bibliography;
  EXPECT_TRUE(section.hanging_indent);
  ASSERT_EQ(section.items.size(), 1u);
  const csl::BibliographyItem& first = section.items[0];
  EXPECT_EQ(first.key, "a");
  ASSERT_TRUE(first.first_field.has_value());
  // The first field is a single node inside an optional, so its address and a length of 1 form the
  // span that the text function takes.
  EXPECT_EQ(csl::to_tagged_text({&*first.first_field, 1}), "[1]");
  // The number inside the first field is marked as a citation number.
  const auto& field = std::get<csl::Group>(first.first_field->value);
  // Index 1, because the "[" prefix takes the first place among the children. A changed structure
  // makes at or std::get throw, which fails the test.
  const auto& number = std::get<csl::Group>(field.children.at(1).value);
  // Marks count entries from zero, while the printed number starts at one: the entry shown as
  // "[1]" carries index 0.
  EXPECT_EQ(number.mark, (csl::Mark{csl::Mark::Kind::citation_number, 0}));
  ASSERT_EQ(first.content.size(), 1u);
  const auto& content = std::get<csl::Group>(first.content[0].value);
  EXPECT_EQ(content.mark, (csl::Mark{csl::Mark::Kind::entry, 0}));
  // White space between the fields belongs to neither.
  EXPECT_EQ(csl::to_tagged_text(first.content), "<i>A</i>.");
}

// Asking for a bibliography from a style that defines none is not an error: process succeeds, the
// section stays empty and the citation is still rendered.
TEST(Bibliography, NoBibliographyElement) {
  const auto style = csl_fixture::layout_style(R"(<text variable="title"/>)");
  ASSERT_NE(style, nullptr);
  EXPECT_FALSE(csl::has_bibliography(*style));
  const csl::Entry a = entry("a", "book", {{"title", "A"}});
  std::vector<csl::CitationRequest> requests = {{{item(a)}, style.get(), "en"}};
  const auto output = csl::process(requests, csl::BibliographyRequest{style.get(), "en", 0});
  ASSERT_TRUE(output.has_value());
  EXPECT_FALSE(output->bibliography.has_value());
  EXPECT_EQ(csl::to_tagged_text(output->citations.at(0)), "A");
}

// The expected text is the whole rendered entry, including the "at " prefix, which stays outside
// the link.
struct LinkCase {
  const char* variable;
  const char* value;
  const char* expected;
};

class Links : public ::testing::TestWithParam<LinkCase> {};

// The variable's name goes into the style and its value into the entry, so the one test covers
// both URL and DOI. A value with a scheme that is not allowed is still printed, just as plain
// text.
TEST_P(Links, KeepOnlyAllowedSchemes) {
  const auto style = make_style(with_bibliography(std::string(R"(<bibliography><layout><text variable=")") +
                                                  GetParam().variable + R"(" prefix="at "/></layout></bibliography>)"));
  ASSERT_NE(style, nullptr);
  csl::Entry a("a", "webpage");
  a.set_text(GetParam().variable, GetParam().value);
  const auto out = run(*style, {{item(a)}});
  EXPECT_EQ(out.bibliography, (std::vector<std::string>{GetParam().expected}));
}

// The https and mailto addresses become links, while javascript and file addresses stay text. A
// DOI links to its resolver address but shows only the bare identifier.
INSTANTIATE_TEST_SUITE_P(
    Schemes, Links,
    ::testing::Values(LinkCase{"URL", "https://example.org/x", R"(at <a href="https://example.org/x">https://example.org/x</a>)"},
                      LinkCase{"URL", "mailto:a@example.org", R"(at <a href="mailto:a@example.org">mailto:a@example.org</a>)"},
                      LinkCase{"URL", "javascript:alert(1)", "at javascript:alert(1)"},
                      LinkCase{"URL", "file:///etc/passwd", "at file:///etc/passwd"},
                      LinkCase{"DOI", "10.1000/182", R"(at <a href="https://doi.org/10.1000/182">10.1000/182</a>)"}));

// When the prefix is the resolver address itself, it becomes part of the link's text and is not
// added to the target a second time. The entry has no ISBN, so the last group disappears together
// with its suffix.
TEST(Bibliography, AddressPrefixJoinsTheLinkAndTrailingSpaceGoes) {
  const auto style = make_style(with_bibliography(
      R"(<bibliography><layout><group suffix=". "><text variable="title"/></group><text variable="DOI" prefix="https://doi.org/"/><group suffix=". "><text variable="ISBN"/></group></layout></bibliography>)"));
  ASSERT_NE(style, nullptr);
  const csl::Entry a = entry("a", "book", {{"title", "A"}, {"DOI", "10.1/x"}});
  EXPECT_EQ(run(*style, {{item(a)}}).bibliography,
            (std::vector<std::string>{R"(A. <a href="https://doi.org/10.1/x">https://doi.org/10.1/x</a>)"}));
  // Without a DOI its prefix goes too, and the title's ". " suffix is left at the end of the
  // entry. The final space is removed, giving "B." and not "B. ".
  const csl::Entry b = entry("b", "book", {{"title", "B"}});
  EXPECT_EQ(run(*style, {{item(b)}}).bibliography, (std::vector<std::string>{"B."}));
}

// Formulas between dollar signs are kept out of the italics: the italic run closes before each
// formula and opens again after it, with the spaces staying inside the italic runs.
TEST(Bibliography, MathMarkupInEntryText) {
  const auto style = make_style(
      with_bibliography(R"(<bibliography><layout><text variable="title" font-style="italic"/></layout></bibliography>)"));
  ASSERT_NE(style, nullptr);
  const csl::Entry a = entry("a", "article-journal", {{"title", "On $x^2$ and $y$ sums"}});
  const auto out = run(*style, {{item(a)}});
  EXPECT_EQ(out.bibliography, (std::vector<std::string>{"<i>On </i>$x^2$<i> and </i>$y$<i> sums</i>"}));
}

// The item is cited with a locator, yet the variable is empty in the bibliography, so its ", "
// prefix vanishes as well.
TEST(Bibliography, LocatorsNeverReachTheBibliography) {
  const auto style = make_style(with_bibliography(
      R"(<bibliography><layout><text variable="title"/><text variable="locator" prefix=", "/></layout></bibliography>)"));
  ASSERT_NE(style, nullptr);
  const csl::Entry a = entry("a", "book", {{"title", "A"}});
  EXPECT_EQ(run(*style, {{item(a, true)}}).bibliography, (std::vector<std::string>{"A"}));
}

TEST(Bibliography, DeterministicOutput) {
  const auto style = make_style(with_bibliography(
      R"(<bibliography><sort><key variable="author"/></sort><layout><names variable="author"/><text variable="title" prefix=". "/></layout></bibliography>)"));
  ASSERT_NE(style, nullptr);
  std::vector<csl::Entry> entries;
  for (int i = 0; i < 20; ++i) {
    // Even numbers belong to Doe and odd ones to Roe, so the author key leaves ten entries tied in
    // each half and only a stable order can place them.
    entries.push_back(entry(std::to_string(i), "book", {{"title", "T" + std::to_string(i)}},
                            {{"author", {person(i % 2 == 0 ? "Doe" : "Roe", "J")}}}));
  }
  std::vector<csl::CitationItem> items;
  for (const csl::Entry& e : entries) items.push_back(item(e));
  // Both runs take the same style and items, so state left behind in the style by the first would
  // show up as a difference.
  const auto first = run(*style, {items});
  const auto second = run(*style, {items});
  EXPECT_EQ(first.bibliography, second.bibliography);
  // Equal sort keys keep the order first cited.
  EXPECT_EQ(first.bibliography.at(0), "J Doe. T0");
  // T2 follows T0, because T1 belongs to Roe and sorts into the second half.
  EXPECT_EQ(first.bibliography.at(1), "J Doe. T2");
}

// A null style is reported through the error result and not dereferenced. The message is compared
// word for word, so rewording it means changing this test.
TEST(Errors, MissingStyleIsAnError) {
  const csl::Entry a = entry("a", "book", {{"title", "A"}});
  std::vector<csl::CitationRequest> requests = {{{item(a)}, nullptr, "en"}};
  const auto output = csl::process(requests, csl::BibliographyRequest{});
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().str(), "a citation request has no style");
}

}  // namespace selvo::library::csl_bibliography_test
