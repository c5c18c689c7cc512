// The grid layouter's main loop: the entry routines, column sizing, the
// placement of rows and the closing of regions.

#include "grid/layouter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "blocks/decoration.hpp"
#include "flow/flow.hpp"
#include "pages/pages.hpp"
#include "selvo/layout/grid.hpp"
#include "selvo/layout/inline/layout.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/style/chain_hash.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::grid {

using library::Point;
using library::Rel;
using library::Sizing;
namespace lg = library::grid;

// ---- Simulated regions ----------------------------------------------------------------

bool SimulatedRegions::may_progress() const {
  return next < backlog.size() || (last && *last != height);
}

void SimulatedRegions::advance() {
  if (next < backlog.size()) {
    height = full = backlog[next++];
  } else if (last) {
    height = full = *last;
  }
  advance_possible = may_progress();
}

// ---- Construction and shared helpers -----------------------------------------------------

namespace {

bool sets_only(const library::Styles& styles) {
  return std::all_of(styles.entries().begin(), styles.entries().end(),
                     [](const library::StyleEntry& entry) { return entry.recipe() == nullptr; });
}

// Elements that the realization of a cell of text goes through: a show rule
// on any other element cannot change how such a cell is laid out.
bool in_text_cell(library::Element element) {
  namespace el = library::layout;
  return element == library::model::TableCell::elem() || element == el::GridCell::elem() ||
         element == el::PadElem::elem() || element == el::BlockElem::elem() ||
         element == el::AlignElem::elem() || element == library::model::ParElem::elem() ||
         element == library::text::TextElem::elem() ||
         element == library::foundations::StyledElem::elem();
}

// The same, for a cell whose text is marked as an artifact.
bool in_artifact_text_cell(library::Element element) {
  return in_text_cell(element) || element == library::pdf::ArtifactElem::elem();
}

// Elements that the realization of a cell holding a grid or table goes
// through on the way to that grid's frame: the cell's inset and alignment
// and the block the grid is laid out in. A show rule on any other element
// (or on text) cannot put anything between the cell and the grid.
bool around_nested_grid(library::Element element) {
  namespace el = library::layout;
  return element == library::model::TableCell::elem() || element == el::GridCell::elem() ||
         element == el::PadElem::elem() || element == el::BlockElem::elem() ||
         element == el::AlignElem::elem() || element == el::GridElem::elem() ||
         element == library::model::TableElem::elem() ||
         element == library::foundations::SequenceElem::elem() ||
         element == library::foundations::StyledElem::elem();
}

// Whether a show rule of set rules may reach the elements between a cell
// and the block or grid it holds: the properties it sets (a block's width,
// say) apply there after the styles of the grid were read. Rules on text
// reach none of them.
bool sets_around_cells(const library::StyleChain& styles) {
  for (const library::StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    for (const library::StyleEntry& entry : link->head()) {
      const library::Recipe* recipe = entry.recipe();
      if (recipe == nullptr || !std::holds_alternative<library::Styles>(recipe->transform)) continue;
      if (!recipe->selector) return true;
      if (recipe->selector->as_regex() != nullptr) continue;
      const library::Selector::Elem* elem = recipe->selector->as_elem();
      if (elem == nullptr || around_nested_grid(elem->element)) return true;
    }
  }
  return false;
}

// Set by a grid measuring a cell whose content is a grid, just before that
// layout, and taken by the next grid laid out on this thread: that grid's
// frame is only measured, and its width is known once its columns are sized.
thread_local bool width_only_request = false;

// Asks for the next grid on this thread to be laid out for its width only,
// until the measurement that asked for it is over.
class WidthOnlyRequest {
 public:
  explicit WidthOnlyRequest(bool on) { width_only_request = on; }
  WidthOnlyRequest(const WidthOnlyRequest&) = delete;
  WidthOnlyRequest& operator=(const WidthOnlyRequest&) = delete;
  // A layout found in the memo leaves the request untaken.
  ~WidthOnlyRequest() { width_only_request = false; }
};

// What the grid that took a width-only request tells the measurement that
// asked for it: the width it was offered and the least one from which its
// columns hold. Left empty when that grid's layout was found in a memo.
struct WidthOnlyReport {
  Abs offered;
  std::optional<Abs> holds_from;
};
thread_local std::optional<WidthOnlyReport> width_only_report;

}  // namespace

GridLayouter::TextCellRules GridLayouter::text_cell_rules(const StyleChain& styles,
                                                          bool (*in_cell)(library::Element)) {
  TextCellRules rules;
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    for (const library::StyleEntry& entry : link->head()) {
      const library::Recipe* recipe = entry.recipe();
      if (recipe == nullptr) continue;
      const auto* set = std::get_if<library::Styles>(&recipe->transform);
      // A show rule of set rules changes properties only.
      if (set != nullptr && sets_only(*set)) continue;
      const library::Selector::Elem* elem = recipe->selector ? recipe->selector->as_elem() : nullptr;
      if (elem != nullptr && !in_cell(elem->element)) continue;
      const library::Regex* regex = recipe->selector ? recipe->selector->as_regex() : nullptr;
      if (regex == nullptr) return TextCellRules{false, {}};
      rules.text_rules.push_back(regex);
    }
  }
  return rules;
}

namespace {

// The content within the styled elements of set rules around it, or
// nothing where one of them holds a show rule.
const library::Content* within_sets(const library::Content* body) {
  while (const auto* styled = body->to_packed<library::foundations::StyledElem>()) {
    if (!sets_only((**styled).styles)) return nullptr;
    body = &(**styled).child;
  }
  return body;
}

// The body of a table or grid cell, or nothing for other content.
const library::Content* cell_body(const Cell& cell) {
  if (const auto* table_cell = cell.body.to_packed<library::model::TableCell>()) return &(**table_cell).body;
  if (const auto* grid_cell = cell.body.to_packed<library::layout::GridCell>()) return &(**grid_cell).body;
  return nullptr;
}

}  // namespace

bool GridLayouter::plain_text(const library::Content& content) const {
  const library::Content* body = within_sets(&content);
  const auto* text = body != nullptr ? body->to_packed<library::text::TextElem>() : nullptr;
  if (text == nullptr) return false;
  const std::string_view value = (**text).text.view();
  return std::none_of(text_cells_.text_rules.begin(), text_cells_.text_rules.end(),
                      [&](const library::Regex* regex) { return regex->is_match(value); });
}

bool GridLayouter::plain_text_cell(const Cell& cell) const {
  if (!text_cells_.possible) return false;
  const library::Content* body = cell_body(cell);
  return body != nullptr && plain_text(*body);
}

bool GridLayouter::artifact_text_cell(const Cell& cell) const {
  if (!artifact_text_cells_) return false;
  const library::Content* body = cell_body(cell);
  if (body != nullptr) body = within_sets(body);
  const auto* artifact = body != nullptr ? body->to_packed<library::pdf::ArtifactElem>() : nullptr;
  return artifact != nullptr && plain_text((**artifact).body);
}

std::optional<std::vector<const library::Selector*>> GridLayouter::cell_filters(const StyleChain& styles) {
  std::vector<const library::Selector*> filters;
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    for (const library::StyleEntry& entry : link->head()) {
      const library::Recipe* recipe = entry.recipe();
      if (recipe == nullptr || !recipe->selector || recipe->selector->as_regex() != nullptr) continue;
      const library::Selector::Elem* elem = recipe->selector->as_elem();
      if (elem == nullptr) return std::nullopt;
      // The elements a cell's realization makes take their fields from the
      // cell's other fields and body, never from its position.
      if (elem->filters && (elem->element == library::model::TableCell::elem() ||
                            elem->element == library::layout::GridCell::elem())) {
        filters.push_back(&*recipe->selector);
      }
    }
  }
  return filters;
}

namespace {

// Whether a frame holds a tag or a link, which tie it to its element.
bool tied_to_element(const Frame& frame) {
  return std::any_of(frame.items().begin(), frame.items().end(), [](const auto& entry) {
    const library::FrameItem& item = entry.second;
    if (item.is_tag() || holds_alternative<library::LinkItem>(item.v)) return true;
    const library::FrameGroup* group = item.group();
    return group != nullptr && tied_to_element(group->frame);
  });
}

// Feeds what decides the layout of a cell of text apart from its position:
// the element with its header as content hashing feeds it, and its fields
// but the position and the stroke. The grid's lines draw a cell's stroke,
// and no rule that reaches a cell of text reads it but through the filters
// answered beside this. The cell is hashed as it stands, without a copy
// whose fields would all be hashed again (strokes of four sides each).
template <class E>
bool hash_unplaced(utils::StableHasher& hasher, const library::Content& body) {
  const auto* packed = body.to_packed<E>();
  if (packed == nullptr) return false;
  const library::ElementHeader& header = body.header();
  hash_into(hasher, body.elem());
  utils::hash_fields(hasher, header.label, header.location, header.lifecycle, body.span());
  const E& cell = **packed;
  utils::hash_fields(hasher, cell.body, cell.colspan, cell.rowspan, cell.inset, cell.align, cell.fill,
                     cell.breakable, cell.is_repeated);
  if constexpr (requires { cell.kind; }) hash_into(hasher, cell.kind);
  return true;
}

}  // namespace

