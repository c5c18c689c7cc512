#pragma once
// The contexts of elements whose tags are not simply nested groups: lists
// (one label and one body per item), outlines (entries nested by level),
// figures (what the figure becomes and where its captions go), bounding
// boxes, and tables and grids (cells collected into slots while the frame
// walk runs, rows and header ids made afterwards).

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/library/layout/grid_values.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/model/cell_kind.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "tags/groups.hpp"

namespace selvo::pdf::tags {

// A paint's colour as 8-bit RGB: process colours converted, spot colours by
// their fallback lightened by the missing tint; none for gradients and
// tilings. Components outside 0..1 (and NaN) are clamped.
std::optional<StructRgb> rgb_of(const library::Paint& paint);

struct ListCtx {
  std::optional<GroupId> open_item;

  GroupId take_item(Groups& groups, GroupId list);
  void push_label(Groups& groups, GroupId list, GroupId label);
  void push_body(Groups& groups, GroupId list, GroupId body);
  void push_bib_entry(Groups& groups, GroupId list, GroupId entry);
};

struct OutlineCtx {
  std::vector<GroupId> stack;

  void insert(Groups& groups, GroupId outline, std::uint64_t level, GroupId entry);
};

enum class FigureMode : std::uint8_t { Figure, Div, None };

struct FigureCtx {
  library::Content figure;
  std::vector<GroupId> captions;
  GroupId group;
  FigureMode mode = FigureMode::Div;

  std::optional<std::string> alt() const;
  std::optional<StructTag> build_tag() const;
};

struct BBoxRect {
  library::Point min, max;
};

struct BBoxCtx {
  std::optional<std::pair<std::uint32_t, BBoxRect>> rect;
  bool invalid = false;

  void extend(std::uint32_t page, BBoxRect box);
  std::optional<StructBBox> to_pdf_bbox() const;
};

// ---- Tables and grids -----------------------------------------------------------

// The cells of a table or grid and the slot each covers, row by row. A slot
// holds the index of its cell, four bytes, rather than a cell: a long
// table's slots are many and its cells' records the larger part of what the
// export keeps of it. `Cell` has `column` and `row`, its origin slot.
template <class Cell>
struct GridCells {
  static constexpr std::uint32_t kMissing = std::numeric_limits<std::uint32_t>::max();

  std::vector<std::uint32_t> slots;
  std::vector<Cell> cells;
  std::size_t columns = 0;

  std::size_t rows() const { return columns == 0 ? 0 : slots.size() / columns; }
  // The index of the cell covering the slot, or none when nothing covers it
  // yet.
  std::optional<std::uint32_t> covering(std::size_t slot) const {
    if (slot >= slots.size()) utils::fault("table slot out of range");
    if (slots[slot] == kMissing) return std::nullopt;
    return slots[slot];
  }
  // Whether the slot is where the cell covering it starts.
  bool is_origin(std::size_t slot) const {
    const std::uint32_t index = slots[slot];
    return index != kMissing && std::size_t{cells[index].row} * columns + cells[index].column == slot;
  }
  Cell& cell(std::uint32_t index) {
    if (index >= cells.size()) utils::fault("table slot holds no cell");
    return cells[index];
  }
  std::uint32_t push(Cell cell) {
    if (cells.size() >= kMissing) utils::fault("a table of 4 billion cells");
    cells.push_back(std::move(cell));
    return static_cast<std::uint32_t>(cells.size() - 1);
  }
  // Makes the cell at `index`, whose origin is (column, row), cover its span.
  void place(std::uint32_t index);
};

struct TableCellData {
  library::CellKind kind;
  std::uint32_t rowspan = 1, colspan = 1;
  std::uint32_t column = 0, row = 0;
  GroupId group;
};

// What a table cell's group takes of its cell in the pre-pass, for the
// table the walk hands it to: the group does not hold the cell, whose body
// is let go of once nothing else holds it.
// A long table has a record for every cell, so the cell's own kind is kept
// in its parts, which pack into the room an optional kind leaves unused.
struct TableCellRecord {
  GroupId group;
  std::uint32_t x = 0, y = 0;
  std::uint32_t rowspan = 1, colspan = 1;
  std::uint32_t level = 1;
  library::CellKind::Variant variant = library::CellKind::Variant::Data;
  library::TableHeaderScope scope = library::TableHeaderScope::Column;
  bool has_kind = false;  // else the row's
  bool taken = false;     // handed to a table

