// How a constraint's log keeps its reads: reads recorded from other threads
// than the one that made the constraint, call ids kept by value, and runs of
// reads of several kinds (aligned captures, captures that own memory, hashed
// answers) through growth of the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "selvo/utils/memo.hpp"

namespace selvo::utils {

struct Table {
  std::vector<std::uint64_t> cells;
  std::uint64_t at(std::uint64_t index) const { return index < cells.size() ? cells[index] : 0; }
};

enum class Axis : std::uint8_t { X, Y };

template <>
class Tracked<Table> final : public TrackedBase<Table> {
 public:
  using TrackedBase::TrackedBase;
  std::uint64_t at(std::uint64_t index) const {
    return call(call_id(0, index), [index](const Table& table) { return table.at(index); });
  }
  // Another operation on the same argument: a different question.
  std::uint64_t twice(std::uint64_t index) const {
    return call(call_id(1, index), [index](const Table& table) { return 2 * table.at(index); });
  }
  std::uint64_t pair(std::uint32_t a, std::uint32_t b) const {
    return call(call_id(2, a, b), [a, b](const Table& table) { return table.at(a) + table.at(b); });
  }
  std::uint64_t along(Axis axis) const {
    return call(call_id(3, axis), [axis](const Table& table) {
      return table.at(static_cast<std::uint64_t>(axis));
    });
  }
  std::uint64_t size() const {
    return call(call_id(6), [](const Table& table) { return table.cells.size(); });
  }
  // A capture that needs 16-byte alignment.
  std::uint64_t keyed(Hash128 key) const {
    return call(call_id(4, key), [key](const Table& table) {
      return table.at(static_cast<std::uint64_t>(key % 8));
    });
  }
  // A capture that owns memory, with an answer compared by its hash.
  std::string named(const std::string& name) const {
    return call(call_id(5, name), [name](const Table& table) {
      return name + "=" + std::to_string(table.at(name.size()));
    });
  }
};

namespace memo_log_test {

using TableView = Tracked<Table>;

TEST(MemoLog, ReadsFromOtherThreadsJoinTheLog) {
  Table table{{1, 2, 3, 4, 5, 6, 7, 8}};
  Constraint<Table> reads;
  MemoCache<std::uint64_t, TableView> cache;
  std::vector<std::thread> threads;
  for (std::uint64_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      TableView view(table, &reads);
      for (std::uint64_t i = 0; i < 200; ++i) view.at((t * 50 + i) % 400);
      // A nested call hands its record over from this thread too.
      cache.call(memo_key(t % 2), [](TableView inner) { return inner.twice(7); }, view);
    });
  }
  TableView here(table, &reads);
  for (std::uint64_t i = 0; i < 20; ++i) here.at(i);
  for (auto& thread : threads) thread.join();

  // Indices 0..349 by `at`, and `twice(7)`.
  EXPECT_EQ(reads.size(), 351u);
  EXPECT_TRUE(reads.validate(table));
  Table changed = table;
  changed.cells[7] = 0;
  EXPECT_FALSE(reads.validate(changed));
  Reads<Table> taken = reads.take();
  EXPECT_EQ(taken.size(), 351u);
  EXPECT_TRUE(taken.validate(table));
  EXPECT_FALSE(taken.validate(changed));
  EXPECT_EQ(reads.size(), 0u);
}

// Each other thread keeps a log of its own, which joins the main log when it
// is looked at and goes on taking reads afterwards: a read that only one
// thread made, before or after the look, is checked all the same.
TEST(MemoLog, ReadsFromOtherThreadsJoinEachTimeTheLogIsLookedAt) {
  Table table{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  Constraint<Table> reads;
  const auto read_from_threads = [&](std::uint64_t first) {
    std::vector<std::thread> threads;
    for (std::uint64_t t = 0; t < 3; ++t) {
      threads.emplace_back([&, t] {
        TableView view(table, &reads);
        // Every thread asks index 0; each asks one index of its own.
        view.at(0);
        view.at(first + t);
      });
    }
    for (auto& thread : threads) thread.join();
  };
  read_from_threads(1);
  EXPECT_EQ(reads.size(), 4u);
  EXPECT_TRUE(reads.validate(table));
  read_from_threads(4);
  TableView(table, &reads).at(11);
  EXPECT_EQ(reads.size(), 8u);
  for (std::uint64_t index : {0u, 1u, 3u, 4u, 6u, 11u}) {
    Table changed = table;
    changed.cells[index] = 0;
    EXPECT_FALSE(reads.validate(changed)) << index;
  }
  Reads<Table> taken = reads.take();
  EXPECT_EQ(taken.size(), 8u);
  EXPECT_TRUE(taken.validate(table));
  Table changed = table;
  changed.cells[5] = 0;
  EXPECT_FALSE(taken.validate(changed));
  changed = table;
  changed.cells[7] = 0;
  EXPECT_TRUE(taken.validate(changed));
}

TEST(MemoLog, SmallCallIdsAreExact) {
  Table table{{10, 20, 30}};
  Constraint<Table> reads;
  TableView view(table, &reads);
  struct Case {
    std::uint64_t (*read)(const TableView&);
    std::size_t size_after;
  };
  const std::vector<Case> cases{
      {[](const TableView& v) { return v.at(1); }, 1},
      {[](const TableView& v) { return v.at(1); }, 1},  // the same question
      {[](const TableView& v) { return v.twice(1); }, 2},  // another operation
      {[](const TableView& v) { return v.at(2); }, 3},
      {[](const TableView& v) { return v.pair(1, 2); }, 4},
      {[](const TableView& v) { return v.pair(2, 1); }, 5},
      {[](const TableView& v) { return v.pair(1, 2); }, 5},
      {[](const TableView& v) { return v.along(Axis::X); }, 6},
      {[](const TableView& v) { return v.along(Axis::Y); }, 7},
      {[](const TableView& v) { return v.along(Axis::X); }, 7},
      {[](const TableView& v) { return v.size(); }, 8},
      {[](const TableView& v) { return v.size(); }, 8},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].read(view);
    EXPECT_EQ(reads.size(), cases[i].size_after) << i;
  }
  EXPECT_TRUE(reads.validate(table));
  for (std::size_t cell = 0; cell < 3; ++cell) {
    Table changed = table;
    changed.cells[cell] += 1;
    EXPECT_FALSE(reads.validate(changed)) << cell;
  }
  Table longer = table;
  longer.cells.push_back(0);
  EXPECT_FALSE(reads.validate(longer));
}

