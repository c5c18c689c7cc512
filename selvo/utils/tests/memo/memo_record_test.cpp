// How records are kept: answers compared as values, ids hashed only when
// recorded, nested records shared by reference and checked once, large
// records, and entries freed while other threads hit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "selvo/utils/memo.hpp"
#include "selvo/utils/memo_blocks.hpp"

namespace selvo::utils {

// Numbers asked one at a time, counting the questions.
struct Numbers {
  std::vector<std::uint64_t> values;
  mutable std::atomic<int> asked{0};

  std::uint64_t get(std::uint64_t index) const {
    ++asked;
    return index < values.size() ? values[index] : 0;
  }
};

// Counts how often answers are hashed.
struct CountingHash {
  std::atomic<int>* count;
  template <class A>
  Hash128 operator()(const A& answer) const {
    ++*count;
    return hash128(answer);
  }
};

// An argument that counts how often it is hashed.
struct Counted {
  std::uint64_t value;
  std::atomic<int>* hashed;
  friend void hash_into(StableHasher& hasher, const Counted& counted) {
    ++*counted.hashed;
    hash_into(hasher, counted.value);
  }
};

template <>
class Tracked<Numbers> final : public TrackedBase<Numbers> {
 public:
  using TrackedBase::TrackedBase;
  std::uint64_t get(std::uint64_t index) const {
    return call(call_id(0, index), [index](const Numbers& numbers) { return numbers.get(index); });
  }
  std::uint64_t get_hashed_by(std::uint64_t index, std::atomic<int>* count) const {
    return call(call_id(1, index), [index](const Numbers& numbers) { return numbers.get(index); },
                CountingHash{count});
  }
  std::string text(std::uint64_t index, std::atomic<int>* count) const {
    return call(
        call_id(2, index),
        [index](const Numbers& numbers) { return std::to_string(numbers.get(index)); },
        CountingHash{count});
  }
  std::uint64_t get_counted(Counted index) const {
    return call(call_id(3, index),
                [value = index.value](const Numbers& numbers) { return numbers.get(value); });
  }
};

template <>
class TrackedMut<std::vector<std::string>> final
    : public TrackedMutBase<std::vector<std::string>> {
 public:
  using TrackedMutBase::TrackedMutBase;
  void push(std::string text) const {
    apply([text = std::move(text)](std::vector<std::string>& log) { log.push_back(text); });
  }
};

namespace memo_record_test {

using NumbersView = Tracked<Numbers>;
using LogView = TrackedMut<std::vector<std::string>>;

TEST(MemoRecord, SmallPlainAnswersAreComparedWithoutHashing) {
  Numbers numbers{{5, 6}};
  std::atomic<int> hashed{0};
  Constraint<Numbers> reads;
  NumbersView view(numbers, &reads);
  EXPECT_EQ(view.get_hashed_by(0, &hashed), 5u);
  EXPECT_EQ(hashed, 0);
  EXPECT_EQ(view.text(1, &hashed), "6");
  EXPECT_EQ(hashed, 1);

  Numbers same{{5, 6}};
  EXPECT_TRUE(reads.validate(same));
  EXPECT_EQ(hashed, 2);  // the text is hashed again, the number is not
  for (const auto& [values, holds] : std::vector<std::pair<std::vector<std::uint64_t>, bool>>{
           {{5, 6}, true}, {{4, 6}, false}, {{5, 7}, false}, {{5}, false}}) {
    EXPECT_EQ(reads.validate(Numbers{values}), holds) << values.size();
  }
}

TEST(MemoRecord, CallIdsAreHashedOnlyWhenRecorded) {
  Numbers numbers{{1, 2, 3}};
  std::atomic<int> hashed{0};
  NumbersView untracked(numbers);
  EXPECT_EQ(untracked.get_counted(Counted{2, &hashed}), 3u);
  EXPECT_EQ(hashed, 0);

  Constraint<Numbers> reads;
  NumbersView tracked(numbers, &reads);
  EXPECT_EQ(tracked.get_counted(Counted{2, &hashed}), 3u);
  EXPECT_EQ(hashed, 1);
}

TEST(MemoRecord, LargeRecordsKeepEveryReadOnce) {
  Numbers numbers;
  for (std::uint64_t i = 0; i < 1000; ++i) numbers.values.push_back(i * 3);
  Constraint<Numbers> reads;
  NumbersView view(numbers, &reads);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint64_t i = 0; i < 1000; ++i) view.get(i);
  }
  EXPECT_EQ(reads.size(), 1000u);
  EXPECT_TRUE(reads.validate(numbers));
  Numbers changed = {numbers.values};
  changed.values[999] = 1;
  EXPECT_FALSE(reads.validate(changed));

