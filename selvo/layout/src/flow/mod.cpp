// The flow's entry points, the memoised fragment and paragraph layouts, the
// flow settings and the region loop.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "flow/flow.hpp"
#include "pages/pages.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/inline/collect.hpp"
#include "selvo/layout/inline/layout.hpp"
#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/columns_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/par_line.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/style/chain_hash.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {

using library::DiagList;
using library::Introspector;
using library::Ratio;
using library::Route;
using library::Sink;
using library::SourceDiagnostic;
using library::TracedSpan;
using library::World;
using utils::Tracked;
using utils::TrackedMut;

namespace flow {
namespace {

// Whether an UnmemoizedParagraphs is alive on this thread.
thread_local bool paragraphs_unmemoized = false;

}  // namespace
}  // namespace flow

namespace {

// Defaults of the footnote entry, in em of the font size.
constexpr double kFootnoteClearanceEm = 1.0;
constexpr double kFootnoteGapEm = 0.5;
// The default page size.
constexpr double kPageWidthMm = 210;
constexpr double kPageHeightMm = 297;

DiagResult<Fragment> inline_paragraph(Engine& engine, std::span<const Pair> pairs, SplitLocator& locator,
                                      const StyleChain& styles, Size region, bool expand, ParContext context,
                                      const ParBaseSettings& settings) {
  return inline_::inline_layout_body(engine, pairs, locator, styles, region, expand, context, settings);
}

const InlineLayouter kInlineLayout{&inline_paragraph, &inline_::inline_layout};
std::atomic<const InlineLayouter*> installed_layouter{nullptr};

DiagList error_list(Span span, std::string_view message) {
  return DiagList{SourceDiagnostic::error(span, message)};
}

void hash_regions_into(utils::StableHasher& hasher, const Regions& regions) {
  utils::hash_fields(hasher, regions.size, regions.full, regions.backlog, regions.last,
                     regions.expand);
  // A layout that may stop early is never the answer to one that may not.
  if (regions.skip_empty_first) hasher.write_usize(1);
}

using FragmentCache = utils::MemoCache<DiagResult<Fragment>, Tracked<World>, Tracked<Introspector>,
                                       Tracked<TracedSpan>, TrackedMut<Sink>, Tracked<Route>,
                                       Tracked<Locator>>;

// The start of a fragment layout's key: what it lays out, and with which
// routines.
utils::StableHasher fragment_key(const Engine& engine, const Content& content,
                                 const Locator& locator, const StyleChain& styles) {
  utils::StableHasher hasher;
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(engine.routines));
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(&inline_layouter()));
  utils::hash_fields(hasher, content, locator, library::chain_hash(styles));
  return hasher;
}

// The inside of a memoised fragment layout: the locators and the engine of
// the call, and the fragment's content realized.
struct FragmentCall {
  library::LocatorParent parent;
  SplitLocator split;
  Engine engine;

  FragmentCall(const library::RoutineTable* routines, Tracked<World> world,
               Tracked<Introspector> introspector, Tracked<TracedSpan> traced, TrackedMut<Sink> sink,
               Tracked<Route> route, Tracked<Locator> outer)
      : parent(outer),
        split(Locator::with_parent(parent).split()),
        engine{routines, world, introspector, traced, sink, Route::extend(route)} {}
  FragmentCall(const FragmentCall&) = delete;
  FragmentCall& operator=(const FragmentCall&) = delete;

  // The pairs of `content` in fragment mode, with whether they flow inline.
  DiagResult<std::vector<Pair>> realize(const Content& content, const StyleChain& styles,
                                        library::Arenas& arenas, library::FragmentFlow& kind) {
    if (auto depth = engine.route.track().check_layout_depth(); !depth) {
      return utils::unexpected(library::error_at_span(content.span(), depth.error()));
    }
    if (engine.routines == nullptr || engine.routines->realize == nullptr) {
      utils::fault("layout without a realization routine");
    }
    return engine.routines->realize(library::RealizeMode::fragment(kind), engine, split, arenas,
                                    content, styles);
  }
};

