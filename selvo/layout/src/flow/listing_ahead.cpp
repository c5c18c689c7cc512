// Pieces of a long listing: their lines realized and collected apart from
// where they start, and prepared on the pool's threads while the piece
// before is laid out.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "flow/flow.hpp"
#include "pages/pages.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/style/chain_hash.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::layout::flow {
namespace {

using library::Introspector;
using library::Route;
using library::Sink;
using library::TracedSpan;
using library::World;
using library::layout::BlockElem;
using utils::Tracked;
using utils::TrackedMut;

// How many pieces after the one composition lays out are prepared at once:
// one realizes while another's lines are laid out, and each holds its
// collection until composition has used it.
constexpr std::size_t kPiecesAhead = 2;

// A piece's lines realized and collected, with the locators that drew them.
// The parent link lives on the heap and is resolved while the piece is
// prepared, so that the children's locators outlive the call that made them.
struct PreparedPiece {
  std::unique_ptr<library::LocatorParent> parent;
  std::optional<SplitLocator> split;
  library::Arenas arenas;
  std::vector<Pair> pairs;
  FlowLevel level = FlowLevel::BlockFragment;
  ChildArena arena;
  std::vector<Child> children;
};

// What the memo keeps of a prepared piece: the piece until composition takes
// it (one layout uses it; a later one prepares it again), so that a listing's
// pieces do not all hold their collections to the end.
class PieceSlot final {
 public:
  explicit PieceSlot(std::unique_ptr<PreparedPiece> piece) : piece_(std::move(piece)) {}

  std::unique_ptr<PreparedPiece> take() {
    const std::lock_guard lock(mutex_);
    return std::move(piece_);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<PreparedPiece> piece_;
};

using PieceCache = utils::MemoCache<DiagResult<std::shared_ptr<PieceSlot>>, Tracked<World>,
                                    Tracked<Introspector>, Tracked<TracedSpan>, TrackedMut<Sink>,
                                    Tracked<Route>, Tracked<Locator>>;

// The lines realized and collected as the flow of a fragment laid out in
// regions of `width` and full height `full` would realize and collect them.
DiagResult<std::shared_ptr<PieceSlot>> prepare_body(const library::RoutineTable* routines,
                                                    Tracked<World> world, Tracked<Introspector> introspector,
                                                    Tracked<TracedSpan> traced, TrackedMut<Sink> sink,
                                                    Tracked<Route> route, Tracked<Locator> outer,
                                                    const Content& lines, const StyleChain& styles, Abs width,
                                                    Abs full, bool expand_x) {
  auto piece = std::make_unique<PreparedPiece>();
  piece->parent = std::make_unique<library::LocatorParent>(outer);
  piece->split.emplace(Locator::with_parent(*piece->parent).split());
  Engine engine{routines, world, introspector, traced, sink, Route::extend(route)};
  if (auto depth = engine.route.track().check_layout_depth(); !depth) {
    return utils::unexpected(library::error_at_span(lines.span(), depth.error()));
  }
  if (routines == nullptr || routines->realize == nullptr) utils::fault("layout without a realization routine");
  library::FragmentFlow kind = library::FragmentFlow::Block;
  SELVO_TRY(piece->pairs, routines->realize(library::RealizeMode::fragment(kind), engine, *piece->split,
                                            piece->arenas, lines, styles));
  piece->level = kind == library::FragmentFlow::Inline ? FlowLevel::InlineFragment : FlowLevel::BlockFragment;
  const Regions regions = Regions::one(Size{width, full}, {expand_x, false});
  const FlowSettings settings = flow_settings(styles, regions, 1, Rel::zero(), piece->level);
  Locator collect_locator = piece->split->next_keyed(std::tuple<>());
  SplitLocator collect_split = collect_locator.split();
  SELVO_TRY(piece->children, collect_children(engine, piece->arena, piece->pairs, collect_split,
                                              Size{settings.columns.width, full}, expand_x, piece->level));
  // Resolved now, while the outer locator can be asked: the children's
  // locators are resolved through this link after the call has ended.
  static_cast<void>(piece->parent->resolve());
  return std::make_shared<PieceSlot>(std::move(piece));
}

// prepare_body, memoised.
DiagResult<std::shared_ptr<PieceSlot>> prepare_piece(Engine& engine, const Content& lines, Locator& locator,
                                                     const StyleChain& styles, Abs width, Abs full,
                                                     bool expand_x) {
  static auto& cache = *new PieceCache;
  const library::RoutineTable* routines = engine.routines;
  utils::StableHasher hasher;
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(routines));
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(&inline_layouter()));
  utils::hash_fields(hasher, lines, locator, library::chain_hash(styles), width, full, expand_x);
  return cache.call(
      hasher.finish128(),
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route, Tracked<Locator> outer) {
        return prepare_body(routines, world, introspector, traced, sink, route, outer, lines, styles, width,
                            full, expand_x);
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track(),
      Tracked<Locator>(locator));
}