namespace {

// Whether set rules set a property of blocks.
bool sets_block_properties(const library::Styles& styles) {
  return std::any_of(styles.entries().begin(), styles.entries().end(), [](const library::StyleEntry& entry) {
    const library::Property* property = entry.property();
    return property != nullptr && property->elem == library::layout::BlockElem::elem();
  });
}

// The grid or table that `body` is under set rules and in sequences of one
// child, or nothing; `sets_blocks` tells whether a set rule on the way sets
// a property of blocks, which the block the grid is laid out in reads.
const library::Content* held_grid(const library::Content& body, bool& sets_blocks) {
  const library::Content* at = &body;
  for (;;) {
    if (const auto* styled = at->to_packed<library::foundations::StyledElem>()) {
      if (!sets_only((**styled).styles)) return nullptr;
      sets_blocks = sets_blocks || sets_block_properties((**styled).styles);
      at = &(**styled).child;
    } else if (const auto* sequence = at->to_packed<library::foundations::SequenceElem>()) {
      if ((**sequence).children.size() != 1) return nullptr;
      at = &(**sequence).children.front();
    } else {
      break;
    }
  }
  return at->is<library::layout::GridElem>() || at->is<library::model::TableElem>() ? at : nullptr;
}

}  // namespace

bool GridLayouter::nested_grid_cell(const Cell& cell) const {
  if (!nested_grid_cells_) return false;
  const library::Content* body = cell_body(cell);
  bool sets_blocks = false;
  return body != nullptr && held_grid(*body, sets_blocks) != nullptr;
}

GridLayouter::GridLayouter(const CellGrid& grid, const Regions& regions, const Locator& locator,
                           const StyleChain& styles, Span span)
    : grid_(grid), regions_(regions), styles_(styles), span_(span) {
  // Columns are fixed before any cell is measured, so cells may fill them.
  regions_.expand = {true, false};
  skip_empty_first_ = std::exchange(regions_.skip_empty_first, false);
  font_size_ = library::resolve_font_size(styles);
  column_widths_.assign(cols(), Abs::zero());
  make_locators(locator);
  last_auto_row_.resize(grid_.rows.size());
  std::size_t last_auto = kNoAutoRow;
  for (std::size_t y = 0; y < grid_.rows.size(); ++y) {
    if (is_auto_row(y)) last_auto = y;
    last_auto_row_[y] = last_auto;
  }
  right_to_left_ = library::resolve_text_dir(styles) == library::Dir::RTL;
  text_cells_ = text_cell_rules(styles, &in_text_cell);
  artifact_text_cells_ = text_cells_.possible && text_cell_rules(styles, &in_artifact_text_cell).possible;
  nested_grid_cells_ = text_cell_rules(styles, &around_nested_grid).possible;
  {
    const library::layout::BlockElem unset{};
    const auto width = library::own_or_styles<library::layout::BlockElem>(
        unset.width, styles, library::layout::BlockElem::kWidth, library::Smart<Rel>());
    const ResolvedSides inset = blocks::read_inset<library::layout::BlockElem>(unset, styles);
    blocks_keep_width_ = width.is_auto() && inset.left.ratio.is_zero() && inset.right.ratio.is_zero() &&
                         !sets_around_cells(styles);
  }
  cell_filters_ = cell_filters(styles);
  if (text_cells_.possible) direct_text_ = direct_text_cells(styles);
  if (direct_text_.possible) {
    chain_cell_sets(direct_text_.table_sets, table_chained_);
    chain_cell_sets(direct_text_.grid_sets, grid_chained_);
  }
  // Sixteen bits a cell keep the keys wrongly taken for met to a few in a
  // hundred; past a million bits, more are (and only kept).
  if (cell_filters_ && text_cells_.possible) {
    const std::size_t bits = grid_.entries.size() * kTextKeyBitsPerCell;
    text_key_bits_ = std::bit_ceil(std::clamp<std::size_t>(bits, 64, kMaxTextKeyBits));
    text_keys_met_ = std::make_unique<std::atomic<std::uint64_t>[]>(text_key_bits_ / 64);
  }
  region_.start_size = regions_.size;
  region_.free_after_repeats = regions_.size.y;
  region_.advance_possible = regions_.may_progress();
}

void GridLayouter::make_locators(const Locator& locator) {
  // Entries are stored row by row, the order in which the cells are keyed.
  library::SplitLocator split = locator.split();
  const std::size_t entries = grid_.entries.size();
  locators_.resize(entries);
  has_locator_.assign(entries, false);
  if (entries < kSharedLocatorEntries || entries > kMaxSharedLocatorEntries || !pages::nested_work_shared()) {
    for (std::size_t i = 0; i < entries; ++i) {
      if (const auto* cell = std::get_if<Cell>(&grid_.entries[i])) {
        locators_[i] = split.next_keyed(cell->body.span());
        has_locator_[i] = true;
      }
    }
    return;
  }
  // Each cell's locator covers the hash of its span and how many cells
  // before it had that span. Only those counts are found in order; the
  // hashing, nearly all of the work for a long table, is shared out over
  // the pool's threads, which would wait for this thread meanwhile.
  std::vector<utils::Hash128> keys(entries);
  const std::size_t runs = (entries + kLocatorRun - 1) / kLocatorRun;
  const auto each_cell = [&](std::size_t run, const auto& visit) {
    for (std::size_t i = run * kLocatorRun; i < std::min(entries, (run + 1) * kLocatorRun); ++i) {
      if (const auto* cell = std::get_if<Cell>(&grid_.entries[i])) visit(i, *cell);
    }
  };
  pages::for_each_nested(runs, [&](std::size_t run) {
    each_cell(run, [&](std::size_t i, const Cell& cell) { keys[i] = utils::hash128(cell.body.span()); });
  });
  // The counts by key, in a table of open addressing that names each key
  // by the first entry of it: the split's own map made a node for each cell
  // of a long table, and keys in the table would make it twice the memory
  // to fault in here.
  struct Count {
    std::uint32_t first = 0;  // plus one; zero: free
    std::uint32_t seen = 0;
  };
  const std::size_t capacity = std::bit_ceil(2 * entries);
  std::vector<Count> counts(capacity);
  std::vector<std::uint64_t> drawn(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    if (!std::holds_alternative<Cell>(grid_.entries[i])) continue;
    const utils::Hash128 key = keys[i];
    std::size_t at = static_cast<std::size_t>(static_cast<std::uint64_t>(key) ^ static_cast<std::uint64_t>(key >> 64)) &
                     (capacity - 1);
    while (counts[at].first != 0 && keys[counts[at].first - 1] != key) at = (at + 1) & (capacity - 1);
    if (counts[at].first == 0) counts[at].first = static_cast<std::uint32_t>(i + 1);
    drawn[i] = counts[at].seen++;
    has_locator_[i] = true;
  }
  pages::for_each_nested(runs, [&](std::size_t run) {
    each_cell(run, [&](std::size_t i, const Cell&) { locators_[i] = split.child(keys[i], drawn[i]); });
  });
}

std::size_t GridLayouter::effective(std::uint64_t span) const {
  return static_cast<std::size_t>(grid_.has_gutter ? 2 * span - 1 : span);
}

const Cell* GridLayouter::covering(std::size_t x, std::size_t y, lg::TrackPos* start) const {
  const std::optional<lg::TrackPos> pos = grid_.effective_parent_cell_position(x, y);
  if (!pos) return nullptr;
  if (start != nullptr) *start = *pos;
  return grid_.cell(pos->x, pos->y);
}

Abs GridLayouter::resolve_rel(const Rel& rel, Abs base) const { return rel.resolve(base, font_size_); }

std::optional<Abs> GridLayouter::relative_row(std::size_t y, Abs base) const {
  if (const auto* rel = std::get_if<Rel>(&grid_.rows[y].v)) return resolve_rel(*rel, base);
  return std::nullopt;
}

bool GridLayouter::is_auto_row(std::size_t y) const { return grid_.rows[y].is_auto(); }

std::size_t GridLayouter::last_auto_row(std::size_t first, std::size_t end) const {
  if (end <= first) return end;
  const std::size_t last = last_auto_row_[end - 1];
  return last != kNoAutoRow && last >= first ? last : end;
}

std::size_t GridLayouter::entry_index(std::size_t x, std::size_t y) const {
  if (grid_.has_gutter) return (y / 2) * grid_.content_columns() + x / 2;
  return y * cols() + x;
}

