#include "selvo/library/layout/grid_resolve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/layout/grid_footer.hpp"
#include "selvo/library/elements/layout/grid_h_line.hpp"
#include "selvo/library/elements/layout/grid_header.hpp"
#include "selvo/library/elements/layout/grid_v_line.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/table_footer.hpp"
#include "selvo/library/elements/model/table_header.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/cell_grid.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/library/visualize/stroke_casts.hpp"
#include "selvo/syntax/source.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library {
namespace grid_resolve_test {

using layout::GridCell;
using layout::GridElem;
using layout::GridFooter;
using layout::GridHeader;
using layout::GridHLine;
using layout::GridVLine;

// ---- Building grids -----------------------------------------------------------------------

Content text(std::string_view body) { return Content::pack(text::TextElem{Str(body)}); }

struct At {
  std::optional<std::uint64_t> x;
  std::optional<std::uint64_t> y;
  std::uint64_t colspan = 1;
  std::uint64_t rowspan = 1;
};

template <class C>
Content cell_of(std::string_view body, At at, std::uint64_t span_number) {
  C cell{};
  cell.body = text(body);
  if (at.x) cell.x.set(Smart<std::uint64_t>(*at.x));
  if (at.y) cell.y.set(Smart<std::uint64_t>(*at.y));
  if (at.colspan != 1) cell.colspan.set(NonZeroU64{at.colspan});
  if (at.rowspan != 1) cell.rowspan.set(NonZeroU64{at.rowspan});
  return Content::pack(std::move(cell)).spanned(testing::span(span_number));
}

// Cells carry their body's text and the span 100 + the first character, so
// that failures name the cell they stand at.
Content cell(std::string_view body, At at = {}) {
  return cell_of<GridCell>(body, at, 100 + static_cast<unsigned char>(body.empty() ? 0 : body[0]));
}

struct LineAt {
  std::optional<std::uint64_t> index;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;
  bool far_side = false;
};

Content hline(LineAt at = {}) {
  GridHLine line{};
  if (at.index) line.y.set(Smart<std::uint64_t>(*at.index));
  if (at.start != 0) line.start.set(at.start);
  if (at.end) line.end.set(std::optional<NonZeroU64>(NonZeroU64{*at.end}));
  if (at.far_side) line.position.set(OuterVAlignment::Bottom);
  return Content::pack(std::move(line)).spanned(testing::span(50));
}

Content vline(LineAt at = {}) {
  GridVLine line{};
  if (at.index) line.x.set(Smart<std::uint64_t>(*at.index));
  if (at.far_side) line.position.set(OuterHAlignment::End);
  return Content::pack(std::move(line)).spanned(testing::span(51));
}

Content header(std::vector<Content> children, std::uint32_t level = 1) {
  GridHeader group{};
  for (Content& child : children) group.children.push_back({std::move(child)});
  if (level != 1) group.level.set(NonZeroU32{level});
  return Content::pack(std::move(group)).spanned(testing::span(60));
}

Content footer(std::vector<Content> children, bool repeat = true) {
  GridFooter group{};
  for (Content& child : children) group.children.push_back({std::move(child)});
  if (!repeat) group.repeat.set(false);
  return Content::pack(std::move(group)).spanned(testing::span(61));
}

std::vector<Sizing> autos(std::size_t count) { return std::vector<Sizing>(count); }

struct GridSpec {
  std::size_t columns = 2;
  std::vector<Sizing> rows;
  // Column gutter of this many points (none when zero).
  double column_gutter = 0;
  double row_gutter = 0;
  std::vector<Content> children;
};

Sizing pt(double points) { return Sizing(Rel::from_length(Length::from_abs(Abs::pt(points)))); }

Content grid(GridSpec spec) {
  GridElem elem{};
  elem.columns.set(TrackSizings{autos(spec.columns)});
  if (!spec.rows.empty()) elem.rows.set(TrackSizings{spec.rows});
  if (spec.column_gutter != 0) elem.column_gutter.set(TrackSizings{{pt(spec.column_gutter)}});
  if (spec.row_gutter != 0) elem.row_gutter.set(TrackSizings{{pt(spec.row_gutter)}});
  for (Content& child : spec.children) elem.children.push_back({std::move(child)});
  // Detached: errors outside the grid would otherwise be traced through a
  // world that knows no source for it.
  return Content::pack(std::move(elem));
}

// ---- Reading the result -------------------------------------------------------------------

std::string body_of(const grid::Cell& cell) {
  const auto* packed = cell.body.to_packed<GridCell>();
  if (packed == nullptr) {
    const auto* table_cell = cell.body.to_packed<model::TableCell>();
    return table_cell == nullptr ? "?" : (*table_cell)->body.plain_text();
  }
  return (*packed)->body.plain_text();
}

// Rows separated by " | "; a cell by its body ("_" for a default cell),
// a covered position by "^" and its parent's index; then the lines, the
// headers and the footer.
std::string dump(const CellGrid& g) {
  std::string out;
  const std::size_t c = g.content_columns();
  for (std::size_t i = 0; i < g.entries.size(); ++i) {
    if (i != 0) out += i % c == 0 ? " | " : " ";
    if (const auto* merged = std::get_if<grid::Merged>(&g.entries[i])) {
      out += "^" + std::to_string(merged->parent);
    } else {
      const std::string body = body_of(std::get<grid::Cell>(g.entries[i]));
      out += body.empty() ? "_" : body;
    }
  }
  auto lines = [&](const char* name, const std::vector<std::vector<grid::Line>>& all) {
    for (const auto& at : all) {
      for (const grid::Line& line : at) {
        out += std::string("; ") + name + " " + std::to_string(line.index) +
               (line.position == LinePosition::After ? " after" : "");
        if (line.start != 0 || line.end) {
          out += " " + std::to_string(line.start) + ".." + (line.end ? std::to_string(*line.end) : "");
        }
      }
    }
  };
  lines("h", g.hlines);
  lines("v", g.vlines);
  for (const auto& h : g.headers) {
    out += "; header " + std::to_string(h.value.start) + ".." + std::to_string(h.value.end) + " L" +
           std::to_string(h.value.level) + (h.repeated ? "" : " once") + (h.value.short_lived ? " short" : "");
  }
  if (g.footer) {
    out += "; footer " + std::to_string(g.footer->value.start) + ".." + std::to_string(g.footer->value.end) +
           (g.footer->repeated ? "" : " once");
  }
  return out;
}

std::string resolve_to_text(const Content& element) {
  testing::TestEngine test;
  const StyleChain chain;
  DiagResult<CellGrid> resolved = element.is<GridElem>() ? grid_to_cellgrid(element, test.engine, chain)
                                                         : table_to_cellgrid(element, test.engine, chain);
  if (!resolved) return testing::describe(resolved);
  return dump(*resolved);
}

struct Case {
  const char* label;
  GridSpec spec;
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(resolve_to_text(grid(c.spec)), c.expected);
  }
}

// ---- Placement ----------------------------------------------------------------------------

TEST(GridResolve, Placement) {
  run({
      {"five cells in two columns fill a sixth default cell",
       {.children = {cell("a"), cell("b"), cell("c"), cell("d"), cell("e")}},
       "a b | c d | e _"},
      {"four auto rows and one cell give eight entries", {.rows = autos(4), .children = {cell("a")}},
       "a _ | _ _ | _ _ | _ _"},
      {"no column sizings give one column", {.columns = 0, .children = {cell("a"), cell("b")}}, "a | b"},
      {"a colspan past the last column",
       {.children = {cell("a", {.x = 1, .colspan = 2})}},
       "cell's colspan would cause it to exceed the available column(s) @ 197 | try placing the cell in another position or reducing its colspan"},
      {"a full-width automatic cell spanning two rows skips both",
       {.children = {cell("a", {.colspan = 2, .rowspan = 2}), cell("b")}},
       "a ^0 | ^0 ^0 | b _"},
      {"x alone takes the first free row of the column and leaves the automatic position",
       {.children = {cell("b", {.x = 1}), cell("c", {.x = 1}), cell("a"), cell("d")}},
       "a b | d c"},
      {"x alone resumes below the cells already placed in its column",
       {.children = {cell("c", {.x = 0, .y = 2}), cell("a", {.x = 0}), cell("b", {.x = 0}), cell("d", {.x = 0}),
                     cell("e", {.x = 1, .y = 0}), cell("f", {.x = 1})}},
       "a e | b f | c _ | d _"},
      {"x alone skips a header placed after earlier searches of the column",
       {.children = {cell("a", {.x = 0}), header({cell("h"), cell("i")}), cell("b", {.x = 0}), cell("c", {.x = 1})}},
       "a c | h i | b _; header 1..2 L1"},
      {"y alone takes the first empty column of the row",
       {.children = {cell("a", {.y = 1}), cell("b", {.y = 1})}},
       "_ _ | a b"},
      {"a full row named by y",
       {.children = {cell("a", {.y = 1}), cell("b", {.y = 1}), cell("c", {.y = 1})}},
       "cell could not be placed in row 1 because it was full @ 199 | try specifying your cells in a different order"},
      {"an invalid column", {.children = {cell("a", {.x = 2})}},
       "cell could not be placed at invalid column 2 @ 197"},
      {"two cells at the same position",
       {.children = {cell("a", {.x = 0, .y = 0}), cell("b", {.x = 0, .y = 0})}},
       "attempted to place a second cell at column 0, row 0 @ 198 | try specifying your cells in a different order"},
      {"a cell where a spanning cell reaches",
       {.children = {cell("a", {.x = 0, .y = 0, .rowspan = 2}), cell("b", {.x = 0, .y = 1})}},
       "attempted to place a second cell at column 0, row 1 @ 198 | try specifying your cells in a different order"},
      {"a spanning cell over a placed one",
       {.children = {cell("b", {.x = 0, .y = 1}), cell("a", {.x = 0, .y = 0, .rowspan = 2})}},
       "cell would span a previously placed cell at column 0, row 1 @ 197 | try specifying your cells in a different order or reducing the cell's rowspan or colspan"},
  });
}