  Reads<Numbers> taken = reads.take();
  EXPECT_EQ(taken.size(), 1000u);
  EXPECT_EQ(reads.size(), 0u);
  EXPECT_TRUE(taken.validate(numbers));
  EXPECT_FALSE(taken.validate(changed));
}

// Repeated reads of two kinds and a repeated nested call are kept once each,
// before and after the log has more ids than it scans for: checking the log
// asks every question once.
TEST(MemoRecord, RepeatedReadsAreKeptOnce) {
  for (std::uint64_t count : {1u, 15u, 16u, 17u, 40u}) {
    Numbers numbers;
    for (std::uint64_t i = 0; i < 64; ++i) numbers.values.push_back(i + 1);
    MemoCache<std::uint64_t, NumbersView> cache;
    std::atomic<int> hashed{0};
    Constraint<Numbers> reads;
    NumbersView view(numbers, &reads);
    auto nested = [&] {
      return cache.call(
          memo_key(count), [](NumbersView numbers) { return numbers.get(63); }, view);
    };
    for (int pass = 0; pass < 2; ++pass) {
      for (std::uint64_t i = 0; i < count; ++i) {
        view.get(i);
        view.get_hashed_by(i, &hashed);
        view.get(i);
        nested();
      }
    }
    EXPECT_EQ(reads.size(), 2 * count + 1) << count;
    numbers.asked = 0;
    EXPECT_TRUE(reads.validate(numbers)) << count;
    EXPECT_EQ(numbers.asked, static_cast<int>(2 * count + 1)) << count;
  }
}

// A caller of many memoised calls holds a reference to each of their
// records; past a few they are indexed rather than looked for in the log.
// Every read behind them still counts, once.
TEST(MemoRecord, ManyNestedRecordsKeepEveryRead) {
  Numbers numbers;
  for (std::uint64_t i = 0; i < 64; ++i) numbers.values.push_back(i + 1);
  MemoCache<std::uint64_t, NumbersView> cache;
  Constraint<Numbers> reads;
  NumbersView view(numbers, &reads);
  // The first pass misses and the second hits: both hand each record on.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint64_t i = 0; i < 40; ++i) {
      const std::uint64_t got = cache.call(
          memo_key(i), [i](NumbersView numbers) { return numbers.get(i); }, view);
      EXPECT_EQ(got, i + 1);
    }
    view.get(63);
    EXPECT_EQ(reads.size(), 41u) << pass;
    numbers.asked = 0;
    EXPECT_TRUE(reads.validate(numbers)) << pass;
    EXPECT_EQ(numbers.asked, 41) << pass;
    for (std::uint64_t changed = 0; changed < 64; ++changed) {
      Numbers other{numbers.values};
      other.values[changed] = 0;
      const bool read = changed < 40 || changed == 63;
      EXPECT_EQ(reads.validate(other), !read) << pass << " " << changed;
    }
  }
}

// leaf reads one number; two middles call the leaf; the top calls both.
struct Diamond {
  MemoCache<std::uint64_t, NumbersView, LogView> leaf_cache, middle_cache, top_cache;

  std::uint64_t leaf(NumbersView numbers, LogView log) {
    return leaf_cache.call(
        memo_key(0),
        [](NumbersView numbers, LogView log) {
          log.push("leaf");
          return numbers.get(0);
        },
        numbers, log);
  }
  std::uint64_t middle(std::uint64_t which, NumbersView numbers, LogView log) {
    return middle_cache.call(
        memo_key(which),
        [&](NumbersView numbers, LogView log) {
          log.push("middle " + std::to_string(which));
          return leaf(numbers, log) + numbers.get(which);
        },
        numbers, log);
  }
  std::uint64_t top(NumbersView numbers, LogView log) {
    return top_cache.call(
        memo_key(0),
        [&](NumbersView numbers, LogView log) {
          return middle(1, numbers, log) + middle(2, numbers, log);
        },
        numbers, log);
  }
};

