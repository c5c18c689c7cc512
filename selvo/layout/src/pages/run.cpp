// One page run: the page settings read from the run's styles, the body
// flowed through the page area, and the marginals of every page.

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "pages/pages.hpp"
#include "selvo/library/elements/introspection/counter_display_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/columns_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/style/chain_hash.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/terms.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::pages {

using library::Alignment;
using library::HAlignment;
using library::Introspector;
using library::Length;
using library::Ratio;
using library::Route;
using library::Sides;
using library::Sink;
using library::Smart;
using library::TracedSpan;
using library::VAlignment;
using library::World;
using library::layout::PageElem;
using utils::Tracked;
using utils::TrackedMut;

namespace {

// Field ids of the page element.
enum PageField : std::uint8_t {
  kWidth = 1,
  kHeight = 2,
  kFlipped = 3,
  kBinding = 6,
  kColumns = 7,
  kNumberAlign = 11,
  kHeaderAscent = 13,
  kFooterDescent = 15,
};

constexpr double kDefaultWidthMm = 210;
constexpr double kDefaultHeightMm = 297;
// The default margin is this share of the page's smaller side.
constexpr double kDefaultMarginShare = 2.5 / 21.0;

Abs resolve_rel(const library::Rel& rel, Abs whole, const StyleChain& chain) {
  return number(rel.rel.apply_to(whole) + library::resolve(rel.abs, chain));
}

// A side given or automatic: automatic sides are unbounded.
Abs resolve_side(const Smart<Length>& side, const StyleChain& chain) {
  return side.is_auto() ? Abs::inf() : number(library::resolve(*side.custom(), chain));
}

// The page's marginal contents, each wrapped once for the whole run.
struct Marginals {
  std::optional<Content> header;
  std::optional<Content> footer;
  std::optional<Content> background;
  std::optional<Content> foreground;
};

std::optional<Content> artifact(std::optional<Content> body, library::ArtifactKind kind) {
  if (!body) return std::nullopt;
  const Span span = body->span();
  library::pdf::ArtifactElem wrapper;
  wrapper.kind = kind;
  wrapper.body = std::move(*body);
  return Content::pack(std::move(wrapper)).spanned(span);
}

// The page number display, aligned by the horizontal part of the setting.
std::optional<Content> numbering_marginal(const std::optional<library::Numbering>& numbering,
                                          const Alignment& align) {
  if (!numbering) return std::nullopt;
  library::introspection::CounterDisplayElem display{
      library::Counter(library::CounterKey::page()), Smart<library::Numbering>(*numbering), false};
  // A function, or a pattern with two counting symbols, shows the total too.
  const library::NumberingPattern* pattern = numbering->as_pattern();
  display.both = pattern == nullptr || pattern->pieces().size() >= 2;
  Content content = Content::pack(std::move(display));
  if (std::optional<HAlignment> x = align.x()) {
    library::Styles styles;
    library::layout::AlignElem::set_alignment(styles, Alignment(*x));
    content = std::move(content).styled_with_map(std::move(styles));
  }
  return content;
}

Marginals marginals_of(const StyleChain& chain, const std::optional<library::Numbering>& numbering) {
  const Alignment align = chain.get(PageElem::elem(), kNumberAlign,
                                    Alignment::both(HAlignment::Center, VAlignment::Bottom));
  const bool in_header = align.y() == std::optional<VAlignment>(VAlignment::Top);
  std::optional<Content> number = numbering_marginal(numbering, align);
  auto chosen = [&](const Smart<std::optional<Content>>& setting, bool numbered) {
    if (setting.is_auto()) return numbered ? number : std::nullopt;
    return *setting.custom();
  };
  Marginals out;
  out.header = artifact(chosen(library::get_page_header(chain), in_header),
                        library::ArtifactKind::Header);
  out.footer = artifact(chosen(library::get_page_footer(chain), !in_header),
                        library::ArtifactKind::Footer);
  out.background = artifact(library::get_page_background(chain), library::ArtifactKind::Background);
  out.foreground = library::get_page_foreground(chain);
  return out;
}

// One marginal laid out into an area it fills, or none without content.
// The marginals of a run's pages, laid out at once on the pool's threads.
// Each takes its locator in page order first, so each is laid out exactly as
// one after another would; their side results then go into the sink in that
// order, and the first that fails in that order ends the run.
//
// Every run's first page makes the same marginal with the same local
// locator; `run` (the run's own locator) keeps their cached layouts apart, so
// that a page's marginal is not checked against those of every earlier run.
class MarginalLayouts final {
 public:
  MarginalLayouts(Engine& engine, SplitLocator& locator, utils::Hash128 run, const StyleChain& chain)
      : engine_(engine), locator_(locator), run_(run), chain_(chain) {}