// ---- Headers and footers ------------------------------------------------------------------

TEST(GridResolve, HeadersAndFooters) {
  run({
      {"a header after two cells starts at row 1",
       {.children = {cell("a"), cell("b"), header({cell("h")})}},
       "a b | h _; header 1..2 L1 short"},
      {"a header after three cells skips the partly filled row",
       {.children = {cell("a"), cell("b"), cell("c"), header({cell("h")})}},
       "a b | c _ | h _; header 2..3 L1 short"},
      {"an empty header holds one default cell; automatic cells go below it",
       {.children = {header({}), cell("a")}},
       "_ _ | a _; header 0..1 L1"},
      {"a header placed at row 5 alone; automatic cells skip it",
       {.rows = {}, .children = {header({cell("h", {.y = 5})}), cell("a"), cell("b")}},
       "a b | _ _ | _ _ | _ _ | _ _ | h _; header 5..6 L1 short"},
      {"a cell with y on a header row",
       {.children = {header({cell("h")}), cell("a", {.y = 0})}},
       "cell would conflict with header also spanning row 0 @ 197 | try moving the cell or the header"},
      {"inside the header the same cell is no conflict",
       {.children = {header({cell("h"), cell("a", {.y = 0})})}},
       "h a; header 0..1 L1 short"},
      {"automatic cells after a footer lie past it",
       {.children = {footer({cell("f")}), cell("a")}},
       "footer must end at the last row @ 61"},
      {"a second footer, even after an empty one",
       {.children = {footer({}), footer({cell("f")})}},
       "cannot have more than one footer @ 61"},
      {"a footer with repeat and no body cells does not repeat",
       {.children = {header({cell("h")}), footer({cell("f")})}},
       "h _ | f _; header 0..1 L1 short; footer 1..2 once"},
      {"a body between header and footer: both repeat",
       {.children = {header({cell("h")}), cell("a"), cell("b"), footer({cell("f")})}},
       "h _ | a b | f _; header 0..1 L1; footer 2..3"},
      {"a level-1 header followed by a level-2 header",
       {.children = {header({cell("h")}), header({cell("i")}, 2), cell("a")}},
       "h _ | i _ | a _; header 0..1 L1; header 1..2 L2"},
      {"a level-2 header followed by a level-1 header",
       {.children = {header({cell("h")}, 2), header({cell("i")}), cell("a")}},
       "h _ | i _ | a _; header 0..1 L2 short; header 1..2 L1"},
      {"a header growing up into a taken row",
       {.children = {cell("a"), cell("b"), header({cell("h", {.x = 0, .y = 0})})}},
       "cell would cause header to expand to non-empty row 0 @ 204 | try moving its cells to available rows"},
  });
}

// ---- Lines --------------------------------------------------------------------------------

TEST(GridResolve, Lines) {
  const std::vector<Content> six = {cell("a"), cell("b"), cell("c"), cell("d"), cell("e"), cell("f")};
  auto with = [&](std::vector<Content> extra) {
    std::vector<Content> children = six;
    children.insert(children.end(), extra.begin(), extra.end());
    return children;
  };
  run({
      {"y 3 at the top is the bottom border", {.children = with({hline({.index = 3})})},
       "a b | c d | e f; h 3"},
      {"y 3 at the bottom of the bottom border", {.children = with({hline({.index = 3, .far_side = true})})},
       "cannot place horizontal line at the 'bottom' position of the bottom border (y = 3) @ 50 | set the line's position to 'top' or place it at a smaller 'y' index"},
      {"y 4 is no row", {.children = with({hline({.index = 4})})},
       "cannot place horizontal line at invalid row 4 @ 50"},
      {"the bottom of row 1 is the top of row 2 without gutter",
       {.children = with({hline({.index = 1, .far_side = true})})}, "a b | c d | e f; h 2"},
      {"with row gutter it stays on the far side", {.row_gutter = 2, .children = with({hline({.index = 1, .far_side = true})})},
       "a b | c d | e f; h 1 after"},
      {"with row gutter in a two-row grid it becomes the bottom border",
       {.row_gutter = 2, .children = {cell("a"), cell("b"), cell("c"), cell("d"), hline({.index = 1, .far_side = true})}},
       "a b | c d; h 2"},
      {"an automatic vline after a full row is the end border, an automatic hline row 1",
       {.columns = 3, .children = {cell("a"), cell("b"), cell("c"), vline(), hline()}}, "a b c; h 1; v 3"},
      {"automatic lines first lie at row and column 0", {.children = {hline(), vline(), cell("a")}},
       "a _; h 0; v 0"},
      {"a row covered by spans from above moves the line and the next cell",
       {.children = {cell("a", {.rowspan = 2}), cell("b", {.rowspan = 2}), hline(), cell("c")}},
       "a b | ^0 ^1 | c _; h 2"},
      {"a line ending before it starts", {.children = {hline({.index = 0, .start = 2, .end = 1})}},
       "line cannot end before it starts @ 50"},
      {"start equal to end is accepted", {.children = {cell("a"), hline({.index = 0, .start = 1, .end = 1})}},
       "a _; h 0 1..1"},
      {"an automatic line inside a header moves to the header's start row",
       {.children = {cell("a"), cell("b"), header({hline(), cell("h")})}},
       "a b | h _; h 1; header 1..2 L1 short"},
      {"vline at the end position of the end border",
       {.children = {cell("a"), vline({.index = 2, .far_side = true})}},
       "cannot place vertical line at the 'end' position of the end border (x = 2) @ 51 | set the line's position to 'start' or place it at a smaller 'x' index"},
  });
}

// ---- Gutter -------------------------------------------------------------------------------

TEST(GridResolve, GutterTracks) {
  testing::TestEngine test;
  const StyleChain chain;
  // 3 columns with a column gutter; three rows, the last below "c".
  auto resolved = grid_to_cellgrid(
      grid({.columns = 3, .column_gutter = 1,
            .children = {cell("a", {.colspan = 2}), cell("b"), cell("c", {.rowspan = 2}), cell("d"), cell("e")}}),
      test.engine, chain);
  ASSERT_TRUE(resolved.has_value()) << testing::describe(resolved);
  const CellGrid& g = *resolved;
  EXPECT_TRUE(g.has_gutter);
  ASSERT_EQ(g.cols.size(), 5U);
  EXPECT_TRUE(g.cols[0].is_auto());
  EXPECT_EQ(g.cols[1], pt(1));
  ASSERT_EQ(g.rows.size(), 5U);
  // No row gutter list: a zero relative length between the rows, not auto.
  EXPECT_EQ(g.rows[1], Sizing(Rel::zero()));

  EXPECT_EQ(g.cell(1, 0), nullptr);
  EXPECT_EQ(g.cell(0, 1), nullptr);
  ASSERT_NE(g.cell(2, 2), nullptr);
  EXPECT_EQ(body_of(*g.cell(2, 2)), "d");
  // The gutter between the columns of "a" belongs to it; the one after it
  // does not, since "b" starts at track 4.
  EXPECT_EQ(g.effective_parent_cell_position(1, 0), (grid::TrackPos{0, 0}));
  EXPECT_EQ(g.effective_parent_cell_position(3, 0), std::nullopt);
  EXPECT_EQ(g.parent_cell_position(2, 0), (grid::TrackPos{0, 0}));
  // "c" starts at content row 1 and covers row 2 below it.
  EXPECT_EQ(g.parent_cell_position(0, 4), (grid::TrackPos{0, 2}));
}

