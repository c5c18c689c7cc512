// The table builders of the grid tests, apart from the layout stand-ins
// so that neither file is slow to compile.

#include <utility>

#include "grid/grid_fixture.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/table_footer.hpp"
#include "selvo/library/elements/model/table_h_line.hpp"
#include "selvo/library/elements/model/table_header.hpp"
#include "selvo/library/elements/model/table_v_line.hpp"

namespace selvo::layout::testing::grid_tests {
namespace {

namespace md = library::model;
using library::Abs;
using library::Alignment;
using library::NonZeroU32;
using library::NonZeroU64;
using library::PerCell;
using library::Rel;
using library::Sides;
using library::Smart;
using library::TrackSizings;

// Shadowing the library's own constructors keeps the builders in plain numbers: every length a
// test passes in is in points.
Length pt(double value) { return Length::from_abs(Abs::pt(value)); }

}  // namespace

Sizing fixed(double points) { return Sizing(Rel::from_length(pt(points))); }
Sizing fr(double value) { return Sizing(library::Fr(value)); }

// std::nullopt empties the outer optional, so a side holds no entry at all. Setting one side
// afterwards, as the stroke test does with red_left, therefore specifies that side alone.
CellStroke no_strokes() { return CellStroke::splat(std::optional<std::optional<Stroke<Length>>>(std::nullopt)); }

// Both optionals hold a value here: each side is specified, and what it specifies is this stroke.
CellStroke all_strokes(const Stroke<Length>& stroke) {
  return CellStroke::splat(std::optional<std::optional<Stroke<Length>>>(stroke));
}

// A missing paint is passed on as missing, so stroke(2) fixes the thickness and leaves the paint
// open.
Stroke<Length> stroke(double thickness, std::optional<Paint> paint) {
  Stroke<Length> out = Stroke<Length>::with_thickness(pt(thickness));
  out.paint = std::move(paint);
  return out;
}


// Sets only the fields the spec asks for. A span of 1 counts as not asked for, so a plain cell
// keeps its span fields unset.
Content cell(Content body, const CellSpec& spec) {
  md::TableCell cell{};
  cell.body = std::move(body);
  if (spec.x) cell.x.set(Smart<std::uint64_t>(*spec.x));
  if (spec.y) cell.y.set(Smart<std::uint64_t>(*spec.y));
  if (spec.colspan != 1) cell.colspan.set(NonZeroU64{spec.colspan});
  if (spec.rowspan != 1) cell.rowspan.set(NonZeroU64{spec.rowspan});
  // Two layers: the Smart value says that a fill is given, the optional inside it that this fill
  // is a paint.
  if (spec.fill) cell.fill.set(Smart<std::optional<Paint>>(std::optional<Paint>(*spec.fill)));
  if (spec.stroke) cell.stroke.set(*spec.stroke);
  if (spec.breakable) cell.breakable.set(Smart<bool>(*spec.breakable));
  return Content::pack(std::move(cell));
}

Content header(std::vector<Content> children, std::uint32_t level, bool repeat) {
  md::TableHeader group{};
  for (Content& child : children) group.children.push_back({std::move(child)});
  if (level != 1) group.level.set(NonZeroU32{level});
  if (!repeat) group.repeat.set(false);
  return Content::pack(std::move(group));
}

Content footer(std::vector<Content> children) {
  md::TableFooter group{};
  for (Content& child : children) group.children.push_back({std::move(child)});
  return Content::pack(std::move(group));
}

// The stroke is set even when it is empty, so hline(1, std::nullopt) is an explicit line without a
// stroke and not a line whose stroke was left unset.
Content hline(std::uint64_t y, std::optional<Stroke<Length>> line_stroke) {
  md::TableHLine line{};
  line.y.set(Smart<std::uint64_t>(y));
  line.stroke.set(std::move(line_stroke));
  return Content::pack(std::move(line));
}

Content vline(std::uint64_t x, std::optional<Stroke<Length>> line_stroke) {
  md::TableVLine line{};
  line.x.set(Smart<std::uint64_t>(x));
  line.stroke.set(std::move(line_stroke));
  return Content::pack(std::move(line));
}

// Takes the spec by value so that the children can be moved into the element. Empty rows, zero
// gutters and missing options leave their fields unset.
Content table(TableSpec spec) {
  md::TableElem table{};
  table.columns.set(TrackSizings{spec.columns});
  if (!spec.rows.empty()) table.rows.set(TrackSizings{spec.rows});
  if (spec.column_gutter != 0) table.column_gutter.set(TrackSizings{{fixed(spec.column_gutter)}});
  if (spec.row_gutter != 0) table.row_gutter.set(TrackSizings{{fixed(spec.row_gutter)}});
  // Set in every case, since an unset inset would fall back to the table's default instead of
  // zero.
  table.inset.set(PerCell<Sides<std::optional<Rel>>>(spec.inset.value_or(Sides<std::optional<Rel>>::splat(Rel::zero()))));
  if (spec.align) table.align.set(PerCell<Smart<Alignment>>(Smart<Alignment>(*spec.align)));
  if (spec.stroke) table.stroke.set(PerCell<CellStroke>(*spec.stroke));
  if (spec.fill) table.fill.set(PerCell<std::optional<Paint>>(std::optional<Paint>(*spec.fill)));
  for (Content& child : spec.children) table.children.push_back({std::move(child)});
  return Content::pack(std::move(table));
}

}  // namespace selvo::layout::testing::grid_tests
