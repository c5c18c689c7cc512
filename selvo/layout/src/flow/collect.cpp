// Collection: the realized pairs of a flow become its children. Paragraphs
// are laid out here (memoised), so that composition deals only with lines
// of known height.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "flow/flow.hpp"
#include "pages/pages.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/colbreak_elem.hpp"
#include "selvo/library/elements/layout/flush_elem.hpp"
#include "selvo/library/elements/layout/layout_elem.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/layout/v_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/layout/placement.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::flow {
namespace {

namespace el = library::layout;
using library::Length;
using library::model::ParElem;

// Paragraph defaults, in em of the font size.
constexpr double kLeadingEm = 0.65;
constexpr double kParSpacingEm = 1.2;
constexpr double kPlaceClearanceEm = 1.5;

template <class Elem, class T>
T own_or(const library::Settable<T>& own, const StyleChain& chain, std::uint8_t id, T fallback) {
  return library::own_or_styles<Elem>(own, chain, id, fallback);
}

Abs par_leading(const ParElem* par, const StyleChain& chain) {
  const Length fallback{Abs::zero(), library::Em(kLeadingEm)};
  const Length leading = par != nullptr ? own_or<ParElem>(par->leading, chain, ParElem::kLeading, fallback)
                                        : chain.get<Length>(ParElem::elem(), ParElem::kLeading, fallback);
  return library::resolve(leading, chain);
}

Abs par_spacing(const ParElem* par, const StyleChain& chain) {
  const Length fallback{Abs::zero(), library::Em(kParSpacingEm)};
  const Length spacing = par != nullptr ? own_or<ParElem>(par->spacing, chain, ParElem::kSpacing, fallback)
                                        : chain.get<Length>(ParElem::elem(), ParElem::kSpacing, fallback);
  return library::resolve(spacing, chain);
}

RelSpacing rel_spacing(const Rel& amount, const StyleChain& chain, std::uint8_t weakness) {
  return RelSpacing{amount.rel, library::resolve(amount.abs, chain), weakness};
}

class Collector final {
 public:
  Collector(Engine& engine, ChildArena& arena, std::span<const Pair> pairs, SplitLocator& locator,
            Size base, bool expand)
      : engine_(engine), arena_(arena), pairs_(pairs), locator_(locator), base_(base),
        expand_(expand) {
    out_.reserve(pairs.size());
  }

  DiagResult<std::vector<Child>> run(FlowLevel level) {
    if (level == FlowLevel::InlineFragment) {
      if (auto failed = inline_run()) return utils::unexpected(std::move(*failed));
      return std::move(out_);
    }
    std::size_t paragraphs = 0;
    std::size_t blocks = 0;
    for (const Pair& pair : pairs_) {
      paragraphs += pair.content->is<ParElem>() ? 1 : 0;
      blocks += pair.content->is<el::BlockElem>() ? 1 : 0;
    }
    defer_ = paragraphs >= kDeferredParagraphs;
    paragraph_entries_ = level == FlowLevel::BlockFragment ? paragraphs < kParagraphsWithoutEntries
                                                           : paragraphs < kPageParagraphsWithoutEntries;
    if (defer_) {
      jobs_.reserve(std::min(paragraphs, kDeferredBatch));
      // Room for the spacing around a paragraph's one line and around a
      // block besides each pair: the children grow past it only by
      // paragraphs of more lines.
      out_.reserve(pairs_.size() + 2 * (paragraphs + blocks));
    }
    Failure stopped;
    std::size_t paragraphs_left = paragraphs;
    std::size_t blocks_left = blocks;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      const Pair& pair = pairs_[i];
      paragraphs_left -= pair.content->is<ParElem>() ? 1 : 0;
      blocks_left -= pair.content->is<el::BlockElem>() ? 1 : 0;
      if ((stopped = child(pair))) break;
      if (defer_ && jobs_.size() == kDeferredBatch) {
        rest_ = pairs_.size() - i - 1 + 2 * (paragraphs_left + blocks_left);
        if (auto failed = deferred_paragraphs({})) return utils::unexpected(std::move(*failed));
      }
    }
    rest_ = 0;
    // The blocks laid out ahead share one pass over the pool with the
    // paragraphs held back: apart, the pool would wait for the last
    // paragraph before the first block began (a long listing's wrapping
    // lines are blocks around a layout function, the others paragraphs).
    const std::vector<const Child*> ahead = stopped ? std::vector<const Child*>() : blocks_ahead();
    if (defer_) {
      if (auto failed = deferred_paragraphs(ahead)) return utils::unexpected(std::move(*failed));
    } else {
      pages::for_each_nested(ahead.size(), [&](std::size_t i) { lay_out_ahead(*ahead[i]); });
    }
    if (stopped) return utils::unexpected(std::move(*stopped));
    // Composition holds the children to the end of the flow: room left
    // over by paragraphs of more lines than the batches guessed goes.
    if (out_.capacity() > out_.size() + out_.size() / 4) out_.shrink_to_fit();
    return std::move(out_);
  }

