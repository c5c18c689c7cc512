// The YAML bibliography format: each field's forms, parents folded into
// their entry, and the errors with the position of the offending node.

#include "loading/yaml_bibliography.hpp"

#include "selvo/library/loading/loading.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_text.hpp"

namespace selvo::library::loading {
namespace yaml_bibliography_test {

// The expected strings in the tables below are in the text form this helper gives. A name is
// written as given|prefix|family|suffix with empty parts kept, several names are joined by " & ",
// a date drops its leading zeros, and a variable the entry does not have reads as "-".
std::string variable(const csl::Entry& entry, std::string_view name) {
  return testing::entry_variable_text(entry, name);
}

TEST(YamlBibliography, EachFieldAndItsForms) {
  // The plain volume, issue and edition values look like numbers to YAML, while the pmid is
  // quoted; both must come out as text. The mixed case of `Article` and `THESIS` is deliberate
  // too, since type names match in any case.
  const char* text = R"(
full:
  type: Article
  title: The Title
  author: ["Doe, Jane", "Richard Roe", {name: Beethoven, given-name: Ludwig, prefix: van, suffix: Jr}]
  editor: Vincent van Gogh
  date: 2020-02-03
  volume: 12
  issue: 3
  page-range: 5-9
  page-total: 20
  edition: 2
  publisher: {name: Pub, location: Paris}
  serial-number: {doi: 10.1/x, issn: 1234-5678, isbn: 978-3, pmid: "42"}
  url: {value: "https://a.org", date: 2024-01-02}
  note: N
  genre: G
  language: en
  abstract: Abs
  annote: Ann
short:
  type: book
  title: {value: A Long Title, short: Long}
  author: Single, Author
  date: 1999
  publisher: Text Pub
  location: Rome
  serial-number: SN-1
  url: https://b.org
thesis:
  type: THESIS
  organization: Uni
  date: 2001-07
)";
  auto entries = read_yaml_bibliography(text);
  ASSERT_TRUE(entries.has_value()) << entries.error().message.str();
  // This has to be an ASSERT: the loop below indexes entries 0 to 2, so a shorter result must end
  // the test first.
  ASSERT_EQ(entries->size(), 3U);
  struct Case {
    // Index of the entry in document order, so 0 is `full`, 1 is `short` and 2 is `thesis`.
    std::size_t entry;
    const char* variable;
    const char* value;
  };
  // Where a field has several forms, each form gets its own row. "Doe, Jane" is split at the comma
  // with the family name first, "Richard Roe" takes its last word as the family name, and the
  // lower-case "van" in "Vincent van Gogh" becomes the prefix. A serial number given as plain text
  // lands in "number", while a map fills DOI, ISSN and so on. The thesis has no publisher, so its
  // organization stands in for one.
  const Case cases[] = {
      {0, "type", "article-journal"},
      {0, "title", "The Title"},
      {0, "author", "Jane||Doe| & Richard||Roe| & Ludwig|van|Beethoven|Jr"},
      {0, "editor", "Vincent|van|Gogh|"},
      {0, "issued", "2020-2-3"},
      {0, "volume", "12"},
      {0, "issue", "3"},
      {0, "page", "5-9"},
      {0, "number-of-pages", "20"},
      {0, "edition", "2"},
      {0, "publisher", "Pub"},
      {0, "publisher-place", "Paris"},
      {0, "DOI", "10.1/x"},
      {0, "ISSN", "1234-5678"},
      {0, "ISBN", "978-3"},
      {0, "PMID", "42"},
      {0, "URL", "https://a.org"},
      {0, "accessed", "2024-1-2"},
      {0, "note", "N"},
      {0, "genre", "G"},
      {0, "language", "en"},
      {0, "abstract", "Abs"},
      {0, "annote", "Ann"},
      {1, "type", "book"},
      {1, "title", "A Long Title"},
      {1, "title-short", "Long"},
      {1, "author", "Author||Single|"},
      {1, "issued", "1999"},
      {1, "publisher", "Text Pub"},
      {1, "publisher-place", "Rome"},
      {1, "number", "SN-1"},
      {1, "URL", "https://b.org"},
      {1, "accessed", "-"},
      {2, "type", "thesis"},
      {2, "publisher", "Uni"},
      {2, "issued", "2001-7"},
  };
  for (const Case& c : cases) {
    const csl::Entry& entry = (*entries)[c.entry];
    // The key and variable are streamed because every row shares this one line; without them a
    // failure would not say which row broke.
    EXPECT_EQ(variable(entry, c.variable), c.value) << entry.key() << " " << c.variable;
  }
  EXPECT_EQ((*entries)[0].key(), "full");
}

TEST(YamlBibliography, TypesByNameInAnyCase) {
  // Several given names can share one result: both `Book` and `proceedings` become "book".
  const std::pair<const char*, const char*> cases[] = {
      {"article", "article-journal"}, {"Book", "book"},          {"chapter", "chapter"},
      {"thesis", "thesis"},           {"WEB", "webpage"},        {"report", "report"},
      {"proceedings", "book"},        {"conference", "paper-conference"},
      {"periodical", "periodical"},   {"newspaper", "article-newspaper"}, {"misc", "document"},
  };
  for (const auto& [given, type] : cases) {
    // An entry with nothing but a type is accepted, so each case needs no other field.
    auto entries = read_yaml_bibliography(std::string("k:\n  type: ") + given + "\n");
    ASSERT_TRUE(entries.has_value()) << given;
    EXPECT_EQ(entries->front().type(), type) << given;
  }
}

TEST(YamlBibliography, ParentsLendTitleAndMissingFields) {
  // `art` has a parent nested in a parent, `own` has a list of two. The second item of that list
  // has no type, which a parent may leave out although a top-level entry may not.
  const char* text = R"(
art:
  type: article
  title: Paper
  page-range: 1-2
  parent:
    type: periodical
    title: Journal
    volume: 7
    issue: 2
    date: 2019
    page-range: 100-200
    parent:
      type: periodical
      title: Series of Journals
own:
  type: chapter
  title: Chapter
  volume: 1
  parent:
    - type: book
      title: First Book
      volume: 9
      publisher: Pub
      editor: Ed Itor
      author: Au Thor
    - title: Second Book
      edition: 3
)";
  auto entries = read_yaml_bibliography(text);
  ASSERT_TRUE(entries.has_value()) << entries.error().message.str();
  struct Case {
    std::size_t entry;
    const char* variable;
    const char* value;
  };
  // The entry's own value wins: `own` keeps volume 1 over the book's 9, and `art` keeps its pages
  // 1-2. Gaps are filled from the parents in turn, so edition 3 comes from the second book because
  // the first has none. A parent's author becomes "container-author" and does not mix with the
  // entry's authors.
  const Case cases[] = {
      {0, "container-title", "Journal"},
      {0, "collection-title", "Series of Journals"},
      {0, "volume", "7"},
      {0, "issue", "2"},
      {0, "issued", "2019"},
      {0, "page", "1-2"},
      {1, "container-title", "First Book"},
      {1, "volume", "1"},
      {1, "publisher", "Pub"},
      {1, "edition", "3"},
      {1, "editor", "Ed||Itor|"},
      {1, "container-author", "Au||Thor|"},
  };
  for (const Case& c : cases) {
    const csl::Entry& entry = (*entries)[c.entry];
    EXPECT_EQ(variable(entry, c.variable), c.value) << entry.key() << " " << c.variable;
  }
}

