#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/library/text/font_book.hpp"

namespace selvo::kit {
namespace {

using library::Bytes;
using library::Font;
using library::FontBook;
using library::FontStyle;
using library::FontVariant;

FontBook embedded_book() {
  FontBook book;
  for (const EmbeddedFont& font : embedded_fonts()) {
    std::optional<Font> parsed = Font::make(Bytes::copy_from(font.data), 0);
    EXPECT_TRUE(parsed.has_value()) << font.name;
    if (parsed) book.push(parsed->info());
  }
  return book;
}

TEST(EmbeddedFonts, EveryFaceParses) {
  const FontBook book = embedded_book();
  ASSERT_EQ(book.infos().size(), 15u);
  const std::vector<std::string> families = {
      "Source Sans 3", "Source Sans 3", "Source Sans 3", "Source Sans 3",
      "Source Serif 4", "Source Serif 4", "Source Serif 4", "Source Serif 4",
      "JetBrains Mono", "JetBrains Mono", "JetBrains Mono", "JetBrains Mono",
      "Noto Sans Symbols2", "Noto Color Emoji", "STIX Math"};
  for (std::size_t i = 0; i < families.size(); ++i) {
    EXPECT_EQ(book.infos()[i].family, families[i]) << embedded_fonts()[i].name;
  }
}

struct SelectCase {
  std::string family;
  FontVariant variant;
  std::string expected;  // descriptive name of the embedded file
};

TEST(EmbeddedFonts, TemplateFamiliesResolveToEmbeddedFaces) {
  const FontBook book = embedded_book();
  const SelectCase cases[] = {
      {"source sans 3", {}, "SourceSans3-Regular.ttf"},
      {"source sans 3", {FontStyle::Italic, {700}, {}}, "SourceSans3-BoldIt.ttf"},
      {"source serif 4", {FontStyle::Italic, {400}, {}}, "SourceSerif4-It.ttf"},
      {"jetbrains mono", {FontStyle::Normal, {700}, {}}, "JetBrainsMono-Bold.ttf"},
      {"stix math", {}, "STIXMath-Regular.otf"},
      {"noto color emoji", {}, "NotoColorEmoji.ttf"},
  };
  for (const SelectCase& c : cases) {
    std::optional<std::size_t> index = book.select(c.family, c.variant);
    ASSERT_TRUE(index.has_value()) << c.family;
    EXPECT_EQ(embedded_fonts()[*index].name, c.expected) << c.family;
  }
  const auto& mono = book.infos()[8];
  EXPECT_TRUE(mono.flags.has(library::FontFlags::kMonospace));
  EXPECT_TRUE(book.infos()[14].flags.has(library::FontFlags::kMath));
}

TEST(EmbeddedFonts, FallbackFindsSymbolsAndEmoji) {
  const FontBook book = embedded_book();
  const library::FontInfo& sans = book.infos()[0];
  EXPECT_EQ(book.select_fallback(&sans, {}, "\U0001F600"), 13u);  // emoji
  EXPECT_EQ(book.select_fallback(&sans, {}, "\u2654"), 12u);      // a chess king
  EXPECT_EQ(book.select_fallback(&sans, {}, "\u4E2D"), std::nullopt);
  // Glyph-less mappings do not count: a code point every face leaves
  // unmapped is covered by none.
  EXPECT_EQ(book.select_fallback(nullptr, {}, "\U000F0000"), std::nullopt);
}

}  // namespace
}  // namespace selvo::kit
