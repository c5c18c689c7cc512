// Math tables, the grid behind matrices, vectors and case distinctions:
// cramped cells at least as tall as a parenthesis, columns aligned at their
// alignment points or by the table's alignment, and augmentation lines.

#include <algorithm>
#include <utility>
#include <vector>

#include "math/constructs.hpp"
#include "math/glyph.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::math {

namespace {

using library::math::EquationElem;

// Cells are kept by column until the whole table is measured, because a column's segment widths
// and a row's height both depend on cells laid out later.
struct CellLayout {
  std::vector<Fragments> segments;
  Extents extents;
};

// The anchor of a cell's first segment: the resolver's alternation, 2 for
// segments that alternately end and start at their points (matrices and
// vectors), 1 for the same starting at the point, 0 for segments that each
// start at their point (case distinctions: the branches' conditions line
// up on the left, as their values do).
SegmentAnchor first_anchor(std::uint8_t alternation) {
  switch (alternation) {
    case 1: return SegmentAnchor::StartAtPoint;
    case 2: return SegmentAnchor::EndAtPoint;
    default: return SegmentAnchor::StartEachAtPoint;
  }
}

// Offsets counted from the end made positive.
std::vector<std::size_t> line_offsets(const library::AugmentOffsets& offsets, std::size_t count) {
  std::vector<std::size_t> out;
  for (const std::int64_t offset : offsets.items()) {
    const std::int64_t at = offset < 0 ? offset + static_cast<std::int64_t>(count) : offset;
    if (at < 0 || at > static_cast<std::int64_t>(count)) utils::fault("an augmentation line outside its matrix");
    out.push_back(static_cast<std::size_t>(at));
  }
  return out;
}

bool has_offset(const std::vector<std::size_t>& offsets, std::size_t at) {
  return std::find(offsets.begin(), offsets.end(), at) != offsets.end();
}

}  // namespace