// A fragment layout itself, as the memoised call runs it with its views.
DiagResult<Fragment> fragment_body(const library::RoutineTable* routines, Tracked<World> world,
                                   Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
                                   TrackedMut<Sink> sink, Tracked<Route> route, Tracked<Locator> outer,
                                   const Content& content, const StyleChain& styles,
                                   const Regions& regions, std::uint64_t count, Rel gutter) {
  if (!regions.size.x.is_finite() && regions.expand.x) {
    return utils::unexpected(error_list(content.span(), "cannot expand into infinite width"));
  }
  if (!regions.size.y.is_finite() && regions.expand.y) {
    return utils::unexpected(error_list(content.span(), "cannot expand into infinite height"));
  }
  FragmentCall call(routines, world, introspector, traced, sink, route, outer);
  library::Arenas arenas;
  library::FragmentFlow kind = library::FragmentFlow::Block;
  SELVO_TRY(std::vector<Pair> pairs, call.realize(content, styles, arenas, kind));
  const FlowLevel level =
      kind == library::FragmentFlow::Inline ? FlowLevel::InlineFragment : FlowLevel::BlockFragment;
  return flow_layout_body(call.engine, pairs, call.split, styles, regions, count, gutter, level);
}

DiagResult<Fragment> layout_fragment_memoized(const Engine& engine, TrackedMut<Sink> sink,
                                              const Content& content, Locator& locator,
                                              const StyleChain& styles, Regions regions,
                                              std::uint64_t count, Rel gutter,
                                              utils::Hash128 apart = 0) {
  static auto& cache = *new FragmentCache;
  // A flow decides for each of its own blocks whether it may stop early;
  // the flow itself is laid out whole, and shared by callers of either kind.
  regions.skip_empty_first = false;
  utils::StableHasher hasher = fragment_key(engine, content, locator, styles);
  hash_regions_into(hasher, regions);
  utils::hash_fields(hasher, count, gutter);
  if (apart != 0) utils::hash_fields(hasher, apart);
  const library::RoutineTable* routines = engine.routines;
  return cache.call(
      hasher.finish128(),
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route,
          Tracked<Locator> outer) -> DiagResult<Fragment> {
        return fragment_body(routines, world, introspector, traced, sink, route, outer, content, styles,
                             regions, count, gutter);
      },
      engine.world, engine.introspector, engine.traced, sink, engine.route.track(),
      Tracked<Locator>(locator));
}

DiagResult<Fragment> layout_fragment_memoized(Engine& engine, const Content& content,
                                              Locator& locator, const StyleChain& styles,
                                              Regions regions, std::uint64_t count, Rel gutter,
                                              utils::Hash128 apart = 0) {
  return layout_fragment_memoized(engine, engine.sink, content, locator, styles, regions, count,
                                  gutter, apart);
}

// What the flow of one inline run collects: its lines, the leading between
// them and the tags around them. It depends on the width and the full height
// of the regions but not on the height of the first, so a table cell that is
// measured and then built at its row's height realizes and lays out its text
// once. `id` tells collections apart in the key of the fragment laid out of
// one, so that a fragment is found again only with the collection it was
// laid out from.
struct InlineRun {
  std::vector<std::variant<library::ElementTag, flow::RelSpacing, flow::TextLineChild>> children;
  std::uint64_t id = 0;
};

using InlineRunCache = utils::MemoCache<DiagResult<std::optional<InlineRun>>, Tracked<World>,
                                        Tracked<Introspector>, Tracked<TracedSpan>, TrackedMut<Sink>,
                                        Tracked<Route>, Tracked<Locator>>;