TEST(YamlBibliography, EmptyDocumentsHaveNoEntries) {
  // A null document and an empty mapping, with or without the `---` marker, both succeed with an
  // empty list.
  for (const char* text : {"~\n", "{}\n", "--- {}\n"}) {
    auto entries = read_yaml_bibliography(text);
    ASSERT_TRUE(entries.has_value()) << text;
    EXPECT_TRUE(entries->empty()) << text;
  }
  // Text without a document is no YAML document, as for the YAML reader;
  // empty bytes (no buffer at all) included, which the parser refuses.
  EXPECT_EQ(read_yaml(std::string_view()).error().message.str(), "failed to parse YAML (unexpected end of stream)");
  // Unlike the default-constructed view above, whose data pointer is null, the literal "" points
  // at real storage of length zero. Both must give the same message.
  for (const char* text : {"", "# only a comment\n"}) {
    auto entries = read_yaml_bibliography(text);
    ASSERT_FALSE(entries.has_value()) << text;
    EXPECT_EQ(entries.error().message.str(), "failed to parse YAML (unexpected end of stream)") << text;
  }
}

TEST(YamlBibliography, ErrorsStandAtTheOffendingNode) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
    std::uint32_t line;  // zero-based
    // Also zero-based: in `k: text` the value starts at column 3.
    std::uint32_t column;
  };
  // The position is not always that of the value. A bad type or date points at the value, column 8
  // in `  date: soon`. A missing `name` or a list as title points at the field's key, column 2,
  // and a missing `type` at the entry's key.
  const Case cases[] = {
      {"a list at the top", "- a\n- b\n", "invalid type: sequence, expected a mapping of citation keys to entries", 0, 0},
      {"prose", "hello world\n", "invalid type: string, expected a mapping of citation keys to entries", 0, 0},
      {"an entry that is text", "k: text\n", "invalid type: string, expected a map", 0, 3},
      {"unknown type", "k:\n  type: novel\n", "unknown entry type `novel`", 1, 8},
      {"no type", "k:\n  title: T\n", "missing field `type`", 0, 0},
      {"bad date", "k:\n  type: book\n  date: 2020-13\n", "invalid date `2020-13`, expected YYYY, YYYY-MM or YYYY-MM-DD", 2, 8},
      {"bad date text", "k:\n  type: book\n  date: soon\n", "invalid date `soon`, expected YYYY, YYYY-MM or YYYY-MM-DD", 2, 8},
      {"a name without its name", "k:\n  type: book\n  author: {given-name: A}\n", "missing field `name`", 2, 2},
      {"a title that is a list", "k:\n  type: book\n  title: [a, b]\n", "invalid type: sequence, expected a string", 2, 2},
  };
  for (const Case& c : cases) {
    auto entries = read_yaml_bibliography(c.text);
    ASSERT_FALSE(entries.has_value()) << c.name;
    EXPECT_EQ(entries.error().message.str(), "failed to parse YAML (" + std::string(c.message) + ")") << c.name;
    // The parentheses around the LineCol are needed, because the preprocessor would otherwise take
    // the comma inside its braces as separating macro arguments.
    EXPECT_EQ(entries.error().position.line_col, (LineCol{c.line, c.column})) << c.name;
  }
  // Syntax errors are the YAML reader's own.
  auto broken = read_yaml_bibliography("k: [unclosed\n");
  ASSERT_FALSE(broken.has_value());
  // Only the prefix is compared, as the rest of the message is the parser's own wording.
  EXPECT_TRUE(broken.error().message.str().starts_with("failed to parse YAML (")) << broken.error().message.str();
}