bool uneven_widths(std::span<const Frame> frames) {
  return frames.size() >= 2 &&
         std::adjacent_find(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) {
           return std::abs(a.width().to_raw() - b.width().to_raw()) >= Abs::kTolerance;
         }) != frames.end();
}

}  // namespace

DiagResult<Fragment> layout_listing_piece(const Content& lines, Engine& engine, Locator& locator,
                                          const StyleChain& styles, Regions regions) {
  if (!regions.size.x.is_finite() && regions.expand.x) {
    return utils::unexpected(DiagList{library::SourceDiagnostic::error(lines.span(), "cannot expand into infinite width")});
  }
  if (!regions.size.y.is_finite() && regions.expand.y) {
    return utils::unexpected(DiagList{library::SourceDiagnostic::error(lines.span(), "cannot expand into infinite height")});
  }
  SELVO_TRY(std::shared_ptr<PieceSlot> slot,
            prepare_piece(engine, lines, locator, styles, regions.size.x, regions.full, regions.expand.x));
  std::unique_ptr<PreparedPiece> piece = slot->take();
  if (!piece) {
    // An earlier layout took it: prepared again, its side results dropped,
    // since the memo's answer has just replayed them.
    Sink dropped;
    SELVO_TRY(std::shared_ptr<PieceSlot> again,
              prepare_body(engine.routines, engine.world, engine.introspector, engine.traced,
                           TrackedMut<Sink>(dropped), engine.route.track(), Tracked<Locator>(locator), lines,
                           styles, regions.size.x, regions.full, regions.expand.x));
    piece = again->take();
  }
  Engine inner{engine.routines, engine.world, engine.introspector, engine.traced, engine.sink,
               Route::extend(engine.route.track())};
  const FlowSettings settings = flow_settings(styles, regions, 1, Rel::zero(), piece->level);
  SELVO_TRY(Fragment fragment, distribute_collected(inner, piece->children, *piece->split, settings, regions,
                                                    kMaxRegions));
  piece.reset();
  if (!regions.expand.x && uneven_widths(fragment.frames())) {
    // Every part of a block is as wide as its widest part.
    Regions wide = regions;
    const auto frames = fragment.frames();
    wide.size.x = std::max_element(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) {
                    return a.width() < b.width();
                  })->width();
    wide.expand.x = true;
    return layout_listing_piece(lines, engine, locator, styles, wide);
  }
  // The frames of a block's flow.
  for (Frame& frame : fragment.frames_mut()) frame.set_kind(library::FrameKind::Hard);
  return fragment;
}

bool is_listing_piece(const Content& block) {
  const auto* elem = block.to_packed<BlockElem>();
  if (elem == nullptr) return false;
  const auto& body = (**elem).body;
  if (!body.is_set() || !body.get()) return false;
  const auto* multi = std::get_if<library::BlockMultiCallback>(&body.get()->v);
  return multi != nullptr && multi->f == &layout_listing_piece;
}

// ---- Preparing ahead ----------------------------------------------------------------------

struct PiecesAhead::Job {
  enum class State : std::uint8_t { Queued, Running, Done, CalledOff };

  Job(const EngineParts& parts, Content lines, StyleChain styles, Locator locator, Abs width, Abs full,
      bool expand_x)
      : routines(parts.routines), world(parts.world), introspector(parts.introspector), traced(parts.traced),
        route(parts.route), lines(std::move(lines)), styles(styles), locator(locator), width(width),
        full(full), expand_x(expand_x) {}

