#pragma once
// A text item: one run of shaped glyphs from one font instance, at one size
// and paint, as text reaches a laid-out frame.

#include <cstdint>
#include <optional>
#include <vector>

#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/text/lang.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/arc.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// A byte range within the item's text. Offsets take 32 bits: a run longer
// than 64 KiB keeps the mapping from its glyphs to their characters, which
// the text extraction of the PDF depends on.
struct GlyphRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  std::uint32_t size() const { return end - start; }

  friend bool operator==(const GlyphRange&, const GlyphRange&) = default;
  friend void hash_into(utils::StableHasher& hasher, const GlyphRange& range) {
    hash_fields(hasher, range.start, range.end);
  }
};

// A document keeps one of these for every glyph it lays out, so the fields
// go widest first and no padding falls between them.
struct Glyph {
  Em x_advance;
  Em x_offset;  // from the pen position
  Em y_advance;  // zero for horizontal text
  Em y_offset;  // upwards
  // The source of the characters, and the byte offset within that span.
  syntax::Span span = syntax::Span::detached();
  // The characters the glyph shows (several for a ligature).
  GlyphRange range;
  std::uint32_t span_offset = 0;
  std::uint16_t id = 0;  // in the font

  friend bool operator==(const Glyph&, const Glyph&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Glyph& glyph) {
    hash_fields(hasher, glyph.id, glyph.x_advance, glyph.x_offset, glyph.y_advance, glyph.y_offset, glyph.range,
                glyph.span, glyph.span_offset);
  }
};
static_assert(sizeof(Glyph) <= 56, "a glyph's fields leave no room between them");

// The ink of an item in the frame's y-down orientation; see `TextItem::bbox`.
struct TextBox {
  Point min;
  Point max;

  friend bool operator==(const TextBox&, const TextBox&) = default;
};

// The stroke of a text item, held out of line and shared between copies:
// most text has none, and a stroke inline took half of every item's room.
class ItemStroke final {
 public:
  ItemStroke() = default;
  ItemStroke(std::nullopt_t) {}  // NOLINT: as an empty optional
  ItemStroke(FixedStroke stroke) : stroke_(utils::Arc<FixedStroke>::make(std::move(stroke))) {}  // NOLINT: as an optional
  ItemStroke(const std::optional<FixedStroke>& stroke) {  // NOLINT: as an optional
    if (stroke) stroke_ = utils::Arc<FixedStroke>::make(*stroke);
  }

  bool has_value() const { return static_cast<bool>(stroke_); }
  explicit operator bool() const { return has_value(); }
  const FixedStroke& operator*() const { return *stroke_; }
  const FixedStroke* operator->() const { return stroke_.get(); }
  operator std::optional<FixedStroke>() const {  // NOLINT: read as an optional
    return stroke_ ? std::optional<FixedStroke>(*stroke_) : std::nullopt;
  }

  friend bool operator==(const ItemStroke& a, const ItemStroke& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }

 private:
  utils::Arc<FixedStroke> stroke_;
};

struct TextItem {
  FontInstance font;
  Abs size;
  Paint fill;
  ItemStroke stroke;  // none for plain text
  Lang lang = Lang::english();
  std::optional<Region> region;
  Str text;
  std::vector<Glyph> glyphs;  // in drawing order

  // The sum of the advances at the size.
  Abs width() const;
  // The extent of the glyphs' ink: `min` holds the left end and the depth
  // below the baseline, `max` the right end and the negated height above it.
  // An item without ink gives min (+inf, -inf) and max (-inf, +inf).
  TextBox bbox() const;
  // The text a glyph shows.
  std::string_view text_of(const Glyph& glyph) const {
    return text.view().substr(glyph.range.start, glyph.range.size());
  }

  friend bool operator==(const TextItem&, const TextItem&) = default;
  friend void hash_into(utils::StableHasher& hasher, const TextItem& item);
};

// The range of bytes [start, end) of a text; an offset past 4 GiB is an
// internal fault, since no text run can be that long.
GlyphRange glyph_range(std::size_t start, std::size_t end);

}  // namespace selvo::library
