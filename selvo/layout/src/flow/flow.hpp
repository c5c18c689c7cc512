#pragma once
// The flow's inner records and steps: collected children, the progress of
// the work from region to region, the composer of one region with its
// insertion areas, and the items the region filler places. Shared by the
// collection, composition and distribution sources and reached by tests.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/layout/flow.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::layout::flow {

using library::Axes;
using library::DiagList;
using library::ElementTag;
using library::Fr;
using library::Location;
using library::PlacementScope;
using library::Point;
using library::Ratio;
using library::SettledAlignment;

using Align2 = Axes<SettledAlignment>;

// ---- Small length helpers ----------------------------------------------------------------

// Zero for a length that is not finite (a share of unbounded space).
inline Abs finite_or_zero(Abs value) { return value.is_finite() ? value : Abs::zero(); }

// Where a part of extent `part` starts in `whole` for an alignment.
inline Abs aligned(SettledAlignment align, Abs whole, Abs part) {
  switch (align) {
    case SettledAlignment::Start: return Abs::zero();
    case SettledAlignment::Center: return (whole - part) / 2.0;
    case SettledAlignment::End: return whole - part;
  }
  return Abs::zero();
}

// A placed child's offset on one axis: its share of `whole` plus its
// absolute part (em parts were resolved at collection).
inline Abs resolve_offset(const Rel& offset, Abs whole) {
  return finite_or_zero(offset.rel.apply_to(whole) + offset.abs.abs);
}

// ---- Collected children ----------------------------------------------------------------

struct TextLineChild {
  Frame frame;
  // The height that must be free for this line to be placed: its own, or
  // that of the lines that must stay together with it.
  Abs needed;
  Align2 align;
};

// A block as collection found it; laid out by the block steps on request.
struct BlockChild {
  const Content* elem = nullptr;  // the block element
  StyleChain styles;
  Locator locator;
  Align2 align;
  bool sticky = false;
  bool sole_child = false;
};

struct UnbreakableBlockChild : BlockChild {
  // Present when the block's height is a fraction.
  std::optional<Fr> fr;
  // The last answer, keyed by the hash of the region it was laid out in.
  std::optional<std::pair<utils::Hash128, DiagResult<Frame>>> cache;
};

class PiecesAhead;

struct BreakableBlockChild : BlockChild {
  std::optional<std::pair<utils::Hash128, DiagResult<Fragment>>> cache;
  // For a piece of a long listing, the flow's pieces prepared ahead and
  // this one's place among them.
  PiecesAhead* ahead = nullptr;
  std::size_t piece = 0;
};

// Where a placed element goes on the vertical axis.
enum class VerticalPlacement : std::uint8_t { Auto, None, Start, Center, End };

struct PlacedChild {
  // dx and dy, em parts resolved.
  Axes<Rel> offset;
  Locator locator;
  std::optional<std::pair<utils::Hash128, DiagResult<Frame>>> cache;
  Abs clearance;
  StyleChain styles;
  const Content* elem = nullptr;  // the place element
  // The element's own alignment; none for auto.
  std::optional<library::Alignment> alignment;
  VerticalPlacement vertical = VerticalPlacement::None;
  SettledAlignment horizontal = SettledAlignment::Start;
  PlacementScope scope = PlacementScope::Column;
  bool floating = false;

  // The place element's location; a placed element without one is an
  // internal fault (collection only sees located elements).
  Location location() const;
};

struct TagEntry {
  const ElementTag* tag;
};
// A relative amount with its length part resolved.
struct RelSpacing {
  Ratio ratio;
  Abs abs;
  std::uint8_t weakness;
};
struct FrSpacing {
  Fr fr;
  std::uint8_t weakness;
};
struct TextLine {
  const TextLineChild* line;
};
struct UnbreakableBlock {
  UnbreakableBlockChild* block;
};
struct BreakableBlock {
  BreakableBlockChild* block;
};
struct PlacedElement {
  PlacedChild* child;
};
struct FloatFlush {};
struct ColumnBreak {
  bool weak;
};

