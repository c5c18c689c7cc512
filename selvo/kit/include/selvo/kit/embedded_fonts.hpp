#pragma once
// The fonts carried inside the executable, read into it at build time. Their
// licences are in selvo/kit/licenses/.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "selvo/library/text/font_book.hpp"

namespace selvo::kit {

struct EmbeddedFont {
  std::string_view name;  // descriptive only
  std::span<const std::uint8_t> data;
};

// In table order: Source Sans 3 and Source Serif 4 (regular, italic, bold,
// bold italic), JetBrains Mono (the same four), Noto Sans Symbols 2, Noto
// Color Emoji, the formula font and a Hangul face (NanumSquare).
std::span<const EmbeddedFont> embedded_fonts();

// A family name the engine asks for by default, and the embedded family
// that stands in for it when the computer has no such font.
struct FamilyAlias {
  std::string_view alias;
  std::string_view family;
};

std::span<const FamilyAlias> embedded_family_aliases();

// The embedded faces, each referring to its bytes inside the executable
// (nothing is copied), in table order, with their book and the aliases.
struct EmbeddedBook {
  library::FontBook book;
  std::vector<library::Font> fonts;  // face i of the book is fonts[i]
};

EmbeddedBook embedded_book();

}  // namespace selvo::kit