// The collection of `content` as the flow of a fragment would make it, or
// nothing when it realizes to blocks. Locators are handed out as in that
// flow: realization first, then the collection's own.
// `key` is the fragment key of the content (fragment_key), which the
// collection and the layout of its run share; without it, the run is laid
// out without memo entries.
DiagResult<std::optional<InlineRun>> collect_inline_run(Engine& engine, const Content& content,
                                                        Locator& locator, const StyleChain& styles,
                                                        const Regions& regions,
                                                        const utils::StableHasher* key) {
  static auto& cache = *new InlineRunCache;
  static std::atomic<std::uint64_t> next_id{1};
  const library::RoutineTable* routines = engine.routines;
  const auto body = [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route,
          Tracked<Locator> outer) -> DiagResult<std::optional<InlineRun>> {
        FragmentCall call(routines, world, introspector, traced, sink, route, outer);
        library::Arenas arenas;
        library::FragmentFlow kind = library::FragmentFlow::Block;
        SELVO_TRY(std::vector<Pair> pairs, call.realize(content, styles, arenas, kind));
        if (kind != library::FragmentFlow::Inline) return std::optional<InlineRun>();
        const flow::FlowSettings settings =
            flow::flow_settings(styles, regions, 1, Rel::zero(), FlowLevel::InlineFragment);
        Locator collect_locator = call.split.next_keyed(std::tuple<>());
        SplitLocator collect_split = collect_locator.split();
        flow::ChildArena arena;
        SELVO_TRY(std::vector<flow::Child> collected,
            flow::collect_children(call.engine, arena, pairs, collect_split,
                                   Size{settings.columns.width, regions.full}, regions.expand.x,
                                   FlowLevel::InlineFragment));
        InlineRun run;
        run.children.reserve(collected.size());
        for (const flow::Child& child : collected) {
          if (const auto* tag = std::get_if<flow::TagEntry>(&child)) {
            run.children.emplace_back(*tag->tag);
          } else if (const auto* spacing = std::get_if<flow::RelSpacing>(&child)) {
            run.children.emplace_back(*spacing);
          } else if (const auto* line = std::get_if<flow::TextLine>(&child)) {
            run.children.emplace_back(*line->line);
          } else {
            utils::fault("an inline run collected a block");
          }
        }
        run.id = next_id.fetch_add(1, std::memory_order_relaxed);
        return std::optional<InlineRun>(std::move(run));
      };
  if (key == nullptr) {
    return body(engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track(),
                Tracked<Locator>(locator));
  }
  utils::StableHasher hasher = *key;
  utils::hash_fields(hasher, regions.size.x, regions.full, regions.expand.x);
  return cache.call(hasher.finish128(), body, engine.world, engine.introspector, engine.traced, engine.sink,
                    engine.route.track(), Tracked<Locator>(locator));
}

// The fragment of a collected inline run, laid out as the flow of its
// content would lay it out.
DiagResult<Fragment> lay_out_inline_run(Engine& engine, const InlineRun& run, Locator& locator,
                                        const StyleChain& styles, const Regions& regions,
                                        const utils::StableHasher* key) {
  static auto& cache = *new FragmentCache;
  const library::RoutineTable* routines = engine.routines;
  const auto body = [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route,
          Tracked<Locator> outer) -> DiagResult<Fragment> {
        FragmentCall call(routines, world, introspector, traced, sink, route, outer);
        const flow::FlowSettings settings =
            flow::flow_settings(styles, regions, 1, Rel::zero(), FlowLevel::InlineFragment);
        // The locator the collection took.
        call.split.next_keyed(std::tuple<>());
        flow::ChildArena arena;
        std::vector<flow::Child> children;
        children.reserve(run.children.size());
        for (const auto& child : run.children) {
          if (const auto* tag = std::get_if<library::ElementTag>(&child)) {
            arena.tags.push_back(*tag);
            children.emplace_back(flow::TagEntry{&arena.tags.back()});
          } else if (const auto* spacing = std::get_if<flow::RelSpacing>(&child)) {
            children.emplace_back(*spacing);
          } else {
            arena.lines.push_back(std::get<flow::TextLineChild>(child));
            children.emplace_back(flow::TextLine{&arena.lines.back()});
          }
        }
        return flow::distribute_collected(call.engine, children, call.split, settings, regions,
                                          kMaxRegions);
      };
  if (key == nullptr) {
    return body(engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track(),
                Tracked<Locator>(locator));
  }
  utils::StableHasher hasher = *key;
  hash_regions_into(hasher, regions);
  utils::hash_fields(hasher, run.id);
  return cache.call(hasher.finish128(), body, engine.world, engine.introspector, engine.traced, engine.sink,
                    engine.route.track(), Tracked<Locator>(locator));
}

using ParCache = FragmentCache;

}  // namespace

