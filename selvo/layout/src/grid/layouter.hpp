#pragma once
// The grid layouter: lays a resolved cell grid out region by region. The
// columns are sized once; rows are placed one at a time (auto rows may
// break over regions), headers repeat at the top and the footer at the
// bottom of each region, cells spanning rows are laid out once their last
// row is placed, and fills and lines are drawn beneath the cells at the end.
// One layouter serves one layout call; its steps live in `layouter.cpp`
// (rows and regions), `auto_rows.cpp`, `ahead.cpp`, `rowspans.cpp`,
// `repeated.cpp` and `lines.cpp`.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "elements/pad.hpp"
#include "selvo/layout/inline/layout.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/layout/cell_grid.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {
struct Engine;
class Styles;
class Regex;
class Selector;
class StyleChain;
}  // namespace selvo::library

namespace selvo::layout::grid {

using library::Abs;
using library::CellGrid;
using library::DiagResult;
using library::Engine;
using library::Fragment;
using library::Frame;
using library::Locator;
using library::Regions;
using library::Size;
using library::Span;
using library::StyleChain;
using Cell = library::grid::Cell;
using Header = library::grid::Repeatable<library::grid::Header>;

// A row as finally placed in a finished region.
struct RowPiece {
  Abs height;
  std::size_t y = 0;
};

// The repeated header rows at the top of a finished region.
struct FinishedHeaderRowInfo {
  std::size_t header_rows = 0;
  std::size_t header_end = 0;
  Abs height;
};

// A row collected for the current region: built, or a fractional row built
// when the region closes.
struct Row {
  struct Placed {
    Frame frame;
    std::size_t y = 0;
    // False for all but the last frame of a row split over regions.
    bool last_piece = true;
  };
  struct Fractional {
    double fr = 0.0;
    std::size_t y = 0;
    std::size_t repeat = 0;
  };
  std::variant<Placed, Fractional> v;
};

struct RowContext {
  // When set, placed rows add their heights to it.
  std::optional<Abs> explicit_height;
  // The row belongs to a header or footer being placed: it confirms no
  // header.
  bool within_repeatable = false;
  // The row is a repetition of a header or footer.
  bool repeated_copy = false;
};

// The start and end tags of a cell's one frame, kept apart from it until
// its row is built: the row's list takes them with the frame's items, where
// tagging the frame first made it a list of its own only to be spliced into
// the row's and freed.
struct CellTags {
  library::FrameItem start;
  library::FrameItem end;
};

// A cell of the auto row being placed as it was measured: its one frame and
// the width and full height of the regions it was measured in, and the tags
// its frame still lacks where they were kept apart.
struct MeasuredCell {
  Frame frame;
  Abs width;
  Abs full;
  std::optional<CellTags> tags;
};

// A cell's frame at its place in the row being built, with the tags its
// frame still lacks where they were kept apart.
struct PlacedCell {
  library::Point pos;
  Frame frame;
  std::optional<CellTags> tags;
};

// A header row as measured for the region its repetition is about to be
// placed in, with the frames its cells were measured as: the placement lays
// the row out in the same regions and context, and takes them.
struct MeasuredHeaderRow {
  std::size_t y = 0;
  std::size_t repeat = 0;
  bool repeated_copy = false;
  std::vector<Abs> heights;
  std::vector<std::optional<MeasuredCell>> cells;
};

// What the direct layout of a cell of text tells of its first line: its
// height and the cell's inset around it. A region whose room inside the
// inset has no room for that line holds none of the cell: its flow moves
// the cell on to the next region.
struct FirstLine {
  Abs height;
  Padding padding;
};

// A body cell of text laid out before its row is placed, at the width of
// its columns in a region of the full height, with the side results of
// that layout kept apart until the cell is used.
struct AheadCell {
  // The cell's one frame; a cell of more frames is the row's to lay out.
  std::optional<Frame> frame;
  // Known where the cell was laid out directly (now or when the layout
  // found for it was kept).
  std::optional<FirstLine> first_line;
  library::Sink sink;
  Abs width;
  Abs full;
  // The frame's tags, which its row adds.
  std::optional<CellTags> tags;
};

// A cell to be laid out ahead, with how far that went: the pool's threads
// lay the cells out in row order while the rows are placed, the thread that
// places them among them whenever a row comes to a cell not laid out yet.
// Each slot has its cache lines to itself: the thread that lays a cell out
// writes its slot while the next thread claims the next one.
struct alignas(64) AheadSlot {
  // kWaited: running, with the row's thread asleep on it, which the end of
  // the layout then wakes (a notice touches a line every thread shares).
  enum State : std::uint8_t { kPending, kRunning, kWaited, kDone, kTaken };
  std::size_t x = 0;
  std::size_t y = 0;
  const Cell* cell = nullptr;
  std::atomic<std::uint8_t> state{kPending};
  AheadCell laid;
};

// The slots of the cells laid out ahead, made in place run by run on the
// pool's threads: a long table's slots are a few hundred bytes a cell in
// fresh memory, and made on the thread that plans them, their page faults
// kept the others waiting before every table.
class AheadSlots final {
 public:
  AheadSlots() = default;
  // Room for `count` slots, none made yet.
  explicit AheadSlots(std::size_t count);
  AheadSlots(AheadSlots&& other) noexcept;
  AheadSlots& operator=(AheadSlots&& other) noexcept;
  AheadSlots(const AheadSlots&) = delete;
  AheadSlots& operator=(const AheadSlots&) = delete;
  ~AheadSlots();