TEST(GridResolve, GutterHeadersAndFooter) {
  run({
      {"a header on rows 0 and 1 and a footer on row 2",
       {.row_gutter = 2,
        .children = {header({cell("h"), cell("i"), cell("j"), cell("k")}), footer({cell("f")})}},
       "h i | j k | f _; header 0..4 L1 short; footer 4..5 once"},
      {"a body row between: the footer takes the gutter before it",
       {.row_gutter = 2, .children = {header({cell("h")}), cell("a"), footer({cell("f")})}},
       "h _ | a _ | f _; header 0..2 L1; footer 3..5"},
  });
}

TEST(GridResolve, QueryPreconditionsAreInternalFaults) {
  CellGrid empty = CellGrid::new_internal({{Sizing()}, {}}, {}, {}, {}, {}, std::nullopt, {});
  EXPECT_EQ(empty.rows.size(), 0U);
  EXPECT_THROW((void)empty.cell(0, 0), utils::InternalError);
  EXPECT_THROW((void)empty.parent_cell_position(1, 0), utils::InternalError);
  // Positions past the stored entries name no cell.
  CellGrid sparse = CellGrid::new_internal({{Sizing()}, autos(3)}, {}, {}, {}, {}, std::nullopt, {});
  EXPECT_EQ(sparse.cell(0, 2), nullptr);
  EXPECT_EQ(sparse.parent_cell_position(0, 2), std::nullopt);
  EXPECT_EQ(sparse.effective_parent_cell_position(0, 2), std::nullopt);
}

// Cells that give only their column find their row without walking the
// column from the top each time: a long column of them resolves at once
// (this size took 31 s instead of 2 s when every search started at row 0).
TEST(GridResolve, ColumnOnlyCellsOfALongColumn) {
  // Each search resumes below the last: a walk from the top for every cell
  // would take minutes.
  constexpr std::size_t kCells = 100'000;
  for (const bool in_header : {false, true}) {
    std::vector<Content> cells;
    cells.reserve(kCells);
    for (std::size_t i = 0; i < kCells; ++i) cells.push_back(cell(i + 1 == kCells ? "z" : "a", {.x = 0}));
    GridSpec spec{.columns = 1};
    if (in_header) {
      spec.children.push_back(header(std::move(cells)));
    } else {
      spec.children = std::move(cells);
    }
    testing::TestEngine test;
    DiagResult<CellGrid> resolved = grid_to_cellgrid(grid(std::move(spec)), test.engine, StyleChain());
    ASSERT_TRUE(resolved.has_value()) << testing::describe(resolved);
    ASSERT_EQ(resolved->entries.size(), kCells) << in_header;
    EXPECT_EQ(body_of(std::get<grid::Cell>(resolved->entries.back())), "z") << in_header;
  }
}

// ---- Budgets ------------------------------------------------------------------------------

