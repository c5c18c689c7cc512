// Headers and footers that repeat. A header is placed where it stands and
// kept as an orphan candidate until a body row follows it in the same
// region; from then on it repeats at the top of each new region until a
// header of the same or an outer level replaces it. A repeating footer has
// its height kept free in every region and is laid out at the bottom of
// each region the body leaves, and at its own place at the end.

#include <algorithm>
#include <utility>

#include "grid/layouter.hpp"

namespace selvo::layout::grid {

DiagResult<Abs> GridLayouter::simulated_height(std::size_t first, std::size_t end, Abs base, Engine& engine,
                                               std::size_t repeat) {
  if (end <= first) return Abs::zero();
  SELVO_TRY(RowGroupSimulation group, simulate_row_group(first, end - first, base, engine, repeat));
  return group.total;
}

DiagResult<Abs> GridLayouter::headers_height(Abs base, Engine& engine, std::size_t repeat, bool only_repeating) {
  Abs total;
  for (const Header* header : active_headers_) {
    SELVO_TRY(Abs h, simulated_height(header->value.start, header->value.end, base, engine, repeat));
    total += h;
  }
  for (std::size_t i = unconfirmed_begin_; i < unconfirmed_end_; ++i) {
    const Header& header = grid_.headers[i];
    if (only_repeating && !header.repeated) continue;
    SELVO_TRY(Abs h, simulated_height(header.value.start, header.value.end, base, engine, repeat));
    total += h;
  }
  return total;
}

DiagResult<Abs> GridLayouter::measure_region_headers(Abs base, Engine& engine, std::size_t repeat) {
  measured_headers_.clear();
  Abs total;
  const auto measure = [&](const Header& header, bool repeated_copy) -> DiagResult<Abs> {
    const std::size_t first = header.value.start;
    const std::size_t end = header.value.end;
    if (end <= first) return Abs::zero();
    // Measured as placed: a repetition's cells carry tags of their own.
    const RowContext saved = std::exchange(row_context_, RowContext{Abs::zero(), true, repeated_copy});
    DiagResult<RowGroupSimulation> group =
        simulate_row_group(first, end - first, base, engine, repeat, &measured_headers_);
    row_context_ = saved;
    if (!group) return utils::unexpected(std::move(group).error());
    return group->total;
  };
  for (const Header* header : active_headers_) {
    SELVO_TRY(Abs h, measure(*header, true));
    total += h;
  }
  for (std::size_t i = unconfirmed_begin_; i < unconfirmed_end_; ++i) {
    SELVO_TRY(Abs h, measure(grid_.headers[i], false));
    total += h;
  }
  return total;
}

std::optional<MeasuredHeaderRow> GridLayouter::take_measured_header(std::size_t y, std::size_t repeat) {
  // Kept rows were measured unbreakable, as the locked rows of a header
  // group are placed.
  if (measured_headers_.empty() || rows_locked_ == 0) return std::nullopt;
  for (auto row = measured_headers_.begin(); row != measured_headers_.end(); ++row) {
    if (row->y != y || row->repeat != repeat || row->repeated_copy != row_context_.repeated_copy) continue;
    MeasuredHeaderRow taken = std::move(*row);
    measured_headers_.erase(row);
    return taken;
  }
  return std::nullopt;
}

DiagResult<Abs> GridLayouter::place_header_rows(const Header& header, Engine& engine, std::size_t repeat,
                                                bool repeated_copy) {
  Abs height;
  for (std::size_t y = header.value.start; y < header.value.end; ++y) {
    SELVO_TRY(RowContext after,
              place_row_in_context(y, engine, repeat, RowContext{Abs::zero(), true, repeated_copy}));
    height += after.explicit_height.value_or(Abs::zero());
  }
  return height;
}

DiagResult<void> GridLayouter::enter_headers(std::size_t& consecutive, Engine& engine) {
  consecutive += 1;
  const std::size_t begin = ahead_begin_;
  const std::size_t end = ahead_begin_ + consecutive;
  const Header& last = grid_.headers[end - 1];
  // Adjacent headers form one group: wait for the next one.
  if (end < grid_.headers.size()) {
    const Header& further = grid_.headers[end];
    if (!last.value.short_lived && further.value.start == last.value.end && !further.value.short_lived) {
      return {};
    }
  }
  ahead_begin_ = end;
  consecutive = 0;

  // The group replaces the active headers of its level and deeper ones.
  const std::uint32_t level = grid_.headers[begin].value.level;
  const auto kept = std::partition_point(active_headers_.begin(), active_headers_.end(),
                                         [&](const Header* header) { return header->value.level < level; });
  const std::size_t k = static_cast<std::size_t>(kept - active_headers_.begin());
  active_headers_.resize(k);
  for (std::size_t i = k; i < region_.header_reserves.size(); ++i) region_.header_reserve -= region_.header_reserves[i];
  if (region_.header_reserves.size() > k) region_.header_reserves.resize(k);

  if (last.value.short_lived) {
    confirm_headers();
    SELVO_TRY(bool marked, place_header_group(begin, end, true, engine));
    (void)marked;
    return {};
  }
  SELVO_TRY(bool marked, place_header_group(begin, end, false, engine));
  unconfirmed_begin_ = begin;
  unconfirmed_end_ = end;
  // The regions cannot give more room later: nothing to withdraw.
  if (!marked) confirm_headers();
  return {};
}

DiagResult<bool> GridLayouter::place_header_group(std::size_t begin, std::size_t end, bool short_lived,
                                                  Engine& engine) {
  Abs total;
  std::size_t rows = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const Header& header = grid_.headers[i];
    SELVO_TRY(Abs h, simulated_height(header.value.start, header.value.end, regions_.full, engine, 0));
    total += h;
    rows += header.value.end - header.value.start;
  }
  while (rows_locked_ == 0 && !regions_.size.y.has_room_for(total) && can_advance_with_repeats()) {
    SELVO_CHECK(close_region(engine, false));
  }
  bool marked = false;
  if (!short_lived && !region_.orphan_mark && can_advance_with_repeats()) {
    region_.orphan_mark = open_rows_.size();
    marked = true;
  }
  bool at_top = regions_.size.y == region_.free_after_repeats;
  // A header group is one unbreakable group.
  rows_locked_ += rows;
  for (std::size_t i = begin; i < end; ++i) {
    const Header& header = grid_.headers[i];
    SELVO_TRY(Abs h, place_header_rows(header, engine, 0, false));
    if (short_lived || !header.repeated) {
      at_top = false;
    } else {
      region_.header_reserve += h;
      region_.header_reserves.push_back(h);
      if (at_top) region_.free_after_repeats = regions_.size.y;
    }
  }
  return marked;
}