 private:
  using Failure = std::optional<DiagList>;

  // A flow with this many paragraphs lays them out at once, on the threads
  // of the pool when it runs on them. A paragraph's lines depend only on the
  // width and full height of the regions, on its locator and on what comes
  // before it in the flow (its context), never on where a region breaks, so
  // all of that is settled first, in order, and the lines are the same as
  // one after another; their children and side results then go in order.
  static constexpr std::size_t kDeferredParagraphs = 2;
  // The paragraphs held back are laid out and collected this many at a
  // time, in order: their records and the children collected between them
  // are then held for one batch, not for the whole flow (a lyric sheet of a
  // million lines held them all at once, about a fifth of its peak).
  static constexpr std::size_t kDeferredBatch = 4096;

  // A container's flow of this many paragraphs (a long listing, a line a
  // paragraph) lays them out without memo entries of their own. The
  // container's memoised layout keeps their lines; an entry a paragraph
  // would be found again only where the container's layout is done again,
  // and kept a record and a copy of the lines for every one of them, about
  // a third of the peak of a long JSON listing. A page run's flow keeps
  // them: a run whose layout changes from one pass to the next (a page
  // reference resolved) lays out again only what changed.
  static constexpr std::size_t kParagraphsWithoutEntries = 512;
  // A page run's flow of this many paragraphs (a lyric sheet of a million
  // lines) does without them too: their records and copies of their lines
  // took a fifth of its peak. The run's own entry keeps the lines; only a
  // run that a later pass lays out again lays its paragraphs out again.
  static constexpr std::size_t kPageParagraphsWithoutEntries = 65'536;

  // A flow with this many blocks lays them out ahead of composition, where
  // the pool's threads share the work.
  static constexpr std::size_t kAheadBlocks = 8;

  struct ParagraphJob {
    const Content* content = nullptr;
    StyleChain styles;
    Locator locator;
    ParContext context = ParContext::FlowStart;
    // Where its children go among the others collected, and how many of the
    // warnings held back come before its own.
    std::size_t at = 0;
    std::size_t warnings_before = 0;
    std::optional<DiagResult<Fragment>> lines;
    // What its layout sent, where it sent anything: held out of line, since
    // most paragraphs send nothing and a flow holds a job for each of its
    // paragraphs until all are laid out (a lyric sheet's million lines).
    std::unique_ptr<library::Sink> sink;
  };

  Failure inline_run() {
    std::size_t first = pairs_.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      if (pairs_[i].content->is<library::introspection::TagElem>()) continue;
      if (first == pairs_.size()) first = i;
      last = i + 1;
    }
    if (first == pairs_.size()) last = first;
    const std::span<const Pair> middle = pairs_.subspan(first, last - first);
    std::vector<library::ContentChain> chains;
    chains.reserve(middle.size());
    for (const Pair& pair : middle) chains.emplace_back(*pair.content, pair.styles);
    const StyleChain styles = StyleChain::trunk_from_pairs(chains).value_or(StyleChain());

