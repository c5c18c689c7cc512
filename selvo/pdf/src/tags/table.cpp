#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/layout/cell_grid.hpp"
#include "tags/context.hpp"
#include "util/identity.hpp"

namespace selvo::pdf::tags {

using library::CellKind;
using library::TableHeaderScope;
using Stroke = library::Stroke<library::Length>;

namespace {

std::uint32_t saturate(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

template <class Elem>
std::uint64_t required_position(const library::Settable<library::Smart<std::uint64_t>>& field) {
  if (!field.is_set() || !field.get().custom()) utils::fault("internal error: entered unreachable code");
  return *field.get().custom();
}

std::uint32_t span_of(const library::Settable<library::NonZeroU64>& field) {
  return field.is_set() ? std::max<std::uint32_t>(saturate(field.get().get), 1) : 1;
}

const library::CellGrid& grid_of(const library::SharedCellGrid& shared) {
  const library::CellGrid* grid = shared.get();
  if (grid == nullptr) utils::fault("a table or grid without its resolved cell grid");
  return *grid;
}

std::size_t content_rows(const library::CellGrid& grid) {
  return grid.has_gutter ? grid.rows.size() / 2 + 1 : grid.rows.size();
}

std::size_t track(const library::CellGrid& grid, std::size_t index) { return grid.has_gutter ? index * 2 : index; }

// The stroke completed with its defaults: black, 1 pt, no dashes.
float thickness_pt(const Stroke& stroke) {
  return stroke.thickness ? static_cast<float>(stroke.thickness->abs.to_pt()) : 1.0f;
}
std::optional<StructRgb> color_of(const Stroke& stroke) {
  return stroke.paint ? rgb_of(*stroke.paint) : std::optional<StructRgb>(StructRgb{});
}
BorderStyle style_of(const Stroke& stroke) {
  return stroke.dash && *stroke.dash ? BorderStyle::Dashed : BorderStyle::Solid;
}

// What a cell's tag takes of a stroke. The sides of a table's cells share
// a few strokes, each held once: it is looked at once for all its sides,
// by its place (the cells, which hold it, outlive the looks).
struct StrokeLook {
  BorderStyle style = BorderStyle::None;
  float thickness = 0;
  std::optional<StructRgb> color;
};

class StrokeLooks final {
 public:
  StrokeLook of(const Stroke& stroke) {
    for (const auto& [key, look] : known_) {
      if (key == &stroke) return look;
    }
    const StrokeLook look{style_of(stroke), thickness_pt(stroke), color_of(stroke)};
    if (known_.size() == kHeld) known_.erase(known_.begin());
    known_.emplace_back(&stroke, look);
    return look;
  }

 private:
  static constexpr std::size_t kHeld = 8;
  std::vector<std::pair<const Stroke*, StrokeLook>> known_;
};

std::string header_id(std::uint32_t table, std::uint32_t column, std::uint32_t row) {
  return std::to_string(std::uint64_t{table} + 1) + "x" + std::to_string(column) + "y" + std::to_string(row);
}

void add_ids(std::vector<std::string>& to, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    if (std::find(to.begin(), to.end(), id) == to.end()) to.push_back(id);
  }
}

struct HeaderCells {
  std::vector<std::string> ids;
  std::uint32_t level = 1;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
};

// One cell met by the column or the row pass: `labelled` cells take the top
// entry's ids; `stacked` header cells are stacked by level, under the id
// `id_of` makes (only they need one: a long table has mostly data cells).
template <class MakeId>
void visit_header_cell(std::vector<HeaderCells>& stack, TableCellData& cell, bool stacked, const MakeId& id_of,
                       std::optional<std::pair<std::uint64_t, std::uint64_t>> range) {
  if (!stacked) {
    if (!stack.empty()) add_ids(cell.header_ids, stack.back().ids);
    return;
  }
  std::string id = id_of();
  const std::uint32_t level = cell.kind.level.get;
  while (!stack.empty() && stack.back().level > level) stack.pop_back();
  if (!stack.empty() && stack.back().level == level) {
    HeaderCells& top = stack.back();
    if (top.range && top.range->first <= cell.row && cell.row < top.range->second) {
      add_ids(top.ids, {id});
    } else {
      top = HeaderCells{{std::move(id)}, level, range};
    }
  } else {
    stack.push_back(HeaderCells{{std::move(id)}, level, range});
  }
  if (stack.size() >= 2) add_ids(cell.header_ids, stack[stack.size() - 2].ids);
}

bool is_header(const CellKind& kind, TableHeaderScope a, TableHeaderScope b) {
  return kind.variant == CellKind::Variant::Header && (kind.scope == a || kind.scope == b);
}

}  // namespace

template <class Cell>
void GridCells<Cell>::place(std::size_t column, std::size_t row, std::size_t colspan, std::size_t rowspan,
                            Cell cell) {
  const std::size_t origin = row * columns + column;
  if (column >= columns || origin >= entries.size()) utils::fault("table slot out of range");
  if (!std::holds_alternative<Missing>(entries[origin])) {
    utils::fault("assertion failed: self.entries[parent_idx].is_missing()");
  }
  for (std::size_t y = row; y < std::min(row + rowspan, rows()); ++y) {
    for (std::size_t x = column; x < std::min(column + colspan, columns); ++x) {
      entries[y * columns + x] = Spanned{origin};
    }
  }
  entries[origin] = std::move(cell);
}

// ---- Tables -------------------------------------------------------------------

const library::CellGrid& TableCtx::grid() const {
  const auto* elem = table.to_packed<library::model::TableElem>();
  if (elem == nullptr) utils::fault("a table context without its table");
  return grid_of((*elem)->grid);
}

TableCtx TableCtx::make(GroupId group, std::uint32_t number, library::Content table) {
  TableCtx ctx;
  ctx.group = group;
  ctx.number = number;
  ctx.table = std::move(table);
  const library::CellGrid& grid = ctx.grid();
  ctx.cells.columns = grid.content_columns();
  const std::size_t rows = content_rows(grid);
  std::size_t header = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t t = track(grid, r);
    while (header < grid.headers.size() && grid.headers[header].value.end <= t) ++header;
    if (header < grid.headers.size() && grid.headers[header].value.start <= t) {
      ctx.rows.push_back(CellKind::header(library::NonZeroU32{std::max<std::uint32_t>(grid.headers[header].value.level, 1)},
                                          TableHeaderScope::Column));
    } else if (grid.footer && grid.footer->value.start <= t && t < grid.footer->value.end) {
      ctx.rows.push_back(CellKind::footer());
    } else {
      ctx.rows.push_back(CellKind::data());
    }
  }
  ctx.cells.entries.assign(rows * ctx.cells.columns, GridCells<TableCellData>::Missing{});
  return ctx;
}