void hash_into(utils::StableHasher& hasher, const ParBaseSettings& settings) {
  utils::hash_fields(hasher, settings.justify, settings.linebreaks, settings.first_line_indent,
                     settings.hanging_indent);
}

const InlineLayouter& inline_layouter() {
  const InlineLayouter* layouter = installed_layouter.load(std::memory_order_acquire);
  return layouter != nullptr ? *layouter : kInlineLayout;
}

void set_inline_layouter(const InlineLayouter* layouter) {
  installed_layouter.store(layouter, std::memory_order_release);
}

DiagResult<Frame> layout_frame(Engine& engine, const Content& content, Locator& locator,
                               const StyleChain& styles, const LayoutRegion& region) {
  SELVO_TRY(Fragment fragment, layout_fragment_in_columns(
      engine, content, locator, styles, Regions::one(region), 1, Rel::zero()));
  return std::move(fragment).into_frame();
}

DiagResult<Frame> layout_frame_apart(Engine& engine, const Content& content, Locator& locator,
                                     const StyleChain& styles, const LayoutRegion& region,
                                     utils::Hash128 apart) {
  SELVO_TRY(Fragment fragment, layout_fragment_memoized(engine, content, locator, styles,
                                                        Regions::one(region), 1, Rel::zero(), apart));
  return std::move(fragment).into_frame();
}

namespace flow {

namespace {

// The deepest sequence of inline parts looked into.
constexpr int kInlineDepth = 4;

bool styled_text_within(const Content& content, int depth) {
  const Content* inner = &content;
  while (true) {
    if (const auto* styled = inner->to_packed<library::foundations::StyledElem>()) {
      inner = &(**styled).child;
    } else if (const auto* tag = inner->to_packed<library::pdf::PdfMarkerTag>()) {
      inner = &(**tag).body;
    } else if (const auto* emph = inner->to_packed<library::model::EmphElem>()) {
      inner = &(**emph).body;
    } else if (const auto* strong = inner->to_packed<library::model::StrongElem>()) {
      inner = &(**strong).body;
    } else {
      break;
    }
  }
  if (inner->is<library::text::TextElem>() || inner->is<library::text::SpaceElem>()) return true;
  const auto* sequence = inner->to_packed<library::foundations::SequenceElem>();
  return sequence != nullptr && depth < kInlineDepth && !(**sequence).children.empty() &&
         std::all_of((**sequence).children.begin(), (**sequence).children.end(),
                     [&](const Content& child) { return styled_text_within(child, depth + 1); });
}

}  // namespace

bool styled_text(const Content& content) { return styled_text_within(content, 0); }

DiagResult<Frame> layout_frame_apart_into(const Engine& engine, TrackedMut<Sink> sink,
                                          const Content& content, Locator& locator,
                                          const StyleChain& styles, const LayoutRegion& region,
                                          utils::Hash128 apart) {
  SELVO_TRY(Fragment fragment, layout_fragment_memoized(engine, sink, content, locator, styles,
                                                        Regions::one(region), 1, Rel::zero(), apart));
  return std::move(fragment).into_frame();
}

}  // namespace flow

namespace {

// Text laid out as a collected inline run, or nothing where the fragment is
// laid out as a whole.
std::optional<DiagResult<Fragment>> layout_text_fragment(Engine& engine, const Content& content,
                                                         Locator& locator, const StyleChain& styles,
                                                         const Regions& regions) {
  // Regions that cannot be expanded into fail as the flow fails them.
  const bool expandable = (regions.size.x.is_finite() || !regions.expand.x) &&
                          (regions.size.y.is_finite() || !regions.expand.y);
  if (!expandable || !flow::styled_text(content)) return std::nullopt;
  // The content, its locator and its styles are hashed once for both steps:
  // a table's text cell goes through here for every cell. Unmemoized, they
  // are not hashed at all.
  std::optional<utils::StableHasher> key;
  if (!flow::paragraphs_unmemoized) key = fragment_key(engine, content, locator, styles);
  const utils::StableHasher* shared = key ? &*key : nullptr;
  DiagResult<std::optional<InlineRun>> run = collect_inline_run(engine, content, locator, styles, regions, shared);
  if (!run) return DiagResult<Fragment>(utils::unexpected(std::move(run).error()));
  if (*run) return lay_out_inline_run(engine, **run, locator, styles, regions, shared);
  // Text a show rule made blocks of is realized once more; that is rare,
  // and the blocks' layout depends on the whole region.
  return std::nullopt;
}

}  // namespace

