// The grid layouter beyond what dumps show: errors and the locations of
// repeated cells.

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "grid/grid_fixture.hpp"

namespace selvo::layout::testing::grid_tests {
namespace grid_test {

TEST(GridLayout, NonFiniteSizesAreErrors) {
  Paged paged;
  const double huge = std::numeric_limits<double>::max();
  struct Row {
    std::string name;
    Content content;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"a row too tall to measure", table({.columns = {kAuto}, .rows = {fixed(huge)}, .children = cells({"a:10:10"})}),
       "error: cannot create grid with infinite height\n"},
      {"a column too wide to measure", table({.columns = {fixed(huge)}, .children = cells({"a:10:10"})}),
       "error: cannot create grid with infinite width\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(describe_grid(paged.layout(row.content, 200, {500})), row.message) << row.name;
  }
}

TEST(GridLayout, RepeatedCellsHaveDistinctLocations) {
  Paged paged;
  std::vector<Content> children = {header({cell(blk("h:10:20"))})};
  for (int i = 0; i < 6; ++i) children.push_back(cell(blk("r:20:20")));
  children.push_back(footer({cell(blk("f:5:20"))}));
  const DiagResult<Fragment> result = paged.layout(table({.children = std::move(children)}), 100, {45, 45, 45, 45, 45});
  ASSERT_TRUE(result.has_value()) << describe_grid(result);
  ASSERT_GE(result->size(), 3u);
  std::vector<std::string> locations;
  for (const Frame& frame : result->frames()) collect_cell_locations(frame, locations);
  const std::set<std::string> distinct(locations.begin(), locations.end());
  EXPECT_EQ(distinct.size(), locations.size());
  // A header and a footer copy on every page, and the six body cells.
  EXPECT_EQ(locations.size(), 2 * result->size() + 6);
}

// A rowspan taller than its rows grows the last auto row it spans, wherever
// that row lies among them; over fixed rows alone the rows keep their sizes.
TEST(GridLayout, RowspanGrowsItsLastAutoRow) {
  Paged paged;
  struct Row {
    std::string name;
    std::vector<Sizing> rows;
    double height;
  };
  const std::vector<Row> rows = {
      {"an auto row before a fixed one", {kAuto, fixed(20), kAuto}, 60},
      {"an auto row after a fixed one", {fixed(20), kAuto, kAuto}, 60},
      {"two auto rows", {kAuto, kAuto, kAuto}, 60},
      {"fixed rows only", {fixed(20), fixed(20), kAuto}, 50},
  };
  for (const Row& row : rows) {
    const Content content =
        table({.columns = {kAuto, kAuto},
               .rows = row.rows,
               .children = {cell(blk("s:50:20"), {.rowspan = 2}), cell(blk("a:10:20")), cell(blk("b:10:20")),
                            cell(blk("c:10:20")), cell(blk("d:10:20"))}});
    const DiagResult<Fragment> result = paged.layout(content, 100, {500});
    ASSERT_TRUE(result.has_value()) << describe_grid(result);
    ASSERT_EQ(result->size(), 1u) << row.name;
    EXPECT_EQ(result->frames().front().height(), Abs::pt(row.height)) << row.name;
  }
}

// Tables of every mix of spans, gutters, headers, footers, breakable and
// unbreakable cells over small pages: each is laid out (or refused with an
// error) in frames of finite size, without an internal fault or a hang.
TEST(GridLayout, RandomTablesLayOutOrFailCleanly) {
  Paged paged;
  std::uint64_t seed = 0x9e3779b97f4a7c15u;
  const auto next = [&](std::uint64_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed % bound;
  };
  std::vector<std::string> errors;
  for (int round = 0; round < 150; ++round) {
    TableSpec spec;
    const std::uint64_t columns = 1 + next(3);
    spec.columns.clear();
    for (std::uint64_t x = 0; x < columns; ++x) {
      const std::uint64_t kind = next(3);
      spec.columns.push_back(kind == 0 ? kAuto : kind == 1 ? fixed(10 + static_cast<double>(next(30))) : fr(1));
    }
    if (next(2) == 0) spec.row_gutter = 3;
    if (next(3) == 0) spec.column_gutter = 2;
    const auto body = [&](int index) {
      const std::string name = "c" + std::to_string(index);
      return next(4) == 0 ? split(name + ":" + std::to_string(10 + next(80)))
                          : blk(name + ":" + std::to_string(5 + next(30)) + ":" + std::to_string(5 + next(40)));
    };
    const auto random_cell = [&](int index) {
      CellSpec cell_spec;
      cell_spec.rowspan = 1 + (next(4) == 0 ? next(3) : 0);
      // A cell over two columns starts in the first, where it always fits.
      cell_spec.colspan = 1 + (columns > 1 && next(5) == 0 ? 1 : 0);
      if (cell_spec.colspan > 1) cell_spec.x = 0;
      if (next(5) == 0) cell_spec.breakable = false;
      if (next(6) == 0) cell_spec.fill = Paint(colors::kSilver);
      return cell(body(index), cell_spec);
    };
    if (next(2) == 0) {
      spec.children.push_back(header({random_cell(100)}, 1 + static_cast<std::uint32_t>(next(2)), next(4) != 0));
    }
    const int count = 2 + static_cast<int>(next(12));
    for (int i = 0; i < count; ++i) {
      if (next(8) == 0) spec.children.push_back(header({random_cell(200 + i)}, 1 + static_cast<std::uint32_t>(next(3))));
      spec.children.push_back(random_cell(i));
    }
    if (next(2) == 0) spec.children.push_back(footer({random_cell(300)}));
    std::vector<double> heights;
    for (int i = 0; i < 4; ++i) heights.push_back(20 + static_cast<double>(next(60)));
    const DiagResult<Fragment> result = paged.layout(table(std::move(spec)), 120, heights);
    if (!result) {
      errors.push_back(describe_grid(result));
      continue;
    }
    EXPECT_FALSE(result->empty()) << "round " << round;
    for (const Frame& frame : result->frames()) {
      EXPECT_TRUE(frame.width().is_finite() && frame.height().is_finite()) << "round " << round;
    }
  }
  // Most mixes are valid tables; the refused ones name a markup error.
  EXPECT_LT(errors.size(), 30u) << (errors.empty() ? "" : errors.front());
}

}  // namespace grid_test
}  // namespace selvo::layout::testing::grid_tests
