// Tables: cells reduced to their words, placed with their spans, and
// written either as a plain grid (the template of CSV files) or with merged
// cells (the fit-strategy table template).

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/csv.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "pilvar/emit/table/hints.hpp"
#include "pilvar/text/table.hpp"
#include "writer.hpp"

namespace pilvar::emit::formats::html {

namespace {

// Hostile tables must not turn into unbounded markup: no cell may end past
// this column, and spanned areas and the whole grid are bounded.
constexpr std::uint64_t kMaxColumns = 1000;
// With both spans held to 1000, their product is at most 1,000,000, so multiplying them cannot
// overflow.
constexpr std::uint64_t kMaxSpan = 1000;
constexpr std::uint64_t kMaxCells = 200'000;

// `element` points into the tree given to Writer::table and is not owned. Rows with equal `group`
// stand next to each other, which the count of rows left relies on.
struct Row {
  bool header = false;
  std::uint64_t group = 0;
  const HtmlNode* element = nullptr;
};

// A span attribute: an unsigned decimal with an optional plus sign, 1 when
// it cannot be read, at least 1 and at most `kMaxSpan`.
std::uint64_t span_value(const HtmlNode& cell, std::string_view name) {
  // Examples: "+3" gives 3, "0" gives 1, "5000" gives 1000. "3x" gives 1 because the digits must
  // reach the end, and a number too large for 64 bits gives 1, not the maximum.
  const std::optional<std::string_view> attr = cell.attr(name);
  if (!attr) return 1;
  std::string_view text = core::utf8::trim(*attr);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 1;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 1;
  return std::clamp<std::uint64_t>(value, 1, kMaxSpan);
}

// The sum sticks at the largest value instead of wrapping to a small one, so a later comparison
// with a limit still holds.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// The result of placing. Each cell is stored once, at its top left position, with `rowspan`
// already cut to its row group. `columns` is the furthest column end of any cell, and
// `header_rows` counts header rows from the top only.
struct PlacedTable {
  struct Cell {
    std::string text;
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    std::uint64_t colspan = 1;
    std::uint64_t rowspan = 1;
    bool bold = false;
  };