DiagResult<Fragment> layout_fragment(Engine& engine, const Content& content, Locator& locator,
                                     const StyleChain& styles, Regions regions) {
  if (auto text = layout_text_fragment(engine, content, locator, styles, regions)) return std::move(*text);
  return layout_fragment_memoized(engine, content, locator, styles, regions, 1, Rel::zero());
}

namespace flow {

DiagResult<Fragment> layout_fragment_unmemoized(Engine& engine, const Content& content, Locator& locator,
                                                const StyleChain& styles, const Regions& regions) {
  if (auto text = layout_text_fragment(engine, content, locator, styles, regions)) return std::move(*text);
  return fragment_body(engine.routines, engine.world, engine.introspector, engine.traced, engine.sink,
                       engine.route.track(), Tracked<Locator>(locator), content, styles, regions, 1,
                       Rel::zero());
}

DiagResult<Frame> layout_frame_unmemoized(Engine& engine, const Content& content, Locator& locator,
                                          const StyleChain& styles, const LayoutRegion& region) {
  SELVO_TRY(Fragment fragment,
      fragment_body(engine.routines, engine.world, engine.introspector, engine.traced, engine.sink,
                    engine.route.track(), Tracked<Locator>(locator), content, styles,
                    Regions::one(region), 1, Rel::zero()));
  return std::move(fragment).into_frame();
}

}  // namespace flow

DiagResult<Fragment> layout_fragment_in_columns(Engine& engine, const Content& content,
                                                Locator& locator, const StyleChain& styles,
                                                Regions regions, std::uint64_t count, Rel gutter) {
  return layout_fragment_memoized(engine, content, locator, styles, regions, count, gutter);
}

DiagResult<Fragment> layout_columns(const library::layout::ColumnsElem& elem, Span span,
                                    Engine& engine, Locator& locator, const StyleChain& styles,
                                    Regions regions) {
  auto timing = utils::TimingScope::create("layout_columns", span.number());
  using library::layout::ColumnsElem;
  const std::uint64_t count =
      library::own_or_styles<ColumnsElem>(elem.count, styles, ColumnsElem::kCount, library::NonZeroU64{2}).get;
  const Rel gutter = library::own_or_styles<ColumnsElem>(
      elem.gutter, styles, 1, Rel::from_ratio(Ratio(0.04)));
  const Rel resolved{gutter.rel, library::Length::from_abs(library::resolve(gutter.abs, styles))};
  return layout_fragment_in_columns(engine, elem.body, locator, styles, regions, count, resolved);
}

DiagResult<Fragment> flow_layout_body(Engine& engine, std::span<const Pair> children,
                                      SplitLocator& locator, const StyleChain& shared,
                                      Regions regions, std::uint64_t count, Rel gutter,
                                      FlowLevel level) {
  return flow::flow_layout_body_capped(engine, children, locator, shared, regions, count, gutter,
                                       level, kMaxRegions);
}

