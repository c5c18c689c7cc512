/*
 * Adds up advances, adjustability and fixed widths from a prepared paragraph to measure one
 * candidate line at a time, producing nothing that could be drawn. A breaker calls `build` with a
 * byte range and a break kind, then reads the sums back through `facts` and `width`. No
 * measurement depends on an earlier line, so candidates can be built in whatever order the breaker
 * tries them.
 */
#pragma once
// A stand-in for line building that measures a line straight from the
// prepared glyphs: the kept glyphs starting in the range with trailing
// spaces left out, fixed spacing and frames, and an estimated hyphen at a
// hyphenation point. Lines are justified unless they end at a forced
// break. The breaker tests and benchmarks use it.

#include <algorithm>
#include <cstddef>
#include <span>

#include "selvo/layout/inline/linebreak.hpp"

namespace selvo::layout::inline_::testing {

struct MeasuredLine {
  ByteRange range;
  BreakKind kind;
  LineFacts facts;
};

class MeasuringBuilder final {
 public:
  using Line = MeasuredLine;

  explicit MeasuringBuilder(const PreparedParagraph& paragraph)
      : paragraph_(paragraph), hyphen_(BreakCostSettings::of(*paragraph.settings).hyphen_width) {}

  Line build(ByteRange range, BreakKind kind, const Line*) {
    ++built;
    // Only the measured end moves back over spaces. The returned range keeps them, so the next
    // line can start exactly where this one ends.
    std::size_t end = range.end;
    while (end > range.start && paragraph_.text[end - 1] == ' ') --end;
    LineFacts facts;
    const auto [first, last] = paragraph_.items_in(range);
    for (std::size_t i = first; i < last; ++i) {
      const ItemEntry& entry = paragraph_.items[i];
      if (const ShapedText* run = entry.item.text()) {
        add_glyphs(*run, range.start, end, facts);
      } else if (const auto* spacing = std::get_if<collect::FixedSpacing>(&entry.item.v)) {
        if (entry.range.start < end) facts.width += spacing->amount;
        facts.negative_items = facts.negative_items || spacing->amount.to_raw() < 0;
      } else if (const auto* frame = std::get_if<collect::InlineFrame>(&entry.item.v)) {
        if (entry.range.start < end) facts.width += frame->frame.width();
      }
    }
    if (kind.is_hyphenation()) facts.width += hyphen_;
    facts.justify = paragraph_.settings->justify && !kind.is_forced();
    // Looks at the trimmed end, so "ab- " still counts as ending in a dash.
    facts.dash = kind.is_hyphenation() || (end > range.start && paragraph_.text[end - 1] == '-');
    return {range, kind, facts};
  }

  LineFacts facts(const Line& line) const { return line.facts; }
  Abs width(const Line& line) const { return line.facts.width; }

  std::size_t built = 0;

 private:
  static void add_glyphs(const ShapedText& run, std::size_t start, std::size_t end, LineFacts& facts) {
    std::span<const ShapedGlyph> glyphs = run.glyphs.kept();
    // Left-to-right glyphs come in text order, so a binary search finds the first and the loop can
    // stop early. Other runs do not ascend by start, so their glyphs are each checked against both
    // bounds.
    if (run.dir == Dir::LTR) {
      const auto from = std::lower_bound(glyphs.begin(), glyphs.end(), start,
                                         [](const ShapedGlyph& g, std::size_t at) { return g.range.start < at; });
      glyphs = glyphs.subspan(static_cast<std::size_t>(from - glyphs.begin()));
    }
    for (const ShapedGlyph& g : glyphs) {
      if (run.dir == Dir::LTR && g.range.start >= end) break;
      if (g.range.start < start || g.range.start >= end) continue;
      // Advances and room are in em: a 0.5 em letter at 10 pt adds 5 pt.
      const double size = g.font_size().to_raw();
      facts.width += Abs::raw(g.advance.get() * size);
      const GlyphAdjustability& room = run.glyphs.adjust(g);
      facts.stretch += Abs::raw((room.left_stretch.get() + room.right_stretch.get()) * size);
      facts.shrink += Abs::raw((room.left_shrink.get() + room.right_shrink.get()) * size);
      facts.justifiables += g.justifiable ? 1 : 0;
    }
  }

  // Held by reference, so the paragraph must outlive the builder.
  const PreparedParagraph& paragraph_;
  Abs hyphen_;
};

}  // namespace selvo::layout::inline_::testing