  // Makes slot i; each once, from any thread, before it is used.
  AheadSlot& make(std::size_t i) { return *::new (static_cast<void*>(slots_ + i)) AheadSlot; }
  // Tells that every slot is made: only then are they unmade with the room.
  void all_made() { made_ = true; }
  AheadSlot& operator[](std::size_t i) const { return slots_[i]; }
  std::size_t size() const { return count_; }

 private:
  void release();
  AheadSlot* slots_ = nullptr;
  std::size_t count_ = 0;
  bool made_ = false;
};

// A cell's width as measured for its column and, where it is known, the
// least offered width from which that measurement holds for every larger
// finite width: the cell then neither wraps nor fills what it is offered,
// and another grid measuring it at such a width takes this one.
struct CellWidth {
  Abs width;
  std::optional<Abs> holds_from;
};

// Rows that must stay together, with their simulated heights.
struct RowGroupSimulation {
  std::vector<std::pair<std::size_t, Abs>> members;
  Abs total;
};

// A cell spanning several rows, laid out once its last row is placed.
struct Rowspan {
  std::size_t column = 0;
  std::size_t first_row = 0;
  std::size_t repeat = 0;
  std::size_t span = 1;
  bool keep_together = false;
  bool in_repetition = false;
  Abs offset_x;
  Abs offset_y;
  std::optional<std::size_t> first_region;
  Abs full_height;
  std::vector<Abs> region_heights;
  std::optional<std::size_t> last_counted_row;
};

// The bookkeeping of the region being filled.
struct RegionState {
  Size start_size;
  Abs free_after_repeats;
  std::size_t top_header_rows = 0;
  std::size_t top_header_end = 0;
  Abs header_reserve;
  std::vector<Abs> header_reserves;
  Abs footer_reserve;
  bool advance_possible = false;
  std::optional<std::size_t> orphan_mark;
};

// Regions that own their backlog, for the cells' layouts and the
// simulations.
struct OwnedRegions {
  std::vector<Abs> backlog;
  Regions regions;

  OwnedRegions(Size size, Abs full, std::vector<Abs> heights, std::optional<Abs> last,
               library::Axes<bool> expand)
      : backlog(std::move(heights)), regions{size, full, {}, last, expand} {
    regions.backlog = backlog;
  }
  OwnedRegions(const OwnedRegions&) = delete;
  OwnedRegions& operator=(const OwnedRegions&) = delete;
};

// Regions walked ahead of the layouter: the heights of later regions and
// the repeat index the layouter would have there.
struct SimulatedRegions {
  Abs height;
  Abs full;
  std::vector<Abs> backlog;  // still to come, in order
  std::size_t next = 0;      // index of the next backlog height
  std::optional<Abs> last;
  std::size_t repeat = 0;
  Abs free_after_repeats;
  bool advance_possible = false;