DiagResult<void> table_layout(MathLayoutState& ctx, ir::TableRecord& table, const Component& c,
                              const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math table layout", c.props.span.number());
  // An empty table still pushes a box, of zero size. The return also guards the code below, which
  // reads the first row and subtracts one from the number of rows.
  if (table.cells.empty() || table.cells.front().empty()) {
    ctx.push(MathBox::from_frame(c.props.size, c.props.math_class, styles, Frame::soft(Size{})));
    return {};
  }
  const std::size_t rows = table.cells.size();
  const std::size_t columns = table.cells.front().size();
  const Size base = ctx.base_region().size;
  // A relative gap is taken from the base region, not from the table's own size, which is still
  // unknown here.
  const Abs gx = table.column_gap.abs + finite_abs(table.column_gap.ratio.get() * base.x.to_raw());
  const Abs gy = table.row_gap.abs + finite_abs(table.row_gap.ratio.get() * base.y.to_raw());

  library::FixedStroke stroke;
  stroke.paint = library::get_text_fill(styles);
  // The default line is a twentieth of the font size thick, so 0.5pt at 10pt. A custom stroke
  // takes from this default whatever it leaves unset.
  stroke.thickness = finite_abs(library::resolve_font_size(styles).to_raw() * 0.05);
  stroke.cap = library::LineCap::Square;
  std::vector<std::size_t> hlines;
  std::vector<std::size_t> vlines;
  if (table.augment) {
    if (const auto& given = table.augment->stroke.custom()) {
      stroke = library::unwrap_or(library::resolve(*given, library::resolve_font_size(styles)), stroke);
    }
    hlines = line_offsets(table.augment->hline, rows);
    vlines = line_offsets(table.augment->vline, columns);
  }

  // Cells in the denominator style: the numerator's size, cramped.
  library::Styles numerator = ir::style_for_numerator(styles);
  const StyleChain numerator_chain = styles.chain(numerator);
  library::Styles cramped;
  // scripts_layout reads this property to choose the lower, cramped superscript shift, so scripts
  // inside cells rise less.
  EquationElem::set_internal_8(cramped, true);
  const StyleChain cell_styles = numerator_chain.chain(cramped);

  // Stays zero if the font has no parenthesis, and the rows are then as tall as their contents.
  Extents strut;
  if (std::optional<GlyphFragment> paren = glyph_for_char(ctx.engine(), cell_styles, U'(', c.props.span)) {
    strut = {paren->ascent(), paren->descent()};
  }

  std::vector<std::vector<CellLayout>> by_column(columns);
  std::vector<Extents> row_sizes(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    if (table.cells[r].size() > columns) utils::fault("a math table row with more cells than the first");
    for (std::size_t j = 0; j < table.cells[r].size(); ++j) {
      SELVO_TRY(std::vector<Fragments> segments, lay_out_row_segments(table.cells[r][j], ctx, cell_styles));
      const Extents e = row_extents(segments);
      // A row takes the largest ascent and the largest descent separately, as they may come from
      // different cells: cells of 7 + 2 and 5 + 4 make a row of 7 + 4.
      row_sizes[r].ascent = std::max({row_sizes[r].ascent, e.ascent, strut.ascent});
      row_sizes[r].descent = std::max({row_sizes[r].descent, e.descent, strut.descent});
      by_column[j].push_back(CellLayout{std::move(segments), e});
    }
  }

  const bool line_at_top = has_offset(hlines, 0);
  Abs height;
  for (const Extents& e : row_sizes) height += e.ascent + e.descent;
  // Counts the gaps between rows; a line at the top or bottom edge adds one more gap outside the
  // rows to make room for itself.
  height += gy * static_cast<double>(rows - 1);
  if (line_at_top) height += gy;
  if (has_offset(hlines, rows)) height += gy;
  // The width is set to zero for now and corrected by set_size once the columns have been placed.
  // The height must be final already, as the vertical lines span it.
  Frame frame = finite_soft_frame(Size{Abs::zero(), height}, "a math table of infinite height");

  const auto vertical_line = [&](Abs x) {
    frame.push(Point{x, Abs::zero()}, line_item(Point{Abs::zero(), height}, stroke, c.props.span));
  };
  Abs x;
  if (has_offset(vlines, 0)) {
    vertical_line(gx / 2.0);
    x = gx;
  }
  const SegmentAnchor anchor = first_anchor(table.alternation);
  for (std::size_t j = 0; j < columns; ++j) {
    std::vector<CellLayout>& cells = by_column[j];
    std::size_t segment_count = 1;
    for (const CellLayout& cell : cells) segment_count = std::max(segment_count, cell.segments.size());
    // The width of a segment position is the largest found down the column: cells with segments of
    // 3 and 5 and of 4 and 2 give 4 and 5. This has to be settled before the next loop moves the
    // segments out.
    std::vector<Abs> widths(segment_count);
    for (const CellLayout& cell : cells) {
      for (std::size_t i = 0; i < cell.segments.size(); ++i) {
        Abs w;
        for (const MathFragment& f : cell.segments[i]) w += f.width();
        widths[i] = std::max(widths[i], w);
      }
    }
    const auto [points, total] = column_points(widths);
    Abs y = line_at_top ? gy : Abs::zero();
    Abs column_width;
    std::vector<std::pair<Point, Frame>> placed;
    placed.reserve(cells.size());
    for (std::size_t r = 0; r < cells.size(); ++r) {
      if (r > 0) y += gy;
      Frame cell = segments_into_frame(std::move(cells[r].segments), points, anchor, row_sizes[r]);
      Abs dx;
      // The table's alignment, 1 for the centre and 2 for the end, applies to columns without
      // alignment points. Elsewhere the points decide, and a further shift would pull the segments
      // off them.
      if (points.empty() && table.align == 1) dx = (total - cell.width()) / 2.0;
      if (points.empty() && table.align == 2) dx = total - cell.width();
      column_width = std::max(column_width, cell.width());
      // Cells in a row share a baseline, so a cell with a smaller ascent than its row starts lower
      // by the difference.
      const Point at{x + dx, y + row_sizes[r].ascent - cell.baseline()};
      placed.emplace_back(at, std::move(cell));
      y += row_sizes[r].ascent + row_sizes[r].descent;
    }
    for (auto& [at, cell] : placed) frame.push_frame(at, std::move(cell));
    x += column_width;
    // The line runs in the middle of the gap that follows the column, and the gap is added after
    // it.
    if (has_offset(vlines, j + 1)) vertical_line(x + gx / 2.0);
    x += gx;
  }
  // Takes back the gap after the last column unless a line occupies it. Two columns of 10 with a
  // gap of 4 end at 24; with a line at the right edge, that line is at 26 and the width is 28.
  if (!has_offset(vlines, columns)) x -= gx;
  frame.set_size(Size{x, height});

  // Drawn last because the lines run across the full width, which is known only now.
  for (const std::size_t k : hlines) {
    Abs y = gy;
    if (k > 0) {
      y = Abs::zero();
      for (std::size_t r = 0; r < k; ++r) y += row_sizes[r].ascent + row_sizes[r].descent;
      // Past k rows and the k - 1 gaps between them, the line sits in the middle of the next gap.
      // With rows 10 tall, a gap of 4 and no line at the top, k = 1 gives 10 + 0 + 2 = 12, between
      // the rows' edges at 10 and 14.
      y += gy * static_cast<double>(k - 1) + gy / 2.0;
      if (line_at_top) y += gy;
    }
    frame.push(Point{Abs::zero(), y}, line_item(Point{x, Abs::zero()}, stroke, c.props.span));
  }

  // The math axis lies axis_height above the baseline, so this baseline puts the table's middle on
  // the axis, level with fraction bars and centred delimiters.
  frame.set_baseline(height / 2.0 + library::resolve(ctx.font().math().axis_height, styles));
  ctx.push(MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame)));
  return {};
}

}  // namespace selvo::layout::math
