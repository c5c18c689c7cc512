// Shaping of math glyphs: the families, the fallback and notdef glyphs,
// and the memoised fragment with its MATH metrics.

#include "math/glyph.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "selvo/layout/inline/shaping.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/style/chain_hash.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/library/text/settings.hpp"
#include "selvo/library/text/shaping.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::math {

using library::Em;
using library::FontFamily;
using library::FontInstance;
using library::Tracked;
using library::World;
namespace utf8 = utils::utf8;

namespace {

// Turns a short text into a math glyph fragment by trying font candidates in order and keeping the
// first that shapes the text without a missing glyph. A ShapeContext carries the style settings
// into that search and the chosen font and its glyphs out of it, so its settings must be filled in
// before the search starts. The result is wrapped in a text run, given its style data and then
// measured. The public entry points go through a memo cache keyed by the inputs, and source spans
// are written on the result only after the cache has answered.
double upem_of(const FontInstance& font) {
  return static_cast<double>(hb_face_get_upem(hb_font_get_face(font.face())));
}

// Keeps glyph advances and offsets finite: a quotient that comes out infinite or NaN counts as 0.
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// ---- Shaping ---------------------------------------------------------------------------

struct ShapeContext {
  ShapeContext(const Tracked<World>& world, const library::FontBook& book) : world(world), book(book) {}

  // Both references are borrowed, so the context must not outlive the world handle or the font
  // book it was built from.
  const Tracked<World>& world;
  const library::FontBook& book;
  // Holds just the fonts shaped without a coverage restriction. Its first entry is the model for
  // the fallback search and the font that supplies notdef glyphs.
  std::vector<FontInstance> tried;
  std::string language;
  std::vector<library::Glyph> glyphs;
  std::vector<ShapingFeature> features;
  library::FontVariations variations;
  // Set together with `glyphs`; while it is unset, no candidate has succeeded.
  std::optional<FontInstance> font;
  Abs size;
  library::FontVariant variant;
  bool fallback = true;
};

// Compares instances, not family names or book indices, so two families that lead to an equal
// instance are not both shaped.
bool was_tried(const ShapeContext& ctx, const FontInstance& instance) {
  return std::any_of(ctx.tried.begin(), ctx.tried.end(),
                     [&](const FontInstance& other) { return other == instance; });
}

// Each candidate is instantiated with the same variant, variations and size from the context,
// which is what makes the comparison in `was_tried` meaningful. None when the world does not
// deliver the font.
std::optional<FontInstance> load_instance(ShapeContext& ctx, std::size_t index) {
  const std::optional<library::Font> font = ctx.world.font(index);
  if (!font) return std::nullopt;
  return library::instantiate(*font, ctx.variant, ctx.variations, ctx.size);
}

// Shapes the text with one font; false (and nothing kept) when a glyph is
// missing or the family's coverage does not admit the text.
bool shape_with(ShapeContext& ctx, const FontInstance& font, const std::optional<library::Covers>& covers,
                std::string_view text) {
  // A font limited by a coverage stays out of the list: it may refuse this text under one family
  // and still be taken under another without that limit, or as the fallback. It also never becomes
  // the notdef font by this route.
  if (!covers) ctx.tried.push_back(font);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  // Direction, script and language must agree with the ones the shape plan is fetched for below;
  // change them in both places.
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, HB_SCRIPT_MATH);
  hb_buffer_set_language(buffer, hb_language_from_string(ctx.language.data(), static_cast<int>(ctx.language.size())));
  // The same four-letter tag that HB_SCRIPT_MATH stands for.
  const library::Tag script = library::Tag::from_u32(HB_TAG('Z', 'm', 't', 'h'));
  const std::shared_ptr<const inline_::ShapePlan> plan =
      inline_::shape_plan_for(font, library::Dir::LTR, script, ctx.language, ctx.features);
  std::vector<hb_feature_t> hb;
  hb.reserve(ctx.features.size());
  for (const ShapingFeature& f : ctx.features) hb.push_back({f.tag, f.value, f.start, f.end});
  hb_shape_plan_execute(plan->get(), font.face(), buffer, hb.data(), static_cast<unsigned>(hb.size()));

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  // After shaping, `codepoint` holds a glyph id, and id 0 is notdef. One such glyph among several
  // rejects the whole text, and so does an empty result.
  bool usable = count > 0;
  for (unsigned i = 0; usable && i < count; ++i) usable = infos[i].codepoint != 0;
  if (usable && covers) usable = covers->as_regex().is_match(text);
  if (usable) {
    const double upem = upem_of(font);
    // Each glyph gets the range of the whole text rather than of its own cluster, with the end
    // capped at 65535. Three glyphs from a 3-byte text all carry 0 to 3.
    const library::GlyphRange range = library::glyph_range(0, std::min<std::size_t>(text.size(), 65535));
    for (unsigned i = 0; i < count; ++i) {
      library::Glyph glyph;
      glyph.id = static_cast<std::uint16_t>(infos[i].codepoint);
      // From font units to em: an advance of 500 in a font with 1000 units per em becomes 0.5.
      glyph.x_advance = Em(finite_or_zero(positions[i].x_advance / upem));
      glyph.x_offset = Em(finite_or_zero(positions[i].x_offset / upem));
      glyph.y_advance = Em(finite_or_zero(positions[i].y_advance / upem));
      glyph.y_offset = Em(finite_or_zero(positions[i].y_offset / upem));
      glyph.range = range;
      ctx.glyphs.push_back(glyph);
    }
    // Glyphs and font are stored only on success, so a failed attempt leaves nothing to clear
    // before the next font.
    ctx.font = font;
  }
  // Reached on success and on failure alike; an early return added above would leak the buffer.
  hb_buffer_destroy(buffer);
  return usable;
}