  bool may_progress() const;
  // Moves to the next region; without one the height stays.
  void advance();
};

class GridLayouter final {
 public:
  GridLayouter(const CellGrid& grid, const Regions& regions, const Locator& locator,
               const StyleChain& styles, Span span);
  GridLayouter(const GridLayouter&) = delete;
  GridLayouter& operator=(const GridLayouter&) = delete;

  DiagResult<Fragment> run(Engine& engine);

 private:
  // ---- Shared helpers (layouter.cpp) ----
  bool is_gutter(std::size_t i) const { return grid_.has_gutter && i % 2 == 1; }
  std::size_t effective(std::uint64_t span) const;
  std::size_t rows() const { return grid_.rows.size(); }
  std::size_t cols() const { return grid_.cols.size(); }
  // The cell covering (x, y) with its first position, or nothing.
  const Cell* covering(std::size_t x, std::size_t y, library::grid::TrackPos* start) const;
  Abs resolve_rel(const library::Rel& rel, Abs base) const;
  // The resolved height of a relative row, or nothing for auto and fraction.
  std::optional<Abs> relative_row(std::size_t y, Abs base) const;
  bool is_auto_row(std::size_t y) const;
  // The last auto row in [first, end), or `end` when there is none.
  std::size_t last_auto_row(std::size_t first, std::size_t end) const;
  Locator locator_for_cell(std::size_t x, std::size_t y, std::size_t repeat) const;
  // The index of the grid entry of the cell starting at track position (x, y).
  std::size_t entry_index(std::size_t x, std::size_t y) const;
  bool can_advance_with_repeats() const;
  bool region_full() const;
  Abs spanned_width(const Cell& cell, std::size_t x) const;
  std::size_t footer_start() const;
  bool has_repeating_footer() const { return grid_.footer && grid_.footer->repeated; }
  // Lays out the cell that starts at track position (x, y), with the
  // locator of its repetition `repeat`; `known_plain`: the cell is known to
  // be a plain text cell (one laid out ahead). Given `lines_hold`, a plain
  // text cell is laid out directly where that applies, and it is set to what
  // inline layout tells of the width from which the cell's lines hold (left
  // empty on the long way).
  // Given `first_line`, it is set to what the direct layout of a plain text
  // cell told of its first line, where the cell was laid out directly now or
  // when its layout was kept. Given `tags`, a layout of one frame (made now
  // or kept) is left untagged and its tags are set there; given `one` as
  // well, a kept layout's frame is set there and the fragment left empty (a
  // list of frames would be made for it only to be dropped).
  DiagResult<Fragment> cell_layout(const Cell& cell, std::size_t x, std::size_t y, std::size_t repeat,
                                   Engine& engine, const Regions& regions, bool is_repeated,
                                   bool known_plain = false,
                                   std::optional<inline_::LinesHold>* lines_hold = nullptr,
                                   std::optional<FirstLine>* first_line = nullptr,
                                   std::optional<CellTags>* tags = nullptr,
                                   std::optional<Frame>* one = nullptr) const;
  // Adds a cell's frame to its row's list at `pos` with the tags kept apart
  // from it, as pushing the tagged frame would.
  static void push_tagged(Frame& row, library::Point pos, Frame frame, CellTags tags);
  // A cell's element as its frames' tags carry it (unlocated) with its hash
  // and flags, made once per cell and repetition flag; none for a cell that
  // is not a table or grid cell.
  struct CellTag {
    library::Content tag;
    utils::Hash128 key = 0;
    library::ElementTagFlags flags;
  };
  const CellTag* cell_tag(std::size_t entry, const Cell& cell, bool is_repeated) const;
  // The slots of the cells' tags, by grid entry, made before the first tag.
  std::array<std::optional<CellTag>, 2>& tag_slots(std::size_t entry) const;
  static std::optional<CellTag> make_cell_tag(const Cell& cell, bool is_repeated);

