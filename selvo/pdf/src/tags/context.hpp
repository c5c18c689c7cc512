#pragma once
// The contexts of elements whose tags are not simply nested groups: lists
// (one label and one body per item), outlines (entries nested by level),
// figures (what the figure becomes and where its captions go), bounding
// boxes, and tables and grids (cells collected into slots while the frame
// walk runs, rows and header ids made afterwards).

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "selvo/library/layout/grid_values.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/model/cell_kind.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "tags/groups.hpp"

namespace selvo::library {
struct CellGrid;
}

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

template <class Cell>
struct GridCells {
  struct Spanned {
    std::size_t origin = 0;
  };
  struct Missing {};
  using Entry = std::variant<Cell, Spanned, Missing>;
  std::vector<Entry> entries;
  std::size_t columns = 0;

  std::size_t rows() const { return columns == 0 ? 0 : entries.size() / columns; }
  // The index of the slot holding the cell that covers slot `index`, or none
  // when nothing covers it yet.
  std::optional<std::size_t> origin_of(std::size_t index) const {
    if (index >= entries.size()) utils::fault("table slot out of range");
    if (std::holds_alternative<Cell>(entries[index])) return index;
    if (const auto* spanned = std::get_if<Spanned>(&entries[index])) return spanned->origin;
    return std::nullopt;
  }
  Cell& cell(std::size_t origin) {
    auto* cell = origin < entries.size() ? std::get_if<Cell>(&entries[origin]) : nullptr;
    if (cell == nullptr) utils::fault("table slot holds no cell");
    return *cell;
  }
  void place(std::size_t column, std::size_t row, std::size_t colspan, std::size_t rowspan, Cell cell);
};

struct StrokeSide {
  // Shared with the resolved cells: a long table's cells draw few strokes.
  library::grid::CellStroke stroke;
  std::uint8_t priority = 0;  // 1: the cell's own stroke, 2: an explicit line
};

struct TableCellData {
  library::CellKind kind;
  library::Sides<StrokeSide> sides;
  std::vector<std::string> header_ids;
  TagSlot tag;
  std::uint32_t rowspan = 1, colspan = 1;
  std::uint32_t column = 0, row = 0;
  GroupId group;
  std::optional<StructRgb> background;
};

struct TableCtx {
  std::vector<library::CellKind> rows;
  GridCells<TableCellData> cells;
  std::optional<float> border_thickness;
  std::optional<StructRgb> border_color;
  library::Content table;
  GroupId group;
  std::uint32_t number = 0;

  static TableCtx make(GroupId group, std::uint32_t number, library::Content table);
  void insert(const library::Content& cell, TagSlot tag, GroupId group);
  StructTag build_tag() const;
  void finish(Groups& groups);

 private:
  const library::CellGrid& grid() const;
};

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
