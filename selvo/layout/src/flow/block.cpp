// Blocks as the flow lays them out: whole in one frame, or across regions
// with one frame per region. The body is laid out in the region its width,
// height and inset leave, then grown by the inset, clipped, given its
// background and label, and finally the link and hiding of the styles.
// Each child answers repeated requests for the same region from a
// one-entry cache; the layout proper is memoised across passes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "blocks/decoration.hpp"
#include "flow/flow.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/style/chain_hash.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::flow {
namespace {

// Whether an UnmemoizedBlocks is alive on this thread.
thread_local bool blocks_unmemoized = false;

using library::BlockBody;
using library::Introspector;
using library::Route;
using library::Sink;
using library::Sizing;
using library::TracedSpan;
using library::World;
using library::layout::BlockElem;
using utils::Tracked;
using utils::TrackedMut;

template <class T>
using BlockCache = utils::MemoCache<DiagResult<T>, Tracked<World>, Tracked<Introspector>,
                                    Tracked<TracedSpan>, TrackedMut<Sink>, Tracked<Route>,
                                    Tracked<Locator>>;

// What the layouts read of the block besides the decoration.
struct BlockFields {
  const BlockElem& elem;
  std::optional<BlockBody> body;
  library::Smart<Rel> width;
  Sizing height;
};

BlockFields fields(const Content& content, const StyleChain& styles) {
  const auto& elem = library::fields_of<BlockElem>(content);
  return {elem,
          library::own_or_styles<BlockElem>(elem.body, styles, BlockElem::kBody, std::optional<BlockBody>()),
          library::own_or_styles<BlockElem>(elem.width, styles, BlockElem::kWidth, library::Smart<Rel>()),
          library::own_or_styles<BlockElem>(elem.height, styles, BlockElem::kHeight, Sizing())};
}

Sizing as_sizing(const library::Smart<Rel>& width) {
  return width.custom() ? Sizing(*width.custom()) : Sizing();
}

bool is_flow_body(const std::optional<BlockBody>& body) {
  return !body || std::holds_alternative<Content>(body->v);
}

// The key of a memoised block layout: the routines and inline layouter in
// use, then the element, the locator, the styles and the region's hash.
utils::Hash128 layout_key(const Engine& engine, const Content& elem, const Locator& locator,
                          const StyleChain& styles, utils::Hash128 region) {
  utils::StableHasher hasher;
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(engine.routines));
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(&inline_layouter()));
  utils::hash_fields(hasher, elem, locator, library::chain_hash(styles));
  hasher.write(&region, sizeof region);
  return hasher.finish128();
}

utils::Hash128 region_hash(const LayoutRegion& region) {
  return utils::hash128(std::make_pair(region.size, region.expand));
}

// What both layouts start with: the frame markers of the styles, the styles
// without the link (the block's frame carries it, not its body), the timing
// scope, the fields and the resolved inset.
struct Prelude {
  FrameMarkers markers;
  library::Styles unlinked;
  StyleChain styles;
  std::optional<utils::TimingScope> timing;
  BlockFields block;
  ResolvedSides inset;
  bool has_inset;

  Prelude(const Content& content, const StyleChain& own)
      : markers(FrameMarkers::get_in(own)),
        styles(markers.link ? without_link(own, unlinked) : own),
        timing(utils::TimingScope::create("block", content.span().number())),
        block(fields(content, styles)),
        inset(blocks::read_inset<BlockElem>(block.elem, styles)),
        has_inset(!all_zero(inset)) {}
  Prelude(const Prelude&) = delete;
  Prelude& operator=(const Prelude&) = delete;
};

DiagResult<Frame> layout_unbreakable(Engine& engine, Locator& locator, const Content& content,
                                     const StyleChain& own_styles, const LayoutRegion& region) {
  Prelude start(content, own_styles);
  const LayoutRegion pod =
      resolve_sized_region(as_sizing(start.block.width), start.block.height, start.inset,
                           start.styles, region.size);

  Frame frame = Frame::hard(Size{});
  if (start.block.body) {
    if (const auto* body = std::get_if<Content>(&start.block.body->v)) {
      SELVO_TRY(frame, layout_frame(engine, *body, locator, start.styles, pod));
    } else if (const auto* single = std::get_if<library::BlockSingleCallback>(&start.block.body->v)) {
      SELVO_TRY(frame, single->f(single->captured, engine, locator, start.styles, pod));
    } else {
      const auto& multi = std::get<library::BlockMultiCallback>(start.block.body->v);
      const library::Axes<bool> expand{
          (pod.expand.x || region.expand.x) && pod.size.x.is_finite(),
          (pod.expand.y || region.expand.y) && pod.size.y.is_finite()};
      SELVO_TRY(Fragment fragment, multi.f(multi.captured, engine, locator, start.styles,
                                           Regions::one(pod.size, expand)));
      if (fragment.size() != 1) utils::fault("expected exactly one frame");
      frame = std::move(fragment).into_frame();
    }
  }
  if (is_flow_body(start.block.body)) frame.set_kind(library::FrameKind::Hard);
  if (pod.expand.x) frame.set_size({pod.size.x, frame.height()});
  if (pod.expand.y) frame.set_size({frame.width(), pod.size.y});
  if (start.has_inset) {
    SELVO_CHECK(grow_by_inset(frame, start.inset, content.span()));
  }

  blocks::Decoration decoration =
      blocks::Decoration::read<BlockElem>(start.block.elem, start.styles, BlockElem::kClip);
  decoration.apply(frame, content.span(), true);
  if (const auto label = content.label()) frame.label(*label);
  start.timing.reset();
  modify(frame, start.markers);
  return frame;
}

