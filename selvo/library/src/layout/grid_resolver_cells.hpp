/*
 * Turns the column, row and spans a cell asks for into a slot of one flat array laid out row by
 * row, where position i means column i % c_ and row i / c_. place_cell gets the slot from
 * resolve_cell_position, checks the spans, queues the content with pend and marks the other slots
 * it covers as merged into it. Cells of a row group search with that group's counters, the rest
 * with the resolver's own. finish comes after the last cell, since it fills the gaps, resolves
 * what is still queued and moves the array into the finished grid.
 */
#pragma once
// The placement of cells and the finishing of the cell grid in the
// resolution of a grid's or a table's children: members of the resolver
// compiled apart from the rest, in grid_resolve_cells.cpp and
// table_resolve_cells.cpp, one twin each.

#include <algorithm>
#include <string>
#include <vector>

#include "grid_resolver.hpp"

namespace selvo::library::grid_resolution {

// Cells must arrive in source order, because a placement depends on the slots and counters left by
// the ones before it. A null group means the cell stands outside a header, footer or other row
// group and is plain data.
template <class Twin>
DiagResult<void> Resolver<Twin>::place_cell(Content content, RowGroup* group) {
  const auto& fields = **content.to_packed<CellE>();
  const grid::CellDefaults& styled = grid::cell_defaults<CellE>(strokes_, styles_);
  // A field set on the cell wins over the styled default. Both spans must be at least 1, as 1 is
  // subtracted from them below.
  const std::uint64_t colspan = (fields.colspan.is_set() ? fields.colspan.get() : styled.colspan).get;
  const std::uint64_t rowspan = (fields.rowspan.is_set() ? fields.rowspan.get() : styled.rowspan).get;
  const auto x = fields.x.is_set() ? fields.x.get() : styled.x;
  const auto y = fields.y.is_set() ? fields.y.get() : styled.y;
  const bool both_auto = x.is_auto() && y.is_auto();
  const Span span = content.span();

  auto placed = resolve_cell_position(x, y, colspan, rowspan, group);
  if (!placed) return fail(span, std::move(placed.error()));
  const std::size_t i = *placed;
  const std::size_t column = i % c_;
  const std::size_t row = i / c_;

  // A cell that is too wide is refused, not moved to the next row. With 4 columns and a cell at
  // column 2, a colspan of 3 exceeds the 2 columns left.
  if (colspan > c_ - column) {
    return fail(span, message("cell's colspan would cause it to exceed the available column(s)",
                              "try placing the cell in another position or reducing its colspan"));
  }
  // The rows a cell may reach are bounded, so a huge rowspan is refused
  // before anything is allocated for it.
  const std::optional<std::size_t> below = mul(c_, rowspan - 1);
  // The last slot is the bottom right corner of the cell. With 3 columns, i = 4 and both spans 2,
  // it is 4 + 3 + 1 = 8. An overflow leaves it empty, which the next check refuses.
  const std::optional<std::size_t> last = below ? add(i, *below + (colspan - 1)) : std::nullopt;
  if (!last || row + rowspan > kMaxGridRows || *last >= kMaxGridPositions) {
    return fail(span, message("cell would span an exceedingly large position",
                              "try reducing the cell's rowspan or colspan"));
  }

  std::optional<CellKind> kind;
  if (group != nullptr) {
    auto rows = expand_row_group(*group, row, rowspan);
    if (!rows) return fail(span, std::move(rows.error()));
    group->rows = *rows;
    const std::size_t& automatic = group->local_auto;
    // Keeps the number of horizontal lines gathered when the group's automatic position first
    // passes the start of its first row. Later cells leave the mark alone.
    if (!group->line_mark && automatic > group->first_row * c_) group->line_mark = hlines_.size();
    if (both_auto) group->moved_auto = true;
    kind = group_kind(*group);
  } else {
    kind = CellKind::data();
  }

  // The array must reach the last slot before the code below tests or writes any slot of the cell.
  grow_to(*last + 1);
  // Only a cell with both x and y given can be sent to an occupied slot, because the other
  // searches skip those.
  if (taken(i)) {
    // The cell is resolved before its position is found taken: a failure
    // of its resolution comes first.
    pend(PendingCell{std::move(content), kAbsent, column, row, rowspan, kind});
    SELVO_CHECK(resolve_pending());
    return fail(span, message("attempted to place a second cell at column " + std::to_string(column) +
                                  ", row " + std::to_string(row),
                              "try specifying your cells in a different order"));
  }
  pend(PendingCell{std::move(content), i, column, row, rowspan, kind});
  for (std::size_t dy = 0; dy < rowspan; ++dy) {
    for (std::size_t dx = 0; dx < colspan; ++dx) {
      // The first slot holds the cell itself. For i = 4, 3 columns and both spans 2, slots 5, 7
      // and 8 are marked as merged into 4.
      if (dx == 0 && dy == 0) continue;
      const std::size_t at = i + dy * c_ + dx;
      if (taken(at)) {
        return fail(span, message("cell would span a previously placed cell at column " +
                                      std::to_string(column + dx) + ", row " + std::to_string(row + dy),
                                  "try specifying your cells in a different order or reducing the "
                                  "cell's rowspan or colspan"));
      }
      resolved_[at] = CellEntry(grid::Merged{i});
    }
  }
  return {};
}

// Four cases: x and y give an exact slot, x alone searches down its column, y alone takes the
// leftmost free slot of its row, and neither continues from the automatic counter. The result is
// only a starting slot: whether the whole span fits is left to place_cell.
template <class Twin>
utils::Expected<std::size_t, HintedString> Resolver<Twin>::resolve_cell_position(
    Smart<std::uint64_t> x, Smart<std::uint64_t> y, std::size_t colspan, std::size_t rowspan, RowGroup* group) {
  const bool in_group = group != nullptr;
  const std::size_t first_row = in_group ? group->first_row : 0;
  const auto too_large = [] { return utils::unexpected(message("cell position too large")); };
  if (y.custom() && *y.custom() >= kMaxGridRows) {
    return utils::unexpected(message("cell position too large",
                                     "a grid or table has at most " + std::to_string(kMaxGridRows) + " rows"));
  }
  if (x.custom()) {
    const std::size_t column = *x.custom();
    if (column >= c_) {
      return utils::unexpected(message("cell could not be placed at invalid column " + std::to_string(column)));
    }
    if (y.custom()) {
      const std::size_t row = *y.custom();
      if (!in_group) {
        SELVO_CHECK(check_conflicts(row, rowspan));
      }
      const auto index = mul(row, c_);
      if (!index) return too_large();
      return *index + column;
    }
    // Down column x from the first row, skipping taken positions, header
    // rows and the footer. A position once unavailable stays so (a
    // group's own rows become header rows only when it ends), so the
    // search resumes where the column's last one ended instead of walking
    // every row above it again.
    std::vector<std::size_t>& free = in_group ? group->column_free : column_free_;
    // New columns start at first_row, while resume rows already stored are kept.
    if (free.size() < c_) free.resize(c_, first_row);
    std::size_t* resume = &free[column];
    std::size_t row = std::max(first_row, *resume);
    while (true) {
      if (row >= kMaxGridRows) return too_large();
      // Jumps past the footer, then goes round again so the row limit is tested on the new row.
      if (in_footer(row)) {
        row = footer_->end;
        continue;
      }
      if (!occupied(row * c_ + column) && !header_rows_.contains(row)) {
        *resume = row;
        return row * c_ + column;
      }
      ++row;
    }
  }
  if (y.custom()) {
    const std::size_t row = *y.custom();
    if (!in_group) {
      SELVO_CHECK(check_conflicts(row, rowspan));
    }
    for (std::size_t k = 0; k < c_; ++k) {
      if (!occupied(row * c_ + k)) return row * c_ + k;
    }
    return utils::unexpected(message("cell could not be placed in row " + std::to_string(row) +
                                         " because it was full",
                                     "try specifying your cells in a different order"));
  }
  // Automatic placement only moves forward.
  std::size_t& automatic = in_group ? group->local_auto : auto_;
  // The search works on a copy, so running out of rows leaves the counter as it was.
  std::size_t o = automatic;
  while (true) {
    if (o / c_ >= kMaxGridRows) return too_large();
    if (occupied(o)) {
      ++o;
    } else if (header_rows_.contains(o / c_)) {
      // Moves to the start of the next row: with 3 columns, position 4 becomes 6. That slot is
      // then tested afresh.
      o = (o / c_ + 1) * c_;
    } else if (in_footer(o / c_)) {
      o = footer_->end * c_;
    } else {
      break;
    }
  }
  // A full-width cell also skips the lower rows it covers: with 3 columns and rowspan 2 the
  // counter moves by 6. A narrower cell moves it by its colspan alone, since free slots may remain
  // beside its lower rows, and the covered ones are skipped as occupied.
  automatic = o + (colspan == c_ ? colspan * rowspan : colspan);
  return o;
}

// Used for cells outside a group whose row is given, as they could land on header or footer rows
// that the searches step around.
template <class Twin>
Step Resolver<Twin>::check_conflicts(std::size_t y, std::size_t rowspan) const {
  // No header or footer lies past the row budget; a larger span fails
  // once the cell is placed.
  const std::size_t end = std::min(y + std::min(rowspan, kMaxGridRows), kMaxGridRows);
  if (!headers_.empty()) {
    for (std::size_t row = y; row < end; ++row) {
      if (header_rows_.contains(row)) {
        return utils::unexpected(message("cell would conflict with header also spanning row " +
                                             std::to_string(row),
                                         "try moving the cell or the header"));
      }
    }
  }
  // Both row ranges exclude their end. A cell on rows 4 and 5 has end 6, so a footer starting at 5
  // and ending at 7 overlaps it, and row 5 is reported.
  if (footer_ && y < footer_->end && footer_->start < end) {
    return utils::unexpected(message("cell would conflict with footer also spanning row " +
                                         std::to_string(std::max(y, footer_->start)),
                                     "try reducing the cell's rowspan or moving the footer"));
  }
  return {};
}

template <class Twin>
DiagResult<CellGrid> Resolver<Twin>::finish() {
  // The product is checked before the resize, so an excessive number of rows fails without
  // allocating its slots.
  const std::optional<std::size_t> wanted = mul(c_, rows_.size());
  if (!wanted || *wanted > kMaxGridPositions) {
    return fail(element_.span(), message("too many rows were specified",
                                         "a " + std::string(Twin::kName) + " has at most " +
                                             std::to_string(kMaxGridPositions) + " cells"));
  }
  // The positions become the entries in place: empty ones get a default
  // cell each.
  resolved_.resize(std::max(resolved_.size(), *wanted), CellEntry(grid::Merged{kAbsent}));
  for (std::size_t p = 0; p < resolved_.size(); ++p) {
    const auto* merged = std::get_if<grid::Merged>(&resolved_[p]);
    // A merged entry with no parent is an empty slot. One with a real parent is covered by a
    // spanning cell and must not get a default cell.
    if (merged == nullptr || merged->parent != kAbsent) continue;
    pend(PendingCell{default_cell(), p, p % c_, p / c_, 1, std::nullopt});
  }
  // The default cells just queued have to be resolved before the entries are moved out.
  SELVO_CHECK(resolve_pending());
  std::vector<CellEntry> entries = std::move(resolved_);
  // The row count comes from the entries, not from rows_, because cells may have extended the
  // grid. The horizontal lines, the headers and the footer are settled against this final count.
  const std::size_t r = entries.size() / c_;
  const bool has_gutter = !column_gutter_.empty() || !row_gutter_.empty();

  SELVO_TRY(auto hlines, collect(hlines_, r, has_gutter, true));
  SELVO_TRY(auto vlines, collect(vlines_, c_, has_gutter, false));
  SELVO_TRY(auto footer, finalize_headers_and_footer(has_gutter, r));

  return CellGrid::new_internal({columns_, rows_}, {column_gutter_, row_gutter_}, std::move(vlines),
                                std::move(hlines), std::move(headers_), std::move(footer), std::move(entries));
}

}  // namespace selvo::library::grid_resolution