Locator GridLayouter::locator_for_cell(std::size_t x, std::size_t y, std::size_t repeat) const {
  const std::size_t index = entry_index(x, y);
  if (index >= has_locator_.size() || !has_locator_[index]) {
    utils::fault("no locator for the grid cell at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
  }
  if (repeat == 0) return locators_[index];
  // Each repetition of a header or footer cell gets a locator of its own.
  return locators_[index].split().next_keyed(static_cast<std::uint64_t>(repeat));
}

bool GridLayouter::can_advance_with_repeats() const {
  return region_.advance_possible ||
         (regions_.last.has_value() && regions_.size.y != region_.free_after_repeats);
}

bool GridLayouter::region_full() const {
  return regions_.size.y.to_raw() <= Abs::kTolerance && regions_.may_progress();
}

Abs GridLayouter::spanned_width(const Cell& cell, std::size_t x) const {
  const std::size_t end = std::min(cols(), x + effective(cell.colspan));
  Abs width;
  for (std::size_t i = x; i < end; ++i) width += column_widths_[i];
  return width;
}

std::size_t GridLayouter::footer_start() const { return static_cast<std::size_t>(grid_.footer->value.start); }

Abs GridLayouter::cell_x(Abs dx, Abs width) const {
  return right_to_left_ ? total_width_ - (dx + width) : dx;
}

namespace {

// The frames of a fragment one below the other, as one frame.
Frame merged(Fragment fragment) {
  std::vector<Frame> frames = std::move(fragment).into_frames();
  if (frames.size() == 1) return std::move(frames.front());
  Abs width;
  Abs height;
  for (const Frame& frame : frames) {
    width = std::max(width, frame.width());
    height += frame.height();
  }
  Frame out = Frame::soft(Size{width, height});
  Abs y;
  for (Frame& frame : frames) {
    const Abs h = frame.height();
    out.push_frame(Point{Abs::zero(), y}, std::move(frame));
    y += h;
  }
  return out;
}

library::DiagList infinite(Span span, bool width) {
  return library::DiagList{library::SourceDiagnostic::error(
      span, width ? "cannot create grid with infinite width" : "cannot create grid with infinite height")};
}

// The tagging copy of a cell element: the is-repeated flag set; the start
// tag holds it apart from the location of each place it is laid out at.
// A cell whose flag is already so is its own copy, with the hash its grid's
// hash cached in it; a changed copy hashes all its fields again.
template <class E>
std::optional<library::Content> tag_copy(const library::Content& body, bool is_repeated) {
  const auto* packed = body.to_packed<E>();
  if (packed == nullptr) return std::nullopt;
  if ((**packed).is_repeated == is_repeated) return body;
  library::Content copy = body;
  copy.to_packed_mut<E>()->fields_mut().is_repeated = is_repeated;
  return copy;
}

}  // namespace

std::optional<GridLayouter::CellTag> GridLayouter::make_cell_tag(const Cell& cell, bool is_repeated) {
  std::optional<library::Content> tag = tag_copy<library::model::TableCell>(cell.body, is_repeated);
  if (!tag) tag = tag_copy<library::layout::GridCell>(cell.body, is_repeated);
  if (!tag) return std::nullopt;
  const library::Element elem = tag->elem();
  library::ElementTagFlags flags;
  flags.queryable = elem.capability<library::Locatable>() != nullptr;
  flags.marked = elem.capability<library::Tagged>() != nullptr;
  const utils::Hash128 key = utils::hash128(*tag);
  return CellTag{std::move(*tag), key, flags};
}

std::array<std::optional<GridLayouter::CellTag>, 2>& GridLayouter::tag_slots(std::size_t entry) const {
  // Made whole on the first call, before any cell is laid out ahead: while
  // that goes on, other threads read the tags, all of them made before.
  if (!cell_tags_) {
    cell_tags_ = std::make_unique_for_overwrite<std::array<std::optional<CellTag>, 2>[]>(grid_.entries.size());
  }
  return cell_tags_[entry];
}

const GridLayouter::CellTag* GridLayouter::cell_tag(std::size_t entry, const Cell& cell, bool is_repeated) const {
  std::optional<CellTag>& slot = tag_slots(entry)[is_repeated ? 1 : 0];
  if (!slot) slot = make_cell_tag(cell, is_repeated);
  return slot ? &*slot : nullptr;
}

void GridLayouter::push_tagged(Frame& row, Point pos, Frame frame, CellTags tags) {
  const std::size_t count = frame.item_count() + 2;
  // The cell's items, moved out of its list when no other frame shares it.
  const auto for_each_item = [&frame](auto&& push) {
    if (auto* own = frame.items_if_unique()) {
      for (auto& [at, item] : *own) push(at, std::move(item));
    } else {
      for (const auto& [at, item] : frame.items()) push(at, item);
    }
  };
  if (!Frame::splices(frame.kind(), count, row.item_count())) {
    Frame out = frame.kind() == library::FrameKind::Hard ? Frame::hard(frame.size()) : Frame::soft(frame.size());
    if (frame.has_baseline()) out.set_baseline(frame.baseline());
    out.reserve(count);
    out.push(Point{}, std::move(tags.start));
    for_each_item([&out](Point at, auto&& item) { out.push(at, std::forward<decltype(item)>(item)); });
    out.push(Point{}, std::move(tags.end));
    row.push_frame(pos, std::move(out));
    return;
  }
  row.reserve(count);
  std::vector<library::FrameEntry>& list = row.items_mut();
  const std::size_t first = list.size();
  list.emplace_back(Point{}, std::move(tags.start));
  for_each_item([&list](Point at, auto&& item) { list.emplace_back(at, std::forward<decltype(item)>(item)); });
  list.emplace_back(Point{}, std::move(tags.end));
  // Moved as splicing moves them: not at all to the origin.
  if (pos.x != Abs::zero() || pos.y != Abs::zero()) {
    for (std::size_t i = first; i < list.size(); ++i) list[i].first += pos;
  }
}

DiagResult<Fragment> GridLayouter::cell_layout(const Cell& cell, std::size_t x, std::size_t y,
                                               std::size_t repeat, Engine& engine, const Regions& regions,
                                               bool is_repeated, bool known_plain,
                                               std::optional<inline_::LinesHold>* lines_hold,
                                               std::optional<FirstLine>* first_line,
                                               std::optional<CellTags>* tags, std::optional<Frame>* one) const {
  const Locator locator = locator_for_cell(x, y, repeat);
  library::SplitLocator split = locator.split();
  const std::size_t entry = entry_index(x, y);
  const CellTag* cached = cell_tag(entry, cell, is_repeated);
  std::optional<library::Content> tag;
  std::optional<library::Location> location;
  utils::Hash128 key = 0;
  library::ElementTagFlags flags;
  if (cached != nullptr) {
    key = cached->key;
    flags = cached->flags;
    location = split.next_location(engine, key, cached->tag.span());
    tag = cached->tag;
  }
  Locator inner = split.next_keyed(cell.body.span());
  // A cell of text is laid out once where its row is measured and built
  // (the row takes the measured frame), and again only where the grid's own
  // memoised layout is not found: entries for the cell, its inset and its
  // text would be found seldom and would each hold a record of all its
  // layout read, kept with every row of a long table (a 10,000-row table's
  // second pass finds the layout around its grid and asks for no cell).
  // A cell of the same text laid out in the same regions before gives its
  // layout again; its own tags are added below.
  const bool plain = known_plain || plain_text_cell(cell);
  // Text marked as an artifact goes the long way without memo entries, as
  // plain text would where its direct layout does not apply: each row
  // number is met once.
  const bool marked = !plain && lines_hold == nullptr && artifact_text_cell(cell);
  // The cells of headers and footers come back on every page, laid out on
  // the thread that places the rows: they keep their first layout. A cell
  // whose text no other cell laid out ahead has needs no key: the key
  // hashes all of the cell, and a column of ids or amounts is all such.
  const bool lone = entry < lone_text_.size() && lone_text_[entry] != 0;
  const std::optional<utils::Hash128> reuse = plain && !lone ? text_layout_key(cell, regions) : std::nullopt;
  // The kept layouts stay where they are until the rows are placed: read
  // where it lies, a layout reused by every thread is not counted up and
  // down by each of them.
  const Fragment* known = nullptr;
  const bool met_before = reuse && (text_key_met_before(*reuse) || in_repeatable(y));
  if (met_before) {
    TextLayoutShard& shard = text_layout_shard(*reuse);
    const std::lock_guard lock(shard.mutex);
    if (auto found = shard.layouts.find(*reuse);
        found != shard.layouts.end() && (lines_hold == nullptr || found->second.asked)) {
      known = found->second.fragment.get();
      if (lines_hold != nullptr) *lines_hold = found->second.hold;
      if (first_line != nullptr) *first_line = found->second.first_line;
    }
  }
  // Kept for cells of the same text met before where nothing ties it to
  // this one, with the answer where it was asked for and what it told of
  // its first line. A layout kept before without them has the same frames:
  // the direct layout applied to it too.
  const auto keep = [&](const Fragment& fragment, const std::optional<inline_::LinesHold>* hold,
                        const std::optional<FirstLine>& line) {
    if (!met_before || std::any_of(fragment.frames().begin(), fragment.frames().end(), tied_to_element)) return;
    auto kept = std::make_shared<const Fragment>(fragment);
    TextLayoutShard& shard = text_layout_shard(*reuse);
    const std::lock_guard lock(shard.mutex);
    KeptTextLayout& entry =
        shard.layouts.try_emplace(*reuse, KeptTextLayout{std::move(kept), false, std::nullopt, std::nullopt})
            .first->second;
    if (hold != nullptr && !entry.asked) {
      entry.asked = true;
      entry.hold = *hold;
    }
    if (!entry.first_line) entry.first_line = line;
  };
  // The tags and the cell's items go into one list made at its final size:
  // inserted into and pushed onto, the cell's list grew twice, and a shared
  // layout's was first copied at its old size.
  const auto tagged = [&](Frame& frame, const Frame& from) {
    Frame out = from.kind() == library::FrameKind::Hard ? Frame::hard(from.size()) : Frame::soft(from.size());
    if (from.has_baseline()) out.set_baseline(from.baseline());
    out.reserve(from.item_count() + 2);
    out.push(Point{}, library::FrameItem(library::ElementTag::start(std::move(*tag), *location, flags)));
    if (auto* own = &from == &frame ? frame.items_if_unique() : nullptr) {
      for (auto& [pos, item] : *own) out.push(pos, std::move(item));
    } else {
      for (const auto& [pos, item] : from.items()) out.push(pos, item);
    }
    out.push(Point{}, library::FrameItem(library::ElementTag::end(*location, cached->tag, flags)));
    frame = std::move(out);
  };
  // A kept layout is copied with its tags where it lies: a copy of its
  // frame would count its list up and down on every thread that takes it.
  if (known && tag && known->frames().size() == 1) {
    // A caller that takes the tags apart puts the kept items straight into
    // its row: a list of the cell's own would be made here only to be
    // emptied there, on another thread.
    if (tags != nullptr) {
      *tags = CellTags{library::FrameItem(library::ElementTag::start(std::move(*tag), *location, flags)),
                       library::FrameItem(library::ElementTag::end(*location, cached->tag, flags))};
      if (one != nullptr) {
        *one = known->frames().front();
        return Fragment();
      }
      return Fragment(known->frames().front());
    }
    Frame frame;
    tagged(frame, known->frames().front());
    return Fragment(std::move(frame));
  }
  DiagResult<Fragment> laid = [&]() -> DiagResult<Fragment> {
    if (known) return Fragment(*known);
    if (marked) {
      const flow::UnmemoizedBlocks unmemoized;
      const flow::UnmemoizedParagraphs paragraphs;
      return flow::layout_fragment_unmemoized(engine, cell.body, inner, styles_, regions);
    }
    if (!plain) return layout_fragment(engine, cell.body, inner, styles_, regions);
    const flow::UnmemoizedBlocks unmemoized;
    const flow::UnmemoizedParagraphs paragraphs;
    if (lines_hold != nullptr) {
      // The direct layout reads nothing of the width but through its
      // inset and its text's lines; the long way answers nothing.
      library::Sink sink;
      Engine own = pages::engine_with_sink(engine, sink);
      const inline_::WidthHoldQuestion question;
      Locator direct_locator = inner;
      std::optional<FirstLine> line;
      if (std::optional<Fragment> direct = direct_text_cell(cell, direct_locator, own, regions, &line)) {
        *lines_hold = question.answer();
        if (first_line != nullptr) *first_line = line;
        if (flow::holds_anything(sink)) {
          engine.sink.extend(std::move(sink));
        } else if (reuse) {
          keep(*direct, lines_hold, line);
        }
        return std::move(*direct);
      }
    }
    if (!reuse) return text_cell_layout(cell, inner, engine, regions, first_line);
    library::Sink sink;
    Engine own = pages::engine_with_sink(engine, sink);
    std::optional<FirstLine> line;
    DiagResult<Fragment> result = text_cell_layout(cell, inner, own, regions, &line);
    if (first_line != nullptr) *first_line = line;
    if (flow::holds_anything(sink)) {
      engine.sink.extend(std::move(sink));
    } else if (result) {
      keep(*result, nullptr, line);
    }
    return result;
  }();
  SELVO_TRY(Fragment fragment, std::move(laid));
  if (!tag) return fragment;
  std::vector<Frame>& frames = fragment.frames_mut();
  if (frames.size() == 1 && tags != nullptr) {
    *tags = CellTags{library::FrameItem(library::ElementTag::start(std::move(*tag), *location, flags)),
                     library::FrameItem(library::ElementTag::end(*location, cached->tag, flags))};
  } else if (frames.size() == 1) {
    tagged(frames.front(), frames.front());
  } else if (frames.size() > 1) {
    for (Frame& frame : frames) frame.set_parent(*location, false);
    Frame& first = frames.front();
    first.insert(0, Point{}, library::FrameItem(library::ElementTag::end(*location, cached->tag, flags)));
    first.insert(0, Point{}, library::FrameItem(library::ElementTag::start(std::move(*tag), *location, flags)));
  }
  return fragment;
}

GridLayouter::TextLayoutShard& GridLayouter::text_layout_shard(utils::Hash128 key) const {
  return text_layouts_[static_cast<std::size_t>(key >> 64) % kTextLayoutShards];
}

bool GridLayouter::text_key_met_before(utils::Hash128 key) const {
  if (text_key_bits_ == 0) return false;
  const std::size_t bit = static_cast<std::size_t>(key) & (text_key_bits_ - 1);
  const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
  std::atomic<std::uint64_t>& word = text_keys_met_[bit / 64];
  // Read first: a text met many times finds its bit set, and the threads
  // laying out ahead then share the word instead of taking it in turn.
  if ((word.load(std::memory_order_relaxed) & mask) != 0) return true;
  return (word.fetch_or(mask, std::memory_order_relaxed) & mask) != 0;
}

std::uint64_t GridLayouter::text_hash(const Cell& cell) {
  // A key covers the cell's body, whose hash its box keeps.
  const library::Content* body = cell_body(cell);
  return body != nullptr ? static_cast<std::uint64_t>(body->field_hash()) : 0;
}

void GridLayouter::mark_lone_text_cells() {
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> cells(1);
  std::vector<std::vector<std::uint64_t>> texts(1);
  for (std::size_t y = 0; y < rows(); ++y) {
    // As the cells laid out ahead: those of a row of its own.
    if (is_gutter(y) || !is_auto_row(y) || in_repeatable(y)) continue;
    for (std::size_t x = 0; x < cols(); ++x) {
      const Cell* cell = is_gutter(x) ? nullptr : grid_.cell(x, y);
      if (cell == nullptr || effective(cell->rowspan) != 1) continue;
      cells.front().emplace_back(x, y);
      texts.front().push_back(text_hash(*cell));
    }
  }
  mark_lone_texts(cells, texts);
}

std::optional<utils::Hash128> GridLayouter::text_layout_key(const Cell& cell, const Regions& regions) const {
  if (!cell_filters_) return std::nullopt;
  utils::StableHasher hasher;
  if (!hash_unplaced<library::model::TableCell>(hasher, cell.body) &&
      !hash_unplaced<library::layout::GridCell>(hasher, cell.body)) {
    return std::nullopt;
  }
  // The answers of the selectors that may look at the position, asked of
  // the cell where it stands.
  for (const library::Selector* filter : *cell_filters_) {
    hasher.write_usize(filter->matches(cell.body, &styles_) ? 1 : 0);
  }
  // The regions as their own hash would take them, without finishing one.
  utils::hash_fields(hasher, regions.size, regions.full, regions.backlog, regions.last, regions.expand);
  return hasher.finish128();
}

// ---- The main loop ------------------------------------------------------------------------

DiagResult<Fragment> GridLayouter::run(Engine& engine) {
  const bool width_only = std::exchange(width_only_request, false);
  width_only_ = width_only;
  // Where no cell can be laid out ahead, the cells whose text no other
  // cell has are found before any is laid out, as they are where they are
  // laid out ahead: such a cell makes no key, and a column of ids or
  // amounts is all such.
  if (text_key_bits_ != 0 && lone_text_.empty() && !pages::nested_work_shared()) mark_lone_text_cells();
  DiagResult<void> sized = size_columns(engine);
  // Written after the cells' own measurements, which may have written it.
  if (width_only) width_only_report = WidthOnlyReport{regions_.size.x, sized ? columns_hold_from_ : std::nullopt};
  SELVO_CHECK(std::move(sized));
  // No row of an unbounded width can be built; say so before any cell is
  // asked to fill it.
  if (rows() > 0 && !total_width_.is_finite()) return utils::unexpected(infinite(span_, true));
  // The grid around reads only the width of this layout, and the rows are
  // built at the columns' widths in the one region a measurement has: the
  // frame they make is as wide as this one.
  if (width_only) return Fragment(Frame::soft(Size{std::min(total_width_, regions_.size.x), Abs::zero()}));
  if (plan_ahead()) return place_rows_with_ahead(engine);
  return place_rows(engine);
}

DiagResult<Fragment> GridLayouter::place_rows(Engine& engine) {
  if (has_repeating_footer()) {
    SELVO_CHECK(reserve_footer(0, engine));
    regions_.size.y -= region_.footer_reserve;
    region_.free_after_repeats = regions_.size.y;
  }
  std::size_t y = 0;
  std::size_t consecutive = 0;
  while (y < rows() && !thrown_away_) {
    const std::size_t ahead = grid_.headers.size() - ahead_begin_;
    if (consecutive < ahead) {
      const lg::Header& header = grid_.headers[ahead_begin_ + consecutive].value;
      if (header.start <= y && y < header.end) {
        const std::size_t end = static_cast<std::size_t>(header.end);
        SELVO_CHECK(enter_headers(consecutive, engine));
        y = end;
        continue;
      }
    }
    if (has_repeating_footer() && y >= footer_start()) {
      if (y == footer_start()) {
        SELVO_CHECK(place_footer(finished_frames_.size(), engine));
        confirm_headers();
      }
      y = static_cast<std::size_t>(grid_.footer->value.end);
      continue;
    }
    SELVO_CHECK(place_row(y, engine, 0));
    confirm_headers();
    ++y;
  }
  if (thrown_away_) return render_fills_strokes();
  SELVO_CHECK(close_region(engine, true));
  std::vector<Rowspan> left = std::move(open_rowspans_);
  open_rowspans_.clear();
  for (const Rowspan& rowspan : left) {
    SELVO_CHECK(place_rowspan(rowspan, nullptr, Abs::zero(), engine));
  }
  return render_fills_strokes();
}

// ---- Columns ----------------------------------------------------------------------------

DiagResult<void> GridLayouter::size_columns(Engine& engine) {
  Abs rel;
  double fr = 0.0;
  // Whether the widths of the columns that are not auto are the same for
  // every width offered.
  bool fixed_tracks = true;
  for (std::size_t x = 0; x < cols(); ++x) {
    const Sizing& sizing = grid_.cols[x];
    if (const auto* value = std::get_if<Rel>(&sizing.v)) {
      column_widths_[x] = resolve_rel(*value, regions_.size.x);
      rel += column_widths_[x];
      if (!value->rel.is_zero()) fixed_tracks = false;
    } else if (const auto* share = std::get_if<library::Fr>(&sizing.v)) {
      fr += share->get();
      fixed_tracks = false;
    }
  }
  const Abs available = regions_.size.x - rel;
  columns_hold_from_.reset();
  if (available >= Abs::zero()) {
    SELVO_TRY(auto measured, size_auto_columns(available, engine));
    const Abs remaining = available - measured.first;
    // The columns hold from where every measured cell holds and the auto
    // columns all get their measured widths, with a margin that rounding
    // between the widths offered from outside cannot cross.
    if (fixed_tracks && cells_hold_from_) {
      const Abs from = std::max(*cells_hold_from_, measured.first + Abs::raw(Abs::kTolerance));
      if (available >= from) columns_hold_from_ = from + rel;
    }
    if (remaining >= Abs::zero() && fr != 0.0) {
      spread_fractional_columns(remaining, fr);
    } else if (remaining < Abs::zero()) {
      share_out_auto_columns(available, measured.second);
    }
  }
  total_width_ = Abs::zero();
  for (Abs width : column_widths_) total_width_ += width;
  return {};
}

DiagResult<std::pair<Abs, std::size_t>> GridLayouter::size_auto_columns(Abs available, Engine& engine) {
  std::vector<std::size_t> fractional;
  for (std::size_t x = 0; x < cols(); ++x) {
    if (grid_.cols[x].is_fractional()) fractional.push_back(x);
  }
  Abs total;
  std::size_t count = 0;
  cells_hold_from_ = Abs::zero();
  for (std::size_t x = 0; x < cols(); ++x) {
    if (!grid_.cols[x].is_auto()) continue;
    Abs width;
    for (std::size_t y = 0; y < rows() && !is_gutter(x); ++y) {
      if (is_gutter(y)) continue;
      const std::optional<lg::TrackPos> pos = grid_.parent_cell_position(x, y);
      if (!pos || pos->y != y) continue;
      const std::size_t p = pos->x;
      const Cell* cell = grid_.cell(p, y);
      if (cell == nullptr) continue;
      const std::size_t c = effective(cell->colspan);
      const std::size_t span_end = std::min(cols(), p + c);
      if (c >= 2) {
        std::size_t last_auto = p;
        for (std::size_t i = p; i < span_end; ++i) {
          if (grid_.cols[i].is_auto()) last_auto = i;
        }
        if (last_auto != x) continue;
        const bool all_inside = std::all_of(fractional.begin(), fractional.end(),
                                            [&](std::size_t f) { return p <= f && f < p + c; });
        if (regions_.size.x.is_finite() && !fractional.empty() && all_inside) continue;
      }
      const std::size_t r_end = std::min(rows(), y + effective(cell->rowspan));
      Abs height;
      for (std::size_t i = y; i < r_end; ++i) {
        const std::optional<Abs> row = relative_row(i, regions_.full);
        if (!row) {
          height = regions_.full;
          break;
        }
        height += *row;
      }
      Abs covered;
      for (std::size_t i = p; i < span_end; ++i) covered += column_widths_[i];
      const Regions region = Regions::one(Size{available, height}, {false, false});
      SELVO_TRY(const CellWidth measured, measure_cell(*cell, p, y, engine, region));
      width = std::max(width, measured.width - covered);
      if (cells_hold_from_ && measured.holds_from) {
        cells_hold_from_ = std::max(*cells_hold_from_, *measured.holds_from);
      } else {
        cells_hold_from_.reset();
      }
    }
    column_widths_[x] = width;
    total += width;
    ++count;
  }
  return std::pair{total, count};
}

void GridLayouter::share_out_auto_columns(Abs available, std::size_t count) {
  double last = -std::numeric_limits<double>::infinity();
  Abs pool = available;
  std::size_t overlarge = count;
  double fair = 0.0;
  for (;;) {
    fair = overlarge == 0 ? 0.0 : pool.to_raw() / static_cast<double>(overlarge);
    if (!std::isfinite(fair) && std::isnan(fair)) fair = 0.0;
    bool changed = false;
    for (std::size_t x = 0; x < cols(); ++x) {
      if (!grid_.cols[x].is_auto()) continue;
      const double width = column_widths_[x].to_raw();
      if (width <= fair && width > last) {
        pool -= column_widths_[x];
        overlarge -= 1;
        changed = true;
      }
    }
    if (changed && overlarge > 0) {
      last = fair;
      continue;
    }
    break;
  }
  for (std::size_t x = 0; x < cols(); ++x) {
    if (grid_.cols[x].is_auto() && column_widths_[x].to_raw() > fair) column_widths_[x] = Abs::raw(fair);
  }
}

void GridLayouter::spread_fractional_columns(Abs remaining, double fr) {
  for (std::size_t x = 0; x < cols(); ++x) {
    const auto* share = std::get_if<library::Fr>(&grid_.cols[x].v);
    if (share == nullptr) continue;
    const double ratio = share->get() / fr;
    const double width = ratio * remaining.to_raw();
    column_widths_[x] = std::isfinite(ratio) && remaining.is_finite() && std::isfinite(width)
                            ? Abs::raw(std::max(0.0, width))
                            : Abs::zero();
  }
}

// ---- Measuring cells for their columns ---------------------------------------------------------
//
// A node of a tree of nested grids is measured for its width once by each
// grid above it, each time at another width: the grids' cost would grow with
// the depth of each node times the nodes. Where a cell's measurement holds
// for every width from some bound on, it is memoised with the offered width
// as a tracked input whose one read asks whether the width lies beyond that
// bound, so that a measurement at any such width finds it.

namespace {

using utils::Tracked;
using utils::TrackedMut;

using CellWidthCache =
    utils::MemoCache<DiagResult<CellWidth>, Tracked<library::World>, Tracked<library::Introspector>,
                     Tracked<library::TracedSpan>, TrackedMut<library::Sink>, Tracked<library::Route>, Tracked<Abs>>;

// The reads of the offered width.
constexpr std::uint64_t kWidthFrom = 0;
constexpr std::uint64_t kWidthExactly = 1;

std::uint64_t width_bits(Abs width) { return std::bit_cast<std::uint64_t>(width.to_raw()); }

// Whether no side of a cell's own inset takes a share of the width.
template <class E>
bool inset_without_shares(const library::Content& body) {
  const auto* packed = body.to_packed<E>();
  if (packed == nullptr) return false;
  const auto& inset = (**packed).inset;
  if (!inset.is_set()) return false;
  const auto& sides = inset.get().custom();
  if (!sides) return true;
  const auto fixed = [](const std::optional<Rel>& side) { return !side || side->rel.is_zero(); };
  return fixed(sides->left) && fixed(sides->right);
}

}  // namespace

GridLayouter::WidthKind GridLayouter::width_kind(const Cell& cell) const {
  WidthKind kind = WidthKind::Depends;
  if (width_only_ && direct_text_.possible && plain_text_cell(cell)) {
    // Laid out directly, a text cell is its inset around its lines.
    kind = WidthKind::Text;
  } else if (nested_grid_cells_ && blocks_keep_width_) {
    // No show rule may come between the cell and its body, and the blocks
    // of its inset and of a nested grid lay out in the width they are
    // offered.
    const library::Content* body = cell_body(cell);
    if (body == nullptr) return WidthKind::Depends;
    bool sets_blocks = false;
    if (held_grid(*body, sets_blocks) != nullptr) {
      // Set rules around the grid that leave blocks alone change only what
      // the grid itself reads, which its own bound answers for.
      if (!sets_blocks) kind = WidthKind::NestedGrid;
    } else if (const auto* block = body->to_packed<library::layout::BlockElem>()) {
      // A block of an absolute width lays its body out in that width
      // whatever it is offered; its inset and decoration are shares of its
      // own size.
      const auto& width = (**block).width;
      if (width.is_set() && width.get().custom() && width.get().custom()->rel.is_zero()) {
        kind = WidthKind::FixedBlock;
      }
    }
  }
  if (kind == WidthKind::Depends) return kind;
  const bool fixed_inset = inset_without_shares<library::model::TableCell>(cell.body) ||
                           inset_without_shares<library::layout::GridCell>(cell.body);
  return fixed_inset ? kind : WidthKind::Depends;
}

DiagResult<CellWidth> GridLayouter::measure_fresh(const Cell& cell, std::size_t x, std::size_t y, WidthKind kind,
                                                  Engine& engine, const Regions& region) const {
  const Abs offered = region.size.x;
  std::optional<WidthOnlyReport> report;
  std::optional<inline_::LinesHold> lines_hold;
  Fragment fragment;
  {
    // Only the width of the measured frame is read: a grid in the cell is
    // laid out without its rows.
    const WidthOnlyRequest request(nested_grid_cell(cell));
    width_only_report.reset();
    DiagResult<Fragment> laid = cell_layout(cell, x, y, 0, engine, region, row_context_.repeated_copy, false,
                                            kind == WidthKind::Text ? &lines_hold : nullptr);
    report = std::exchange(width_only_report, std::nullopt);
    if (!laid) return utils::unexpected(std::move(laid).error());
    fragment = std::move(*laid);
  }
  const Abs width = merged(std::move(fragment)).width();
  std::optional<Abs> from;
  const Abs margin = Abs::raw(Abs::kTolerance);
  if (kind == WidthKind::FixedBlock) {
    // Narrower than the region, the block was not cut to it; in any region
    // at least as wide it is laid out alike.
    from = width + margin;
  } else if (kind == WidthKind::NestedGrid && report && report->holds_from) {
    // The inset takes a fixed part of any width offered.
    from = *report->holds_from + (offered - report->offered) + margin;
  } else if (kind == WidthKind::Text && lines_hold) {
    // The same for the region of the text's lines; narrower than it with
    // the margin, the lines and the inset around them are not cut to it.
    from = lines_hold->holds_from + (offered - lines_hold->offered) + margin;
  }
  if (from && !(offered.is_finite() && offered >= *from)) from.reset();
  return CellWidth{width, from};
}

DiagResult<CellWidth> GridLayouter::measure_cell(const Cell& cell, std::size_t x, std::size_t y, Engine& engine,
                                                 const Regions& region) const {
  const WidthKind kind = width_kind(cell);
  if (kind == WidthKind::Depends || kind == WidthKind::Text) return measure_fresh(cell, x, y, kind, engine, region);
  const Locator locator = locator_for_cell(x, y, 0);
  const bool is_repeated = row_context_.repeated_copy;
  utils::StableHasher hasher;
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(engine.routines));
  hasher.write_usize(reinterpret_cast<std::uintptr_t>(&inline_layouter()));
  // The locator is kept as it is (the memo's boundary would give the cell's
  // elements other locations), so where its chain resolves is in the key.
  utils::hash_fields(hasher, cell.body, locator, locator.resolve(), library::chain_hash(styles_), region.size.y,
                     region.full, region.expand, is_repeated, static_cast<std::uint64_t>(kind));
  static auto& cache = *new CellWidthCache;
  const library::RoutineTable* routines = engine.routines;
  return cache.call(
      hasher.finish128(),
      [&](Tracked<library::World> world, Tracked<library::Introspector> introspector,
          Tracked<library::TracedSpan> traced, TrackedMut<library::Sink> sink, Tracked<library::Route> route,
          Tracked<Abs> offered) -> DiagResult<CellWidth> {
        Engine inner{routines, world, introspector, traced, sink, library::Route::pass_through(route)};
        DiagResult<CellWidth> measured = measure_fresh(cell, x, y, kind, inner, region);
        if (measured && measured->holds_from) {
          const Abs from = *measured->holds_from;
          offered.call(utils::call_id(kWidthFrom, width_bits(from)),
                       [from](const Abs& width) { return width.is_finite() && width >= from; });
        } else {
          offered.call(utils::call_id(kWidthExactly), [](const Abs& width) { return width_bits(width); });
        }
        return measured;
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track(), Tracked<Abs>(region.size.x));
}

// ---- Rows -----------------------------------------------------------------------------------

DiagResult<RowContext> GridLayouter::place_row_in_context(std::size_t y, Engine& engine, std::size_t repeat,
                                                          RowContext context) {
  RowContext saved = std::exchange(row_context_, std::move(context));
  DiagResult<void> placed = place_row(y, engine, repeat);
  RowContext read = std::exchange(row_context_, std::move(saved));
  if (!placed) return utils::unexpected(std::move(placed).error());
  return read;
}

DiagResult<void> GridLayouter::place_row(std::size_t y, Engine& engine, std::size_t repeat) {
  const bool gutter = is_gutter(y);
  if (rows_locked_ == 0 && !gutter && region_full()) {
    SELVO_CHECK(close_region(engine, false));
  }
  if (!gutter) {
    register_rowspans(y, repeat);
    SELVO_CHECK(start_row_group(y, engine));
  }
  // No region starts with gutter.
  if (!(gutter && open_rows_.empty())) {
    const Sizing& sizing = grid_.rows[y];
    if (sizing.is_auto()) {
      SELVO_CHECK(place_auto_row(y, engine, repeat));
    } else if (const auto* rel = std::get_if<Rel>(&sizing.v)) {
      SELVO_CHECK(place_fixed_row(y, *rel, engine, repeat));
    } else {
      if (!row_context_.within_repeatable) confirm_headers();
      open_rows_.push_back(Row{Row::Fractional{std::get<library::Fr>(sizing.v).get(), y, repeat}});
    }
  }
  if (rows_locked_ > 0) --rows_locked_;
  return {};
}

DiagResult<void> GridLayouter::start_row_group(std::size_t y, Engine& engine) {
  if (rows_locked_ == 0) {
    std::optional<std::size_t> count;
    // A footer that does not repeat stays in one piece.
    if (grid_.footer && !grid_.footer->repeated && y >= footer_start()) count = rows() - footer_start();
    SELVO_TRY(RowGroupSimulation group, simulate_row_group(y, count, regions_.full, engine, 0));
    while (!regions_.size.y.has_room_for(group.total) && can_advance_with_repeats()) {
      SELVO_CHECK(close_region(engine, false));
    }
    rows_locked_ = group.members.size();
  }
  if (rows_locked_ > 1) {
    for (Rowspan& rowspan : open_rowspans_) {
      if (rowspan.first_row == y && rowspan.span <= rows_locked_) rowspan.keep_together = true;
    }
  }
  return {};
}

std::size_t GridLayouter::unbreakable_span_at(std::size_t y) const {
  std::size_t span = 0;
  if (is_gutter(y)) return 0;
  for (std::size_t x = 0; x < cols(); x += grid_.has_gutter ? 2 : 1) {
    const Cell* cell = grid_.cell(x, y);
    if (cell != nullptr && !cell->breakable) span = std::max(span, effective(cell->rowspan));
  }
  return span;
}

bool GridLayouter::spanned_over(std::size_t y) const {
  for (std::size_t x = 0; x < cols(); ++x) {
    const Cell* cell = covering(x, y, nullptr);
    if (cell != nullptr && effective(cell->rowspan) > 1) return true;
  }
  return false;
}

DiagResult<RowGroupSimulation> GridLayouter::simulate_row_group(std::size_t first, std::optional<std::size_t> count,
                                                      Abs base, Engine& engine, std::size_t repeat,
                                                      std::vector<MeasuredHeaderRow>* keep) {
  RowGroupSimulation group;
  std::size_t left = count.value_or(0);
  for (std::size_t y = first; y < rows(); ++y) {
    if (!count) left = std::max(left, unbreakable_span_at(y));
    if (left == 0) break;
    Abs height;
    if (const std::optional<Abs> rel = relative_row(y, base)) {
      height = *rel;
    } else if (is_auto_row(y) && keep != nullptr && !is_gutter(y) && !spanned_over(y)) {
      // Measured apart, so that a row whose measurement had side results
      // is laid out again where it is placed, as every row was.
      library::Sink sink;
      Engine own = pages::engine_with_sink(engine, sink);
      std::vector<std::optional<MeasuredCell>> cells;
      SELVO_TRY(auto heights, size_auto_row(own, repeat, y, false, left, &group, &cells));
      if (heights && !heights->empty()) height = heights->front();
      if (flow::holds_anything(sink)) {
        engine.sink.extend(std::move(sink));
      } else if (heights) {
        keep->push_back(
            MeasuredHeaderRow{y, repeat, row_context_.repeated_copy, std::move(*heights), std::move(cells)});
      }
    } else if (is_auto_row(y)) {
      SELVO_TRY(auto heights, size_auto_row(engine, repeat, y, false, left, &group));
      if (heights && !heights->empty()) height = heights->front();
    }
    group.members.emplace_back(y, height);
    group.total += height;
    if (--left == 0) break;
  }
  return group;
}

DiagResult<void> GridLayouter::place_fixed_row(std::size_t y, const Rel& rel, Engine& engine,
                                               std::size_t repeat) {
  const Abs height = resolve_rel(rel, regions_.full);
  SELVO_TRY(Frame frame, build_row_frame(repeat, height, y, engine));
  if (row_context_.explicit_height) *row_context_.explicit_height += height;
  while (rows_locked_ == 0 && !regions_.size.y.has_room_for(frame.height()) && can_advance_with_repeats()) {
    SELVO_CHECK(close_region(engine, false));
    // A gutter row never follows a region break.
    if (is_gutter(y)) return {};
  }
  append_row(std::move(frame), y, true);
  return {};
}

namespace {

// Takes a list kept for its room, emptied, and gives it back, emptied, when
// it goes out of scope, whatever way the scope is left.
template <class T>
class BorrowedRoom final {
 public:
  explicit BorrowedRoom(std::vector<T>& home) : home_(home), list_(std::move(home)) { list_.clear(); }
  BorrowedRoom(const BorrowedRoom&) = delete;
  BorrowedRoom& operator=(const BorrowedRoom&) = delete;
  ~BorrowedRoom() {
    list_.clear();
    home_ = std::move(list_);
  }
  std::vector<T>& list() { return list_; }

 private:
  std::vector<T>& home_;
  std::vector<T> list_;
};

}  // namespace

DiagResult<void> GridLayouter::place_auto_row(std::size_t y, Engine& engine, std::size_t repeat) {
  BorrowedRoom<std::optional<MeasuredCell>> room(measured_room_);
  std::vector<std::optional<MeasuredCell>>& cells = room.list();
  std::optional<std::vector<Abs>> measured;
  if (std::optional<MeasuredHeaderRow> kept = take_measured_header(y, repeat)) {
    measured = std::move(kept->heights);
    cells = std::move(kept->cells);
  } else {
    SELVO_TRY(measured, size_auto_row(engine, repeat, y, true, rows_locked_, nullptr, &cells));
  }
  if (!measured) {
    SELVO_CHECK(close_region(engine, false));
    SELVO_TRY(measured, size_auto_row(engine, repeat, y, false, rows_locked_, nullptr, &cells));
  }
  std::vector<Abs> heights = measured ? std::move(*measured) : std::vector<Abs>{};
  if (heights.empty()) return {};
  if (heights.size() == 1) {
    SELVO_TRY(Frame frame, build_row_frame(repeat, heights.front(), y, engine, &cells));
    append_row(std::move(frame), y, true);
    if (row_context_.explicit_height) *row_context_.explicit_height += heights.front();
    heights_room_ = std::move(heights);
    return {};
  }
  // Every piece but the last fills its region; the current region's space
  // belongs to a fractional row when there is one.
  const bool fractional = std::any_of(open_rows_.begin(), open_rows_.end(),
                                      [](const Row& row) { return std::holds_alternative<Row::Fractional>(row.v); });
  for (std::size_t i = 0; i + 1 < heights.size(); ++i) {
    std::optional<Abs> region;
    if (i == 0) {
      region = regions_.size.y;
    } else if (i - 1 < regions_.backlog.size()) {
      region = regions_.backlog[i - 1];
    } else {
      region = regions_.last;
    }
    if (!region) break;
    if (i == 0 && fractional) continue;
    heights[i] = std::max(heights[i], *region - (i > 0 ? repeats_reserve() : Abs::zero()));
  }
  SELVO_TRY(std::vector<Frame> frames, build_split_row(repeat, heights, y, engine));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const bool last = i + 1 == frames.size();
    append_row(std::move(frames[i]), y, last);
    if (!last) {
      SELVO_CHECK(close_region(engine, false));
    }
  }
  return {};
}

