#pragma once
// Working storage a thread lends to one paragraph at a time: the lists a
// layout fills and drops before it returns (a table's cells lay out
// hundreds of thousands of one-line paragraphs, each of which would
// otherwise allocate them afresh).

#include <cstddef>
#include <utility>
#include <vector>

namespace selvo::layout::inline_ {

// A list is lent empty; a store of another kind says, by an overload found
// with it, what empty means for it.
template <class T>
void empty_lent(std::vector<T>& list) {
  list.clear();
}

// A store of the thread's, emptied for its holder and kept with its room
// afterwards unless it grew past `kMaxKept` elements (a huge paragraph's
// lists are freed, not pinned to the thread). A holder that finds the
// thread's store taken (a paragraph laid out inside another's box) works on
// a fresh one, as does the first on each thread.
template <class Store, std::size_t kMaxKept = 16>
class Lent final {
 public:
  Lent() : store_(std::move(spare())) { empty_lent(store_); }
  ~Lent() {
    empty_lent(store_);
    if (store_.capacity() <= kMaxKept && store_.capacity() > spare().capacity()) spare() = std::move(store_);
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;

  Store& operator*() { return store_; }
  Store* operator->() { return &store_; }

 private:
  static Store& spare() {
    thread_local Store held;
    return held;
  }

  Store store_;
};

template <class T, std::size_t kMaxKept = 16>
using LentList = Lent<std::vector<T>, kMaxKept>;

}  // namespace selvo::layout::inline_