TEST(GridResolve, Budgets) {
  run({
      {"an explicit row past the budget",
       {.children = {cell("a", {.y = kMaxGridRows})}},
       "cell position too large @ 197 | a grid or table has at most 1048576 rows"},
      {"a rowspan past the budget",
       {.children = {cell("a", {.rowspan = 1'000'000'000})}},
       "cell would span an exceedingly large position @ 197 | try reducing the cell's rowspan or colspan"},
      {"a huge number of columns", {.columns = kMaxGridColumns + 1, .children = {}},
       "too many columns were specified @ 1 | a grid has at most 16384 columns"},
      {"a huge number of rows", {.columns = 10, .rows = autos(kMaxGridPositions / 10 + 1), .children = {}},
       "too many rows were specified @ 1 | a grid has at most 1048576 cells"},
  });
}

// ---- Children -----------------------------------------------------------------------------

TEST(GridResolve, ChildConversions) {
  struct ChildCase {
    const char* label;
    Content content;
    bool table;
    bool item;
    std::string expected;
  };
  auto describe = [](const utils::Expected<ConvertedChild, HintedString>& got) -> std::string {
    if (!got) {
      std::string out = "error: " + got.error().message;
      for (const std::string& hint : got.error().hints) out += " (hint: " + hint + ")";
      return out;
    }
    static constexpr const char* kKinds[] = {"header", "footer", "hline", "vline", "cell"};
    return kKinds[static_cast<int>(got->kind)];
  };
  const ChildCase cases[] = {
      {"a table cell in a grid", cell_of<model::TableCell>("x", {}, 301), false, false,
       "error: cannot use `table.cell` as a grid cell (hint: use `grid.cell` instead)"},
      {"a grid cell in a table", cell("x"), true, false,
       "error: cannot use `grid.cell` as a table cell (hint: use `table.cell` instead)"},
      {"a grid vline in a table", vline(), true, false,
       "error: cannot use `grid.vline` as a table line (hint: use `table.vline` instead)"},
      {"a grid header given to a table", header({}), true, false,
       "error: cannot use `grid.header` as a table header (hint: use `table.header` instead)"},
      {"a grid header inside a table header", header({}), true, true,
       "error: cannot place a grid header within another header or footer"},
      {"a grid footer inside a grid footer", footer({}), false, true,
       "error: cannot place a grid footer within another footer or header"},
      {"a grid header given to a grid", header({}), false, false, "header"},
      {"text becomes a cell", text("t"), true, false, "cell"},
  };
  for (const ChildCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = c.table ? (c.item ? table_item_from(c.content) : table_child_from(c.content))
                       : (c.item ? grid_item_from(c.content) : grid_child_from(c.content));
    EXPECT_EQ(describe(got), c.expected);
  }
  // Wrapped content keeps its span; the new cell carries no kind.
  auto wrapped = table_child_from(text("t").spanned(testing::span(7)));
  ASSERT_TRUE(wrapped.has_value());
  EXPECT_EQ(wrapped->content.span(), testing::span(7));
  EXPECT_TRUE((*wrapped->content.to_packed<model::TableCell>())->kind.is_auto());
}

// Content given as a child is kept as the bare body of its cell, which the
// child stands for: it shows, hashes, compares and nests as the cell that
// giving it makes, in every role.
template <GridChildRole R, class CellE>
void expect_bare_bodies(Content body) {
  using Child = GridChildOf<R>;
  auto kept = grid_child_in_role(R, body);
  ASSERT_TRUE(kept.has_value());
  const Child bare{*kept};
  EXPECT_TRUE(bare.bare());
  EXPECT_TRUE(bare.content.same_box(body));
  CellE fields{};
  fields.body = body;
  const Child cell{Content::pack(std::move(fields)).spanned(body.span())};
  EXPECT_FALSE(cell.bare());
  EXPECT_EQ(utils::hash128(bare), utils::hash128(cell));
  EXPECT_TRUE(bare == cell);
  EXPECT_TRUE(cell == bare);
  EXPECT_EQ(nesting_depth(bare), nesting_depth(cell));
  EXPECT_EQ(nesting_depth(bare), body.depth() + 1);
  const Content shown = bare.shown();
  EXPECT_TRUE(shown.is<CellE>());
  EXPECT_EQ(shown.span(), body.span());
  EXPECT_TRUE(shown == cell.content);
  EXPECT_EQ(field_value(bare).as_content().repr(), cell.content.repr());
  // Another body stands for another cell.
  const Child other{text("other")};
  EXPECT_NE(utils::hash128(bare), utils::hash128(other));
  EXPECT_FALSE(bare == other);
  EXPECT_FALSE(other == cell);
  // A cell of the twin is kept as given.
  auto given = grid_child_in_role(R, cell.content);
  ASSERT_TRUE(given.has_value());
  EXPECT_TRUE(given->same_box(cell.content));
}

TEST(GridResolve, BareBodiesStandForTheirCells) {
  const Content flat = text("t").spanned(testing::span(7));
  const Content deep =
      Content::sequence({text("a"), Content::sequence({text("b"), text("c")})}).spanned(testing::span(8));
  for (const Content& body : {flat, deep}) {
    SCOPED_TRACE(body.repr());
    expect_bare_bodies<GridChildRole::GridChild, GridCell>(body);
    expect_bare_bodies<GridChildRole::GridItem, GridCell>(body);
    expect_bare_bodies<GridChildRole::TableChild, model::TableCell>(body);
    expect_bare_bodies<GridChildRole::TableItem, model::TableCell>(body);
  }
}

// A table of bare bodies hashes as the table of their cells and resolves
// into the same grid.
TEST(GridResolve, TablesOfBareBodies) {
  const auto table_of = [](bool bare) {
    model::TableElem table{};
    table.columns.set(TrackSizings{autos(2)});
    for (std::string_view body : {"a", "b", "c"}) {
      Content content = text(body).spanned(testing::span(200 + static_cast<unsigned char>(body[0])));
      table.children.push_back({bare ? content : table_child_from(content)->content});
    }
    return Content::pack(std::move(table));
  };
  const Content bare = table_of(true);
  const Content cells = table_of(false);
  EXPECT_EQ(utils::hash128(bare), utils::hash128(cells));
  EXPECT_TRUE(bare == cells);
  EXPECT_EQ(bare.depth(), cells.depth());
  EXPECT_EQ(resolve_to_text(bare), resolve_to_text(cells));
  testing::TestEngine test;
  DiagResult<CellGrid> from_bare = table_to_cellgrid(bare, test.engine, StyleChain());
  DiagResult<CellGrid> from_cells = table_to_cellgrid(cells, test.engine, StyleChain());
  ASSERT_TRUE(from_bare.has_value());
  ASSERT_TRUE(from_cells.has_value());
  EXPECT_EQ(utils::hash128(*from_bare), utils::hash128(*from_cells));
  EXPECT_TRUE(*from_bare == *from_cells);
}

// A list of children nests as deep as its value form, the array of the
// cells they show: bare bodies of every depth, cells given as they are,
// a header, and no children at all.
template <GridChildRole R, class CellE, class HeaderE>
void expect_children_depths() {
  using Child = GridChildOf<R>;
  const Content flat = text("t").spanned(testing::span(7));
  const Content deep = Content::sequence(
      {text("a"), Content::sequence({text("b"), Content::sequence({text("c"), text("d")})})});
  CellE cell_fields{};
  cell_fields.body = deep;
  const Content cell = Content::pack(std::move(cell_fields));
  const Content header = Content::pack(HeaderE{});
  struct DepthCase {
    const char* label;
    std::vector<Content> children;
  };
  const std::vector<DepthCase> cases = {
      {"none", {}},
      {"flat bodies", {flat, flat}},
      {"a deep body after a flat one", {flat, deep}},
      {"a cell deeper than the bodies", {flat, cell}},
      {"a header", {header, flat}},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Child> children;
    for (const Content& content : c.children) {
      auto kept = grid_child_in_role(R, content);
      ASSERT_TRUE(kept.has_value());
      children.push_back(Child{*kept});
    }
    const utils::SharedVec<Child> list(std::move(children));
    EXPECT_EQ(nesting_depth(list), field_value(list).depth());
  }
}

TEST(GridResolve, ChildrenNestAsTheirCells) {
  expect_children_depths<GridChildRole::GridChild, GridCell, layout::GridHeader>();
  expect_children_depths<GridChildRole::TableChild, model::TableCell, model::TableHeader>();
}

// ---- Tables -------------------------------------------------------------------------------

TEST(GridResolve, TableCellKinds) {
  model::TableHeader head{};
  head.children = {{cell_of<model::TableCell>("h", {}, 301)}};
  head.level.set(NonZeroU32{2});
  model::TableFooter foot{};
  model::TableElem table{};
  table.columns.set(TrackSizings{autos(2)});
  table.children = {{Content::pack(std::move(head))}, {cell_of<model::TableCell>("a", {}, 303)},
                    {Content::pack(std::move(foot))}};
  testing::TestEngine test;
  const StyleChain chain;
  auto resolved = table_to_cellgrid(Content::pack(std::move(table)), test.engine, chain);
  ASSERT_TRUE(resolved.has_value()) << testing::describe(resolved);
  auto kind_at = [&](std::size_t index) {
    const auto& entry = std::get<grid::Cell>(resolved->entries[index]);
    return (*entry.body.to_packed<model::TableCell>())->kind;
  };
  EXPECT_EQ(kind_at(0), Smart<CellKind>(CellKind::header(NonZeroU32{2}, TableHeaderScope::Column)));
  // The filler of the header row keeps no kind.
  EXPECT_TRUE(kind_at(1).is_auto());
  EXPECT_EQ(kind_at(2), Smart<CellKind>(CellKind::data()));
  // The empty footer's default cell.
  EXPECT_EQ(kind_at(4), Smart<CellKind>(CellKind::footer()));
  // The table's default inset and stroke reach every cell, made absolute.
  const grid::Cell& first = std::get<grid::Cell>(resolved->entries[0]);
  EXPECT_TRUE(first.stroke().left.has_value());
  // Cells drawing the same stroke share it.
  const grid::Cell& third = std::get<grid::Cell>(resolved->entries[2]);
  EXPECT_EQ(first.stroke().left.operator->(), third.stroke().top.operator->());
  const model::TableCell& fields = **first.body.to_packed<model::TableCell>();
  EXPECT_EQ(fields.inset.get(),
            Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>::splat(
                Rel::from_length(Length::from_abs(Abs::pt(5))))));
}

// A default cell takes the set rules' spans unchecked, as no placed cell
// does; a span wider than any grid is kept as the widest its entry holds
// (never wrapped: a colspan of 65,536 or a rowspan of 2^32 would become 0).
TEST(GridResolve, DefaultCellsKeepWideSetRuleSpans) {
  struct Case {
    std::uint64_t colspan;
    std::uint64_t rowspan;
    std::uint64_t kept_colspan;
    std::uint64_t kept_rowspan;
  };
  constexpr std::uint64_t kWidest = 65'535;
  constexpr std::uint64_t kTallest = UINT32_MAX;
  for (const Case& c : std::vector<Case>{{3, 2, 3, 2},
                                         {kWidest, kTallest, kWidest, kTallest},
                                         {kWidest + 1, kTallest + 1, kWidest, kTallest},
                                         {std::uint64_t{1} << 40, std::uint64_t{1} << 40, kWidest, kTallest}}) {
    SCOPED_TRACE(::testing::Message() << c.colspan << "x" << c.rowspan);
    Styles styles;
    model::TableCell::set_colspan(styles, NonZeroU64{c.colspan});
    model::TableCell::set_rowspan(styles, NonZeroU64{c.rowspan});
    const StyleChain chain(styles);
    model::TableElem table{};
    table.columns.set(TrackSizings{autos(2)});
    model::TableCell own = {.body = Content::empty()};
    own.colspan.set(NonZeroU64{1});
    own.rowspan.set(NonZeroU64{1});
    table.children = {{Content::pack(std::move(own))}};
    testing::TestEngine test;
    auto resolved = table_to_cellgrid(Content::pack(std::move(table)), test.engine, chain);
    ASSERT_TRUE(resolved.has_value()) << testing::describe(resolved);
    const auto& placed = std::get<grid::Cell>(resolved->entries[0]);
    EXPECT_EQ(placed.colspan, 1U);
    EXPECT_EQ(placed.rowspan, 1U);
    const auto& filler = std::get<grid::Cell>(resolved->entries[1]);
    EXPECT_EQ(filler.colspan, c.kept_colspan);
    EXPECT_EQ(filler.rowspan, c.kept_rowspan);
  }
}

// The synthesis stores the grid on the element; a failure stores nothing.
TEST(GridResolve, SynthesisStoresTheGrid) {
  testing::TestEngine test;
  const StyleChain chain;
  Content ok = grid({.children = {cell("a")}});
  const Content before = ok;
  ASSERT_TRUE(GridElem::synthesize(ok, test.engine, chain).has_value());
  ASSERT_NE((*ok.to_packed<GridElem>())->grid.get(), nullptr);
  EXPECT_EQ((*ok.to_packed<GridElem>())->grid.get()->entries.size(), 2U);
  EXPECT_EQ((*before.to_packed<GridElem>())->grid.get(), nullptr);

  Content bad = grid({.children = {cell("a", {.x = 5})}});
  EXPECT_FALSE(GridElem::synthesize(bad, test.engine, chain).has_value());
  EXPECT_EQ((*bad.to_packed<GridElem>())->grid.get(), nullptr);
}

// Runs the work in reverse order, as threads might take it.
void backwards(std::size_t count, const std::function<void(std::size_t)>& work) {
  for (std::size_t i = count; i-- > 0;) work(i);
}

TEST(GridResolve, GridHashSharedOutOrNot) {
  // More cells than one run of the hash holds, so that it is shared out.
  constexpr std::size_t kCells = 1000;
  const auto resolve_cells = [](std::size_t changed) {
    std::vector<Content> cells;
    for (std::size_t i = 0; i < kCells; ++i) cells.push_back(cell(i == changed ? "b" : "a"));
    testing::TestEngine test;
    DiagResult<CellGrid> resolved =
        grid_to_cellgrid(grid({.columns = 4, .children = std::move(cells)}), test.engine, StyleChain());
    if (!resolved) throw std::runtime_error(testing::describe(resolved));
    return std::make_shared<const CellGrid>(std::move(*resolved));
  };
  const std::shared_ptr<const CellGrid> plain = resolve_cells(kCells);
  const SharedCellGrid alone(plain);
  const SharedCellGrid shared(plain, &backwards);
  EXPECT_EQ(utils::hash128(alone), utils::hash128(shared));
  EXPECT_EQ(cell_grid_hash(*plain), cell_grid_hash(*plain, &backwards));
  EXPECT_EQ(utils::hash128(*plain), utils::hash128(*resolve_cells(kCells)));
  // A grid differing in one cell of the last run hashes and compares apart.
  const SharedCellGrid other(resolve_cells(kCells - 1), &backwards);
  EXPECT_NE(utils::hash128(alone), utils::hash128(other));
  EXPECT_FALSE(alone == other);
  EXPECT_TRUE(alone == SharedCellGrid(resolve_cells(kCells)));
  // The hash is taken when first asked for: copies asked from several
  // threads at once, before anyone took it, agree with the grid's own.
  const SharedCellGrid fresh(resolve_cells(kCells), &backwards);
  std::vector<SharedCellGrid> copies(4, fresh);
  std::vector<utils::Hash128> seen(copies.size());
  std::vector<std::thread> askers;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    askers.emplace_back([&, i] { seen[i] = utils::hash128(copies[i]); });
  }
  for (std::thread& asker : askers) asker.join();
  for (const utils::Hash128& hash : seen) EXPECT_EQ(hash, utils::hash128(alone));
  EXPECT_EQ(utils::hash128(fresh), utils::hash128(alone));
}

// The cells' shared fills and sides are hashed once per run by their
// address: grids whose cells differ in nothing but the fill or the sides
// of one cell, or in which of two fills two neighbouring cells have, hash
// apart, and a grid of the same cells with their fills and sides made anew
// hashes as before.
TEST(GridResolve, GridHashTellsCellLooksApart) {
  // Three runs of the hash; the changed cells sit inside the second.
  constexpr std::size_t kCells = 700;
  constexpr std::size_t kChanged = 300;
  enum class Fill { None, Red, Blue };
  struct Look {
    std::size_t at;
    Fill fill = Fill::None;
    bool stroked = false;
  };
  const Content body = cell_of<model::TableCell>("a", {}, 300);
  const auto grid_hash = [&](const std::vector<Look>& looks) {
    const auto paint = [](Fill fill) -> std::optional<Paint> {
      if (fill == Fill::None) return std::nullopt;
      return Paint(fill == Fill::Red ? ProcessColor::rgb(1, 0, 0) : ProcessColor::rgb(0, 0, 1));
    };
    // Every cell of the grid shares one fill and one set of sides, as
    // resolution makes them; a changed cell has its own.
    const grid::CellFill plain_fill = paint(Fill::Blue);
    Sides<grid::CellStroke> thin;
    thin.top = grid::CellStroke(utils::make_arc<Stroke<Length>>(
        Stroke<Length>::with_thickness(Length::from_abs(Abs::pt(1)))));
    const grid::CellSides plain_sides(grid::CellSideSet{thin, {}});
    std::vector<grid::CellEntry> entries;
    for (std::size_t i = 0; i < kCells; ++i) {
      grid::Cell cell;
      cell.body = body;
      cell.fill = plain_fill;
      cell.sides = plain_sides;
      for (const Look& look : looks) {
        if (look.at != i) continue;
        if (look.fill != Fill::Blue) cell.fill = paint(look.fill);
        if (look.stroked) cell.sides = grid::CellSides(grid::CellSideSet{thin, Sides<bool>::splat(true)});
      }
      entries.emplace_back(std::move(cell));
    }
    const CellGrid grid = CellGrid::new_internal({autos(5), {}}, {}, {}, {}, {}, std::nullopt, std::move(entries));
    return cell_grid_hash(grid, &backwards);
  };
  const std::vector<std::vector<Look>> variants = {
      {},
      {{kChanged, Fill::Red}},
      {{kChanged, Fill::None}},
      {{kChanged, Fill::Red}, {kChanged + 1, Fill::None}},
      {{kChanged, Fill::None}, {kChanged + 1, Fill::Red}},
      {{kChanged, Fill::Blue, true}},
      {{kChanged + 1, Fill::Blue, true}},
  };
  std::vector<utils::Hash128> hashes;
  for (const std::vector<Look>& looks : variants) {
    hashes.push_back(grid_hash(looks));
    EXPECT_EQ(hashes.back(), grid_hash(looks)) << "variant " << hashes.size() - 1;
  }
  for (std::size_t a = 0; a < hashes.size(); ++a) {
    for (std::size_t b = a + 1; b < hashes.size(); ++b) {
      EXPECT_NE(hashes[a], hashes[b]) << "variants " << a << " and " << b;
    }
  }
}

// What hashing a resolved cell feeds, written out with a write of its own
// for every word (a flag, an index, a number's bits) and every part of a
// color's key: what the record's fields feed one by one, whichever runs
// the hasher is handed them in.
class OneByOne final {
 public:
  void word(std::uint64_t value) { hasher_.write(&value, sizeof value); }
  void flag(bool set) { word(set ? 1 : 0); }
  void number(double value) { word(std::bit_cast<std::uint64_t>(value)); }
  void length(const Length& length) {
    number(length.abs.to_raw());
    number(length.em.get());
  }
  void rel(const Rel& rel) {
    number(rel.rel.get());
    length(rel.abs);
  }
  // Solid RGB paints only, which is what the table below gives.
  void paint(const Paint& paint) {
    ASSERT_NE(paint.color(), nullptr);
    ASSERT_TRUE(paint.color()->is_process());
    const ProcessColor& color = paint.color()->process();
    word(0);  // solid
    word(0);  // a process color
    word(static_cast<std::uint64_t>(ColorVariant::Rgb));
    for (const std::uint8_t part : color.to_vec4_u8()) {
      const std::uint32_t key = part;
      hasher_.write(&key, sizeof key);
    }
  }
  void stroke(const Stroke<Length>& stroke) {
    flag(stroke.paint.has_value());
    if (stroke.paint) paint(*stroke.paint);
    flag(stroke.thickness.has_value());
    if (stroke.thickness) length(*stroke.thickness);
    flag(stroke.cap.has_value());
    if (stroke.cap) word(static_cast<std::uint64_t>(*stroke.cap));
    flag(stroke.join.has_value());
    if (stroke.join) word(static_cast<std::uint64_t>(*stroke.join));
    flag(stroke.dash.has_value());
    if (stroke.dash) {
      flag(stroke.dash->has_value());
      if (*stroke.dash) {
        word((*stroke.dash)->array.size());
        for (const DashLength<Length>& item : (*stroke.dash)->array) {
          word(item.index());
          if (const Length* dash = std::get_if<Length>(&item)) length(*dash);
        }
        length((*stroke.dash)->phase);
      }
    }
    flag(stroke.miter_limit.has_value());
    if (stroke.miter_limit) number(*stroke.miter_limit);
  }
  // An element without label or location, with its field hash.
  void content(const Content& content, utils::Hash128 fields) {
    ASSERT_FALSE(content.location().has_value());
    ASSERT_TRUE(content.box()->lifecycle.overflow().empty());
    word(utils::static_offset(&content.vtable()));
    flag(false);  // no label
    flag(false);  // no location
    word(content.box()->lifecycle.inline_word());
    word(0);  // no lifecycle overflow
    word(static_cast<std::uint64_t>(fields));
    word(static_cast<std::uint64_t>(fields >> 64));
    word(content.span().raw());
  }
  // The fields of a table cell in the record's order. The ones fed as
  // their generic kinds feed (counts, spans, alignment, flags) are handed
  // over as they are.
  void cell_fields(const model::TableCell& cell) {
    content(cell.body, cell.body.field_hash());
    utils::hash_fields(hasher_, cell.x, cell.y, cell.colspan, cell.rowspan);
    flag(cell.inset.is_set());
    if (cell.inset.is_set()) {
      const Smart<Sides<std::optional<Rel>>>& inset = cell.inset.get();
      flag(!inset.is_auto());
      if (!inset.is_auto()) {
        const Sides<std::optional<Rel>>& sides = *inset.custom();
        for (const std::optional<Rel>* side : {&sides.left, &sides.top, &sides.right, &sides.bottom}) {
          flag(side->has_value());
          if (*side) rel(**side);
        }
      }
    }
    hash_into(hasher_, cell.align);
    flag(cell.fill.is_set());
    if (cell.fill.is_set()) {
      const Smart<std::optional<Paint>>& fill = cell.fill.get();
      flag(!fill.is_auto());
      if (!fill.is_auto()) {
        flag(fill.custom()->has_value());
        if (*fill.custom()) paint(**fill.custom());
      }
    }
    flag(cell.stroke.is_set());
    if (cell.stroke.is_set()) {
      const SideStrokes& sides = cell.stroke.get();
      for (const std::optional<SideStroke>* side : {&sides.left, &sides.top, &sides.right, &sides.bottom}) {
        flag(side->has_value());
        if (!*side) continue;
        flag((*side)->has_value());
        if (**side) stroke(***side);
      }
    }
    utils::hash_fields(hasher_, cell.breakable, cell.kind, cell.is_repeated);
  }
  utils::Hash128 finish() const { return hasher_.finish128(); }

 private:
  utils::StableHasher hasher_;
};

utils::Hash128 cell_hash_one_by_one(const Content& cell) {
  OneByOne fields;
  fields.cell_fields(fields_of<model::TableCell>(cell));
  OneByOne whole;
  whole.content(cell, fields.finish());
  return whole.finish();
}

// A table's resolved cells hash as their fields fed one by one: the cells
// sharing the table's stroke, inset and fill, cells with a stroke (every
// property set, a side removed), an inset or a fill of their own, spans,
// and the empty cells that fill the last row (behind "e").
TEST(GridResolve, ResolvedCellsHashAsTheirFieldsOneByOne) {
  const auto red = Paint(ProcessColor::rgb(1, 0, 0));
  const auto blue = Paint(ProcessColor::rgb(0, 0.5f, 1, 0.25f));
  Stroke<Length> thin = Stroke<Length>::with_thickness(Length{Abs::pt(1), Em(0.5)});
  thin.paint = red;
  Stroke<Length> dashed = thin;
  dashed.paint = blue;
  dashed.cap = LineCap::Round;
  dashed.join = LineJoin::Bevel;
  dashed.dash = LengthDashPattern{{DashLength<Length>(Length::from_abs(Abs::pt(2))), LineWidth{}},
                                  Length::from_abs(Abs::pt(1))};
  dashed.miter_limit = 3.5;
  Stroke<Length> solid = thin;
  solid.dash = std::optional<LengthDashPattern>();
  const auto rel = [](double ratio, double pt, double em) { return Rel{Ratio(ratio), Length{Abs::pt(pt), Em(em)}}; };

  model::TableElem table{};
  table.columns.set(TrackSizings{autos(3)});
  table.stroke.set(PerCell<SideStrokes>(SideStrokes::splat(SideStroke(thin))));
  table.inset.set(PerCell<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>::splat(rel(0.25, 2, 1))));
  table.fill.set(PerCell<std::optional<Paint>>(blue));
  const auto body = [](std::string_view text_of) { return model::TableCell{.body = text(text_of)}; };
  model::TableCell own_stroke = body("stroke");
  own_stroke.stroke.set(SideStrokes{SideStroke(dashed), SideStroke(std::nullopt), std::nullopt, SideStroke(solid)});
  model::TableCell own_inset = body("inset");
  own_inset.inset.set(Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>{rel(0, 5, 0), std::nullopt,
                                                                                  rel(0.5, 0, 0), rel(1, -1, 2)}));
  model::TableCell no_fill = body("no fill");
  no_fill.fill.set(Smart<std::optional<Paint>>(std::optional<Paint>()));
  model::TableCell red_fill = body("red");
  red_fill.fill.set(Smart<std::optional<Paint>>(std::optional<Paint>(red)));
  model::TableCell wide = body("wide");
  wide.colspan.set(NonZeroU64{2});
  model::TableCell tall = body("tall");
  tall.rowspan.set(NonZeroU64{2});
  std::vector<model::TableCell> cells = {body("a"), own_stroke, body("b"), own_inset, no_fill, red_fill,
                                         wide,      tall,       body("c"), body("d")};
  // Cells of strokes of their own between cells of the table's: more sets
  // of strokes than a thread keeps the feeds of.
  for (int i = 1; i <= 6; ++i) {
    model::TableCell thick = body("thick");
    thick.stroke.set(SideStrokes::splat(SideStroke(Stroke<Length>::with_thickness(Length::from_abs(Abs::pt(i))))));
    cells.push_back(std::move(thick));
    cells.push_back(body("between"));
  }
  cells.push_back(body("e"));
  utils::SharedVec<TableChild> children;
  for (model::TableCell& cell : cells) children.push_back({Content::pack(std::move(cell))});
  table.children = std::move(children);

  testing::TestEngine test;
  const DiagResult<CellGrid> resolved = table_to_cellgrid(Content::pack(std::move(table)), test.engine, StyleChain());
  ASSERT_TRUE(resolved.has_value()) << testing::describe(resolved);
  std::size_t empty = 0;
  for (std::size_t i = 0; i < resolved->entries.size(); ++i) {
    const auto* cell = std::get_if<grid::Cell>(&resolved->entries[i]);
    if (cell == nullptr) continue;
    if (fields_of<model::TableCell>(cell->body).body == Content::empty()) ++empty;
    EXPECT_EQ(utils::hash128(cell->body), cell_hash_one_by_one(cell->body)) << "entry " << i;
  }
  EXPECT_GT(empty, 0U);
}

}  // namespace grid_resolve_test
}  // namespace selvo::library

