#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

std::string header_id(std::uint32_t table, std::uint32_t column, std::uint32_t row) {
  return std::to_string(std::uint64_t{table} + 1) + "x" + std::to_string(column) + "y" + std::to_string(row);
}

void add_ids(std::vector<std::string>& to, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    if (std::find(to.begin(), to.end(), id) == to.end()) to.push_back(id);
  }
}

// The lists of header ids that cells take while the header passes run. A
// list does not change once made: a header entry that takes another id
// makes a new one, so that a cell taking a list by its index takes the ids
// it held then. The first list is empty.
class HeaderLists final {
 public:
  HeaderLists() : lists_(1) {}

  std::uint32_t make(std::string id) {
    lists_.push_back({std::move(id)});
    return last();
  }
  // The list with the id added, unless it holds it already.
  std::uint32_t with(std::uint32_t list, std::string id) {
    const std::vector<std::string>& ids = lists_[list];
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return list;
    std::vector<std::string> grown = ids;
    grown.push_back(std::move(id));
    lists_.push_back(std::move(grown));
    return last();
  }
  const std::vector<std::string>& operator[](std::uint32_t list) const { return lists_[list]; }

 private:
  std::uint32_t last() const {
    if (lists_.size() > std::numeric_limits<std::uint32_t>::max()) utils::fault("a table of 4 billion header lists");
    return static_cast<std::uint32_t>(lists_.size() - 1);
  }
  std::vector<std::vector<std::string>> lists_;
};

struct HeaderCells {
  std::uint32_t ids = 0;
  std::uint32_t level = 1;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
};

// A list of header ids a cell takes, in the order the passes meet them.
struct TakenIds {
  std::uint32_t cell = 0;
  std::uint32_t list = 0;
};

// One cell met by the column or the row pass: `labelled` cells take the top
// entry's ids; `stacked` header cells are stacked by level, under the id
// `id_of` makes (only they need one: a long table has mostly data cells).
template <class MakeId>
void visit_header_cell(std::vector<HeaderCells>& stack, HeaderLists& lists, std::vector<TakenIds>& taken,
                       std::uint32_t index, const TableCellData& cell, bool stacked, const MakeId& id_of,
                       std::optional<std::pair<std::uint64_t, std::uint64_t>> range) {
  if (!stacked) {
    if (!stack.empty()) taken.push_back(TakenIds{index, stack.back().ids});
    return;
  }
  std::string id = id_of();
  const std::uint32_t level = cell.kind.level.get;
  while (!stack.empty() && stack.back().level > level) stack.pop_back();
  if (!stack.empty() && stack.back().level == level) {
    HeaderCells& top = stack.back();
    if (top.range && top.range->first <= cell.row && cell.row < top.range->second) {
      top.ids = lists.with(top.ids, std::move(id));
    } else {
      top = HeaderCells{lists.make(std::move(id)), level, range};
    }
  } else {
    stack.push_back(HeaderCells{lists.make(std::move(id)), level, range});
  }
  if (stack.size() >= 2) taken.push_back(TakenIds{index, stack[stack.size() - 2].ids});
}

bool is_header(const CellKind& kind, TableHeaderScope a, TableHeaderScope b) {
  return kind.variant == CellKind::Variant::Header && (kind.scope == a || kind.scope == b);
}

}  // namespace

template <class Cell>
void GridCells<Cell>::place(std::uint32_t index) {
  const Cell& placed = cells[index];
  const std::size_t column = placed.column, row = placed.row;
  const std::size_t origin = row * columns + column;
  if (column >= columns || origin >= slots.size()) utils::fault("table slot out of range");
  if (slots[origin] != kMissing) utils::fault("assertion failed: self.entries[parent_idx].is_missing()");
  for (std::size_t y = row; y < std::min<std::size_t>(row + placed.rowspan, rows()); ++y) {
    for (std::size_t x = column; x < std::min<std::size_t>(column + placed.colspan, columns); ++x) {
      slots[y * columns + x] = index;
    }
  }
}

// ---- Tables -------------------------------------------------------------------

namespace {

// Gives equal strokes one index. A stroke already met is found by where it
// lies (the cells of a long table share a few, mostly in runs), a new one
// by its value.
class StrokeIndexer final {
 public:
  StrokeIndexer() { strokes_.emplace_back(); }

