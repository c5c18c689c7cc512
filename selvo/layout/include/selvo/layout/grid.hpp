#pragma once
// The layout routines of grids and tables, as their show rules store them
// in the blocks they wrap the elements in: each lays the element's resolved
// cell grid out across the regions, one frame per region used.

#include "selvo/layout/elements.hpp"

namespace selvo::layout {

MultiRoutine layout_grid;
MultiRoutine layout_table;

}  // namespace selvo::layout