void TableCtx::insert(const library::Content& content, TagSlot tag, GroupId group_id) {
  const auto* cell = content.to_packed<library::model::TableCell>();
  if (cell == nullptr) utils::fault("a table cell group without its cell");
  const std::uint32_t x = saturate(required_position<library::model::TableCell>((*cell)->x));
  const std::uint32_t y = saturate(required_position<library::model::TableCell>((*cell)->y));
  if (y >= rows.size()) utils::fault("a table cell outside the table's rows");
  TableCellData data;
  data.kind = (*cell)->kind.custom() ? *(*cell)->kind.custom() : rows[y];
  const library::CellGrid& resolved = grid();
  const library::grid::Cell* grid_cell = resolved.cell(track(resolved, x), track(resolved, y));
  if (grid_cell == nullptr) utils::fault("a table cell at a merged position");
  const auto side = [&](const library::grid::CellStroke& stroke, bool overridden) {
    return StrokeSide{stroke, static_cast<std::uint8_t>(overridden ? 1 : 0)};
  };
  data.sides.left = side(grid_cell->stroke.left, grid_cell->stroke_overridden.left);
  data.sides.top = side(grid_cell->stroke.top, grid_cell->stroke_overridden.top);
  data.sides.right = side(grid_cell->stroke.right, grid_cell->stroke_overridden.right);
  data.sides.bottom = side(grid_cell->stroke.bottom, grid_cell->stroke_overridden.bottom);
  if (grid_cell->fill) data.background = rgb_of(*grid_cell->fill);
  data.tag = tag;
  data.rowspan = span_of((*cell)->rowspan);
  data.colspan = span_of((*cell)->colspan);
  data.column = x;
  data.row = y;
  data.group = group_id;
  cells.place(x, y, data.colspan, data.rowspan, std::move(data));
}

