#pragma once
// The resolved grid of a grid or table: every content position holds the
// cell that starts there or a reference to the spanning cell covering it,
// with the final tracks (gutter tracks interleaved), the lines sorted by the
// boundary they lie on, and the row ranges of the headers and the footer.
// Built once by the element's synthesis, then only read (by several layout
// threads at once), so it holds no lock.
//
// Coordinates: the queries take *track* coordinates, in which a grid with
// gutter has a gutter track at every odd index; `entries` and line indices
// count content tracks only. Header and footer rows are in track
// coordinates when the grid has gutter.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/grid_values.hpp"
#include "selvo/library/layout/spacing.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {
namespace grid {

// A position covered by the spanning cell whose entry has index `parent`.
struct Merged {
  std::size_t parent = 0;

  friend bool operator==(const Merged&, const Merged&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Merged& merged) {
    hasher.write_usize(merged.parent);
  }
};

using CellEntry = std::variant<Cell, Merged>;
static_assert(sizeof(CellEntry) <= 56, "a position takes its cell and the entry's index in seven words");

// A resolved horizontal or vertical line. `index` is the row (column)
// boundary it lies on, `start`..`end` the columns (rows) it covers, end
// exclusive and none meaning to the end; a stroke of none removes the lines
// and cell strokes under it.
struct Line {
  std::uint64_t index = 0;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;
  SideStroke stroke;
  LinePosition position = LinePosition::Before;

  friend bool operator==(const Line&, const Line&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Line& line) {
    hash_into(hasher, std::tie(line.index, line.start, line.end, line.stroke));
    hasher.write_usize(static_cast<std::uint64_t>(line.position));
  }
};

// Rows `start`..`end` (exclusive) of a header. A short-lived header is
// replaced at once by the next one or ends where the footer or the grid
// begins, so it never repeats.
struct Header {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint32_t level = 1;
  bool short_lived = false;

  friend bool operator==(const Header&, const Header&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Header& header) {
    hash_into(hasher, std::tie(header.start, header.end, header.level, header.short_lived));
  }
};

struct Footer {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint32_t level = 1;

  friend bool operator==(const Footer&, const Footer&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Footer& footer) {
    hash_into(hasher, std::tie(footer.start, footer.end, footer.level));
  }
};

// A header or footer and whether it repeats on later pages.
template <class T>
struct Repeatable {
  T value;
  bool repeated = true;

  friend bool operator==(const Repeatable&, const Repeatable&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Repeatable& item) {
    hash_into(hasher, std::tie(item.value, item.repeated));
  }
};

using TrackPos = Axes<std::size_t>;

}  // namespace grid

struct CellGrid {
  // One entry per content position, row by row (index y * c + x); the
  // length is a multiple of the number of content columns.
  std::vector<grid::CellEntry> entries;
  std::vector<Sizing> cols;
  std::vector<Sizing> rows;
  // Entry i: the lines on boundary i (content units), in the order given.
  std::vector<std::vector<grid::Line>> vlines;
  std::vector<std::vector<grid::Line>> hlines;
  // Sorted by start row.
  std::vector<grid::Repeatable<grid::Header>> headers;
  std::optional<grid::Repeatable<grid::Footer>> footer;
  bool has_gutter = false;

  struct Tracks {
    std::vector<Sizing> columns;
    std::vector<Sizing> rows;
  };

  // Interleaves the gutters (the last entry of a list repeats; no gutter
  // list at all gives zero-sized gutters where the other list is given)
  // and gives every content row a sizing. Never fails.
  static CellGrid new_internal(const Tracks& tracks, const Tracks& gutter,
                               std::vector<std::vector<grid::Line>> vlines,
                               std::vector<std::vector<grid::Line>> hlines,
                               std::vector<grid::Repeatable<grid::Header>> headers,
                               std::optional<grid::Repeatable<grid::Footer>> footer,
                               std::vector<grid::CellEntry> entries);

  // The number of content columns.
  std::size_t content_columns() const { return has_gutter ? cols.size() / 2 + 1 : cols.size(); }

  // The queries require x < cols.size() and y < rows.size() and throw the
  // internal fault otherwise: callers iterate over the tracks, markup never
  // reaches them.
  //
  // The cell starting at track position (x, y), if any.
  const grid::Cell* cell(std::size_t x, std::size_t y) const;
  // The start of the cell covering content position (x, y).
  std::optional<grid::TrackPos> parent_cell_position(std::size_t x, std::size_t y) const;
  // As above, but a gutter track inside a spanning cell belongs to it.
  std::optional<grid::TrackPos> effective_parent_cell_position(std::size_t x, std::size_t y) const;

  friend bool operator==(const CellGrid&, const CellGrid&) = default;
  // As `cell_grid_hash` without sharing out.
  friend void hash_into(utils::StableHasher& hasher, const CellGrid& grid);

 private:
  void check_bounds(std::size_t x, std::size_t y) const;
  // The entry of content position (x, y) given in track coordinates, or
  // nothing for a gutter position or one past the stored entries.
  const grid::CellEntry* entry_at(std::size_t x, std::size_t y) const;
  grid::TrackPos position_of(std::size_t index) const;
};

// The grid's hash: its entries in runs of a fixed length, each run hashed on
// its own (through `for_each` when given, side by side), then the runs'
// hashes and the other fields. The same whichever threads took the runs.
utils::Hash128 cell_grid_hash(const CellGrid& grid, SharedCellGrid::ForEach for_each = nullptr);

}  // namespace selvo::library
