// The direct layout of a table's or grid's cell of plain text. Realized, such
// a cell is its inset (a pad, a block of its own) around its aligned text,
// laid out by a flow around the pad's block and a flow around the text's
// lines: two realizations and two flows for one line of text, a quarter of
// the work of a long table. Where the cell's styles hold nothing those steps
// would add (show-set rules on the elements between the cell and its text,
// the block's decoration, links, hiding) and its lines fit the first region,
// the text's lines are laid out under the styles realization would give
// them and placed as the flows would place them; anything else goes the
// long way. `set_text_cell_check` lays every such cell out both ways and
// fails on a difference.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "elements/pad.hpp"
#include "flow/flow.hpp"
#include "grid/layouter.hpp"
#include "pages/pages.hpp"
#include "rules/fields.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::layout::grid {

using library::Point;
using library::Rel;
using library::StyleEntry;
using library::Styles;

namespace {

// Off unless asked for, by a test or by SELVO_CHECK_TEXT_CELLS=1 in the
// environment of the process.
std::atomic<int> text_cell_check{-1};
// The cells the check laid out both ways.
std::atomic<std::size_t> cells_checked{0};

}  // namespace

bool checking_text_cells() {
  int state = text_cell_check.load(std::memory_order_relaxed);
  if (state < 0) {
    const char* value = std::getenv("SELVO_CHECK_TEXT_CELLS");
    state = value != nullptr && std::string_view(value) == "1" ? 1 : 0;
    text_cell_check.store(state, std::memory_order_relaxed);
  }
  return state == 1;
}

namespace {

using CellSet = GridLayouter::CellSet;

// The show-set rules on cells of the kind, oldest first, into `sets`; false
// where a set rule may reach an element between the cell and its text in a
// way the direct layout does not follow.
bool collect_cell_sets(const StyleChain& styles, library::Element cell, std::vector<CellSet>& sets,
                       std::vector<const library::Regex*>& text_sets) {
  namespace el = library::layout;
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    for (std::size_t i = link->head().size(); i-- > 0;) {
      const library::Recipe* recipe = link->head()[i].recipe();
      if (recipe == nullptr) continue;
      const auto* set = std::get_if<Styles>(&recipe->transform);
      // Other show rules are the plain-text test's (`text_cell_rules`).
      if (set == nullptr) continue;
      // Set rules on text matching a pattern leave a text they find nothing
      // in as it is.
      if (const library::Regex* regex = recipe->selector ? recipe->selector->as_regex() : nullptr) {
        text_sets.push_back(regex);
        continue;
      }
      const library::Selector::Elem* elem = recipe->selector ? recipe->selector->as_elem() : nullptr;
      if (elem == nullptr) return false;
      const library::Element target = elem->element;
      const bool is_cell = target == library::model::TableCell::elem() || target == el::GridCell::elem();
      if (is_cell) {
        // Cells have no synthesized fields: a rule that tests fields tests
        // the cell as it stands, as realization does.
        if (target == cell) sets.push_back(CellSet{set, elem->filters ? &*recipe->selector : nullptr});
        continue;
      }
      if (target == el::PadElem::elem() || target == el::BlockElem::elem() || target == el::AlignElem::elem() ||
          target == library::model::ParElem::elem() || target == library::text::TextElem::elem() ||
          target == library::foundations::StyledElem::elem()) {
        return false;
      }
    }
  }
  std::reverse(sets.begin(), sets.end());
  return true;
}

// Whether the block around the inset would be laid out as a bare block:
// no property of blocks in force but their spacing, which a flow's only
// block does not use, no link to draw over it and nothing hidden.
bool bare_block(const StyleChain& styles) {
  using library::layout::BlockElem;
  bool bare = true;
  styles.walk([&](const StyleEntry& entry) {
    const library::Property* property = entry.property();
    if (property != nullptr && property->elem == BlockElem::elem() && property->id != BlockElem::kSpacing &&
        property->id != BlockElem::kAbove && property->id != BlockElem::kBelow) {
      bare = false;
    }
    return !bare;
  });
  if (!bare) return false;
  const FrameMarkers markers = FrameMarkers::get_in(styles);
  return !markers.link && !markers.hide;
}

