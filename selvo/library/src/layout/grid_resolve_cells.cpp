// The grid's twin of the placement of cells and the finishing;
// grid_resolve.cpp holds the rest of its resolution.

#include "grid_resolver_cells.hpp"

namespace selvo::library::grid_resolution {

template DiagResult<void> Resolver<GridTwin>::place_cell(Content content, RowGroup* group);
template utils::Expected<std::size_t, HintedString> Resolver<GridTwin>::resolve_cell_position(
    Smart<std::uint64_t> x, Smart<std::uint64_t> y, std::size_t colspan, std::size_t rowspan, RowGroup* group);
template Step Resolver<GridTwin>::check_conflicts(std::size_t y, std::size_t rowspan) const;
template DiagResult<CellGrid> Resolver<GridTwin>::finish();

}  // namespace selvo::library::grid_resolution