  // The content styled with the alignment, made once for all pages.
  static std::optional<Content> aligned(const std::optional<Content>& content, Alignment align) {
    if (!content) return std::nullopt;
    library::Styles styles;
    library::layout::AlignElem::set_alignment(styles, align);
    return Content(*content).styled_with_map(std::move(styles));
  }

  // Asks for the marginal `content`, styled as `aligned`, laid out into
  // `area` as the frame `into`, which must stay where it is until lay_out.
  void add(const std::optional<Content>& content, const std::optional<Content>& aligned,
           Size area, std::optional<Frame>& into) {
    if (!content) return;
    Job& job = jobs_.emplace_back();
    job.content = &*aligned;
    job.area = area;
    job.into = &into;
    job.locator = locator_.next_keyed(content->span());
  }

  DiagResult<void> lay_out() {
    for_each_nested(jobs_.size(), [&](std::size_t i) {
      Job& job = jobs_[i];
      job.frame = flow::layout_frame_apart_into(engine_, TrackedMut<Sink>(job.sink), *job.content,
                                                job.locator, chain_,
                                                LayoutRegion{job.area, {true, true}}, run_);
    });
    for (Job& job : jobs_) {
      if (flow::holds_anything(job.sink)) engine_.sink.extend(std::move(job.sink));
      DiagResult<Frame>& frame = *job.frame;
      if (!frame) return utils::unexpected(std::move(frame).error());
      job.into->emplace(std::move(*frame));
    }
    return {};
  }

 private:
  struct Job {
    const Content* content = nullptr;
    Size area;
    std::optional<Frame>* into = nullptr;
    Locator locator;
    std::optional<DiagResult<Frame>> frame;
    Sink sink;
  };