using Child = std::variant<TagEntry, RelSpacing, FrSpacing, TextLine, UnbreakableBlock,
                           BreakableBlock, PlacedElement, FloatFlush, ColumnBreak>;

// Weakness of collected spacing: the lower number wins between two weak
// spacings.
inline constexpr std::uint8_t kWeakV = 1;
inline constexpr std::uint8_t kFrBlockSpacing = 2;
inline constexpr std::uint8_t kRelBlockSpacing = 3;
inline constexpr std::uint8_t kParSpacing = 4;
inline constexpr std::uint8_t kLeading = 5;

// The records that children point to, with stable addresses for the whole
// flow body (deques never move what they hold).
struct ChildArena {
  ChildArena();
  ~ChildArena();
  ChildArena(const ChildArena&) = delete;
  ChildArena& operator=(const ChildArena&) = delete;

  std::deque<TextLineChild> lines;
  std::deque<UnbreakableBlockChild> unbreakable;
  std::deque<BreakableBlockChild> breakable;
  std::deque<PlacedChild> placed;
  // Tags of children that were not collected from pairs (collection points
  // at the tags inside the pairs' elements).
  std::deque<ElementTag> tags;
  // The pieces of a long listing prepared ahead; last, so that its work has
  // ended before the records go.
  std::unique_ptr<PiecesAhead> pieces_ahead;
};

// ---- Pieces of a long listing ----------------------------------------------------------

// The lines of a piece of a long listing (the body of a block the raw rule
// makes) laid out across the regions. Their realization and collection
// depend on the width and full height of the regions, never on where the
// first one ends, and are memoised apart from the lines' distribution, so
// that they can be made while the piece before is laid out.
DiagResult<Fragment> layout_listing_piece(const Content& lines, Engine& engine, Locator& locator,
                                          const StyleChain& styles, Regions regions);

// Whether `block` is such a piece (a block element whose body is laid out
// by layout_listing_piece).
bool is_listing_piece(const Content& block);

// The pieces of one flow's long listing, prepared on the pool's threads a
// few pieces ahead of the one composition lays out: composition lays a
// piece out after the one before it has ended, and finds its lines
// realized and collected in the memo. Ahead work sends its side results to
// sinks that are dropped; composition replays them from the memo.
class PiecesAhead final {
 public:
  explicit PiecesAhead(const Engine& engine);
  ~PiecesAhead();
  PiecesAhead(const PiecesAhead&) = delete;
  PiecesAhead& operator=(const PiecesAhead&) = delete;

  // Adds a piece; its place among the pieces.
  std::size_t add(const BreakableBlockChild& piece);
  // Called as composition is about to lay out piece `index` in `regions`:
  // work on that piece not begun yet is called off (composition does it),
  // work under way is waited for, and the next pieces are handed to the pool.
  void before(std::size_t index, const Regions& regions);

  struct Job;

 private:
  void start(std::size_t index, const Regions& regions);

  // The views of the flow's engine, which outlives the flow's composition.
  struct EngineParts {
    const library::RoutineTable* routines;
    utils::Tracked<library::World> world;
    utils::Tracked<library::Introspector> introspector;
    utils::Tracked<library::TracedSpan> traced;
    utils::Tracked<library::Route> route;
  };

  EngineParts engine_parts_;
  std::vector<const BreakableBlockChild*> pieces_;
  std::vector<std::shared_ptr<Job>> jobs_;
};

// The alignment in force, settled against the text direction.
Align2 alignment_in(const StyleChain& styles);
// The same, for a caller that has resolved the chain's text direction.
Align2 alignment_in(const StyleChain& styles, library::Dir dir);

// A paragraph laid out into lines by the inline layouter (memoised, but
// while an UnmemoizedParagraphs is alive on the thread).
DiagResult<Fragment> layout_paragraph(Engine& engine, const Content& par, Locator& locator,
                                      const StyleChain& styles, Size region, bool expand,
                                      ParContext context);
// The same with the paragraph's warnings and other side results sent to
// `sink`; reads the engine only, so several threads may call it with one
// engine and a sink each.
DiagResult<Fragment> layout_paragraph_into(const Engine& engine, utils::TrackedMut<library::Sink> sink,
                                           const Content& par, Locator& locator,
                                           const StyleChain& styles, Size region, bool expand,
                                           ParContext context);