namespace {

// Whether pushing the cell's frame first into an empty row gives the row
// the cell's list itself: spliced at the origin, and held by no other frame.
bool takes_over_list(PlacedCell& cell) {
  return cell.pos.x == Abs::zero() && cell.pos.y == Abs::zero() && cell.frame.kind() == library::FrameKind::Soft &&
         !cell.frame.is_empty() && cell.frame.items_if_unique() != nullptr;
}

}  // namespace

DiagResult<Frame> GridLayouter::build_row_frame(std::size_t repeat, Abs height, std::size_t y,
                                                Engine& engine,
                                                std::vector<std::optional<MeasuredCell>>* measured) {
  if (!total_width_.is_finite()) return utils::unexpected(infinite(span_, true));
  if (!height.is_finite()) return utils::unexpected(infinite(span_, false));
  // The cells' frames are gathered first so that the row's list is made
  // once at its final size: grown cell by cell it would keep up to twice
  // the room its entries take, and every row of a long table is kept.
  BorrowedRoom<PlacedCell> room(placed_room_);
  std::vector<PlacedCell>& cells = room.list();
  cells.reserve(cols());
  Abs dx;
  const bool breakable_auto = is_auto_row(y) && rows_locked_ == 0;
  for (std::size_t x = 0; x < cols(); ++x) {
    const Cell* cell = grid_.cell(x, y);
    if (cell != nullptr && cell->rowspan == 1) {
      const Abs width = spanned_width(*cell, x);
      // Cells of breakable auto rows resolve relative heights against the
      // whole region, as they were measured.
      const Regions region{Size{width, height}, breakable_auto ? regions_.full : height, {}, std::nullopt,
                           {true, true}};
      if (measured != nullptr && x < measured->size() && (*measured)[x]) {
        // The row is as high as this cell's one measured frame, in the same
        // width and full height: building it would give that frame again.
        MeasuredCell& cell_frame = *(*measured)[x];
        if (cell_frame.frame.height() == height && cell_frame.width == width && cell_frame.full == region.full) {
          cells.push_back(
              PlacedCell{Point{cell_x(dx, width), Abs::zero()}, std::move(cell_frame.frame), std::move(cell_frame.tags)});
          dx += column_widths_[x];
          continue;
        }
      }
      std::optional<CellTags> tags;
      SELVO_TRY(Fragment fragment, cell_layout(*cell, x, y, repeat, engine, region, row_context_.repeated_copy,
                                               false, nullptr, nullptr, &tags));
      cells.push_back(PlacedCell{Point{cell_x(dx, width), Abs::zero()}, merged(std::move(fragment)), std::move(tags)});
    }
    dx += column_widths_[x];
  }
  Frame out = Frame::soft(Size{total_width_, height});
  std::size_t entries = 0;
  for (const PlacedCell& cell : cells) {
    if (!cell.tags) {
      entries += Frame::pushed_entries(cell.frame, entries);
    } else {
      const std::size_t count = cell.frame.item_count() + 2;
      entries += Frame::splices(cell.frame.kind(), count, entries) ? count : 1;
    }
  }
  // The first cell's list, where no other frame shares it, becomes the
  // row's and grows to the row's size: one allocation, where a list of the
  // row's own took two and the cell's was freed.
  std::size_t first = 0;
  if (!cells.empty() && takes_over_list(cells.front())) {
    PlacedCell& cell = cells.front();
    const std::size_t own = cell.frame.item_count();
    out.push_frame(cell.pos, std::move(cell.frame));
    out.reserve(entries - own);
    if (cell.tags) {
      std::vector<library::FrameEntry>& list = out.items_mut();
      list.emplace(list.begin(), Point{}, std::move(cell.tags->start));
      list.emplace_back(Point{}, std::move(cell.tags->end));
    }
    first = 1;
  } else {
    out.reserve(entries);
  }
  for (PlacedCell& cell : std::span<PlacedCell>(cells).subspan(first)) {
    if (cell.tags) {
      push_tagged(out, cell.pos, std::move(cell.frame), std::move(*cell.tags));
    } else {
      out.push_frame(cell.pos, std::move(cell.frame));
    }
  }
  return out;
}