    const InlineLayouter& layouter = inline_layouter();
    DiagResult<Fragment> fragment =
        layouter.fragment(engine_, middle, locator_, styles, base_, expand_);
    if (!fragment) return std::move(fragment).error();
    for (const Pair& pair : pairs_.first(first)) tag(*pair.content);
    push_paragraph_lines(out_, arena_, fragment->frames(), styles, inline_run_leading(styles));
    for (const Pair& pair : pairs_.subspan(last)) tag(*pair.content);
    return std::nullopt;
  }

  // The entry points at the tag inside its element: the pairs outlive the
  // children collected from them, and a copy of every tag would be held
  // for the whole flow (two a line of a long listing).
  void tag(const Content& content) {
    out_.emplace_back(TagEntry{&library::fields_of<library::introspection::TagElem>(content).tag});
  }

  Failure child(const Pair& pair) {
    const Content& content = *pair.content;
    const StyleChain& styles = pair.styles;
    if (content.is<library::introspection::TagElem>()) {
      tag(content);
    } else if (content.is<el::VElem>()) {
      const auto& v = library::fields_of<el::VElem>(content);
      const bool weak = own_or<el::VElem>(v.weak, styles, el::VElem::kWeak, false);
      const std::uint8_t weakness = weak ? kWeakV : 0;
      if (const auto* fr = std::get_if<Fr>(&v.amount.v)) {
        out_.emplace_back(FrSpacing{*fr, weakness});
      } else {
        out_.emplace_back(rel_spacing(std::get<Rel>(v.amount.v), styles, weakness));
      }
    } else if (content.is<ParElem>()) {
      return paragraph(content, styles);
    } else if (content.is<el::BlockElem>()) {
      block(content, styles);
    } else if (content.is<el::PlaceElem>()) {
      return placed(content, styles);
    } else if (content.is<el::FlushElem>()) {
      out_.emplace_back(FloatFlush{});
    } else if (content.is<el::ColbreakElem>()) {
      const auto& colbreak = library::fields_of<el::ColbreakElem>(content);
      out_.emplace_back(ColumnBreak{own_or<el::ColbreakElem>(colbreak.weak, styles, el::ColbreakElem::kWeak, false)});
      context_ = ParContext::FlowStart;
    } else if (content.is<el::PagebreakElem>()) {
      return DiagList{library::SourceDiagnostic::error(content.span(),
                                                       "pagebreaks are not allowed inside of containers")
                          .with_hint("try using a `#colbreak()` instead")};
    } else {
      auto warning = library::SourceDiagnostic::warning(
          content.span(), std::string(content.elem().name()) + " was ignored during paged export");
      if (defer_) {
        held_warnings_.push_back(std::move(warning));
      } else {
        engine_.sink.warn(std::move(warning));
      }
    }
    return std::nullopt;
  }

  Failure paragraph(const Content& content, const StyleChain& styles) {
    Locator locator = locator_.next_keyed(content.span());
    if (defer_) {
      ParagraphJob& job = jobs_.emplace_back();
      job.content = &content;
      job.styles = styles;
      job.locator = locator;
      job.context = context_;
      job.at = out_.size();
      job.warnings_before = held_warnings_.size();
    } else {
      DiagResult<Fragment> lines =
          layout_paragraph(engine_, content, locator, styles, base_, expand_, context_);
      if (!lines) return std::move(lines).error();
      push_paragraph(content, styles, *lines, out_);
    }
    context_ = ParContext::AfterParagraph;
    return std::nullopt;
  }

  // The children push_paragraph makes of a paragraph of `lines` lines: the
  // spacing around it, the lines and the leading between them.
  static std::size_t paragraph_children(std::size_t lines) { return lines == 0 ? 2 : 2 * lines + 1; }

  void push_paragraph(const Content& content, const StyleChain& styles, const Fragment& lines,
                      std::vector<Child>& out) {
    const auto& par = library::fields_of<ParElem>(content);
    const RelSpacing spacing{Ratio::zero(), par_spacing(&par, styles), kParSpacing};
    out.emplace_back(spacing);
    push_paragraph_lines(out, arena_, lines.frames(), styles, par_leading(&par, styles));
    out.emplace_back(spacing);
  }

  // Lays out the paragraphs held back, and the blocks `ahead` beside them
  // (first, as they take longest), then puts the paragraphs' children among
  // the others and their side results into the sink, both in document
  // order; the first paragraph that fails ends the collection there, as it
  // would have one paragraph after another.
  Failure deferred_paragraphs(const std::vector<const Child*>& ahead) {
    pages::for_each_nested(ahead.size() + jobs_.size(), [&](std::size_t i) {
      if (i < ahead.size()) {
        lay_out_ahead(*ahead[i]);
        return;
      }
      ParagraphJob& job = jobs_[i - ahead.size()];
      std::optional<UnmemoizedParagraphs> unmemoized;
      if (!paragraph_entries_) unmemoized.emplace();
      library::Sink sink;
      job.lines = layout_paragraph_into(engine_, utils::TrackedMut<library::Sink>(sink), *job.content,
                                        job.locator, job.styles, base_, expand_, job.context);
      if (holds_anything(sink)) job.sink = std::make_unique<library::Sink>(std::move(sink));
    });
    // Room for exactly what goes in: composition holds the children to the
    // end of the flow, and a guess per paragraph left most of it unused
    // where the paragraphs are short (a listing's lines).
    std::size_t children = 0;
    for (const ParagraphJob& job : jobs_) {
      if (*job.lines) children += paragraph_children(job.lines->value().frames().size());
    }
    // The children collected since the batch began are put back among the
    // batch's paragraphs; those before it stay where they are.
    const std::size_t begin = batch_begin_;
    std::vector<Child> others(std::make_move_iterator(out_.begin() + static_cast<std::ptrdiff_t>(begin)),
                              std::make_move_iterator(out_.end()));
    out_.resize(begin);
    const std::size_t needed = begin + others.size() + children;
    // Past the room guessed, room for what the rest of the flow is guessed
    // to add, and an eighth more at least, so that paragraphs of many lines
    // do not move the children at every batch.
    if (out_.capacity() < needed) out_.reserve(std::max(needed + rest_, out_.capacity() + out_.capacity() / 8));
    std::size_t next_other = begin;
    std::size_t next_warning = 0;
    auto catch_up = [&](std::size_t others_end, std::size_t warnings_end) {
      out_.insert(out_.end(), others.begin() + static_cast<std::ptrdiff_t>(next_other - begin),
                  others.begin() + static_cast<std::ptrdiff_t>(others_end - begin));
      next_other = others_end;
      for (; next_warning < warnings_end; ++next_warning) {
        engine_.sink.warn(std::move(held_warnings_[next_warning]));
      }
    };
    for (ParagraphJob& job : jobs_) {
      catch_up(job.at, job.warnings_before);
      if (job.sink) engine_.sink.extend(std::move(*job.sink));
      DiagResult<Fragment>& lines = *job.lines;
      if (!lines) return std::move(lines).error();
      push_paragraph(*job.content, job.styles, *lines, out_);
      // The lines' records hold their frames now.
      job.lines.reset();
    }
    catch_up(begin + others.size(), held_warnings_.size());
    jobs_.clear();
    held_warnings_.clear();
    batch_begin_ = out_.size();
    return std::nullopt;
  }

  // Whether the block is a layout function's own (the block its show rule
  // makes) or its body is one.
  static bool around_layout_function(const BlockChild& child) {
    const auto& body = library::fields_of<el::BlockElem>(*child.elem).body;
    if (!body.is_set() || !body.get()) return false;
    if (const auto* multi = std::get_if<library::BlockMultiCallback>(&body.get()->v)) {
      return multi->f == &layout_layout_elem;
    }
    const auto* content = std::get_if<Content>(&body.get()->v);
    return content != nullptr && content->is<el::LayoutElem>();
  }

  // The blocks laid out at once on the pool's threads (none alone), each
  // with a sink of its own that is then dropped: composition, which lays
  // them out one after another, finds in the memo what they laid out and
  // replays what they sent. A block that cannot break is laid out in the
  // flow's base region wherever it lands, so composition finds the block
  // itself. A breakable block around a layout function is laid out as at
  // the top of a column: the function sees the width and full height of
  // the region alone, wherever the block starts, and composition finds what
  // it made of them (its measurements, its blocks that cannot break). Other
  // breakable blocks are left to composition: where their layout depends on
  // where they start (a long table), the work ahead would be lost. Alone,
  // composition does the work itself.
  std::vector<const Child*> blocks_ahead() const {
    if (!pages::nested_work_shared()) return {};
    std::vector<const Child*> blocks;
    for (const Child& child : out_) {
      if (const auto* fixed = std::get_if<UnbreakableBlock>(&child)) {
        if (!fixed->block->sole_child && !fixed->block->fr) blocks.push_back(&child);
      } else if (const auto* breakable = std::get_if<BreakableBlock>(&child)) {
        if (!breakable->block->sole_child && around_layout_function(*breakable->block)) blocks.push_back(&child);
      }
    }
    if (blocks.size() < kAheadBlocks) return {};
    return blocks;
  }

  // One of those blocks laid out ahead.
  void lay_out_ahead(const Child& block) {
    const library::Axes<bool> expand{expand_, false};
    library::Sink sink;
    Engine ahead = pages::engine_with_sink(engine_, sink);
    // Copies without an answer: the child's own one-entry cache would
    // answer composition without the side results.
    if (const auto* fixed = std::get_if<UnbreakableBlock>(&block)) {
      UnbreakableBlockChild copy;
      static_cast<BlockChild&>(copy) = *fixed->block;
      static_cast<void>(unbreakable_block(copy, ahead, LayoutRegion{base_, expand}));
    } else {
      const std::optional<Abs> last = base_.y.is_finite() ? std::optional<Abs>(base_.y) : std::nullopt;
      const Regions column{base_, base_.y, {}, last, expand};
      BreakableBlockChild copy;
      static_cast<BlockChild&>(copy) = *std::get<BreakableBlock>(block).block;
      static_cast<void>(breakable_block(copy, ahead, column));
    }
  }

  void block(const Content& content, const StyleChain& styles) {
    const auto& elem = library::fields_of<el::BlockElem>(content);
    BlockChild base;
    base.elem = &content;
    base.styles = styles;
    base.locator = locator_.next_keyed(content.span());
    base.align = alignment_in(styles);
    base.sticky = own_or<el::BlockElem>(elem.sticky, styles, el::BlockElem::kSticky, false);
    base.sole_child = pairs_.size() == 1;
    const bool breakable = own_or<el::BlockElem>(elem.breakable, styles, el::BlockElem::kBreakable, true);
    const library::Sizing height = own_or<el::BlockElem>(elem.height, styles, el::BlockElem::kHeight, library::Sizing());
    const auto* fr = std::get_if<Fr>(&height.v);

    // Computed at most once, and only when one side falls back to it.
    std::optional<Abs> fallback;
    auto spacing = [&](const library::Settable<library::Smart<library::Spacing>>& own,
                       std::uint8_t id) {
      const auto amount = own_or<el::BlockElem>(own, styles, id, library::Smart<library::Spacing>());
      if (amount.is_auto()) {
        if (!fallback) fallback = par_spacing(nullptr, styles);
        out_.emplace_back(RelSpacing{Ratio::zero(), *fallback, kParSpacing});
      } else if (const auto* share = std::get_if<Fr>(&amount.custom()->v)) {
        out_.emplace_back(FrSpacing{*share, kFrBlockSpacing});
      } else {
        out_.emplace_back(rel_spacing(std::get<Rel>(amount.custom()->v), styles, kRelBlockSpacing));
      }
    };

    spacing(elem.above, 9);
    if (breakable && fr == nullptr) {
      BreakableBlockChild child;
      static_cast<BlockChild&>(child) = base;
      arena_.breakable.push_back(std::move(child));
      BreakableBlockChild& added = arena_.breakable.back();
      // The pieces of a long listing are prepared ahead where the pool's
      // threads share the work; alone, composition prepares each itself.
      if (is_listing_piece(content) && pages::nested_work_shared()) {
        if (!arena_.pieces_ahead) arena_.pieces_ahead = std::make_unique<PiecesAhead>(engine_);
        added.ahead = arena_.pieces_ahead.get();
        added.piece = added.ahead->add(added);
      }
      out_.emplace_back(BreakableBlock{&added});
    } else {
      UnbreakableBlockChild child;
      static_cast<BlockChild&>(child) = base;
      if (fr != nullptr) child.fr = *fr;
      arena_.unbreakable.push_back(std::move(child));
      out_.emplace_back(UnbreakableBlock{&arena_.unbreakable.back()});
    }
    spacing(elem.below, 10);
    context_ = ParContext::AfterOther;
  }

  Failure placed(const Content& content, const StyleChain& styles) {
    const auto& elem = library::fields_of<el::PlaceElem>(content);
    const auto alignment = own_or<el::PlaceElem>(
        elem.alignment, styles, 0, library::Smart<library::Alignment>(library::HAlignment::Start));
    const auto scope = own_or<el::PlaceElem>(elem.scope, styles, el::PlaceElem::kScope, PlacementScope::Column);
    const bool floating = own_or<el::PlaceElem>(elem.float_, styles, el::PlaceElem::kFloat, false);
    auto placement = library::resolve_placement(alignment.custom(), scope, floating,
                                                library::resolve_text_dir(styles));
    if (!placement) return library::error_at_span(content.span(), placement.error());

    PlacedChild child;
    child.locator = locator_.next_keyed(content.span());
    const Length clearance =
        own_or<el::PlaceElem>(elem.clearance, styles, el::PlaceElem::kClearance, Length{Abs::zero(), library::Em(kPlaceClearanceEm)});
    child.clearance = library::resolve(clearance, styles);
    const Rel dx = own_or<el::PlaceElem>(elem.dx, styles, el::PlaceElem::kDx, Rel::zero());
    const Rel dy = own_or<el::PlaceElem>(elem.dy, styles, el::PlaceElem::kDy, Rel::zero());
    child.offset = {Rel{dx.rel, Length::from_abs(library::resolve(dx.abs, styles))},
                    Rel{dy.rel, Length::from_abs(library::resolve(dy.abs, styles))}};
    child.styles = styles;
    child.elem = &content;
    child.alignment = alignment.custom();
    child.horizontal = placement->x;
    if (placement->auto_y) {
      child.vertical = VerticalPlacement::Auto;
    } else if (!placement->y) {
      child.vertical = VerticalPlacement::None;
    } else {
      static constexpr VerticalPlacement kBySide[] = {VerticalPlacement::Start,
                                                      VerticalPlacement::Center,
                                                      VerticalPlacement::End};
      child.vertical = kBySide[static_cast<int>(*placement->y)];
    }
    child.scope = placement->scope;
    child.floating = placement->floating;
    arena_.placed.push_back(std::move(child));
    out_.emplace_back(PlacedElement{&arena_.placed.back()});
    return std::nullopt;
  }

  Engine& engine_;
  ChildArena& arena_;
  std::span<const Pair> pairs_;
  SplitLocator& locator_;
  Size base_;
  bool expand_;
  ParContext context_ = ParContext::FlowStart;
  std::vector<Child> out_;
  bool defer_ = false;
  bool paragraph_entries_ = true;
  std::vector<ParagraphJob> jobs_;
  // Where the children of the batch of paragraphs held back begin, and how
  // many children the pairs after the batch are guessed to add.
  std::size_t batch_begin_ = 0;
  std::size_t rest_ = 0;
  std::vector<library::SourceDiagnostic> held_warnings_;
};

}  // namespace

