// Body cells of text laid out before their rows are placed. Placing rows is
// sequential (each row starts where the one before ended), but a cell of
// text in an auto row is laid out alike wherever its row lands, as long as
// it fits into the region there: while one thread places the rows, the
// pool's other threads lay such cells out in row order, and placing a row
// takes their frames instead of laying them out again. A row that comes to
// a cell not laid out yet lays out the next cells in order with the others
// until it is, so the rows never wait for more than a cell. Where the row
// asks for anything else (another width or full height, a region the cell
// does not fit into) the cell is laid out as usual and its early layout is
// dropped with its side results.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "elements/pad.hpp"
#include "flow/flow.hpp"
#include "grid/layouter.hpp"
#include "pages/pages.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::grid {

namespace {

// What a cell laid out ahead must leave free in the region of its row: the
// flow of the cell decides on its own whether its lines fit, so a cell that
// only just fits is laid out as usual.
constexpr double kAheadMarginPt = 1.0;

// Fewer cells than this are laid out with their rows.
constexpr std::size_t kMinAheadCells = 8;

// The rows a thread looks through at a time for cells to lay out ahead,
// and the tags it makes at a time.
constexpr std::size_t kPlanRows = 64;
constexpr std::size_t kPlanTags = 64;

// The calls that lay cells out beside the rows' placement: more than the
// pool has threads, as calls a thread finds no cell left for end at once.
constexpr std::size_t kAheadCalls = 16;

// The cells the other threads claim at a time: one claim a cell took the
// shared counter's cache line from the other threads for every cell.
constexpr std::size_t kAheadRun = 8;

}  // namespace

bool GridLayouter::in_repeatable(std::size_t y) const {
  for (const Header& header : grid_.headers) {
    if (header.value.start <= y && y < header.value.end) return true;
  }
  return grid_.footer && grid_.footer->value.start <= y && y < grid_.footer->value.end;
}