DiagResult<std::vector<Frame>> GridLayouter::build_split_row(std::size_t repeat, const std::vector<Abs>& heights,
                                                             std::size_t y, Engine& engine) {
  if (!total_width_.is_finite()) return utils::unexpected(infinite(span_, true));
  std::vector<Frame> out;
  for (Abs height : heights) {
    if (!height.is_finite()) return utils::unexpected(infinite(span_, false));
    out.push_back(Frame::soft(Size{total_width_, height}));
  }
  const std::vector<Abs> backlog(heights.begin() + 1, heights.end());
  Abs dx;
  for (std::size_t x = 0; x < cols(); ++x) {
    const Cell* cell = grid_.cell(x, y);
    if (cell != nullptr && cell->rowspan == 1) {
      const Abs width = spanned_width(*cell, x);
      Regions regions{Size{width, heights.front()}, regions_.full, {}, std::nullopt, {true, true}};
      regions.with_backlog(backlog);
      SELVO_TRY(Fragment fragment, cell_layout(*cell, x, y, repeat, engine, regions,
                                               row_context_.repeated_copy));
      std::vector<Frame> frames = std::move(fragment).into_frames();
      for (std::size_t i = 0; i < frames.size() && i < out.size(); ++i) {
        out[i].push_frame(Point{cell_x(dx, width), Abs::zero()}, std::move(frames[i]));
      }
    }
    dx += column_widths_[x];
  }
  return out;
}

