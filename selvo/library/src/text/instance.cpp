// Font instances: construction at coordinates, edges and vertical advances.

#include "selvo/library/text/instance.hpp"

#include <hb.h>

#include <cmath>
#include <vector>

#include "selvo/utils/memo.hpp"
#include "sfnt.hpp"

namespace selvo::library {

namespace {

// Turns infinities and NaN, which a computed length can contain, into zero so that they do not
// reach layout.
Abs finite_or_zero(double raw) { return std::isfinite(raw) ? Abs::raw(raw) : Abs::zero(); }

}  // namespace

void FontInstance::FontRelease::operator()(hb_font_t* font) const { hb_font_destroy(font); }

// Memoised by font and coordinates. The cache is allocated once and not deleted, so it stays
// usable while static objects are destroyed at exit.
FontInstance FontInstance::build(const Font& font, const FontVariations& coordinates) {
  static auto& cache = *new utils::MemoCache<FontInstance>;
  return cache.call(utils::memo_key(font, coordinates), [&] {
    // The shaper's font reads the same face the `Font` parsed, whose bytes
    // the instance keeps alive through its `Font`.
    hb_font_t* made = hb_font_create(font.face());
    std::vector<hb_variation_t> settings;
    settings.reserve(coordinates.size());
    for (const AxisSetting& entry : coordinates.entries()) {
      settings.push_back({entry.tag.to_u32(), entry.value});
    }
    // Tags the face has no axis for are ignored by the shaper.
    if (!settings.empty()) {
      hb_font_set_variations(made, settings.data(), static_cast<unsigned>(settings.size()));
    }
    // Must come after the variations are set, because the shaper ignores changes to an immutable
    // font. The metrics below are then read from the font at its final coordinates.
    hb_font_make_immutable(made);
    std::unique_ptr<hb_font_t, FontRelease> owned(made);
    FontMetrics metrics = FontMetrics::from_ttf(made);
    return FontInstance(utils::Arc<Inner>::make(Inner{font, coordinates, std::move(metrics), std::move(owned)}));
  });
}

// A second cache in front of the one in build. This one is keyed by the request; build is keyed by
// the resulting coordinates, so different variants or sizes that resolve to the same coordinates
// meet there in one entry.
FontInstance instantiate(const Font& font, const FontVariant& variant,
                         const FontVariations& variations, Abs size) {
  static auto& cache = *new utils::MemoCache<FontInstance>;
  return cache.call(utils::memo_key(font, variant, size, variations), [&] {
    FontVariations coordinates =
        FontVariations::resolve(font.info().axes, variant, size).chain(variations).normalized();
    return FontInstance::build(font, coordinates);
  });
}

// A glyph with no area but a nonzero bearing still gets a box; nullopt means that the shaper has
// no extents or that they are all zero.
std::optional<GlyphBox> FontInstance::glyph_box(std::uint16_t glyph) const {
  hb_glyph_extents_t extents;
  if (!hb_font_get_glyph_extents(face(), glyph, &extents)) return std::nullopt;
  // The shaper reports a glyph without outline as an empty box at the
  // origin; such a glyph has no box.
  if (extents.width == 0 && extents.height == 0 && extents.x_bearing == 0 &&
      extents.y_bearing == 0) {
    return std::nullopt;
  }
  auto clamp16 = [](std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
  };
  GlyphBox box;
  box.x_min = clamp16(extents.x_bearing);
  box.y_max = clamp16(extents.y_bearing);
  // The sums are made in 64 bits because two 32-bit extents could overflow. Height is normally
  // negative, running down from the top: y_bearing 700 with height -710 gives y_min -10.
  box.x_max = clamp16(std::int64_t{extents.x_bearing} + extents.width);
  box.y_min = clamp16(std::int64_t{extents.y_bearing} + extents.height);
  return box;
}

std::optional<Em> FontInstance::y_advance(std::uint16_t glyph) const {
  hb_face_t* hb_face = hb_font_get_face(face());
  // Without `vmtx` the shaper would synthesise an advance from the
  // ascender and descender; the face has none of its own.
  if (!sfnt::has_table(hb_face, Tag::from_bytes("vmtx"))) return std::nullopt;
  // The range check comes before the shaper is asked, so an id the face does not have gives
  // nullopt and not some fallback advance.
  if (glyph >= hb_face_get_glyph_count(hb_face)) return std::nullopt;
  // The shaper's y axis points up, so a downward advance is negative.
  const std::int64_t advance = -std::int64_t{hb_font_get_glyph_v_advance(face(), glyph)};
  // A vertical advance in `vmtx` is an unsigned 16-bit number; a result outside that range is
  // treated as absent.
  if (advance < 0 || advance > 65535) return std::nullopt;
  return metrics().to_em(static_cast<double>(advance));
}

// Both results are distances from the baseline, the top one measured upward and the bottom one
// downward. A descender of -0.2 em at size 10 therefore gives a bottom edge of 2.
std::pair<Abs, Abs> FontInstance::edges(const TopEdge& top, const BottomEdge& bottom, Abs size,
                                        const EdgeBounds& bounds) const {
  const FontMetrics& m = metrics();
  // The outer optional tells whether the lookup was made, the inner one whether the glyph has a
  // box, so a glyph without a box is not looked up twice.
  std::optional<std::optional<GlyphBox>> box;  // computed once, by the first edge that needs it
  auto glyph_box_once = [&]() -> const std::optional<GlyphBox>& {
    // std::get throws unless the bounds hold a glyph id; both callers test for that first.
    if (!box) box = glyph_box(std::get<std::uint16_t>(bounds));
    return *box;
  };
  auto at_size = [&](Em em) { return em.at_size(size); };
  auto length = [&](const Length& l) { return finite_or_zero(l.abs.to_raw() + at_size(l.em).to_raw()); };

  Abs top_edge;
  if (const auto* given = std::get_if<Length>(&top)) {
    top_edge = length(*given);
  } else {
    switch (std::get<TopEdgeMetric>(top)) {
      case TopEdgeMetric::Ascender: top_edge = at_size(m.ascender); break;
      case TopEdgeMetric::CapHeight: top_edge = at_size(m.cap_height); break;
      case TopEdgeMetric::XHeight: top_edge = at_size(m.x_height); break;
      case TopEdgeMetric::Baseline: top_edge = Abs::zero(); break;
      case TopEdgeMetric::Bounds:
        if (std::holds_alternative<std::uint16_t>(bounds)) {
          const auto& found = glyph_box_once();
          top_edge = found ? at_size(m.to_em(found->y_max)) : Abs::zero();
        } else if (const auto* frame = std::get_if<EdgeFrame>(&bounds)) {
          // A frame of height 12 with its baseline at 9 gives a top edge of 9 and a bottom edge of
          // 3. Without a baseline it sits wholly above the line: 12 and 0.
          top_edge = frame->baseline.value_or(frame->height);
        }
        break;
    }
  }

  Abs bottom_edge;
  if (const auto* given = std::get_if<Length>(&bottom)) {
    // A given length counts upward from the baseline while the edge counts downward, hence the
    // sign: a length of 2 gives a bottom edge of -2.
    bottom_edge = finite_or_zero(-length(*given).to_raw());
  } else {
    switch (std::get<BottomEdgeMetric>(bottom)) {
      case BottomEdgeMetric::Baseline: bottom_edge = Abs::zero(); break;
      case BottomEdgeMetric::Descender: bottom_edge = -at_size(m.descender); break;
      case BottomEdgeMetric::Bounds:
        if (std::holds_alternative<std::uint16_t>(bounds)) {
          const auto& found = glyph_box_once();
          bottom_edge = found ? -at_size(m.to_em(found->y_min)) : Abs::zero();
        } else if (const auto* frame = std::get_if<EdgeFrame>(&bounds)) {
          bottom_edge = frame->height - frame->baseline.value_or(frame->height);
        }
        break;
    }
  }
  return {top_edge, bottom_edge};
}

// Made on the first call and kept in the metrics, so text that uses no mathematics does not pay
// for it.
const MathConstants& FontInstance::math() const {
  return metrics().math.get_or_init([&] { return MathConstants::make(*this); });
}

}  // namespace selvo::library
