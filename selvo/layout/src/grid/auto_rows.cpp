// The heights an auto row needs, region by region: every cell that decides
// the row is laid out and the heights of its frames are merged. Cells
// spanning several rows are measured at their last auto row and ask only
// what the other spanned rows do not provide; where such a cell spans
// gutter and may break, a simulation of the following rows predicts how
// much the row must grow.

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "grid/layouter.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::grid {

namespace lg = library::grid;

namespace {

// Takes `amount` off the end of `heights`.
void trim_heights_from_end(std::vector<Abs>& heights, Abs amount) {
  while (amount > Abs::zero() && !heights.empty()) {
    if (heights.back() <= amount) {
      amount -= heights.back();
      heights.pop_back();
    } else {
      heights.back() -= amount;
      break;
    }
  }
}

// Pairwise maximum over the common length; the rest of `sizes` appended.
void merge_max(std::vector<Abs>& into, const std::vector<Abs>& sizes, std::size_t from = 0) {
  for (std::size_t i = from; i < sizes.size(); ++i) {
    const std::size_t k = i - from;
    if (k < into.size()) {
      into[k] = std::max(into[k], sizes[i]);
    } else {
      into.push_back(sizes[i]);
    }
  }
}

// A frame that draws nothing: it holds introspection tags at most.
bool is_empty(const Frame& frame) {
  return std::all_of(frame.items().begin(), frame.items().end(),
                     [](const library::FrameEntry& entry) { return entry.second.is_tag(); });
}

// Whether a cell's frames from its part in the current region on leave that
// region empty and draw in a later one: the row then skips the region.
bool skips_region(std::span<const Frame> frames, std::size_t earlier) {
  // Without a later frame the region is not skipped: the cell's one frame
  // (a row's usual case) is not walked for it.
  return frames.size() > earlier + 1 && is_empty(frames[earlier]) &&
         std::any_of(frames.begin() + static_cast<std::ptrdiff_t>(earlier) + 1, frames.end(),
                     [](const Frame& frame) { return !is_empty(frame); });
}

}  // namespace

std::pair<std::vector<Abs>, std::optional<Abs>> GridLayouter::height_backlog(bool breakable) const {
  std::vector<Abs> backlog(regions_.backlog.begin(), regions_.backlog.end());
  std::optional<Abs> last = regions_.last;
  const bool repeats = !active_headers_.empty() || unconfirmed_begin_ != unconfirmed_end_ ||
                       has_repeating_footer();
  if (breakable && repeats) {
    for (Abs& height : backlog) height -= repeats_reserve();
    if (last) *last -= repeats_reserve();
  }
  return {std::move(backlog), last};
}

