// The BibLaTeX reader: TeX text, names, dates, the syntax with its errors
// and their bytes, inheritance through crossref and xdata, and the mapping
// of types and fields onto the entry model.

#include "loading/biblatex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_text.hpp"

namespace selvo::library::loading {
namespace biblatex_test {

using testing::entry_date_text;
using testing::entry_names_text;

// The lookup tries text, then names, then dates, so a table row needs only the variable's name and
// not its kind. An absent variable gives "-", which lets a row assert that a field was not mapped
// or not inherited, as {article, "number", "-"} does further down.
std::string variable(const csl::Entry& entry, std::string_view name) {
  return testing::entry_variable_text(entry, name);
}

// A failed read is recorded without ending the test, and the caller gets an empty list. Callers
// that index the result must therefore assert its size first.
std::vector<csl::Entry> read_ok(std::string_view text) {
  auto entries = read_biblatex(text);
  if (!entries) {
    ADD_FAILURE() << "failed: " << entries.error().front().detail() << " at " << entries.error().front().start;
    return {};
  }
  return std::move(entries).value();
}

// Each field read alone from `@misc{k, note = {...}}`.
std::string note_of(std::string_view value) {
  // The value is placed between braces, so its own braces must balance: a stray closing one would
  // end the field early. A raw value of \ss is read as @misc{k, note = {\ss}}.
  const std::vector<csl::Entry> entries = read_ok("@misc{k, note = {" + std::string(value) + "}}");
  // The placeholder differs from each expected text, so a failed read, or one that gives several
  // entries, also shows up as a mismatch for that row.
  return entries.size() == 1 ? variable(entries[0], "note") : "(no entry)";
}

// Each row is converted twice, inside a whole entry and by the converter alone, and both must give
// the same text. A row must therefore also be legal inside a braced field.
TEST(BibLaTeXText, TexBecomesUnicode) {
  struct Case {
    const char* raw;
    const char* text;
  };
  const Case cases[] = {
      {R"(\'e \`e \^e \"o \~n \=a \.z)", "é è ê ö ñ ā ż"},
      {R"(\u{g} \v{c} \H{o} \c{c} \k{a} \r{a} \d{s})", "ğ č ő ç ą å ṣ"},
      {R"({\'e}t{\'e} \'{e} \v c \"{\i} \'\i)", "été é č ï í"},
      {R"({\ss} {\o} {\O} {\ae} {\AE} {\aa} {\AA} {\l} {\L} {\oe} {\i} {\j})", "ß ø Ø æ Æ å Å ł Ł œ ı ȷ"},
      // A control word eats the blanks after it, as in TeX.
      {R"(\o \O x)", "øØx"},
      {R"(Stra\ss e)", "Straße"},
      {"pages 1--10 and a---b", "pages 1–10 and a—b"},
      {"a~b", "a\u00A0b"},
      {R"(\& \% \$ \# \_ \{ \})", "& % $ # _ { }"},
      {"{The {TeX} Book}", "The TeX Book"},
      {R"(\emph{emphasised} and \textit{italic} \textbf{bold})", "emphasised and italic bold"},
      {R"(see \url{http://a.org/x_y%20} now)", "see http://a.org/x_y%20 now"},
      {R"(\href{http://a.org}{the site})", "the site"},
      {R"(mass $E = mc^2$ here)", "mass $E = mc^2$ here"},
      {R"(price $5 only)", "price $5 only"},
      {"  many \n\t blanks  ", "many blanks"},
      {"``quoted''", "“quoted”"},
      {R"(\LaTeX{} and \TeX)", "LaTeX and TeX"},
  };
  // The raw text is printed with a mismatch, since the expected side alone would not tell which
  // spelling led to it.
  for (const Case& c : cases) {
    EXPECT_EQ(note_of(c.raw), c.text) << c.raw;
    EXPECT_EQ(bib::tex_to_unicode(c.raw), c.text) << c.raw;
  }
}

// A problem is a half-open byte range in the raw text. In the second row the backslash stands at
// byte 2, followed by the quote and the opening brace, so the range runs from 2 to 5 and leaves
// out the closing brace.
TEST(BibLaTeXText, MalformedCommandsAreFound) {
  struct Case {
    const char* raw;
    std::vector<bib::TexProblem> problems;
  };
  const Case cases[] = {
      {R"(end\)", {{3, 4}}},
      {R"(a \'{})", {{2, 5}}},
      {R"(\'e fine)", {}},
      {R"(\v)", {{0, 2}}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that the problems of one row cannot carry over into the next.
    // The converted text is dropped because only the ranges matter here.
    std::vector<bib::TexProblem> problems;
    (void)bib::tex_to_unicode(c.raw, &problems);
    // Comparing the whole list also catches surplus problems: the well-formed accent expects an
    // empty one.
    EXPECT_EQ(problems, c.problems) << c.raw;
  }
}

// The number of commas picks the form: none is given-first, one is family-first, and two put the
// suffix in the middle. "King, Jr, Martin Luther" thus has the family King, the suffix Jr and the
// given name Martin Luther.
TEST(BibLaTeXNames, TheThreeFormsAndLiterals) {
  struct Case {
    const char* raw;
    const char* names;  // given|particle|family|suffix, joined by " & "
  };
  // A word that starts in lower case opens the particle, so "Jean de La Fontaine" splits into de
  // and La Fontaine. Braces switch this off, as for "{van der Berg}", and also hide an "and"
  // inside them. "Brandmandel" holds the letters "and" twice and must still be one name, because
  // the separator has to be a word of its own.
  const Case cases[] = {
      {"Donald E. Knuth", "Donald E.||Knuth|"},
      {"Knuth, Donald E.", "Donald E.||Knuth|"},
      {"Ludwig van Beethoven", "Ludwig|van|Beethoven|"},
      {"van Beethoven, Ludwig", "Ludwig|van|Beethoven|"},
      {"Jean de La Fontaine", "Jean|de|La Fontaine|"},
      {"de La Fontaine, Jean", "Jean|de|La Fontaine|"},
      {"King, Jr, Martin Luther", "Martin Luther||King|Jr"},
      {"von Neumann, Jr., John", "John|von|Neumann|Jr."},
      {"Plato", "||Plato|"},
      {"{World Health Organization}", "{World Health Organization}"},
      {"{Barnes and Noble}", "{Barnes and Noble}"},
      {"Doe, Jane and Roe, Richard", "Jane||Doe| & Richard||Roe|"},
      {"Jane Doe AND Richard Roe", "Jane||Doe| & Richard||Roe|"},
      {"Doe, Jane and others", "Jane||Doe| & {others}"},
      {"Fran{\\c{c}}ois {\\'E}mile", "François||Émile|"},
      {"Emily {van der Berg}", "Emily||van der Berg|"},
      {"Kurt G{\\\"o}del", "Kurt||Gödel|"},
      {"Brandmandel", "||Brandmandel|"},
      // A final backslash is a malformed command, never a lost name.
      {"Doe, Jane\\", "Jane||Doe|"},
      {"Jane Doe\\", "Jane||Doe|"},
      {"Alexander {\\v{S}}pa{\\v{c}}ek and {\\O}ystein Ore", "Alexander||Špaček| & Øystein||Ore|"},
      // A special character keeps its case: a lower-case one starts a particle.
      {"{\\o}ystein Ore", "|øystein|Ore|"},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_names_text(bib::parse_names(c.raw)), c.names) << c.raw;
  // The list ends in the et-al. name, which is a literal "others".
  const std::vector<csl::Name> names = bib::parse_names("A and others");
  // The size is asserted before names[1] is read, which would otherwise be out of range if the
  // list came back shorter.
  ASSERT_EQ(names.size(), 2U);
  EXPECT_TRUE(csl::is_et_al(names[1]));
  // The first name is checked too, so that a test for et al. which accepts any name would fail.
  EXPECT_FALSE(csl::is_et_al(names[0]));
}

// One column holds either the date or the error's detail. If a row that expects an error is parsed
// after all, the date's text is compared with the error text and the row fails, so no separate
// flag is needed.
TEST(BibLaTeXDates, IsoDatesRangesAndTheirErrors) {
  struct Case {
    const char* text;
    const char* date;  // or the error's detail
  };
  // An open side of a range has the year 0, so "1998/" prints as "1998/0" and "../2001" as
  // "0/2001". A month of 21 is read as season 1, whereas 13 is out of range. The leading minus of
  // "-0044-03-15" belongs to the year, a time of day is dropped, and "?" leaves no mark in the
  // result while "~" sets circa.
  const Case cases[] = {
      {"2001", "2001"},
      {"2001-03", "2001-3"},
      {"2001-03-04", "2001-3-4"},
      {"1998/2001", "1998/2001"},
      {"1998-05/2001-06-30", "1998-5/2001-6-30"},
      {"1998/", "1998/0"},
      {"1998/..", "1998/0"},
      {"../2001", "0/2001"},
      {"2001~", "2001~"},
      {"2001?", "2001"},
      {"-0044-03-15", "-44-3-15"},
      {"2001-21", "2001 season 1"},
      {"2001-03-04T10:00:00", "2001-3-4"},
      {"../..", "range must not be open on both sides"},
      {"/", "range must not be open on both sides"},
      {"2001-03-32", "day out of range (must be between 1 and 31)"},
      {"2001-03-00", "day out of range (must be between 1 and 31)"},
      {"2001-13", "month out of range (must be between 1 and 12)"},
      {"20x1", "invalid number"},
      {"2001-", "missing number"},
      {"01", "wrong number of digits"},
      {"2001-3", "wrong number of digits"},
      {"2001-03-04-05", "invalid format"},
  };
  for (const Case& c : cases) {
    auto date = bib::parse_date(c.text);
    if (date) {
      EXPECT_EQ(entry_date_text(*date), c.date) << c.text;
    } else {
      // The date parser returns only the inner value error. It is wrapped in a BibError of the
      // matching kind because the wording comes from detail(), which is what the reader's callers
      // see as well.
      const BibError error{.kind = BibError::Kind::ValueType, .value = date.error()};
      EXPECT_EQ(error.detail(), c.date) << c.text;
    }
  }
}

// One text holds the item kinds that may stand between entries, so that each is also shown to
// leave the entries after it readable.
TEST(BibLaTeXSyntax, ValuesAbbreviationsAndItemsBetweenEntries) {
  // The comment item takes its whole balanced group, so the book inside it is no entry.
  // Abbreviations are joined with "#", and in "series = series" the left side is the field and the
  // right side the abbreviation. The name feb is not defined here and is known to the reader.
  // Parentheses may enclose an entry in place of braces.
  const char* text = R"(Text before any entry is a comment.
@string{pub = "Addison-" # {Wesley}, place = {Reading}}
@STRING(series = {Lecture Notes})
@preamble{ "\newcommand{\noop}[1]{}" }
@comment{ @book{notanentry, title = {x}} }
@Book{knuth84,
  author = "Donald E. Knuth",
  title = {The {\TeX}book},
  publisher = pub,
  address = place # ", MA",
  year = 1984,
  month = feb,
  series = series,
  % a comment between fields
  volume = {A},
}
@misc(paren, title = "A {"}quoted{"} title", note = "x" # 42 # {y})
@misc{keyonly}
)";
  const std::vector<csl::Entry> entries = read_ok(text);
  // Three entries, not four: this count is what shows that the book inside the comment item was
  // skipped.
  ASSERT_EQ(entries.size(), 3U);
  const csl::Entry& book = entries[0];
  EXPECT_EQ(book.key(), "knuth84");
  EXPECT_EQ(book.type(), "book");
  EXPECT_EQ(variable(book, "author"), "Donald E.||Knuth|");
  EXPECT_EQ(variable(book, "title"), "The TeXbook");
  EXPECT_EQ(variable(book, "publisher"), "Addison-Wesley");
  EXPECT_EQ(variable(book, "publisher-place"), "Reading, MA");
  // Two fields make one date: year 1984 and month feb, which is 2, give "1984-2".
  EXPECT_EQ(variable(book, "issued"), "1984-2");
  EXPECT_EQ(variable(book, "collection-title"), "Lecture Notes");
  EXPECT_EQ(variable(book, "volume"), "A");
  EXPECT_EQ(entries[1].key(), "paren");
  // A quote inside braces does not end a quoted value, and those braces then vanish from the text.
  EXPECT_EQ(variable(entries[1], "title"), "A \"quoted\" title");
  // The three parts "x", 42 and {y} are joined without blanks, and a bare number counts as text
  // here.
  EXPECT_EQ(variable(entries[1], "note"), "x42y");
  // An entry may consist of its key alone, without a comma after it.
  EXPECT_EQ(entries[2].key(), "keyonly");
  // Text without entries is an empty bibliography, not an error.
  EXPECT_TRUE(read_ok("just prose, no entries").empty());
  EXPECT_TRUE(read_ok("").empty());
}

// Each row breaks the syntax or a field's type in one place and fixes both the wording and the
// bytes, because the position is what a user is pointed to.
TEST(BibLaTeXSyntax, EachErrorWithItsDetailAndBytes) {
  struct Case {
    const char* name;
    const char* text;
    const char* detail;
    // Offsets count bytes from the start of the whole text, and the end is exclusive. At the end
    // of the file both equal the length: "@misc{k, title = {abc" has 21 bytes, hence 21 and 21.
    std::uint32_t start;
    std::uint32_t end;
  };
  // A type error covers the value with its braces: {2001-13} starts at 16 and is 9 bytes long, so
  // it ends at 25. A repeated field points to the second name, and "Title" matches "title" because
  // case is ignored. In the lone backslash row the backslash takes the next brace with it, so the
  // last brace closes only the value and the entry is still open at byte 23.
  const Case cases[] = {
      {"end of file in a value", "@misc{k, title = {abc", "unexpected end of file", 21, 21},
      {"end of file after the key", "@misc{k", "unexpected end of file", 7, 7},
      {"no type", "@{k, title = {a}}", "expected identifier", 1, 2},
      {"no opening brace", "@misc k, title = {a}}", "expected opening brace", 6, 7},
      {"no comma after the key", "@misc{k title = {a}}", "expected comma", 8, 9},
      {"no equals", "@misc{k, title {a}}", "expected equals", 15, 16},
      {"no field name", "@misc{k, = {a}}", "expected identifier", 9, 10},
      {"no comma between fields", "@misc{k, title = {a} note = {b}}", "expected comma", 21, 22},
      {"a comma for a value", "@misc{k, title = , note = {b}}", "unexpected comma", 17, 18},
      {"a closing brace for a value", "@misc{k, title = }", "unexpected closing brace", 17, 18},
      {"an equals sign for a value", "@misc{k, title = = }", "unexpected equals", 17, 18},
      {"a decimal number", "@misc{k, volume = 1.5}", "unexpected decimal point", 19, 20},
      {"unknown abbreviation", "@misc{k, publisher = acm}", "unknown abbreviation acm", 21, 24},
      {"repeated field", "@misc{k, title = {a}, Title = {b}}", "duplicate key title", 22, 27},
      {"lone backslash", "@misc{k, title = {a \\}}", "unexpected end of file", 23, 23},
      {"accent without a letter", "@misc{k, title = {a \\'{}}}", "malformed command", 20, 23},
      {"invalid date", "@misc{k, date = {2001-13}}", "month out of range (must be between 1 and 12)", 16, 25},
      {"open date range", "@misc{k, date = {../..}}", "range must not be open on both sides", 16, 23},
      {"day", "@misc{k, date = {2001-02-40}}", "day out of range (must be between 1 and 31)", 16, 28},
      {"date digits", "@misc{k, urldate = {2001-2-4}}", "wrong number of digits", 19, 29},
      {"month field", "@misc{k, year = 2001, month = 14}", "month out of range (must be between 1 and 12)", 30, 32},
      {"gender", "@misc{k, gender = {xx}}", "unknown gender", 18, 22},
      {"pagination", "@misc{k, pagination = {leaves}}", "unknown pagination", 22, 30},
      {"editor type", "@misc{k, editortype = {boss}}", "unknown editor type", 22, 28},
      {"language id", "@misc{k, langid = {klingon}}", "unknown language id", 18, 27},
      {"page range", "@misc{k, pages = {--12}}", "invalid integer range", 17, 23},
  };
  for (const Case& c : cases) {
    auto entries = read_biblatex(c.text);
    // A fatal assertion, since asking a successful result for its error would not be valid.
    ASSERT_FALSE(entries.has_value()) << c.name;
    // Only the first error is compared, so further errors after the broken place would not fail a
    // row.
    const BibError& first = entries.error().front();
    EXPECT_EQ(first.detail(), c.detail) << c.name;
    EXPECT_EQ(first.start, c.start) << c.name;
    EXPECT_EQ(first.end, c.end) << c.name;
    // The load error takes both its wording and its range from the first error of the list.
    const LoadError load = format_biblatex_error(entries.error());
    EXPECT_EQ(load.message.str(), "failed to parse BibLaTeX (" + std::string(c.detail) + ")") << c.name;
    EXPECT_EQ(load.position, ErrorPosition::range(c.start, c.end)) << c.name;
  }
  // An empty list must still give a usable error, with a general wording and no position.
  EXPECT_EQ(format_biblatex_error({}).message.str(), "failed to parse BibLaTeX (something went wrong)");
  EXPECT_EQ(format_biblatex_error({}).position, ErrorPosition::unknown());
}

// The three entries fail in different ways: a value of the wrong type, a syntax error and an
// undefined abbreviation. The list follows the text all the same, and the missing comma in the
// second entry does not keep the third from being read.
TEST(BibLaTeXSyntax, ErrorsInSeveralEntriesAreAllKeptInTextOrder) {
  const char* text = "@misc{a, date = {2001-13}}\n@misc{b title = {x}}\n@misc{c, g = undefined}\n";
  auto entries = read_biblatex(text);
  ASSERT_FALSE(entries.has_value());
  std::vector<std::string> details;
  for (const BibError& error : entries.error()) details.push_back(error.detail());
  EXPECT_EQ(details, (std::vector<std::string>{"month out of range (must be between 1 and 12)", "expected comma",
                                               "unknown abbreviation undefined"}));
}

// Each abbreviation is the previous one twice, so a40 would stand for 2 to the power of 40 copies
// of a0, over a trillion, from a text of about a kilobyte.
TEST(BibLaTeXSyntax, AbbreviationsThatDoubleAreBounded) {
  std::string text = "@string{a0 = {xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx}}\n";
  for (int i = 1; i <= 40; ++i) {
    // The first turn writes "@string{a1 = a0 # a0}".
    text += "@string{a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " # a" + std::to_string(i - 1) + "}\n";
  }
  text += "@misc{k, note = a40}\n";
  auto entries = read_biblatex(text);
  ASSERT_FALSE(entries.has_value());
  // The kind is checked and not the wording: another error, such as an unknown abbreviation, would
  // mean that the bound was never reached.
  EXPECT_EQ(entries.error().front().kind, BibError::Kind::TooLarge);
}

// Parents stand after their children in the text, so a reference has to be resolved against all
// entries and not just the ones already read. A key that names no entry, as in the last one, is no
// error.
TEST(BibLaTeXInheritance, CrossrefWithTheDefaultMappings) {
  const char* text = R"(
@inproceedings{paper, author = {A. Author}, title = {The Paper}, pages = {1--10}, crossref = {procs}}
@proceedings{procs, editor = {E. Editor}, title = {Proceedings of Things}, subtitle = {Volume One},
  shorttitle = {Things}, publisher = {Pub}, year = 2020, date = {2020-05}}
@inbook{chap, title = {A Chapter}, crossref = {bk}}
@book{bk, author = {B. Writer}, title = {The Book}, location = {Paris}}
@article{art, title = {An Article}, crossref = {per}}
@periodical{per, title = {The Journal}, subtitle = {Of Things}, issn = {1234-5678}}
@incollection{own, title = {Own}, booktitle = {Kept}, crossref = {coll}}
@collection{coll, title = {Collected}}
@misc{cyc1, crossref = {cyc2}, title = {One}}
@misc{cyc2, crossref = {cyc1}, note = {Two}}
@misc{missing, crossref = {nowhere}, title = {Alone}}
)";
  const std::vector<csl::Entry> entries = read_ok(text);
  // Parents remain entries of their own, so all eleven are in the list, and the rows below rely on
  // the text order for their indices.
  ASSERT_EQ(entries.size(), 11U);
  struct Case {
    // The position in the text, counted from 0: paper is 0 and its parent 1, chap is 2, art 4, own
    // 6, and the two of the cycle are 8 and 9.
    std::size_t entry;
    const char* variable;
    const char* value;
  };
  // A parent's title and subtitle become the child's container title, and a short title is not
  // passed on. A book lends its author twice, as author and as container author. The date 2020-05
  // wins over the year 2020, and a booktitle the child has itself is kept. In the cycle, cyc1
  // receives the note of cyc2, but cyc2 receives no title.
  const Case cases[] = {
      {0, "type", "paper-conference"},
      {0, "title", "The Paper"},
      {0, "container-title", "Proceedings of Things: Volume One"},
      {0, "editor", "E.||Editor|"},
      {0, "publisher", "Pub"},
      {0, "issued", "2020-5"},
      {0, "title-short", "-"},
      {0, "page", "1–10"},
      {2, "type", "chapter"},
      {2, "title", "A Chapter"},
      {2, "container-title", "The Book"},
      {2, "author", "B.||Writer|"},
      {2, "container-author", "B.||Writer|"},
      {2, "publisher-place", "Paris"},
      {4, "type", "article-journal"},
      {4, "container-title", "The Journal: Of Things"},
      {4, "ISSN", "1234-5678"},
      {6, "container-title", "Kept"},
      {8, "title", "One"},
      {8, "note", "Two"},
      // A cycle lends nothing to the entry that closes it.
      {9, "title", "-"},
      {10, "title", "Alone"},
  };
  for (const Case& c : cases) {
    const csl::Entry& entry = entries[c.entry];
    EXPECT_EQ(variable(entry, c.variable), c.value) << entry.key() << " " << c.variable;
  }
}

// An xdata item fills only what the entry lacks: the publisher is taken over, while the entry's
// own location stays.
TEST(BibLaTeXInheritance, XdataLendsItsFieldsAndIsNoEntry) {
  const char* text = R"(
@xdata{pubinfo, publisher = {Shared Press}, location = {Oslo}}
@book{b, title = {T}, xdata = {pubinfo}, location = {Own Place}}
)";
  const std::vector<csl::Entry> entries = read_ok(text);
  // The size of 1 shows that the xdata item itself is not listed.
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(variable(entries[0], "publisher"), "Shared Press");
  EXPECT_EQ(variable(entries[0], "publisher-place"), "Own Place");
}

// A bad value in a parent is reported twice, once for the child that inherits it and once for the
// parent itself.
TEST(BibLaTeXInheritance, TypeErrorsInInheritedFieldsNameTheCrossref) {
  const char* text = "@inbook{c, crossref = {p}}\n@book{p, gender = {zz}}\n";
  auto entries = read_biblatex(text);
  ASSERT_FALSE(entries.has_value());
  ASSERT_EQ(entries.error().size(), 2U);
  // Both stand on the parent's value; the child's comes first in the list.
  EXPECT_EQ(entries.error()[0].detail(), "type error occurred during crossref resolution: unknown gender");
  EXPECT_EQ(entries.error()[1].detail(), "unknown gender");
  // The first line takes 27 bytes and "@book{p, gender = " another 18, so 45 is the start of {zz}.
  // The child's error thus points to the parent's value and not to the crossref field.
  EXPECT_EQ(entries.error()[0].start, 45U);
}

// The genre column tells apart entry types that share one CSL type, such as the doctoral and the
// master's thesis.
TEST(BibLaTeXEntries, TypesMapOntoCslTypes) {
  struct Case {
    const char* entry;
    const char* type;
    const char* genre;
  };
  // A known key in the type field is turned into words, phdthesis into "PhD thesis", and other
  // text such as "Habilitation" is kept. An unknown entry type falls back to "document". A comma
  // after the key with no field behind it is accepted.
  const Case cases[] = {
      {"@article{k,}", "article-journal", "-"},
      {"@article{k, entrysubtype = {magazine}}", "article-magazine", "-"},
      {"@article{k, entrysubtype = {newspaper}}", "article-newspaper", "-"},
      {"@book{k,}", "book", "-"},
      {"@inbook{k,}", "chapter", "-"},
      {"@incollection{k,}", "chapter", "-"},
      {"@inproceedings{k,}", "paper-conference", "-"},
      {"@conference{k,}", "paper-conference", "-"},
      {"@thesis{k, type = {phdthesis}}", "thesis", "PhD thesis"},
      {"@phdthesis{k,}", "thesis", "PhD thesis"},
      {"@mastersthesis{k,}", "thesis", "Master's thesis"},
      {"@thesis{k, type = {Habilitation}}", "thesis", "Habilitation"},
      {"@online{k,}", "webpage", "-"},
      {"@www{k,}", "webpage", "-"},
      {"@report{k, type = {techreport}}", "report", "Technical report"},
      {"@techreport{k,}", "report", "-"},
      {"@misc{k,}", "document", "-"},
      {"@unpublished{k,}", "manuscript", "-"},
      {"@patent{k,}", "patent", "-"},
      {"@dataset{k,}", "dataset", "-"},
      {"@software{k,}", "software", "-"},
      {"@whatever{k,}", "document", "-"},
  };
  for (const Case& c : cases) {
    const std::vector<csl::Entry> entries = read_ok(c.entry);
    ASSERT_EQ(entries.size(), 1U) << c.entry;
    EXPECT_EQ(entries[0].type(), c.type) << c.entry;
    EXPECT_EQ(variable(entries[0], "genre"), c.genre) << c.entry;
  }
}

// The target of a field can depend on its entry: number becomes the issue of an article, the
// number of a report and the collection number of a book in a series.
TEST(BibLaTeXEntries, FieldsMapOntoCslVariables) {
  const char* article = R"(@article{a,
  author = {Doe, Jane}, editor = {Ed Itor}, translator = {Trans Lator},
  title = {Main}, subtitle = {Sub}, journaltitle = {Journal}, shortjournal = {J.},
  volume = 3, number = 4, pages = {5--9}, doi = {10.1/x_y}, url = {https://a.org/b_c%7E},
  urldate = {2024-01-02}, issn = {1111-2222}, note = {N}, abstract = {Abs}, language = {english},
  date = {2020-02-03}, series = {S}, eventdate = {2019/2020}})";
  // A year that is not a number is no error but becomes a literal date, here "literal n.d.".
  const char* report = R"(@report{r, institution = {Inst}, address = {Berlin}, number = {TR-1}, edition = 2,
  isbn = {978-3}, year = {n.d.}})";
  // The month is given as text in braces, and {Mar} must count as 3, so that with the year and the
  // day the date is 1999-3-7.
  const char* book = R"(@book{b, organization = {Org}, series = {Lecture Notes}, number = 42, year = 1999, month = {Mar}, day = 7})";
  const char* thesis = R"(@mastersthesis{t, school = {Uni}, journal = {Old Style}, issue = {Spring}})";
  struct Case {
    const char* text;
    const char* variable;
    const char* value;
  };
  // Institution, organization and school all end up as the publisher. The DOI and the URL keep
  // underscores and percent signs that ordinary text might treat as TeX. The row for the article's
  // "number" expects "-", because the value has moved to the issue.
  const Case cases[] = {
      {article, "author", "Jane||Doe|"},
      {article, "editor", "Ed||Itor|"},
      {article, "translator", "Trans||Lator|"},
      {article, "title", "Main: Sub"},
      {article, "container-title", "Journal"},
      {article, "container-title-short", "J."},
      {article, "volume", "3"},
      {article, "issue", "4"},
      {article, "number", "-"},
      {article, "page", "5–9"},
      {article, "DOI", "10.1/x_y"},
      {article, "URL", "https://a.org/b_c%7E"},
      {article, "accessed", "2024-1-2"},
      {article, "ISSN", "1111-2222"},
      {article, "note", "N"},
      {article, "abstract", "Abs"},
      {article, "language", "english"},
      {article, "issued", "2020-2-3"},
      {article, "collection-title", "S"},
      {article, "event-date", "2019/2020"},
      {report, "publisher", "Inst"},
      {report, "publisher-place", "Berlin"},
      {report, "number", "TR-1"},
      {report, "edition", "2"},
      {report, "ISBN", "978-3"},
      {report, "issued", "literal n.d."},
      {book, "publisher", "Org"},
      {book, "collection-number", "42"},
      {book, "issued", "1999-3-7"},
      {thesis, "publisher", "Uni"},
      {thesis, "container-title", "Old Style"},
      {thesis, "issue", "Spring"},
  };
  for (const Case& c : cases) {
    // The source is read again for each row, so a failure names one variable and no row depends on
    // another.
    const std::vector<csl::Entry> entries = read_ok(c.text);
    ASSERT_EQ(entries.size(), 1U) << c.text;
    EXPECT_EQ(variable(entries[0], c.variable), c.value) << c.variable;
  }
}

}  // namespace biblatex_test
}  // namespace selvo::library::loading