  // ---- Columns (layouter.cpp) ----
  DiagResult<void> size_columns(Engine& engine);
  // How a cell's measured width may depend on the width offered: in any
  // way, or not beyond a bound because the cell holds (padded by an inset
  // without shares and aligned) a block of an absolute width, a grid, or
  // plain text whose lines inline layout finds to hold from some width on.
  enum class WidthKind : std::uint8_t { Depends, FixedBlock, NestedGrid, Text };
  WidthKind width_kind(const Cell& cell) const;
  // Measures the cell starting at (x, y) for its column in `region`; a cell
  // of a block or a grid whose kind bounds its dependence is measured once
  // for all the widths from which its measurement holds (memoised with the
  // width as a tracked input). A text cell's bound only goes into its
  // grid's own: the grid, measured for its width alone, is not laid out
  // again where that holds.
  DiagResult<CellWidth> measure_cell(const Cell& cell, std::size_t x, std::size_t y, Engine& engine,
                                     const Regions& region) const;
  DiagResult<CellWidth> measure_fresh(const Cell& cell, std::size_t x, std::size_t y, WidthKind kind,
                                      Engine& engine, const Regions& region) const;
  DiagResult<std::pair<Abs, std::size_t>> size_auto_columns(Abs available, Engine& engine);
  void share_out_auto_columns(Abs available, std::size_t count);
  void spread_fractional_columns(Abs remaining, double fr);

  // ---- Rows (layouter.cpp) ----
  DiagResult<void> place_row(std::size_t y, Engine& engine, std::size_t repeat);
  DiagResult<RowContext> place_row_in_context(std::size_t y, Engine& engine, std::size_t repeat,
                                              RowContext context);
  DiagResult<void> start_row_group(std::size_t y, Engine& engine);
  std::size_t unbreakable_span_at(std::size_t y) const;
  // Given `keep`, the auto rows measured without side results and without
  // cells spanning rows are added to it with their cells' frames.
  DiagResult<RowGroupSimulation> simulate_row_group(std::size_t first, std::optional<std::size_t> count,
                                          Abs base, Engine& engine, std::size_t repeat,
                                          std::vector<MeasuredHeaderRow>* keep = nullptr);
  // Whether a cell spanning several rows covers row y.
  bool spanned_over(std::size_t y) const;
  DiagResult<void> place_fixed_row(std::size_t y, const library::Rel& rel, Engine& engine,
                                   std::size_t repeat);
  DiagResult<void> place_auto_row(std::size_t y, Engine& engine, std::size_t repeat);
  DiagResult<Frame> build_row_frame(std::size_t repeat, Abs height, std::size_t y, Engine& engine,
                                    std::vector<std::optional<MeasuredCell>>* measured = nullptr);
  // Whether the cell's content is text under set rules that no show rule but
  // the built-in cell rule changes: laid out at the height of its one
  // measured frame (its row's height), it gives that frame again.
  bool plain_text_cell(const Cell& cell) const;
  // Whether the cell's content is such text marked as an artifact (a row
  // number, say), under no show rule on the artifact either: laid out the
  // long way, without memo entries that no other cell would find, it too
  // gives its one measured frame again at that frame's height.
  bool artifact_text_cell(const Cell& cell) const;
  // Whether the content is text under set rules that no show rule changes.
  bool plain_text(const library::Content& content) const;
  // Whether the cell's content is a grid or table under set rules that no
  // show rule but the built-in ones changes: its measured frame is as wide
  // as that grid's columns make it, with the cell's inset and alignment.
  bool nested_grid_cell(const Cell& cell) const;
  DiagResult<std::vector<Frame>> build_split_row(std::size_t repeat, const std::vector<Abs>& heights,
                                                 std::size_t y, Engine& engine);
  void append_row(Frame frame, std::size_t y, bool last_piece);
  Abs cell_x(Abs dx, Abs width) const;

  // ---- Regions (layouter.cpp) ----
  DiagResult<void> close_region(Engine& engine, bool last);
  void commit_region(Frame frame, std::vector<RowPiece> pieces, FinishedHeaderRowInfo info);
  void commit_empty_region();