// Text, spaces, emphasis and strong text under any styles and tags of the
// structure (a list item's body), alone or in a sequence: it realizes to
// one inline run unless a show rule makes blocks of it, and a fragment of
// it is laid out from a collection made for the width and full height of
// its regions, whatever the height of the first.
bool styled_text(const Content& content);

// Whether a sink of parallel work holds anything to merge into the flow's.
inline bool holds_anything(const library::Sink& sink) {
  return !sink.introspections().empty() || !sink.delayed().empty() || !sink.warnings().empty() ||
         !sink.values().empty();
}

// layout_frame_apart with the side results sent to `sink`; reads the
// engine only, as layout_paragraph_into.
DiagResult<Frame> layout_frame_apart_into(const Engine& engine, utils::TrackedMut<library::Sink> sink,
                                          const Content& content, Locator& locator,
                                          const StyleChain& styles, const LayoutRegion& region,
                                          utils::Hash128 apart);

// As layout_fragment, for a caller whose own result is memoised with what
// decides this layout (a table's text cell, inside the table's block
// cache): without a memo entry of its own, which would be found again only
// where the caller's entry is, and would keep a record of all the layout
// read and a copy of frames the caller then changes.
DiagResult<Fragment> layout_fragment_unmemoized(Engine& engine, const Content& content, Locator& locator,
                                                const StyleChain& styles, const Regions& regions);

// As layout_frame, without a memo entry: for an inline box of plain text,
// whose paragraph's memoised layout keeps the box's frame and all it read.
// An entry of the box's own would be found again only where the paragraph's
// is, and would hold a record and a copy of the frame for every box.
DiagResult<Frame> layout_frame_unmemoized(Engine& engine, const Content& content, Locator& locator,
                                          const StyleChain& styles, const LayoutRegion& region);

// While one is alive on a thread, the blocks that flows lay out on it have
// no memo entries of their own (each still answers repeated requests from
// its one-entry cache). For a caller whose own memoised layout keeps all
// that its content lays out: the inset of a table's text cell would hold
// one entry a cell, found only where the table's entry is. Work that the
// thread takes up while it waits inside is laid out alike: that costs
// reuse, never a different result.
class UnmemoizedBlocks final {
 public:
  UnmemoizedBlocks();
  ~UnmemoizedBlocks();
  UnmemoizedBlocks(const UnmemoizedBlocks&) = delete;
  UnmemoizedBlocks& operator=(const UnmemoizedBlocks&) = delete;

  // Whether one is alive on this thread: work handed to other threads
  // takes one there too.
  static bool in_force();

 private:
  bool outer_;
};

// As UnmemoizedBlocks, for the paragraphs that flows lay out on the thread
// and the text laid out as one inline run: for a measurement, whose
// memoised size is all its caller keeps, and a table's text cell, whose
// table's entry keeps its frame, while the paragraphs' entries would hold
// their lines long after.
class UnmemoizedParagraphs final {
 public:
  UnmemoizedParagraphs();
  ~UnmemoizedParagraphs();
  UnmemoizedParagraphs(const UnmemoizedParagraphs&) = delete;
  UnmemoizedParagraphs& operator=(const UnmemoizedParagraphs&) = delete;

  // As UnmemoizedBlocks::in_force.
  static bool in_force();

 private:
  bool outer_;
};

// Collects the pairs into children (or fails with the first error).
DiagResult<std::vector<Child>> collect_children(Engine& engine, ChildArena& arena,
                                               std::span<const Pair> pairs, SplitLocator& locator,
                                               Size base, bool expand_x, FlowLevel level);

// The leading between the lines of an inline run (text outside any
// paragraph element) under `styles`.
Abs inline_run_leading(const StyleChain& styles);

// Appends the lines of a laid-out paragraph with the leading between them
// and the needs of widow and orphan prevention.
void push_paragraph_lines(std::vector<Child>& out, ChildArena& arena,
                          std::span<const Frame> frames, const StyleChain& styles, Abs leading);

// ---- Settings ----------------------------------------------------------------------------