StructTag TableCtx::build_tag() const {
  StructTag tag;
  tag.type = StructType::Table;
  if (const auto* elem = table.to_packed<library::model::TableElem>()) {
    if ((*elem)->summary && *(*elem)->summary) tag.make_rare().summary = std::string((*(*elem)->summary)->view());
  }
  if (border_thickness) tag.make_rare().border_thickness = PerSide<float>{*border_thickness, *border_thickness, *border_thickness, *border_thickness};
  if (border_color) tag.make_rare().border_color = PerSide<StructRgb>{*border_color, *border_color, *border_color, *border_color};
  return tag;
}

namespace {

// The cell gives its tag the ids of its headers: the table is finished.
StructTag cell_tag(const TableCtx& table, TableCellData& cell, StrokeLooks& looks) {
  const std::uint32_t number = table.number;
  const std::optional<float>& border_thickness = table.border_thickness;
  const std::optional<StructRgb>& border_color = table.border_color;
  StructTag tag;
  if (cell.kind.variant == CellKind::Variant::Header) {
    tag.type = StructType::TH;
    tag.id = header_id(number, cell.column, cell.row);
    tag.scope = static_cast<HeaderScope>(cell.kind.scope);
  } else {
    tag.type = StructType::TD;
  }
  tag.headers = std::move(cell.header_ids);
  if (cell.rowspan != 1) tag.make_rare().row_span = cell.rowspan;
  if (cell.colspan != 1) tag.make_rare().col_span = cell.colspan;

  const std::array<const StrokeSide*, 4> sides{&cell.sides.left, &cell.sides.top, &cell.sides.right,
                                               &cell.sides.bottom};
  const bool any_stroke = std::any_of(sides.begin(), sides.end(), [](const StrokeSide* s) { return s->stroke.has_value(); });
  if (any_stroke) {
    PerSide<BorderStyle> styles{};
    PerSide<float> widths{};
    bool differs = !border_thickness;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& stroke = sides[i]->stroke;
      if (!stroke) continue;
      const StrokeLook look = looks.of(*stroke);
      styles[i] = look.style;
      widths[i] = look.thickness;
      if (border_thickness && widths[i] != *border_thickness) differs = true;
    }
    tag.border_style = styles;
    if (differs) tag.make_rare().border_thickness = widths;
  }
  PerSide<std::optional<StructRgb>> colors;
  for (std::size_t i = 0; i < 4; ++i) {
    if (sides[i]->stroke) colors[i] = looks.of(*sides[i]->stroke).color;
  }
  const auto first = std::find_if(colors.begin(), colors.end(), [](const auto& c) { return c.has_value(); });
  if (first != colors.end()) {
    bool differs = !border_color;
    for (const auto& c : colors) {
      if (c && border_color && *c != *border_color) differs = true;
    }
    if (differs) {
      PerSide<StructRgb> out{};
      for (std::size_t i = 0; i < 4; ++i) out[i] = colors[i].value_or(**first);
      tag.make_rare().border_color = out;
    }
  }
  tag.background = cell.background;
  return tag;
}

}  // namespace

