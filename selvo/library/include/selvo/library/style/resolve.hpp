#pragma once
// Text settings resolved against the whole style chain: the font size in
// force (the folded text size, scaled for the script levels of equations),
// the text direction in force, and what depends on them: em lengths made
// absolute and alignments settled on their axes.

#include <cstdint>
#include <string>

#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class StyleChain;

// The default text size: 11pt, no em part.
inline constexpr Length kDefaultTextSize = Length::from_abs(Abs::pt(11));

// Folds a text size set nearer to the content (`inner`, a + e) over one from
// enclosing styles (`outer`, a' + e'): a + e × a' with em part e × e', the
// inner size as a linear function of the outer one. A product or sum that
// is not finite becomes 0 and a negative absolute part 0, so that no font
// size is ever infinite, NaN or negative.
Length fold_text_size(const Length& inner, const Length& outer);

// ---- The math size of equations ------------------------------------------------

// The size level of the math at hand; stored in an internal field of the
// equation element by math layout.
enum class MathSize : std::uint8_t { ScriptScript = 0, Script = 1, Text = 2, Display = 3 };

// The sizes of the script and script-script levels, in percent of the text
// size; stored in an internal field of the equation element.
struct ScriptScale {
  std::int16_t script = 70;
  std::int16_t script_script = 50;

  friend bool operator==(const ScriptScale&, const ScriptScale&) = default;
};

// The internal fields of the equation element that hold them.
inline constexpr std::uint8_t kEquationMathSizeField = 6;
inline constexpr std::uint8_t kEquationScriptScaleField = 11;

std::string debug(MathSize size);
std::string debug(const ScriptScale& scale);
void hash_into(utils::StableHasher& hasher, const ScriptScale& scale);

// `size` at the math size level: scaled by the script or script-script
// percentage, unchanged at the text and display levels. A negative
// percentage counts as 0, and a product that is not finite becomes 0.
Abs scale_font_size(Abs size, MathSize level, const ScriptScale& scale);

// ---- Resolution against a chain ----------------------------------------------------

// The text size in force: every text size rule folded by `fold_text_size`,
// innermost first, then the default; its em part is always 0.
Length text_size_in(const StyleChain& chain);

// The font size in force: the text size scaled for the chain's math size.
Abs resolve_font_size(const StyleChain& chain);

// The text direction in force: the explicit one when set (and not auto),
// else the direction of the text language (English by default).
Dir resolve_text_dir(const StyleChain& chain);

// Zero without reading the chain when `em` is zero; else `em` at the font
// size in force.
Abs resolve(Em em, const StyleChain& chain);
// The absolute part plus the em part resolved against the chain.
Abs resolve(const Length& length, const StyleChain& chain);

// The alignment settled on both axes in the text direction in force.
Axes<SettledAlignment> resolve(Alignment align, const StyleChain& chain);

}  // namespace selvo::library