DiagResult<Size> measure(Engine& engine, const library::Context& context, Span span,
                         const Content& content, const std::optional<library::Length>& width,
                         const std::optional<library::Length>& height) {
  using SizeCache = utils::MemoCache<DiagResult<Size>, Tracked<World>, Tracked<Introspector>,
                                     Tracked<TracedSpan>, TrackedMut<Sink>, Tracked<Route>,
                                     Tracked<Locator>>;
  static SizeCache cache;
  if (context.styles == nullptr || !context.location) {
    utils::fault("measurement without styles or a location");
  }
  const StyleChain& styles = *context.styles;
  const Size size{width ? library::resolve(*width, styles) : Abs::inf(),
                  height ? library::resolve(*height, styles) : Abs::inf()};
  // Elements inside take the locations of the real elements they stand for
  // where those exist, else derive them from the anchor.
  const library::LocatorParent anchor(*context.location, span);
  Locator locator = Locator::with_parent(anchor);
  const Regions regions = Regions::one(LayoutRegion{size, {false, false}});
  utils::StableHasher hasher = fragment_key(engine, content, locator, styles);
  hash_regions_into(hasher, regions);
  // The place measured from is part of the key: the same content measured
  // at thousands of places (a gutter as wide as the widest prompt, asked by
  // every cell of a notebook) reads where it stands, so that each place
  // keeps an entry of its own, and under one key every lookup checked every
  // other place's entry first.
  hash_into(hasher, *context.location);
  const library::RoutineTable* routines = engine.routines;
  // The size is what is kept: the layout's frames, which the paragraphs and
  // blocks inside would keep in entries of their own, go once it is known
  // (a long line of a listing is measured for its rows; its frames took as
  // much room as the line's own).
  return cache.call(
      hasher.finish128(),
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route, Tracked<Locator> outer) -> DiagResult<Size> {
        const flow::UnmemoizedBlocks blocks;
        const flow::UnmemoizedParagraphs paragraphs;
        SELVO_TRY(Fragment fragment, fragment_body(routines, world, introspector, traced, sink, route, outer,
                                                   content, styles, regions, 1, Rel::zero()));
        return std::move(fragment).into_frame().size();
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track(),
      Tracked<Locator>(locator));
}

void fill_layout_routines(library::RoutineTable& table) {
  table.library_rules = &rules::library_rules;
  table.layout_frame = &layout_frame;
  table.measure = &measure;
  table.for_each = &pages::for_each_anywhere;
  inline_::set_inline_box_layout(&inline_box_layout);
}

namespace flow {

using library::Ratio;

utils::Hash128 regions_hash(const Regions& regions) {
  utils::StableHasher hasher;
  hash_regions_into(hasher, regions);
  return hasher.finish128();
}

Align2 alignment_in(const StyleChain& styles) { return alignment_in(styles, library::resolve_text_dir(styles)); }

Align2 alignment_in(const StyleChain& styles, library::Dir dir) {
  using library::layout::AlignElem;
  const library::Alignment fallback =
      library::Alignment::both(library::HAlignment::Start, library::VAlignment::Top);
  const library::Alignment align = styles.get_folded(
      AlignElem::elem(), AlignElem::kAlignment, fallback,
      [](library::Alignment inner, const library::Alignment& outer) {
        return library::Alignment::fold(inner, outer);
      });
  return align.resolve(dir);
}

DiagResult<Fragment> layout_paragraph(Engine& engine, const Content& par, Locator& locator,
                                      const StyleChain& styles, Size region, bool expand,
                                      ParContext context) {
  return layout_paragraph_into(engine, engine.sink, par, locator, styles, region, expand, context);
}

UnmemoizedParagraphs::UnmemoizedParagraphs()
    : outer_(std::exchange(paragraphs_unmemoized, true)) {}

UnmemoizedParagraphs::~UnmemoizedParagraphs() { paragraphs_unmemoized = outer_; }

bool UnmemoizedParagraphs::in_force() { return paragraphs_unmemoized; }

DiagResult<Fragment> layout_paragraph_into(const Engine& engine, TrackedMut<Sink> sink,
                                           const Content& par, Locator& locator,
                                           const StyleChain& styles, Size region, bool expand,
                                           ParContext context) {
  static auto& cache = *new ParCache;
  using library::model::ParElem;
  const InlineLayouter* layouter = &inline_layouter();
  const library::RoutineTable* routines = engine.routines;
  const auto body =
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route,
          Tracked<Locator> outer) -> DiagResult<Fragment> {
        Engine inner{routines, world, introspector, traced, sink, Route::extend(route)};
        library::LocatorParent parent(outer);
        SplitLocator split = Locator::with_parent(parent).split();
        if (routines == nullptr || routines->realize == nullptr) {
          utils::fault("layout without a realization routine");
        }
        const auto& elem = library::fields_of<ParElem>(par);
        library::Arenas arenas;
        SELVO_TRY(std::vector<Pair> pairs,
            routines->realize(library::RealizeMode::par(), inner, split, arenas, elem.body, styles));

        ParBaseSettings settings;
        settings.justify = library::own_or_styles<ParElem>(elem.justify, styles, ParElem::kJustify, false);
        settings.linebreaks = library::own_or_styles<ParElem>(
            elem.linebreaks, styles, 4, library::Smart<library::Linebreaks>());
        library::FirstLineIndent indent = library::get_par_first_line_indent(styles);
        if (elem.first_line_indent.is_set()) {
          indent = library::FirstLineIndent::fold(elem.first_line_indent.get(), indent);
        }
        settings.first_line_indent = indent;
        settings.hanging_indent = library::resolve(
            library::own_or_styles<ParElem>(elem.hanging_indent, styles, ParElem::kHangingIndent, library::Length()),
            styles);
        return layouter->paragraph(inner, pairs, split, styles, region, expand, context, settings);
      };
  if (paragraphs_unmemoized) {
    return body(engine.world, engine.introspector, engine.traced, sink, engine.route.track(),
                Tracked<Locator>(locator));
  }
  utils::StableHasher hasher;
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(routines));
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(layouter));
  utils::hash_fields(hasher, par, locator, library::chain_hash(styles), region, expand, context);
  return cache.call(hasher.finish128(), body, engine.world, engine.introspector, engine.traced, sink,
                    engine.route.track(), Tracked<Locator>(locator));
}

