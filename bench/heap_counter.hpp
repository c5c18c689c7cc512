// Replaces the global allocation functions of a benchmark executable so that
// heap use can be counted while `heap_counter::on` is set: the number of
// allocations, the bytes live and the peak of the bytes live. Sizes are the
// usable sizes of the blocks, so a free needs no size. Include this header in
// exactly one file of an executable.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace heap_counter {

inline std::atomic<bool> on{false};
inline std::atomic<std::int64_t> allocations{0};
inline std::atomic<std::int64_t> live{0};
inline std::atomic<std::int64_t> peak{0};

inline void* counted(void* block) {
  if (block == nullptr) throw std::bad_alloc();
  if (on.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
    const std::int64_t now = live.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t high = peak.load(std::memory_order_relaxed);
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
  }
  return block;
}

inline void release(void* block) {
  if (block != nullptr && on.load(std::memory_order_relaxed)) {
    live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  }
  std::free(block);
}

}  // namespace heap_counter

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// The blocks come from the replacements below, which take them from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) { return heap_counter::counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new[](std::size_t size) { return heap_counter::counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new(std::size_t size, std::align_val_t align) {
  const auto alignment = static_cast<std::size_t>(align);
  return heap_counter::counted(std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment));
}
void operator delete(void* block) noexcept { heap_counter::release(block); }
void operator delete[](void* block) noexcept { heap_counter::release(block); }
void operator delete(void* block, std::size_t) noexcept { heap_counter::release(block); }
void operator delete[](void* block, std::size_t) noexcept { heap_counter::release(block); }
void operator delete(void* block, std::align_val_t) noexcept { heap_counter::release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { heap_counter::release(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