// The chain of the show-set rules that match the cell (or of all, without
// one) over `styles`, in `links`; given `matched`, a bit is set in it for
// each of the first 64 rules that matched.
StyleChain chained_sets(const StyleChain& styles, const std::vector<CellSet>& sets, const library::Content* cell,
                        std::vector<StyleChain>& links, std::uint64_t* matched = nullptr) {
  links.clear();
  links.reserve(sets.size());
  const StyleChain* top = &styles;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const CellSet& set = sets[i];
    if (cell != nullptr && set.filter != nullptr && !set.filter->matches(*cell, &styles)) continue;
    if (matched != nullptr && i < 64) *matched |= std::uint64_t{1} << i;
    links.push_back(top->chain(*set.styles));
    top = &links.back();
  }
  return *top;
}

// What the direct layout reads of the styles of a cell's text, where no
// styled element lies between the cell and its text: the same for every
// cell of the grid's kind under the same show-set rules with the same
// alignment.
struct TextStyleFacts {
  Abs font_size;
  Abs leading;
  flow::Align2 align;
};

struct TextStyleKey {
  std::uint64_t layouter = 0;
  bool table_cell = false;
  std::uint64_t matched = 0;
  std::optional<library::Alignment> align;
  friend bool operator==(const TextStyleKey&, const TextStyleKey&) = default;
};

// The facts each thread found last, for the layouter it found them for:
// reading them walks the chain of styles for each cell of a long table.
struct TextStyleCache {
  static constexpr std::size_t kKept = 8;
  std::vector<std::pair<TextStyleKey, TextStyleFacts>> kept;

  const TextStyleFacts* find(const TextStyleKey& key) const {
    for (const auto& [k, facts] : kept) {
      if (k == key) return &facts;
    }
    return nullptr;
  }
  void add(const TextStyleKey& key, const TextStyleFacts& facts) {
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.emplace_back(key, facts);
  }
};
thread_local TextStyleCache text_style_cache;

std::atomic<std::uint64_t> next_layouter_id{1};

// The set rule of each alignment a cell's pad is laid out under, made once
// per thread: made for each cell, its entry was allocated and freed again
// for every cell of a long table. Nothing keeps a reference to these styles
// past the layout of the cell.
struct AlignedStyles {
  static constexpr std::size_t kKept = 8;
  std::vector<std::pair<library::Alignment, std::unique_ptr<const Styles>>> kept;

  const Styles* find(const library::Alignment& align) const {
    for (const auto& [a, styles] : kept) {
      if (a == align) return styles.get();
    }
    return nullptr;
  }
  // The styles kept for the alignment, or where there is no room for them,
  // `styles` itself.
  const Styles* add(const library::Alignment& align, Styles&& styles) {
    if (kept.size() == kKept) return &styles;
    kept.emplace_back(align, std::make_unique<const Styles>(std::move(styles)));
    return kept.back().second.get();
  }
};
thread_local AlignedStyles aligned_styles;

bool zero_rel(const Rel& rel) {
  return rel.rel.get() == 0.0 && rel.abs.abs.to_raw() == 0.0 && rel.abs.em.get() == 0.0;
}

// The inset and alignment the cell's rule would read.
struct CellLook {
  std::array<Rel, 4> inset;  // left, top, right, bottom
  std::optional<library::Alignment> align;
};

template <class E>
std::optional<CellLook> cell_look(const library::Content& body, const StyleChain& styles) {
  const auto* packed = body.to_packed<E>();
  if (packed == nullptr) return std::nullopt;
  const E& cell = **packed;
  using Inset = library::Smart<library::Sides<std::optional<Rel>>>;
  const Inset inset = rules::field<E>(cell.inset, styles, 5);
  // Without an inset the cell realizes to its aligned text alone.
  if (inset.is_auto()) return std::nullopt;
  const library::Sides<std::optional<Rel>>& sides = *inset.custom();
  const auto side = [](const std::optional<Rel>& value) { return value.value_or(Rel::zero()); };
  CellLook look{{side(sides.left), side(sides.top), side(sides.right), side(sides.bottom)}, std::nullopt};
  if (std::all_of(look.inset.begin(), look.inset.end(), zero_rel)) return std::nullopt;
  const library::Smart<library::Alignment> align = rules::field<E>(cell.align, styles, 6);
  if (!align.is_auto()) look.align = *align.custom();
  return look;
}

