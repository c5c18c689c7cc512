#pragma once
// A stable merge sort that asks only "is a less than b" and needs no
// consistency from the answers: whatever they are, it ends after
// O(n log n) questions, never reads outside the list, and leaves a
// permutation of the items. (The standard sorts make an inconsistent
// comparison undefined behaviour, and comparisons here come from documents.)

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace selvo::library::detail {

template <class T, class Less>
void stable_sort(std::vector<T>& items, Less&& less) {
  const std::size_t n = items.size();
  if (n < 2) return;
  std::vector<T> buffer(n);
  std::vector<T>* from = &items;
  std::vector<T>* to = &buffer;
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo;
      std::size_t j = mid;
      std::size_t k = lo;
      // The right item goes first only when it is strictly less, which
      // keeps equal items in their order.
      while (i < mid && j < hi) {
        if (less((*from)[j], (*from)[i])) {
          (*to)[k++] = std::move((*from)[j++]);
        } else {
          (*to)[k++] = std::move((*from)[i++]);
        }
      }
      while (i < mid) (*to)[k++] = std::move((*from)[i++]);
      while (j < hi) (*to)[k++] = std::move((*from)[j++]);
    }
    std::swap(from, to);
  }
  if (from != &items) items = std::move(*from);
}

}  // namespace selvo::library::detail