Abs inline_run_leading(const StyleChain& styles) { return par_leading(nullptr, styles); }

void push_paragraph_lines(std::vector<Child>& out, ChildArena& arena,
                          std::span<const Frame> frames, const StyleChain& styles, Abs leading) {
  const Align2 align = alignment_in(styles);
  const library::Costs costs = library::get_text_costs(styles);
  auto positive = [](const std::optional<Ratio>& cost) {
    return cost.value_or(Ratio::one()).get() > 0.0;
  };
  const std::size_t n = frames.size();
  auto height = [&](std::size_t i) { return frames[i].height(); };
  const bool orphans = positive(costs.orphan) && n >= 2 && !frames[1].is_empty();
  const bool widows = positive(costs.widow) && n >= 2 && !frames[n - 2].is_empty();
  const bool all = n == 3 && orphans && widows;

  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out.emplace_back(RelSpacing{Ratio::zero(), leading, kLeading});
    Abs needed = height(i);
    if (i == 0 && all) {
      needed = height(0) + leading + height(1) + leading + height(2);
    } else if (i == 0 && orphans) {
      needed = height(0) + leading + height(1);
    } else if (i >= 2 && i == n - 2 && widows) {
      needed = height(n - 2) + leading + height(n - 1);
    }
    arena.lines.push_back(TextLineChild{frames[i], needed, align});
    out.emplace_back(TextLine{&arena.lines.back()});
  }
}

DiagResult<std::vector<Child>> collect_children(Engine& engine, ChildArena& arena,
                                               std::span<const Pair> pairs, SplitLocator& locator,
                                               Size base, bool expand_x, FlowLevel level) {
  auto timing = utils::TimingScope::create("collect");
  return Collector(engine, arena, pairs, locator, base, expand_x).run(level);
}

}  // namespace selvo::layout::flow
