// Raw text: tab expansion, loading syntaxes and themes, the built-in
// theme, and the split into highlighted lines.
#include "selvo/library/text/raw.hpp"

#include <gtest/gtest.h>

#include "raw_fixtures.hpp"
#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/highlight/builtin.hpp"
#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::raw {
namespace raw_test {

// One row of the tab table: the input, the distance between tab stops, and the text that must come
// out.
struct TabCase {
  const char* text;
  std::uint64_t tab_size;
  const char* expanded;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TabCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TabCase& c, std::ostream* out) { *out << '"' << c.text << "\" size " << c.tab_size; }

class Tabs : public ::testing::TestWithParam<TabCase> {};

// A tab is filled up to the next multiple of the size, not replaced by a fixed number of spaces.
// "a\tb" at size 4 stands at column 1 and gets three spaces, while "ab\tc" at size 2 is already on
// a stop and gets two more.
TEST_P(Tabs, ReachTheNextMultipleOfTheSize) {
  EXPECT_EQ(expand_tabs(GetParam().text, GetParam().tab_size), GetParam().expanded);
}

// The rows also pin the edge cases. Size 0 drops the tab altogether. A line break sets the column
// back to 0, so the tab in "a\r\n\tc" at size 3 yields three full spaces, and in "a\nb\tc" only
// the b counts.
const TabCase kTabCases[] = {
    {"a\tb", 2, "a b"},
    {"a\tb", 4, "a   b"},
    {"\tx", 4, "    x"},
    {"a\tb", 0, "ab"},
    {"ab\tc", 2, "ab  c"},
    {"a\nb\tc", 4, "a\nb   c"},
    {"a\r\n\tc", 3, "a\r\n   c"},
    // A base letter with a combining mark is one column.
    {"e\u0301\tx", 4, "e\u0301   x"},
    // So is a conjunct (consonant, virama, consonant).
    {"\u0915\u094D\u0937\tx", 4, "\u0915\u094D\u0937   x"},
    {"no tabs", 4, "no tabs"},
    {"\t\t", 3, "      "},
};

// The body above is a pattern without data; this line gives it the rows and makes one test of
// each.
INSTANTIATE_TEST_SUITE_P(Table, Tabs, ::testing::ValuesIn(kTabCases));

TEST(LanguageToken, IsLowerCasedOrTxt) {
  EXPECT_EQ(language_token(std::nullopt), "txt");
  EXPECT_EQ(language_token("HASKELL"), "haskell");
  EXPECT_EQ(language_token("SVO"), "svo");
  // Lowering has to know Unicode: an ASCII-only mapping would leave these two letters as they are.
  EXPECT_EQ(language_token("ÄÖ"), "äö");
}

TEST(Syntaxes, LoadOnceWithTheHashOfTheirBytes) {
  const std::string text = *highlight::embedded_file("powershell.sublime-syntax");
  auto first = parse_syntax(text);
  auto second = parse_syntax(text);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->hash, second->hash);
  // Equality of the whole record, not just of the hash checked before it.
  EXPECT_EQ(*first, *second);
  // Parsed once: the second load is the cached record.
  EXPECT_EQ(first->value, second->value);
  ASSERT_TRUE(first->value->find_by_extension("ps1"));
}

TEST(Syntaxes, ReportYamlErrorsAtTheirLine) {
  auto result = parse_syntax("name: x\nscope: source.x\ncontexts: {main: [}\n");
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::string_view(result.error().message).starts_with("failed to parse syntax ("));
  EXPECT_EQ(result.error().position.kind, ErrorPosition::Kind::RangeAndLineCol);
  EXPECT_EQ(result.error().position.line_col.line, 2u);
}

TEST(Syntaxes, RefuseBytesThatAreNotUtf8) {
  // The byte 0xFF occurs in no valid UTF-8 sequence, so the failure is the conversion error and
  // not one from the YAML parser.
  auto result = parse_syntax(std::string_view("name: \xff\n", 9));
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::string_view(result.error().message).starts_with("failed to convert to string"));
}