DiagResult<std::optional<std::vector<Abs>>> GridLayouter::size_auto_row(Engine& engine, std::size_t repeat,
                                                                        std::size_t y, bool can_skip,
                                                                        std::size_t locked,
                                                                        const RowGroupSimulation* group,
                                                                        std::vector<std::optional<MeasuredCell>>* measured) {
  const bool breakable = locked == 0;
  if (measured != nullptr) measured->assign(cols(), std::nullopt);
  // Most rows are one region high: the room a placed row gave back holds
  // their heights.
  std::vector<Abs> resolved = std::exchange(heights_room_, {});
  resolved.clear();
  std::vector<std::vector<Abs>> pending;
  std::size_t pending_last_row = y;
  if (is_gutter(y)) return std::optional<std::vector<Abs>>(std::move(resolved));

  for (std::size_t x = 0; x < cols(); ++x) {
    if (is_gutter(x)) continue;
    const std::optional<lg::TrackPos> pos = grid_.parent_cell_position(x, y);
    if (!pos || pos->x != x) continue;
    const Cell* cell = grid_.cell(pos->x, pos->y);
    if (cell == nullptr) continue;
    const std::size_t p = pos->y;
    const std::size_t r = effective(cell->rowspan);
    const std::size_t span_end = std::min(rows(), p + r);
    if (r > 1 && last_auto_row(p, span_end) != y) continue;

    // The cell's regions: the first, then the backlog.
    Abs height = breakable ? regions_.size.y : Abs::inf();
    Abs full = breakable ? regions_.full : Abs::inf();
    std::vector<Abs> backlog;
    std::optional<Abs> last;
    Abs here;
    std::size_t earlier = 0;
    bool began_earlier = false;
    if (r > 1) {
      for (const Row& row : open_rows_) {
        if (const auto* placed = std::get_if<Row::Placed>(&row.v); placed && placed->y >= p && placed->y < p + r) {
          here += placed->frame.height();
        }
      }
      if (group != nullptr) {
        for (const auto& [row, h] : group->members) {
          if (row >= p && row < p + r) here += h;
        }
      }
      const auto open = std::find_if(open_rowspans_.begin(), open_rowspans_.end(), [&](const Rowspan& rowspan) {
        return rowspan.column == x && rowspan.first_row == p;
      });
      if (open != open_rowspans_.end() && !open->region_heights.empty()) {
        // The cell began in an earlier region: its part there lays out as
        // before.
        began_earlier = true;
        earlier = open->region_heights.size();
        height = open->region_heights.front();
        full = open->full_height;
        backlog.assign(open->region_heights.begin() + 1, open->region_heights.end());
        backlog.push_back(breakable ? region_.free_after_repeats : Abs::inf());
        if (breakable) {
          for (Abs later : regions_.backlog) backlog.push_back(later - repeats_reserve());
          if (regions_.last) last = *regions_.last - repeats_reserve();
        }
      } else if (breakable) {
        height = here + regions_.size.y;
      }
    }
    if (!began_earlier) std::tie(backlog, last) = height_backlog(breakable);

    const Abs width = spanned_width(*cell, x);
    std::vector<Abs> cell_backlog;
    std::optional<Abs> cell_last;
    if (breakable) {
      cell_backlog = std::move(backlog);
      cell_last = last;
    } else if (earlier > 0) {
      cell_backlog = std::move(backlog);
    }
    Regions regions{Size{width, height}, full, {}, cell_last, regions_.expand};
    regions.with_backlog(cell_backlog);
    // A cell laid out ahead comes as its one frame; only plain text cells
    // are laid out ahead.
    std::optional<Frame> early;
    std::optional<CellTags> early_tags;
    if (r == 1 && breakable && repeat == 0 && !row_context_.repeated_copy) {
      // Where the row may skip to the next region, a cell that this region
      // holds nothing of skips it, as its empty first frame would tell.
      bool moves_on = false;
      early = take_ahead(x, p, width, full, height, engine, early_tags, can_skip ? &regions : nullptr, &moves_on);
      if (!early && !moves_on) {
        early = take_at_full(*cell, x, p, width, full, height, engine, early_tags, can_skip ? &regions : nullptr,
                             &moves_on);
      }
      if (moves_on && !checking_text_cells()) return std::optional<std::vector<Abs>>();
      if (moves_on) {
        // The check lays the cell out here and finds it skips the region.
        SELVO_TRY(Fragment checked, cell_layout(*cell, x, p, repeat, engine, regions, row_context_.repeated_copy));
        if (!skips_region(checked.frames(), earlier)) {
          utils::fault("a text cell taken to move on to the next region is laid out in this one");
        }
        return std::optional<std::vector<Abs>>();
      }
    }
    const bool ahead = early.has_value();
    std::optional<Fragment> laid;
    // A frame the row may take comes without its tags, which the row's list
    // takes in beside its items.
    std::optional<CellTags> laid_tags;
    if (!ahead) {
      SELVO_TRY(Fragment fragment, cell_layout(*cell, x, p, repeat, engine, regions, row_context_.repeated_copy,
                                               false, nullptr, nullptr,
                                               measured != nullptr && r == 1 ? &laid_tags : nullptr));
      laid = std::move(fragment);
    }
    const std::span<const Frame> frames = ahead ? std::span<const Frame>(&*early, 1) : laid->frames();
    if (can_skip && breakable && skips_region(frames, earlier)) {
      return std::optional<std::vector<Abs>>();
    }
    if (r == 1) {
      // A cell of one row asks for its frames' heights as they are: merged
      // in place, without a list of them for each cell of each row.
      for (std::size_t i = earlier; i < frames.size(); ++i) {
        const std::size_t k = i - earlier;
        if (k < resolved.size()) {
          resolved[k] = std::max(resolved[k], frames[i].height());
        } else {
          resolved.push_back(frames[i].height());
        }
      }
      // The frame moves on to the row, which then takes its items over
      // instead of copying them and letting the cell's go.
      if (measured != nullptr && frames.size() == 1 && (ahead || plain_text_cell(*cell) || artifact_text_cell(*cell))) {
        (*measured)[x] = MeasuredCell{std::move(ahead ? *early : laid->frames_mut().front()), width, full,
                                      ahead ? std::move(early_tags) : std::move(laid_tags)};
      }
      continue;
    }
    std::vector<Abs> sizes;
    for (std::size_t i = earlier; i < frames.size(); ++i) sizes.push_back(frames[i].height());
    if (sizes.size() == 1 && sizes.front() <= here) {
      sizes.clear();
    } else if (!sizes.empty()) {
      sizes.front() = std::max(Abs::zero(), sizes.front() - here);
    }
    const std::size_t cell_last_row = p + r - 1;
    if (cell_last_row != y && cell->breakable && cell_last_row >= y + locked && grid_.has_gutter) {
      // The gutter between its remaining rows may vanish at a region
      // break: a simulation decides.
      pending.push_back(std::move(sizes));
      pending_last_row = std::max(pending_last_row, cell_last_row);
      continue;
    }
    Abs below;
    for (std::size_t i = y + 1; i < span_end; ++i) below += relative_row(i, regions_.full).value_or(Abs::zero());
    trim_heights_from_end(sizes, below);
    merge_max(resolved, sizes);
  }
  if (pending.empty()) return std::optional<std::vector<Abs>>(std::move(resolved));
  SELVO_TRY(auto simulated, simulate_rowspans(engine, repeat, y, locked, group, std::move(resolved),
                                               pending, pending_last_row));
  return std::optional<std::vector<Abs>>(std::move(simulated));
}