  std::optional<library::CellKind> kind() const {
    if (!has_kind) return std::nullopt;
    return library::CellKind{variant, library::NonZeroU32{level}, scope};
  }
  static TableCellRecord of(const library::Content& cell, GroupId group);
};

// A stroke of a table's cells by its index into the strokes the table's
// tags take; the first stands for none. Equal strokes share an index: a
// long table's cells draw few strokes, and comparing and counting them is
// then comparing indices.
using StrokeIndex = std::uint32_t;

// What a cell's tag takes of a stroke.
struct StrokeLook {
  BorderStyle style = BorderStyle::None;
  float thickness = 0;
  std::optional<StructRgb> color;
};

// What a cell's tag takes of the grid: per side, left, top, right, bottom,
// its stroke and its priority (0: the grid's, 1: the cell's own stroke, 2:
// an explicit line), and its fill.
struct CellLook {
  std::array<StrokeIndex, 4> strokes{};
  std::array<std::uint8_t, 4> priority{};
  std::optional<StructRgb> background;
  bool present = false;  // the grid has a cell starting there
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// An explicit line of a table's grid as its cells' tags take it.
struct TableLine {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;
  StrokeIndex stroke = 0;
  library::LinePosition position = library::LinePosition::Before;
};

// A table context holds what its tags take of the table, not the table:
// the table's fields, its grid and its cells are the larger part of a long
// table, let go of as soon as nothing else holds them. What the cells' tags
// take of the grid (each slot's strokes and fill, the explicit lines, the
// header rows) is read when the table is met.
struct TableCtx {
  std::vector<library::CellKind> rows;
  GridCells<TableCellData> cells;
  // The looks the grid gives its slots, each once, the first that of a slot
  // where no cell starts; and by slot, row by row, the index of the slot's.
  // A long table's cells share a few looks, and the contexts are kept from
  // the pre-pass, where the export holds most, to the end of the walk.
  std::vector<CellLook> distinct_looks;
  std::vector<std::uint32_t> grid_look_of;
  // By stroke index.
  std::vector<StrokeLook> strokes;
  // Per track index of the lines, as the grid lists them.
  std::vector<std::vector<TableLine>> hlines, vlines;
  // The rows of the header holding each row, in content rows; empty when the
  // table has no header.
  std::vector<std::optional<std::pair<std::uint64_t, std::uint64_t>>> header_rows;
  std::optional<std::string> summary;
  std::optional<float> border_thickness;
  std::optional<StructRgb> border_color;
  GroupId group;
  std::uint32_t number = 0;

  static TableCtx make(GroupId group, std::uint32_t number, const library::Content& table);
  const CellLook& grid_look(std::size_t slot) const { return distinct_looks[grid_look_of[slot]]; }
  void insert(const TableCellRecord& cell);
  StructTag build_tag() const;
};

// Makes the tables' rows and their cells' tags, once the walk has ended;
// what only they needed is let go of.
void finish_tables(IdVec<TableCtx>& tables, Groups& groups);

struct GridCellData {
  std::uint32_t rowspan = 1, colspan = 1;
  std::uint32_t column = 0, row = 0;
  GroupId group;
};

struct GridCtx {
  GridCells<GridCellData> cells;
  GroupId group;

  static GridCtx make(GroupId group, const library::Content& grid);
  void insert(const library::Content& cell, GroupId group);
  void finish(Groups& groups) const;
};

}  // namespace selvo::pdf::tags