TEST(Themes, LoadOrFailWithoutPosition) {
  auto theme = parse_theme(*highlight::embedded_file("grayscale.tmTheme"));
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->value->name, "Pilvar Grayscale");
  auto bad = parse_theme("not a theme");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::string_view(bad.error().message).starts_with("failed to parse theme ("));
  // Unlike a YAML error in a syntax, a theme error carries no line or range, so a caller can name
  // the source but not a place within it.
  EXPECT_EQ(bad.error().position.kind, ErrorPosition::Kind::Unknown);
}

TEST(BuiltinTheme, HasItsTwentySevenItemsAndNoGlobals) {
  const highlight::Theme& theme = builtin_theme();
  EXPECT_EQ(theme.name, "Selvo Light");
  EXPECT_EQ(theme.scopes.size(), 27u);
  // With no global foreground or background, the theme offers no base colour for text that none of
  // its items match.
  EXPECT_FALSE(theme.settings.foreground);
  EXPECT_FALSE(theme.settings.background);
}

// Widens 0xRRGGBB to the RGBA layout of fill_rgba with full opacity in the low byte: 0x74747c
// becomes 0x74747cff.
std::uint32_t rgb(std::uint32_t hex) { return (hex << 8) | 0xFF; }

// Returns the first piece that contains the text, which may be longer than the text itself, or
// null if there is none. The line must have pieces, since they are dereferenced unchecked, and it
// must outlive the returned pointer.
const Piece* piece_with(const HighlightedLine& line, std::string_view text) {
  for (const Piece& piece : *line.pieces) {
    if (piece.text.find(text) != std::string::npos) return &piece;
  }
  return nullptr;
}

TEST(Highlighting, MarkupColoursCommentsStringsKeywordsAndHeadings) {
  const auto lines = highlight_text("= Head\n// note\n#let x = \"s\"", 2, "svo", {}, {});
  ASSERT_EQ(lines.size(), 3u);
  const Piece* head = piece_with(lines[0], "Head");
  ASSERT_TRUE(head);
  // Compared as a whole, so a further style flag on the heading would fail as much as a missing
  // one.
  EXPECT_EQ(head->font_style, highlight::kBold | highlight::kUnderline);
  const Piece* note = piece_with(lines[1], "note");
  ASSERT_TRUE(note && note->fill_rgba);
  EXPECT_EQ(*note->fill_rgba, rgb(0x74747c));
  const Piece* keyword = piece_with(lines[2], "let");
  ASSERT_TRUE(keyword && keyword->fill_rgba);
  EXPECT_EQ(*keyword->fill_rgba, rgb(0xd73948));
  // Searching with the quotes included requires the delimiters and the content to lie in one
  // piece.
  const Piece* string = piece_with(lines[2], "\"s\"");
  ASSERT_TRUE(string && string->fill_rgba);
  EXPECT_EQ(*string->fill_rgba, rgb(0x198810));
  // Offsets count from the start of each line.
  EXPECT_EQ(keyword->offset, 1u);
}

TEST(Highlighting, NoLanguageIsPlainTextThroughTheDefaultSet) {
  const auto lines = highlight_text("a\nb", 2, std::nullopt, {}, {});
  ASSERT_EQ(lines.size(), 2u);
  // Plain text through the default set still has pieces, here a single one without a colour. That
  // differs from the next test, where pieces is empty.
  ASSERT_TRUE(lines[0].pieces);
  ASSERT_EQ(lines[0].pieces->size(), 1u);
  EXPECT_FALSE((*lines[0].pieces)[0].fill_rgba);
}

TEST(Highlighting, ThemeNoneAndUnknownLanguagesArePlain) {
  ThemeChoice none;
  none.kind = ThemeChoice::Kind::None;
  // Two separate ways to get no highlighting: a known language with the theme switched off, and an
  // unknown language with the default theme. Both leave pieces empty, so code that reads them has
  // to check first.
  for (const auto& lines : {highlight_text("= x", 2, "svo", {}, none), highlight_text("x", 2, "nolang", {}, {})}) {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].pieces);
  }
}