bool GridLayouter::plan_ahead() {
  if (!pages::nested_work_shared()) return false;
  // Every cell's tag is made here: while the rows are placed the other
  // threads read them, so no tag may be added to the table then. The slots
  // are made first, then filled on the pool's threads.
  struct TagJob {
    const Cell* cell;
    bool repeated;
    std::optional<CellTag>* slot;
  };
  std::vector<TagJob> tags;
  const auto add = [&](std::size_t entry, const Cell& cell, bool repeated) {
    std::optional<CellTag>& slot = tag_slots(entry)[repeated ? 1 : 0];
    if (!slot) tags.push_back(TagJob{&cell, repeated, &slot});
  };
  for (std::size_t i = 0; i < grid_.entries.size(); ++i) {
    if (const auto* cell = std::get_if<Cell>(&grid_.entries[i])) add(i, *cell, false);
  }
  const std::size_t body_tags = tags.size();
  for (std::size_t y = 0; y < rows(); ++y) {
    if (is_gutter(y) || !in_repeatable(y)) continue;
    for (std::size_t x = 0; x < cols(); ++x) {
      if (const Cell* cell = is_gutter(x) ? nullptr : grid_.cell(x, y)) add(entry_index(x, y), *cell, true);
    }
  }
  // Each slot is filled by one thread. Both loops add slots in the order
  // they lie in (entries in order), so a merge puts any twice-added one
  // beside its twin.
  const auto before = [](const TagJob& a, const TagJob& b) { return std::less<>{}(a.slot, b.slot); };
  const auto same = [](const TagJob& a, const TagJob& b) { return a.slot == b.slot; };
  std::inplace_merge(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(body_tags), tags.end(), before);
  tags.erase(std::unique(tags.begin(), tags.end(), same), tags.end());
  // The cells to lay out ahead are found in runs of rows (matching each
  // text against the patterns of the show rules on text is most of it),
  // then given their slots in row order, run by run. A long grid finds them
  // in the same pass over the pool as the tags: apart, the others would
  // wait meanwhile.
  using Position = std::pair<std::size_t, std::size_t>;
  std::vector<std::vector<Position>> found((rows() + kPlanRows - 1) / kPlanRows);
  // With each cell the hash of its text, where the cells' layouts may be
  // kept.
  const bool keys = text_key_bits_ != 0;
  std::vector<std::vector<std::uint64_t>> texts(keys ? found.size() : 0);
  const auto find_cells = [&](std::size_t run) {
    const std::size_t end = std::min(rows(), (run + 1) * kPlanRows);
    // Room for every cell of the run once one is found: most of a long
    // table's are.
    const std::size_t most = (end - run * kPlanRows) * cols();
    for (std::size_t y = run * kPlanRows; y < end; ++y) {
      if (is_gutter(y) || !is_auto_row(y) || in_repeatable(y)) continue;
      for (std::size_t x = 0; x < cols(); ++x) {
        if (is_gutter(x)) continue;
        const Cell* cell = grid_.cell(x, y);
        if (cell == nullptr || effective(cell->rowspan) != 1) continue;
        if (!plain_text_cell(*cell) && !artifact_text_cell(*cell)) continue;
        if (found[run].empty()) {
          found[run].reserve(most);
          if (keys) texts[run].reserve(most);
        }
        found[run].emplace_back(x, y);
        if (keys) texts[run].push_back(text_hash(*cell));
      }
    }
  };
  const std::size_t tag_runs = (tags.size() + kPlanTags - 1) / kPlanTags;
  const auto make_tags = [&](std::size_t run) {
    const std::size_t first = run * kPlanTags;
    for (std::size_t i = first; i < std::min(tags.size(), first + kPlanTags); ++i) {
      *tags[i].slot = make_cell_tag(*tags[i].cell, tags[i].repeated);
    }
  };
  const bool long_grid = found.size() >= 2;
  if (long_grid) {
    pages::for_each_nested(found.size() + tag_runs, [&](std::size_t run) {
      if (run < found.size()) {
        find_cells(run);
      } else {
        make_tags(run - found.size());
      }
    });
  } else if (!found.empty()) {
    find_cells(0);
  }
  // Where each run's cells begin in row order.
  std::vector<std::size_t> starts(found.size() + 1, 0);
  for (std::size_t run = 0; run < found.size(); ++run) starts[run + 1] = starts[run] + found[run].size();
  const std::size_t total = starts.back();
  // Alone, a row lays its cells out as well as this would (the tags a long
  // grid made are those the rows would make).
  if (total < kMinAheadCells) return false;
  if (!long_grid) pages::for_each_nested(tag_runs, make_tags);
  if (keys) mark_lone_texts(found, texts);
  ahead_count_ = total;
  ahead_ = AheadSlots(total);
  ahead_slot_.assign(grid_.entries.size(), 0);
  const auto make_slots = [&](std::size_t run) {
    for (std::size_t k = 0; k < found[run].size(); ++k) {
      const std::size_t i = starts[run] + k;
      AheadSlot& slot = ahead_.make(i);
      slot.x = found[run][k].first;
      slot.y = found[run][k].second;
      slot.cell = grid_.cell(slot.x, slot.y);
      ahead_slot_[entry_index(slot.x, slot.y)] = i + 1;
    }
  };
  pages::for_each_nested(found.size(), make_slots);
  ahead_.all_made();
  // The placement changes the regions; the cells keep those of the start.
  ahead_full_ = regions_.full;
  ahead_expand_ = regions_.expand;
  return true;
}