struct ColumnSettings {
  std::uint64_t count = 1;
  Abs width;
  Abs gutter;
  library::Dir dir = library::Dir::LTR;
};

struct FootnoteSettings {
  Content separator;
  Abs clearance;
  Abs gap;
  bool expand = false;
};

struct LineNumberSettings {
  bool page_scope = false;
  Abs default_clearance;
};

struct FlowSettings {
  FlowLevel level = FlowLevel::BlockFragment;
  StyleChain shared;
  ColumnSettings columns;
  FootnoteSettings footnote;
  std::optional<LineNumberSettings> line_numbers;
};

FlowSettings flow_settings(const StyleChain& shared, const Regions& regions, std::uint64_t count,
                           Rel gutter, FlowLevel level);

// ---- Progress and composition ----------------------------------------------------------

// A breakable block whose first part or parts are placed.
struct BlockContinuation {
  std::vector<Abs> used_heights;
  BreakableBlockChild* block = nullptr;
  Abs start_height;
  Abs start_full_height;
  std::size_t backlog_floor = 0;

  friend bool operator==(const BlockContinuation&, const BlockContinuation&) = default;
};

// The work that survives from region to region. Copies share the lists and
// the set until one of them writes (copy on write), so checkpoints are cheap.
struct FlowProgress {
  std::span<const Child> remaining;
  std::optional<BlockContinuation> continuation;
  library::SharedVec<PlacedChild*> float_queue;
  library::SharedVec<Content> footnote_queue;
  library::SharedVec<const ElementTag*> pending_tags;
  std::shared_ptr<const std::set<Location>> skip_set;
  std::optional<std::vector<Frame>> footnote_continuation;

  bool skips(Location location) const { return skip_set && skip_set->contains(location); }
  void skip_all(const std::vector<Location>& locations);
  void drop_first_child();

  // Nothing left to place (pending tags do not count).
  bool done() const {
    return remaining.empty() && !continuation && float_queue.empty() && footnote_queue.empty() &&
           !footnote_continuation;
  }

  // Every field equal; the remaining children by identity.
  friend bool operator==(const FlowProgress& a, const FlowProgress& b);
};

// Why a composition step does not simply continue.
struct CompositionStop {
  enum class Kind : std::uint8_t { EndRegion, Recompose, Failed };
  Kind kind;
  bool forced_end = false;
  PlacementScope scope = PlacementScope::Column;
  DiagList errors;

  static CompositionStop end_region(bool forced) { return {Kind::EndRegion, forced, {}, {}}; }
  static CompositionStop recompose(PlacementScope scope) { return {Kind::Recompose, false, scope, {}}; }
  static CompositionStop failed(DiagList errors) {
    return {Kind::Failed, false, {}, std::move(errors)};
  }
};

// Done (none) or a stop.
using Step = std::optional<CompositionStop>;
using Composed = utils::Expected<Frame, CompositionStop>;

// The floats and footnotes of one column or one page region.
struct InsertionArea {
  std::optional<Frame> separator;
  std::vector<std::pair<PlacedChild*, Frame>> top_list;
  std::vector<std::pair<PlacedChild*, Frame>> bottom_list;
  std::vector<Frame> entries;
  std::vector<Location> placed;
  // The footnotes among `placed`, whose references the column must hold.
  std::vector<Location> notes;
  Abs top_height;
  Abs bottom_height;
  Abs widest;

  bool has_placed(Location location) const;
  void set_separator(Frame frame, Abs clearance);
  void append_entry(Frame frame, Abs gap);
};

// The composer of one region.
struct RegionComposer {
  Engine& engine;
  FlowProgress& progress;
  const FlowSettings& settings;
  Size page_base_size;
  std::size_t column_index = 0;
  InsertionArea page_area;
  InsertionArea column_area;
  std::vector<Content> deferred_footnotes;
  std::optional<std::vector<Frame>> footnote_overflow;
  // The locations of `deferred_footnotes`, so that a footnote met again on
  // a recomposition pass is deferred once.
  std::set<Location> deferred_locations;
  // Footnotes whose reference a pass moved on to a later column although
  // their entry was placed in this one: deferred from then on, so that no
  // entry comes before its reference.
  std::set<Location> withheld_footnotes;
};