  // ---- Auto rows (auto_rows.cpp) ----
  DiagResult<std::optional<std::vector<Abs>>> size_auto_row(Engine& engine, std::size_t repeat,
                                                            std::size_t y, bool can_skip,
                                                            std::size_t locked,
                                                            const RowGroupSimulation* group,
                                                            std::vector<std::optional<MeasuredCell>>* measured = nullptr);
  std::pair<std::vector<Abs>, std::optional<Abs>> height_backlog(bool breakable) const;
  DiagResult<std::vector<Abs>> simulate_rowspans(Engine& engine, std::size_t repeat, std::size_t y,
                                                 std::size_t locked, const RowGroupSimulation* group,
                                                 std::vector<Abs> resolved,
                                                 const std::vector<std::vector<Abs>>& pending,
                                                 std::size_t last_row);
  DiagResult<void> simulate_region_repeats(SimulatedRegions& sim, Abs& spanned, Abs& gutter,
                                           Engine& engine);
  SimulatedRegions simulated_regions() const;
  Abs repeats_reserve() const { return region_.header_reserve + region_.footer_reserve; }

  // ---- Cells laid out ahead (ahead.cpp) ----
  // Finds the body cells of text in auto rows to lay out ahead; false when
  // there are too few or no other threads to share the work.
  bool plan_ahead();
  // Lays out the next `run` planned cells no thread has claimed, in order,
  // those no row has taken meanwhile; false when none was left to claim.
  bool lay_out_next_ahead(Engine& engine, std::size_t run = 1);
  // Lays out the planned cell of slot i unless a row took it first.
  void lay_out_slot(Engine& engine, std::size_t i);
  // The hash of the text of a cell of text, as the cell's key covers it.
  static std::uint64_t text_hash(const Cell& cell);
  // Sets `lone_text_` for the cells to lay out ahead, by run of rows in
  // row order, from their texts' hashes by the same runs.
  void mark_lone_texts(const std::vector<std::vector<std::pair<std::size_t, std::size_t>>>& cells,
                       const std::vector<std::vector<std::uint64_t>>& texts);
  // Sets `lone_text_` for the cells of rows of their own, from their texts.
  void mark_lone_text_cells();
  // Lays the planned cells out in row order until none is left or the rows
  // are placed; the pool's other threads run it while the rows are placed.
  void lay_out_ahead(Engine& engine);
  // Places the rows with the pool's other threads laying the cells out
  // ahead meanwhile.
  DiagResult<Fragment> place_rows_with_ahead(Engine& engine);
  // Hands what only the placement of the rows reads (the cells' tags and
  // locators, the cells laid out ahead, the kept text layouts) to the
  // pool's threads to free, once the rows are placed.
  void release_on_pool();
  // The cell at (x, y) as laid out ahead, when that layout is the one its
  // row asks for: the same width and full height, one frame that fits into
  // `height`. Its side results go to the engine's sink. Taken once; a cell
  // no thread has begun is left to the row. Given the regions the row would
  // lay the cell out in where they may move the cell on (the row may skip
  // to the next region), a cell whose first line has no room in them is
  // left laid out for the row in the next region, and `moves_on` is set.
  // The frame comes without its tags, which are set in `tags`.
  std::optional<Frame> take_ahead(std::size_t x, std::size_t y, Abs width, Abs full, Abs height,
                                  Engine& engine, std::optional<CellTags>& tags,
                                  const Regions* skippable = nullptr, bool* moves_on = nullptr);
  // Where no cells are laid out ahead, a plain text cell whose text other
  // cells have is laid out as one laid out ahead would be (at its width in
  // a region of the full height), so that it finds the layout kept for its
  // text: laid out in what is left of the region, its key held the height
  // left, which differs from row to row. Taken as take_ahead takes a cell
  // laid out ahead; nothing where the cell is not such a cell or that
  // layout is not the one its row asks for.
  std::optional<Frame> take_at_full(const Cell& cell, std::size_t x, std::size_t y, Abs width, Abs full,
                                    Abs height, Engine& engine, std::optional<CellTags>& tags,
                                    const Regions* skippable, bool* moves_on);
  // Whether the first line has no room in `regions` inside the inset,
  // with the margin of the cells laid out ahead, and the regions may move
  // the cell on.
  static bool moves_on_whole(const FirstLine& first, const Regions& regions);
  bool in_repeatable(std::size_t y) const;