// The families in order, then the book's fallback, then notdef glyphs in
// the first font tried.
void shape_math_glyph(ShapeContext& ctx, std::string_view text, const library::text::Families& families) {
  for (const FontFamily& family : families) {
    const std::optional<std::size_t> index = ctx.book.select(family.name.view(), ctx.variant);
    if (!index) continue;
    const std::optional<FontInstance> font = load_instance(ctx, *index);
    if (!font || was_tried(ctx, *font)) continue;
    if (shape_with(ctx, *font, family.covers, text)) return;
  }
  if (ctx.fallback) {
    // The first unrestricted font tried guides the choice of a similar one; without such a font
    // the search gets no model.
    const library::FontInfo* like = ctx.tried.empty() ? nullptr : &ctx.tried.front().font().info();
    if (const std::optional<std::size_t> index = ctx.book.select_fallback(like, ctx.variant, text)) {
      const std::optional<FontInstance> font = load_instance(ctx, *index);
      // Passing no coverage puts the fallback font on the tried list. If it also lacks a glyph and
      // no family font was listed, it becomes the notdef font below.
      if (font && !was_tried(ctx, *font) && shape_with(ctx, *font, std::nullopt, text)) return;
    }
  }
  // Leaves `ctx.font` unset, which the caller turns into an empty result.
  if (ctx.tried.empty()) return;
  const FontInstance& first = ctx.tried.front();
  const Em advance(finite_or_zero(hb_font_get_glyph_h_advance(first.face(), 0) / upem_of(first)));
  const library::GlyphRange range = library::glyph_range(0, std::min<std::size_t>(text.size(), 65535));
  // One notdef glyph per code point, not per byte: `utf8::next` moves `at` forward, so the loop
  // has no step of its own. A 1-byte and a 3-byte character give two glyphs, both with the range 0
  // to 4.
  for (std::size_t at = 0; at < text.size();) {
    utf8::next(text, at);
    library::Glyph glyph;
    glyph.id = 0;
    glyph.x_advance = advance;
    glyph.range = range;
    ctx.glyphs.push_back(glyph);
  }
  ctx.font = first;
}

