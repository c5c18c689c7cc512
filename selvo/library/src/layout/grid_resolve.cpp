/*
 * Resolves a grid into its cell grid and tells how a bare child of a grid or table stands for a
 * cell. The role picks the twin: table roles go to the plain functions of the table twin, the
 * others to templates instantiated here for the grid. Bodies are stored bare, and their cell, its
 * hash or its depth is worked out from the body on request.
 */
#include "selvo/library/layout/grid_resolve.hpp"

#include <cstdint>
#include <utility>

#include "grid_resolver.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/layout/grid_children.hpp"

// The grid's twin of the resolution; table_resolve.cpp holds the table's.

namespace selvo::library {

using grid_resolution::GridTwin;

DiagResult<CellGrid> grid_to_cellgrid(const Content& grid, Engine& engine, const StyleChain& styles) {
  return grid_resolution::resolve<GridTwin>(grid, engine, styles);
}

namespace {

bool in_table(GridChildRole role) { return role == GridChildRole::TableChild || role == GridChildRole::TableItem; }

}  // namespace

// The cell, hash and depth functions below do not repeat this test; they take it that the content
// is a body.
bool grid_child_is_body(GridChildRole role, const Content& content) {
  return in_table(role) ? grid_resolution::table_wraps_into_cell(content)
                        : grid_resolution::wraps_into_cell<GridTwin>(content);
}

Content grid_child_cell(GridChildRole role, const Content& body) {
  return in_table(role) ? grid_resolution::table_cell_around(body) : grid_resolution::cell_around<GridTwin>(body);
}

void hash_grid_child_cell(utils::StableHasher& hasher, GridChildRole role, const Content& body) {
  if (in_table(role)) {
    grid_resolution::hash_table_cell_around(hasher, body);
  } else {
    grid_resolution::hash_cell_around<GridTwin>(hasher, body);
  }
}

// The role is fixed for the whole cache because a body's field hash differs between a grid cell
// and a table cell.
GridChildCellHashes::GridChildCellHashes(GridChildRole role) : role_(role), entries_(kEntries) {}

// Each body maps to one slot, and a miss overwrites what was there. Entries compare the body's
// address, not its content, and keep no hold on it, so bodies hashed earlier must stay alive and
// unchanged while the cache is in use.
void GridChildCellHashes::hash(utils::StableHasher& hasher, const Content& body) {
  const void* box = &body.header();
  const ElementVtable* elem = &body.vtable();
  const std::uint64_t span = body.span().raw();
  // The shift binds before the xor. Multiplying spreads the bits upwards, so the index is taken
  // from the top kEntryBits bits, which also keeps it below 2^kEntryBits.
  const std::uint64_t mixed = (reinterpret_cast<std::uintptr_t>(box) >> 4 ^ span) * 0x9e3779b97f4a7c15ULL;
  Entry& entry = entries_[mixed >> (64 - kEntryBits)];
  if (entry.box != box || entry.elem != elem || entry.span != span) {
    entry.box = box;
    entry.elem = elem;
    entry.span = span;
    entry.fields = in_table(role_) ? grid_resolution::table_cell_around_fields_hash(body)
                                   : grid_resolution::cell_around_fields_hash<GridTwin>(body);
  }
  const ElementVtable& cell = in_table(role_) ? model::TableCell::kVtable : layout::GridCell::kVtable;
  Content::hash_fresh(hasher, cell, entry.fields, body.span());
}

std::uint32_t grid_child_cell_depth(GridChildRole role, const Content& body) {
  return in_table(role) ? grid_resolution::table_cell_around_depth(body)
                        : grid_resolution::cell_around_depth<GridTwin>(body);
}

utils::Expected<Content, HintedString> grid_child_in_role(GridChildRole role, Content content) {
  // A body stays bare; its child makes the cell when asked for it.
  if (grid_child_is_body(role, content)) return content;
  // What gets here is a header, footer, line or cell of either twin, so the conversion passes it
  // through or refuses it, and wraps nothing.
  utils::Expected<ConvertedChild, HintedString> converted = [&] {
    switch (role) {
      case GridChildRole::GridChild: return grid_child_from(std::move(content));
      case GridChildRole::GridItem: return grid_item_from(std::move(content));
      case GridChildRole::TableChild: return table_child_from(std::move(content));
      // Leaves the switch for the return below, so that the lambda returns on every path.
      case GridChildRole::TableItem: break;
    }
    return table_item_from(std::move(content));
  }();
  if (!converted) return utils::unexpected(std::move(converted.error()));
  return std::move(converted->content);
}

// Headers and footers of the grid are accepted here, whereas grid_item_from refuses them because
// they cannot nest.
utils::Expected<ConvertedChild, HintedString> grid_child_from(Content content) {
  return grid_resolution::child_from<GridTwin>(std::move(content));
}
utils::Expected<ConvertedChild, HintedString> grid_item_from(Content content) {
  return grid_resolution::item_from<GridTwin>(std::move(content));
}

// Stores the resolved grid in the element's own fields. If the resolution fails, the element is
// left as it was.
DiagResult<void> layout::GridElem::synthesize(Content& content, Engine& engine, const StyleChain& styles) {
  return grid_resolution::synthesize_grid<GridTwin>(content, engine, styles);
}

}  // namespace selvo::library