  StrokeIndex of(const library::grid::CellStroke& stroke) {
    if (!stroke) return 0;
    const Stroke* at = &*stroke;
    if (at == last_) return last_index_;
    StrokeIndex index = 0;
    if (const auto found = by_place_.find(at); found != by_place_.end()) {
      index = found->second;
    } else {
      // The key points at the stroke without owning it: the list holds
      // every stroke it was given.
      index = static_cast<StrokeIndex>(strokes_.size());
      const auto [known, added] = by_value_.try_emplace(
          TallyKey<Stroke>{std::shared_ptr<const Stroke>(std::shared_ptr<const Stroke>(), at)}, index);
      if (added) {
        strokes_.push_back(stroke);
      } else {
        index = known->second;
      }
      by_place_.emplace(at, index);
    }
    last_ = at;
    last_index_ = index;
    return index;
  }

  const std::vector<library::grid::CellStroke>& strokes() const { return strokes_; }

 private:
  std::vector<library::grid::CellStroke> strokes_;
  std::unordered_map<const Stroke*, StrokeIndex> by_place_;
  std::unordered_map<TallyKey<Stroke>, StrokeIndex, TallyKeyHash<Stroke>> by_value_;
  const Stroke* last_ = nullptr;
  StrokeIndex last_index_ = 0;
};

// Gives equal looks one index into the list it fills, whose first is the
// look of a slot where no cell starts. A slot mostly looks as the one
// before it or the one above it, which are tried first.
class LookIndexer final {
 public:
  explicit LookIndexer(std::vector<CellLook>& looks) : looks_(looks) {
    looks_.assign(1, CellLook{});
    by_value_.emplace(key_of(looks_.front()), 0);
  }

  std::uint32_t of(const CellLook& look, std::uint32_t above) {
    if (looks_[last_] == look) return last_;
    if (looks_[above] == look) return last_ = above;
    const auto [known, added] = by_value_.try_emplace(key_of(look), static_cast<std::uint32_t>(looks_.size()));
    if (added) {
      if (looks_.size() >= UINT32_MAX) utils::fault("too many looks of a table's cells");
      looks_.push_back(look);
    }
    return last_ = known->second;
  }

 private:
  // Every field of a look, packed: the strokes' indices, the priorities,
  // whether there is a fill and its colour, and whether a cell starts.
  using Key = std::array<std::uint32_t, 6>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::uint64_t hash = 0xcbf29ce484222325ULL;
      for (const std::uint32_t word : key) hash = (hash ^ word) * 0x100000001b3ULL;
      return static_cast<std::size_t>(hash ^ (hash >> 29));
    }
  };
  static Key key_of(const CellLook& look) {
    const auto byte = [](std::uint8_t value, int shift) { return static_cast<std::uint32_t>(value) << shift; };
    const StructRgb fill = look.background.value_or(StructRgb{});
    return Key{look.strokes[0], look.strokes[1], look.strokes[2], look.strokes[3],
               byte(look.priority[0], 0) | byte(look.priority[1], 8) | byte(look.priority[2], 16) |
                   byte(look.priority[3], 24),
               byte(fill.r, 0) | byte(fill.g, 8) | byte(fill.b, 16) | byte(look.background ? 1 : 0, 24) |
                   byte(look.present ? 1 : 0, 25)};
  }

  std::vector<CellLook>& looks_;
  std::unordered_map<Key, std::uint32_t, KeyHash> by_value_;
  std::uint32_t last_ = 0;
};

// Tables with this many cells in all are finished on the pool's threads,
// their cells' tags made in runs of rows of about as many cells.
constexpr std::size_t kCellTagsApart = 2048;

}  // namespace

