// Raw text: tab expansion, loading syntaxes and themes, the built-in
// theme, and the split into highlighted lines.
#include "selvo/library/text/raw.hpp"

#include <gtest/gtest.h>

#include "selvo/library/highlight/builtin.hpp"
#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::raw {
namespace {

struct TabCase {
  const char* text;
  std::uint64_t tab_size;
  const char* expanded;
};

void PrintTo(const TabCase& c, std::ostream* out) { *out << '"' << c.text << "\" size " << c.tab_size; }

class Tabs : public testing::TestWithParam<TabCase> {};

TEST_P(Tabs, ReachTheNextMultipleOfTheSize) {
  EXPECT_EQ(expand_tabs(GetParam().text, GetParam().tab_size), GetParam().expanded);
}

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

INSTANTIATE_TEST_SUITE_P(Table, Tabs, testing::ValuesIn(kTabCases));

TEST(LanguageToken, IsLowerCasedOrTxt) {
  EXPECT_EQ(language_token(std::nullopt), "txt");
  EXPECT_EQ(language_token("HASKELL"), "haskell");
  EXPECT_EQ(language_token("SVO"), "svo");
  EXPECT_EQ(language_token("ÄÖ"), "äö");
}

TEST(Syntaxes, LoadOnceWithTheHashOfTheirBytes) {
  const std::string text = *highlight::embedded_file("powershell.sublime-syntax");
  auto first = parse_syntax(text);
  auto second = parse_syntax(text);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->hash, second->hash);
  EXPECT_EQ(*first, *second);
  // Parsed once: the second load is the cached record.
  EXPECT_EQ(first->set, second->set);
  ASSERT_TRUE(first->set->find_by_extension("ps1"));
}

TEST(Syntaxes, ReportYamlErrorsAtTheirLine) {
  auto result = parse_syntax("name: x\nscope: source.x\ncontexts: {main: [}\n");
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::string_view(result.error().message).starts_with("failed to parse syntax ("));
  EXPECT_EQ(result.error().position.kind, ErrorPosition::Kind::RangeAndLineCol);
  EXPECT_EQ(result.error().position.line_col.line, 2u);
}

TEST(Syntaxes, RefuseBytesThatAreNotUtf8) {
  auto result = parse_syntax(std::string_view("name: \xff\n", 9));
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::string_view(result.error().message).starts_with("failed to convert to string"));
}

TEST(Themes, LoadOrFailWithoutPosition) {
  auto theme = parse_theme(*highlight::embedded_file("grayscale.tmTheme"));
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->theme->name, "Pilvar Grayscale");
  auto bad = parse_theme("not a theme");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(std::string_view(bad.error().message).starts_with("failed to parse theme ("));
  EXPECT_EQ(bad.error().position.kind, ErrorPosition::Kind::Unknown);
}

TEST(BuiltinTheme, HasItsTwentySevenItemsAndNoGlobals) {
  const highlight::Theme& theme = builtin_theme();
  EXPECT_EQ(theme.name, "Selvo Light");
  EXPECT_EQ(theme.scopes.size(), 27u);
  EXPECT_FALSE(theme.settings.foreground);
  EXPECT_FALSE(theme.settings.background);
}

std::uint32_t rgb(std::uint32_t hex) { return (hex << 8) | 0xFF; }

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
  EXPECT_EQ(head->font_style, highlight::kBold | highlight::kUnderline);
  const Piece* note = piece_with(lines[1], "note");
  ASSERT_TRUE(note && note->fill_rgba);
  EXPECT_EQ(*note->fill_rgba, rgb(0x74747c));
  const Piece* keyword = piece_with(lines[2], "let");
  ASSERT_TRUE(keyword && keyword->fill_rgba);
  EXPECT_EQ(*keyword->fill_rgba, rgb(0xd73948));
  const Piece* string = piece_with(lines[2], "\"s\"");
  ASSERT_TRUE(string && string->fill_rgba);
  EXPECT_EQ(*string->fill_rgba, rgb(0x198810));
  // Offsets count from the start of each line.
  EXPECT_EQ(keyword->offset, 1u);
}

TEST(Highlighting, NoLanguageIsPlainTextThroughTheDefaultSet) {
  const auto lines = highlight_text("a\nb", 2, std::nullopt, {}, {});
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_TRUE(lines[0].pieces);
  ASSERT_EQ(lines[0].pieces->size(), 1u);
  EXPECT_FALSE((*lines[0].pieces)[0].fill_rgba);
}

TEST(Highlighting, ThemeNoneAndUnknownLanguagesArePlain) {
  ThemeChoice none;
  none.kind = ThemeChoice::Kind::None;
  for (const auto& lines : {highlight_text("= x", 2, "svo", {}, none), highlight_text("x", 2, "nolang", {}, {})}) {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].pieces);
  }
}

TEST(Highlighting, LinesKeepTheirTextAndEndings) {
  EXPECT_EQ(highlight_text("", 2, "c", {}, {}).size(), 1u);
  const auto lines = highlight_text("int x;\n\tint y;\n", 4, "C", {}, {});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].text, "    int y;");
  EXPECT_EQ(lines[2].text, "");
  const Piece* type = piece_with(lines[0], "int");
  ASSERT_TRUE(type && type->fill_rgba);
  EXPECT_EQ(*type->fill_rgba, rgb(0xd73948));
}

TEST(Highlighting, LoadedSyntaxesComeFirst) {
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
  const std::string line(highlight::kMaxLineBytes + 10, 'x');
  const auto lines = highlight_text(line + "\nint y;", 2, "c", {}, {});
  ASSERT_EQ(lines.size(), 2u);
  std::string joined;
  for (const Piece& piece : *lines[0].pieces) joined += piece.text;
  EXPECT_EQ(joined, line);
}

}  // namespace
}  // namespace selvo::library::raw
