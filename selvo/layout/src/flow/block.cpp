// Blocks as the flow lays them out: whole in one frame, or across regions
// with one frame per region. The body is laid out in the region its width,
// height and inset leave, then grown by the inset, clipped, given its
// background and label, and finally the link and hiding of the styles.
// Each child answers repeated requests for the same region from a
// one-entry cache; the layout proper is memoised across passes.

#include <algorithm>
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

constexpr std::uint8_t kClipField = 10;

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
          library::own_or_styles<BlockElem>(elem.body, styles, 13, std::optional<BlockBody>()),
          library::own_or_styles<BlockElem>(elem.width, styles, 0, library::Smart<Rel>()),
          library::own_or_styles<BlockElem>(elem.height, styles, 1, Sizing())};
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

// Runs `layout(engine, locator)` memoised over the engine's tracked parts
// and the locator, with a local locator linked to the tracked one.
template <class T, class F>
DiagResult<T> memoised(BlockCache<T>& cache, Engine& engine, const Content& elem,
                       const Locator& locator, const StyleChain& styles, utils::Hash128 region,
                       F&& layout) {
  const library::RoutineTable* routines = engine.routines;
  return cache.call(
      layout_key(engine, elem, locator, styles, region),
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route, Tracked<Locator> outer) -> DiagResult<T> {
        library::LocatorParent parent(outer);
        Locator local = Locator::with_parent(parent);
        Engine inner{routines, world, introspector, traced, sink, Route::extend(route)};
        return layout(inner, local);
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track(),
      Tracked<Locator>(locator));
}

DiagResult<Frame> layout_unbreakable(Engine& engine, Locator& locator, const Content& content,
                                     const StyleChain& own_styles, const LayoutRegion& region) {
  const FrameMarkers markers = FrameMarkers::get_in(own_styles);
  library::Styles unlinked;
  const StyleChain styles = markers.link ? without_link(own_styles, unlinked) : own_styles;
  auto timing = utils::TimingScope::create("block", content.span().number());

  const BlockFields block = fields(content, styles);
  const ResolvedSides inset = blocks::read_inset<BlockElem>(block.elem, styles);
  const bool has_inset = !all_zero(inset);
  const LayoutRegion pod =
      resolve_sized_region(as_sizing(block.width), block.height, inset, styles, region.size);

  Frame frame = Frame::hard(Size{});
  if (block.body) {
    if (const auto* body = std::get_if<Content>(&block.body->v)) {
      SELVO_TRY(frame, layout_frame(engine, *body, locator, styles, pod));
    } else if (const auto* single = std::get_if<library::BlockSingleCallback>(&block.body->v)) {
      SELVO_TRY(frame, single->f(single->captured, engine, locator, styles, pod));
    } else {
      const auto& multi = std::get<library::BlockMultiCallback>(block.body->v);
      const library::Axes<bool> expand{
          (pod.expand.x || region.expand.x) && pod.size.x.is_finite(),
          (pod.expand.y || region.expand.y) && pod.size.y.is_finite()};
      SELVO_TRY(Fragment fragment, multi.f(multi.captured, engine, locator, styles,
                                           Regions::one(pod.size, expand)));
      if (fragment.size() != 1) utils::fault("expected exactly one frame");
      frame = std::move(fragment).into_frame();
    }
  }
  if (is_flow_body(block.body)) frame.set_kind(library::FrameKind::Hard);
  if (pod.expand.x) frame.set_size({pod.size.x, frame.height()});
  if (pod.expand.y) frame.set_size({frame.width(), pod.size.y});
  if (has_inset) {
    SELVO_CHECK(grow_by_inset(frame, inset, content.span()));
  }

  blocks::Decoration decoration =
      blocks::Decoration::read<BlockElem>(block.elem, styles, kClipField);
  decoration.apply(frame, content.span(), true);
  if (const auto label = content.label()) frame.label(*label);
  timing.reset();
  modify(frame, markers);
  return frame;
}

