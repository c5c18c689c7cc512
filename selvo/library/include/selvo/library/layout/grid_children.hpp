#pragma once
// The children of grids and tables as their elements store them: content
// checked when it was given to be a header, a footer, a line or a cell of
// the right twin (other content is the body of a new cell). Four roles:
// what `grid` and `table` take, and what their headers and footers take.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library {

enum class GridChildRole : std::uint8_t { GridChild, GridItem, TableChild, TableItem };

// Content that is no element of the family is given as the body of a new
// cell around it. A child keeps such a body bare and makes the cell when it
// is asked for (`shown`): resolution makes a cell of its own from every
// child, with the fields it resolves, so a cell kept as given would hold a
// whole record beside the resolved and the located one, in every row of a
// long table, for nothing but its body. A bare child hashes, compares and
// nests as its cell does.
// These are defined beside each twin's resolution.

// Whether content held in the role is such a body.
bool grid_child_is_body(GridChildRole role, const Content& content);
// The cell around a body, as giving the body makes it: fresh, with the
// body's span.
Content grid_child_cell(GridChildRole role, const Content& body);
// What hashing that cell feeds, without making it.
void hash_grid_child_cell(utils::StableHasher& hasher, GridChildRole role, const Content& body);
// How deep that cell nests.
std::uint32_t grid_child_cell_depth(GridChildRole role, const Content& body);

// Feeds what `hash_grid_child_cell` feeds for the cells around many bodies,
// hashing the fields of such a cell once for all the children that hold
// the same body with the same span: the repeated texts of a long table are
// one element each (its constructor shares them), and each hash of the
// table (for its location, its tags, the blocks around it) walks every
// child. Kept for one walk of one list, which nothing changes meanwhile.
class GridChildCellHashes final {
 public:
  explicit GridChildCellHashes(GridChildRole role);
  void hash(utils::StableHasher& hasher, const Content& body);

 private:
  // The last body met in each slot, by its box, kind and span.
  struct Entry {
    const void* box = nullptr;
    const void* elem = nullptr;
    std::uint64_t span = 0;
    utils::Hash128 fields = 0;
  };
  static constexpr unsigned kEntryBits = 9;
  static constexpr std::size_t kEntries = std::size_t{1} << kEntryBits;

  GridChildRole role_;
  std::vector<Entry> entries_;
};

template <GridChildRole R>
struct GridChildOf {
  // A header, a footer, a line or a cell of the role's twin, or a bare body.
  Content content;

  bool bare() const { return grid_child_is_body(R, content); }
  // The child as its element shows it: a bare body in its cell.
  Content shown() const { return bare() ? grid_child_cell(R, content) : content; }

  friend bool operator==(const GridChildOf& a, const GridChildOf& b) {
    // Cells around two bodies are equal when the bodies are.
    if (a.bare() == b.bare()) return a.content == b.content;
    return a.shown() == b.shown();
  }
  friend void hash_into(utils::StableHasher& hasher, const GridChildOf& child) {
    if (child.bare()) {
      hash_grid_child_cell(hasher, R, child.content);
    } else {
      hash_into(hasher, child.content);
    }
  }
  friend std::uint32_t nesting_depth(const GridChildOf& child) {
    return child.bare() ? grid_child_cell_depth(R, child.content) : child.content.depth();
  }
};

// Fewer children are hashed one by one.
inline constexpr std::size_t kChildCellHashesFrom = 64;

// As any list: its length, then each child. Taken by the lists of
// vectors and of shared vectors alike, which both hash as their span.
template <GridChildRole R>
void hash_into(utils::StableHasher& hasher, std::span<const GridChildOf<R>> children) {
  hasher.write_usize(children.size());
  if (children.size() < kChildCellHashesFrom) {
    for (const GridChildOf<R>& child : children) hash_into(hasher, child);
    return;
  }
  GridChildCellHashes cells(R);
  for (const GridChildOf<R>& child : children) {
    if (child.bare()) {
      cells.hash(hasher, child.content);
    } else {
      hash_into(hasher, child.content);
    }
  }
}

using GridChild = GridChildOf<GridChildRole::GridChild>;
using GridItem = GridChildOf<GridChildRole::GridItem>;
using TableChild = GridChildOf<GridChildRole::TableChild>;
using TableItem = GridChildOf<GridChildRole::TableItem>;

template <GridChildRole R>
Value field_value(const GridChildOf<R>& child) {
  return Value::from_content(child.shown());
}

// As deep as the list's value form, an array of the shown children, nests,
// without making a cell for every bare body only to measure and drop it:
// every table is measured when it is packed and again when it is realized.
template <GridChildRole R>
std::uint32_t nesting_depth(const utils::SharedVec<GridChildOf<R>>& children) {
  std::uint32_t deepest = 0;
  for (const GridChildOf<R>& child : children) deepest = std::max(deepest, nesting_depth(child));
  return deepest + 1;
}

// The conversion of content in a role, with its messages ("cannot use
// `table.cell` as a grid cell", ...), giving the content as a child keeps
// it (a body bare); defined beside the resolution.
utils::Expected<Content, HintedString> grid_child_in_role(GridChildRole role, Content content);

// Values castable to content, converted in the role.
template <GridChildRole R>
struct FromValue<GridChildOf<R>> {
  static CastInfo info() { return FromValue<Content>::info(); }
  static bool castable(const Value& value) { return FromValue<Content>::castable(value); }
  static utils::Expected<GridChildOf<R>, HintedString> cast(const Value& value) {
    SELVO_TRY(auto content, FromValue<Content>::cast(value));
    SELVO_TRY(auto converted, grid_child_in_role(R, std::move(content)));
    return GridChildOf<R>{std::move(converted)};
  }
};

}  // namespace selvo::library
