// The grid layouter against golden dumps: tables and grids laid out
// through the flow with the paged rules in force, every row frame, fill and
// line shown.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "grid/grid_fixture.hpp"

namespace selvo::layout::testing::grid_tests {
namespace grid_golden_test {

// ---- Golden cases ----------------------------------------------------------------------------

TEST(GridGolden, ColumnsAndRows) {
  Paged paged;
  // A block reads name:height:width, so the first table has columns of max(30, 40) = 40pt and
  // max(50, 20) = 50pt. In 120pt the fixed 30pt leave 90pt, shared as 30pt and 60pt. Under the
  // 100pt spanning cell, the auto column has 20pt of its own and its neighbour 30pt; the missing
  // 50pt bring it to 70pt. The fractional rows share 140 - 20 = 120pt as 30pt and 90pt. A case
  // that names no width or heights gets 200pt and one region of 500pt.
  const std::vector<Case> cases = {
      {"two auto columns as wide as their widest cells, rows as tall as their tallest",
       table({.columns = {kAuto, kAuto}, .children = cells({"a:10:30", "b:10:50", "c:20:40", "d:10:20"})})},
      {"a 30pt column, then 1fr and 2fr share the 90pt left",
       table({.columns = {fixed(30), fr(1), fr(2)}, .children = cells({"a:10:5", "b:10:5", "c:10:5"})}), 120},
      {"three auto columns of 80pt in 150pt all become 50pt",
       table({.columns = {kAuto, kAuto, kAuto}, .children = cells({"a:10:80", "b:10:80", "c:10:80"})}), 150},
      {"an auto column of 40pt beside one of 200pt in 100pt: 40pt and 60pt",
       table({.columns = {kAuto, kAuto}, .children = cells({"a:10:40", "b:10:200"})}), 100},
      {"a cell spanning an auto and a 30pt column widens the auto column by what is missing",
       table({.columns = {kAuto, fixed(30)},
              .children = {cell(blk("w:10:100"), {.colspan = 2}), cell(blk("a:10:20")), cell(blk("b:10:20"))}})},
      {"relative columns wider than the region: the others get nothing",
       table({.columns = {fixed(150), kAuto, fr(1)}, .children = cells({"a:10:5", "b:10:5", "c:10:5"})}), 100},
      {"a fractional row takes its share of the free height: the region frame is full",
       table({.columns = {kAuto}, .rows = {fixed(20), fr(1), fr(3)}, .children = cells({"a:20:10", "b:5:10", "c:5:10"})}),
       100, {140}},
      {"a grid without rows: one frame of no height", table({.columns = {fixed(40), fixed(30)}})},
      {"a cell spanning every fractional column widens no auto column",
       table({.columns = {kAuto, fr(1)}, .children = {cell(blk("w:10:150"), {.colspan = 2}), cell(blk("a:10:20")),
                                                       cell(blk("b:10:20"))}}),
       100},
      {"fractions adding up to nothing share nothing",
       table({.columns = {fixed(20), fr(0), fr(0)}, .children = cells({"a:10:5", "b:10:5", "c:10:5"})}), 100},
      {"fills of the table and of a cell lie beneath the lines",
       table({.columns = {kAuto, kAuto},
              .fill = Paint(colors::kSilver),
              .children = {cell(blk("a:10:20")), cell(blk("b:10:20"), {.fill = Paint(colors::kRed)})}})},
  };
  // One golden file holds all cases of the test in the order of the vector, each under its name,
  // so renaming or moving a case changes the file as much as a changed layout does.
  expect_grid_golden("grid_columns_rows.txt", run(paged, cases));
}

// Whether fills join shows in the dump as the number and size of the rectangles: three joined
// cells of 20pt are one rectangle 60pt wide, three separate ones are three of 20pt.
TEST(GridGolden, FillsOfARowJoinAsTheExportJoinsThem) {
  Paged paged;
  const Paint silver(colors::kSilver);
  // Rows 0 and 2 get the silver fill, row 1 none, so the unfilled row keeps the two stripes from
  // touching.
  const auto striped = [&](std::size_t y) {
    return CellSpec{.fill = y % 2 == 0 ? std::optional(silver) : std::nullopt};
  };
  // Filled row by row, since cells without a position are placed in the order of the children.
  std::vector<Content> stripes;
  for (std::size_t y = 0; y < 3; ++y) {
    for (std::size_t x = 0; x < 3; ++x) stripes.push_back(cell(blk("c:10:20"), striped(y)));
  }
  // The second value is the alpha, which makes this gray half transparent.
  const Paint see_through(library::ProcessColor::luma(0.5f, 0.5f));
  // With the 5pt gutter the fills cover 0 to 20pt and 25 to 45pt, so one joined rectangle would
  // paint the gutter too. In the last case the rowspan's fill is 20pt tall beside two fills of
  // 10pt, and no rectangle covers it together with just one of them.
  const std::vector<Case> cases = {
      {"the cells of a striped row are one fill each row",
       table({.columns = {kAuto, kAuto, kAuto}, .children = stripes})},
      {"a red cell splits the run of silver fills where the export would: column by column",
       table({.columns = {kAuto, kAuto, kAuto},
              .children = {cell(blk("a:10:20"), {.fill = silver}), cell(blk("b:10:20"), {.fill = silver}),
                           cell(blk("c:10:20"), {.fill = silver}), cell(blk("d:10:20"), {.fill = silver}),
                           cell(blk("e:10:20"), {.fill = Paint(colors::kRed)}),
                           cell(blk("f:10:20"), {.fill = silver})}})},
      {"translucent fills stay one a cell",
       table({.columns = {kAuto, kAuto},
              .children = {cell(blk("a:10:20"), {.fill = see_through}), cell(blk("b:10:20"), {.fill = see_through})}})},
      {"a column gutter keeps the fills of a row apart",
       table({.columns = {kAuto, kAuto},
              .column_gutter = 5,
              .children = {cell(blk("a:10:20"), {.fill = silver}), cell(blk("b:10:20"), {.fill = silver})}})},
      {"a rowspan's fill joins none of the shorter fills beside it",
       table({.columns = {kAuto, kAuto},
              .children = {cell(blk("s:10:20"), {.rowspan = 2, .fill = silver}), cell(blk("a:10:20"), {.fill = silver}),
                           cell(blk("b:10:20"), {.fill = silver})}})},
  };
  expect_grid_golden("grid_fills.txt", run(paged, cases));
}

TEST(GridGolden, BreakableRowsAcrossPages) {
  Paged paged;
  // In the first case 20pt of each 60pt page go to the row of a and b, so the 130pt body is cut
  // into 40, 60 and 30pt, and the row of d and e still fits below the last piece. The unbreakable
  // 40pt row finds only 20pt left after a and moves, leaving exactly 10pt for c. The fixed 80pt
  // row exceeds even an empty 50pt page. Of the 12pt rows two fit in 30pt, so five rows need three
  // pages and the fourth region is spare.
  const std::vector<Case> cases = {
      {"a breakable auto row continues on the next pages, each piece filling its page",
       table({.columns = {kAuto, kAuto}, .children = {cell(blk("a:20:20")), cell(blk("b:20:20")),
                                                       cell(split("s:130")), cell(blk("c:10:20")),
                                                       cell(blk("d:20:20")), cell(blk("e:20:20"))}}),
       100, {60, 60, 60, 60}},
      {"an unbreakable row that does not fit moves whole to the next page",
       table({.columns = {kAuto},
              .children = {cell(blk("a:30:20")), cell(blk("b:40:20"), {.breakable = false}), cell(blk("c:10:20"))}}),
       100, {50, 50, 50}},
      {"a fixed row taller than every page overflows the last one it may go to",
       table({.columns = {kAuto}, .rows = {fixed(20), fixed(80)}, .children = cells({"a:20:20", "b:20:20"})}), 100,
       {50, 50}},
      {"rows of a CSV-like table fill page after page",
       table({.columns = {kAuto, kAuto},
              .children = cells({"a1:12:20", "b1:12:30", "a2:12:20", "b2:12:30", "a3:12:20", "b3:12:30", "a4:12:20",
                                 "b4:12:30", "a5:12:20", "b5:12:30"})}),
       100, {30, 30, 30, 30}},
  };
  expect_grid_golden("grid_breakable_rows.txt", run(paged, cases));
}

TEST(GridGolden, RepeatedHeadersAndFooters) {
  Paged paged;
  // Seven rows of 20pt, passed to joined by copy, so several cases can use the same body.
  std::vector<Content> body;
  for (int i = 1; i <= 7; ++i) body.push_back(cell(blk("r" + std::to_string(i) + ":20:20")));
  // Header and footer take 15 + 10 = 25pt of each 80pt page, which leaves room for two body rows,
  // so seven rows need all four pages. The header after x would fit in the 20pt left, but not
  // together with its 20pt row. Two header levels of 10pt leave 50 of 70pt, again two rows a page.
  // The header that does not repeat leaves room for three rows on the first page and four on the
  // second. The last case turns tags on, as locations show only there.
  const std::vector<Case> cases = {
      {"a header repeats at the top of each page, a footer at the bottom",
       table({.children = joined(joined({header({cell(blk("h:15:20"))})}, body), {footer({cell(blk("f:10:20"))})})}),
       100, {80, 80, 80, 80}},
      {"a header whose first body row does not fit moves with it to the next page",
       table({.children = {cell(blk("x:40:20")), header({cell(blk("h:15:20"))}), cell(blk("r:20:20"))}}), 100,
       {60, 60}},
      {"a second-level header under a first-level one: both repeat, the outer one on top",
       table({.children = joined({header({cell(blk("h1:10:20"))}, 1), header({cell(blk("h2:10:20"))}, 2)}, body)}), 100,
       {70, 70, 70, 70}},
      {"a header that does not repeat appears once", 
       table({.children = joined({header({cell(blk("h:15:20"))}, 1, false)}, body)}), 100, {80, 80, 80}},
      {"the cells of repeated headers get their own locations on every page",
       table({.children = {header({cell(blk("h:10:20"))}), cell(blk("r1:20:20")), cell(blk("r2:20:20"))}}), 100,
       {35, 35}, true},
  };
  expect_grid_golden("grid_headers_footers.txt", run(paged, cases));
}

TEST(GridGolden, RepeatsAtTheEdges) {
  Paged paged;
  // The 40pt footer cannot fit in 30pt, but 10 + 10 + 40 = 60pt fit in the 80pt region. Of the two
  // adjacent headers only b should repeat: its 10pt leave room for both r2 and r3 on a 50pt page,
  // while a and b together would leave room for one. The header that stays is the table of the
  // previous test without a second page to move to, so its 75pt overflow the 60pt region.
  const std::vector<Case> cases = {
      {"a footer taller than the first page moves the table to a page where it fits, leaving an empty frame",
       table({.children = {cell(blk("r1:10:20")), cell(blk("r2:10:20")), footer({cell(blk("f:40:20"))})}}), 100,
       {30, 80}},
      {"a body that fits before the footer's own rows gets the footer once",
       table({.children = {cell(blk("r1:10:20")), cell(blk("r2:10:20")), footer({cell(blk("f:10:20"))})}}), 100,
       {80}},
      {"a header directly followed by another of its level is placed once and never repeats",
       table({.children = {header({cell(blk("a:10:20"))}), header({cell(blk("b:10:20"))}), cell(blk("r1:20:20")),
                           cell(blk("r2:20:20")), cell(blk("r3:20:20"))}}),
       100, {50, 50, 50}},
      {"a header with no body row after it on the last page stays there",
       table({.children = {cell(blk("x:40:20")), header({cell(blk("h:15:20"))}), cell(blk("r:20:20"))}}), 100,
       {60}},
      {"a header of level 1 replaces the active headers; one of level 2 stacks below",
       table({.children = {header({cell(blk("A:10:20"))}, 1), cell(blk("a1:20:20")), cell(blk("a2:20:20")),
                           header({cell(blk("B:10:20"))}, 1), cell(blk("b1:20:20")), cell(blk("b2:20:20")),
                           header({cell(blk("C:10:20"))}, 2), cell(blk("c1:20:20")), cell(blk("c2:20:20"))}}),
       100, {55, 55, 55, 55, 55}},
      {"a breakable rowspan spanning gutter over auto rows, across a page break",
       table({.columns = {kAuto, kAuto}, .row_gutter = 5,
              .children = {cell(split("s:90"), {.rowspan = 3}), cell(blk("a:20:20")), cell(blk("b:20:20")),
                           cell(blk("c:20:20")), cell(blk("d:10:20")), cell(blk("e:10:20"))}}),
       100, {60, 60, 60}},
      {"a fractional row before a breakable row gets only what that row leaves: here nothing",
       table({.columns = {kAuto}, .rows = {fr(1), kAuto}, .children = {cell(blk("f:5:20")), cell(split("s:70"))}}),
       100, {50, 50}},
  };
  // The level case depends on its 55pt pages: A with its two rows takes 50pt, so B starts the next
  // page, and the rows under C have both B and C above them.
  expect_grid_golden("grid_repeats_edges.txt", run(paged, cases));
}

TEST(GridGolden, Rowspans) {
  Paged paged;
  // The first rowspan needs 15pt and gets the 30pt of its rows. In the second, the fixed row gives
  // 20 of the 50pt, so the auto row grows from 10 to 30pt. In the third, the header leaves 40pt of
  // the first page, filled by the rows of a and b; the other 30pt of s exceed the 20pt row of c,
  // which grows, and the row of d and e just fits: 10 + 30 + 10 = 50pt.
  const std::vector<Case> cases = {
      {"a rowspan over three rows in one region is one frame over their height",
       table({.columns = {kAuto, kAuto},
              .children = {cell(blk("s:15:20"), {.rowspan = 3}), cell(blk("a:10:20")), cell(blk("b:10:20")),
                           cell(blk("c:10:20"))}})},
      {"a rowspan taller than its rows makes its last auto row grow",
       table({.columns = {kAuto, kAuto},
              .rows = {fixed(20), kAuto},
              .children = {cell(blk("s:50:20"), {.rowspan = 2}), cell(blk("a:10:20")), cell(blk("b:10:20"))}})},
      {"a breakable rowspan continues on the next page below its repeated header",
       table({.columns = {kAuto, kAuto},
              .children = {header({cell(blk("h:10:20")), cell(blk("H:10:20"))}),
                           cell(split("s:70"), {.rowspan = 3}), cell(blk("a:20:20")), cell(blk("b:20:20")),
                           cell(blk("c:20:20")), cell(blk("d:10:20")), cell(blk("e:10:20"))}}),
       100, {50, 50, 50}},
  };
  expect_grid_golden("grid_rowspans.txt", run(paged, cases));
}

TEST(GridGolden, Gutters) {
  Paged paged;
  // The 45pt cell is exactly as wide as 20 + 5 + 20, so it widens no column only if the gutter
  // counts as covered. Two 20pt rows would fit in 45pt, but with the 6pt gutter they need 46pt, so
  // each page holds one. With header and footer, one body row takes 10 + 3 + 15 + 3 + 5 = 36pt and
  // two would take 54pt, more than the 50pt page. The last rowspan is 10 + 4 + 10 = 24pt tall.
  const std::vector<Case> cases = {
      {"gutter between columns and rows; a cell of colspan 2 covers the gutter between them",
       table({.columns = {kAuto, kAuto}, .column_gutter = 5, .row_gutter = 4,
              .children = {cell(blk("a:10:20")), cell(blk("b:10:20")), cell(blk("w:10:45"), {.colspan = 2}),
                           cell(blk("c:10:20")), cell(blk("d:10:20"))}})},
      {"no page starts or ends with a gutter row",
       table({.columns = {kAuto}, .row_gutter = 6, .children = cells({"a:20:20", "b:20:20", "c:20:20"})}), 100,
       {45, 45, 45}},
      {"with gutter a header repeats and a footer closes every page",
       table({.columns = {kAuto}, .row_gutter = 3,
              .children = joined(joined({header({cell(blk("h:10:20"))})}, cells({"a:15:20", "b:15:20", "c:15:20"})),
                                 {footer({cell(blk("f:5:20"))})})}),
       100, {50, 50, 50}},
      {"a rowspan of 2 spans the gutter between its rows",
       table({.columns = {kAuto, kAuto}, .row_gutter = 4,
              .children = {cell(blk("s:10:20"), {.rowspan = 2}), cell(blk("a:10:20")), cell(blk("b:10:20"))}})},
  };
  expect_grid_golden("grid_gutters.txt", run(paged, cases));
}

TEST(GridGolden, StrokePrecedence) {
  Paged paged;
  // Starts from unspecified sides so that only the left one competes with the grid's stroke; the
  // other three keep what the grid gives them.
  CellStroke red_left = no_strokes();
  red_left.left = std::optional<std::optional<Stroke<Length>>>(stroke(1, Paint(colors::kRed)));
  CellStroke blue_all = all_strokes(stroke(1, Paint(colors::kBlue)));
  // Line indices count the edges between tracks: hline(1) lies between the first and second row,
  // vline(1) between the first and second column. The 2pt line names no paint, so its color in the
  // dump comes from elsewhere than the case. In the last case 45pt hold two rows of 20pt, and the
  // third row continues on the next page.
  const std::vector<Case> cases = {
      {"a cell's own stroke wins over the grid's on its side; the line changes stroke there",
       table({.columns = {kAuto, kAuto},
              .children = {cell(blk("a:10:20")), cell(blk("b:10:20"), {.stroke = red_left}), cell(blk("c:10:20")),
                           cell(blk("d:10:20"))}})},
      {"an explicit line with no stroke removes the line under it",
       table({.columns = {kAuto, kAuto}, .children = joined(cells({"a:10:20", "b:10:20"}),
                                                             joined({hline(1, std::nullopt)}, cells({"c:10:20", "d:10:20"})))})},
      {"an explicit line is drawn over cell strokes; a 2pt line over 1pt ones",
       table({.columns = {kAuto, kAuto},
              .children = joined(joined(cells({"a:10:20", "b:10:20"}), {hline(1, stroke(1, Paint(colors::kGreen))),
                                                                         vline(1, stroke(2))}),
                                 {cell(blk("c:10:20"), {.stroke = blue_all}), cell(blk("d:10:20"))})})},
      {"a cell spanning two columns interrupts the line between them",
       table({.columns = {kAuto, kAuto},
              .children = {cell(blk("a:10:20")), cell(blk("b:10:20")), cell(blk("w:10:40"), {.colspan = 2}),
                           cell(blk("c:10:20")), cell(blk("d:10:20"))}})},
      {"on a continuing page the edges repeat the table's top and bottom borders",
       table({.columns = {kAuto}, .children = cells({"a:20:20", "b:20:20", "c:20:20"})}), 100, {45, 45}},
  };
  expect_grid_golden("grid_strokes.txt", run(paged, cases));
}

TEST(GridGolden, RightToLeft) {
  Paged paged;
  // Changes the shared styles, so it must come before run and applies to both cases.
  paged.set_right_to_left();
  // Positions are counted from the right edge of the grid. The first grid is 10 + 20 + 30 = 60pt
  // wide, and a cell over columns 0 and 1 takes 30pt of it, so it starts at 60 - 30 = 30pt. The
  // fill makes its full width visible, since the block inside is only 5pt wide.
  const std::vector<Case> cases = {
      {"the first column at the right edge; a cell over columns 0 and 1 at x = 30pt",
       table({.columns = {fixed(10), fixed(20), fixed(30)},
              .children = {cell(blk("w:10:5"), {.colspan = 2, .fill = Paint(colors::kRed)}), cell(blk("c:10:5")),
                           cell(blk("x:10:5")), cell(blk("y:10:5")), cell(blk("z:10:5"))}})},
      {"a rowspan in column 0 of a 100pt grid whose first column is 30pt sits at x = 70pt",
       table({.columns = {fixed(30), fixed(70)},
              .children = {cell(blk("s:10:5"), {.rowspan = 2}), cell(blk("a:10:5")), cell(blk("b:10:5"))}})},
  };
  expect_grid_golden("grid_right_to_left.txt", run(paged, cases));
}

}  // namespace grid_golden_test
}  // namespace selvo::layout::testing::grid_tests