DiagResult<Fragment> layout_breakable(Engine& engine, Locator& locator, const Content& content,
                                      const StyleChain& own_styles, const Regions& regions) {
  Prelude start(content, own_styles);
  Regions pod = regions;
  std::vector<Abs> backlog(regions.backlog.begin(), regions.backlog.end());
  if (const std::optional<Rel>& width = start.block.width.custom()) {
    pod.size.x = resolve_rel(*width, start.styles).of(regions.size.x);
  }
  if (const auto* height = std::get_if<Rel>(&start.block.height.v)) {
    const Abs fixed = resolve_rel(*height, start.styles).of(regions.full);
    std::vector<Abs> shares =
        fixed <= Abs::zero() ? std::vector<Abs>{fixed} : distribute_height(fixed, regions);
    pod.size.y = shares.front();
    backlog.assign(shares.begin() + 1, shares.end());
    pod.last = std::nullopt;
    pod.full = fixed;
  }

  if (start.has_inset) {
    auto shrink = [](Abs extent, const RatioAbs& a, const RatioAbs& b) {
      return extent - ((a.ratio + b.ratio).apply_to(extent) + a.abs + b.abs);
    };
    pod.size.x = shrink(pod.size.x, start.inset.left, start.inset.right);
    pod.size.y = shrink(pod.size.y, start.inset.top, start.inset.bottom);
    pod.full = shrink(pod.full, start.inset.top, start.inset.bottom);
    for (Abs& height : backlog) height = shrink(height, start.inset.top, start.inset.bottom);
    if (pod.last) pod.last = shrink(*pod.last, start.inset.top, start.inset.bottom);
  }
  pod.with_backlog(backlog);
  pod.expand = {!start.block.width.is_auto() && pod.size.x.is_finite(),
                !start.block.height.is_auto() && pod.size.y.is_finite()};

  Fragment fragment;
  if (!start.block.body) {
    fragment.frames_mut().push_back(Frame::hard(Size{}));
    if (pod.expand.y) {
      for (std::size_t i = 0; i < backlog.size(); ++i) fragment.frames_mut().push_back(Frame::hard(Size{}));
    }
  } else if (const auto* body = std::get_if<Content>(&start.block.body->v)) {
    SELVO_TRY(fragment, layout_fragment(engine, *body, locator, start.styles, pod));
    const auto frames = fragment.frames();
    const bool uneven =
        frames.size() >= 2 &&
        std::adjacent_find(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) {
          return std::abs(a.width().to_raw() - b.width().to_raw()) >= Abs::kTolerance;
        }) != frames.end();
    if (!pod.expand.x && uneven) {
      // Every part of a block is as wide as its widest part.
      Regions wide = pod;
      wide.size.x = std::max_element(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) {
                      return a.width() < b.width();
                    })->width();
      wide.expand.x = true;
      SELVO_TRY(fragment, layout_fragment(engine, *body, locator, start.styles, wide));
    }
  } else if (const auto* single = std::get_if<library::BlockSingleCallback>(&start.block.body->v)) {
    SELVO_TRY(Frame frame, single->f(single->captured, engine, locator, start.styles,
                                     LayoutRegion{pod.base(), pod.expand}));
    fragment = Fragment(std::move(frame));
  } else {
    const auto& multi = std::get<library::BlockMultiCallback>(start.block.body->v);
    Regions expanded = pod;
    expanded.expand = {(pod.expand.x || regions.expand.x) && pod.size.x.is_finite(),
                       (pod.expand.y || regions.expand.y) && pod.size.y.is_finite()};
    SELVO_TRY(fragment, multi.f(multi.captured, engine, locator, start.styles, expanded));
  }

  blocks::Decoration decoration =
      blocks::Decoration::read<BlockElem>(start.block.elem, start.styles, BlockElem::kClip);
  std::vector<Frame>& frames = fragment.frames_mut();
  // A first frame left empty because the content starts in the next region
  // gets neither background nor label.
  const bool skip_first =
      frames.size() > 1 && frames.front().is_empty() &&
      std::any_of(frames.begin() + 1, frames.end(), [](const Frame& f) { return !f.is_empty(); });
  const bool flow_body = is_flow_body(start.block.body);
  const std::optional<library::Label> label = content.label();
  Regions paired = pod;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) {
      if (paired.backlog.empty() && !paired.last) break;
      paired.next();
    }
    Frame& frame = frames[i];
    if (flow_body) frame.set_kind(library::FrameKind::Hard);
    if (pod.expand.x) frame.set_size({paired.size.x, frame.height()});
    if (pod.expand.y) frame.set_size({frame.width(), paired.size.y});
    if (start.has_inset) {
      SELVO_CHECK(grow_by_inset(frame, start.inset, content.span()));
    }
    const bool skipped = i == 0 && skip_first;
    decoration.apply(frame, content.span(), !skipped);
    if (label && !skipped) frame.label(*label);
  }
  start.timing.reset();
  for (Frame& frame : frames) modify(frame, start.markers);
  return fragment;
}