  // The views of the flow's engine, which outlives every job that runs.
  const library::RoutineTable* routines;
  Tracked<World> world;
  Tracked<Introspector> introspector;
  Tracked<TracedSpan> traced;
  Tracked<Route> route;
  // What the piece's layout hands prepare_piece.
  Content lines;
  StyleChain styles;
  Locator locator;
  Abs width;
  Abs full;
  bool expand_x = false;

  std::atomic<State> state{State::Queued};
  std::mutex mutex;
  std::condition_variable ended;
  std::shared_ptr<PieceSlot> slot;

  void run() {
    State expected = State::Queued;
    if (!state.compare_exchange_strong(expected, State::Running)) return;
    try {
      Sink sink;
      // As the piece's block layout builds the engine and the locator it
      // hands the piece's layouter.
      Engine engine{routines, world, introspector, traced, TrackedMut<Sink>(sink), Route::extend(route)};
      library::LocatorParent parent{Tracked<Locator>(locator)};
      Locator local = Locator::with_parent(parent);
      DiagResult<std::shared_ptr<PieceSlot>> prepared =
          prepare_piece(engine, lines, local, styles, width, full, expand_x);
      if (prepared) slot = std::move(*prepared);
    } catch (...) {
      // Composition meets the same fault, or cancellation, itself.
    }
    {
      const std::lock_guard lock(mutex);
      state.store(State::Done);
    }
    ended.notify_all();
  }

  // Whether the work was called off before it began.
  bool call_off() {
    State expected = State::Queued;
    return state.compare_exchange_strong(expected, State::CalledOff);
  }

  bool running() const { return state.load() == State::Running; }

  // Returns once the work has ended, if it began.
  void wait() {
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return state.load() != State::Running; });
  }
};

ChildArena::ChildArena() = default;
ChildArena::~ChildArena() = default;

PiecesAhead::PiecesAhead(const Engine& engine)
    : engine_parts_{engine.routines, engine.world, engine.introspector, engine.traced, engine.route.track()} {}

PiecesAhead::~PiecesAhead() {
  for (const std::shared_ptr<Job>& job : jobs_) {
    if (!job) continue;
    if (!job->call_off()) job->wait();
    // A piece prepared but never laid out goes with the flow.
    if (job->slot) static_cast<void>(job->slot->take());
  }
}

std::size_t PiecesAhead::add(const BreakableBlockChild& piece) {
  pieces_.push_back(&piece);
  jobs_.emplace_back();
  return pieces_.size() - 1;
}

void PiecesAhead::before(std::size_t index, const Regions& regions) {
  const std::size_t end = std::min(pieces_.size(), index + 1 + kPiecesAhead);
  for (std::size_t next = index + 1; next < end; ++next) {
    if (!jobs_[next]) start(next, regions);
  }
  if (index >= jobs_.size() || !jobs_[index]) return;
  Job& current = *jobs_[index];
  // Not begun: composition prepares the piece as it lays it out.
  if (current.call_off()) return;
  // Under way on another thread: this one prepares the next pieces not
  // begun meanwhile, rather than wait idle.
  for (std::size_t next = index + 1; next < end && current.running(); ++next) {
    if (jobs_[next]) jobs_[next]->run();
  }
  current.wait();
}

void PiecesAhead::start(std::size_t index, const Regions& regions) {
  const BreakableBlockChild& child = *pieces_[index];
  // A piece under a link is laid out with the link taken out of its styles;
  // composition prepares such a piece itself.
  if (FrameMarkers::get_in(child.styles).link) return;
  const BlockElem& elem = library::fields_of<BlockElem>(*child.elem);
  const auto& multi = std::get<library::BlockMultiCallback>(elem.body.get()->v);
  // The region the block's layout hands its layouter (the piece has no
  // inset and an automatic height).
  const library::Smart<Rel> width =
      library::own_or_styles<BlockElem>(elem.width, child.styles, BlockElem::kWidth, library::Smart<Rel>());
  Abs x = regions.size.x;
  if (const std::optional<Rel>& custom = width.custom()) x = resolve_rel(*custom, child.styles).of(regions.size.x);
  const bool own_expand = !width.is_auto() && x.is_finite();

  auto job = std::make_shared<Job>(engine_parts_, multi.captured, child.styles, child.locator, x, regions.full,
                                   (own_expand || regions.expand.x) && x.is_finite());
  jobs_[index] = job;
  pages::enqueue_on_pool([job] { job->run(); });
}

}  // namespace selvo::layout::flow