// Lines one below the other with the leading between them, as a flow
// places the lines of an inline run that fits its region; the lines are
// left moved from.
Frame stacked_lines(std::vector<Frame>& lines, Abs leading, const flow::Align2& align, Abs region_width,
                    bool expand, Abs height) {
  Abs widest;
  std::size_t entries = 0;
  std::size_t sources = 0;
  for (const Frame& line : lines) {
    widest = std::max(widest, line.width());
    const std::size_t pushed = Frame::pushed_entries(line, entries);
    entries += pushed;
    if (pushed > 0) ++sources;
  }
  const Abs width = expand ? region_width : (widest > region_width ? region_width : widest);
  Frame out = Frame::soft(Size{width, height});
  if (sources > 1) out.reserve(entries);
  Abs y;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) y += leading;
    Frame& line = lines[i];
    if (i == 0 && line.has_baseline()) out.set_baseline(line.baseline() + y);
    const Abs line_height = line.height();
    out.push_frame(Point{flow::aligned(align.x, width, line.width()), y}, std::move(line));
    y += line_height;
  }
  return out;
}

std::string describe_fragment(const Fragment& fragment) {
  std::string out = std::to_string(fragment.frames().size()) + " frame(s)";
  for (const Frame& frame : fragment.frames()) {
    out += " [" + std::to_string(frame.width().to_pt()) + "pt x " + std::to_string(frame.height().to_pt()) +
           "pt, " + std::to_string(frame.item_count()) + " item(s), baseline " +
           (frame.has_baseline() ? std::to_string(frame.baseline().to_pt()) + "pt" : std::string("none")) + "]";
  }
  return out;
}

}  // namespace

void set_text_cell_check(bool on) { text_cell_check.store(on ? 1 : 0, std::memory_order_relaxed); }

std::size_t text_cells_checked() { return cells_checked.load(std::memory_order_relaxed); }

GridLayouter::DirectTextCells GridLayouter::direct_text_cells(const StyleChain& styles) {
  DirectTextCells direct;
  std::vector<const library::Regex*> unused;
  if (!collect_cell_sets(styles, library::model::TableCell::elem(), direct.table_sets, direct.text_sets) ||
      !collect_cell_sets(styles, library::layout::GridCell::elem(), direct.grid_sets, unused)) {
    return direct;
  }
  std::vector<StyleChain> links;
  if (!bare_block(chained_sets(styles, direct.table_sets, nullptr, links))) return direct;
  if (!bare_block(chained_sets(styles, direct.grid_sets, nullptr, links))) return direct;
  direct.possible = true;
  direct.id = next_layouter_id.fetch_add(1, std::memory_order_relaxed);
  return direct;
}

void GridLayouter::chain_cell_sets(const std::vector<CellSet>& sets, ChainedCellSets& into) const {
  if (sets.size() > ChainedCellSets::kMaxSets) return;
  const std::size_t choices = std::size_t{1} << sets.size();
  into.links.resize(choices);
  into.chains.reserve(choices);
  for (std::size_t mask = 0; mask < choices; ++mask) {
    std::vector<CellSet> taken;
    for (std::size_t i = 0; i < sets.size(); ++i) {
      if ((mask >> i & 1) != 0) taken.push_back(CellSet{sets[i].styles, nullptr});
    }
    into.chains.push_back(chained_sets(styles_, taken, nullptr, into.links[mask]));
  }
}

