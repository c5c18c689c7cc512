#pragma once
// A stable merge sort that asks only "is a less than b" and needs no
// consistency from the answers: whatever they are, it ends after
// O(n log n) questions, never reads outside the list, and leaves a
// permutation of the items. (The standard sorts make an inconsistent
// comparison undefined behaviour, and comparisons here come from documents.)

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace selvo::library::detail {

// Items sorted by insertion before the merging starts: for short runs that
// asks about as many questions as merging and moves far less.
inline constexpr std::size_t kInsertionRun = 16;

template <class T, class Less>
void stable_sort(std::vector<T>& items, Less&& less) {
  const std::size_t n = items.size();
  if (n < 2) return;
  // Insertion sort of each run. An item moves left only past strictly
  // greater ones, which keeps equal items in their order; the loop is
  // bounded by the run's start whatever the answers.
  for (std::size_t lo = 0; lo < n; lo += kInsertionRun) {
    const std::size_t hi = std::min(lo + kInsertionRun, n);
    for (std::size_t i = lo + 1; i < hi; ++i) {
      if (!less(items[i], items[i - 1])) continue;
      T item = std::move(items[i]);
      std::size_t j = i;
      do {
        items[j] = std::move(items[j - 1]);
        --j;
      } while (j > lo && less(item, items[j - 1]));
      items[j] = std::move(item);
    }
  }
  if (n <= kInsertionRun) return;

  // Each merge moves its left run aside and merges it with the right run
  // back in place: the write position never passes the next unread item of
  // the right run, whatever the answers, and runs already in order are
  // left where they are.
  std::vector<T> left;
  for (std::size_t width = kInsertionRun; width < n; width *= 2) {
    for (std::size_t lo = 0; lo + width < n; lo += 2 * width) {
      const std::size_t mid = lo + width;
      const std::size_t hi = std::min(mid + width, n);
      if (!less(items[mid], items[mid - 1])) continue;
      left.assign(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(lo)),
                  std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(mid)));
      std::size_t i = 0;
      std::size_t j = mid;
      std::size_t k = lo;
      // The right item goes first only when it is strictly less, which
      // keeps equal items in their order.
      while (i < width && j < hi) {
        if (less(items[j], left[i])) {
          items[k++] = std::move(items[j++]);
        } else {
          items[k++] = std::move(left[i++]);
        }
      }
      while (i < width) items[k++] = std::move(left[i++]);
    }
  }
}

}  // namespace selvo::library::detail