// Composes one column of the region.
Composed compose_flow(RegionComposer& composer, Locator& locator, Regions regions);
// Composes the region column by column (more than one column).
Composed compose_columns(RegionComposer& composer, Locator& locator, Regions regions);
// Puts the area's floats and footnotes around `inner`; records the placed
// locations in the progress's skip set.
Frame attach_insertions(InsertionArea area, FlowProgress& progress, Frame inner, Abs clearance,
                        Abs gap);

// The placed element's frame for a base size, through its one-entry cache.
DiagResult<Frame> layout_placed(PlacedChild& child, Engine& engine, Size base);
// Places a float into its area (or queues it); a stop asks for recomposition.
Step place_float(RegionComposer& composer, PlacedChild& child, const Regions& regions,
                 bool clearance, bool migratable);
// Top (start) when the float's midpoint, placed at the current position,
// lies in the upper half of the base height; else bottom (end).
SettledAlignment auto_float_side(Abs base_height, Abs remaining, Abs need);

// Every start tag of an `Elem` in the frame, with its vertical offset: the
// positions of nested groups add up, their transforms are not applied.
template <class Elem>
void find_start_tags(std::vector<std::pair<Abs, Content>>& out, const Frame& frame, Abs offset) {
  for (const auto& [pos, item] : frame.items()) {
    const Abs y = pos.y + offset;
    if (const library::FrameGroup* group = item.group()) {
      find_start_tags<Elem>(out, group->frame, y);
    } else if (const auto* tag = get_if<ElementTag>(&item.v)) {
      const ElementTag::Start* start = tag->as_start();
      if (start != nullptr && start->is<Elem>()) out.emplace_back(y, start->element());
    }
  }
}

// Places the footnotes referenced in `frame` and among the pending tags
// into the column's footnote area; a stop asks for recomposition, ends the
// region (the content moves on with its footnote) or fails.
Step compose_footnotes(RegionComposer& composer, const Regions& regions, const Frame& frame,
                       bool breakable, bool migratable, Abs need);
// Places one footnote's entry (or defers it); `regions` shrink by what it
// takes.
Step place_footnote(RegionComposer& composer, const Content& footnote, Regions& regions,
                    bool migratable, Abs need);
// The footnote separator laid out for the column.
DiagResult<Frame> layout_footnote_separator(RegionComposer& composer, const Regions& regions);

// Numbers the lines whose markers the finished column frame holds, in the
// margin beside it.
DiagResult<void> layout_line_numbers(Engine& engine, const FlowSettings& settings, bool page_scope,
                                     Locator& locator, Abs default_clearance,
                                     std::size_t column_index, Frame& output);

// Fills the column and arranges what it placed into the column frame.
Composed fill_region(RegionComposer& composer, Regions regions);

// ---- Blocks ------------------------------------------------------------------------------

DiagResult<Frame> unbreakable_block(UnbreakableBlockChild& child, Engine& engine,
                                    const LayoutRegion& region);
DiagResult<Fragment> breakable_block(BreakableBlockChild& child, Engine& engine,
                                     const Regions& regions);

// Splits a fixed block height over the regions, one share per region; what
// the last region cannot take is added to its share (the block overflows).
std::vector<Abs> distribute_height(Abs height, const Regions& regions);

// The stable hash of regions, for one-entry caches.
utils::Hash128 regions_hash(const Regions& regions);

// ---- The flow body with a chosen region cap (tests use small caps) -----------------------

DiagResult<Fragment> flow_layout_body_capped(Engine& engine, std::span<const Pair> children,
                                             SplitLocator& locator, const StyleChain& shared,
                                             Regions regions, std::uint64_t count, Rel gutter,
                                             FlowLevel level, std::uint64_t max_regions);

// The region loop of a flow body over children already collected.
DiagResult<Fragment> distribute_collected(Engine& engine, std::span<const Child> collected,
                                          SplitLocator& locator, const FlowSettings& settings,
                                          Regions regions, std::uint64_t max_regions);

}  // namespace selvo::layout::flow
