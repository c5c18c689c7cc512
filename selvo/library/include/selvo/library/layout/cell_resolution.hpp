#pragma once
// The steps every grid and table cell goes through once its final position
// is known: whether it may break across pages by default, and the grid's
// per-cell properties (fill, alignment, inset, stroke) resolved for its
// position, in that order. The grid and table code supply their own track
// sizings and per-cell resolvers; these templates fix the rules shared by
// both.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "selvo/library/diag.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/grid_values.hpp"
#include "selvo/library/model/cell_kind.hpp"

namespace selvo::library {
class StyleChain;
}

namespace selvo::library::grid {

// Whether a cell spanning the rows y to y + rowspan - 1 breaks across pages
// by default: one of those rows is sized `auto`, or failing that one of the
// rowspan - 1 gutters between them is. A position past the end of a list
// takes its last entry; no rows at all count as `auto`, no gutters as not.
template <class Sizing, class IsAuto>
bool breakable_by_default(std::span<const Sizing> rows, std::span<const Sizing> gutters,
                          std::size_t y, std::size_t rowspan, IsAuto&& is_auto) {
  if (rows.empty()) return true;
  const auto entry = [](std::span<const Sizing> list, std::size_t at) -> const Sizing& {
    return list[std::min(at, list.size() - 1)];
  };
  for (std::size_t row = y; row < y + rowspan; ++row) {
    if (is_auto(entry(rows, row))) return true;
  }
  if (gutters.empty()) return false;
  for (std::size_t gutter = y; gutter + 1 < y + rowspan; ++gutter) {
    if (is_auto(entry(gutters, gutter))) return true;
  }
  return false;
}

template <class Fill, class Align, class Inset, class Stroke>
struct CellProperties {
  Fill fill;
  Align align;
  Inset inset;
  Stroke stroke;
};

// Resolves the four properties in order (each resolver returns a
// DiagResult); the first failure is the result, and the properties after it
// are never evaluated.
template <class FillFn, class AlignFn, class InsetFn, class StrokeFn>
auto resolve_cell_properties(FillFn&& fill, AlignFn&& align, InsetFn&& inset, StrokeFn&& stroke)
    -> DiagResult<CellProperties<typename decltype(fill())::value_type,
                                 typename decltype(align())::value_type,
                                 typename decltype(inset())::value_type,
                                 typename decltype(stroke())::value_type>> {
  SELVO_TRY(auto resolved_fill, fill());
  SELVO_TRY(auto resolved_align, align());
  SELVO_TRY(auto resolved_inset, inset());
  SELVO_TRY(auto resolved_stroke, stroke());
  return {{std::move(resolved_fill), std::move(resolved_align),
           std::move(resolved_inset), std::move(resolved_stroke)}};
}

// The stroke with its thickness, dash lengths and phase made absolute under
// `styles` (em lengths at the font size in force), still as lengths.
Stroke<Length> absolute_stroke(const Stroke<Length>& stroke, const StyleChain& styles);
// The same for every side holding a stroke; unset and none sides stay.
SideStrokes absolute_strokes(SideStrokes sides, const StyleChain& styles);

// ---- Grid and table cells ------------------------------------------------------------------

// What a grid or table gives each of its cells: its row and row-gutter
// sizings and its four per-cell properties, with the engine and context
// (carrying the grid's style chain) that per-cell functions are called in.
struct CellResolver {
  Engine& engine;
  const Context& context;
  const StyleChain& styles;
  std::span<const Sizing> rows;
  std::span<const Sizing> row_gutter;
  const PerCell<std::optional<Paint>>& fill;
  const PerCell<Smart<Alignment>>& align;
  const PerCell<Sides<std::optional<Rel>>>& inset;
  const PerCell<SideStrokes>& stroke;
  // Where the cells' final strokes are shared; each cell gets strokes of its
  // own without it.
  CellStrokeShare* strokes = nullptr;
};

// What the set rules of a grid's chain give its cells of kind E (a grid or
// a table cell), read by the first cell of the resolution that `share`
// serves; every cell of one resolution is resolved under the grid's chain.
template <class E>
const CellDefaults& cell_defaults(CellStrokeShare& share, const StyleChain& styles);

// The grid's values for one cell position.
using ResolvedProperties =
    CellProperties<std::optional<Paint>, Smart<Alignment>, Sides<std::optional<Rel>>, SideStrokes>;

// Fills the unset fields of a grid cell (or a table cell, which also takes
// `kind` when it has none) from the cell's set rules and the grid's values
// for its position, writes them back into the element and gives the
// resolved cell. Content that is no cell of that kind is an internal fault.
Cell resolve_grid_cell_fields(Content cell, std::uint64_t x, std::uint64_t y,
                              ResolvedProperties grid, bool breakable, const StyleChain& styles,
                              CellStrokeShare* strokes = nullptr);
Cell resolve_table_cell_fields(Content cell, std::uint64_t x, std::uint64_t y,
                               ResolvedProperties grid, bool breakable, const StyleChain& styles,
                               Smart<CellKind> kind, CellStrokeShare* strokes = nullptr);

// One cell placed at column x and row y, spanning `rowspan` rows (at least
// one): the grid's properties for that position (fill, align, inset,
// stroke; the first failure is the result), the default breakability, then
// the cell's own resolution.
DiagResult<Cell> resolve_grid_cell(const CellResolver& grid, Content cell, std::uint64_t x,
                                   std::uint64_t y, std::uint64_t rowspan);
DiagResult<Cell> resolve_table_cell(const CellResolver& grid, Content cell, std::uint64_t x,
                                    std::uint64_t y, std::uint64_t rowspan, Smart<CellKind> kind);

}  // namespace selvo::library::grid
