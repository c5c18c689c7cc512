#include "selvo/library/text/item.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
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

namespace {

bool is_positive_zero(Em value) { return std::bit_cast<std::uint64_t>(value.get()) == 0; }

}  // namespace

GlyphList::GlyphList(std::initializer_list<Glyph> glyphs) : GlyphList(std::vector<Glyph>(glyphs)) {}

GlyphList::GlyphList(const std::vector<Glyph>& glyphs) { store(glyphs); }

void GlyphList::push_back(const Glyph& glyph) {
  if (records_.size() >= std::numeric_limits<std::uint32_t>::max()) utils::fault("a text item of 4 billion glyphs");
  const auto index = static_cast<std::uint32_t>(records_.size());
  Record record{glyph.id, 0, 0, 0};
  // The advance in whole units, when reading them back gives the same bits.
  std::optional<std::int16_t> units;
  const double advance = glyph.x_advance.get();
  if (is_positive_zero(glyph.x_advance)) {
    units = 0;
  } else if (units_per_em_ > 0 && std::isfinite(advance)) {
    const double whole = std::nearbyint(advance * units_per_em_);
    if (whole > kWide && whole <= std::numeric_limits<std::int16_t>::max() && whole != 0) {
      const auto candidate = static_cast<std::int16_t>(whole);
      if (std::bit_cast<std::uint64_t>(candidate / units_per_em_) == std::bit_cast<std::uint64_t>(advance)) {
        units = candidate;
      }
    }
  }
  const bool kept_start = index % kStartEvery == 0;
  const std::int64_t step = std::int64_t{glyph.range.start} - std::int64_t{last_start_};
  const bool narrow = units && glyph.range.end >= glyph.range.start &&
                      glyph.range.size() <= std::numeric_limits<std::uint16_t>::max() &&
                      (kept_start || (step >= std::numeric_limits<std::int16_t>::min() &&
                                      step <= std::numeric_limits<std::int16_t>::max())) &&
                      is_positive_zero(glyph.x_offset) && is_positive_zero(glyph.y_advance) &&
                      is_positive_zero(glyph.y_offset);
  if (narrow) {
    record.advance = *units;
    record.size = static_cast<std::uint16_t>(glyph.range.size());
    record.step = kept_start ? std::int16_t{0} : static_cast<std::int16_t>(step);
  } else {
    record.advance = kWide;
    wide_.push_back({index, glyph.range.start, glyph.range.end, glyph.x_advance, glyph.x_offset, glyph.y_advance,
                     glyph.y_offset});
  }
  if (kept_start) starts_.push_back(glyph.range.start);
  records_.push_back(record);
  last_start_ = glyph.range.start;
  const std::int64_t delta = std::int64_t{glyph.span_offset} - std::int64_t{glyph.range.start};
  if (spans_.empty() || spans_.back().span != glyph.span || spans_.back().delta != delta) {
    spans_.push_back({index, glyph.span, delta});
  }
}

std::uint32_t GlyphList::next_start(std::size_t index, std::uint32_t previous, std::size_t& wide) const {
  const Record& record = records_[index];
  if (record.advance == kWide) {
    while (wide_[wide].index < index) ++wide;
    return wide_[wide].start;
  }
  if (index % kStartEvery == 0) return starts_[index / kStartEvery];
  return static_cast<std::uint32_t>(std::int64_t{previous} + record.step);
}

Glyph GlyphList::read(std::size_t index, std::uint32_t start, std::size_t stretch, std::size_t wide) const {
  const Record& record = records_[index];
  Glyph glyph;
  glyph.id = record.id;
  glyph.range.start = start;
  if (record.advance != kWide) {
    glyph.range.end = start + record.size;
    glyph.x_advance = Em(record.advance == 0 ? 0.0 : record.advance / units_per_em_);
  } else {
    const Wide& entry = wide_[wide];
    glyph.range.end = entry.end;
    glyph.x_advance = entry.x_advance;
    glyph.x_offset = entry.x_offset;
    glyph.y_advance = entry.y_advance;
    glyph.y_offset = entry.y_offset;
  }
  const SpanStretch& source = spans_[stretch];
  glyph.span = source.span;
  glyph.span_offset = static_cast<std::uint32_t>(std::int64_t{start} + source.delta);
  return glyph;
}

std::size_t GlyphList::stretch_of(std::size_t index) const {
  const auto after = std::upper_bound(spans_.begin(), spans_.end(), index,
                                      [](std::size_t i, const SpanStretch& stretch) { return i < stretch.first; });
  return static_cast<std::size_t>(after - spans_.begin()) - 1;
}

std::size_t GlyphList::wide_of(std::size_t index) const {
  const auto found = std::lower_bound(wide_.begin(), wide_.end(), index,
                                      [](const Wide& entry, std::size_t i) { return entry.index < i; });
  return static_cast<std::size_t>(found - wide_.begin());
}

const Glyph GlyphList::operator[](std::size_t index) const {
  if (index >= records_.size()) utils::fault("a glyph past the end of its text item");
  // From the last kept start, step by step.
  const std::size_t from = index - index % kStartEvery;
  std::size_t wide = wide_of(from);
  std::uint32_t start = next_start(from, 0, wide);
  for (std::size_t i = from + 1; i <= index; ++i) start = next_start(i, start, wide);
  return read(index, start, stretch_of(index), wide);
}

const Glyph GlyphList::Iterator::operator*() const { return list_->read(index_, start_, stretch_, wide_); }

GlyphList::Iterator& GlyphList::Iterator::operator++() {
  ++index_;
  const GlyphList& list = *list_;
  if (index_ >= list.size()) return *this;
  while (stretch_ + 1 < list.spans_.size() && list.spans_[stretch_ + 1].first <= index_) ++stretch_;
  start_ = list.next_start(index_, start_, wide_);
  return *this;
}

void GlyphList::set(std::size_t index, const Glyph& glyph) {
  std::vector<Glyph> glyphs = to_vector();
  if (index >= glyphs.size()) utils::fault("a glyph past the end of its text item");
  glyphs[index] = glyph;
  store(glyphs);
}

void GlyphList::store(const std::vector<Glyph>& glyphs) {
  GlyphList stored(units_per_em_);
  stored.reserve(glyphs.size());
  for (const Glyph& glyph : glyphs) stored.push_back(glyph);
  *this = std::move(stored);
}

std::vector<Glyph> GlyphList::to_vector() const { return {begin(), end()}; }

bool operator==(const GlyphList& a, const GlyphList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void hash_into(utils::StableHasher& hasher, const GlyphList& list) {
  hasher.write_usize(list.size());
  for (const Glyph& glyph : list) hash_into(hasher, glyph);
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