void GridLayouter::mark_lone_texts(const std::vector<std::vector<std::pair<std::size_t, std::size_t>>>& cells,
                                   const std::vector<std::vector<std::uint64_t>>& texts) {
  std::size_t count = 0;
  for (const std::vector<std::pair<std::size_t, std::size_t>>& run : cells) count += run.size();
  // A bit for the texts met once and one for those met again: a text whose
  // bit another shares is taken for met again, and its cells make keys.
  const std::size_t bits = std::bit_ceil(std::max<std::size_t>(count * kTextKeyBitsPerCell, 64));
  std::vector<std::uint64_t> once(bits / 64);
  std::vector<std::uint64_t> again(bits / 64);
  const auto each = [&](const auto& visit) {
    for (std::size_t run = 0; run < texts.size(); ++run) {
      for (std::size_t k = 0; k < texts[run].size(); ++k) {
        const std::size_t bit = static_cast<std::size_t>(texts[run][k]) & (bits - 1);
        visit(run, k, bit / 64, std::uint64_t{1} << (bit % 64));
      }
    }
  };
  each([&](std::size_t, std::size_t, std::size_t word, std::uint64_t mask) {
    if ((once[word] & mask) != 0) again[word] |= mask;
    once[word] |= mask;
  });
  lone_text_.assign(grid_.entries.size(), 0);
  each([&](std::size_t run, std::size_t k, std::size_t word, std::uint64_t mask) {
    const auto [x, y] = cells[run][k];
    if ((again[word] & mask) == 0) lone_text_[entry_index(x, y)] = 1;
  });
}

AheadSlots::AheadSlots(std::size_t count)
    : slots_(count == 0 ? nullptr
                        : static_cast<AheadSlot*>(::operator new(count * sizeof(AheadSlot),
                                                                 std::align_val_t{alignof(AheadSlot)}))),
      count_(count) {}