std::optional<Fragment> GridLayouter::direct_text_cell(const Cell& cell, Locator& locator, Engine& engine,
                                                       const Regions& regions,
                                                       std::optional<FirstLine>* first_line) const {
  using library::model::TableCell;
  using library::layout::GridCell;
  // A region of unbounded height (an unbreakable row's, a header's measured
  // on every page) holds the lines as a finite one does: plain text reads
  // no height but to fit its lines.
  const bool unbounded = regions.size.y == Abs::inf() && regions.full == Abs::inf();
  if (!direct_text_.possible || regions.expand.y || !regions.size.x.is_finite() ||
      (!unbounded && (!regions.size.y.is_finite() || !regions.full.is_finite()))) {
    return std::nullopt;
  }
  // A cell prepared before takes no show-set rules again.
  if (cell.body.is_lifecycle_member(0)) return std::nullopt;
  const bool table_cell = cell.body.is<TableCell>();
  std::vector<StyleChain> links;
  const std::vector<CellSet>& sets = table_cell ? direct_text_.table_sets : direct_text_.grid_sets;
  const ChainedCellSets& fixed = table_cell ? table_chained_ : grid_chained_;
  std::uint64_t matched = 0;
  std::optional<StyleChain> own_chain;
  if (!fixed.chains.empty()) {
    for (std::size_t i = 0; i < sets.size(); ++i) {
      const CellSet& set = sets[i];
      if (set.filter == nullptr || set.filter->matches(cell.body, &styles_)) matched |= std::uint64_t{1} << i;
    }
  } else {
    own_chain = chained_sets(styles_, sets, &cell.body, links, &matched);
  }
  const StyleChain& chained = own_chain ? *own_chain : fixed.chains[matched];
  const std::optional<CellLook> look = table_cell ? cell_look<TableCell>(cell.body, chained)
                                                  : cell_look<GridCell>(cell.body, chained);
  if (!look) return std::nullopt;
  const library::Content& body = table_cell ? (**cell.body.to_packed<TableCell>()).body
                                            : (**cell.body.to_packed<GridCell>()).body;

  // The pad's styles: the alignment set around it; then the text's, with
  // the set rules of the styled elements around the text.
  Styles own_aligned;
  const Styles* aligned = &own_aligned;
  if (look->align) {
    aligned = aligned_styles.find(*look->align);
    if (aligned == nullptr) {
      library::layout::AlignElem::set_alignment(own_aligned, *look->align);
      aligned = aligned_styles.add(*look->align, std::move(own_aligned));
    }
  }
  const StyleChain padded = chained.chain(*aligned);
  std::vector<const Styles*> around;
  const library::Content* text = &body;
  while (const auto* styled = text->to_packed<library::foundations::StyledElem>()) {
    around.push_back(&(**styled).styles);
    text = &(**styled).child;
  }
  std::vector<StyleChain> inner_links;
  inner_links.reserve(around.size());
  const StyleChain* top = &padded;
  for (const Styles* set : around) {
    inner_links.push_back(top->chain(*set));
    top = &inner_links.back();
  }
  const StyleChain& styles = *top;
  // Text that realizes to nothing leaves the inline run empty.
  const std::string_view value = (**text->to_packed<library::text::TextElem>()).text.view();
  if (value.empty()) return std::nullopt;
  if (std::any_of(direct_text_.text_sets.begin(), direct_text_.text_sets.end(),
                  [&](const library::Regex* regex) { return regex->is_match(value); })) {
    return std::nullopt;
  }

  const std::optional<TextStyleKey> facts_key =
      around.empty() && sets.size() <= 64
          ? std::optional<TextStyleKey>(TextStyleKey{direct_text_.id, table_cell, matched, look->align})
          : std::nullopt;
  const TextStyleFacts* known = facts_key ? text_style_cache.find(*facts_key) : nullptr;
  TextStyleFacts facts;
  if (known != nullptr) {
    facts = *known;
  } else {
    facts.font_size = library::resolve_font_size(padded);
    facts.leading = flow::inline_run_leading(styles);
    facts.align = flow::alignment_in(padded);
    if (facts_key) text_style_cache.add(*facts_key, facts);
  }
  DiagResult<Padding> padding = resolve_padding(look->inset[0], look->inset[1], look->inset[2], look->inset[3],
                                                facts.font_size, cell.body.span());
  if (!padding) return std::nullopt;
  std::vector<Abs> backlog;
  Regions inner = padded_regions(regions, *padding, backlog);
  inner.expand = {inner.expand.x && inner.size.x.is_finite(), false};

  library::Sink sink;
  Engine own = pages::engine_with_sink(engine, sink);
  library::SplitLocator split = locator.split();
  // The key of the collecting step's locator hashes nothing: hashed once.
  static const utils::Hash128 collect_key = utils::hash128(std::tuple<>());
  Locator collect_locator = split.next_inner(collect_key);
  library::SplitLocator collect_split = collect_locator.split();
  const library::Pair pair{text, styles};
  const Abs width = std::isnan(inner.size.x.to_raw()) ? Abs::zero() : inner.size.x;
  DiagResult<Fragment> lines = inline_layouter().fragment(own, std::span(&pair, 1), collect_split, styles,
                                                           Size{width, inner.full}, inner.expand.x);
  // Errors are told as the long way tells them.
  if (!lines || lines->frames().empty()) return std::nullopt;
  std::vector<Frame> frames = std::move(*lines).into_frames();
  const Abs leading = facts.leading;
  // Summed in the flow's order, which rounds alike.
  Abs used;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) used += leading;
    used += frames[i].height();
  }
  // Lines that do not fit would break across regions or overflow.
  if (!(used <= inner.size.y)) return std::nullopt;
  const Abs first_height = frames.front().height();

  // Without styled text the lines' flow and the pad's share one chain.
  const flow::Align2 padded_align = facts.align;
  const flow::Align2 lines_align = around.empty() ? padded_align : flow::alignment_in(styles);
  Frame padded_frame = stacked_lines(frames, leading, lines_align, inner.size.x, inner.expand.x, used);
  grow_padded(padded_frame, *padding);
  // Grown back, the pad may pass the region by a rounding, where the flow
  // would shift it.
  if (!(padded_frame.height() <= regions.size.y)) return std::nullopt;
  // The cell's flow around the pad's block.
  const Abs outer_width = regions.expand.x ? regions.size.x
                                           : std::min(padded_frame.width(), regions.size.x);
  Frame out = Frame::soft(Size{outer_width, padded_frame.height()});
  if (padded_frame.has_baseline()) out.set_baseline(padded_frame.baseline());
  const Abs x = flow::aligned(padded_align.x, outer_width, padded_frame.width());
  out.push_frame(Point{x, Abs::zero()}, std::move(padded_frame));
  if (flow::holds_anything(sink)) engine.sink.extend(std::move(sink));
  if (first_line != nullptr) *first_line = FirstLine{first_height, *padding};
  // The lines' list holds the cell's one frame: a list made for it alone
  // took an allocation more for every cell.
  frames.clear();
  frames.push_back(std::move(out));
  return Fragment(std::move(frames));
}

