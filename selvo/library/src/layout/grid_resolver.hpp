#pragma once
// The resolution of a grid's or a table's children into its cell grid, one
// template over the two twins; grid_resolve.cpp and table_resolve.cpp each
// instantiate it for one twin, so that neither file compiles both. The
// placement of cells and the finishing (grid_resolver_cells.hpp) are
// instantiated apart, in grid_resolve_cells.cpp and table_resolve_cells.cpp.

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/layout/grid_footer.hpp"
#include "selvo/library/elements/layout/grid_h_line.hpp"
#include "selvo/library/elements/layout/grid_header.hpp"
#include "selvo/library/elements/layout/grid_v_line.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/table_footer.hpp"
#include "selvo/library/elements/model/table_h_line.hpp"
#include "selvo/library/elements/model/table_header.hpp"
#include "selvo/library/elements/model/table_v_line.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/cell_resolution.hpp"
#include "selvo/library/layout/grid_children.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/style/folded.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/library/layout/grid_resolve.hpp"

namespace selvo::library::grid_resolution {

using grid::CellEntry;
using grid::Line;

// The parent of an empty position while the children are placed.
inline constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
// The parent of a position whose cell is placed and waits for its
// resolution: taken, yet no position that a cell spanning from another
// one covers.
inline constexpr std::size_t kPendingCell = kAbsent - 1;

// ---- The twins ----------------------------------------------------------------------------

struct GridTwin {
  using Elem = layout::GridElem;
  using Cell = layout::GridCell;
  using HLine = layout::GridHLine;
  using VLine = layout::GridVLine;
  using Header = layout::GridHeader;
  using Footer = layout::GridFooter;
  using OtherCell = model::TableCell;
  using OtherHLine = model::TableHLine;
  using OtherVLine = model::TableVLine;
  using OtherHeader = model::TableHeader;
  using OtherFooter = model::TableFooter;
  static constexpr std::string_view kName = "grid";
  static constexpr std::string_view kOther = "table";
  static constexpr std::string_view kTiming = "grid_to_cellgrid";
};

struct TableTwin {
  using Elem = model::TableElem;
  using Cell = model::TableCell;
  using HLine = model::TableHLine;
  using VLine = model::TableVLine;
  using Header = model::TableHeader;
  using Footer = model::TableFooter;
  using OtherCell = layout::GridCell;
  using OtherHLine = layout::GridHLine;
  using OtherVLine = layout::GridVLine;
  using OtherHeader = layout::GridHeader;
  using OtherFooter = layout::GridFooter;
  static constexpr std::string_view kName = "table";
  static constexpr std::string_view kOther = "grid";
  static constexpr std::string_view kTiming = "table_to_cellgrid";
};

inline HintedString message(std::string text, std::string hint = {}) {
  HintedString out{std::move(text), {}};
  if (!hint.empty()) out.hints.push_back(std::move(hint));
  return out;
}

// ---- Children -----------------------------------------------------------------------------

// Whether content is the body of a new cell where an item is expected: it is
// no element of the family (the others are taken as they are or refused).
template <class Twin>
bool wraps_into_cell(const Content& content) {
  return !(content.is<typename Twin::Header>() || content.is<typename Twin::OtherHeader>() ||
           content.is<typename Twin::Footer>() || content.is<typename Twin::OtherFooter>() ||
           content.is<typename Twin::Cell>() || content.is<typename Twin::OtherCell>() ||
           content.is<typename Twin::HLine>() || content.is<typename Twin::OtherHLine>() ||
           content.is<typename Twin::VLine>() || content.is<typename Twin::OtherVLine>());
}

// The new cell around a body. A freshly built cell's span is detached: it
// takes the body's. The body is given as the record is made: a record made
// empty first would take and drop a hold on the one shared empty content,
// whose count every thread resolving a long table's cells would then
// contend for.
template <class Twin>
Content cell_around(Content body) {
  const Span span = body.span();
  typename Twin::Cell cell{.body = std::move(body)};
  return Content::pack(std::move(cell)).spanned(span);
}

// The fields of a new cell: every one but the body (the first) is the
// same for every cell made around a body. Never freed, so that no
// destruction order matters.
template <class Twin>
const typename Twin::Cell& default_cell_fields() {
  static const typename Twin::Cell* const kCell = new typename Twin::Cell{};
  return *kCell;
}

// A bare child's cell as hashing and nesting see it, without its box. The
// cell's record is fed field by field with the body read where it is: a
// cell made for the purpose would take and drop a hold on every body.
template <class Twin>
utils::Hash128 cell_around_fields_hash(const Content& body) {
  utils::StableHasher fields;
  std::apply([&](const Content&, const auto&... rest) { hash_into(fields, std::tie(body, rest...)); },
             default_cell_fields<Twin>().stored());
  return fields.finish128();
}
template <class Twin>
void hash_cell_around(utils::StableHasher& hasher, const Content& body) {
  Content::hash_fresh(hasher, Twin::Cell::kVtable, cell_around_fields_hash<Twin>(body), body.span());
}
template <class Twin>
std::uint32_t cell_around_depth(const Content& body) {
  // One more than the deepest of the body and the other fields, whose
  // depth is the same for every body.
  static const std::uint32_t kRest = std::apply(
      [](const Content&, const auto&... rest) { return fields_depth(std::tie(rest...)); },
      default_cell_fields<Twin>().stored());
  return 1 + std::max(nesting_depth(body), kRest);
}

template <class Twin>
utils::Expected<ConvertedChild, HintedString> item_from(Content content) {
  // The usual child, a body, is told at once: the names below serve only
  // the messages.
  if (wraps_into_cell<Twin>(content)) return ConvertedChild{GridChildKind::Cell, cell_around<Twin>(std::move(content))};
  const std::string name(Twin::kName);
  const std::string other(Twin::kOther);
  if (content.is<typename Twin::Header>() || content.is<typename Twin::OtherHeader>()) {
    const std::string whose = content.is<typename Twin::Header>() ? name : other;
    return utils::unexpected(message("cannot place a " + whose + " header within another header or footer"));
  }
  if (content.is<typename Twin::Footer>() || content.is<typename Twin::OtherFooter>()) {
    const std::string whose = content.is<typename Twin::Footer>() ? name : other;
    return utils::unexpected(message("cannot place a " + whose + " footer within another footer or header"));
  }
  auto refuse = [&](std::string_view what, std::string_view as) {
    return utils::unexpected(message("cannot use `" + other + "." + std::string(what) + "` as a " + name +
                                         " " + std::string(as),
                                     "use `" + name + "." + std::string(what) + "` instead"));
  };
  if (content.is<typename Twin::OtherCell>()) return refuse("cell", "cell");
  if (content.is<typename Twin::OtherHLine>()) return refuse("hline", "line");
  if (content.is<typename Twin::OtherVLine>()) return refuse("vline", "line");
  if (content.is<typename Twin::HLine>()) return ConvertedChild{GridChildKind::HLine, std::move(content)};
  if (content.is<typename Twin::VLine>()) return ConvertedChild{GridChildKind::VLine, std::move(content)};
  if (content.is<typename Twin::Cell>()) return ConvertedChild{GridChildKind::Cell, std::move(content)};
  return ConvertedChild{GridChildKind::Cell, cell_around<Twin>(std::move(content))};
}

// The table twin's bare children, defined in table_resolve.cpp.
bool table_wraps_into_cell(const Content& content);
Content table_cell_around(const Content& body);
void hash_table_cell_around(utils::StableHasher& hasher, const Content& body);
utils::Hash128 table_cell_around_fields_hash(const Content& body);
std::uint32_t table_cell_around_depth(const Content& body);

template <class Twin>
utils::Expected<ConvertedChild, HintedString> child_from(Content content) {
  if (wraps_into_cell<Twin>(content)) return item_from<Twin>(std::move(content));
  const std::string name(Twin::kName);
  const std::string other(Twin::kOther);
  if (content.is<typename Twin::OtherHeader>()) {
    return utils::unexpected(message("cannot use `" + other + ".header` as a " + name + " header",
                                     "use `" + name + ".header` instead"));
  }
  if (content.is<typename Twin::OtherFooter>()) {
    return utils::unexpected(message("cannot use `" + other + ".footer` as a " + name + " footer",
                                     "use `" + name + ".footer` instead"));
  }
  if (content.is<typename Twin::Header>()) return ConvertedChild{GridChildKind::Header, std::move(content)};
  if (content.is<typename Twin::Footer>()) return ConvertedChild{GridChildKind::Footer, std::move(content)};
  return item_from<Twin>(std::move(content));
}

// ---- Header rows --------------------------------------------------------------------------

// The rows covered by the headers placed so far; ordinary grids never
// allocate (rows 0 to 63 sit in one word).
class RowSet final {
 public:
  bool contains(std::size_t row) const {
    if (row < 64) return (inline_ >> row & 1U) != 0;
    const std::size_t word = row / 64 - 1;
    return word < overflow_.size() && (overflow_[word] >> (row % 64) & 1U) != 0;
  }
  void insert(std::size_t row) {
    if (row < 64) {
      inline_ |= std::uint64_t{1} << row;
      return;
    }
    const std::size_t word = row / 64 - 1;
    if (word >= overflow_.size()) overflow_.resize(word + 1);
    overflow_[word] |= std::uint64_t{1} << (row % 64);
  }