  // ---- The rows (layouter.cpp) ----
  // Everything after the columns: the rows, region by region, the
  // remaining rowspans, the fills and lines.
  DiagResult<Fragment> place_rows(Engine& engine);

  // ---- Rowspans (rowspans.cpp) ----
  void register_rowspans(std::size_t y, std::size_t repeat);
  DiagResult<void> place_rowspan(const Rowspan& rowspan, Frame* current, Abs current_header,
                                 Engine& engine);

  // ---- Headers and footers (repeated.cpp) ----
  DiagResult<void> enter_headers(std::size_t& consecutive, Engine& engine);
  DiagResult<bool> place_header_group(std::size_t begin, std::size_t end, bool short_lived,
                                      Engine& engine);
  DiagResult<void> place_region_headers(Engine& engine);
  void confirm_headers();
  DiagResult<Abs> simulated_height(std::size_t first, std::size_t end, Abs base, Engine& engine,
                                   std::size_t repeat);
  DiagResult<Abs> headers_height(Abs base, Engine& engine, std::size_t repeat, bool only_repeating);
  // As headers_height for the headers about to be placed at the top of a
  // region, each measured in the context it is placed in, with its rows
  // kept in `measured_headers_` for the placement.
  DiagResult<Abs> measure_region_headers(Abs base, Engine& engine, std::size_t repeat);
  // The header row measured for this placement, taken; nothing when the row
  // was not kept.
  std::optional<MeasuredHeaderRow> take_measured_header(std::size_t y, std::size_t repeat);
  DiagResult<void> reserve_footer(std::size_t repeat, Engine& engine);
  DiagResult<void> place_footer(std::size_t repeat, Engine& engine);
  DiagResult<Abs> place_header_rows(const Header& header, Engine& engine, std::size_t repeat,
                                    bool repeated_copy);

  // ---- Fills and lines (lines.cpp) ----
  Fragment render_fills_strokes();

