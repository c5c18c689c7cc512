#pragma once
// Storage of a parsed document: an allocator for its few very large arrays
// and an arena for the texts it owns.
//
// Blocks
// of at least one huge page are mapped on their own and marked for huge
// pages: a big document's node array is written once, front to back, and
// taking it in 4 KiB pages costs a fault each, which on a virtual machine
// outweighs the parsing. Smaller blocks come from the ordinary allocator.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace pilvar::emit::formats::xml::detail {

template <class T>
struct LargeBlocks {
  using value_type = T;

  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  LargeBlocks() = default;
  template <class U>
  LargeBlocks(const LargeBlocks<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > (SIZE_MAX - 2 * kHugePage) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kHugePage) return std::allocator<T>().allocate(count);
    // Mapped one huge page too long, then trimmed to a huge-page boundary
    // at both ends, since huge pages need aligned ranges.
    const std::size_t size = rounded(bytes);
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::size_t tail = start + size + kHugePage - (aligned + size); tail > 0) {
      munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(aligned);
  }

  void deallocate(T* block, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kHugePage) {
      std::allocator<T>().deallocate(block, count);
      return;
    }
    munmap(block, rounded(bytes));
  }

  template <class U>
  friend bool operator==(const LargeBlocks&, const LargeBlocks<U>&) noexcept {
    return true;
  }

 private:
  static std::size_t rounded(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
};

// Texts copied into large chunks that never move, so that the views handed
// out stay valid and a document with many owned texts costs few
// allocations rather than one per text.
class TextArena final {
 public:
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > free_) {
      const std::size_t size = std::max(kChunk, text.size());
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      next_ = chunks_.back().get();
      free_ = size;
    }
    char* at = next_;
    std::copy(text.begin(), text.end(), at);
    next_ += text.size();
    free_ -= text.size();
    return {at, text.size()};
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{64} << 10;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* next_ = nullptr;
  std::size_t free_ = 0;
};

}  // namespace pilvar::emit::formats::xml::detail
