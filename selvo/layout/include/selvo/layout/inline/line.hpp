#pragma once
// Line building: the items of a prepared paragraph that fall into a byte
// range, in visual order, with the runs the range cuts reshaped, hyphens
// where the break or the language asks for them, weak spacing removed at
// both ends and CJK punctuation and spacing tightened at the edges, and
// the line's natural width.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "selvo/layout/inline/linebreak.hpp"
#include "selvo/layout/inline/prepare.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/introspection/locator.hpp"

namespace selvo::layout::inline_::line {

// Orders a line's items logically: a paragraph item's index plus 1; 0 for
// a hyphen repeated at the line start; the largest value for a hyphen
// appended at the end.
using LogicalIndex = std::size_t;

enum class Dash : std::uint8_t { Soft, Hard, Other };

// An item of a line: one of the paragraph's, used unchanged, or one the
// line owns (a cut or trimmed run, a hyphen, an empty fallback run).
class ItemEntry final {
 public:
  static ItemEntry borrowed(const collect::Item& item);
  static ItemEntry owned(collect::Item item);

  const collect::Item& item() const { return owned_ ? *owned_ : *borrowed_; }
  bool is_owned() const { return owned_ != nullptr; }
  // The entry's text run, changeable: a borrowed run is copied first (its
  // glyphs stay shared until one changes). Null for other items.
  ShapedText* text_mut();

 private:
  const collect::Item* borrowed_ = nullptr;
  std::unique_ptr<collect::Item> owned_;
};

struct LineItem {
  LogicalIndex index = 0;
  ItemEntry entry;
};

class Line final {
 public:
  std::vector<LineItem> items;  // visual order, left to right
  Abs width;
  bool justify = false;
  std::optional<Dash> dash;

  // The first and the last item that is not an introspection tag.
  const LineItem* first_non_tag() const;
  LineItem* first_non_tag();
  const LineItem* last_non_tag() const;
  LineItem* last_non_tag();
};

// Builds the line over `range` (character boundaries of the paragraph
// text) ending at a break of `kind`, after `previous` (none for the first
// line). Never fails.
Line build_line(const Tracked<World>& world, const PreparedParagraph& paragraph, ByteRange range, BreakKind kind,
                const Line* previous);

// Whether the line `build_line` would build over `range` (ending at a
// break of `kind`, after `previous`) surely fits into `available`, told
// without building it: only for a line of ASCII text ending at a plain
// opportunity, after no hard hyphen, outside mixed directions, whose runs
// it cuts where their glyphs may be split. The natural width is then the
// advances of glyphs borrowed from the paragraph's runs and the widths of
// its other items, and this bounds their sum from above (every negative
// term and every glyph the trimming drops left out, the rounding of any
// order of adding them allowed for). False whenever it cannot tell.
// `sums`, when given, keeps what was added up for the last candidate asked
// about, which the next one from the same start goes on from: the greedy
// breaker asks about each longer candidate in turn.
struct FitSums {
  std::size_t start = 0;
  std::size_t end = 0;
  bool valid = false;
  std::size_t next_item = 0;  // the item to go on at
  std::optional<std::size_t> glyph;  // in its kept glyphs, where the last one stopped
  double positive = 0;
  double negative = 0;  // as a magnitude
};
bool surely_fits(const PreparedParagraph& paragraph, ByteRange range, BreakKind kind, const Line* previous,
                 Abs available, FitSums* sums = nullptr);

// What the breakers read of a built line.
LineFacts facts(const Line& line);

// Drops the line's items and gives the room of their list to the next
// line built on this thread.
void recycle_items(Line& line);

// The line's frame, `width` wide (finite): the space left distributed
// (shrinking, stretching, extra space on justifiable glyphs, or shares of
// fractional spacing), punctuation hanging into the margins, fractionally
// sized boxes laid out, every item's frame placed left to right in logical
// order, and the line aligned. Fails only when a box's layout fails.
library::DiagResult<Frame> commit(library::Engine& engine, const PreparedParagraph& paragraph, Abs width,
                                  Abs full_height, library::SplitLocator& locator, const Line& line);

// How much of a glyph's advance the character may hang into the margin.
double overhang_ratio(char32_t c);

// The breakers' line builder over `build_line`.
class Builder final {
 public:
  using Line = line::Line;

  Builder(const Tracked<World>& world, const PreparedParagraph& paragraph) : world_(world), paragraph_(paragraph) {}

  Line build(ByteRange range, BreakKind kind, const Line* previous) {
    return build_line(world_, paragraph_, range, kind, previous);
  }
  LineFacts facts(const Line& line) const { return line::facts(line); }
  Abs width(const Line& line) const { return line.width; }
  bool surely_fits(ByteRange range, BreakKind kind, const Line* previous, Abs available) const {
    return line::surely_fits(paragraph_, range, kind, previous, available, &sums_);
  }

 private:
  const Tracked<World>& world_;
  const PreparedParagraph& paragraph_;
  mutable FitSums sums_;
};

}  // namespace selvo::layout::inline_::line