 private:
  std::uint64_t inline_ = 0;
  std::vector<std::uint64_t> overflow_;
};

// ---- The resolver -------------------------------------------------------------------------

struct PendingHLine {
  Span span;
  Line line;
  bool y_automatic = false;
};

struct PendingVLine {
  Span span;
  Line line;
};

struct PlacedFooter {
  Span span;
  std::size_t start = 0;
  std::size_t end = 0;
};

enum class GroupKind : std::uint8_t { Header, Footer };

struct RowGroup {
  GroupKind kind = GroupKind::Header;
  std::uint32_t level = 1;
  std::size_t first_row = 0;
  std::size_t local_auto = 0;
  // Per column, the row where a search of cells giving only `x` resumes.
  std::vector<std::size_t> column_free;
  std::optional<std::pair<std::size_t, std::size_t>> rows;
  std::optional<std::size_t> line_mark;
  std::size_t lines_at_start = 0;
  bool moved_auto = false;
};

// Failures inside a step, reported at the span of the child they concern.
using Step = utils::Expected<void, HintedString>;

// A cell whose position is known and whose resolution waits: the cells of a
// long grid are resolved side by side once they are placed. Its `index` in
// the positions is `kAbsent` for a cell that is resolved only for its errors
// (its position turned out taken).
struct PendingCell {
  Content content;
  std::size_t index = 0;
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t rowspan = 1;
  std::optional<CellKind> kind;
};

// The pending cells resolved by one task: a grid with fewer is resolved in
// order on the calling thread.
inline constexpr std::size_t kPendingCellsPerTask = 128;

inline std::optional<std::size_t> mul(std::size_t a, std::size_t b) {
  std::size_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}
inline std::optional<std::size_t> add(std::size_t a, std::size_t b) {
  std::size_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

template <class Twin>
class Resolver final {
  using Elem = typename Twin::Elem;
  using CellE = typename Twin::Cell;

 public:
  Resolver(const Content& element, Engine& engine, const StyleChain& styles)
      : element_(element), fields_(**element.to_packed<Elem>()), engine_(engine), styles_(styles),
        context_{std::nullopt, &styles} {}

  DiagResult<CellGrid> run() {
    read_values();
    c_ = std::max<std::size_t>(1, columns_.size());
    if (c_ > kMaxGridColumns) {
      return fail(element_.span(), message("too many columns were specified",
                                           "a " + std::string(Twin::kName) + " has at most " +
                                               std::to_string(kMaxGridColumns) + " columns"));
    }
    const std::size_t n = fields_.children.size();
    const std::optional<std::size_t> rounded = add(n, (c_ - n % c_) % c_);
    if (!rounded || *rounded > kMaxGridPositions) {
      return fail(element_.span(), message("too many cells or lines were given"));
    }
    resolved_.reserve(*rounded);
    pending_.reserve(pending_bound());
    for (const auto& child : fields_.children) {
      DiagResult<void> done = process_child(child.content);
      // The cells placed before a failure are resolved first: a failure of
      // theirs comes before it.
      if (done) continue;
      DiagResult<void> resolved = resolve_pending();
      if (!resolved) done = std::move(resolved);
      return traced(DiagResult<CellGrid>(utils::unexpected(std::move(done.error()))));
    }
    DiagResult<void> resolved = resolve_pending();
    if (!resolved) return traced(DiagResult<CellGrid>(utils::unexpected(std::move(resolved.error()))));
    return traced(finish());
  }

 private:
  // How many cells the children place before the empty positions are
  // filled: one a child, and one for each child of a header or a footer.
  std::size_t pending_bound() const {
    std::size_t count = 0;
    for (const auto& child : fields_.children) {
      if (const auto* header = child.content.template to_packed<typename Twin::Header>()) {
        count += (*header)->children.size() + 1;
      } else if (const auto* footer = child.content.template to_packed<typename Twin::Footer>()) {
        count += (*footer)->children.size() + 1;
      } else {
        ++count;
      }
    }
    return count;
  }

  // ---- Reading the element --------------------------------------------------------------

  void read_values() {
    const TrackSizings none;
    columns_ = own_or_styles<Elem>(fields_.columns, styles_, 0, none).sizings;
    rows_ = own_or_styles<Elem>(fields_.rows, styles_, 1, none).sizings;
    column_gutter_ = own_or_styles<Elem>(fields_.column_gutter, styles_, 3, none).sizings;
    row_gutter_ = own_or_styles<Elem>(fields_.row_gutter, styles_, 4, none).sizings;
    fill_ = own_or_styles<Elem>(fields_.fill, styles_, 7, PerCell<std::optional<Paint>>(std::nullopt));
    align_ = own_or_styles<Elem>(fields_.align, styles_, 6, PerCell<Smart<Alignment>>(Smart<Alignment>()));
    inset_ = style_value_over<CellInsets>(fields_.inset, styles_, Elem::kVtable.fields[5]);
    CellStrokes stroke = style_value_over<CellStrokes>(fields_.stroke, styles_, Elem::kVtable.fields[8]);
    // Single and array strokes are made absolute once; what a function
    // gives is made absolute per cell.
    if (const SideStrokes* single = stroke.single()) {
      stroke = CellStrokes(grid::absolute_strokes(*single, styles_));
    } else if (const std::vector<SideStrokes>* items = stroke.items()) {
      std::vector<SideStrokes> absolute;
      absolute.reserve(items->size());
      for (const SideStrokes& item : *items) absolute.push_back(grid::absolute_strokes(item, styles_));
      stroke = CellStrokes::array(std::move(absolute));
    }
    stroke_ = std::move(stroke);
  }

  grid::CellResolver cell_resolver(Engine& engine, grid::CellStrokeShare& strokes) {
    return {engine, context_, styles_, rows_, row_gutter_, fill_, align_, inset_, stroke_, &strokes};
  }

  // ---- Children -----------------------------------------------------------------------

  DiagResult<void> process_child(const Content& child) {
    auto converted = child_from<Twin>(child);
    if (!converted) return fail(child.span(), std::move(converted.error()));
    switch (converted->kind) {
      case GridChildKind::Header: return process_group(converted->content, GroupKind::Header);
      case GridChildKind::Footer: return process_group(converted->content, GroupKind::Footer);
      default: break;
    }
    if (converted->kind == GridChildKind::Cell) any_body_cell_ = true;
    return process_item(std::move(*converted), nullptr);
  }

  DiagResult<void> process_group(const Content& content, GroupKind kind) {
    std::uint32_t level = 1;
    bool repeat = true;
    std::vector<Content> children;
    if (kind == GroupKind::Header) {
      const auto& header = **content.to_packed<typename Twin::Header>();
      repeat = own_or_styles<typename Twin::Header>(header.repeat, styles_, 0, true);
      level = own_or_styles<typename Twin::Header>(header.level, styles_, 1, NonZeroU32{1}).get;
      for (const auto& child : header.children) children.push_back(child.content);
    } else {
      if (footer_) return fail(content.span(), message("cannot have more than one footer"));
      const auto& footer = **content.to_packed<typename Twin::Footer>();
      repeat = own_or_styles<typename Twin::Footer>(footer.repeat, styles_, 0, true);
      for (const auto& child : footer.children) children.push_back(child.content);
    }

    RowGroup group;
    group.kind = kind;
    group.level = level;
    // The group begins at the first empty row from the automatic position
    // (raised to a row start) on.
    std::size_t row = auto_ / c_ + (auto_ % c_ != 0 ? 1 : 0);
    while (!row_empty(row)) ++row;
    group.first_row = row;
    group.local_auto = row * c_;
    group.lines_at_start = hlines_.size();

    for (const Content& child : children) {
      auto converted = item_from<Twin>(child);
      if (!converted) return fail(child.span(), std::move(converted.error()));
      SELVO_CHECK(process_item(std::move(*converted), &group));
    }
    return finish_group(content.span(), group, repeat);
  }

  bool row_empty(std::size_t row) const {
    const std::size_t start = row * c_;
    if (start >= resolved_.size()) return true;
    for (std::size_t i = start; i < start + c_; ++i) {
      if (taken(i)) return false;
    }
    return true;
  }

  DiagResult<void> finish_group(Span span, RowGroup& group, bool repeat) {
    if (!group.rows) {
      // An empty group still takes one row, holding one default cell.
      group.local_auto = group.first_row * c_;
      const std::size_t index = group.first_row * c_;
      grow_to(index + c_);
      if (taken(index)) utils::fault("an empty header's default cell found its position taken");
      pend(PendingCell{default_cell(), index, 0, group.first_row, 1, group_kind(group)});
      group.rows = {group.first_row, group.first_row + 1};
      group.moved_auto = true;
    }
    const auto [start, end] = *group.rows;
    const std::size_t mark = group.line_mark.value_or(hlines_.size());
    for (std::size_t i = group.lines_at_start; i < mark; ++i) {
      if (hlines_[i].y_automatic) hlines_[i].line.index = start;
    }
    if (group.moved_auto) auto_ = end * c_;
    if (group.kind == GroupKind::Footer) {
      footer_ = PlacedFooter{span, start, end};
      footer_repeat_ = repeat;
    } else {
      headers_.push_back({grid::Header{start, end, group.level, false}, repeat});
      for (std::size_t row = start; row < end; ++row) header_rows_.insert(row);
    }
    return {};
  }

  // ---- Items --------------------------------------------------------------------------

  DiagResult<void> process_item(ConvertedChild item, RowGroup* group) {
    std::size_t& automatic = group != nullptr ? group->local_auto : auto_;
    const std::size_t group_start = group != nullptr ? group->first_row * c_ : 0;
    switch (item.kind) {
      case GridChildKind::HLine: return process_hline(item.content, automatic);
      case GridChildKind::VLine: return process_vline(item.content, automatic, group_start);
      case GridChildKind::Cell: return place_cell(std::move(item.content), group);
      default: utils::fault("a header or footer reached the item step");
    }
  }

  SideStroke line_stroke(Element elem, const Settable<SideStroke>& own) const {
    // The line default: a stroke whose every part is unset.
    SideStroke stroke = get_folded_grid_line_stroke(styles_, elem, SideStroke(Stroke<Length>{}));
    if (own.is_set()) stroke = fold(own.get(), stroke);
    if (stroke) *stroke = grid::absolute_stroke(*stroke, styles_);
    return stroke;
  }

  template <class L>
  Line read_line(const L& fields, Element elem) const {
    Line line;
    line.start = own_or_styles<L>(fields.start, styles_, 1, std::uint64_t{0});
    const auto end = own_or_styles<L>(fields.end, styles_, 2, std::optional<NonZeroU64>());
    if (end) line.end = end->get;
    line.stroke = line_stroke(elem, fields.stroke);
    return line;
  }

  DiagResult<void> process_hline(const Content& content, std::size_t& automatic) {
    using L = typename Twin::HLine;
    const auto& fields = **content.to_packed<L>();
    Line line = read_line(fields, L::elem());
    const auto y = own_or_styles<L>(fields.y, styles_, 0, Smart<std::uint64_t>());
    line.index = y.is_auto() ? automatic_row(automatic) : *y.custom();
    const auto position = own_or_styles<L>(fields.position, styles_, 4, OuterVAlignment::Top);
    line.position = position == OuterVAlignment::Bottom ? LinePosition::After : LinePosition::Before;
    if (line.end && *line.end < line.start) {
      return fail(content.span(), message("line cannot end before it starts"));
    }
    hlines_.push_back({content.span(), std::move(line), y.is_auto()});
    return {};
  }

  DiagResult<void> process_vline(const Content& content, std::size_t automatic, std::size_t group_start) {
    using L = typename Twin::VLine;
    const auto& fields = **content.to_packed<L>();
    Line line = read_line(fields, L::elem());
    const auto x = own_or_styles<L>(fields.x, styles_, 0, Smart<std::uint64_t>());
    line.index = x.is_auto() ? (automatic <= group_start ? 0 : (automatic - 1) % c_ + 1) : *x.custom();
    const auto position = own_or_styles<L>(fields.position, styles_, 4, OuterHAlignment::Start);
    const bool rtl = resolve_text_dir(styles_) == Dir::RTL;
    switch (position) {
      case OuterHAlignment::Start: line.position = LinePosition::Before; break;
      case OuterHAlignment::End: line.position = LinePosition::After; break;
      case OuterHAlignment::Left: line.position = rtl ? LinePosition::After : LinePosition::Before; break;
      case OuterHAlignment::Right: line.position = rtl ? LinePosition::Before : LinePosition::After; break;
    }
    if (line.end && *line.end < line.start) {
      return fail(content.span(), message("line cannot end before it starts"));
    }
    vlines_.push_back({content.span(), std::move(line)});
    return {};
  }

  // The row below the last automatically placed cell; rows wholly covered
  // by cells spanning from above are skipped, moving the automatic position
  // past them too.
  std::size_t automatic_row(std::size_t& automatic) const {
    if (automatic % c_ != 0) return automatic / c_ + 1;
    while (automatic + c_ <= resolved_.size() &&
           std::all_of(resolved_.begin() + static_cast<std::ptrdiff_t>(automatic),
                       resolved_.begin() + static_cast<std::ptrdiff_t>(automatic + c_),
                       [](const CellEntry& entry) {
                         const auto* merged = std::get_if<grid::Merged>(&entry);
                         return merged != nullptr && merged->parent != kAbsent &&
                                merged->parent != kPendingCell;
                       })) {
      automatic += c_;
    }
    return automatic / c_;
  }

  // ---- Cells --------------------------------------------------------------------------

  // Defined in grid_resolver_cells.hpp, compiled apart for each twin.
  DiagResult<void> place_cell(Content content, RowGroup* group);

  // Grows the resolved positions with empty ones to cover `size`, rounded
  // up to whole rows.
  void grow_to(std::size_t size) {
    if (size <= resolved_.size()) return;
    const std::size_t rounded = size + (c_ - size % c_) % c_;
    resolved_.resize(rounded, CellEntry(grid::Merged{kAbsent}));
  }

  bool in_footer(std::size_t row) const { return footer_ && row >= footer_->start && row < footer_->end; }

  bool taken(std::size_t index) const {
    const auto* merged = std::get_if<grid::Merged>(&resolved_[index]);
    return merged == nullptr || merged->parent != kAbsent;
  }
  bool occupied(std::size_t index) const { return index < resolved_.size() && taken(index); }

  utils::Expected<std::size_t, HintedString> resolve_cell_position(Smart<std::uint64_t> x, Smart<std::uint64_t> y,
                                                                   std::size_t colspan, std::size_t rowspan,
                                                                   RowGroup* group);

  Step check_conflicts(std::size_t y, std::size_t rowspan) const;

  utils::Expected<std::pair<std::size_t, std::size_t>, HintedString> expand_row_group(const RowGroup& group,
                                                                                      std::size_t y,
                                                                                      std::size_t h) const {
    const std::string_view what = group.kind == GroupKind::Header ? "header" : "footer";
    auto refuse = [&](std::size_t row) {
      return utils::unexpected(message("cell would cause " + std::string(what) + " to expand to non-empty row " +
                                           std::to_string(row),
                                       "try moving its cells to available rows"));
    };
    const std::size_t new_start = group.rows ? std::min(y, group.rows->first) : y;
    if (new_start < group.first_row) return refuse(group.first_row - 1);
    const std::size_t new_end = group.rows ? std::max(y + h, group.rows->second) : y + h;
    auto check = [&](std::size_t from, std::size_t to) -> std::optional<std::size_t> {
      for (std::size_t row = from; row < to; ++row) {
        if (row * c_ >= resolved_.size()) return std::nullopt;
        if (!row_empty(row)) return row;
      }
      return std::nullopt;
    };
    std::optional<std::size_t> taken;
    if (group.rows) {
      taken = check(new_start, group.rows->first);
      if (!taken) taken = check(group.rows->second, new_end);
    } else {
      taken = check(y, y + h);
    }
    if (taken) return refuse(*taken);
    return std::pair{new_start, new_end};
  }

  static CellKind group_kind(const RowGroup& group) {
    if (group.kind == GroupKind::Footer) return CellKind::footer();
    return CellKind::header(NonZeroU32{group.level}, TableHeaderScope::Column);
  }

  static Content default_cell() {
    CellE cell{};
    cell.body = Content::empty();
    return Content::pack(std::move(cell));
  }

  // Takes the position of a placed cell, whose resolution waits.
  void pend(PendingCell cell) {
    if (cell.index != kAbsent) resolved_[cell.index] = CellEntry(grid::Merged{kPendingCell});
    pending_.push_back(std::move(cell));
  }

  // The pending cell's `kind` is the table cell's kind where it has none of
  // its own; grid cells have none.
  DiagResult<grid::Cell> resolve_cell(const grid::CellResolver& resolver, PendingCell& cell) {
    if constexpr (std::is_same_v<Twin, TableTwin>) {
      const Smart<CellKind> given = cell.kind ? Smart<CellKind>(*cell.kind) : Smart<CellKind>();
      return grid::resolve_table_cell(resolver, std::move(cell.content), cell.x, cell.y, cell.rowspan, given);
    } else {
      return grid::resolve_grid_cell(resolver, std::move(cell.content), cell.x, cell.y, cell.rowspan);
    }
  }

  // Resolves the cells in order into their positions, up to the first
  // failure.
  DiagResult<void> resolve_run(std::span<PendingCell> cells, Engine& engine, grid::CellStrokeShare& strokes) {
    const grid::CellResolver resolver = cell_resolver(engine, strokes);
    for (PendingCell& cell : cells) {
      SELVO_TRY(auto resolved, resolve_cell(resolver, cell));
      if (cell.index != kAbsent) resolved_[cell.index] = CellEntry(std::move(resolved));
    }
    return {};
  }

  // Resolves the pending cells; the first failure in their order is the
  // result. A cell's resolution depends on its own fields, its position and
  // the grid's values only, so runs of cells are resolved side by side on
  // the layout's threads where it lends them, each with a sink of its own;
  // the sinks are merged in order up to the run that failed, which stopped
  // at its failing cell, as resolution in order does.
  //
  // The first cell is resolved here, before the runs: the runs then start
  // from the strokes, fill and inset it shared, so that the cells of every
  // run hold the same records rather than a set per run (a long table's
  // thousands of runs made as many, kept as long as the grid). The runs
  // split the cells where they did before, and the first one goes on with
  // the first cell's row fill, so that the fill function is called as often.
  DiagResult<void> resolve_pending() {
    std::vector<PendingCell> cells = std::move(pending_);
    pending_.clear();
    const SharedCellGrid::ForEach for_each = engine_.routines != nullptr ? engine_.routines->for_each : nullptr;
    const std::size_t tasks = (cells.size() + kPendingCellsPerTask - 1) / kPendingCellsPerTask;
    if (tasks < 2 || for_each == nullptr) return resolve_run(cells, engine_, strokes_);
    struct Task {
      Sink sink;
      grid::CellStrokeShare strokes;
      std::optional<DiagList> failure;
    };
    std::vector<Task> runs(tasks);
    {
      // Resolved into the first run's sink and share, as the run would
      // have; the grid's own share stays as it was.
      Task& first = runs.front();
      first.strokes.defaults = strokes_.defaults;
      first.strokes.plain_stroke = strokes_.plain_stroke;
      Engine engine{engine_.routines, engine_.world, engine_.introspector, engine_.traced,
                    utils::TrackedMut<Sink>(first.sink), Route::pass_through(engine_.route.track())};
      DiagResult<void> done = resolve_run(std::span(cells).first(1), engine, first.strokes);
      if (!done) first.failure = std::move(done.error());
    }
    if (!runs.front().failure) {
      for (std::size_t t = 1; t < tasks; ++t) {
        runs[t].strokes = runs.front().strokes;
        runs[t].strokes.row_fill.reset();
      }
      for_each(tasks, [&](std::size_t t) {
        Task& task = runs[t];
        Engine engine{engine_.routines, engine_.world, engine_.introspector, engine_.traced,
                      utils::TrackedMut<Sink>(task.sink), Route::pass_through(engine_.route.track())};
        const std::size_t begin = t == 0 ? 1 : t * kPendingCellsPerTask;
        const std::size_t end = std::min((t + 1) * kPendingCellsPerTask, cells.size());
        DiagResult<void> done = resolve_run(std::span(cells).subspan(begin, end - begin), engine, task.strokes);
        if (!done) task.failure = std::move(done.error());
      });
    }
    for (Task& task : runs) {
      if (!task.sink.introspections().empty() || !task.sink.delayed().empty() || !task.sink.warnings().empty() ||
          !task.sink.values().empty()) {
        engine_.sink.extend(std::move(task.sink));
      }
      if (task.failure) return utils::unexpected(std::move(*task.failure));
    }
    return {};
  }

  // ---- Finishing ----------------------------------------------------------------------

  // Defined in grid_resolver_cells.hpp, compiled apart for each twin.
  DiagResult<CellGrid> finish();

  template <class Pending>
  DiagResult<std::vector<std::vector<Line>>> collect(const std::vector<Pending>& pending, std::size_t count,
                                                     bool has_gutter, bool horizontal) {
    std::vector<std::vector<Line>> out;
    for (const Pending& item : pending) {
      Line line = item.line;
      const std::string at = std::to_string(line.index);
      if (line.index > count) {
        return fail(item.span, message(horizontal ? "cannot place horizontal line at invalid row " + at
                                                  : "cannot place vertical line at invalid column " + at));
      }
      if (line.index == count && line.position == LinePosition::After) {
        return fail(item.span,
                    horizontal
                        ? message("cannot place horizontal line at the 'bottom' position of the bottom border (y = " +
                                      at + ")",
                                  "set the line's position to 'top' or place it at a smaller 'y' index")
                        : message("cannot place vertical line at the 'end' position of the end border (x = " + at +
                                      ")",
                                  "set the line's position to 'start' or place it at a smaller 'x' index"));
      }
      // Without gutter the far side of a track is the near side of the next.
      if (line.position == LinePosition::After && !(has_gutter && line.index + 1 != count)) {
        line.index += 1;
        line.position = LinePosition::Before;
      }
      if (line.index >= out.size()) out.resize(line.index + 1);
      out[line.index].push_back(std::move(line));
    }
    return out;
  }

  DiagResult<std::optional<grid::Repeatable<grid::Footer>>> finalize_headers_and_footer(bool has_gutter,
                                                                                       std::size_t r) {
    std::sort(headers_.begin(), headers_.end(),
              [](const auto& a, const auto& b) { return a.value.start < b.value.start; });
    std::uint32_t bound = 0;
    std::size_t next = footer_ ? footer_->start : r;
    for (auto it = headers_.rbegin(); it != headers_.rend(); ++it) {
      grid::Header& header = it->value;
      if (header.end == next && header.level >= bound) {
        header.short_lived = true;
      } else {
        bound = header.level;
      }
      next = header.start;
    }
    const std::size_t last_track = r == 0 ? 0 : 2 * r - 1;
    if (has_gutter) {
      for (auto& header : headers_) {
        header.value.start *= 2;
        header.value.end = std::min<std::uint64_t>(2 * header.value.end, last_track);
      }
    }
    if (!footer_) return std::optional<grid::Repeatable<grid::Footer>>();
    if (footer_->end != r) return fail(footer_->span, message("footer must end at the last row"));
    grid::Footer footer{footer_->start, footer_->end, 1};
    if (has_gutter) {
      const bool held = !headers_.empty() && headers_.back().value.end == 2 * footer.start;
      footer.start = held ? 2 * footer.start : (footer.start == 0 ? 0 : 2 * footer.start - 1);
      footer.end = footer.end == 0 ? 0 : 2 * footer.end - 1;
    }
    return std::optional(grid::Repeatable<grid::Footer>{footer, footer_repeat_ && any_body_cell_});
  }

  // ---- Errors -------------------------------------------------------------------------

  static utils::Unexpected<DiagList> fail(Span span, HintedString error) {
    SourceDiagnostic diag = SourceDiagnostic::error(span, std::string_view(error.message));
    for (const std::string& hint : error.hints) diag.hint(std::string_view(hint));
    return utils::unexpected(DiagList{std::move(diag)});
  }

  // Errors outside the element (in a per-cell function of another file)
  // name the call of the element.
  template <class T>
  DiagResult<T> traced(DiagResult<T> result) const {
    return with_trace(std::move(result), engine_.world,
                      [] { return TracePoint::call(SharedString(Twin::kName)); }, element_.span());
  }

  const Content& element_;
  const Elem& fields_;
  Engine& engine_;
  const StyleChain& styles_;
  Context context_;

  std::vector<Sizing> columns_;
  std::vector<Sizing> rows_;
  std::vector<Sizing> column_gutter_;
  std::vector<Sizing> row_gutter_;
  PerCell<std::optional<Paint>> fill_;
  PerCell<Smart<Alignment>> align_;
  CellInsets inset_;
  CellStrokes stroke_;
  grid::CellStrokeShare strokes_;
  std::vector<PendingCell> pending_;

  std::size_t c_ = 1;
  // Row-major positions; an empty one holds a reference to no parent.
  std::vector<CellEntry> resolved_;
  std::size_t auto_ = 0;
  // Per column, the first row of the body that the search for a cell with
  // only its column given may still find free.
  std::vector<std::size_t> column_free_;
  std::vector<PendingHLine> hlines_;
  std::vector<PendingVLine> vlines_;
  std::vector<grid::Repeatable<grid::Header>> headers_;
  RowSet header_rows_;
  std::optional<PlacedFooter> footer_;
  bool footer_repeat_ = true;
  bool any_body_cell_ = false;
};

template <class Twin>
DiagResult<CellGrid> resolve(const Content& element, Engine& engine, const StyleChain& styles) {
  if (!element.is<typename Twin::Elem>()) {
    utils::fault("the cell grid resolution was given no " + std::string(Twin::kName));
  }
  auto timing = utils::TimingScope::create(Twin::kTiming);
  return Resolver<Twin>(element, engine, styles).run();
}

template <class Twin>
DiagResult<void> synthesize_grid(Content& content, Engine& engine, const StyleChain& styles) {
  SELVO_TRY(auto grid, resolve<Twin>(content, engine, styles));
  auto shared = std::make_shared<const CellGrid>(std::move(grid));
  // A long table's cells are hashed on the layout's threads where it lends them.
  const SharedCellGrid::ForEach for_each = engine.routines != nullptr ? engine.routines->for_each : nullptr;
  content.to_packed_mut<typename Twin::Elem>()->fields_mut().grid = SharedCellGrid(std::move(shared), for_each);
  return {};
}

}  // namespace selvo::library::grid_resolution