TableCtx TableCtx::make(GroupId group, std::uint32_t number, const library::Content& table) {
  const auto* elem = table.to_packed<library::model::TableElem>();
  if (elem == nullptr) utils::fault("a table context without its table");
  const library::CellGrid& resolved = grid_of((*elem)->grid);
  TableCtx ctx;
  ctx.group = group;
  ctx.number = number;
  if ((*elem)->summary && *(*elem)->summary) ctx.summary = std::string((*(*elem)->summary)->view());
  ctx.cells.columns = resolved.content_columns();
  const std::size_t rows = content_rows(resolved);
  std::size_t header = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t t = track(resolved, r);
    while (header < resolved.headers.size() && resolved.headers[header].value.end <= t) ++header;
    if (header < resolved.headers.size() && resolved.headers[header].value.start <= t) {
      ctx.rows.push_back(CellKind::header(library::NonZeroU32{std::max<std::uint32_t>(resolved.headers[header].value.level, 1)},
                                          TableHeaderScope::Column));
    } else if (resolved.footer && resolved.footer->value.start <= t && t < resolved.footer->value.end) {
      ctx.rows.push_back(CellKind::footer());
    } else {
      ctx.rows.push_back(CellKind::data());
    }
  }
  ctx.cells.slots.assign(rows * ctx.cells.columns, GridCells<TableCellData>::kMissing);

  // The rows of the header holding each row: the headers are sorted by
  // start, so the first that ends after a row is the one that holds it, if
  // any does.
  if (!resolved.headers.empty()) {
    ctx.header_rows.resize(rows);
    const auto to_row = [&](std::uint64_t v) { return resolved.has_gutter ? (v + 1) / 2 : v; };
    for (std::size_t y = 0, h = 0; y < rows && h < resolved.headers.size(); ++y) {
      const std::size_t t = track(resolved, y);
      while (h < resolved.headers.size() && resolved.headers[h].value.end <= t) ++h;
      if (h < resolved.headers.size() && resolved.headers[h].value.start <= t) {
        ctx.header_rows[y] = std::make_pair(to_row(resolved.headers[h].value.start), to_row(resolved.headers[h].value.end));
      }
    }
  }

  // Each slot's strokes and fill as the grid resolved them, where a cell
  // starts.
  StrokeIndexer strokes;
  const std::size_t columns = ctx.cells.columns;
  LookIndexer looks(ctx.distinct_looks);
  ctx.grid_look_of.assign(ctx.cells.slots.size(), 0);
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < columns; ++x) {
      const library::grid::Cell* grid_cell = resolved.cell(track(resolved, x), track(resolved, y));
      if (grid_cell == nullptr) continue;
      CellLook look;
      look.present = true;
      const std::array<const library::grid::CellStroke*, 4> sides{&grid_cell->stroke().left, &grid_cell->stroke().top,
                                                                  &grid_cell->stroke().right, &grid_cell->stroke().bottom};
      const std::array<bool, 4> own{grid_cell->stroke_overridden().left, grid_cell->stroke_overridden().top,
                                    grid_cell->stroke_overridden().right, grid_cell->stroke_overridden().bottom};
      for (std::size_t i = 0; i < 4; ++i) {
        look.strokes[i] = strokes.of(*sides[i]);
        look.priority[i] = own[i] ? 1 : 0;
      }
      if (grid_cell->fill) look.background = rgb_of(*grid_cell->fill);
      const std::size_t slot = y * columns + x;
      ctx.grid_look_of[slot] = looks.of(look, y > 0 ? ctx.grid_look_of[slot - columns] : 0);
    }
  }
  const auto take_lines = [&](const std::vector<std::vector<library::grid::Line>>& lines) {
    std::vector<std::vector<TableLine>> taken(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (const library::grid::Line& line : lines[i]) {
        const StrokeIndex stroke =
            line.stroke ? strokes.of(library::grid::CellStroke(utils::make_arc<Stroke>(*line.stroke))) : 0;
        taken[i].push_back(TableLine{line.start, line.end, stroke, line.position});
      }
    }
    return taken;
  };
  ctx.hlines = take_lines(resolved.hlines);
  ctx.vlines = take_lines(resolved.vlines);
  const std::vector<library::grid::CellStroke>& known = strokes.strokes();
  ctx.strokes.resize(known.size());
  for (std::size_t i = 1; i < known.size(); ++i) {
    ctx.strokes[i] = StrokeLook{style_of(*known[i]), thickness_pt(*known[i]), color_of(*known[i])};
  }
  return ctx;
}