  Engine& engine_;
  SplitLocator& locator_;
  utils::Hash128 run_;
  const StyleChain& chain_;
  std::deque<Job> jobs_;
};

// The body of a page run flowed through its regions, with the counts its
// locator handed out and the tags of each of its frames.
struct BodyFlow {
  Fragment fragment;
  SplitLocator::Counts drawn;
  std::vector<FrameTags> tags;
};

// The body as the run reads it: its frames, one a page, and their tags.
struct BodyPages {
  Fragment fragment;
  std::vector<FrameTags> tags;
};

using BodyCache = utils::MemoCache<DiagResult<BodyFlow>, Tracked<World>, Tracked<Introspector>,
                                   Tracked<TracedSpan>, TrackedMut<Sink>, Tracked<Route>,
                                   Tracked<Locator>>;

// The run's body, memoised apart from the run: a footer that shows the page
// count asks the introspector, so the next layout pass lays the run out
// again, and its body (most often the same) is then found here instead of
// being flowed anew into copies of the same frames. It draws from a locator
// equal to the run's, which nothing drew from before, and the run's takes
// the body's counts, so every location is the one the run's own locator
// would have made. `run_key` is the run's memo key, which covers the
// children, their styles and the run's locator.
DiagResult<BodyPages> page_body(Engine& engine, std::span<const Pair> children, SplitLocator& locator,
                               Tracked<Locator> outer, utils::Hash128 run_key, const StyleChain& chain,
                               const Regions& regions, std::uint64_t columns, const library::Rel& gutter) {
  static auto& cache = *new BodyCache;
  utils::StableHasher hasher;
  utils::hash_fields(hasher, run_key, library::chain_hash(chain), regions.size, regions.full, regions.backlog,
                     regions.last, regions.expand, columns, gutter);
  SELVO_TRY(BodyFlow body,
      cache.call(
          hasher.finish128(),
          [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
              TrackedMut<Sink> sink, Tracked<Route> route, Tracked<Locator> run) -> DiagResult<BodyFlow> {
            Engine inner{engine.routines, world, introspector, traced, sink, Route::pass_through(route)};
            library::LocatorParent parent(run);
            SplitLocator split = Locator::with_parent(parent).split();
            SELVO_TRY(Fragment fragment, flow_layout_body(inner, children, split, chain, regions, columns, gutter,
                                                          FlowLevel::PageRoot));
            std::vector<FrameTags> tags(fragment.frames().size());
            for_each_nested(tags.size(), [&](std::size_t i) { tags[i] = frame_tags(fragment.frames()[i]); });
            return BodyFlow{std::move(fragment), split.counts(), std::move(tags)};
          },
          engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track(), outer));
  locator.absorb(body.drawn);
  return BodyPages{std::move(body.fragment), std::move(body.tags)};
}

library::page::Binding binding_of(const StyleChain& chain) {
  using library::page::Binding;
  const Smart<Binding> binding = chain.get(PageElem::elem(), kBinding, Smart<Binding>());
  if (!binding.is_auto()) return *binding.custom();
  return library::resolve_text_dir(chain) == library::Dir::LTR ? Binding::Left : Binding::Right;
}

DiagResult<std::vector<run::LayoutedPage>> page_run_body(Engine& engine,
                                                         std::span<const Pair> children,
                                                         SplitLocator& locator,
                                                         Tracked<Locator> outer,
                                                         utils::Hash128 run_key,
                                                         utils::Hash128 run,
                                                         const StyleChain& initial) {
  // The page styles: what the children share with the run's start. Their
  // trunk (the longest chain all but the tags share) is narrowed child by
  // child, as styles_root narrows it over a list of every child with its
  // chain, and handed over as the chain of one of them: a long run built
  // that list whole (three records a line of a lyric sheet) beside the
  // realization and the pages of the pass before.
  const library::Styles root = [&] {
    std::optional<StyleChain> trunk;
    std::size_t depth = 0;
    const Content* holder = nullptr;
    for (const Pair& pair : children) {
      if (pair.content->is<library::introspection::TagElem>()) continue;
      if (!holder) holder = pair.content;
      StyleChain::narrow_trunk(trunk, depth, pair.styles);
    }
    if (!trunk) return library::styles_root({}, initial);
    const library::ContentChain shared(*holder, *trunk);
    return library::styles_root(std::span<const library::ContentChain>(&shared, 1), initial);
  }();
  const StyleChain chain(root);

  // Size.
  Abs width = resolve_side(chain.get(PageElem::elem(), kWidth,
                                     Smart<Length>(Length::from_abs(Abs::mm(kDefaultWidthMm)))),
                           chain);
  Abs height = resolve_side(chain.get(PageElem::elem(), kHeight,
                                      Smart<Length>(Length::from_abs(Abs::mm(kDefaultHeightMm)))),
                            chain);
  if (chain.get(PageElem::elem(), kFlipped, false)) std::swap(width, height);
  Abs default_margin = std::min(width, height) * kDefaultMarginShare;
  if (!default_margin.is_finite()) default_margin = Abs::mm(kDefaultWidthMm) * kDefaultMarginShare;

  // Margins, folded side by side; unset and automatic sides take the default.
  const library::PageMargin margin_setting = library::get_page_margin(chain);
  auto margin_side = [&](const std::optional<library::MarginSide>& side, Abs whole) {
    if (margin_setting.automatic || !side || side->is_auto()) return default_margin;
    return resolve_rel(*side->rel, whole, chain);
  };
  const Sides<Abs> margin{margin_side(margin_setting.sides.left, width),
                          margin_side(margin_setting.sides.top, height),
                          margin_side(margin_setting.sides.right, width),
                          margin_side(margin_setting.sides.bottom, height)};
  const bool margin_two_sided = margin_setting.two_sided.value_or(false);

  // Bleed, from the innermost rule that sets it.
  const library::PageBleed bleed_setting = library::get_page_bleed(chain);
  auto bleed_side = [&](const std::optional<library::Rel>& side, Abs whole) {
    return side ? resolve_rel(*side, whole, chain) : Abs::zero();
  };
  const Sides<Abs> bleed{bleed_side(bleed_setting.sides.left, width),
                         bleed_side(bleed_setting.sides.top, height),
                         bleed_side(bleed_setting.sides.right, width),
                         bleed_side(bleed_setting.sides.bottom, height)};
  const bool bleed_two_sided = bleed_setting.two_sided.value_or(false);

  const Abs ascent = resolve_rel(
      chain.get(PageElem::elem(), kHeaderAscent, library::Rel::from_ratio(Ratio(0.3))), margin.top,
      chain);
  const Abs descent = resolve_rel(
      chain.get(PageElem::elem(), kFooterDescent, library::Rel::from_ratio(Ratio(0.3))),
      margin.bottom, chain);

  Content supplement = Content::empty();
  const Smart<std::optional<Content>> supplement_setting = library::get_page_supplement(chain);
  if (supplement_setting.is_auto()) {
    supplement = Content::pack(library::text::TextElem{library::Str(library::page_local_name_in(chain))});
  } else if (*supplement_setting.custom()) {
    supplement = **supplement_setting.custom();
  }

  const library::page::Binding binding = binding_of(chain);
  const Smart<std::optional<library::Paint>> fill = library::get_page_fill(chain);
  const std::optional<library::Numbering> numbering = library::get_page_numbering(chain);
  const Marginals marginals = marginals_of(chain, numbering);

  // The body: the page area repeated without end.
  const Size area{number(width - (margin.left + margin.right)),
                  number(height - (margin.top + margin.bottom))};
  const Regions regions{area, area.y, {}, area.y, {area.x.is_finite(), area.y.is_finite()}};
  const std::uint64_t columns = chain.get<std::uint64_t>(PageElem::elem(), kColumns, 1);
  const library::Rel gutter = chain.get(library::layout::ColumnsElem::elem(), library::layout::ColumnsElem::kGutter,
                                        library::Rel::from_ratio(Ratio(0.04)));
  const library::Rel resolved_gutter{
      gutter.rel, Length::from_abs(library::resolve(gutter.abs, chain))};
  SELVO_TRY(BodyPages body_pages, page_body(engine, children, locator, outer, run_key, chain, regions, columns,
                                            resolved_gutter));
  const Fragment& body = body_pages.fragment;

  std::vector<run::LayoutedPage> pages;
  pages.reserve(body.frames().size());
  const Alignment centered = Alignment::both(HAlignment::Center, VAlignment::Horizon);
  const std::optional<Content> header = MarginalLayouts::aligned(marginals.header, VAlignment::Bottom);
  const std::optional<Content> footer = MarginalLayouts::aligned(marginals.footer, VAlignment::Top);
  const std::optional<Content> background = MarginalLayouts::aligned(marginals.background, centered);
  const std::optional<Content> foreground = MarginalLayouts::aligned(marginals.foreground, centered);
  MarginalLayouts laid_out(engine, locator, run, chain);
  for (std::size_t at = 0; at < body.frames().size(); ++at) {
    const Frame& frame = body.frames()[at];
    // Not clamped: a header whose ascent reaches past the margin gets a
    // negative height, and standing on its bottom edge it is set wholly
    // above the body.
    const Abs header_height = number(margin.top - ascent);
    const Abs footer_height = number(margin.bottom - descent);
    const Size whole{number(frame.width() + margin.left + margin.right + bleed.left + bleed.right),
                     number(frame.height() + margin.top + margin.bottom + bleed.top + bleed.bottom)};
    run::LayoutedPage& page = pages.emplace_back();
    // The pages were reserved for, so the frames asked for stay in place.
    laid_out.add(marginals.header, header, Size{frame.width(), header_height}, page.header);
    laid_out.add(marginals.footer, footer, Size{frame.width(), footer_height}, page.footer);
    laid_out.add(marginals.background, background, whole, page.background);
    laid_out.add(marginals.foreground, foreground, whole, page.foreground);
    page.body_frame = frame;
    page.body_tags = std::move(body_pages.tags[at]);
    page.fill = fill;
    page.numbering = numbering;
    page.supplement = supplement;
    page.margin = margin;
    page.bleed = bleed;
    page.margin_two_sided = margin_two_sided;
    page.bleed_two_sided = bleed_two_sided;
    page.binding = binding;
  }
  SELVO_CHECK(laid_out.lay_out());
  return pages;
}

// Whether the chains are made of the same links: the same entries of the
// same storage in their heads and the same tails. Such chains hash alike.
bool same_links(const StyleChain& a, const StyleChain& b) {
  return a.head().data() == b.head().data() && a.head().size() == b.head().size() && a.tail() == b.tail();
}

using RunCache = utils::MemoCache<DiagResult<std::vector<run::LayoutedPage>>, Tracked<World>,
                                  Tracked<Introspector>, Tracked<TracedSpan>, TrackedMut<Sink>,
                                  Tracked<Route>, Tracked<Locator>>;

}  // namespace

