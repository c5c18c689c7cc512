#pragma once
// Working storage a thread lends to one paragraph at a time: the lists a
// layout fills and drops before it returns (a table's cells lay out
// hundreds of thousands of one-line paragraphs, each of which would
// otherwise allocate them afresh).

#include <cstddef>
#include <utility>
#include <vector>

namespace selvo::layout::inline_ {

// A list of the thread's, emptied for its holder and kept with its room
// afterwards unless it grew past `kMaxKept` elements (a huge paragraph's
// lists are freed, not pinned to the thread). A holder that finds the
// thread's list taken (a paragraph laid out inside another's box) works on
// a fresh one, as does the first on each thread.
template <class T, std::size_t kMaxKept = 16>
class LentList final {
 public:
  LentList() : list_(std::move(spare())) { list_.clear(); }
  ~LentList() {
    list_.clear();
    if (list_.capacity() <= kMaxKept && list_.capacity() > spare().capacity()) spare() = std::move(list_);
  }
  LentList(const LentList&) = delete;
  LentList& operator=(const LentList&) = delete;

  std::vector<T>& operator*() { return list_; }
  std::vector<T>* operator->() { return &list_; }

 private:
  static std::vector<T>& spare() {
    thread_local std::vector<T> held;
    return held;
  }

  std::vector<T> list_;
};

}  // namespace selvo::layout::inline_