SimulatedRegions GridLayouter::simulated_regions() const {
  SimulatedRegions sim;
  sim.height = regions_.size.y;
  sim.full = regions_.full;
  sim.backlog.assign(regions_.backlog.begin(), regions_.backlog.end());
  sim.last = regions_.last;
  sim.free_after_repeats = region_.free_after_repeats;
  sim.advance_possible = region_.advance_possible;
  return sim;
}

DiagResult<std::vector<Abs>> GridLayouter::simulate_rowspans(Engine& engine, std::size_t repeat, std::size_t y,
                                                             std::size_t locked, const RowGroupSimulation* group,
                                                             std::vector<Abs> resolved,
                                                             const std::vector<std::vector<Abs>>& pending,
                                                             std::size_t last_row) {
  // Unify the requests as if they were one cell.
  std::vector<Abs> simulated;
  const std::optional<Abs> l0 = resolved.empty() ? std::nullopt : std::optional<Abs>(resolved.back());
  bool raised_last = false;
  for (const std::vector<Abs>& sizes : pending) {
    const std::size_t common = std::min(resolved.size(), sizes.size());
    for (std::size_t i = 0; i < common; ++i) {
      if (sizes[i] > resolved[i]) {
        resolved[i] = sizes[i];
        if (i + 1 == resolved.size()) raised_last = true;
      }
    }
    merge_max(simulated, sizes, resolved.size());
  }
  if (simulated.empty() && (resolved.empty() || !raised_last)) return resolved;
  // Expansion starts in the region of the last resolved height.
  if (!resolved.empty()) {
    simulated.insert(simulated.begin(), resolved.back());
    resolved.pop_back();
  }

  SimulatedRegions sim = simulated_regions();
  if (group != nullptr) sim.height -= group->total;
  sim.repeat = repeat;
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    sim.advance();
    sim.repeat += 1;
    sim.height -= repeats_reserve();
  }
  if (l0) sim.height -= *l0;

  Abs most;
  for (Abs h : simulated) most += h;
  most -= l0.value_or(Abs::zero());
  Abs expected;
  const auto may_advance = [&] {
    return sim.advance_possible || (sim.last && sim.height != sim.free_after_repeats);
  };
  const auto finish = [&](Abs amount) {
    trim_heights_from_end(simulated, amount);
    if (l0) {
      if (simulated.empty()) {
        simulated.push_back(*l0);
      } else {
        simulated.front() = std::max(simulated.front(), *l0);
      }
    }
    resolved.insert(resolved.end(), simulated.begin(), simulated.end());
    return resolved;
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    Abs spanned;
    Abs gutter;
    std::size_t counter = locked;
    for (std::size_t row = y + 1; row <= last_row && row < rows(); ++row) {
      if (most.to_raw() <= (expected + spanned).to_raw() + Abs::kTolerance) break;
      if (counter == 0) {
        SELVO_TRY(RowGroupSimulation next, simulate_row_group(row, std::nullopt, sim.full, engine, 0));
        while (!sim.height.has_room_for(next.total) && may_advance()) {
          SELVO_CHECK(simulate_region_repeats(sim, spanned, gutter, engine));
        }
        counter = next.members.size();
      }
      if (const std::optional<Abs> h = relative_row(row, sim.full)) {
        spanned += *h;
        if (is_gutter(row)) gutter = *h;
        bool advanced = false;
        if (counter == 0 && !sim.height.has_room_for(*h)) {
          while (!sim.height.has_room_for(*h) && may_advance()) {
            SELVO_CHECK(simulate_region_repeats(sim, spanned, gutter, engine));
            advanced = true;
          }
        }
        // A gutter row that caused a break takes nothing from the new region.
        if (!(advanced && is_gutter(row))) sim.height -= *h;
      } else if (grid_.rows[row].is_fractional() && is_gutter(row)) {
        gutter = Abs::zero();
      }
      if (counter > 0) --counter;
    }
    if (most.to_raw() <= (expected + spanned).to_raw() + Abs::kTolerance) return finish(most - expected);
    const Abs grown = most - spanned;
    Abs extra = grown - expected;
    while (extra > sim.height) {
      if (sim.next >= sim.backlog.size() && !sim.last) break;
      extra -= std::max(sim.height, Abs::zero());
      sim.advance();
      sim.height -= repeats_reserve();
      sim.repeat += 1;
      // Regions that give no room end the walk instead of looping.
      if (sim.next >= sim.backlog.size() && sim.height <= Abs::zero()) break;
    }
    sim.height -= extra;
    expected = grown;
  }
  // As if every spanned gutter were removed.
  Abs content_rows;
  for (std::size_t row = y + 1; row <= last_row && row < rows(); ++row) {
    if (is_gutter(row)) continue;
    content_rows += relative_row(row, regions_.full).value_or(Abs::zero());
  }
  return finish(content_rows);
}

DiagResult<void> GridLayouter::simulate_region_repeats(SimulatedRegions& sim, Abs& spanned, Abs& gutter,
                                                       Engine& engine) {
  // The gutter row before a region break disappears.
  spanned -= gutter;
  gutter = Abs::zero();
  sim.advance();
  sim.repeat += 1;
  SELVO_TRY(Abs headers, headers_height(sim.full, engine, sim.repeat, true));
  Abs footer;
  if (has_repeating_footer()) {
    SELVO_TRY(footer, simulated_height(footer_start(), rows(), sim.full, engine, sim.repeat));
  }
  while (!sim.height.has_room_for(headers + footer) && sim.may_progress()) {
    sim.advance();
    sim.repeat += 1;
  }
  sim.height -= headers + footer;
  sim.free_after_repeats = sim.height;
  return {};
}

}  // namespace selvo::layout::grid