TEST(MemoLog, RunsOfSeveralKindsSurviveGrowth) {
  Table table{{1, 2, 3, 4, 5, 6, 7, 8}};
  Constraint<Table> reads;
  TableView view(table, &reads);
  // Kinds alternate in short runs, and the log outgrows its inline room
  // several times, so items move while holding owned and aligned captures.
  for (std::uint64_t i = 0; i < 300; ++i) {
    view.at(i % 8);
    view.keyed(static_cast<Hash128>(i) << 64 | i);
    if (i % 3 == 0) view.named(std::string(i % 7, 'n') + std::to_string(i));
    view.twice(i);
  }
  EXPECT_EQ(reads.size(), 8u + 300 + 100 + 300);
  EXPECT_TRUE(reads.validate(table));
  for (std::size_t cell : {0u, 3u, 7u}) {
    Table changed = table;
    changed.cells[cell] = 100;
    EXPECT_FALSE(reads.validate(changed)) << cell;
  }
  Reads<Table> taken = reads.take();
  EXPECT_TRUE(taken.validate(table));
  Table changed = table;
  changed.cells[5] = 0;
  EXPECT_FALSE(taken.validate(changed));
}

// Records outlive the entries they were made with while a caller holds them,
// whether they share the entry's memory or not (a log of 120 reads fills its
// grown buffer closely enough to be kept where it grew).
TEST(MemoLog, RecordsOutliveEvictedEntries) {
  Table table{{1, 2, 3, 4, 5, 6, 7, 8}};
  MemoCache<std::uint64_t, TableView> cache;
  for (std::uint64_t reads : {3u, 120u, 5000u}) {
    Constraint<Table> outer;
    auto sum = [&](std::uint64_t key, TableView view) {
      return cache.call(
          memo_key(key, reads),
          [reads](TableView inner) {
            std::uint64_t total = 0;
            for (std::uint64_t i = 0; i < reads; ++i) total += inner.at(i);
            return total;
          },
          view);
    };
    const std::uint64_t first = sum(1, TableView(table, &outer));
    EXPECT_EQ(sum(1, TableView(table, &outer)), first);  // a hit
    cache.evict(0);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(outer.size(), reads);
    EXPECT_TRUE(outer.validate(table));
    Table changed = table;
    changed.cells[2] = 0;
    EXPECT_FALSE(outer.validate(changed)) << reads;
  }
}

TEST(MemoLog, CallsWithoutTrackedInputs) {
  MemoCache<std::string> cache;
  int runs = 0;
  auto call = [&](std::uint64_t key) {
    return cache.call(memo_key(key), [&] {
      ++runs;
      return std::to_string(key);
    });
  };
  EXPECT_EQ(call(1), "1");
  EXPECT_EQ(call(1), "1");
  EXPECT_EQ(call(2), "2");
  EXPECT_EQ(runs, 2);
  cache.evict(0);
  EXPECT_EQ(call(1), "1");
  EXPECT_EQ(runs, 3);
}

// A result whose copy fails once asked to.
struct Fragile {
  static inline bool fail = false;
  std::uint64_t value = 0;
  Fragile() = default;
  explicit Fragile(std::uint64_t value) : value(value) {}
  Fragile(const Fragile& other) : value(other.value) {
    if (fail) throw std::runtime_error("copy failed");
  }
  Fragile& operator=(const Fragile&) = default;
};

TEST(MemoLog, FailingToKeepAResultLeavesNothingBehind) {
  Table table{{4, 5}};
  MemoCache<Fragile, TableView> cache;
  auto call = [&] {
    return cache.call(
        memo_key(0), [](TableView view) { return Fragile(view.at(0) + view.at(1)); },
        TableView(table));
  };
  Fragile::fail = true;
  EXPECT_THROW(call(), std::runtime_error);
  Fragile::fail = false;
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(call().value, 9u);
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace memo_log_test
}  // namespace selvo::utils
