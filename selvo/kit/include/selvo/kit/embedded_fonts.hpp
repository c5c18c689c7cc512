#pragma once
// The fonts carried inside the executable, read into it at build time. Their
// licences are in selvo/kit/licenses/.

#include <cstdint>
#include <span>
#include <string_view>

namespace selvo::kit {

struct EmbeddedFont {
  std::string_view name;  // descriptive only
  std::span<const std::uint8_t> data;
};

// In table order: Source Sans 3 and Source Serif 4 (regular, italic, bold,
// bold italic), JetBrains Mono (the same four), Noto Sans Symbols 2, Noto
// Color Emoji and the formula font.
std::span<const EmbeddedFont> embedded_fonts();

}  // namespace selvo::kit
