#include "selvo/library/text/item.hpp"

#include <limits>
#include <string>

#include "selvo/library/visualize/shape.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

GlyphRange glyph_range(std::size_t start, std::size_t end) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (start > end || end > kMax) {
    utils::fault("glyph range " + std::to_string(start) + ".." + std::to_string(end) + " out of bounds");
  }
  return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

Abs TextItem::width() const {
  Em sum;
  for (const Glyph& glyph : glyphs) sum += glyph.x_advance;
  return sum.at_size(size);
}

TextBox TextItem::bbox() const {
  Point min{Abs::inf(), Abs::inf()};
  Point max{-Abs::inf(), -Abs::inf()};
  Point cursor;
  const double units_per_em = font.metrics().units_per_em;
  for (const Glyph& glyph : glyphs) {
    const Point advance{glyph.x_advance.at_size(size), glyph.y_advance.at_size(size)};
    if (const auto box = font.glyph_box(glyph.id)) {
      const Point pos = cursor + Point{glyph.x_offset.at_size(size), glyph.y_offset.at_size(size)};
      const auto at = [&](double units) { return Em(units / units_per_em).at_size(size); };
      const Point a = pos + Point{at(box->x_min), at(box->y_min)};
      const Point b = pos + Point{at(box->x_max), at(box->y_max)};
      min = min.min(a).min(b);
      max = max.max(a).max(b);
    }
    cursor += advance;
  }
  return {{min.x, -min.y}, {max.x, -max.y}};
}

void hash_into(utils::StableHasher& hasher, const TextItem& item) {
  hash_fields(hasher, item.font, item.size, item.fill);
  hash_into(hasher, item.stroke.has_value());
  if (item.stroke) hash_into(hasher, *item.stroke);
  hash_fields(hasher, item.lang, item.region, item.text, item.glyphs);
}

}  // namespace selvo::library
