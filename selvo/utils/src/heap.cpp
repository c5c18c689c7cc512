#include "selvo/utils/heap.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
// Any header of the C library tells whether it is glibc's.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace selvo::utils {

// Under a sanitizer the heap is the sanitizer's own: the C library's is
// never set up, so there is nothing of it to hand back, and two threads
// calling `malloc_trim` first race to set it up and crash.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SELVO_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SELVO_SANITIZER_HEAP 1
#endif
#endif

void release_free_memory() {
#if defined(__GLIBC__) && !defined(SELVO_SANITIZER_HEAP)
  malloc_trim(0);
#endif
}

void release_free_memory_paced() {
  using Clock = std::chrono::steady_clock;
  static std::atomic<std::int64_t> allowed_from{0};  // clock ticks
  static std::atomic<bool> walking{false};
  const std::int64_t start = Clock::now().time_since_epoch().count();
  if (start < allowed_from.load(std::memory_order_relaxed) || walking.exchange(true, std::memory_order_acquire)) {
    return;
  }
  release_free_memory();
  const std::int64_t end = Clock::now().time_since_epoch().count();
  allowed_from.store(end + 4 * (end - start), std::memory_order_relaxed);
  walking.store(false, std::memory_order_release);
}

}  // namespace selvo::utils