FlowSettings flow_settings(const StyleChain& shared, const Regions& regions, std::uint64_t count,
                           Rel gutter, FlowLevel level) {
  auto number = [](Abs value) { return std::isnan(value.to_raw()) ? Abs::zero() : value; };
  FlowSettings settings;
  settings.level = level;
  settings.shared = shared;

  ColumnSettings& columns = settings.columns;
  const Abs width = regions.size.x;
  columns.count = width.is_finite() ? std::max<std::uint64_t>(count, 1) : 1;
  columns.gutter = number(gutter.rel.apply_to(width) + library::resolve(gutter.abs, shared));
  columns.width = number((width - columns.gutter * static_cast<double>(columns.count - 1)) /
                         static_cast<double>(columns.count));
  columns.dir = library::resolve_text_dir(shared);

  settings.footnote.expand = regions.expand.x;
  // Only the page-level flow places footnote entries; nested flows (a cell,
  // a block's body) carry their references up and never read the rest.
  if (level == FlowLevel::PageRoot) {
    using library::model::FootnoteEntry;
    library::pdf::ArtifactElem artifact;
    artifact.kind = library::ArtifactKind::Other;
    artifact.body = library::get_footnote_entry_separator(shared);
    settings.footnote.separator = Content::pack(std::move(artifact));
    settings.footnote.clearance = library::resolve(
        shared.get<library::Length>(FootnoteEntry::elem(), FootnoteEntry::kClearance,
                                    library::Length{Abs::zero(), library::Em(kFootnoteClearanceEm)}),
        shared);
    settings.footnote.gap = library::resolve(
        shared.get<library::Length>(FootnoteEntry::elem(), FootnoteEntry::kGap,
                                    library::Length{Abs::zero(), library::Em(kFootnoteGapEm)}),
        shared);
  }

  if (level == FlowLevel::PageRoot) {
    using library::Length;
    using library::Smart;
    using library::layout::PageElem;
    LineNumberSettings numbers;
    numbers.page_scope = shared.get(library::model::ParLine::elem(), library::model::ParLine::kNumberingScope,
                                    library::LineNumberingScope::Document) ==
                         library::LineNumberingScope::Page;
    // The page's width, or its height when it is turned on its side.
    const bool flipped = shared.get(PageElem::elem(), PageElem::kFlipped, false);
    const Smart<Length> side = shared.get(
        PageElem::elem(), flipped ? 2 : 1,
        Smart<Length>(Length::from_abs(Abs::mm(flipped ? kPageHeightMm : kPageWidthMm))));
    const Abs length = side.is_auto() ? Abs::zero() : library::resolve(*side.custom(), shared);
    const Abs lower = std::max(library::resolve(Length{Abs::zero(), library::Em(0.75)}, shared), Abs::zero());
    const Abs upper = std::max(library::resolve(Length{Abs::zero(), library::Em(2.5)}, shared), Abs::zero());
    numbers.default_clearance = std::clamp(number(length * 0.026), lower, std::max(lower, upper));
    settings.line_numbers = numbers;
  }
  return settings;
}

