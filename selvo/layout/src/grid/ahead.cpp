// Body cells of text laid out before their rows are placed. Placing rows is
// sequential (each row starts where the one before ended), but a cell of
// text in an auto row is laid out alike wherever its row lands, as long as
// it fits into the region there: such cells are laid out all at once on the
// pool's threads, and placing a row takes their frames instead of laying
// them out again. Where the row asks for anything else (another width or
// full height, a region the cell does not fit into) the cell is laid out
// as usual and its early layout is dropped with its side results.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "grid/layouter.hpp"
#include "pages/pages.hpp"
#include "selvo/library/engine.hpp"

namespace selvo::layout::grid {

namespace {

// What a cell laid out ahead must leave free in the region of its row: the
// flow of the cell decides on its own whether its lines fit, so a cell that
// only just fits is laid out as usual.
constexpr double kAheadMarginPt = 1.0;

// Fewer cells than this are laid out with their rows.
constexpr std::size_t kMinAheadCells = 8;

}  // namespace

bool GridLayouter::in_repeatable(std::size_t y) const {
  for (const Header& header : grid_.headers) {
    if (header.value.start <= y && y < header.value.end) return true;
  }
  return grid_.footer && grid_.footer->value.start <= y && y < grid_.footer->value.end;
}

void GridLayouter::lay_out_ahead(Engine& engine) {
  struct Job {
    std::size_t x = 0;
    std::size_t y = 0;
    const Cell* cell = nullptr;
  };
  std::vector<Job> jobs;
  for (std::size_t y = 0; y < rows(); ++y) {
    if (is_gutter(y) || !is_auto_row(y) || in_repeatable(y)) continue;
    for (std::size_t x = 0; x < cols(); ++x) {
      if (is_gutter(x)) continue;
      const Cell* cell = grid_.cell(x, y);
      if (cell == nullptr || effective(cell->rowspan) != 1 || !plain_text_cell(*cell)) continue;
      // The tags are made here, as the threads below only read them.
      cell_tag(*cell, false);
      jobs.push_back(Job{x, y, cell});
    }
  }
  // Alone, a row lays its cells out as well as this would.
  if (jobs.size() < kMinAheadCells || !pages::nested_work_shared()) return;

  const Abs full = regions_.full;
  const library::Axes<bool> expand = regions_.expand;
  std::vector<std::unique_ptr<AheadCell>> laid(jobs.size());
  pages::for_each_nested(jobs.size(), [&](std::size_t i) {
    const Job& job = jobs[i];
    auto cell = std::make_unique<AheadCell>();
    cell->width = spanned_width(*job.cell, job.x);
    cell->full = full;
    Engine task = pages::engine_with_sink(engine, cell->sink);
    const Regions regions{Size{cell->width, full}, full, {}, std::nullopt, expand};
    DiagResult<Fragment> fragment = cell_layout(*job.cell, task, locator_for_cell(job.x, job.y, 0), regions, false);
    if (fragment) cell->fragment = std::move(*fragment);
    laid[i] = std::move(cell);
  });
  ahead_.resize(grid_.entries.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) ahead_[entry_index(jobs[i].x, jobs[i].y)] = std::move(laid[i]);
}

std::optional<Fragment> GridLayouter::take_ahead(std::size_t x, std::size_t y, Abs width, Abs full,
                                                 Abs height, Engine& engine) {
  const std::size_t index = entry_index(x, y);
  if (index >= ahead_.size() || !ahead_[index]) return std::nullopt;
  const std::unique_ptr<AheadCell> cell = std::move(ahead_[index]);
  if (!cell->fragment || cell->width != width || cell->full != full) return std::nullopt;
  const std::span<const Frame> frames = cell->fragment->frames();
  if (frames.size() != 1 || !(frames.front().height() + Abs::pt(kAheadMarginPt) <= height)) {
    return std::nullopt;
  }
  if (flow::holds_anything(cell->sink)) engine.sink.extend(std::move(cell->sink));
  return std::move(*cell->fragment);
}

}  // namespace selvo::layout::grid