void TableCtx::finish(Groups& groups) {
  const std::size_t columns = cells.columns;
  const std::size_t row_count = cells.rows();
  auto& entries = cells.entries;

  // A table with cells that never reached the walk keeps them flat.
  const bool complete = std::none_of(entries.begin(), entries.end(), [](const auto& entry) {
    return std::holds_alternative<GridCells<TableCellData>::Missing>(entry);
  });
  if (!complete) {
    for (auto& entry : entries) {
      if (const auto* cell = std::get_if<TableCellData>(&entry)) groups.push_group(group, cell->group);
    }
    return;
  }
  const auto at = [&](std::size_t x, std::size_t y) -> TableCellData& {
    return cells.cell(*cells.origin_of(y * columns + x));
  };

  // Row uniformity.
  bool all_uniform = true, any_data = false, any_other = false;
  for (std::size_t y = 0; y < row_count; ++y) {
    const CellKind first = at(0, y).kind;
    bool uniform = true;
    if (first.variant == CellKind::Variant::Header && first.scope != TableHeaderScope::Column) {
      uniform = false;
    } else {
      for (std::size_t x = 0; x < columns && uniform; ++x) uniform = at(x, y).kind == first;
    }
    if (uniform) rows[y] = first;
    all_uniform = all_uniform && uniform;
    (rows[y].variant == CellKind::Variant::Data ? any_data : any_other) = true;
  }
  const bool row_groups = all_uniform && any_data && any_other;

  // Column headers, then row headers.
  const library::CellGrid& resolved = grid();
  const auto header_range = [&](std::size_t y) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    const std::size_t t = track(resolved, y);
    for (const auto& header : resolved.headers) {
      if (header.value.start <= t && t < header.value.end) {
        // Stored in track units; compare in content rows.
        const auto to_row = [&](std::uint64_t v) { return resolved.has_gutter ? (v + 1) / 2 : v; };
        return std::make_pair(to_row(header.value.start), to_row(header.value.end));
      }
    }
    return std::nullopt;
  };
  for (std::size_t x = 0; x < columns; ++x) {
    std::vector<HeaderCells> stack;
    for (std::size_t y = 0; y < row_count; ++y) {
      TableCellData& cell = at(x, y);
      const bool stacked = is_header(cell.kind, TableHeaderScope::Column, TableHeaderScope::Both);
      visit_header_cell(
          stack, cell, stacked, [&] { return header_id(number, cell.column, cell.row); }, header_range(y));
    }
  }
  for (std::size_t y = 0; y < row_count; ++y) {
    std::vector<HeaderCells> stack;
    for (std::size_t x = 0; x < columns; ++x) {
      TableCellData& cell = at(x, y);
      const bool stacked = is_header(cell.kind, TableHeaderScope::Row, TableHeaderScope::Both);
      visit_header_cell(
          stack, cell, stacked, [&] { return header_id(number, cell.column, cell.row); }, std::nullopt);
    }
  }

  // Explicit lines override the sides they lie on.
  const auto apply_lines = [&](const std::vector<std::vector<library::grid::Line>>& lines, bool horizontal) {
    const std::size_t count = horizontal ? row_count : columns;
    const std::size_t across = horizontal ? columns : row_count;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (const library::grid::Line& line : lines[i]) {
        std::size_t target = 0;
        bool before = true;  // top or left side
        if (i == 0) {
          target = 0;
        } else if (line.position == library::LinePosition::After && i + 1 != count) {
          target = i;
        } else {
          target = i - 1;
          before = false;
        }
        if (target >= count) continue;
        const std::size_t end = std::min<std::uint64_t>(line.end.value_or(across), across);
        const library::grid::CellStroke stroke =
            line.stroke ? library::grid::CellStroke(utils::make_arc<Stroke>(*line.stroke)) : library::grid::CellStroke();
        for (std::size_t k = line.start; k < end; ++k) {
          const auto origin = horizontal ? cells.origin_of(target * columns + k) : cells.origin_of(k * columns + target);
          if (!origin) continue;
          TableCellData& cell = cells.cell(*origin);
          StrokeSide& side = horizontal ? (before ? cell.sides.top : cell.sides.bottom)
                                        : (before ? cell.sides.left : cell.sides.right);
          side.stroke = stroke;
          side.priority = 2;
        }
      }
    }
  };
  apply_lines(resolved.hlines, true);
  apply_lines(resolved.vlines, false);

  // Neighbours share one border: the higher priority wins, and at equal
  // priority the right or lower cell.
  const auto reconcile = [](StrokeSide& first, StrokeSide& second) {
    if (first.stroke == second.stroke) return;
    if (first.priority > second.priority) {
      second.stroke = first.stroke;
    } else {
      first.stroke = second.stroke;
    }
  };
  for (std::size_t y = 0; y < row_count; ++y) {
    for (std::size_t x = 0; x + 1 < columns; ++x) {
      const std::size_t a = *cells.origin_of(y * columns + x), b = *cells.origin_of(y * columns + x + 1);
      if (a != b) reconcile(cells.cell(a).sides.right, cells.cell(b).sides.left);
    }
  }
  for (std::size_t x = 0; x < columns; ++x) {
    for (std::size_t y = 0; y + 1 < row_count; ++y) {
      const std::size_t a = *cells.origin_of(y * columns + x), b = *cells.origin_of((y + 1) * columns + x);
      if (a != b) reconcile(cells.cell(a).sides.bottom, cells.cell(b).sides.top);
    }
  }

  // The most frequent side is the table's default; equal counts go to the
  // one met first (cells in slot order, sides left, top, right, bottom).
  StrokeTally<Stroke> tally;
  for (auto& entry : entries) {
    const auto* cell = std::get_if<TableCellData>(&entry);
    if (cell == nullptr) continue;
    for (const StrokeSide* side : {&cell->sides.left, &cell->sides.top, &cell->sides.right, &cell->sides.bottom}) {
      // The key points at the cell's stroke without owning it: the cells
      // outlive the tally.
      tally.add({side->stroke ? std::shared_ptr<const Stroke>(std::shared_ptr<const Stroke>(), &*side->stroke)
                              : nullptr});
    }
  }
  if (const auto best = tally.most_frequent(); best && best->stroke) {
    border_thickness = thickness_pt(*best->stroke);
    border_color = color_of(*best->stroke);
  }

  // Rows and row groups.
  StrokeLooks looks;
  std::optional<GroupId> row_group;
  CellKind::Variant opening = CellKind::Variant::Data;
  for (std::size_t y = 0; y < row_count; ++y) {
    GroupId parent = group;
    if (row_groups) {
      const CellKind::Variant kind = rows[y].variant;
      std::optional<StructType> open;
      if (!row_group) {
        open = kind == CellKind::Variant::Header   ? StructType::THead
               : kind == CellKind::Variant::Footer ? StructType::TFoot
                                                   : StructType::TBody;
      } else if (kind != opening) {
        open = kind == CellKind::Variant::Footer && opening != CellKind::Variant::Footer ? StructType::TFoot
                                                                                          : StructType::TBody;
      }
      if (open) {
        row_group = groups.push_tag_group(group, *open);
        groups[*row_group].parent = group;
        opening = kind;
      }
      parent = *row_group;
    }
    const GroupId row = groups.push_tag_group(parent, StructType::TR);
    for (std::size_t x = 0; x < columns; ++x) {
      auto* cell = std::get_if<TableCellData>(&entries[y * columns + x]);
      if (cell == nullptr) continue;
      groups.push_group(row, cell->group);
      groups[cell->group].parent = row;
      groups.tags[cell->tag] = cell_tag(*this, *cell, looks);
    }
  }
}