TEST(MemoRecord, SharedNestedRecordsAreCheckedOnceAndReplayedWhereCalled) {
  Numbers numbers{{100, 10, 20}};
  Diamond diamond;
  std::vector<std::string> first;
  EXPECT_EQ(diamond.top(NumbersView(numbers), LogView(first)), 230u);
  const std::vector<std::string> expected{"middle 1", "leaf", "middle 2", "leaf"};
  EXPECT_EQ(first, expected);

  numbers.asked = 0;
  std::vector<std::string> second;
  Constraint<Numbers> outer;
  EXPECT_EQ(diamond.top(NumbersView(numbers, &outer), LogView(second)), 230u);
  EXPECT_EQ(second, expected);  // the leaf's change is made once per call to it
  EXPECT_EQ(numbers.asked, 3);  // the shared leaf's read is asked once
  EXPECT_EQ(outer.size(), 3u);

  numbers.values[0] = 200;
  EXPECT_FALSE(outer.validate(numbers));
  std::vector<std::string> third;
  EXPECT_EQ(diamond.top(NumbersView(numbers), LogView(third)), 430u);
  EXPECT_EQ(third, expected);
}

TEST(MemoRecord, ChangesOfNestedCallsComeOutInOrder) {
  Numbers numbers{{1, 2, 3}};
  Diamond diamond;
  std::vector<std::string> warm;
  diamond.top(NumbersView(numbers), LogView(warm));

  std::vector<std::string> log;
  MutableConstraint<std::vector<std::string>> changes;
  diamond.top(NumbersView(numbers), LogView(log, &changes));
  EXPECT_EQ(changes.size(), 4u);
  std::vector<std::string> replayed;
  for (const auto& change : changes.take()) (*change)(replayed);
  EXPECT_EQ(replayed, warm);
  EXPECT_EQ(changes.size(), 0u);
}

TEST(MemoRecord, ManyKeysAndVersionsStayReachable) {
  Numbers numbers{{0}};
  MemoCache<std::uint64_t, NumbersView> cache;
  int runs = 0;
  auto at = [&](std::uint64_t key) {
    return cache.call(
        memo_key(key),
        [&](NumbersView numbers) {
          ++runs;
          return key + numbers.get(0);
        },
        NumbersView(numbers));
  };
  for (std::uint64_t version = 0; version < 3; ++version) {
    numbers.values[0] = version;
    for (std::uint64_t key = 0; key < 5000; ++key) ASSERT_EQ(at(key), key + version);
  }
  EXPECT_EQ(runs, 15000);
  for (std::uint64_t version = 0; version < 3; ++version) {
    numbers.values[0] = version;
    for (std::uint64_t key = 0; key < 5000; ++key) ASSERT_EQ(at(key), key + version);
  }
  EXPECT_EQ(runs, 15000);
  EXPECT_EQ(cache.size(), 15000u);
  cache.evict(0);
  EXPECT_EQ(cache.size(), 0u);
}

// Runs check(thread, i) on four threads, at least 2000 times on each and on
// until 200 rounds of eviction of `cache` are over; how many checks failed.
template <class Cache, class Check>
int failures_while_evicting(Cache& cache, Check check) {
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (std::uint64_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint64_t i = 0; !stop || i < 2000; ++i) {
        if (!check(t, i)) ++wrong;
      }
    });
  }
  for (int round = 0; round < 200; ++round) cache.evict(round % 3 == 0 ? 0 : 1);
  stop = true;
  for (auto& thread : threads) thread.join();
  return wrong;
}

TEST(MemoRecord, EvictionWhileOtherThreadsHit) {
  Numbers numbers{{7, 8, 9}};
  MemoCache<std::string, NumbersView> cache;
  auto call = [&](std::uint64_t key, NumbersView view) {
    return cache.call(
        memo_key(key),
        [key](NumbersView numbers) {
          return std::to_string(key) + ":" + std::to_string(numbers.get(key % 3));
        },
        view);
  };
  EXPECT_EQ(failures_while_evicting(cache,
                                    [&](std::uint64_t t, std::uint64_t i) {
                                      std::uint64_t key = (i * 7 + t) % 64;
                                      Constraint<Numbers> outer;
                                      std::string expected =
                                          std::to_string(key) + ":" + std::to_string(7 + key % 3);
                                      return call(key, NumbersView(numbers, &outer)) == expected &&
                                             outer.size() == 1;
                                    }),
            0);
}