namespace selvo::library {
namespace grid_resolve_test {

// The constructors: fields as the set rules read them, then every child
// converted, with all failing children reported together.
TEST(GridResolve, Constructors) {
  auto construct = [](const ElementVtable& elem, std::vector<testing::ArgSpec> args) {
    testing::TestEngine test;
    auto result = Func::element(Element(elem)).call_impl(test.engine, test.context,
                                                         testing::make_args(std::move(args)));
    if (!result.has_value()) return testing::describe(result);
    return result.value().as_content().repr();
  };
  const Value table_cell = Value::from_content(cell_of<model::TableCell>("t", {}, 300));
  const Value grid_cell = Value::from_content(cell("g"));
  EXPECT_EQ(construct(GridElem::kVtable, {{"gutter", testing::int_value(2), 4},
                                          {"", testing::str_value("a"), 5},
                                          {"", grid_cell, 6}}),
            "grid(\n  column-gutter: (auto, auto),\n  row-gutter: (auto, auto),\n"
            "  children: (cell(body: [a]), cell(body: [g])),\n)");
  EXPECT_EQ(construct(GridElem::kVtable, {{"", table_cell, 5}, {"", Value::from_int(1), 6}, {"", table_cell, 7}}),
            "cannot use `table.cell` as a grid cell @ 5 | use `grid.cell` instead ;; "
            "expected content, found integer @ 6 ;; "
            "cannot use `table.cell` as a grid cell @ 7 | use `grid.cell` instead");
  EXPECT_EQ(construct(model::TableElem::kVtable, {{"", grid_cell, 5}}),
            "cannot use `grid.cell` as a table cell @ 5 | use `table.cell` instead");
  // Fields written among or after the cells are found; a failing field is
  // reported rather than failing children, and a name no field has is left
  // over.
  EXPECT_EQ(construct(model::TableElem::kVtable, {{"", testing::str_value("a"), 5},
                                                  {"inset", Value::from_length(Length::from_abs(Abs::pt(2))), 6},
                                                  {"", testing::str_value("b"), 7},
                                                  {"inset", Value::from_length(Length::from_abs(Abs::pt(3))), 8}}),
            "table(\n  inset: 0% + 3pt,\n  children: (cell(body: [a]), cell(body: [b])),\n)");
  EXPECT_EQ(construct(model::TableElem::kVtable, {{"", grid_cell, 5}, {"fill", testing::int_value(1), 6}}),
            "expected color, gradient, tiling, none, array, or function, found integer @ 6");
  EXPECT_EQ(construct(model::TableElem::kVtable, {{"", testing::str_value("a"), 5}, {"colour", testing::int_value(1), 6}}),
            "unexpected argument: colour @ 1006");
}

}  // namespace grid_resolve_test
}  // namespace selvo::library

