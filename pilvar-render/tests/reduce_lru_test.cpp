// The cache of reduced images: hits without reducing again, the least
// recently used dropped for room, outcomes without bytes kept cheaply,
// nothing kept beyond the budget, and concurrent misses stored once.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "pilvar/render/reduce_lru.hpp"

namespace pilvar::render {
namespace reduce_lru_test {

using emit::image::reduce::ReduceKey;
using emit::image::reduce::Reduced;

constexpr std::uint64_t kMiB = 1 << 20;

Reduced of_size(std::uint64_t size) {
  return Reduced{std::make_shared<const std::vector<std::uint8_t>>(size), emit::image::ImageFileFormat::Jpeg};
}

// Looks `key` up, making a value of `size` bytes (none for 0) on a miss;
// counts the makes.
std::optional<Reduced> fetch(ReduceLru& cache, std::uint64_t id, std::uint64_t size, int& made) {
  return cache.get_or_make(ReduceKey{id, 10, 10}, [&]() -> std::optional<Reduced> {
    ++made;
    if (size == 0) return std::nullopt;
    return of_size(size);
  });
}

TEST(ReduceLru, ASecondLookupIsAHit) {
  ReduceLru cache;
  int made = 0;
  const auto first = fetch(cache, 1, 100, made);
  const auto second = fetch(cache, 1, 100, made);
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->bytes, second->bytes);  // the same shared bytes
  fetch(cache, 2, 100, made);
  EXPECT_EQ(made, 2) << "another key, another reduction";
}

TEST(ReduceLru, TheOldestGoesForRoom) {
  ReduceLru cache(64 * kMiB);
  int made = 0;
  fetch(cache, 1, 40 * kMiB, made);
  fetch(cache, 2, 30 * kMiB, made);
  EXPECT_EQ(cache.used(), 30 * kMiB);
  fetch(cache, 1, 40 * kMiB, made);
  EXPECT_EQ(made, 3);
}

TEST(ReduceLru, ALookupRefreshesAnEntry) {
  ReduceLru cache(100);
  int made = 0;
  fetch(cache, 1, 40, made);  // A
  fetch(cache, 2, 40, made);  // B
  fetch(cache, 1, 40, made);  // A again: now the most recent
  fetch(cache, 3, 40, made);  // C needs room: B goes
  EXPECT_EQ(made, 3);
  fetch(cache, 1, 40, made);
  EXPECT_EQ(made, 3) << "A was kept";
  fetch(cache, 2, 40, made);
  EXPECT_EQ(made, 4) << "B was dropped";
}

TEST(ReduceLru, NothingToKeepIsKeptCheaply) {
  ReduceLru cache;
  int made = 0;
  EXPECT_FALSE(fetch(cache, 1, 0, made));
  EXPECT_EQ(cache.used(), 64u);
  EXPECT_FALSE(fetch(cache, 1, 0, made));
  EXPECT_EQ(made, 1);
}

TEST(ReduceLru, TheBudgetBoundsWhatIsKept) {
  ReduceLru cache(1000);
  int made = 0;
  fetch(cache, 1, 300, made);
  const auto big = fetch(cache, 2, 1001, made);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->bytes->size(), 1001u) << "returned though not kept";
  EXPECT_EQ(cache.used(), 300u);
  EXPECT_EQ(cache.size(), 1u);
  fetch(cache, 3, 1000, made);  // exactly the budget: everything else goes
  EXPECT_EQ(cache.used(), 1000u);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(ReduceLru, ConcurrentMissesEndAsOneEntry) {
  ReduceLru cache;
  std::atomic<int> inside{0};
  std::atomic<int> made{0};
  const auto make = [&]() -> std::optional<Reduced> {
    ++made;
    ++inside;
    // Both threads reduce at once: the lock is not held meanwhile.
    while (inside.load() < 2) std::this_thread::yield();
    return of_size(500);
  };
  std::thread first([&] { cache.get_or_make(ReduceKey{7, 1, 1}, make); });
  std::thread second([&] { cache.get_or_make(ReduceKey{7, 1, 1}, make); });
  first.join();
  second.join();
  EXPECT_EQ(made.load(), 2);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.used(), 500u);
}

}  // namespace reduce_lru_test
}  // namespace pilvar::render