void GridLayouter::append_row(Frame frame, std::size_t y, bool last_piece) {
  // A body row now follows the headers placed before it.
  if (!row_context_.within_repeatable) confirm_headers();
  regions_.size.y -= frame.height();
  open_rows_.push_back(Row{Row::Placed{std::move(frame), y, last_piece}});
}

// ---- Regions ------------------------------------------------------------------------------

namespace {

std::size_t row_index(const Row& row) {
  return std::visit([](const auto& r) { return r.y; }, row.v);
}

}  // namespace

DiagResult<void> GridLayouter::close_region(Engine& engine, bool last) {
  // Headers that no body row followed here move to the next region.
  if (const std::optional<std::size_t> mark = std::exchange(region_.orphan_mark, std::nullopt); mark && !last) {
    if (open_rows_.size() > *mark) open_rows_.erase(open_rows_.begin() + static_cast<std::ptrdiff_t>(*mark), open_rows_.end());
    region_.top_header_rows = std::min(region_.top_header_rows, *mark);
    if (*mark == 0) region_.top_header_end = 0;
  }
  if (!open_rows_.empty() && grid_.has_gutter && row_index(open_rows_.back()) % 2 == 1) {
    open_rows_.pop_back();
    region_.top_header_rows = std::min(region_.top_header_rows, open_rows_.size());
  }
  std::optional<std::size_t> laid_footer;
  if (has_repeating_footer() && !(open_rows_.empty() && region_.advance_possible)) {
    const std::size_t start = footer_start();
    const bool own_rows_here = std::any_of(open_rows_.begin(), open_rows_.end(),
                                           [&](const Row& row) { return row_index(row) >= start; });
    if (!own_rows_here) {
      regions_.size.y += region_.footer_reserve;
      rows_locked_ += rows() - start;
      for (std::size_t y = start; y < rows(); ++y) {
        SELVO_CHECK(place_row_in_context(y, engine, finished_frames_.size(), RowContext{std::nullopt, true, true}));
      }
      laid_footer = start;
    }
  }

  Abs used;
  double fr = 0.0;
  for (const Row& row : open_rows_) {
    if (const auto* placed = std::get_if<Row::Placed>(&row.v)) {
      used += placed->frame.height();
    } else {
      fr += std::get<Row::Fractional>(row.v).fr;
    }
  }
  const Size start = region_.start_size;
  const Abs height = fr > 0.0 && start.y.is_finite() ? start.y : std::min(used, start.y);
  Frame out = Frame::soft(Size{std::min(total_width_, start.x), height});

  const std::size_t index = finished_frames_.size();
  Abs pos;
  Abs header_height;
  std::vector<RowPiece> pieces;
  std::vector<Row> rows = std::move(open_rows_);
  open_rows_.clear();
  // The region's list grows once, after the first row (whose list it takes
  // over), to the size its rows take (a rowspan placed among them may add
  // to it).
  pieces.reserve(rows.size());
  std::size_t entries = 0;
  for (const Row& row : rows) {
    const auto* placed = std::get_if<Row::Placed>(&row.v);
    entries += placed != nullptr ? Frame::pushed_entries(placed->frame, entries) : 1;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Frame frame;
    std::size_t y = 0;
    bool last_piece = true;
    if (auto* placed = std::get_if<Row::Placed>(&rows[i].v)) {
      frame = std::move(placed->frame);
      y = placed->y;
      last_piece = placed->last_piece;
    } else {
      const Row::Fractional& share = std::get<Row::Fractional>(rows[i].v);
      const double ratio = share.fr / fr;
      Abs free = regions_.full - used;
      if (!free.is_finite()) free = Abs::zero();
      const Abs h = std::isfinite(ratio) ? std::max(Abs::zero(), free * ratio) : Abs::zero();
      SELVO_TRY(frame, build_row_frame(share.repeat, h, share.y, engine));
      y = share.y;
    }
    if (i < region_.top_header_rows) header_height += frame.height();

    for (Rowspan& rowspan : open_rowspans_) {
      const bool spans = rowspan.first_row <= y && y < rowspan.first_row + rowspan.span;
      if (!spans || (rowspan.last_counted_row && *rowspan.last_counted_row >= y)) continue;
      if (!rowspan.first_region) {
        rowspan.first_region = index;
        rowspan.offset_y = pos;
        rowspan.full_height = regions_.full;
      }
      while (rowspan.region_heights.size() < index + 1 - *rowspan.first_region) {
        rowspan.region_heights.push_back(Abs::zero());
      }
      rowspan.region_heights.back() += frame.height();
      if (last_piece) rowspan.last_counted_row = y;
    }

    for (std::size_t k = 0; k < open_rowspans_.size();) {
      const Rowspan& rowspan = open_rowspans_[k];
      const bool outside_footer = !laid_footer || y < *laid_footer || rowspan.first_row >= *laid_footer;
      const std::size_t last_row = rowspan.first_row + rowspan.span - 1;
      if (outside_footer && (last_row < y || (last_row == y && last_piece))) {
        Rowspan taken = std::move(open_rowspans_[k]);
        open_rowspans_.erase(open_rowspans_.begin() + static_cast<std::ptrdiff_t>(k));
        SELVO_CHECK(place_rowspan(taken, &out, header_height, engine));
      } else {
        ++k;
      }
    }

    const Abs h = frame.height();
    out.push_frame(Point{Abs::zero(), pos}, std::move(frame));
    if (i == 0 && entries > out.item_count()) out.reserve(entries - out.item_count());
    pieces.push_back(RowPiece{h, y});
    pos += h;
  }
  // The next region's rows go into the list of this one's: grown row by
  // row, every region made it anew.
  if (open_rows_.empty()) {
    rows.clear();
    open_rows_.swap(rows);
  }

  commit_region(std::move(out), std::move(pieces),
                FinishedHeaderRowInfo{region_.top_header_rows, region_.top_header_end, header_height});
  if (last) return {};

  region_.header_reserves.clear();
  region_.header_reserve = Abs::zero();
  region_.top_header_end = 0;
  region_.top_header_rows = 0;
  if (has_repeating_footer()) {
    SELVO_CHECK(reserve_footer(finished_frames_.size(), engine));
  }
  regions_.size.y -= region_.footer_reserve;
  region_.free_after_repeats = regions_.size.y;
  if (!active_headers_.empty() || unconfirmed_begin_ != unconfirmed_end_) {
    SELVO_CHECK(place_region_headers(engine));
  }
  return {};
}

