#pragma once
// A font at one set of variation coordinates, with the metrics read there:
// what shaping, measuring, math layout and PDF export work with.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/text/edges.hpp"
#include "selvo/library/text/font.hpp"
#include "selvo/library/text/metrics.hpp"
#include "selvo/library/text/tag.hpp"
#include "selvo/utils/arc.hpp"

struct hb_font_t;

namespace selvo::library {

// What a `Bounds` edge measures: nothing, one glyph of the instance, or a
// laid-out frame given by its height and optional baseline.
struct EdgeFrame {
  Abs height;
  std::optional<Abs> baseline;
};
using EdgeBounds = std::variant<std::monostate, std::uint16_t, EdgeFrame>;

// A glyph's outline box in font units.
struct GlyphBox {
  std::int16_t x_min = 0;
  std::int16_t y_min = 0;
  std::int16_t x_max = 0;
  std::int16_t y_max = 0;
  friend bool operator==(const GlyphBox&, const GlyphBox&) = default;
};

class FontInstance final {
 public:
  // The memoised constructor over normalized coordinates.
  static FontInstance build(const Font& font, const FontVariations& coordinates);

  const Font& font() const { return inner_->font; }
  // Sorted by tag, one entry per tag; may name axes the face lacks.
  const FontVariations& coordinates() const { return inner_->coordinates; }
  const FontMetrics& metrics() const { return inner_->metrics; }
  // The shaper's font with the coordinates applied; its scale is the units
  // per em, so it answers in font units.
  hb_font_t* face() const { return inner_->face.get(); }

  // The distance of the text's top edge above and its bottom edge below
  // the baseline at `size`.
  std::pair<Abs, Abs> edges(const TopEdge& top, const BottomEdge& bottom, Abs size,
                            const EdgeBounds& bounds) const;
  // The glyph's vertical advance; none without `vmtx`, for a glyph past the
  // glyph count, or when the advance is out of range.
  std::optional<Em> y_advance(std::uint16_t glyph) const;
  // The glyph's outline box at the coordinates; none for a glyph without
  // outline.
  std::optional<GlyphBox> glyph_box(std::uint16_t glyph) const;
  // The math constants, computed on the first request.
  const MathConstants& math() const;

  // Equal bytes, index and coordinates (values as floats, so NaN differs).
  friend bool operator==(const FontInstance& a, const FontInstance& b) {
    return same(a.inner_, b.inner_) ||
           (a.font() == b.font() && a.coordinates() == b.coordinates());
  }
  friend void hash_into(utils::StableHasher& hasher, const FontInstance& instance) {
    hash_fields(hasher, instance.font(), instance.coordinates());
  }

 private:
  struct FontRelease {
    void operator()(hb_font_t* font) const;
  };
  struct Inner {
    Font font;
    FontVariations coordinates;
    FontMetrics metrics;
    std::unique_ptr<hb_font_t, FontRelease> face;
  };
  explicit FontInstance(utils::Arc<Inner> inner) : inner_(std::move(inner)) {}

  // One word: every text item and shaped glyph holds an instance.
  utils::Arc<Inner> inner_;
};

// The instance of `font` for a variant, explicit variations and a text
// size: the automatic axis values, then the explicit ones, normalized.
// Memoised.
FontInstance instantiate(const Font& font, const FontVariant& variant,
                         const FontVariations& variations, Abs size);

}  // namespace selvo::library