  const CellGrid& grid_;
  Regions regions_;
  const StyleChain& styles_;
  Span span_;
  Abs font_size_;
  std::vector<Abs> column_widths_;
  Abs total_width_;
  std::vector<std::vector<RowPiece>> region_rows_;
  std::vector<Row> open_rows_;
  std::size_t rows_locked_ = 0;
  std::vector<Rowspan> open_rowspans_;
  RegionState region_;
  std::vector<Frame> finished_frames_;
  std::vector<FinishedHeaderRowInfo> header_row_infos_;
  bool right_to_left_ = false;
  std::vector<const Header*> active_headers_;
  // The rows of the headers being repeated at the top of the region, as
  // measured for their height: measured again where they were placed, the
  // cells of a long table's header were laid out once more on every page.
  std::vector<MeasuredHeaderRow> measured_headers_;
  // Index ranges into the grid's headers.
  std::size_t unconfirmed_begin_ = 0;
  std::size_t unconfirmed_end_ = 0;
  std::size_t ahead_begin_ = 0;
  RowContext row_context_;
  // One locator per entry of the cell grid that holds a cell, as a split
  // of the grid's locator hands them out in entry order.
  std::vector<Locator> locators_;
  std::vector<bool> has_locator_;
  void make_locators(const Locator& locator);
  // From this many entries on, the locators are made on the pool's threads
  // in runs of entries.
  static constexpr std::size_t kSharedLocatorEntries = 512;
  static constexpr std::size_t kMaxSharedLocatorEntries = std::size_t{1} << 31;
  static constexpr std::size_t kLocatorRun = 256;
  // Per row, the last auto row at or above it (kNoAutoRow: none), so that
  // the last auto row a rowspan covers is found without walking its rows,
  // which for every row of a long span would cost the span again.
  static constexpr std::size_t kNoAutoRow = static_cast<std::size_t>(-1);
  std::vector<std::size_t> last_auto_row_;
  // The show rules that could change a cell of text, or that there may be
  // others than rules on text.
  struct TextCellRules {
    bool possible = true;
    std::vector<const library::Regex*> text_rules;
  };
  // The rules as they reach a cell whose show rules may change only the
  // elements `in_cell` names.
  static TextCellRules text_cell_rules(const StyleChain& styles, bool (*in_cell)(library::Element));
  TextCellRules text_cells_;
  // Whether show rules leave artifacts around a cell's text alone too.
  bool artifact_text_cells_ = false;
  // Whether no show rule but set rules could change how a cell holding a
  // grid is laid out around that grid.
  bool nested_grid_cells_ = false;
  // Whether the blocks that a cell's inset and a nested grid are laid out
  // in take the width offered as it is: automatic in width, their inset
  // without shares.
  bool blocks_keep_width_ = false;
  // Set by the column sizing: the greatest width from which the measured
  // auto-column cells hold, or nothing when one holds for its width alone;
  // and the least width offered to this grid from which its columns hold,
  // or nothing.
  std::optional<Abs> cells_hold_from_;
  std::optional<Abs> columns_hold_from_;
  // Whether the grid is laid out for its width only, the one layout whose
  // columns' bound is read: its text cells are then measured for theirs.
  bool width_only_ = false;
  // The caller throws the layout away if it leaves the first region empty
  // (Regions::skip_empty_first), and it did: the rows left are not placed.
  bool skip_empty_first_ = false;
  bool thrown_away_ = false;
  // The selectors of show rules that may tell cells apart by their
  // position (those of cells that look at fields), or nothing when a rule
  // may look at anything but elements and text: cells of text that differ
  // only in their position, and that these selectors all match alike, lay
  // out alike.
  static std::optional<std::vector<const library::Selector*>> cell_filters(const StyleChain& styles);
  std::optional<std::vector<const library::Selector*>> cell_filters_;
  // What the direct layout of plain text cells needs of the grid's styles:
  // the show-set rules on table cells and on grid cells, oldest first, each
  // with its selector where that tests fields, or that some set rule there
  // keeps it from standing in for realization.
 public:
  struct CellSet {
    const library::Styles* styles = nullptr;
    const library::Selector* filter = nullptr;
  };

