#pragma once
// The math class of a character, as math mode uses it to space and group
// symbols: Unicode's MathClass data with the engine's own overrides.

#include <cstdint>
#include <optional>

namespace selvo::utils {

enum class MathClass : std::uint8_t {
  Normal,
  Alphabetic,
  Binary,
  Closing,
  Diacritic,
  Fence,
  GlyphPart,
  Large,
  Opening,
  Punctuation,
  Relation,
  Space,
  Unary,
  Vary,
  Special,
};

// None for a character that the data does not list.
std::optional<MathClass> default_math_class(char32_t c);

}  // namespace selvo::utils
