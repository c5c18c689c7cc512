#pragma once
// Storage of a parsed document: an arena for the texts it owns, and an
// allocator for its large tables.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace pilvar::emit::formats::xml::detail {

// Room for the large tables and text chunks of a document. Each thread keeps
// a few blocks that documents gave back for its next document: a program
// reads documents one after another (a check and then the reading of the
// same text, the chapters of a book), and fresh memory costs either a fault
// and a clearing of every page on first touch, and from the heap also a
// sweep of everything freed before, so they are mapped directly. Blocks of
// 2 MiB or more are asked for in huge pages where the system gives them on
// request, 512 times fewer faults. Small requests come from the heap.
void* allocate_table(std::size_t bytes);
void free_table(void* table, std::size_t bytes) noexcept;

template <class T>
struct TableAllocator {
  using value_type = T;
  TableAllocator() = default;
  template <class U>
  TableAllocator(const TableAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocate_table(n * sizeof(T)));
  }
  void deallocate(T* table, std::size_t n) noexcept { free_table(table, n * sizeof(T)); }
  template <class U>
  bool operator==(const TableAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using Table = std::vector<T, TableAllocator<T>>;

// Texts copied into large chunks that never move, so that the views handed
// out stay valid and a document with many owned texts costs few
// allocations rather than one per text.
class TextArena final {
 public:
  std::string_view keep(std::string_view text) {
    append(text);
    return close();
  }

  // Adds to the text being built at the arena's end, which `close` ends.
  void append(std::string_view piece) {
    if (piece.empty()) return;
    if (piece.size() > free_ - open_) grow(piece.size());
    char* to = next_ + open_;
    const char* from = piece.data();
    const std::size_t n = piece.size();
    // Most pieces are a few bytes (line ends, references, indentation):
    // two copies of a fixed size that overlap as needed beat a call to the
    // library's copy.
    if (n >= 8 && n <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    } else {
      std::memcpy(to, from, n);
    }
    open_ += n;
  }

  // The text built since the last `close` (or `keep`).
  std::string_view close() {
    const std::string_view text(next_, open_);
    next_ += open_;
    free_ -= open_;
    open_ = 0;
    return text;
  }

 private:
  struct ChunkFree {
    std::size_t bytes = 0;
    void operator()(char* chunk) const noexcept { free_table(chunk, bytes); }
  };

  // A new chunk with room for the open text and `more`, the open text
  // moved to its start. Chunks double in size, so a document owning much
  // text has few of them.
  void grow(std::size_t more) {
    const std::size_t size = std::max({kChunk, std::min(2 * last_, kLargestChunk), 2 * (open_ + more)});
    std::unique_ptr<char[], ChunkFree> chunk(static_cast<char*>(allocate_table(size)), ChunkFree{size});
    if (open_ != 0) std::copy(next_, next_ + open_, chunk.get());
    next_ = chunk.get();
    free_ = size;
    last_ = size;
    chunks_.push_back(std::move(chunk));
  }

  static constexpr std::size_t kChunk = std::size_t{64} << 10;
  static constexpr std::size_t kLargestChunk = std::size_t{8} << 20;
  std::vector<std::unique_ptr<char[], ChunkFree>> chunks_;
  char* next_ = nullptr;
  std::size_t free_ = 0;  // from `next_` on
  std::size_t open_ = 0;  // bytes of the open text at `next_`
  std::size_t last_ = 0;  // the size the next chunk starts from
};

}  // namespace pilvar::emit::formats::xml::detail