void GridLayouter::confirm_headers() {
  region_.orphan_mark.reset();
  for (std::size_t i = unconfirmed_begin_; i < unconfirmed_end_; ++i) {
    if (grid_.headers[i].repeated) active_headers_.push_back(&grid_.headers[i]);
  }
  unconfirmed_begin_ = unconfirmed_end_;
}

DiagResult<void> GridLayouter::place_region_headers(Engine& engine) {
  const std::size_t repeat = finished_frames_.size();
  SELVO_TRY(Abs total, measure_region_headers(regions_.full, engine, repeat));
  if (rows_locked_ == 0 && !regions_.size.y.has_room_for(total) && can_advance_with_repeats()) {
    // Skip regions where the headers do not fit.
    do {
      commit_empty_region();
      regions_.size.y -= region_.footer_reserve;
      region_.free_after_repeats = regions_.size.y;
    } while (rows_locked_ == 0 && !regions_.size.y.has_room_for(total) && region_.advance_possible);
    if (has_repeating_footer()) {
      // The new region's full height may differ.
      regions_.size.y += region_.footer_reserve;
      SELVO_TRY(region_.footer_reserve, simulated_height(footer_start(), rows(), regions_.full, engine, repeat));
      regions_.size.y -= region_.footer_reserve;
    }
  }
  std::size_t rows = 0;
  for (const Header* header : active_headers_) rows += header->value.end - header->value.start;
  for (std::size_t i = unconfirmed_begin_; i < unconfirmed_end_; ++i) {
    rows += grid_.headers[i].value.end - grid_.headers[i].value.start;
  }
  rows_locked_ += rows;
  region_.top_header_end = active_headers_.empty() ? 0 : active_headers_.back()->value.end;
  region_.header_reserve = Abs::zero();
  region_.header_reserves.clear();
  const bool may_advance = can_advance_with_repeats();
  if (may_advance) region_.orphan_mark = open_rows_.size();
  for (const Header* header : active_headers_) {
    SELVO_TRY(Abs h, place_header_rows(*header, engine, repeat, true));
    region_.header_reserve += h;
    region_.header_reserves.push_back(h);
  }
  region_.top_header_rows = open_rows_.size();
  region_.free_after_repeats = regions_.size.y;
  bool any_single = false;
  for (std::size_t i = unconfirmed_begin_; i < unconfirmed_end_; ++i) {
    const Header& header = grid_.headers[i];
    if (!header.repeated) {
      region_.free_after_repeats = regions_.size.y;
      any_single = true;
    }
    SELVO_TRY(Abs h, place_header_rows(header, engine, repeat, false));
    if (header.repeated) {
      region_.header_reserve += h;
      region_.header_reserves.push_back(h);
    }
  }
  if (!any_single) region_.free_after_repeats = regions_.size.y;
  measured_headers_.clear();
  // Placing them again later would not help.
  if (!may_advance) confirm_headers();
  return {};
}

DiagResult<void> GridLayouter::reserve_footer(std::size_t repeat, Engine& engine) {
  SELVO_TRY(Abs height, simulated_height(footer_start(), rows(), regions_.full, engine, repeat));
  bool skipped = false;
  while (rows_locked_ == 0 && !regions_.size.y.has_room_for(height) && regions_.may_progress()) {
    commit_empty_region();
    skipped = true;
  }
  if (skipped) {
    SELVO_TRY(height, simulated_height(footer_start(), rows(), regions_.full, engine, repeat));
  }
  region_.footer_reserve = height;
  return {};
}

DiagResult<void> GridLayouter::place_footer(std::size_t repeat, Engine& engine) {
  // The footer uses the room kept for it.
  regions_.size.y += region_.footer_reserve;
  rows_locked_ += rows() - footer_start();
  for (std::size_t y = footer_start(); y < rows(); ++y) {
    SELVO_CHECK(place_row_in_context(y, engine, repeat, RowContext{std::nullopt, true, false}));
  }
  return {};
}

}  // namespace selvo::layout::grid
