// Matrices, vectors and case distinctions: their cells become one table
// item, enclosed in the element's delimiters.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "selvo/library/elements/math/cases_elem.hpp"
#include "selvo/library/elements/math/mat_elem.hpp"
#include "selvo/library/elements/math/vec_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"

namespace selvo::library::math::ir {
namespace {

// Gap between rows when neither the element nor the styles give one. Matrices, vectors and case
// distinctions share it.
const Rel kTwoTenthsEm{Ratio::zero(), Length::from_em(Em(0.2))};
// Fallback for the gap between matrix columns only.
const Rel kHalfEm{Ratio::zero(), Length::from_em(Em(0.5))};

// Only the length part becomes absolute here. The ratio is passed on as it is.
RelAbs resolve_gap(const Rel& gap, const StyleChain& styles) {
  return RelAbs{gap.rel, resolve_size_abs(gap, styles)};
}

// 0 left, 1 centre, 2 right in the text direction in force.
std::uint8_t settle_align(HAlignment align, const StyleChain& styles) {
  return static_cast<std::uint8_t>(resolve(align, resolve_text_dir(styles)));
}

// Every length of the stroke made absolute (as a length without an em
// part), so that the layouter draws the lines at the matrix's font size.
Stroke<Length> absolute_stroke(const Stroke<Length>& stroke, Abs font_size) {
  // Resolving against the font size fixes the em parts. Fields left unset in the stroke stay unset
  // in the result.
  const Stroke<Abs> fixed = resolve(stroke, font_size);
  Stroke<Length> out;
  out.paint = fixed.paint;
  if (fixed.thickness) out.thickness = Length::from_abs(*fixed.thickness);
  out.cap = fixed.cap;
  out.join = fixed.join;
  // The dash has two layers: the outer one tells whether a dash was given, and the inner one may
  // still be empty. An empty inner value is carried over as such, so it stays distinct from a dash
  // never given.
  if (fixed.dash) {
    std::optional<LengthDashPattern> pattern;
    if (*fixed.dash) {
      pattern.emplace();
      pattern->phase = Length::from_abs((*fixed.dash)->phase);
      for (const DashLength<Abs>& entry : (*fixed.dash)->array) {
        if (const Abs* length = std::get_if<Abs>(&entry)) {
          pattern->array.emplace_back(Length::from_abs(*length));
        } else {
          // A dash as long as the line is thick stays symbolic instead of becoming a fixed length.
          pattern->array.emplace_back(LineWidth{});
        }
      }
    }
    out.dash = std::move(pattern);
  }
  out.miter_limit = fixed.miter_limit;
  return out;
}

// Whether a line after `offset` (negative: counted from the end) lies in a
// grid of `count` rows or columns. The magnitude is taken without negating
// the offset, which the most negative offset would overflow.
bool offset_in_range(std::int64_t offset, std::size_t count) {
  // For -3 this gives -(-2) + 1 = 3. For the most negative value the sum inside the parentheses is
  // negated without overflow and the last 1 is added unsigned, giving 2^63.
  const std::uint64_t magnitude =
      offset < 0 ? static_cast<std::uint64_t>(-(offset + 1)) + 1 : static_cast<std::uint64_t>(offset);
  // An offset equal to the count is accepted: with 3 rows, 3 and -3 pass while 4 is refused. Zero
  // passes even in an empty grid.
  return magnitude <= count;
}

DiagResult<void> check_offsets(const AugmentOffsets& offsets, std::size_t count, std::string_view kind,
                               std::string_view unit, Span span) {
  // Stops at the first offset out of range, so one call reports at most one error.
  for (const std::int64_t offset : offsets.items()) {
    if (offset_in_range(offset, count)) continue;
    return utils::unexpected(DiagList{SourceDiagnostic::error(
        span, SharedString("cannot draw a " + std::string(kind) + " line at offset " + std::to_string(offset) +
                           " in a matrix with " + std::to_string(count) + " " + std::string(unit)))});
  }
  return {};
}

// The grid of a vector or case distinction: one row per child, the child
// its only cell, and no column gap.
CellGrid column_grid(const std::vector<Content>& children, Span span, std::uint8_t align,
                     std::uint8_t alternation, RelAbs row_gap, std::string_view name) {
  // The grid holds pointers to the children, not copies, so the vector must stay alive and
  // unchanged until the cells are resolved.
  CellGrid grid;
  grid.rows.reserve(children.size());
  for (const Content& child : children) grid.rows.push_back({&child});
  grid.span = span;
  grid.align = align;
  grid.alternation = alternation;
  grid.row_gap = row_gap;
  grid.name = name;
  return grid;
}

DiagResult<void> enclose_cells(ResolveContext& context, const StyleChain& styles, CellGrid grid,
                         const Delimiter& open, const Delimiter& close) {
  // Read before the grid is moved from in the next call.
  const Span span = grid.span;
  // The cells are resolved ahead of the delimiters, so an error in a cell returns before any
  // delimiter is looked up.
  SELVO_TRY(MathItem table, resolve_cells(context, styles, std::move(grid)));
  return resolve_delimited(context, styles, std::move(table), open.c, close.c, span);
}

}  // namespace

DiagResult<void> resolve_delimited(ResolveContext& context, const StyleChain& styles, MathItem body,
                                   std::optional<char32_t> open, std::optional<char32_t> close, Span span) {
  // The delimiters reach 110% of the body's height; their horizontal flag
  // stays as symbol resolution left it.
  const StretchRequest request = direct_request(1.1, 0.1);
  // An absent delimiter leaves its side of the three-part item empty. Both sides are resolved
  // before anything is pushed, so an error in either adds no half-built item.
  std::optional<MathItem> open_item;
  if (open) {
    SELVO_TRY(MathItem item, resolve_char(context, *open, span, styles));
    request_vertical(item, request, false);
    open_item = std::move(item);
  }
  std::optional<MathItem> close_item;
  if (close) {
    SELVO_TRY(MathItem item, resolve_char(context, *close, span, styles));
    request_vertical(item, request, false);
    close_item = std::move(item);
  }
  context.items.push_back(
      new_three_part_item(std::move(open_item), std::move(close_item), std::move(body), false, styles, span));
  return {};
}

DiagResult<void> resolve_mat(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& mat = fields_of<MatElem>(elem);
  const std::size_t rows = mat.rows.size();
  // The first row sets the column count against which vertical line offsets are checked. An empty
  // matrix has 0 columns, so any vertical offset but 0 is refused.
  const std::size_t columns = mat.rows.empty() ? 0 : mat.rows.front().size();

  std::optional<Augment> augment = get_mat_augment(styles);
  // The element's own augment is folded with the one from the styles, so both can contribute
  // instead of one replacing the other outright.
  if (mat.augment.is_set()) augment = fold(mat.augment.get(), augment);
  if (augment) {
    // Only a custom stroke is rewritten. A stroke left automatic stays automatic.
    if (const std::optional<Stroke<Length>>& stroke = augment->stroke.custom()) {
      augment->stroke = absolute_stroke(*stroke, resolve_font_size(styles));
    }
    // Offsets are checked before any cell is resolved, rows first. If both directions are out of
    // range, only the horizontal error is returned.
    SELVO_CHECK(check_offsets(augment->hline, rows, "horizontal", "rows", elem.span()));
    SELVO_CHECK(check_offsets(augment->vline, columns, "vertical", "columns", elem.span()));
  }

  CellGrid grid;
  grid.span = elem.span();
  grid.align = settle_align(own_or_styles<MatElem>(mat.align, styles, MatElem::kAlign, HAlignment::Center), styles);
  grid.alternation = 2;
  grid.augment = std::move(augment);
  grid.column_gap = resolve_gap(own_or_styles<MatElem>(mat.column_gap, styles, MatElem::kColumnGap, kHalfEm), styles);
  grid.row_gap = resolve_gap(own_or_styles<MatElem>(mat.row_gap, styles, MatElem::kRowGap, kTwoTenthsEm), styles);
  grid.name = "cells";
  grid.rows.reserve(rows);
  for (const std::vector<Content>& row : mat.rows) {
    // Each grid row points at the cells inside the element, which must outlive the enclose_cells
    // call below.
    std::vector<const Content*>& cells = grid.rows.emplace_back();
    for (const Content& cell : row) cells.push_back(&cell);
  }
  // Round brackets apply when neither the element nor the styles name a pair.
  const DelimiterPair delim = own_or_styles<MatElem>(mat.delim, styles, MatElem::kDelim,
                                                     DelimiterPair{Delimiter{U'('}, Delimiter{U')'}});
  return enclose_cells(context, styles, std::move(grid), delim.open, delim.close);
}

// A vector is a one-column grid with the same default row gap and brackets as a matrix. It has no
// augment lines, so there are no offsets to check.
DiagResult<void> resolve_vec(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& vec = fields_of<VecElem>(elem);
  const HAlignment align = own_or_styles<VecElem>(vec.align, styles, VecElem::kAlign, HAlignment::Center);
  const Rel gap = own_or_styles<VecElem>(vec.gap, styles, VecElem::kGap, kTwoTenthsEm);
  CellGrid grid = column_grid(vec.children, elem.span(), settle_align(align, styles), 2,
                              resolve_gap(gap, styles), "elements");
  const DelimiterPair delim = own_or_styles<VecElem>(vec.delim, styles, VecElem::kDelim,
                                                     DelimiterPair{Delimiter{U'('}, Delimiter{U')'}});
  return enclose_cells(context, styles, std::move(grid), delim.open, delim.close);
}

DiagResult<void> resolve_cases(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& cases = fields_of<CasesElem>(elem);
  // Branches stay at the left whatever the text direction.
  const Rel gap = own_or_styles<CasesElem>(cases.gap, styles, CasesElem::kGap, kTwoTenthsEm);
  // The alignment is the literal 0 instead of a settle_align result, which is what makes it
  // independent of the text direction.
  CellGrid grid = column_grid(cases.children, elem.span(), 0, 0, resolve_gap(gap, styles), "branches");
  const DelimiterPair delim = own_or_styles<CasesElem>(cases.delim, styles, CasesElem::kDelim,
                                                       DelimiterPair{Delimiter{U'{'}, Delimiter{U'}'}});
  const bool reverse = own_or_styles<CasesElem>(cases.reverse, styles, CasesElem::kReverse, false);
  // Only one side is drawn. The default pair gives "{" on the left, or "}" on the right when
  // reversed; the default Delimiter fills the other side.
  return enclose_cells(context, styles, std::move(grid), reverse ? Delimiter{} : delim.open,
                 reverse ? delim.close : Delimiter{});
}

}  // namespace selvo::library::math::ir
