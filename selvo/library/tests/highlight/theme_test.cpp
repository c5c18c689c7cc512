// Scope selectors, theme resolution and themes read from property lists.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "selvo/library/highlight/builtin.hpp"
#include "selvo/library/highlight/highlight.hpp"

namespace selvo::library::highlight {
namespace theme_test {

// Splits a space-separated scope list into a stack, outermost scope first. The views point into
// `text`, so its characters must outlive the result. Empty text gives an empty stack, and two
// spaces in a row would give an empty scope.
std::vector<std::string_view> stack_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    out.push_back(text.substr(0, space));
    // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return out;
}

struct SelectorCase {
  const char* selector;
  const char* stack;
  bool matches;
};

void PrintTo(const SelectorCase& c, std::ostream* out) { *out << c.selector << " / " << c.stack; }

class Selectors : public testing::TestWithParam<SelectorCase> {};

TEST_P(Selectors, MatchOnAtomBoundaries) {
  const SelectorCase& c = GetParam();
  auto selectors = ScopeSelectors::parse(c.selector);
  // Stops the test before the parsed value is dereferenced below. The match gives an optional
  // score, and only its presence is compared here.
  ASSERT_TRUE(selectors);
  const auto stack = stack_of(c.stack);
  EXPECT_EQ(selectors->match(stack).has_value(), c.matches) << c.selector << " on " << c.stack;
}

// An atom is one dot-separated part of a scope. "keyword.con" fails because "con" is not the whole
// atom "control", while "keyword" matches as a leading atom. Scopes of a descendant selector may
// skip levels, as "source.c keyword" does over meta.block.c, but must keep their order. A comma
// separates alternatives and " - " excludes, yet the hyphen inside "to-file" is part of the name.
const SelectorCase kSelectorCases[] = {
    {"keyword", "source.c keyword.control.c", true},
    {"keyword.control", "source.c keyword.control.c", true},
    {"keyword.con", "source.c keyword.control.c", false},
    {"keyword.control.c.more", "source.c keyword.control.c", false},
    {"source.c keyword", "source.c meta.block.c keyword.control.c", true},
    {"keyword source.c", "source.c keyword.control.c", false},
    {"string, comment", "source.c comment.line.c", true},
    {"string - string.quoted", "source.c string.quoted.double.c", false},
    {"string - string.quoted", "source.c string.unquoted.c", true},
    {"meta.diff.header.to-file", "source.diff meta.diff.header.to-file", true},
    {"meta.mapping.key.json string.quoted.double.json", "source.json meta.mapping.key.json string.quoted.double.json", true},
    {"meta.mapping.key.json string.quoted.double.json", "source.json meta.mapping.value.json string.quoted.double.json", false},
};

INSTANTIATE_TEST_SUITE_P(Table, Selectors, testing::ValuesIn(kSelectorCases));

// "constant" beats "string" although both are one atom long, because it matches the third scope of
// the stack and not the second. "constant.character" matches at that same depth with two atoms, so
// it beats "constant".
TEST(Selectors, DeeperAndLongerMatchesScoreHigher) {
  const auto stack = stack_of("source.c string.quoted.double.c constant.character.escape.c");
  const auto string = ScopeSelectors::parse("string")->match(stack);
  const auto escape = ScopeSelectors::parse("constant")->match(stack);
  const auto longer = ScopeSelectors::parse("constant.character")->match(stack);
  ASSERT_TRUE(string && escape && longer);
  EXPECT_GT(*escape, *string);
  EXPECT_GT(*longer, *escape);
}

// Three digits are doubled one by one, so "a" becomes 0xAA. Three and six digits give alpha 255,
// and eight take alpha from the last pair. "#12" fails on its length, "#zzzzzz" on its digits.
TEST(Colors, ParseHexForms) {
  EXPECT_EQ(parse_color("#1F1F1F"), (Color{0x1F, 0x1F, 0x1F, 255}));
  EXPECT_EQ(parse_color("#abc"), (Color{0xAA, 0xBB, 0xCC, 255}));
  EXPECT_EQ(parse_color("#11223344"), (Color{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(parse_color("#12"), std::nullopt);
  EXPECT_EQ(parse_color("#zzzzzz"), std::nullopt);
}

// Parses the embedded theme anew on each call and returns it by value, so tests share no theme
// object.
Theme grayscale() {
  const auto text = embedded_file("grayscale.tmTheme");
  EXPECT_TRUE(text);
  auto theme = Theme::from_plist(std::as_bytes(std::span(text->data(), text->size())));
  EXPECT_TRUE(theme) << (theme ? "" : theme.error().message);
  return std::move(*theme);
}

TEST(GrayscaleTheme, HasItsNameAndGlobals) {
  const Theme theme = grayscale();
  EXPECT_EQ(theme.name, "Pilvar Grayscale");
  EXPECT_EQ(theme.settings.foreground, (Color{0x1F, 0x1F, 0x1F, 255}));
  EXPECT_EQ(theme.settings.background, (Color{0xF6, 0xF6, 0xF6, 255}));
  // Pins the number of scope items in the embedded theme; an item added there or removed must
  // change this number too.
  EXPECT_EQ(theme.scopes.size(), 8u);
}

struct StyleCase {
  const char* stack;
  Color foreground;
  // Compared for equality, so a style set in excess fails as well as a missing one; 0 means no
  // style.
  std::uint8_t font_style;
};

void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.stack; }

class GrayscaleStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(GrayscaleStyles, ResolveNestedScopes) {
  const Theme theme = grayscale();
  const ThemeHighlighter highlighter(theme);
  const StyleCase& c = GetParam();
  const Style style = highlighter.style_for_stack(stack_of(c.stack));
  EXPECT_EQ(style.foreground, c.foreground) << c.stack;
  EXPECT_EQ(style.font_style, c.font_style) << c.stack;
  // Not a table column, because each listed stack is expected to keep the global background
  // whatever it does to foreground and font style.
  EXPECT_EQ(style.background, (Color{0xF6, 0xF6, 0xF6, 255}));
}

// Foreground and font style resolve separately, so one may come from a scope item while the other
// stays global. The bare "source.c" row shows the global values alone.
const StyleCase kStyleCases[] = {
    {"source.c", {0x1F, 0x1F, 0x1F, 255}, 0},
    {"source.c keyword.control.c", {0, 0, 0, 255}, kBold},
    {"source.c comment.line.double-slash.c", {0x6B, 0x6B, 0x6B, 255}, kItalic},
    {"source.c string.quoted.double.c", {0x4A, 0x4A, 0x4A, 255}, 0},
    // The escape inside the string takes the deeper constant item.
    {"source.c string.quoted.double.c constant.character.escape.c", {0x2E, 0x2E, 0x2E, 255}, 0},
    // Bold from the heading item, colour from the global foreground.
    {"text.html.markdown markup.heading.markdown", {0x1F, 0x1F, 0x1F, 255}, kBold},
    {"source.c invalid.illegal.c", {0, 0, 0, 255}, kUnderline},
};

INSTANTIATE_TEST_SUITE_P(Table, GrayscaleStyles, testing::ValuesIn(kStyleCases));

// Turns the XML theme into a property list tree, writes that as binary and reads it through the
// same Theme::from_plist, which therefore has to accept both formats.
TEST(Themes, BinaryPropertyListReadsLikeXml) {
  const auto text = embedded_file("grayscale.tmTheme");
  ASSERT_TRUE(text);
  plist_t root = nullptr;
  plist_from_xml(text->data(), static_cast<std::uint32_t>(text->size()), &root);
  ASSERT_NE(root, nullptr);
  char* binary = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &binary, &length);
  // The binary form is in a buffer of its own by now, so the tree can go before the check below,
  // which may leave the test early.
  plist_free(root);
  ASSERT_NE(binary, nullptr);
  auto theme = Theme::from_plist(std::as_bytes(std::span(binary, length)));
  // The buffer belongs to the caller and is released before the theme is read, so a Theme must not
  // keep views into the bytes it was parsed from.
  std::free(binary);
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->name, "Pilvar Grayscale");
  EXPECT_EQ(theme->scopes.size(), grayscale().scopes.size());
}

TEST(Themes, RefuseWhatIsNoTheme) {
  // Each input fails at another point: no bytes, text that is no property list, an array as the
  // root, and a dictionary that has a name and nothing else.
  const std::string cases[] = {"", "not a plist at all", "<plist><array/></plist>",
                               "<?xml version=\"1.0\"?><plist><dict><key>name</key><string>x</string></dict></plist>"};
  for (const std::string& text : cases) {
    EXPECT_FALSE(Theme::from_plist(std::as_bytes(std::span(text.data(), text.size())))) << text;
  }
}

// A default Theme sets no global colours, so the highlighter has to supply the base style itself:
// opaque black on opaque white without font styles.
TEST(Themes, ThemeWithoutGlobalsStartsFromBlackOnWhite) {
  const Theme theme;
  const ThemeHighlighter highlighter(theme);
  EXPECT_EQ(highlighter.base().foreground, (Color{0, 0, 0, 255}));
  EXPECT_EQ(highlighter.base().background, (Color{255, 255, 255, 255}));
  EXPECT_EQ(highlighter.base().font_style, 0);
}

}  // namespace theme_test
}  // namespace selvo::library::highlight
