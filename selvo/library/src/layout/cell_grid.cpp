#include "selvo/library/layout/cell_grid.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace {

// Entry i of `list`, else its last entry, else `fallback`.
Sizing nth_or_last(const std::vector<Sizing>& list, std::size_t i, const Sizing& fallback) {
  if (list.empty()) return fallback;
  return i < list.size() ? list[i] : list.back();
}

// `count` content tracks, each followed by its gutter when there is gutter;
// the gutter after the last track is dropped.
std::vector<Sizing> interleave(const std::vector<Sizing>& sizings, const std::vector<Sizing>& gutter,
                               std::size_t count, bool has_gutter) {
  const Sizing automatic;
  // A missing gutter list is a zero relative length, never `auto`.
  const Sizing zero(Rel::zero());
  std::vector<Sizing> out;
  out.reserve(has_gutter && count > 0 ? 2 * count - 1 : count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(nth_or_last(sizings, i, automatic));
    if (has_gutter && i + 1 < count) out.push_back(nth_or_last(gutter, i, zero));
  }
  return out;
}

}  // namespace

CellGrid CellGrid::new_internal(const Tracks& tracks, const Tracks& gutter,
                                std::vector<std::vector<grid::Line>> vlines,
                                std::vector<std::vector<grid::Line>> hlines,
                                std::vector<grid::Repeatable<grid::Header>> headers,
                                std::optional<grid::Repeatable<grid::Footer>> footer,
                                std::vector<grid::CellEntry> entries) {
  CellGrid grid;
  grid.has_gutter = !gutter.columns.empty() || !gutter.rows.empty();
  const std::size_t c = std::max<std::size_t>(1, tracks.columns.size());
  const std::size_t r = std::max(entries.size() / c, tracks.rows.size());
  grid.cols = interleave(tracks.columns, gutter.columns, c, grid.has_gutter);
  grid.rows = interleave(tracks.rows, gutter.rows, r, grid.has_gutter);
  grid.entries = std::move(entries);
  grid.vlines = std::move(vlines);
  grid.hlines = std::move(hlines);
  grid.headers = std::move(headers);
  grid.footer = std::move(footer);
  return grid;
}

void CellGrid::check_bounds(std::size_t x, std::size_t y) const {
  if (x >= cols.size()) {
    utils::fault("cell grid query beyond the columns: x = " + std::to_string(x) + ", " +
                 std::to_string(cols.size()) + " column tracks");
  }
  if (y >= rows.size()) {
    utils::fault("cell grid query beyond the rows: y = " + std::to_string(y) + ", " +
                 std::to_string(rows.size()) + " row tracks");
  }
}

const grid::CellEntry* CellGrid::entry_at(std::size_t x, std::size_t y) const {
  std::size_t index = 0;
  if (has_gutter) {
    if (x % 2 != 0 || y % 2 != 0) return nullptr;
    index = content_columns() * (y / 2) + x / 2;
  } else {
    index = y * cols.size() + x;
  }
  return index < entries.size() ? &entries[index] : nullptr;
}

grid::TrackPos CellGrid::position_of(std::size_t index) const {
  const std::size_t c = content_columns();
  const std::size_t step = has_gutter ? 2 : 1;
  return {step * (index % c), step * (index / c)};
}

const grid::Cell* CellGrid::cell(std::size_t x, std::size_t y) const {
  check_bounds(x, y);
  const grid::CellEntry* entry = entry_at(x, y);
  return entry != nullptr ? std::get_if<grid::Cell>(entry) : nullptr;
}

std::optional<grid::TrackPos> CellGrid::parent_cell_position(std::size_t x, std::size_t y) const {
  check_bounds(x, y);
  const grid::CellEntry* entry = entry_at(x, y);
  if (entry == nullptr) return std::nullopt;
  if (const auto* merged = std::get_if<grid::Merged>(entry)) return position_of(merged->parent);
  return grid::TrackPos{x, y};
}

std::optional<grid::TrackPos> CellGrid::effective_parent_cell_position(std::size_t x,
                                                                       std::size_t y) const {
  if (!has_gutter) return parent_cell_position(x, y);
  // The last track is always a content track, so moving up to the next
  // even index stays within bounds exactly when (x, y) is.
  const std::size_t even_x = x + x % 2;
  const std::size_t even_y = y + y % 2;
  check_bounds(even_x, even_y);
  const std::optional<grid::TrackPos> parent = parent_cell_position(even_x, even_y);
  if (!parent || parent->x > x || parent->y > y) return std::nullopt;
  return parent;
}

namespace {

// Entries hashed as one run of a grid's hash: enough that a run outweighs
// handing it to another thread, few enough that a long table's runs keep
// every thread busy.
constexpr std::size_t kHashRun = 256;

// The digests of the last few shared parts of cells (fills, sets of sides)
// met in a run: a long table's cells share a few of each, and feeding a
// paint or four strokes costs more than the rest of a cell. A part is told
// by its address, which stays put while the grid is hashed; its digest
// depends on its value alone, so cells of equal parts feed the same.
template <class Part>
class PartDigests final {
 public:
  utils::Hash128 of(const Part* part) {
    for (std::size_t i = 0; i < used_; ++i) {
      if (slots_[i].part == part) return slots_[i].digest;
    }
    utils::StableHasher hasher;
    feed(hasher, part);
    Slot& slot = slots_[next_];
    slot = Slot{part, hasher.finish128()};
    next_ = (next_ + 1) % kSlots;
    used_ = std::max(used_, next_ == 0 ? kSlots : next_);
    return slot.digest;
  }