AheadSlots::AheadSlots(AheadSlots&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      made_(std::exchange(other.made_, false)) {}

AheadSlots& AheadSlots::operator=(AheadSlots&& other) noexcept {
  if (this != &other) {
    release();
    slots_ = std::exchange(other.slots_, nullptr);
    count_ = std::exchange(other.count_, 0);
    made_ = std::exchange(other.made_, false);
  }
  return *this;
}

AheadSlots::~AheadSlots() { release(); }

void AheadSlots::release() {
  if (slots_ == nullptr) return;
  // Slots left unmade by a fault in the planning hold nothing to free.
  if (made_) std::destroy_n(slots_, count_);
  ::operator delete(slots_, std::align_val_t{alignof(AheadSlot)});
  slots_ = nullptr;
  count_ = 0;
  made_ = false;
}

bool GridLayouter::lay_out_next_ahead(Engine& engine, std::size_t run) {
  // Once every cell is begun, a row waiting for one asks here again and
  // again: a read leaves the counter's cache line shared, where an
  // increment would take it from every other thread each time.
  if (ahead_next_.load(std::memory_order_relaxed) >= ahead_count_) return false;
  const std::size_t first = ahead_next_.fetch_add(run, std::memory_order_relaxed);
  if (first >= ahead_count_) return false;
  const std::size_t end = std::min(ahead_count_, first + run);
  for (std::size_t i = first; i < end; ++i) {
    // The slots were made on other threads: the next one is fetched while
    // this one's cell is laid out.
    if (i + 1 < end) __builtin_prefetch(&ahead_[i + 1], 1);
    lay_out_slot(engine, i);
    // The rest of the run is the rows' to lay out once they are placed.
    if (i + 1 < end && ahead_stop_.load(std::memory_order_relaxed)) break;
  }
  return true;
}

void GridLayouter::lay_out_slot(Engine& engine, std::size_t i) {
  AheadSlot& slot = ahead_[i];
  std::uint8_t state = AheadSlot::kPending;
  // The row may have come to the cell first.
  if (!slot.state.compare_exchange_strong(state, AheadSlot::kRunning, std::memory_order_acq_rel)) return;
  AheadCell& cell = slot.laid;
  cell.width = spanned_width(*slot.cell, slot.x);
  cell.full = ahead_full_;
  try {
    Engine task = pages::engine_with_sink(engine, cell.sink);
    const Regions regions{Size{cell.width, ahead_full_}, ahead_full_, {}, std::nullopt, ahead_expand_};
    // The cells found are plain texts or such texts marked as artifacts.
    DiagResult<Fragment> fragment =
        cell_layout(*slot.cell, slot.x, slot.y, 0, task, regions, false, !artifact_text_cell(*slot.cell), nullptr,
                    &cell.first_line, &cell.tags, &cell.frame);
    // Unwrapped here, so that the thread that made the fragment's list of
    // frames frees it: memory another thread made is freed under that
    // thread's lock, and the thread placing the rows would free every one.
    if (fragment && fragment->frames().size() == 1) cell.frame = std::move(fragment->frames_mut().front());
    if (!cell.frame) cell.tags.reset();
  } catch (...) {
    // The row lays the cell out itself and meets the fault there.
    cell.frame.reset();
    cell.tags.reset();
  }
  // Only a row asleep on the cell is woken: a notice with none waiting
  // still took a counter every thread's notices share.
  if (slot.state.exchange(AheadSlot::kDone, std::memory_order_acq_rel) == AheadSlot::kWaited) {
    slot.state.notify_all();
  }
}

void GridLayouter::lay_out_ahead(Engine& engine) {
  while (!ahead_stop_.load(std::memory_order_relaxed) && lay_out_next_ahead(engine, kAheadRun)) {
  }
}

DiagResult<Fragment> GridLayouter::place_rows_with_ahead(Engine& engine) {
  std::optional<DiagResult<Fragment>> placed;
  pages::for_each_nested(1 + kAheadCalls, [&](std::size_t i) {
    if (i != 0) {
      lay_out_ahead(engine);
      return;
    }
    // However the placement ends, the other calls stop beginning cells.
    struct Stop {
      std::atomic<bool>& flag;
      ~Stop() { flag.store(true, std::memory_order_relaxed); }
    } stop{ahead_stop_};
    placed = place_rows(engine);
  });
  if (!placed) utils::fault("a grid's rows were not placed");
  release_on_pool();
  return std::move(*placed);
}

void GridLayouter::release_on_pool() {
  // Freed on this thread, they kept the pool's threads waiting between two
  // long tables, for memory those threads made.
  struct Spent {
    AheadSlots ahead;
    std::vector<std::size_t> ahead_slot;
    std::unique_ptr<std::array<std::optional<CellTag>, 2>[]> cell_tags;
    std::vector<Locator> locators;
    std::vector<std::unordered_map<utils::Hash128, KeptTextLayout, utils::Hash128Bucket>> text_layouts;
  };
  auto spent = std::make_shared<Spent>();
  spent->ahead = std::move(ahead_);
  ahead_count_ = 0;
  spent->ahead_slot = std::move(ahead_slot_);
  spent->cell_tags = std::move(cell_tags_);
  spent->locators = std::move(locators_);
  spent->text_layouts.reserve(kTextLayoutShards);
  for (TextLayoutShard& shard : text_layouts_) spent->text_layouts.push_back(std::move(shard.layouts));
  pages::enqueue_on_pool([spent]() mutable { spent.reset(); });
}

bool GridLayouter::moves_on_whole(const FirstLine& first, const Regions& regions) {
  if (!regions.may_progress()) return false;
  std::vector<Abs> backlog;
  const Regions inner = padded_regions(regions, first.padding, backlog);
  return inner.size.y + Abs::pt(kAheadMarginPt) < first.height;
}

std::optional<Frame> GridLayouter::take_ahead(std::size_t x, std::size_t y, Abs width, Abs full, Abs height,
                                              Engine& engine, std::optional<CellTags>& tags,
                                              const Regions* skippable, bool* moves_on) {
  const std::size_t index = entry_index(x, y);
  if (index >= ahead_slot_.size() || ahead_slot_[index] == 0) return std::nullopt;
  AheadSlot& slot = ahead_[ahead_slot_[index] - 1];
  // Until the cell is laid out, this thread lays out the next cells in
  // row order as the others do; with none left to begin, a cell no thread
  // has begun is the row's own, and one being laid out is waited for
  // asleep: yielding in a loop kept this thread's core busy, and on a
  // loaded machine took turns from the thread laying the cell out.
  std::uint8_t state = slot.state.load(std::memory_order_acquire);
  while (state == AheadSlot::kPending || state == AheadSlot::kRunning || state == AheadSlot::kWaited) {
    if (!lay_out_next_ahead(engine)) {
      if (state == AheadSlot::kPending &&
          slot.state.compare_exchange_strong(state, AheadSlot::kTaken, std::memory_order_acq_rel)) {
        return std::nullopt;
      }
      // Told it sleeps before it does, the thread laying the cell out
      // wakes it; a cell done meanwhile fails the exchange.
      if (state == AheadSlot::kRunning) {
        slot.state.compare_exchange_strong(state, AheadSlot::kWaited, std::memory_order_acq_rel);
      }
      if (state == AheadSlot::kRunning || state == AheadSlot::kWaited) {
        slot.state.wait(AheadSlot::kWaited, std::memory_order_acquire);
      }
    }
    state = slot.state.load(std::memory_order_acquire);
  }
  if (state != AheadSlot::kDone) return std::nullopt;
  const AheadCell& laid = slot.laid;
  const bool fits = laid.frame && laid.frame->height() + Abs::pt(kAheadMarginPt) <= height;
  if (skippable != nullptr && laid.frame && !fits && laid.width == width && laid.full == full && laid.first_line &&
      !flow::holds_anything(laid.sink) && moves_on_whole(*laid.first_line, *skippable)) {
    // The row moves on to the next region, where it asks for the cell
    // again: the cell's flow would leave this region empty (the line does
    // not fit inside the inset and the regions go on), which is all the
    // row reads of a layout here. Left done, it is taken there.
    *moves_on = true;
    return std::nullopt;
  }
  slot.state.store(AheadSlot::kTaken, std::memory_order_relaxed);
  AheadCell cell = std::move(slot.laid);
  if (!fits || cell.width != width || cell.full != full) return std::nullopt;
  if (flow::holds_anything(cell.sink)) engine.sink.extend(std::move(cell.sink));
  tags = std::move(cell.tags);
  return std::move(cell.frame);
}

std::optional<Frame> GridLayouter::take_at_full(const Cell& cell, std::size_t x, std::size_t y, Abs width,
                                                Abs full, Abs height, Engine& engine, std::optional<CellTags>& tags,
                                                const Regions* skippable, bool* moves_on) {
  const std::size_t index = entry_index(x, y);
  // A cell whose text no other has finds no layout kept; it is laid out
  // where it stands.
  if (ahead_count_ != 0 || text_key_bits_ == 0 || index >= lone_text_.size() || lone_text_[index] != 0) {
    return std::nullopt;
  }
  // Expanded to the full height, a cell's frame fits no region but a full
  // one.
  if (regions_.expand.y || in_repeatable(y) || !plain_text_cell(cell)) return std::nullopt;
  AheadCell laid;
  Engine task = pages::engine_with_sink(engine, laid.sink);
  const Regions regions{Size{width, full}, full, {}, std::nullopt, regions_.expand};
  DiagResult<Fragment> fragment =
      cell_layout(cell, x, y, 0, task, regions, false, true, nullptr, &laid.first_line, &laid.tags, &laid.frame);
  if (fragment && fragment->frames().size() == 1) laid.frame = std::move(fragment->frames_mut().front());
  // An error or more than one frame: the row lays the cell out itself.
  if (!laid.frame) return std::nullopt;
  const bool fits = laid.frame->height() + Abs::pt(kAheadMarginPt) <= height;
  if (skippable != nullptr && !fits && laid.first_line && !flow::holds_anything(laid.sink) &&
      moves_on_whole(*laid.first_line, *skippable)) {
    *moves_on = true;
    return std::nullopt;
  }
  if (!fits) return std::nullopt;
  if (flow::holds_anything(laid.sink)) engine.sink.extend(std::move(laid.sink));
  tags = std::move(laid.tags);
  return std::move(laid.frame);
}

}  // namespace selvo::layout::grid