TableCellRecord TableCellRecord::of(const library::Content& content, GroupId group) {
  const auto* cell = content.to_packed<library::model::TableCell>();
  if (cell == nullptr) utils::fault("a table cell group without its cell");
  TableCellRecord record;
  record.group = group;
  record.x = saturate(required_position<library::model::TableCell>((*cell)->x));
  record.y = saturate(required_position<library::model::TableCell>((*cell)->y));
  record.rowspan = span_of((*cell)->rowspan);
  record.colspan = span_of((*cell)->colspan);
  if ((*cell)->kind.custom()) {
    const CellKind& kind = *(*cell)->kind.custom();
    record.has_kind = true;
    record.variant = kind.variant;
    record.level = kind.level.get;
    record.scope = kind.scope;
  }
  return record;
}

void TableCtx::insert(const TableCellRecord& cell) {
  const std::uint32_t x = cell.x;
  const std::uint32_t y = cell.y;
  if (y >= rows.size()) utils::fault("a table cell outside the table's rows");
  if (x >= cells.columns || !grid_look(std::size_t{y} * cells.columns + x).present) {
    utils::fault("a table cell at a merged position");
  }
  if (cells.cells.empty()) cells.cells.reserve(cells.slots.size());
  TableCellData data;
  data.kind = cell.has_kind ? *cell.kind() : rows[y];
  data.rowspan = cell.rowspan;
  data.colspan = cell.colspan;
  data.column = x;
  data.row = y;
  data.group = cell.group;
  cells.place(cells.push(data));
}

StructTag TableCtx::build_tag() const {
  StructTag tag;
  tag.type = StructType::Table;
  if (summary) tag.make_rare().summary = *summary;
  if (border_thickness) tag.make_rare().border_thickness = PerSide<float>{*border_thickness, *border_thickness, *border_thickness, *border_thickness};
  if (border_color) tag.make_rare().border_color = PerSide<StructRgb>{*border_color, *border_color, *border_color, *border_color};
  return tag;
}

namespace {

// The cell gives its tag the ids of its headers: the table is finished.
StructTag cell_tag(const TableCtx& table, const TableCellData& cell, const CellLook& look,
                   std::vector<std::string> header_ids, const std::vector<StrokeLook>& looks) {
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
  tag.headers = std::move(header_ids);
  if (cell.rowspan != 1) tag.make_rare().row_span = cell.rowspan;
  if (cell.colspan != 1) tag.make_rare().col_span = cell.colspan;

  const auto& sides = look.strokes;
  const bool any_stroke = std::any_of(sides.begin(), sides.end(), [](StrokeIndex s) { return s != 0; });
  if (any_stroke) {
    PerSide<BorderStyle> styles{};
    PerSide<float> widths{};
    bool differs = !border_thickness;
    for (std::size_t i = 0; i < 4; ++i) {
      if (sides[i] == 0) continue;
      const StrokeLook& side = looks[sides[i]];
      styles[i] = side.style;
      widths[i] = side.thickness;
      if (border_thickness && widths[i] != *border_thickness) differs = true;
    }
    tag.border_style = styles;
    if (differs) tag.make_rare().border_thickness = widths;
  }
  PerSide<std::optional<StructRgb>> colors;
  for (std::size_t i = 0; i < 4; ++i) {
    if (sides[i] != 0) colors[i] = looks[sides[i]].color;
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
  tag.background = look.background;
  return tag;
}

}  // namespace

namespace {

// What finishing a table made of its cells before its rows are grouped and
// its cells' tags made: the tables of a document are looked at side by side.
struct Finishing {
  TableCtx* table = nullptr;
  bool complete = false;
  bool row_groups = false;
  HeaderLists lists;
  // The lists of header ids cell i took: taken_lists[taken_from[i]] up to
  // taken_lists[taken_from[i + 1]].
  std::vector<std::uint32_t> taken_from;
  std::vector<std::uint32_t> taken_lists;
  std::vector<CellLook> looks;
  // The group of each row, once the rows are grouped.
  std::vector<GroupId> row_groups_of;
  // The cells starting in the rows before each row, and in all after the
  // last: a cell's tag slot is the table's first and the cells starting
  // before it in slot order.
  std::vector<std::uint32_t> origins_before;
  std::uint32_t first_tag = 0;