// ---- Grids --------------------------------------------------------------------

GridCtx GridCtx::make(GroupId group, const library::Content& grid) {
  const auto* elem = grid.to_packed<library::layout::GridElem>();
  if (elem == nullptr) utils::fault("a grid context without its grid");
  const library::CellGrid& resolved = grid_of((*elem)->grid);
  GridCtx ctx;
  ctx.group = group;
  ctx.cells.columns = resolved.content_columns();
  ctx.cells.entries.assign(content_rows(resolved) * ctx.cells.columns, GridCells<GridCellData>::Missing{});
  return ctx;
}

void GridCtx::insert(const library::Content& content, GroupId group_id) {
  const auto* cell = content.to_packed<library::layout::GridCell>();
  if (cell == nullptr) utils::fault("a grid cell group without its cell");
  GridCellData data;
  data.column = saturate(required_position<library::layout::GridCell>((*cell)->x));
  data.row = saturate(required_position<library::layout::GridCell>((*cell)->y));
  data.rowspan = span_of((*cell)->rowspan);
  data.colspan = span_of((*cell)->colspan);
  data.group = group_id;
  cells.place(data.column, data.row, data.colspan, data.rowspan, data);
}

void GridCtx::finish(Groups& groups) const {
  for (const auto& entry : cells.entries) {
    if (const auto* cell = std::get_if<GridCellData>(&entry)) groups.push_group(group, cell->group);
  }
}

}  // namespace selvo::pdf::tags