// One key with many entries, told apart by one read (so its lookups go
// through the key's index), hit from several threads while the index is
// rebuilt and dropped by eviction.
TEST(MemoRecord, EvictionWhileOtherThreadsHitOneKeyOfManyEntries) {
  constexpr std::uint64_t kPlaces = 200;
  std::vector<Numbers> places(kPlaces);
  for (std::uint64_t at = 0; at < kPlaces; ++at) places[at].values = {at * 10};
  Numbers shared{{7}};
  MemoCache<std::string, NumbersView, NumbersView> cache;
  EXPECT_EQ(failures_while_evicting(cache,
                                    [&](std::uint64_t t, std::uint64_t i) {
                                      const std::uint64_t at = (i * 13 + t) % kPlaces;
                                      const std::string got = cache.call(
                                          memo_key(std::uint64_t{1}),
                                          [](NumbersView shared, NumbersView place) {
                                            return std::to_string(shared.get(0)) + ":" +
                                                   std::to_string(place.get(0));
                                          },
                                          NumbersView(shared), NumbersView(places[at]));
                                      return got == "7:" + std::to_string(at * 10);
                                    }),
            0);
}

// Entries made by threads that have ended stay whole, and their blocks are
// given back by the thread that evicts them (the leak and address checkers
// of the sanitizer builds watch both). Read counts vary, so that blocks of
// several sizes fill several slabs, and the largest come from the allocator.
TEST(MemoRecord, EntriesOutliveTheThreadsThatMadeThem) {
  Numbers numbers;
  for (std::uint64_t i = 0; i < 256; ++i) numbers.values.push_back(i + 1);
  MemoCache<std::uint64_t, NumbersView> cache;
  std::atomic<int> runs{0};
  auto sum = [&](std::uint64_t key) {
    return cache.call(
        memo_key(key),
        [&](NumbersView view) {
          ++runs;
          std::uint64_t total = 0;
          for (std::uint64_t i = 0; i < key % 100; ++i) total += view.get(i);
          return total;
        },
        NumbersView(numbers));
  };
  auto expected = [](std::uint64_t key) { return key % 100 * (key % 100 + 1) / 2; };
  constexpr std::uint64_t kKeys = 3000;
  std::vector<std::thread> makers;
  for (std::uint64_t t = 0; t < 3; ++t) {
    makers.emplace_back([&, t] {
      for (std::uint64_t key = t; key < kKeys; key += 3) sum(key);
    });
  }
  for (auto& maker : makers) maker.join();
  EXPECT_EQ(runs, static_cast<int>(kKeys));
  for (std::uint64_t key = 0; key < kKeys; ++key) ASSERT_EQ(sum(key), expected(key)) << key;
  EXPECT_EQ(runs, static_cast<int>(kKeys));
  // Every other key dropped by another thread leaves the rest whole, though
  // they share slabs with what was freed; then the rest goes.
  cache.evict(1);
  for (std::uint64_t key = 0; key < kKeys; key += 2) sum(key);
  std::thread([&] { cache.evict(1); }).join();
  EXPECT_EQ(cache.size(), kKeys / 2);
  for (std::uint64_t key = 0; key < kKeys; key += 2) ASSERT_EQ(sum(key), expected(key)) << key;
  EXPECT_EQ(runs, static_cast<int>(kKeys));
  cache.evict(0);
  EXPECT_EQ(cache.size(), 0u);
}

// Blocks are cut on one thread and freed on another while the first goes on
// cutting; none overlaps another.
TEST(MemoRecord, BlocksFreedOnOtherThreads) {
  constexpr std::size_t kBlocks = 20000;
  std::vector<std::pair<std::uint64_t*, std::size_t>> blocks(kBlocks);
  std::atomic<std::size_t> made{0};
  std::thread maker([&] {
    for (std::size_t i = 0; i < kBlocks; ++i) {
      // Up to 8 KiB, so that some come from the allocator.
      const std::size_t words = 1 + (i * 37) % 1024;
      auto* block = static_cast<std::uint64_t*>(detail::allocate_block(words * 8));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % detail::kRunAlign, 0u);
      for (std::size_t w = 0; w < words; ++w) block[w] = i;
      blocks[i] = {block, words};
      made.store(i + 1, std::memory_order_release);
    }
  });
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    while (made.load(std::memory_order_acquire) <= i) std::this_thread::yield();
    const auto [block, words] = blocks[i];
    for (std::size_t w = 0; w < words; ++w) wrong += block[w] != i;
    detail::free_block(block);
  }
  maker.join();
  EXPECT_EQ(wrong, 0u);
}