  std::vector<std::string> header_ids(std::uint32_t index) const {
    std::vector<std::string> ids;
    for (std::uint32_t k = taken_from[index]; k < taken_from[index + 1]; ++k) add_ids(ids, lists[taken_lists[k]]);
    return ids;
  }
};

// Reads the table's cells and grid: the rows' kinds, the header ids, each
// cell's strokes and fill, and the table's default border. Touches the
// table alone.
void look_at_cells(Finishing& made) {
  TableCtx& table = *made.table;
  GridCells<TableCellData>& cells = table.cells;
  std::vector<CellKind>& rows = table.rows;
  const std::uint32_t number = table.number;
  const std::size_t columns = cells.columns;
  const std::size_t row_count = cells.rows();
  const auto& slots = cells.slots;
  made.complete = std::none_of(slots.begin(), slots.end(),
                               [](std::uint32_t slot) { return slot == GridCells<TableCellData>::kMissing; });
  if (!made.complete) return;
  const auto index_at = [&](std::size_t x, std::size_t y) { return slots[y * columns + x]; };
  const auto at = [&](std::size_t x, std::size_t y) -> const TableCellData& { return cells.cells[index_at(x, y)]; };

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
  made.row_groups = all_uniform && any_data && any_other;

  // Column headers, then row headers.
  const auto header_rows_of = [&](std::size_t y) {
    return table.header_rows.empty() ? std::nullopt : table.header_rows[y];
  };
  HeaderLists& lists = made.lists;
  std::vector<TakenIds> taken;
  for (std::size_t x = 0; x < columns; ++x) {
    std::vector<HeaderCells> stack;
    for (std::size_t y = 0; y < row_count; ++y) {
      const std::uint32_t index = index_at(x, y);
      const TableCellData& cell = cells.cells[index];
      const bool stacked = is_header(cell.kind, TableHeaderScope::Column, TableHeaderScope::Both);
      visit_header_cell(
          stack, lists, taken, index, cell, stacked, [&] { return header_id(number, cell.column, cell.row); },
          header_rows_of(y));
    }
  }
  for (std::size_t y = 0; y < row_count; ++y) {
    std::vector<HeaderCells> stack;
    for (std::size_t x = 0; x < columns; ++x) {
      const std::uint32_t index = index_at(x, y);
      const TableCellData& cell = cells.cells[index];
      const bool stacked = is_header(cell.kind, TableHeaderScope::Row, TableHeaderScope::Both);
      visit_header_cell(
          stack, lists, taken, index, cell, stacked, [&] { return header_id(number, cell.column, cell.row); },
          std::nullopt);
    }
  }
  // The lists each cell took, by cell, each cell's in the order taken.
  std::vector<std::uint32_t>& taken_from = made.taken_from;
  taken_from.assign(cells.cells.size() + 1, 0);
  for (const TakenIds& entry : taken) ++taken_from[entry.cell + 1];
  for (std::size_t i = 1; i < taken_from.size(); ++i) taken_from[i] += taken_from[i - 1];
  std::vector<std::uint32_t>& taken_lists = made.taken_lists;
  taken_lists.resize(taken.size());
  {
    std::vector<std::uint32_t> next(taken_from.begin(), taken_from.end() - 1);
    for (const TakenIds& entry : taken) taken_lists[next[entry.cell]++] = entry.list;
  }
  taken = {};

  // Each cell's strokes and fill as the grid resolved them.
  std::vector<CellLook>& looks = made.looks;
  looks.resize(cells.cells.size());
  made.origins_before.assign(row_count + 1, 0);
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    if (!cells.is_origin(slot)) continue;
    ++made.origins_before[slot / columns + 1];
    const CellLook& grid_look = table.grid_look(slot);
    if (!grid_look.present) utils::fault("a table cell at a merged position");
    looks[slots[slot]] = grid_look;
  }
  for (std::size_t y = 1; y < made.origins_before.size(); ++y) made.origins_before[y] += made.origins_before[y - 1];