void GridLayouter::commit_region(Frame frame, std::vector<RowPiece> pieces, FinishedHeaderRowInfo info) {
  finished_frames_.push_back(std::move(frame));
  region_rows_.push_back(std::move(pieces));
  // What the flow makes of a layout that left the first region empty and
  // filled this one is known: it moves the grid on and lays it out again.
  if (skip_empty_first_ && finished_frames_.size() >= 2 && finished_frames_.front().is_empty() &&
      !finished_frames_.back().is_empty()) {
    thrown_away_ = true;
  }
  regions_.next();
  region_.start_size = regions_.size;
  region_.free_after_repeats = regions_.size.y;
  region_.advance_possible = regions_.may_progress();
  if (!grid_.headers.empty()) header_row_infos_.push_back(info);
}

void GridLayouter::commit_empty_region() { commit_region(Frame::soft(Size{}), {}, FinishedHeaderRowInfo{}); }

}  // namespace selvo::layout::grid

// ---- The entry routines ---------------------------------------------------------------------

namespace selvo::layout {
namespace {

template <class E>
DiagResult<Fragment> layout_resolved(std::string_view name, const Content& elem, Engine& engine,
                                     Locator& locator, const StyleChain& styles, Regions regions) {
  auto timing = utils::TimingScope::create(name, elem.span().number());
  const library::CellGrid* grid = (**elem.to_packed<E>()).grid.get();
  if (grid == nullptr) utils::fault("a grid reached layout without its resolved cell grid");
  grid::GridLayouter layouter(*grid, regions, locator, styles, elem.span());
  return layouter.run(engine);
}

}  // namespace

DiagResult<Fragment> layout_grid(const Content& elem, Engine& engine, Locator& locator,
                                 const StyleChain& styles, Regions regions) {
  return layout_resolved<library::layout::GridElem>("layout_grid", elem, engine, locator, styles, regions);
}

DiagResult<Fragment> layout_table(const Content& elem, Engine& engine, Locator& locator,
                                  const StyleChain& styles, Regions regions) {
  return layout_resolved<library::model::TableElem>("layout_table", elem, engine, locator, styles, regions);
}

}  // namespace selvo::layout