// The reads of a small nested record are copied into the caller's record,
// and entries made from the allocator are found and dropped like others.
TEST(MemoRecord, CopiedReadsOfNestedCallsStillBindTheCaller) {
  MemoCache<std::uint64_t, Tracked<Numbers>> inner;
  MemoCache<std::uint64_t, Tracked<Numbers>> outer;
  int inner_runs = 0;
  int outer_runs = 0;
  const auto sum = [&](const Numbers& numbers) {
    return outer.call(
        memo_key(0),
        [&](Tracked<Numbers> outer_view) {
          ++outer_runs;
          std::uint64_t total = 0;
          for (std::uint64_t i = 0; i < 3; ++i) {
            total += inner.call(
                memo_key(i),
                [&](Tracked<Numbers> inner_view) {
                  ++inner_runs;
                  return inner_view.get(i);
                },
                outer_view);
          }
          return total;
        },
        Tracked<Numbers>(numbers));
  };
  evict(0);
  Numbers numbers{{1, 2, 3}};
  EXPECT_EQ(sum(numbers), 6u);
  EXPECT_EQ(sum(numbers), 6u);
  EXPECT_EQ(outer_runs, 1);
  numbers.values[2] = 4;
  EXPECT_EQ(sum(numbers), 7u);
  EXPECT_EQ(outer_runs, 2);
  EXPECT_EQ(inner_runs, 4);

  evict(0);
  {
    ShortLivedBlocks short_lived;
    EXPECT_EQ(sum(numbers), 7u);
  }
  EXPECT_EQ(sum(numbers), 7u);
  EXPECT_EQ(outer_runs, 3);
  numbers.values[0] = 0;
  EXPECT_EQ(sum(numbers), 6u);
  EXPECT_EQ(outer_runs, 4);
  evict(0);
}

// A caller whose reads a kept nested record holds refers to that record
// instead of keeping the reads: whether it read first or only the nested
// call did, and whether the nested call hit or missed, every read still
// binds the caller, and one read of its own still counts.
TEST(MemoRecord, CallersOfKeptRecordsStillDependOnEveryRead) {
  struct Case {
    bool reads_first;   // the caller asks `first` itself before the nested call
    std::uint64_t first;  // 0 the nested call asks too, 2 it does not
    bool reads_after;   // the caller asks index 2 after the nested call
  };
  for (const Case& c : {Case{false, 0, false}, Case{true, 0, false}, Case{true, 2, false},
                        Case{true, 0, true}}) {
    MemoCache<std::uint64_t, NumbersView> inner;
    MemoCache<std::uint64_t, NumbersView> outer;
    int outer_runs = 0;
    const auto run = [&](const Numbers& numbers) {
      return outer.call(
          memo_key(0),
          [&](NumbersView view) {
            ++outer_runs;
            std::uint64_t total = c.reads_first ? view.get(c.first) : 0;
            total += inner.call(
                memo_key(1), [](NumbersView nested) { return nested.get(0) + nested.get(1); }, view);
            if (c.reads_after) total += view.get(2);
            return total;
          },
          NumbersView(numbers));
    };
    const auto expected = [&c](const Numbers& numbers) {
      const std::vector<std::uint64_t>& v = numbers.values;
      return (c.reads_first ? v[c.first] : 0) + v[0] + v[1] + (c.reads_after ? v[2] : 0);
    };
    Numbers numbers{{1, 2, 3}};
    EXPECT_EQ(run(numbers), expected(numbers));
    EXPECT_EQ(run(numbers), expected(numbers));
    EXPECT_EQ(outer_runs, 1);
    for (std::uint64_t changed = 0; changed < 3; ++changed) {
      Numbers other{numbers.values};
      other.values[changed] = 10;
      const int before = outer_runs;
      EXPECT_EQ(run(other), expected(other)) << c.reads_first << c.first << c.reads_after << changed;
      const bool read = changed < 2 || c.reads_after || (c.reads_first && c.first == 2);
      EXPECT_EQ(outer_runs - before, read ? 1 : 0) << c.reads_first << c.first << c.reads_after << changed;
      EXPECT_EQ(run(numbers), expected(numbers)) << c.reads_first << c.first << c.reads_after << changed;
    }
    evict(0);
  }
}

}  // namespace memo_record_test
}  // namespace selvo::utils