DiagResult<Fragment> GridLayouter::text_cell_layout(const Cell& cell, Locator& locator, Engine& engine,
                                                    const Regions& regions,
                                                    std::optional<FirstLine>* first_line) const {
  if (!checking_text_cells()) {
    if (std::optional<Fragment> direct = direct_text_cell(cell, locator, engine, regions, first_line)) {
      return std::move(*direct);
    }
    return flow::layout_fragment_unmemoized(engine, cell.body, locator, styles_, regions);
  }
  library::Sink direct_sink;
  Engine direct_engine = pages::engine_with_sink(engine, direct_sink);
  Locator direct_locator = locator;
  std::optional<Fragment> direct = direct_text_cell(cell, direct_locator, direct_engine, regions, first_line);
  DiagResult<Fragment> generic = flow::layout_fragment_unmemoized(engine, cell.body, locator, styles_, regions);
  if (!direct) return generic;
  const auto same = [&] {
    if (!generic || generic->frames().size() != direct->frames().size()) return false;
    for (std::size_t i = 0; i < direct->frames().size(); ++i) {
      if (utils::hash128(direct->frames()[i]) != utils::hash128(generic->frames()[i])) return false;
    }
    return true;
  };
  cells_checked.fetch_add(1, std::memory_order_relaxed);
  if (!same()) {
    utils::fault("a text cell laid out directly differs: " + describe_fragment(*direct) + " against " +
                 (generic ? describe_fragment(*generic) : std::string("an error")));
  }
  return generic;
}

}  // namespace selvo::layout::grid