TEST(YamlBibliography, AliasesThatMultiplyAreBounded) {
  // Each level names the one before ten times as its parents: the last
  // stands for ten million entries.
  std::string text = "p0: &p0 {type: book, title: T}\n";
  // Levels are written in ascending order because YAML requires an anchor to come before its
  // aliases. The text stays at eight short lines while the expansion grows tenfold per level: p1
  // stands for 10 copies of p0, p2 for 100, and p7 for 10,000,000.
  for (int i = 1; i <= 7; ++i) {
    text += "p" + std::to_string(i) + ": &p" + std::to_string(i) + " {type: book, parent: [";
    // The std::string wrapper makes the `+` a string concatenation; two plain character pointers
    // could not be added. The separator is left out for the first alias, giving `*p0, *p0, ...`.
    for (int k = 0; k < 10; ++k) text += std::string(k ? ", " : "") + "*p" + std::to_string(i - 1);
    text += "]}\n";
  }
  auto entries = read_yaml_bibliography(text);
  ASSERT_FALSE(entries.has_value());
  // The match stops before the number, so the limit can change without breaking this test as long
  // as the input still exceeds it.
  EXPECT_TRUE(entries.error().message.str().starts_with("failed to parse YAML (the bibliography expands to more than"))
      << entries.error().message.str();
}

}  // namespace yaml_bibliography_test
}  // namespace selvo::library::loading