utils::Hash128 region_hash(const Regions& regions) { return regions_hash(regions); }

// The key a child keeps its last layout under. A layout that may have
// stopped early (Regions::skip_empty_first) stops only where it leaves its
// first region empty: one that filled it is whole, the answer to the same
// regions without the flag, which the block's continuation in the next
// region asks for.
template <class T>
utils::Hash128 kept_key(utils::Hash128 key, const LayoutRegion&, const DiagResult<T>&) {
  return key;
}
template <class T>
utils::Hash128 kept_key(utils::Hash128 key, const Regions& regions, const DiagResult<T>& result) {
  if (!regions.skip_empty_first || !result || result->frames().empty() || result->frames().front().is_empty()) {
    return key;
  }
  Regions whole = regions;
  whole.skip_empty_first = false;
  return region_hash(whole);
}

// Answers from the child's one-entry cache, else lays the block out with
// `layout`, memoised over the engine's tracked parts and the locator (with
// a local locator linked to the tracked one). The region reaches the
// layout without vertical expansion unless the block is its flow's only
// child.
template <class T, class Child, class R, class Layout>
DiagResult<T> cached_layout(Child& child, Engine& engine, const R& received, Layout layout) {
  const utils::Hash128 key = region_hash(received);
  if (child.cache && child.cache->first == key) return child.cache->second;

  R adjusted = received;
  if (!child.sole_child) adjusted.expand.y = false;
  static auto& cache = *new BlockCache<T>;
  const Content& elem = *child.elem;
  const StyleChain& styles = child.styles;
  const library::RoutineTable* routines = engine.routines;
  auto body = [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
                  TrackedMut<Sink> sink, Tracked<Route> route, Tracked<Locator> outer) -> DiagResult<T> {
    library::LocatorParent parent(outer);
    Locator local = Locator::with_parent(parent);
    Engine inner{routines, world, introspector, traced, sink, Route::extend(route)};
    return layout(inner, local, elem, styles, adjusted);
  };
  DiagResult<T> result =
      blocks_unmemoized
          ? body(engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track(),
                 Tracked<Locator>(child.locator))
          : cache.call(layout_key(engine, elem, child.locator, styles, region_hash(adjusted)), body,
                       engine.world, engine.introspector, engine.traced, engine.sink,
                       engine.route.track(), Tracked<Locator>(child.locator));
  child.cache.emplace(kept_key(key, received, result), result);
  return result;
}

}  // namespace

UnmemoizedBlocks::UnmemoizedBlocks() : outer_(std::exchange(blocks_unmemoized, true)) {}

UnmemoizedBlocks::~UnmemoizedBlocks() { blocks_unmemoized = outer_; }

bool UnmemoizedBlocks::in_force() { return blocks_unmemoized; }

std::vector<Abs> distribute_height(Abs height, const Regions& regions) {
  std::vector<Abs> shares;
  Abs remaining = height;
  Abs current = regions.size.y;
  std::size_t next = 0;
  for (;;) {
    const Abs limited = current.max(Abs::zero()).min(remaining);
    shares.push_back(limited);
    remaining = remaining - limited;
    if (remaining.to_raw() <= Abs::kTolerance) return shares;
    // Tiny repeating regions would take a share each without end; no flow
    // places more regions than this anyway.
    if (shares.size() >= kMaxRegions) break;
    if (next < regions.backlog.size()) {
      current = regions.backlog[next++];
      continue;
    }
    // A repeating last region that took nothing will never take anything.
    if (!regions.last || (current == *regions.last && limited.to_raw() <= Abs::kTolerance)) break;
    current = *regions.last;
  }
  shares.back() = shares.back() + remaining;
  return shares;
}

DiagResult<Frame> unbreakable_block(UnbreakableBlockChild& child, Engine& engine,
                                    const LayoutRegion& region) {
  return cached_layout<Frame>(child, engine, region, &layout_unbreakable);
}

DiagResult<Fragment> breakable_block(BreakableBlockChild& child, Engine& engine,
                                     const Regions& regions) {
  return cached_layout<Fragment>(child, engine, regions, &layout_breakable);
}

}  // namespace selvo::layout::flow