namespace selvo::library {
namespace grid_resolve_test {

// Where the failing per-cell function below reports its error.
Span& failure_span() {
  static Span span;
  return span;
}

DiagResult<Value> failing_fill(Engine&, const Context&, Args& args) {
  args.take();
  return utils::unexpected(DiagList{SourceDiagnostic::error(failure_span(), std::string_view("no fill"))});
}
constinit const NativeFuncData kFailingFill{
    .call = &failing_fill, .name = "f", .title = "F", .docs = "F.", .path = "f"};

// An error raised outside the grid (in a function of another part of the
// source) names the grid's call; one at a cell of the grid does not.
TEST(GridResolve, ErrorsOutsideTheGridNameIt) {
  const FileId id = FileId::create(syntax::RootedPath(
      syntax::VirtualRoot::project(), syntax::VirtualPath::create("/grid-test/main.sv").value()));
  const syntax::Source source = syntax::Source::create(id, "= Title\n*strong* text");
  testing::TestEngine test;
  test.world.set_source(id, source);
  auto node_at = [&](ByteRange range) { return source.find(Span::from_range(id, range)).value().get().span(); };
  const Span outside = node_at({0, 7});
  const Span element = node_at({8, 16});
  const Span inside = node_at({9, 15});
  failure_span() = outside;

  GridElem with_function{};
  with_function.fill.set(PerCell<std::optional<Paint>>::function(Func(kFailingFill, outside)));
  with_function.children.push_back({cell("a")});
  auto failed = grid_to_cellgrid(Content::pack(std::move(with_function)).spanned(element), test.engine,
                                 StyleChain());
  ASSERT_FALSE(failed.has_value());
  ASSERT_EQ(failed.error()[0].trace.size(), 1U);
  EXPECT_EQ(failed.error()[0].trace[0], (TraceEntry{TracePoint::call(SharedString("grid")), element}));

  GridElem misplaced{};
  misplaced.children.push_back({cell_of<GridCell>("a", {.x = 7}, 2).spanned(inside)});
  auto refused = grid_to_cellgrid(Content::pack(std::move(misplaced)).spanned(element), test.engine, StyleChain());
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error()[0].trace.empty());
}

}  // namespace grid_resolve_test
}  // namespace selvo::library

