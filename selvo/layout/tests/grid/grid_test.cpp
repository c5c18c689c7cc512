// The grid layouter beyond what dumps show: errors and the locations of
// repeated cells.

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "grid/grid_fixture.hpp"

namespace selvo::layout::testing::grid_tests {
namespace {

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

}  // namespace
}  // namespace selvo::layout::testing::grid_tests