namespace {

// Composes one region: its columns, again from the checkpoint whenever a
// page-scoped float was placed, then the page-scoped floats around them.
DiagResult<Frame> compose_region(Engine& engine, FlowProgress& progress,
                                 const FlowSettings& settings, Locator& locator,
                                 const Regions& regions) {
  RegionComposer composer{engine, progress, settings, regions.base(), 0, {}, {}, {}, {}, {}, {}};
  const FlowProgress checkpoint = progress;
  while (true) {
    Regions reduced = regions;
    reduced.size.y = reduced.size.y - (composer.page_area.top_height + composer.page_area.bottom_height);
    Composed composed = settings.columns.count == 1 ? compose_flow(composer, locator, reduced)
                                                    : compose_columns(composer, locator, reduced);
    if (composed) {
      return attach_insertions(std::move(composer.page_area), progress, std::move(*composed),
                               settings.footnote.clearance, settings.footnote.gap);
    }
    CompositionStop& stop = composed.error();
    if (stop.kind == CompositionStop::Kind::Failed) return utils::unexpected(std::move(stop.errors));
    if (stop.kind != CompositionStop::Kind::Recompose || stop.scope != PlacementScope::Parent) {
      utils::fault("a column's end or recomposition reached the region level");
    }
    progress = checkpoint;
  }
}

}  // namespace

DiagResult<Fragment> flow_layout_body_capped(Engine& engine, std::span<const Pair> children,
                                             SplitLocator& locator, const StyleChain& shared,
                                             Regions regions, std::uint64_t count, Rel gutter,
                                             FlowLevel level, std::uint64_t max_regions) {
  const FlowSettings settings = flow_settings(shared, regions, count, gutter, level);
  Locator collect_locator = locator.next_keyed(std::tuple<>());
  SplitLocator collect_split = collect_locator.split();
  ChildArena arena;
  SELVO_TRY(std::vector<Child> collected,
      collect_children(engine, arena, children, collect_split,
                       Size{settings.columns.width, regions.full}, regions.expand.x, level));
  return distribute_collected(engine, collected, locator, settings, regions, max_regions);
}

namespace {

// Lines placed in a finished region are not read again: composition goes
// on from the children after them (a region is composed again only from
// its own start), and the region holds the entries of their frames. Let go
// of, a line's frame goes unless a memo holds it too; a long flow's lines
// (a lyric sheet, a paragraph of one line each) kept a second list of every
// line's entries until the flow ended.
void let_go_of_placed_lines(std::span<const Child> placed) {
  for (const Child& child : placed) {
    if (const auto* line = std::get_if<TextLine>(&child)) {
      // The caller's arena owns the line (collection made it there); only
      // composition reads it, through the list of children.
      const_cast<TextLineChild*>(line->line)->frame = Frame();
    }
  }
}

}  // namespace

DiagResult<Fragment> distribute_collected(Engine& engine, std::span<const Child> collected,
                                          SplitLocator& locator, const FlowSettings& settings,
                                          Regions regions, std::uint64_t max_regions) {
  FlowProgress progress;
  progress.remaining = collected;
  std::vector<Frame> frames;
  while (true) {
    if (frames.size() >= max_regions) {
      return utils::unexpected(error_list(
          Span::detached(), "document has more than " + std::to_string(max_regions) + " pages"));
    }
    Locator region_locator = locator.next_keyed(std::tuple<>());
    const std::size_t placed_before = collected.size() - progress.remaining.size();
    SELVO_TRY(Frame frame, compose_region(engine, progress, settings, region_locator, regions));
    frames.push_back(std::move(frame));
    const std::size_t placed = collected.size() - progress.remaining.size();
    if (placed > placed_before) let_go_of_placed_lines(collected.subspan(placed_before, placed - placed_before));
    if (progress.done() && (!regions.expand.y || regions.backlog.empty())) break;
    regions.next();
  }
  return Fragment(std::move(frames));
}

}  // namespace flow
}  // namespace selvo::layout