 private:
  // Two for the alternating fills of a striped table, two more for a
  // header's or a column's own.
  static constexpr std::size_t kSlots = 4;
  struct Slot {
    const Part* part = nullptr;
    utils::Hash128 digest = 0;
  };

  // What the cell's own hash feeds for the part.
  static void feed(utils::StableHasher& hasher, const Paint* fill) {
    hasher.write_usize(fill != nullptr ? 1 : 0);
    if (fill != nullptr) hash_into(hasher, *fill);
  }
  static void feed(utils::StableHasher& hasher, const grid::CellSideSet* sides) {
    static const grid::CellSideSet kNone;
    const grid::CellSideSet& set = sides != nullptr ? *sides : kNone;
    hash_into(hasher, std::tie(set.stroke, set.overridden));
  }

  std::array<Slot, kSlots> slots_{};
  std::size_t used_ = 0;
  std::size_t next_ = 0;
};

// One entry of a run: a cell as its body, the digests of its fill and
// sides, its spans and whether it breaks; a merged position as its parent.
struct RunHasher {
  PartDigests<Paint> fills;
  PartDigests<grid::CellSideSet> sides;

  void feed(utils::StableHasher& hasher, const grid::CellEntry& entry) {
    hasher.write_usize(entry.index());
    if (const auto* merged = std::get_if<grid::Merged>(&entry)) {
      hash_into(hasher, *merged);
      return;
    }
    const grid::Cell& cell = std::get<grid::Cell>(entry);
    hash_into(hasher, cell.body);
    const utils::Hash128 fill = fills.of(cell.fill.shared());
    const utils::Hash128 set = sides.of(cell.sides.shared());
    hasher.write(&fill, sizeof fill);
    const std::uint64_t spans[] = {cell.colspan, cell.rowspan};
    hasher.write(spans, sizeof spans);
    hasher.write(&set, sizeof set);
    hash_into(hasher, cell.breakable);
  }
};

}  // namespace

utils::Hash128 cell_grid_hash(const CellGrid& grid, SharedCellGrid::ForEach for_each) {
  const std::size_t runs = (grid.entries.size() + kHashRun - 1) / kHashRun;
  std::vector<utils::Hash128> digests(runs);
  const auto hash_run = [&](std::size_t i) {
    utils::StableHasher hasher;
    RunHasher run;
    const std::size_t end = std::min(grid.entries.size(), (i + 1) * kHashRun);
    for (std::size_t k = i * kHashRun; k < end; ++k) run.feed(hasher, grid.entries[k]);
    digests[i] = hasher.finish128();
  };
  if (for_each != nullptr && runs > 1) {
    for_each(runs, hash_run);
  } else {
    for (std::size_t i = 0; i < runs; ++i) hash_run(i);
  }
  utils::StableHasher hasher;
  hasher.write_usize(grid.entries.size());
  for (const utils::Hash128& digest : digests) hasher.write(&digest, sizeof digest);
  hash_into(hasher, std::tie(grid.cols, grid.rows, grid.vlines, grid.hlines, grid.headers,
                             grid.footer, grid.has_gutter));
  return hasher.finish128();
}

void hash_into(utils::StableHasher& hasher, const CellGrid& grid) {
  const utils::Hash128 hash = cell_grid_hash(grid);
  hasher.write(&hash, sizeof hash);
}

SharedCellGrid::SharedCellGrid(std::shared_ptr<const CellGrid> grid, ForEach for_each) : grid_(std::move(grid)) {
  if (grid_) {
    hash_ = std::make_shared<LazyHash>();
    hash_->for_each = for_each;
  }
}

utils::Hash128 SharedCellGrid::hash() const {
  LazyHash& lazy = *hash_;
  if (lazy.taken.load(std::memory_order_acquire)) return lazy.value;
  const utils::Hash128 hash = cell_grid_hash(*grid_, lazy.for_each);
  const std::lock_guard<std::mutex> lock(lazy.keeping);
  if (!lazy.taken.load(std::memory_order_relaxed)) {
    lazy.value = hash;
    lazy.taken.store(true, std::memory_order_release);
  }
  return hash;
}

bool operator==(const SharedCellGrid& a, const SharedCellGrid& b) {
  if (a.grid_ == b.grid_) return true;
  // Unequal hashes prove the grids differ without walking their cells.
  return a.grid_ && b.grid_ && a.hash() == b.hash() && *a.grid_ == *b.grid_;
}

void hash_into(utils::StableHasher& hasher, const SharedCellGrid& shared) {
  hasher.write_usize(shared.grid_ ? 1 : 0);
  if (shared.grid_) {
    const utils::Hash128 hash = shared.hash();
    hasher.write(&hash, sizeof hash);
  }
}

}  // namespace selvo::library