DiagResult<Fragment> layout_breakable(Engine& engine, Locator& locator, const Content& content,
                                      const StyleChain& own_styles, const Regions& regions) {
  const FrameMarkers markers = FrameMarkers::get_in(own_styles);
  library::Styles unlinked;
  const StyleChain styles = markers.link ? without_link(own_styles, unlinked) : own_styles;
  auto timing = utils::TimingScope::create("block", content.span().number());

  const BlockFields block = fields(content, styles);
  Regions pod = regions;
  std::vector<Abs> backlog(regions.backlog.begin(), regions.backlog.end());
  if (const std::optional<Rel>& width = block.width.custom()) {
    pod.size.x = resolve_rel(*width, styles).of(regions.size.x);
  }
  if (const auto* height = std::get_if<Rel>(&block.height.v)) {
    const Abs fixed = resolve_rel(*height, styles).of(regions.full);
    std::vector<Abs> shares =
        fixed <= Abs::zero() ? std::vector<Abs>{fixed} : distribute_height(fixed, regions);
    pod.size.y = shares.front();
    backlog.assign(shares.begin() + 1, shares.end());
    pod.last = std::nullopt;
    pod.full = fixed;
  }

  const ResolvedSides inset = blocks::read_inset<BlockElem>(block.elem, styles);
  const bool has_inset = !all_zero(inset);
  if (has_inset) {
    auto shrink = [](Abs extent, const RatioAbs& a, const RatioAbs& b) {
      return extent - ((a.ratio + b.ratio).apply_to(extent) + a.abs + b.abs);
    };
    pod.size.x = shrink(pod.size.x, inset.left, inset.right);
    pod.size.y = shrink(pod.size.y, inset.top, inset.bottom);
    pod.full = shrink(pod.full, inset.top, inset.bottom);
    for (Abs& height : backlog) height = shrink(height, inset.top, inset.bottom);
    if (pod.last) pod.last = shrink(*pod.last, inset.top, inset.bottom);
  }
  pod.with_backlog(backlog);
  pod.expand = {!block.width.is_auto() && pod.size.x.is_finite(),
                !block.height.is_auto() && pod.size.y.is_finite()};

  Fragment fragment;
  if (!block.body) {
    fragment.frames_mut().push_back(Frame::hard(Size{}));
    if (pod.expand.y) {
      for (std::size_t i = 0; i < backlog.size(); ++i) fragment.frames_mut().push_back(Frame::hard(Size{}));
    }
  } else if (const auto* body = std::get_if<Content>(&block.body->v)) {
    SELVO_TRY(fragment, layout_fragment(engine, *body, locator, styles, pod));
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
      SELVO_TRY(fragment, layout_fragment(engine, *body, locator, styles, wide));
    }
  } else if (const auto* single = std::get_if<library::BlockSingleCallback>(&block.body->v)) {
    SELVO_TRY(Frame frame, single->f(single->captured, engine, locator, styles,
                                     LayoutRegion{pod.base(), pod.expand}));
    fragment = Fragment(std::move(frame));
  } else {
    const auto& multi = std::get<library::BlockMultiCallback>(block.body->v);
    Regions expanded = pod;
    expanded.expand = {(pod.expand.x || regions.expand.x) && pod.size.x.is_finite(),
                       (pod.expand.y || regions.expand.y) && pod.size.y.is_finite()};
    SELVO_TRY(fragment, multi.f(multi.captured, engine, locator, styles, expanded));
  }

  blocks::Decoration decoration =
      blocks::Decoration::read<BlockElem>(block.elem, styles, kClipField);
  std::vector<Frame>& frames = fragment.frames_mut();
  // A first frame left empty because the content starts in the next region
  // gets neither background nor label.
  const bool skip_first =
      frames.size() > 1 && frames.front().is_empty() &&
      std::any_of(frames.begin() + 1, frames.end(), [](const Frame& f) { return !f.is_empty(); });
  const bool flow_body = is_flow_body(block.body);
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
    if (has_inset) {
      SELVO_CHECK(grow_by_inset(frame, inset, content.span()));
    }
    const bool skipped = i == 0 && skip_first;
    decoration.apply(frame, content.span(), !skipped);
    if (label && !skipped) frame.label(*label);
  }
  timing.reset();
  for (Frame& frame : frames) modify(frame, markers);
  return fragment;
}

}  // namespace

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
  const utils::Hash128 key = region_hash(region);
  if (child.cache && child.cache->first == key) return child.cache->second;

  LayoutRegion adjusted = region;
  if (!child.sole_child) adjusted.expand.y = false;
  static BlockCache<Frame> cache;
  const Content& elem = *child.elem;
  const StyleChain& styles = child.styles;
  DiagResult<Frame> frame = memoised(cache, engine, elem, child.locator, styles,
                                     region_hash(adjusted), [&](Engine& inner, Locator& local) {
                                       return layout_unbreakable(inner, local, elem, styles, adjusted);
                                     });
  child.cache.emplace(key, frame);
  return frame;
}

DiagResult<Fragment> breakable_block(BreakableBlockChild& child, Engine& engine,
                                     const Regions& regions) {
  const utils::Hash128 key = regions_hash(regions);
  if (child.cache && child.cache->first == key) return child.cache->second;

  Regions adjusted = regions;
  if (!child.sole_child) adjusted.expand.y = false;
  static BlockCache<Fragment> cache;
  const Content& elem = *child.elem;
  const StyleChain& styles = child.styles;
  DiagResult<Fragment> fragment = memoised(cache, engine, elem, child.locator, styles,
                                           regions_hash(adjusted), [&](Engine& inner, Locator& local) {
                                             return layout_breakable(inner, local, elem, styles, adjusted);
                                           });
  child.cache.emplace(key, fragment);
  return fragment;
}

}  // namespace selvo::layout::flow