  // Explicit lines override the sides they lie on.
  const auto apply_lines = [&](const std::vector<std::vector<TableLine>>& lines, bool horizontal) {
    const std::size_t count = horizontal ? row_count : columns;
    const std::size_t across = horizontal ? columns : row_count;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (const TableLine& line : lines[i]) {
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
        // Sides left, top, right, bottom.
        const std::size_t side = horizontal ? (before ? 1 : 3) : (before ? 0 : 2);
        for (std::size_t k = line.start; k < end; ++k) {
          CellLook& look = looks[horizontal ? slots[target * columns + k] : slots[k * columns + target]];
          look.strokes[side] = line.stroke;
          look.priority[side] = 2;
        }
      }
    }
  };
  apply_lines(table.hlines, true);
  apply_lines(table.vlines, false);

  // Neighbours share one border: the higher priority wins, and at equal
  // priority the right or lower cell.
  const auto reconcile = [&](std::uint32_t a, std::size_t first, std::uint32_t b, std::size_t second) {
    CellLook& one = looks[a];
    CellLook& other = looks[b];
    if (one.strokes[first] == other.strokes[second]) return;
    if (one.priority[first] > other.priority[second]) {
      other.strokes[second] = one.strokes[first];
    } else {
      one.strokes[first] = other.strokes[second];
    }
  };
  for (std::size_t y = 0; y < row_count; ++y) {
    for (std::size_t x = 0; x + 1 < columns; ++x) {
      const std::uint32_t a = index_at(x, y), b = index_at(x + 1, y);
      if (a != b) reconcile(a, 2, b, 0);
    }
  }
  for (std::size_t x = 0; x < columns; ++x) {
    for (std::size_t y = 0; y + 1 < row_count; ++y) {
      const std::uint32_t a = index_at(x, y), b = index_at(x, y + 1);
      if (a != b) reconcile(a, 3, b, 1);
    }
  }

  // The most frequent side is the table's default; equal counts go to the
  // one met first (cells in slot order, sides left, top, right, bottom).
  // Equal strokes share an index, so counting indices counts strokes.
  const std::vector<StrokeLook>& known = table.strokes;
  std::vector<std::size_t> counts(known.size(), 0);
  std::vector<StrokeIndex> met;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    if (!cells.is_origin(slot)) continue;
    for (const StrokeIndex stroke : looks[slots[slot]].strokes) {
      if (counts[stroke]++ == 0) met.push_back(stroke);
    }
  }
  std::optional<StrokeIndex> best;
  std::size_t best_count = 0;
  for (const StrokeIndex stroke : met) {
    if (counts[stroke] > best_count) {
      best = stroke;
      best_count = counts[stroke];
    }
  }
  if (best && *best != 0) {
    table.border_thickness = known[*best].thickness;
    table.border_color = known[*best].color;
  }
}

// Groups the cells into rows and row groups, or, when cells never reached
// the walk, under the table as they are.
void group_cells(Finishing& made, Groups& groups) {
  const TableCtx& table = *made.table;
  const GridCells<TableCellData>& cells = table.cells;
  const GroupId group = table.group;
  const std::size_t columns = cells.columns;
  const std::size_t row_count = cells.rows();
  const auto& slots = cells.slots;
  if (!made.complete) {
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      if (cells.is_origin(slot)) groups.push_group(group, cells.cells[slots[slot]].group);
    }
    return;
  }
  const std::vector<CellKind>& rows = table.rows;
  const bool row_groups = made.row_groups;
  made.row_groups_of.resize(row_count);
  const auto index_at = [&](std::size_t x, std::size_t y) { return slots[y * columns + x]; };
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
    made.row_groups_of[y] = row;
    groups[row].children.reserve(columns);
    for (std::size_t x = 0; x < columns; ++x) {
      if (!cells.is_origin(y * columns + x)) continue;
      groups.push_group(row, cells.cells[index_at(x, y)].group);
    }
  }
}

// The tags of the cells starting in rows `from` up to `to`, each made from
// its cell alone into its own slot, and the cells' groups told their row.
void tag_rows(const Finishing& made, Groups& groups, std::size_t from, std::size_t to) {
  const TableCtx& table = *made.table;
  const GridCells<TableCellData>& cells = table.cells;
  std::uint32_t tag = made.first_tag + made.origins_before[from];
  for (std::size_t slot = from * cells.columns; slot < to * cells.columns; ++slot) {
    if (!cells.is_origin(slot)) continue;
    const std::uint32_t index = cells.slots[slot];
    const TableCellData& cell = cells.cells[index];
    Group& group = groups[cell.group];
    group.parent = made.row_groups_of[cell.row];
    group.kind.tag = TagSlot{tag};
    groups.tags[TagSlot{tag++}] = cell_tag(table, cell, made.looks[index], made.header_ids(index), table.strokes);
  }
}

}  // namespace

