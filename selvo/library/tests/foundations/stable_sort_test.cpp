#include "foundations/stable_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace selvo::library::detail {
namespace stable_sort_test {

// (key, original position): stability shows in the positions of equal keys.
using Item = std::pair<int, std::size_t>;

std::vector<Item> items_of(std::size_t count, int distinct, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Item> items;
  for (std::size_t i = 0; i < count; ++i) items.emplace_back(static_cast<int>(rng() % static_cast<unsigned>(distinct)), i);
  return items;
}

TEST(StableSort, MatchesTheStandardStableSort) {
  struct Case {
    std::size_t count;
    int distinct;
  };
  // Around the insertion runs and the merge widths, with many and few
  // equal keys, already sorted and reversed inputs included below.
  const Case cases[] = {{0, 1},  {1, 1},   {2, 2},    {15, 3},   {16, 3},    {17, 3},
                        {31, 5}, {33, 40}, {100, 2},  {257, 7},  {1000, 1000}, {4099, 50}};
  for (const Case& c : cases) {
    for (const int order : {0, 1, 2}) {
      std::vector<Item> items = items_of(c.count, c.distinct, static_cast<unsigned>(c.count));
      if (order == 1) std::sort(items.begin(), items.end());
      if (order == 2) std::sort(items.rbegin(), items.rend());
      std::vector<Item> expected = items;
      std::stable_sort(expected.begin(), expected.end(), [](const Item& a, const Item& b) { return a.first < b.first; });
      std::size_t questions = 0;
      stable_sort(items, [&](const Item& a, const Item& b) {
        ++questions;
        return a.first < b.first;
      });
      EXPECT_EQ(items, expected) << c.count << " items, order " << order;
      // Bounded as a merge sort is: n log2 n plus the insertion runs.
      std::size_t log = 0;
      while ((std::size_t{1} << log) < c.count) ++log;
      EXPECT_LE(questions, c.count * (log + kInsertionRun)) << c.count;
    }
  }
}

TEST(StableSort, InconsistentAnswersStillGiveAPermutation) {
  for (const std::size_t count : {3u, 16u, 17u, 200u, 5000u}) {
    std::mt19937 rng(static_cast<unsigned>(count));
    std::vector<std::string> items;
    for (std::size_t i = 0; i < count; ++i) items.push_back("item " + std::to_string(i));
    std::vector<std::string> before = items;
    stable_sort(items, [&](const std::string&, const std::string&) { return rng() % 2 == 0; });
    std::sort(items.begin(), items.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(items, before) << count;
  }
}

}  // namespace stable_sort_test
}  // namespace selvo::library::detail