  std::vector<Cell> cells;  // in placing order
  std::uint64_t rows = 0;
  std::uint64_t columns = 0;
  std::uint64_t header_rows = 0;
  bool too_large = false;
};

// Works in stages: collect the rows, place the cells, give up on oversized tables, find header
// rows and numeric columns, then hand over to the plain grid or to `spanned`. The size checks come
// before the grids are allocated, as those take rows times columns entries.
void Writer::table(const HtmlNode& element, svo::SvoBuf& buf) {
  // Rows and their groups: each section is a group, and so is each run of
  // rows directly in the table.
  std::vector<Row> rows;
  std::optional<std::string> caption;
  // The number goes up before and after each section, so loose rows on either side never share its
  // group. A loose row, a thead of two rows and another loose row get groups 0, 1, 1, 2.
  std::uint64_t group = 0;
  for (const HtmlNode& child : element.children) {
    if (!child.is_element()) continue;
    const std::string_view name = child.name;
    if (name == "tr") {
      rows.push_back({false, group, &child});
    } else if (name == "thead" || name == "tbody" || name == "tfoot") {
      ++group;
      for (const HtmlNode& row : child.children) {
        if (!row.is_element()) continue;
        if (row.name == "tr") {
          rows.push_back({name == "thead", group, &row});
        } else {
          skip(row.name);
        }
      }
      ++group;
    } else if (name == "caption") {
      std::string text = cell_text(child);
      // A later caption replaces an earlier one, and an empty one clears it.
      caption = text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
    } else if (name != "col" && name != "colgroup" && name != "style") {
      skip(name);
    }
  }

  // Rows left in each row's group, this one included.
  std::vector<std::uint64_t> rows_left(rows.size(), 1);
  // Runs from the bottom up, since each count builds on the row below. Groups 0, 1, 1, 2 give 1,
  // 2, 1, 1. With no rows or one row the body does not run.
  for (std::size_t r = rows.size(); r-- > 1;) {
    if (rows[r].group == rows[r - 1].group) rows_left[r - 1] = rows_left[r] + 1;
  }

  PlacedTable placed;
  placed.rows = rows.size();
  std::vector<std::vector<bool>> occupied(rows.size());
  std::uint64_t area = 0;
  for (std::size_t r = 0; r < rows.size() && !placed.too_large; ++r) {
    std::uint64_t column = 0;
    for (const HtmlNode* cell : row_cells(*rows[r].element)) {
      // Positions taken by row spans from above are stepped over. If row 0 holds A with rowspan 2
      // and then B, A also marks column 0 of row 1, so the first cell of row 1 lands in column 1.
      const std::vector<bool>& mine = occupied[r];
      while (column < mine.size() && mine[column]) ++column;
      const std::uint64_t colspan = span_value(*cell, "colspan");
      const std::uint64_t rowspan = std::min(span_value(*cell, "rowspan"), rows_left[r]);
      const std::uint64_t end = column + colspan;
      area = saturating_add(area, colspan * rowspan);
      // Checked before the flags are grown and filled, so the work stays bounded too. A cell of
      // 1000 columns by 200 rows comes to exactly 200,000 and still passes if it is the first. The
      // break leaves this row; the outer loop's condition ends the rest.
      if (end > kMaxColumns || area > kMaxCells) {
        placed.too_large = true;
        break;
      }
      // `k` stays inside `occupied` because `rowspan` was cut to the rows left in the group.
      for (std::uint64_t k = r; k < r + rowspan; ++k) {
        std::vector<bool>& flags = occupied[k];
        if (flags.size() < end) flags.resize(end, false);
        std::fill(flags.begin() + static_cast<std::ptrdiff_t>(column), flags.begin() + static_cast<std::ptrdiff_t>(end),
                  true);
      }
      placed.cells.push_back(PlacedTable::Cell{cell_text(*cell), r, column, colspan, rowspan, rows[r].header || cell->name == "th"});
      placed.columns = std::max(placed.columns, end);
      column = end;
    }
  }
  // The area counts cells, not the gaps between them. One row of 1000 cells and 300 rows of one
  // cell have an area of 1300 but need a grid of 301,000. Here 200,000 / 1000 is 200, and 301 rows
  // exceed it. Dividing avoids a product that could overflow.
  if (!placed.too_large && placed.columns != 0 && placed.rows > kMaxCells / placed.columns) placed.too_large = true;
  if (placed.too_large) {
    skip("table (too large)");
    return;
  }
  // From here on there is at least one row and one column, which the use of rows[0] below relies
  // on.
  if (placed.cells.empty()) return;

  while (placed.header_rows < rows.size() && rows[placed.header_rows].header) ++placed.header_rows;
  if (placed.header_rows == 0) {
    const std::vector<const HtmlNode*> first = row_cells(*rows[0].element);
    // Without a leading thead, a first row made up entirely of th cells is the header. The check
    // for emptiness is needed because all_of is true for an empty row.
    if (!first.empty() && std::all_of(first.begin(), first.end(), [](const HtmlNode* c) { return c->name == "th"; })) {
      placed.header_rows = 1;
    }
  }

  const std::uint64_t body_rows = placed.rows - std::min(placed.rows, placed.header_rows);
  std::vector<pilvar::text::table::Row> numeric_grid(body_rows, pilvar::text::table::Row(placed.columns));
  for (const PlacedTable::Cell& cell : placed.cells) {
    // Header and bold cells stay blank in this grid, so their words do not weigh on whether a
    // column counts as numeric. The text is copied, as the cells are still needed afterwards.
    if (!cell.bold && cell.row >= placed.header_rows) numeric_grid[cell.row - placed.header_rows][cell.column] = cell.text;
  }
  const std::vector<bool> numeric = pilvar::text::table::numeric::numeric_columns(numeric_grid, placed.columns);

  // What stands before the table and is kept with it: the caller's lead
  // (only for a table at the very start) and the caption.
  if (caption) {
    plain += *caption;
    end_plain_line();
  }
  std::optional<svo::Val> lead;
  if (container_depth == 0 && core::utf8::is_blank(buf.markup) && ctx.lead) {
    // The exchange empties the context's lead, so it cannot be taken a second time.
    lead = std::exchange(ctx.lead, std::nullopt);
    lead_used = true;
  }
  std::optional<svo::Val> before;
  if (lead || caption) {
    svo::SvoBuf content;
    if (lead) {
      content.markup += "#block(";
      content.push_val(*lead);
      content.markup += ')';
    }
    if (caption) {
      content.markup += "#strong[";
      content.text(*caption);
      content.markup += ']';
    }
    before = svo::Val::content(std::move(content));
  }

  // The plain grid has room for a single header row and one position per cell, and is used only
  // outside containers; everything else goes to `spanned`.
  const bool merged = placed.header_rows > 1 || container_depth != 0 ||
                      std::any_of(placed.cells.begin(), placed.cells.end(),
                                  [](const PlacedTable::Cell& c) { return c.colspan > 1 || c.rowspan > 1; });
  if (merged) {
    spanned(placed, numeric, std::move(before), buf);
    return;
  }

  std::vector<pilvar::text::table::Row> grid(placed.rows, pilvar::text::table::Row(placed.columns));
  std::set<std::pair<std::uint64_t, std::uint64_t>> bold_body;
  for (PlacedTable::Cell& cell : placed.cells) {
    // Rows are counted from the first body row here, to match the view, which starts after the
    // header.
    if (cell.bold && cell.row >= placed.header_rows) bold_body.emplace(cell.row - placed.header_rows, cell.column);
    // Without spans, each position receives at most one cell; positions without one keep an empty
    // string. The text is moved out, so `placed` must not be read for text after this loop.
    grid[cell.row][cell.column] = std::move(cell.text);
  }
  emit::table::csv::TableView view;
  // The view refers to `grid` without owning it, so `grid` must stay alive and unchanged through
  // the grid_args call.
  view.rows = std::span<const pilvar::text::table::Row>(grid).subspan(placed.header_rows);
  view.numeric = numeric;
  view.columns = placed.columns;
  if (placed.header_rows == 1) view.header = std::span<const std::string>(grid[0]);
  std::vector<svo::Arg> args = emit::table::csv::grid_args(
      view, ctx.options, ctx.lang, plain, [&](std::uint64_t row, std::uint64_t column, std::string_view text) {
        if (bold_body.contains({row, column})) {
          return svo::Val::dict({{"t", svo::Val::str(text)}, {"s", svo::Val::str("bold")}});
        }
        return svo::Val::str(text);
      });
  if (before) args.push_back({"before", std::move(*before)});
  buf.call_void(svo::templates::kPvrCsv, args);
  buf.parbreak();
}

// Writes the table row by row as lists of entries. Column numbers are not written out, so the
// order of the entries and the filled holes are what place each cell.
void Writer::spanned(const PlacedTable& table, const std::vector<bool>& numeric, std::optional<svo::Val> before,
                     svo::SvoBuf& buf) {
  std::uint64_t used_rows = 0;
  // Rows after the last one in which a cell starts are left out, and row spans are cut to match
  // when the covered positions are marked.
  for (const PlacedTable::Cell& cell : table.cells) used_rows = std::max(used_rows, cell.row + 1);
  const std::uint64_t columns = table.columns;
  const std::uint64_t header_rows = std::min(table.header_rows, used_rows);

  std::vector<std::vector<bool>> covered(used_rows, std::vector<bool>(columns, false));
  for (const PlacedTable::Cell& cell : table.cells) {
    for (std::uint64_t r = cell.row; r < std::min(used_rows, cell.row + cell.rowspan); ++r) {
      std::fill_n(covered[r].begin() + static_cast<std::ptrdiff_t>(cell.column), cell.colspan, true);
    }
  }

  // Per row, (column, entry): holes where nothing covers a position, and
  // one dictionary per cell at its top left position.
  std::vector<std::vector<std::pair<std::uint64_t, svo::Val>>> entries(used_rows);
  for (std::uint64_t r = 0; r < used_rows; ++r) {
    for (std::uint64_t c = 0; c < columns; ++c) {
      // If the first row has three cells and the second only one, the second gets empty entries
      // for columns 1 and 2.
      if (!covered[r][c]) entries[r].emplace_back(c, svo::Val::raw("(t: \"\")"));
    }
  }
  std::vector<std::vector<std::optional<std::string>>> sample(used_rows,
                                                              std::vector<std::optional<std::string>>(columns));
  emit::table::Hints hints(columns);
  for (const PlacedTable::Cell& cell : table.cells) {
    std::vector<svo::DictEntry> fields;
    fields.push_back({"t", svo::Val::str(cell.text)});
    if (cell.colspan > 1) fields.push_back({"cs", svo::Val::raw(std::to_string(cell.colspan))});
    if (cell.rowspan > 1) fields.push_back({"rs", svo::Val::raw(std::to_string(cell.rowspan))});
    if (cell.bold) fields.push_back({"b", svo::Val::raw("true")});
    entries[cell.row].emplace_back(cell.column, svo::Val::dict(std::move(fields)));
    // Text spread over several columns cannot be credited to one of them, so wider cells add no
    // hint and leave their sample position unset.
    if (cell.colspan == 1) {
      sample[cell.row][cell.column] = cell.text;
      hints.text(cell.column, cell.text, cell.bold ? emit::table::hints::Style::Bold : emit::table::hints::Style::Plain);
    }
  }
  for (auto& row : entries) {
    // Holes were added before the cells, so each row must be brought into column order.
    std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  for (const PlacedTable::Cell& cell : table.cells) {
    plain += cell.text;
    plain += ' ';
  }

  svo::Val align;
  align.markup += '(';
  // The trailing comma keeps a list of one column an array: (right, ) and not (right), which would
  // be the bare value.
  for (const bool right : numeric) align.markup += right ? "right, " : "auto, ";
  align.markup += ')';

  svo::Val header;
  header.markup += '(';
  // Header entries of all header rows go into one flat list, whereas the body below gets an array
  // per row. The two loops share no row, so no entry is moved out twice.
  for (std::uint64_t r = 0; r < header_rows; ++r) {
    for (auto& [column, entry] : entries[r]) {
      svo::Val::take(std::move(entry), header.markup, header.formulas);
      header.markup += ", ";
    }
  }
  header.markup += ')';

  svo::Val body;
  body.markup += '(';
  for (std::uint64_t r = header_rows; r < used_rows; ++r) {
    std::vector<svo::Val> row;
    row.reserve(entries[r].size());
    for (auto& [column, entry] : entries[r]) row.push_back(std::move(entry));
    svo::Val::take(svo::Val::array(std::move(row)), body.markup, body.formulas);
    body.markup += ", ";
  }
  body.markup += ')';

  // Writes rows `from` up to but not including `to`. A row with "a" in its first column and
  // nothing in its second comes out as (("a", none, ), ), and an empty range as ().
  const auto sample_rows = [&](std::uint64_t from, std::uint64_t to) {
    std::string out = "(";
    for (std::uint64_t r = from; r < to; ++r) {
      out += '(';
      for (const std::optional<std::string>& text : sample[r]) {
        if (text) {
          svo::append_str_lit(out, *text);
        } else {
          out += "none";
        }
        out += ", ";
      }
      out += "), ";
    }
    out += ')';
    return out;
  };

  std::vector<svo::Arg> args;
  args.push_back({"columns", svo::Val::raw(std::to_string(columns))});
  args.push_back({"align", std::move(align)});
  args.push_back({"header", std::move(header)});
  args.push_back({"rows", std::move(body)});
  args.push_back({"hints", emit::table::hints_val(hints)});
  args.push_back({"sample-grid", svo::Val::raw("(head: " + sample_rows(0, header_rows) +
                                               ", rows: " + sample_rows(header_rows, used_rows) + ")")});
  args.push_back({"nested", svo::Val::raw(container_depth != 0 ? "true" : "false")});
  // The same content is called "before" in the plain grid's arguments and "lead" here.
  if (before) args.push_back({"lead", std::move(*before)});
  buf.call_void(svo::templates::kPvrTable, args);
  buf.parbreak();
}

}  // namespace pilvar::emit::formats::html