DiagResult<std::vector<run::LayoutedPage>> page_run(Engine& engine, std::span<const Pair> children,
                                                    Locator locator, const StyleChain& initial) {
  static auto& cache = *new RunCache;
  auto timing = utils::TimingScope::create("page run");
  const library::RoutineTable* routines = engine.routines;
  // The children's field hashes, which their boxes keep, are made side by
  // side where the pool lends its threads: a run of long tables would
  // otherwise hash every cell on this one thread before the layout starts.
  if (children.size() >= 2 && nested_work_shared()) {
    for_each_nested(children.size(), [&](std::size_t i) { (void)children[i].content->field_hash(); });
  }
  utils::StableHasher hasher;
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(routines));
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(&inline_layouter()));
  hasher.write_usize(children.size());
  // Neighbouring children mostly share one chain (a long text's paragraphs
  // and the gaps between them), and a chain's hash walks every entry of
  // every link: a chain made of the same links as the one before has its
  // hash, in every layout pass.
  const StyleChain* hashed = nullptr;
  utils::Hash128 chain_key = 0;
  for (const Pair& pair : children) {
    if (hashed == nullptr || !same_links(*hashed, pair.styles)) {
      chain_key = library::chain_hash(pair.styles);
      hashed = &pair.styles;
    }
    utils::hash_fields(hasher, *pair.content, chain_key);
  }
  utils::hash_fields(hasher, library::chain_hash(initial), locator);
  const utils::Hash128 key = hasher.finish128();
  return cache.call(
      key,
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route,
          Tracked<Locator> outer) -> DiagResult<std::vector<run::LayoutedPage>> {
        Engine inner{routines, world, introspector, traced, sink, Route::extend(route)};
        library::LocatorParent parent(outer);
        SplitLocator split = Locator::with_parent(parent).split();
        return page_run_body(inner, children, split, outer, key, locator.local(), initial);
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track(),
      Tracked<Locator>(locator));
}

}  // namespace selvo::layout::pages