TEST(Highlighting, LinesKeepTheirTextAndEndings) {
  // Empty text still counts as one line.
  EXPECT_EQ(highlight_text("", 2, "c", {}, {}).size(), 1u);
  const auto lines = highlight_text("int x;\n\tint y;\n", 4, "C", {}, {});
  // The final newline opens a third, empty line. The upper-case "C" has to find the same syntax as
  // "c", or "int" below would have no colour.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].text, "    int y;");
  EXPECT_EQ(lines[2].text, "");
  const Piece* type = piece_with(lines[0], "int");
  ASSERT_TRUE(type && type->fill_rgba);
  EXPECT_EQ(*type->fill_rgba, rgb(0xd73948));
}

TEST(Highlighting, LoadedSyntaxesComeFirst) {
  // This syntax claims the extension c and gives "int" a string scope. The string colour expected
  // below, in place of the keyword colour of the previous test, shows that the loaded syntax won
  // over the embedded one.
  auto toy = parse_syntax("name: Mine\nscope: source.mine\nfile_extensions: [c]\ncontexts:\n  main:\n"
                          "    - match: int\n      scope: string.mine\n");
  ASSERT_TRUE(toy);
  const RawSyntax loaded[] = {*toy};
  const auto lines = highlight_text("int", 2, "c", loaded, {});
  const Piece* piece = piece_with(lines[0], "int");
  ASSERT_TRUE(piece && piece->fill_rgba);
  EXPECT_EQ(*piece->fill_rgba, rgb(0x198810));
}

TEST(Highlighting, OverlongLinesStayWhole) {
  // Ten bytes over the limit. However the long line is cut into pieces, joining them must give it
  // back unchanged, and the line after it must stay separate.
  const std::string line(highlight::kMaxLineBytes + 10, 'x');
  const auto lines = highlight_text(line + "\nint y;", 2, "c", {}, {});
  ASSERT_EQ(lines.size(), 2u);
  std::string joined;
  for (const Piece& piece : *lines[0].pieces) joined += piece.text;
  EXPECT_EQ(joined, line);
}

// ---- Loading through the world ------------------------------------------------------

using testing::bytes_value;
using testing::Files;
using testing::kBrokenSyntax;
using testing::kMineSyntax;
using testing::kRedTheme;
using testing::path_text;

// Casts the value as an argument would be and loads it as if called from span 9 of /doc/main.svo,
// the "@ 9" of the expected strings. A value that is no source throws, so a mistake in a test
// cannot pass for a load failure.
DiagResult<DerivedSyntaxes> load_syntaxes(Files& files, const Value& given) {
  auto sources = FromValue<OneOrMultiple<DataSource>>::cast(given);
  if (!sources) throw std::logic_error("not a source");
  return load_syntax_sources(files.t.engine.world, {*sources, files.at(9)});
}

// "message @ span number, at byte range" for the diagnostics of a failure.
template <class T>
std::string failure(const DiagResult<T>& result) {
  if (result) return "ok";
  // Just the first diagnostic is turned into text; later ones would go unnoticed.
  const SourceDiagnostic& diag = result.error().front();
  std::string out = diag.message.str() + " @ ";
  // A diagnostic in another file is shown by that file's path, one in the calling document by its
  // span number. The expected strings can thus tell whether an error points into the loaded file
  // or at the call.
  if (auto id = diag.location.id(); id && *id != Files::file_id("/doc/main.svo")) {
    out += std::string(id->get().vpath().text());
  } else {
    out += std::to_string(diag.location.span.number());
  }
  return out;
}

TEST(LoadSyntaxes, FromBytesAndPathsAlike) {
  Files files;
  auto inline_bytes = load_syntaxes(files, bytes_value(kMineSyntax));
  // The relative path is resolved against the folder of the calling document, which gives
  // /doc/mine.sublime-syntax.
  auto from_file = load_syntaxes(files, path_text("mine.sublime-syntax"));
  auto as_list = load_syntaxes(files, Value::from_array(Array({path_text("mine.sublime-syntax")})));
  ASSERT_TRUE(inline_bytes && from_file && as_list);
  ASSERT_EQ(inline_bytes->derived.size(), 1u);
  EXPECT_EQ(inline_bytes->derived[0].hash, from_file->derived[0].hash);
  EXPECT_EQ(*from_file, *as_list);
  // The field reads back as the source that was given, not as the loaded data, and a lone source
  // comes back as an array of one.
  EXPECT_EQ(repr(field_value(*from_file)), "(\"mine.sublime-syntax\",)");
  ASSERT_TRUE(from_file->derived[0].value->find_by_extension("mine"));
}

