/*
 * Checks the embedded fonts and the book built from them: that each face has its expected family,
 * that the fonts use the embedded bytes in place, and that families, aliases and fallback text
 * lead to the right face. The tests rely on one shared order, in which position i in the book, in
 * its list of fonts and in embedded_fonts() is the same face. Adding or moving a font therefore
 * shifts the literal positions used here: 0 to 3 are Source Sans 3, 8 to 11 JetBrains Mono, and 12
 * to 15 the single faces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/library/text/font_book.hpp"

namespace selvo::kit {
namespace embedded_fonts_test {

using library::FontBook;
using library::FontStyle;
using library::FontVariant;

TEST(EmbeddedFonts, EveryFaceParses) {
  const FontBook book = embedded_book().book;
  // Stops the test on a wrong count, since the loop below indexes the book by the length of the
  // expected list.
  ASSERT_EQ(book.infos().size(), 16u);
  const std::vector<std::string> families = {
      "Source Sans 3", "Source Sans 3", "Source Sans 3", "Source Sans 3",
      "Source Serif 4", "Source Serif 4", "Source Serif 4", "Source Serif 4",
      "JetBrains Mono", "JetBrains Mono", "JetBrains Mono", "JetBrains Mono",
      "Noto Sans Symbols2", "Noto Color Emoji", "STIX Math", "NanumSquare"};
  for (std::size_t i = 0; i < families.size(); ++i) {
    EXPECT_EQ(book.infos()[i].family, families[i]) << embedded_fonts()[i].name;
  }
}

struct SelectCase {
  std::string family;
  FontVariant variant;
  std::string expected;  // descriptive name of the embedded file
};

TEST(EmbeddedFonts, FacesReferToTheEmbeddedBytes) {
  const EmbeddedBook embedded = embedded_book();
  ASSERT_EQ(embedded.fonts.size(), embedded_fonts().size());
  for (std::size_t i = 0; i < embedded.fonts.size(); ++i) {
    // Compares addresses, not contents: a font holding an equal copy of the data would fail.
    EXPECT_EQ(embedded.fonts[i].data().as_slice().data(), embedded_fonts()[i].data.data())
        << embedded_fonts()[i].name;
    EXPECT_EQ(embedded.fonts[i].data().size(), embedded_fonts()[i].data.size());
  }
}

TEST(EmbeddedFonts, TemplateFamiliesResolveToEmbeddedFaces) {
  const FontBook book = embedded_book().book;
  const SelectCase cases[] = {
      {"source sans 3", {}, "SourceSans3-Regular.ttf"},
      {"source sans 3", {FontStyle::Italic, {700}, {}}, "SourceSans3-BoldIt.ttf"},
      {"source serif 4", {FontStyle::Italic, {400}, {}}, "SourceSerif4-It.ttf"},
      {"jetbrains mono", {FontStyle::Normal, {700}, {}}, "JetBrainsMono-Bold.ttf"},
      {"stix math", {}, "STIXMath-Regular.otf"},
      {"noto color emoji", {}, "NotoColorEmoji.ttf"},
      // The engine's default families stand for embedded ones.
      {"libertinus serif", {}, "SourceSerif4-Regular.ttf"},
      {"libertinus serif", {FontStyle::Italic, {700}, {}}, "SourceSerif4-BoldIt.ttf"},
      {"new computer modern", {FontStyle::Italic, {400}, {}}, "SourceSerif4-It.ttf"},
      {"new computer modern sans", {FontStyle::Normal, {700}, {}}, "SourceSans3-Bold.ttf"},
      {"new computer modern math", {}, "STIXMath-Regular.otf"},
      {"dejavu sans mono", {}, "JetBrainsMono-Regular.ttf"},
      {"dejavu sans mono", {FontStyle::Italic, {700}, {}}, "JetBrainsMono-BoldItalic.ttf"},
  };
  for (const SelectCase& c : cases) {
    std::optional<std::size_t> index = book.select(c.family, c.variant);
    ASSERT_TRUE(index.has_value()) << c.family;
    // The index chosen by the book is used directly in embedded_fonts(), so this also fails if the
    // two orders drift apart.
    EXPECT_EQ(embedded_fonts()[*index].name, c.expected) << c.family;
  }
  const auto& mono = book.infos()[8];
  EXPECT_TRUE(mono.flags.has(library::FontFlags::kMonospace));
  EXPECT_TRUE(book.infos()[14].flags.has(library::FontFlags::kMath));
}

TEST(EmbeddedFonts, EveryAliasNamesAnEmbeddedFamily) {
  const FontBook book = embedded_book().book;
  for (const FamilyAlias& alias : embedded_family_aliases()) {
    const std::string name = library::lowercase_family(alias.alias);
    // The alias must not be a family of the book itself; otherwise the select below could succeed
    // without the alias being used.
    EXPECT_EQ(book.families().count(name), 0u) << alias.alias;
    EXPECT_EQ(book.families().count(library::lowercase_family(alias.family)), 1u) << alias.family;
    EXPECT_TRUE(book.select(name, {}).has_value()) << alias.alias;
  }
}

TEST(EmbeddedFonts, FallbackFindsSymbolsEmojiAndHangul) {
  const FontBook book = embedded_book().book;
  const library::FontInfo& sans = book.infos()[0];
  // The search starts from the regular sans face, and each expected number is a position in the
  // book: 13 is Noto Color Emoji, 12 Noto Sans Symbols2 and 15 NanumSquare. Arabic has no embedded
  // face, so the answer is empty, not an unsuitable font.
  EXPECT_EQ(book.select_fallback(&sans, {}, "\U0001F600"), 13u);  // emoji
  EXPECT_EQ(book.select_fallback(&sans, {}, "\u2654"), 12u);      // a chess king
  EXPECT_EQ(book.select_fallback(&sans, {}, "\uD55C\uAD6D\uC5B4"), 15u);  // Korean
  EXPECT_EQ(book.select_fallback(&sans, {}, "\u0627"), std::nullopt);      // Arabic
  // Glyph-less mappings do not count: a code point every face leaves
  // unmapped is covered by none.
  EXPECT_EQ(book.select_fallback(nullptr, {}, "\U000F0000"), std::nullopt);
}

}  // namespace embedded_fonts_test
}  // namespace selvo::kit
