// Cells spanning several rows: registered when their first row is reached,
// measured through the rows they span (auto rows ask what they still
// need), and laid out once their last row is placed, directly into the
// region frames over the rows they span.

#include <algorithm>
#include <utility>

#include "grid/layouter.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::grid {

using library::Point;

void GridLayouter::register_rowspans(std::size_t y, std::size_t repeat) {
  Abs offset;
  for (std::size_t x = 0; x < cols(); ++x) {
    if (x > 0) offset += column_widths_[x - 1];
    const Cell* cell = grid_.cell(x, y);
    if (cell == nullptr || effective(cell->rowspan) <= 1) continue;
    Rowspan rowspan;
    rowspan.column = x;
    rowspan.first_row = y;
    rowspan.repeat = repeat;
    rowspan.span = effective(cell->rowspan);
    rowspan.keep_together = !cell->breakable;
    rowspan.in_repetition = row_context_.repeated_copy;
    rowspan.offset_x = offset;
    open_rowspans_.push_back(std::move(rowspan));
  }
}

DiagResult<void> GridLayouter::place_rowspan(const Rowspan& rowspan, Frame* current, Abs current_header,
                                             Engine& engine) {
  // None of its rows was ever placed.
  if (rowspan.region_heights.empty() || !rowspan.first_region) return {};
  const Cell* cell = grid_.cell(rowspan.column, rowspan.first_row);
  if (cell == nullptr) utils::fault("a rowspan without its cell");
  const Abs width = spanned_width(*cell, rowspan.column);
  const Abs x = right_to_left_ ? total_width_ - (rowspan.offset_x + width) : rowspan.offset_x;

  const std::size_t end = std::min(rows(), rowspan.first_row + rowspan.span);
  bool any_auto = false;
  for (std::size_t y = rowspan.first_row; y < end; ++y) any_auto = any_auto || is_auto_row(y);
  // Breakable cells over auto rows resolve relative heights as the cells
  // of breakable auto rows do.
  const Abs full = !rowspan.keep_together && any_auto ? rowspan.full_height : rowspan.region_heights.front();
  const std::vector<Abs> backlog(rowspan.region_heights.begin() + 1, rowspan.region_heights.end());
  Regions regions{Size{width, rowspan.region_heights.front()}, full, {}, std::nullopt, {true, true}};
  regions.with_backlog(backlog);
  SELVO_TRY(Fragment fragment, cell_layout(*cell, rowspan.column, rowspan.first_row, rowspan.repeat, engine,
                                           regions, rowspan.in_repetition));
  std::vector<Frame> frames = std::move(fragment).into_frames();
  const std::size_t first = *rowspan.first_region;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::size_t target = first + i;
    Frame* into = nullptr;
    if (target < finished_frames_.size()) {
      into = &finished_frames_[target];
    } else if (target == finished_frames_.size() && current != nullptr) {
      into = current;
    } else {
      break;
    }
    Abs header;
    if (target < header_row_infos_.size()) {
      header = header_row_infos_[target].height;
    } else if (target == finished_frames_.size() && current != nullptr) {
      header = current_header;
    }
    // Continuations start right below the headers repeated in their region.
    into->push_frame(Point{x, i == 0 ? rowspan.offset_y : header}, std::move(frames[i]));
  }
  return {};
}

}  // namespace selvo::layout::grid