void finish_tables(IdVec<TableCtx>& tables, Groups& groups) {
  std::vector<Finishing> made(tables.size());
  std::size_t total = 0, index = 0;
  for (TableCtx& table : tables) {
    made[index++].table = &table;
    total += table.cells.cells.size();
  }
  const bool apart = total >= kCellTagsApart;
  // The tables are looked at side by side, each on its own.
  if (apart) {
    tbb::parallel_for(std::size_t{0}, made.size(), [&](std::size_t i) { look_at_cells(made[i]); });
  } else {
    for (Finishing& table : made) look_at_cells(table);
  }
  // Their groups are made in table order, as ids are handed out in order.
  for (Finishing& table : made) group_cells(table, groups);
  // The cells whose tags are made take their slots in table and slot
  // order. The slots are pushed here, as they cannot be pushed side by
  // side, and each cell's group is told its slot as its tag is made; any
  // other cell is a plain data cell.
  for (Finishing& table : made) {
    if (!table.complete) continue;
    table.first_tag = groups.tags.next_id().index;
    const std::uint32_t count = table.origins_before.back();
    for (std::uint32_t k = 0; k < count; ++k) groups.tags.push(std::nullopt);
  }
  // The cells' tags, in runs of rows of about as many cells, side by side;
  // the groups are not added to meanwhile, so each run touches its own.
  // What only a table's cells' tags needed goes as soon as its last run
  // ends, rather than once every table is done: a document's tables are
  // finished together, and a long one holds some bytes for every cell. A
  // table's own tag is made from what stays.
  const auto release = [](Finishing& table) {
    TableCtx& ctx = *table.table;
    ctx.cells = {};
    ctx.rows = {};
    ctx.distinct_looks = {};
    ctx.grid_look_of = {};
    ctx.strokes = {};
    ctx.hlines = {};
    ctx.vlines = {};
    ctx.header_rows = {};
    table.lists = {};
    table.taken_from = {};
    table.taken_lists = {};
    table.looks = {};
    table.row_groups_of = {};
    table.origins_before = {};
  };
  struct Run {
    Finishing* table;
    std::size_t from, to;
  };
  std::vector<Run> runs;
  std::vector<std::atomic<std::size_t>> left(made.size());
  for (std::size_t t = 0; t < made.size(); ++t) {
    Finishing& table = made[t];
    const std::size_t columns = std::max<std::size_t>(table.table->cells.columns, 1);
    const std::size_t rows = table.complete ? table.table->cells.rows() : 0;
    const std::size_t step = std::max<std::size_t>(1, kCellTagsApart / columns);
    const std::size_t first = runs.size();
    for (std::size_t from = 0; from < rows; from += step) runs.push_back(Run{&table, from, std::min(rows, from + step)});
    left[t].store(runs.size() - first, std::memory_order_relaxed);
    if (runs.size() == first) release(table);
  }
  const auto tag_run = [&](const Run& run) {
    tag_rows(*run.table, groups, run.from, run.to);
    // The last run of its table lets the table's cells go.
    const auto t = static_cast<std::size_t>(run.table - made.data());
    if (left[t].fetch_sub(1, std::memory_order_acq_rel) == 1) release(*run.table);
  };
  if (apart) {
    tbb::parallel_for(std::size_t{0}, runs.size(), [&](std::size_t i) { tag_run(runs[i]); });
  } else {
    for (const Run& run : runs) tag_run(run);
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
  ctx.cells.slots.assign(content_rows(resolved) * ctx.cells.columns, GridCells<GridCellData>::kMissing);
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
  cells.place(cells.push(data));
}

void GridCtx::finish(Groups& groups) const {
  for (std::size_t slot = 0; slot < cells.slots.size(); ++slot) {
    if (cells.is_origin(slot)) groups.push_group(group, cells.cells[cells.slots[slot]].group);
  }
}

}  // namespace selvo::pdf::tags