 private:
  struct DirectTextCells {
    bool possible = false;
    std::vector<CellSet> table_sets;
    std::vector<CellSet> grid_sets;
    // Set rules on text matching these patterns.
    std::vector<const library::Regex*> text_sets;
    // Tells the facts read of these styles apart from another layouter's.
    std::uint64_t id = 0;
  };
  static DirectTextCells direct_text_cells(const StyleChain& styles);
  DirectTextCells direct_text_;
  // The grid's styles under each choice of the show-set rules on cells of
  // one kind that a cell may match, made once where the rules are few: a
  // cell then only asks the rules that test fields which of them match it.
  // Each chain points into its own list of links.
  struct ChainedCellSets {
    static constexpr std::size_t kMaxSets = 4;
    std::vector<std::vector<StyleChain>> links;
    // By the mask of the rules taken.
    std::vector<StyleChain> chains;
  };
  ChainedCellSets table_chained_;
  ChainedCellSets grid_chained_;
  void chain_cell_sets(const std::vector<CellSet>& sets, ChainedCellSets& into) const;
  // A plain text cell laid out as its realization would be, without
  // realizing it; nothing where the direct layout does not apply (text_cell.cpp).
  std::optional<Fragment> direct_text_cell(const Cell& cell, Locator& locator, Engine& engine,
                                           const Regions& regions,
                                           std::optional<FirstLine>* first_line = nullptr) const;
  // A plain text cell laid out directly where that applies, else the long
  // way (both, compared, while the check is on).
  DiagResult<Fragment> text_cell_layout(const Cell& cell, Locator& locator, Engine& engine,
                                        const Regions& regions,
                                        std::optional<FirstLine>* first_line = nullptr) const;
  // The layouts of cells of text by their cell without its position, the
  // answers of those selectors and their regions, for cells of the same
  // text in the same regions: a column of a long table repeats its values.
  // Only layouts without side results, tags or links are kept; the threads
  // laying out ahead share them. The key is asked of plain text cells only.
  // A body cell's text is kept once it is met a second time: a column of
  // ids or amounts met once each would keep a copy of every layout only to
  // free them all with the layouter, on the thread that places the rows.
  // Which keys were met is a bit each in `text_keys_met_` (a key whose bit
  // another set is taken for met, and only kept); the layouts are spread
  // over shards, each with its lock, so that the threads laying out ahead
  // seldom wait for one another, and a layout is copied outside the lock.
  // Beside a layout, what inline layout told of its lines where a
  // measurement asked from which width they hold; such a measurement takes
  // only layouts kept with an answer.
  std::optional<utils::Hash128> text_layout_key(const Cell& cell, const Regions& regions) const;
  // Marks the key as met; whether it was before.
  bool text_key_met_before(utils::Hash128 key) const;
  struct KeptTextLayout {
    std::shared_ptr<const Fragment> fragment;
    bool asked = false;
    std::optional<inline_::LinesHold> hold;
    std::optional<FirstLine> first_line;
  };
  struct alignas(64) TextLayoutShard {
    std::mutex mutex;
    std::unordered_map<utils::Hash128, KeptTextLayout, utils::Hash128Bucket> layouts;
  };
  static constexpr std::size_t kTextLayoutShards = 16;
  static constexpr std::size_t kTextKeyBitsPerCell = 16;
  static constexpr std::size_t kMaxTextKeyBits = std::size_t{1} << 20;
  TextLayoutShard& text_layout_shard(utils::Hash128 key) const;
  mutable std::array<TextLayoutShard, kTextLayoutShards> text_layouts_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> text_keys_met_;
  // By grid entry, whether the cell is laid out ahead and no other cell
  // laid out ahead has its text (found before any is laid out): its layout
  // is neither kept nor found, and it makes no key (empty: none known).
  std::vector<std::uint8_t> lone_text_;
  std::size_t text_key_bits_ = 0;
  // The cells are measured and built again and again; their tags are made
  // and hashed once. By grid entry: a map by cell took a lookup far into
  // memory for every layout of a cell of a long table. Made without zeroing:
  // empty options are all a slot needs, and zeroing took a pass over all of
  // a long table's slots first.
  mutable std::unique_ptr<std::array<std::optional<CellTag>, 2>[]> cell_tags_;
  // The cells to lay out ahead in row order, by grid entry the slot's
  // index plus one (zero: none), the next slot to begin, whether the rows
  // are placed, and the full height and expansion of the cells' regions.
  AheadSlots ahead_;
  std::size_t ahead_count_ = 0;
  std::vector<std::size_t> ahead_slot_;
  // The lists that placing a row fills, kept from row to row for their
  // room: made and freed for every row, they were a few allocations a row
  // on the thread that places them. A row takes one while it is built; one
  // built within it finds none and makes its own.
  std::vector<std::optional<MeasuredCell>> measured_room_;
  std::vector<PlacedCell> placed_room_;
  // The heights an auto row is measured as, given back once it is placed.
  std::vector<Abs> heights_room_;
  std::atomic<bool> ahead_stop_{false};
  Abs ahead_full_;
  library::Axes<bool> ahead_expand_;
  // Last and on a cache line of its own: every cell laid out ahead counts
  // it up, and the fields beside it, which every thread reads, lost their
  // line to each count.
  alignas(64) std::atomic<std::size_t> ahead_next_{0};
};

// Lays every plain text cell out both directly and the long way, and fails
// on a difference: a check for tests and for runs over real documents (also
// on with SELVO_CHECK_TEXT_CELLS=1 in the environment).
void set_text_cell_check(bool on);
// How many cells the check has laid out both ways.
std::size_t text_cells_checked();
// Whether the check is on.
bool checking_text_cells();

}  // namespace selvo::layout::grid
