// Rows and alignment columns: line breaks and alignment points of a
// processed body become the rows of a `Multiline` or the cells of a `Table`.

#include <algorithm>
#include <utility>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library::math::ir {
namespace {

// One column as one item: a single item as it is, else a group.
MathItem column_item(std::vector<MathItem> items, const StyleChain& styles) {
  if (items.size() == 1) return std::move(items.front());
  // An empty column becomes an empty group, so it still takes up its place in the row.
  return make_group(std::move(items), styles);
}

// Appends empty groups up to the wanted number of columns; a row that is already long enough is
// left alone.
void pad(AlignedRow& row, std::size_t columns, const StyleChain& styles) {
  while (row.size() < columns) row.push_back(make_group({}, styles));
}

}  // namespace

// Each alignment point ends a column, so n points give n + 1 columns and the result holds at least
// one, even for no items. Line breaks must have been split off or removed before.
AlignedRow split_columns(std::vector<MathItem> items, const StyleChain& styles) {
  AlignedRow row;
  std::vector<MathItem> column;
  // Set only after an alignment point, so the first column of a row is not examined. Ignorable
  // items leave it set, and the first real item is the one tested.
  bool column_start = false;
  for (MathItem& item : items) {
    if (item.is_linebreak()) utils::fault("a line break reached the column split");
    if (item.is_align_point()) {
      row.push_back(column_item(std::exchange(column, {}), styles));
      column_start = true;
      continue;
    }
    if (column_start && !item.is_ignorable()) {
      column_start = false;
      Component* c = item.component();
      // An odd column starts at the boundary where the relation or operator
      // is aligned; the boundary carries its leading space.
      if (row.size() % 2 == 1 && c != nullptr &&
          (c->props.math_class == MathClass::Binary || c->props.math_class == MathClass::Relation)) {
        c->props.no_leading = true;
      }
    }
    column.push_back(std::move(item));
  }
  row.push_back(column_item(std::move(column), styles));
  return row;
}

// Each line break ends a row, so n breaks give n + 1 rows, and a final break leaves a last row
// with one empty column. The rows may differ in length: build_multiline pads them, while
// resolve_lr uses them as they are.
std::vector<AlignedRow> split_rows(std::vector<MathItem> items, const StyleChain& styles) {
  std::vector<AlignedRow> rows;
  std::vector<MathItem> current;
  for (MathItem& item : items) {
    if (item.is_linebreak()) {
      rows.push_back(split_columns(std::exchange(current, {}), styles));
    } else {
      current.push_back(std::move(item));
    }
  }
  rows.push_back(split_columns(std::move(current), styles));
  return rows;
}

// Brings every row to the width of the widest, so rows of 1 and 3 columns both end up with 3.
MathItem build_multiline(std::vector<MathItem> items, const StyleChain& styles) {
  std::vector<AlignedRow> rows = split_rows(std::move(items), styles);
  std::size_t columns = 0;
  for (const AlignedRow& row : rows) columns = std::max(columns, row.size());
  for (AlignedRow& row : rows) pad(row, columns, styles);
  return make_component(styles, std::nullopt, Span::detached(),
                        MultilinePayload{std::move(rows), false});
}

// Resolves the cells row by row into a table item. A cell is itself a row of alignment columns, so
// padding happens inside the cells and not between the rows of the grid.
DiagResult<MathItem> resolve_cells(ResolveContext& context, const StyleChain& styles,
                                   CellGrid grid) {
  Styles cell_list = style_for_numerator(styles);
  EquationElem::set_internal_8(cell_list, true);
  const StyleChain& outer = context.arena.store(styles);
  const StyleChain cell_styles = outer.chain(context.arena.store(std::move(cell_list)));

  std::vector<std::vector<AlignedRow>> cells;
  cells.reserve(grid.rows.size());
  const std::size_t start = context.items.size();
  for (const std::vector<const Content*>& row : grid.rows) {
    std::vector<AlignedRow>& out_row = cells.emplace_back();
    for (const Content* cell : row) {
      const std::size_t mark = context.items.size();
      if (auto resolved = resolve_elem(context, *cell, cell_styles); !resolved) {
        // The caller gets context.items back at its old length, without leftovers of the cell that
        // failed.
        take_tail(context.items, start);
        return utils::unexpected(std::move(resolved).error());
      }
      // split_columns faults on a line break, so process must leave none behind when called with
      // true. It still reports that there was one, for the warning below.
      ProcessedSequence processed = process(take_tail(context.items, mark), true);
      if (processed.had_align_point) {
        out_row.push_back(split_columns(std::move(processed.items), cell_styles));
      } else {
        AlignedRow one;
        one.push_back(column_item(std::move(processed.items), cell_styles));
        out_row.push_back(std::move(one));
      }
      // The warning is given once per cell, however many breaks it held, and the table is still
      // built.
      if (processed.had_linebreak) {
        SourceDiagnostic warning = SourceDiagnostic::warning(
            cell->span(), SharedString("linebreaks are ignored in " + std::string(grid.name)));
        warning.hint(SharedString("use commas instead to separate each line"));
        context.engine.sink.warn(std::move(warning));
      }
    }
  }

  std::size_t width = 0;
  for (const auto& row : cells) width = std::max(width, row.size());
  // Cells in the same grid column must agree in their number of alignment columns. If two of them
  // have 1 and 2, the first gets one empty group. Rows with fewer cells are skipped, not extended.
  for (std::size_t j = 0; j < width; ++j) {
    std::size_t columns = 0;
    for (const auto& row : cells) {
      if (j < row.size()) columns = std::max(columns, row[j].size());
    }
    for (auto& row : cells) {
      if (j < row.size()) pad(row[j], columns, cell_styles);
    }
  }

  auto record = std::make_unique<TableRecord>();
  record->augment = std::move(grid.augment);
  record->cells = std::move(cells);
  record->column_gap = grid.column_gap;
  record->row_gap = grid.row_gap;
  record->align = grid.align;
  record->alternation = grid.alternation;
  // The table itself takes the surrounding styles; the cell styles apply only to what is inside
  // it.
  return make_component(outer, std::nullopt, grid.span, std::move(record));
}

}  // namespace selvo::library::math::ir
