#pragma once
// Math glyphs: shaping a short text with the math fonts of a style chain
// (with fallback and notdef glyphs), measuring it with the font's MATH
// data, and stretching it with the font's variants and assemblies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "math/fragment.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/math/ir/item.hpp"
#include "selvo/library/text/shaping.hpp"

namespace selvo::layout::math {

using library::Engine;
using library::Span;
using library::math::ir::StretchRequest;
using library::text::ShapingFeature;

// The most repetitions of each extender an assembly takes: a goal out of
// reach of a font's parts must not build an unbounded run.
inline constexpr std::size_t kMaxAssemblyRepeats = 1024;

// The class a lone character gets in math (the Unicode data with math
// mode's overrides), Normal when it has none.
MathClass char_math_class(char32_t c);

// The glyph fragment of `text` shaped with the chain's math fonts; none when
// no font at all could be found. Memoised; the glyphs' spans are detached.
std::optional<GlyphFragment> shape_glyph(Engine& engine, const StyleChain& styles,
                                         std::span<const ShapingFeature> features,
                                         std::string_view text, MathClass math_class,
                                         MathSize size);

// The same over the world alone, for memoised callers that track only it.
std::optional<GlyphFragment> shape_glyph_in(const library::Tracked<library::World>& world, const StyleChain& styles,
                                            std::span<const ShapingFeature> features, std::string_view text,
                                            MathClass math_class, MathSize size);
// Feeds a feature list into a cache key.
void hash_shaping_features(utils::StableHasher& hasher, std::span<const ShapingFeature> features);

// One character with its own class at the chain's math size, its glyphs
// spanned by `span`.
std::optional<GlyphFragment> glyph_for_char(Engine& engine, const StyleChain& styles, char32_t c,
                                            Span span);

// The glyph of a glyph item grown by its requests, shaped with the chain's
// features and then `extra`; none when no font could be found. Warns of
// font defects at `span`.
std::optional<GlyphFragment> glyph_stretch(Engine& engine, std::string_view text,
                                           std::span<const ShapingFeature> extra,
                                           const std::optional<StretchRequest>& horizontal,
                                           const std::optional<StretchRequest>& vertical,
                                           const StyleChain& styles, Span span, MathSize size,
                                           MathClass math_class);

// ---- Assemblies, as plain numbers in em --------------------------------------------

struct AssemblyPart {
  std::uint16_t glyph = 0;
  double start_connector = 0;
  double end_connector = 0;
  double full_advance = 0;
  bool extender = false;
};

struct AssemblyPlan {
  // The emitted parts' glyphs and advances along the axis.
  std::vector<std::pair<std::uint16_t, double>> glyphs;
  double length = 0;
  std::size_t repeats = 0;
  // Two neighbouring parts overlap by less than the font's minimum.
  bool thin_overlap = false;
};

// The parts repeated and overlapped so that their length reaches `goal`
// when the slack allows, with at most `kMaxAssemblyRepeats` repetitions of
// each extender. None for an assembly without parts: such a font keeps the
// glyph it had.
std::optional<AssemblyPlan> plan_assembly(std::span<const AssemblyPart> parts, double min_overlap,
                                          double goal);

}  // namespace selvo::layout::math