namespace selvo::library {
namespace grid_resolve_test {

// The row that the fill below fails at (none: it never fails).
std::optional<std::int64_t>& failing_row() {
  static std::optional<std::int64_t> row;
  return row;
}

// Blue on odd rows, none on even ones; every tenth row warns once per cell,
// and the failing row fails.
DiagResult<Value> warning_fill(Engine& engine, const Context&, Args& args) {
  Args taken = args.take();
  const std::int64_t x = taken.items[0].value.v.as_int();
  const std::int64_t y = taken.items[1].value.v.as_int();
  if (failing_row() == y) {
    return utils::unexpected(DiagList{SourceDiagnostic::error(testing::span(41), std::string_view("no fill"))});
  }
  if (y % 10 == 0) {
    const std::string message = "row " + std::to_string(y) + " column " + std::to_string(x);
    engine.sink.warn(SourceDiagnostic::warning(testing::span(42), std::string_view(message)));
  }
  return y % 2 == 1 ? Value::from_color(Color(colors::kBlue)) : Value();
}
constinit const NativeFuncData kWarningFill{
    .call = &warning_fill, .name = "w", .title = "W", .docs = "W.", .path = "w"};

// Runs every work on a thread of its own.
void on_threads(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) threads.emplace_back([&work, i] { work(i); });
  for (std::thread& thread : threads) thread.join();
}

// What a resolution gives: the grid (its hash and dump) or the failure,
// then the warnings in order.
std::string resolve_with(GridSpec spec, SharedCellGrid::ForEach for_each) {
  GridElem elem{};
  elem.columns.set(TrackSizings{autos(spec.columns)});
  elem.fill.set(PerCell<std::optional<Paint>>::function(Func(kWarningFill, testing::span(43))));
  for (Content& child : spec.children) elem.children.push_back({std::move(child)});
  testing::TestEngine test;
  test.routines.for_each = for_each;
  DiagResult<CellGrid> resolved = grid_to_cellgrid(Content::pack(std::move(elem)), test.engine, StyleChain());
  std::string out = resolved ? std::to_string(static_cast<std::uint64_t>(utils::hash128(*resolved))) + " " +
                                 dump(*resolved)
                             : testing::describe(resolved);
  for (const SourceDiagnostic& warning : test.sink.warnings()) out += " ;; " + warning.message.str();
  return out;
}

// The cells of a long grid are resolved in runs side by side: the grid,
// the warnings and the first failure in the order of the children are
// those of a resolution in order, whichever run ends first.
TEST(GridResolve, LongGridsResolveTheirCellsSideBySide) {
  struct SideBySideCase {
    const char* label;
    std::optional<std::int64_t> failing_row;
    // A child placed at this index asks for a column the grid lacks.
    std::optional<std::size_t> misplaced;
    std::string starts;
  };
  const std::vector<SideBySideCase> cases = {
      {"no failure", std::nullopt, std::nullopt, ""},
      {"a failing fill", 150, std::nullopt, "no fill @ 41"},
      // The first cell is resolved before the runs start.
      {"a fill failing at the first cell", 0, std::nullopt, "no fill @ 41"},
      {"a fill failing at the first run's end", 31, std::nullopt, "no fill @ 41"},
      {"a failing fill before a misplaced cell", 150, 900, "no fill @ 41"},
      {"a misplaced cell before a failing fill", 200, 500, "cell could not be placed at invalid column 9"},
  };
  for (const SideBySideCase& c : cases) {
    SCOPED_TRACE(c.label);
    failing_row() = c.failing_row;
    const auto spec = [&] {
      GridSpec spec{.columns = 4};
      for (std::size_t i = 0; i < 1000; ++i) {
        spec.children.push_back(c.misplaced == i ? cell("m", {.x = 9}) : cell(i % 2 == 0 ? "a" : "b"));
      }
      return spec;
    };
    const std::string in_order = resolve_with(spec(), nullptr);
    EXPECT_EQ(in_order.rfind(c.starts, 0), 0U) << in_order;
    EXPECT_EQ(resolve_with(spec(), &backwards), in_order);
    EXPECT_EQ(resolve_with(spec(), &on_threads), in_order);
  }
  failing_row().reset();
}

// The cells of a long table's runs hold the records the first cell made:
// its stroke, and the boxes of its stroke and inset fields. A set of them
// per run was kept as long as the grid.
TEST(GridResolve, LongTableRunsShareTheFirstCellsRecords) {
  constexpr std::size_t kCells = 1000;
  for (const SharedCellGrid::ForEach for_each : {&backwards, &on_threads}) {
    model::TableElem table{};
    table.columns.set(TrackSizings{autos(4)});
    for (std::size_t i = 0; i < kCells; ++i) table.children.push_back({text(i % 2 == 0 ? "a" : "b")});
    testing::TestEngine test;
    test.routines.for_each = for_each;
    auto resolved = table_to_cellgrid(Content::pack(std::move(table)), test.engine, StyleChain());
    ASSERT_TRUE(resolved.has_value()) << testing::describe(resolved);
    const grid::Cell& first = std::get<grid::Cell>(resolved->entries.front());
    const model::TableCell& first_fields = **first.body.to_packed<model::TableCell>();
    ASSERT_TRUE(first.stroke().top.has_value());
    // One cell of the first run, one of the second and the last of all.
    for (const std::size_t index : {std::size_t{1}, std::size_t{200}, kCells - 1}) {
      SCOPED_TRACE(index);
      const grid::Cell& other = std::get<grid::Cell>(resolved->entries[index]);
      const model::TableCell& fields = **other.body.to_packed<model::TableCell>();
      EXPECT_EQ(other.stroke().top.operator->(), first.stroke().top.operator->());
      // And the cells hold one set of sides between them, not one each.
      EXPECT_EQ(&other.stroke(), &first.stroke());
      EXPECT_EQ(&fields.stroke.get(), &first_fields.stroke.get());
      EXPECT_EQ(&fields.inset.get(), &first_fields.inset.get());
    }
  }
}

// A long table's children of the same text share one element, each keeping
// its own span; texts that differ, a labelled text and other content keep
// their own, and a short table keeps all of them as they came.
TEST(GridResolve, ConstructionSharesEqualTextsOfLongTables) {
  const Content labelled = [] {
    Content content = text("a");
    content.set_label(Label(utils::PicoStr::intern("here")));
    return content;
  }();
  const Content strong = [] {
    model::StrongElem elem{};
    elem.body = text("a");
    return Content::pack(std::move(elem));
  }();
  struct ShareCase {
    const char* label;
    std::size_t children;
    // The child at index 2 (between two "a" at 0 and 1); one more "a" at 3.
    Value third;
    bool shares_third;
    bool shares_fourth;
    bool third_labelled = false;
    bool strings = false;
  };
  const std::vector<ShareCase> cases = {
      {"equal texts of a long table", 100, Value::from_content(text("a").spanned(testing::span(12))), true, true},
      {"equal cast strings", 100, Value::from_str(Str("a")), true, true, false, true},
      {"a text among equal cast strings", 100, Value::from_content(text("a").spanned(testing::span(12))), true, true,
       false, true},
      {"a labelled text among equal cast strings", 100, Value::from_content(labelled), false, true, true, true},
      {"another cast string among cast strings", 100, Value::from_str(Str("b")), false, true, false, true},
      {"a cast string among equal texts", 100, Value::from_str(Str("a")), true, true},
      {"another text", 100, Value::from_str(Str("b")), false, true},
      {"a labelled text", 100, Value::from_content(labelled), false, true, true},
      {"other content", 100, Value::from_content(strong), false, true},
      {"a short table", 8, Value::from_content(text("a").spanned(testing::span(12))), false, false},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<testing::ArgSpec> specs;
    for (std::size_t i = 0; i < c.children; ++i) {
      // Spanned texts, as markup makes them; a cast string has no span.
      const std::string body = i < 4 ? "a" : "z" + std::to_string(i);
      Value value = c.strings ? Value::from_str(Str(body)) : Value::from_content(text(body).spanned(testing::span(10 + i)));
      specs.push_back({"", i == 2 ? c.third : std::move(value), 10 + i});
    }
    testing::TestEngine test;
    Args args = testing::make_args(std::move(specs));
    auto made = model::TableElem::construct(test.engine, args);
    ASSERT_TRUE(made.has_value()) << testing::describe(made);
    const auto& children = (*made->to_packed<model::TableElem>())->children;
    ASSERT_EQ(children.size(), c.children);
    for (const std::size_t i : {0, 1, 3}) {
      EXPECT_EQ(children[i].content.span(), c.strings ? Span::detached() : testing::span(10 + i));
    }
    const auto same_box = [&](std::size_t i) { return children[i].content.same_box(children[0].content); };
    EXPECT_EQ(same_box(1), c.children >= 64);
    EXPECT_EQ(same_box(2), c.shares_third);
    EXPECT_EQ(same_box(3), c.shares_fourth);
    // What the children hold is what they were given, with their own spans.
    EXPECT_EQ(children[2].content.label().has_value(), c.third_labelled);
    EXPECT_EQ(children[2].content.span(), c.third.is(Kind::Content) ? c.third.as_content().span() : Span::detached());
    const std::string_view third_text = c.third.is(Kind::Str) ? c.third.as_str().view() : "a";
    if (const auto* packed = children[2].content.to_packed<text::TextElem>()) {
      EXPECT_EQ((*packed)->text.view(), third_text);
    }
  }
}

// A list of children hashes as its length, then each child in turn,
// however many children hold one body: the cells around shared bodies are
// hashed once per walk, keyed by the body's box, kind and span.
TEST(GridResolve, ChildListsHashAsTheirChildrenInTurn) {
  struct ListCase {
    const char* label;
    std::size_t children;
    // Child i is made from i: spans, labels and kinds that a shared body
    // must not carry over to the next child holding it.
    std::function<Content(std::size_t)> child;
  };
  const Content a = text("a");
  const Content b = text("b");
  const Content labelled = [&] {
    Content content = Content(a);
    content.set_label(Label(utils::PicoStr::intern("here")));
    return content;
  }();
  const Content given_cell = cell_of<model::TableCell>("c", {}, 301);
  const std::vector<ListCase> cases = {
      {"one body throughout", 100, [&](std::size_t) { return a; }},
      {"two bodies in turn", 100, [&](std::size_t i) { return i % 2 == 0 ? a : b; }},
      {"one body with spans of its own", 100,
       [&](std::size_t i) { return Content(a).spanned(testing::span(i % 3 == 0 ? 7 : 8)); }},
      {"a labelled copy among the plain ones", 100, [&](std::size_t i) { return i % 5 == 0 ? labelled : a; }},
      {"given cells among bodies", 100, [&](std::size_t i) { return i % 4 == 0 ? given_cell : a; }},
      {"more bodies than slots, some repeated", 3000,
       [&](std::size_t i) { return i % 3 == 0 ? a : text("t" + std::to_string(i)); }},
      {"a short list", 10, [&](std::size_t i) { return i % 2 == 0 ? a : b; }},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<TableChild> table;
    std::vector<GridChild> grid;
    for (std::size_t i = 0; i < c.children; ++i) {
      Content content = c.child(i);
      table.push_back(TableChild{content});
      // A table cell is no body of a grid: the grid's list takes bodies.
      grid.push_back(GridChild{content.is<model::TableCell>() ? b : content});
    }
    const auto one_by_one = [](const auto& children) {
      utils::StableHasher hasher;
      hasher.write_usize(children.size());
      for (const auto& child : children) hash_into(hasher, child);
      return hasher.finish128();
    };
    EXPECT_EQ(utils::hash128(table), one_by_one(table));
    EXPECT_EQ(utils::hash128(grid), one_by_one(grid));
    // The lists the elements hold, shared between copies of their boxes.
    EXPECT_EQ(utils::hash128(utils::SharedVec<TableChild>(table)), one_by_one(table));
    EXPECT_EQ(utils::hash128(utils::SharedVec<GridChild>(grid)), one_by_one(grid));
    EXPECT_NE(utils::hash128(table), utils::hash128(grid));
  }
}

// However many texts a long table's children hold, each child shares the
// element of the first child of its text, and holds its own text.
TEST(GridResolve, ConstructionSharesTextsAmongManyDistinctOnes) {
  struct ManyCase {
    const char* label;
    std::size_t children;
    // Every third child holds one of this many repeated texts; the others a
    // text of their own.
    std::size_t repeated;
    bool strings;
  };
  const std::vector<ManyCase> cases = {
      {"cast strings", 100, 7, true},
      {"cast strings, more distinct than the first table holds", 3000, 7, true},
      {"cast strings, many repeated", 5000, 400, true},
      {"texts, more distinct than the first table holds", 3000, 40, false},
  };
  for (const ManyCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto text_of = [&](std::size_t i) {
      return i % 3 == 0 ? "k" + std::to_string(i / 3 % c.repeated) : "u" + std::to_string(i);
    };
    std::vector<testing::ArgSpec> specs;
    for (std::size_t i = 0; i < c.children; ++i) {
      Value value = c.strings ? Value::from_str(Str(text_of(i))) : Value::from_content(text(text_of(i)));
      specs.push_back({"", std::move(value), 10 + i});
    }
    testing::TestEngine test;
    Args args = testing::make_args(std::move(specs));
    auto made = model::TableElem::construct(test.engine, args);
    ASSERT_TRUE(made.has_value()) << testing::describe(made);
    const auto& children = (*made->to_packed<model::TableElem>())->children;
    ASSERT_EQ(children.size(), c.children);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < c.children; ++i) {
      const auto* packed = children[i].content.to_packed<text::TextElem>();
      if (packed == nullptr || (*packed)->text.view() != text_of(i)) ++wrong;
      // The first child of a text is the one three times its index in the
      // repeated texts, else the child itself.
      const std::size_t first = i % 3 == 0 && i / 3 >= c.repeated ? i / 3 % c.repeated * 3 : i;
      if (!children[i].content.same_box(children[first].content)) ++wrong;
      if (first == i && i > 0 && children[i].content.same_box(children[i - 1].content)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// A long table's children are read as a short one's: every failing child
// reported in order, whichever children share their texts; the fields
// among the cells found; a failing field reported rather than the cells.
TEST(GridResolve, LongConstructionReadsChildrenAsShortOne) {
  struct LongCase {
    const char* label;
    // Positions of the children (of 100, alternating "a" and "b") given
    // an integer instead; fields given after the child at index 50.
    std::vector<std::size_t> integers;
    std::vector<testing::ArgSpec> fields;
    std::string expected;
  };
  const std::vector<LongCase> cases = {
      {"failing children among shared ones", {2, 51, 99}, {},
       "expected content, found integer @ 12 ;; expected content, found integer @ 61 ;; "
       "expected content, found integer @ 109"},
      {"a failing field", {7}, {{"fill", testing::int_value(1), 500}},
       "expected color, gradient, tiling, none, array, or function, found integer @ 500"},
      {"fields among the cells", {}, {{"inset", Value::from_length(Length::from_abs(Abs::pt(2))), 500},
                                      {"inset", Value::from_length(Length::from_abs(Abs::pt(3))), 501}},
       "0% + 3pt"},
      {"a name no field has", {}, {{"colour", testing::int_value(1), 500}}, "unexpected argument: colour @ 1500"},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<testing::ArgSpec> specs;
    for (std::size_t i = 0; i < 100; ++i) {
      const bool integer = std::find(c.integers.begin(), c.integers.end(), i) != c.integers.end();
      Value value = integer ? testing::int_value(1) : testing::str_value(i % 2 == 0 ? "a" : "b");
      specs.push_back({"", std::move(value), 10 + i});
      if (i == 50) specs.insert(specs.end(), c.fields.begin(), c.fields.end());
    }
    testing::TestEngine test;
    auto result = Func::element(Element(model::TableElem::kVtable))
                      .call_impl(test.engine, test.context, testing::make_args(std::move(specs)));
    if (!result.has_value()) {
      EXPECT_EQ(testing::describe(result), c.expected);
      continue;
    }
    const Content made = result.value().as_content();
    const auto& fields = **made.to_packed<model::TableElem>();
    ASSERT_EQ(fields.children.size(), 100u);
    EXPECT_TRUE(fields.children[2].content.same_box(fields.children[0].content));
    EXPECT_TRUE(fields.children[3].content.same_box(fields.children[1].content));
    EXPECT_FALSE(fields.children[1].content.same_box(fields.children[0].content));
    EXPECT_NE(made.repr().find("inset: " + c.expected), std::string::npos) << made.repr().substr(0, 200);
  }
}

}  // namespace grid_resolve_test
}  // namespace selvo::library