TEST(LoadSyntaxes, ReportTheFirstFailure) {
  struct Case {
    const char* name;
    Value given;
    std::string expected;
  };
  // The parser's own wording is not fixed here: substr(24) cuts "failed to parse syntax (" off the
  // message of a direct parse, and the row puts the prefix back. Bytes that are not UTF-8 are
  // reported at the call even for a file, with the place in the message; "name: " fills six
  // columns, hence 1:7. In the last row the first source loads well, so the error must come from
  // the second.
  const Case cases[] = {
      {"a missing file", path_text("gone.sublime-syntax"), "file not found (searched at /doc/gone.sublime-syntax) @ 9"},
      {"a YAML error in a file points into it", path_text("broken.sublime-syntax"),
       "failed to parse syntax (" + std::string(parse_syntax(kBrokenSyntax).error().message.str()).substr(24) +
           " @ /doc/broken.sublime-syntax"},
      {"not UTF-8 in a file", path_text("latin1.sublime-syntax"),
       "failed to convert to string (file is not valid UTF-8 in doc/latin1.sublime-syntax:1:7) @ 9"},
      {"not UTF-8 inline", bytes_value("name: \xe9\n"),
       "failed to convert to string (file is not valid UTF-8 at 1:7) @ 9"},
      {"the second of two", Value::from_array(Array({bytes_value(kMineSyntax), path_text("broken.sublime-syntax")})),
       "failed to parse syntax (" + std::string(parse_syntax(kBrokenSyntax).error().message.str()).substr(24) +
           " @ /doc/broken.sublime-syntax"},
  };
  for (const Case& c : cases) {
    // A fresh project for each row keeps anything the world may have stored from reaching the next
    // one.
    Files files;
    EXPECT_EQ(failure(load_syntaxes(files, c.given)), c.expected) << c.name;
  }
}

TEST(LoadTheme, FromBytesOrPathsOrFails) {
  struct Case {
    const char* name;
    Value given;
    std::string expected;
  };
  // Taken from a direct parse, so the rows check where the error is reported and that its text is
  // passed on unchanged.
  const std::string detail = std::string(parse_theme("not a theme").error().message.str());
  const Case cases[] = {
      {"a file", path_text("red.tmTheme"), "ok"},
      {"bytes", bytes_value(kRedTheme), "ok"},
      {"a missing file", path_text("gone.tmTheme"), "file not found (searched at /doc/gone.tmTheme) @ 9"},
      {"not a theme in a file", path_text("plain.tmTheme"), detail + " @ /doc/plain.tmTheme"},
      {"not a theme inline", bytes_value("not a theme"), detail + " @ 9"},
  };
  for (const Case& c : cases) {
    Files files;
    auto source = FromValue<DataSource>::cast(c.given);
    ASSERT_TRUE(source);
    auto loaded = load_theme_source(files.t.engine.world, {*source, files.at(9)});
    EXPECT_EQ(failure(loaded), c.expected) << c.name;
    // Rows that expect an error have no theme to look into.
    if (loaded) {
      EXPECT_EQ(loaded->derived.value->name, "Red");
    }
  }
  Files files;
  auto bytes = load_theme_source(files.t.engine.world, {DataSource(Bytes(Str(kRedTheme))), files.at(9)});
  auto path = load_theme_source(files.t.engine.world, {DataSource(PathOrStr(std::string("red.tmTheme"))), files.at(9)});
  ASSERT_TRUE(bytes && path);
  // The hash depends on the theme's bytes alone, so the inline and the file version share it,
  // though the two records compare unequal.
  EXPECT_EQ(bytes->derived.hash, path->derived.hash);
  EXPECT_NE(*bytes, *path);  // the sources differ
}

}  // namespace raw_test
}  // namespace selvo::library::raw