std::optional<GlyphFragment> shape_uncached(const Tracked<World>& world, const StyleChain& styles,
                                            std::span<const ShapingFeature> features, std::string_view text,
                                            MathClass math_class, MathSize size) {
  // The context refers to the book obtained here, so `book` has to stay alive until shaping is
  // done.
  const auto book = world.font_book();
  if (!book) utils::fault("the world has no font book");
  ShapeContext ctx(world, book->get());
  ctx.variant = library::text::variant(styles);
  ctx.language = library::text::language(styles);
  ctx.fallback = library::get_text_fallback(styles);
  ctx.size = library::get_text_size(styles).resolve(styles);
  ctx.variations = library::get_text_variations(styles);
  ctx.features.assign(features.begin(), features.end());
  // The text's families, then the math fallback families.
  shape_math_glyph(ctx, text, library::math::families(styles));
  // Also guarantees the first glyph that `refresh_metrics` measures.
  if (!ctx.font || ctx.glyphs.empty()) return std::nullopt;

  std::optional<library::FixedStroke> stroke;
  // Parts of the stroke that the styles leave open are filled from a default FixedStroke.
  if (const auto given = library::get_text_stroke(styles)) {
    stroke = library::unwrap_or(library::resolve(*given, ctx.size), library::FixedStroke{});
  }
  // Moves the glyphs out of the context, which must not be used for shaping after this.
  GlyphFragment glyph(TextItem{*ctx.font, ctx.size, library::get_text_fill(styles), stroke,
                               library::get_text_lang(styles), library::get_text_region(styles),
                               library::Str(text), std::move(ctx.glyphs)});
  glyph.baseline_shift = finite_abs(library::get_text_baseline(styles).resolve(
                                        library::resolve_font_size(styles)).to_raw());
  glyph.markers = FrameMarkers::get_in(styles);
  glyph.style_level = size;
  glyph.math_class = math_class;
  glyph.refresh_metrics();
  return glyph;
}

}  // namespace

std::optional<GlyphFragment> shape_glyph_in(const Tracked<World>& world, const StyleChain& styles,
                                            std::span<const ShapingFeature> features, std::string_view text,
                                            MathClass math_class, MathSize size) {
  // Allocated once and deliberately not destroyed, so no destructor runs for it at program exit.
  static auto& cache = *new utils::MemoCache<std::optional<GlyphFragment>, Tracked<World>>;
  utils::StableHasher hasher;
  // The key must cover whatever `shape_uncached` reads besides the world, which is handed to the
  // cache separately. A new parameter left out of the key would let calls with different values
  // share one result.
  utils::hash_fields(hasher, std::string(text), library::chain_hash(styles), static_cast<std::uint8_t>(math_class),
                     static_cast<std::uint8_t>(size));
  hash_shaping_features(hasher, features);
  return cache.call(
      hasher.finish128(),
      [&](Tracked<World> inner) { return shape_uncached(inner, styles, features, text, math_class, size); },
      world);
}

MathClass char_math_class(char32_t c) { return utils::default_math_class(c).value_or(MathClass::Normal); }

std::optional<GlyphFragment> shape_glyph(Engine& engine, const StyleChain& styles,
                                         std::span<const ShapingFeature> features, std::string_view text,
                                         MathClass math_class, MathSize size) {
  return shape_glyph_in(engine.world, styles, features, text, math_class, size);
}

std::optional<GlyphFragment> glyph_for_char(Engine& engine, const StyleChain& styles, char32_t c, Span span) {
  const MathSize size = styles.get(library::math::EquationElem::elem(), library::kEquationMathSizeField,
                                   MathSize::Text);
  const std::vector<ShapingFeature> features = library::text::features(styles);
  std::optional<GlyphFragment> glyph =
      shape_glyph(engine, styles, features, utf8::encode(c), char_math_class(c), size);
  if (!glyph) return std::nullopt;
  // The span is not part of the cache key, so the same character in the same style can share one
  // cached shape wherever it occurs. It is therefore set here, on this caller's own result.
  glyph->run.glyphs.update([span](library::Glyph& g) {
    g.span = span;
    g.span_offset = 0;
  });
  return glyph;
}

void hash_shaping_features(utils::StableHasher& hasher, std::span<const ShapingFeature> features) {
  // The count goes first so that the end of the list is unambiguous against whatever is hashed
  // after it.
  hasher.write_usize(features.size());
  for (const ShapingFeature& f : features) utils::hash_fields(hasher, f.tag, f.value, f.start, f.end);
}

}  // namespace selvo::layout::math
