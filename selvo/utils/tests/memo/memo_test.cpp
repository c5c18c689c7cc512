#include "selvo/utils/memo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace selvo::utils {

// A small tracked input: named files whose reads are counted.
struct Files {
  std::map<std::string, std::string> contents;
  mutable std::atomic<int> reads{0};

  std::optional<std::string> read(const std::string& name) const {
    ++reads;
    auto found = contents.find(name);
    if (found == contents.end()) return std::nullopt;
    return found->second;
  }
};

template <>
class Tracked<Files> final : public TrackedBase<Files> {
 public:
  using TrackedBase::TrackedBase;
  std::optional<std::string> read(const std::string& name) const {
    return call(call_id(0, name), [name](const Files& files) { return files.read(name); });
  }
};

// A small mutable tracked input: a list of messages, deduplicated.
struct Log {
  std::vector<std::string> messages;
  void warn(const std::string& message) {
    for (const auto& held : messages) {
      if (held == message) return;
    }
    messages.push_back(message);
  }
};

template <>
class TrackedMut<Log> final : public TrackedMutBase<Log> {
 public:
  using TrackedMutBase::TrackedMutBase;
  void warn(std::string message) const {
    apply([message = std::move(message)](Log& log) { log.warn(message); });
  }
};

namespace memo_test {

// Joins texts by appending (g++ 12 warns falsely on some chains of operator+).
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

using FilesView = Tracked<Files>;
using LogView = TrackedMut<Log>;

// Concatenates the named files, warning about each missing one. Every test
// gets a fresh cache so that runs are counted from zero.
struct Concat {
  MemoCache<std::string, FilesView, LogView> cache;
  std::atomic<int> runs{0};

  std::string operator()(const std::vector<std::string>& names, FilesView files, LogView log) {
    return cache.call(
        memo_key(names),
        [&](FilesView files, LogView log) {
          ++runs;
          std::string out;
          for (const auto& name : names) {
            if (auto text = files.read(name)) {
              out += *text;
            } else {
              log.warn(cat("missing ", name));
            }
          }
          return out;
        },
        files, log);
  }
};

TEST(Memo, RunsOnceForEqualArgumentsAndUnchangedReads) {
  Files files{{{"a", "1"}, {"b", "2"}}};
  Concat concat;
  Log log;
  EXPECT_EQ(concat({"a", "b"}, FilesView(files), LogView(log)), "12");
  EXPECT_EQ(concat({"a", "b"}, FilesView(files), LogView(log)), "12");
  EXPECT_EQ(concat.runs, 1);
  EXPECT_EQ(concat({"b", "a"}, FilesView(files), LogView(log)), "21");
  EXPECT_EQ(concat.runs, 2);
}

TEST(Memo, ValidatesAgainstAnotherValueWithEqualAnswers) {
  Files first{{{"a", "1"}, {"unread", "x"}}};
  Files second{{{"a", "1"}, {"unread", "y"}}};
  Concat concat;
  Log log;
  EXPECT_EQ(concat({"a"}, FilesView(first), LogView(log)), "1");
  // Only the answers to the recorded reads matter, not the rest of the input.
  EXPECT_EQ(concat({"a"}, FilesView(second), LogView(log)), "1");
  EXPECT_EQ(concat.runs, 1);
}

TEST(Memo, ChangedAnswerForcesRecompute) {
  Files files{{{"a", "1"}}};
  Concat concat;
  Log log;
  EXPECT_EQ(concat({"a"}, FilesView(files), LogView(log)), "1");
  files.contents["a"] = "changed";
  EXPECT_EQ(concat({"a"}, FilesView(files), LogView(log)), "changed");
  EXPECT_EQ(concat.runs, 2);
  // Both states stay cached: going back reuses the first result.
  files.contents["a"] = "1";
  EXPECT_EQ(concat({"a"}, FilesView(files), LogView(log)), "1");
  EXPECT_EQ(concat.runs, 2);
  // A file that appears where a read found none also counts as a change.
  EXPECT_EQ(concat({"a", "b"}, FilesView(files), LogView(log)), "1");
  files.contents["b"] = "2";
  EXPECT_EQ(concat({"a", "b"}, FilesView(files), LogView(log)), "12");
  EXPECT_EQ(concat.runs, 4);
}

TEST(Memo, ChangesAreReplayedInOrderIntoTheSecondCaller) {
  Files files;
  Concat concat;
  Log first;
  Log second{{"missing y"}};
  EXPECT_EQ(concat({"x", "y", "z", "x"}, FilesView(files), LogView(first)), "");
  EXPECT_EQ(first.messages, (std::vector<std::string>{"missing x", "missing y", "missing z"}));
  EXPECT_EQ(concat({"x", "y", "z", "x"}, FilesView(files), LogView(second)), "");
  EXPECT_EQ(concat.runs, 1);
  // The replay goes through the log's own rule, so its deduplication holds.
  EXPECT_EQ(second.messages, (std::vector<std::string>{"missing y", "missing x", "missing z"}));
}

// An outer memoised function over the inner one: reads and changes made by
// the inner call belong to the outer call too.
struct Outer {
  MemoCache<std::string, FilesView, LogView> cache;
  Concat inner;
  std::atomic<int> runs{0};

  std::string operator()(const std::string& name, FilesView files, LogView log) {
    return cache.call(
        memo_key(name),
        [&](FilesView files, LogView log) {
          ++runs;
          log.warn("outer before");
          std::string out = cat("[", inner({name, "missing"}, files, log), "]");
          log.warn("outer after");
          return out;
        },
        files, log);
  }
};

TEST(Memo, NestedCallsHandTheirReadsAndChangesToTheCaller) {
  Files files{{{"a", "1"}}};
  Outer outer;
  Log first;
  EXPECT_EQ(outer("a", FilesView(files), LogView(first)), "[1]");
  const std::vector<std::string> expected{"outer before", "missing missing", "outer after"};
  EXPECT_EQ(first.messages, expected);

  Log second;
  EXPECT_EQ(outer("a", FilesView(files), LogView(second)), "[1]");
  EXPECT_EQ(second.messages, expected);
  EXPECT_EQ(outer.runs, 1);
  EXPECT_EQ(outer.inner.runs, 1);

  // The read was made by the inner call; changing its answer still
  // invalidates the outer result.
  files.contents["a"] = "2";
  Log third;
  EXPECT_EQ(outer("a", FilesView(files), LogView(third)), "[2]");
  EXPECT_EQ(third.messages, expected);
  EXPECT_EQ(outer.runs, 2);
  EXPECT_EQ(outer.inner.runs, 2);

  // An outer miss whose inner call hits still collects the inner record.
  Outer fresh_outer;
  Concat& shared_inner = fresh_outer.inner;
  Log warm;
  shared_inner({"a", "missing"}, FilesView(files), LogView(warm));
  Log fourth;
  EXPECT_EQ(fresh_outer("a", FilesView(files), LogView(fourth)), "[2]");
  EXPECT_EQ(fourth.messages, expected);
  EXPECT_EQ(shared_inner.runs, 1);
  files.contents["a"] = "3";
  Log fifth;
  EXPECT_EQ(fresh_outer("a", FilesView(files), LogView(fifth)), "[3]");
  EXPECT_EQ(fresh_outer.runs, 2);
}

TEST(Memo, CallsWithoutConstraintRecordNothing) {
  Files files{{{"a", "1"}}};
  FilesView untracked(files);
  EXPECT_FALSE(untracked.is_tracking());
  EXPECT_EQ(untracked.read("a"), "1");

  Constraint<Files> constraint;
  FilesView tracked(files, &constraint);
  EXPECT_TRUE(tracked.is_tracking());
  tracked.read("a");
  tracked.read("a");
  tracked.read("b");
  EXPECT_EQ(constraint.size(), 2u);  // an equal call is recorded once

  Files same{{{"a", "1"}}};
  Files other{{{"a", "1"}, {"b", "now here"}}};
  EXPECT_TRUE(constraint.validate(same));
  EXPECT_FALSE(constraint.validate(other));
}

TEST(Memo, CallIdentitiesFollowOperationAndArguments) {
  EXPECT_EQ(call_id(3, std::uint64_t{7}), call_id(3, std::uint64_t{7}));
  EXPECT_NE(call_id(3, std::uint64_t{7}), call_id(4, std::uint64_t{7}));
  EXPECT_NE(call_id(3, std::uint64_t{7}), call_id(3, std::uint64_t{8}));
  EXPECT_NE(call_id(3, std::optional<std::uint64_t>{}),
            call_id(3, std::optional<std::uint64_t>{0}));
}

TEST(Memo, EvictDropsResultsUnusedForTheGivenRounds) {
  Files files{{{"a", "1"}, {"b", "2"}}};
  Concat concat;
  Log log;
  auto run = [&](const std::string& name) { concat({name}, FilesView(files), LogView(log)); };
  run("a");
  run("b");
  EXPECT_EQ(concat.cache.size(), 2u);

  evict(2);  // end of round 1: both used in it
  run("a");
  evict(2);  // end of round 2: b unused in one round, kept
  EXPECT_EQ(concat.cache.size(), 2u);
  run("a");
  evict(2);  // end of round 3: b unused in the last two rounds, dropped
  EXPECT_EQ(concat.cache.size(), 1u);

  int runs = concat.runs;
  run("a");
  EXPECT_EQ(concat.runs, runs);  // a survived
  run("b");
  EXPECT_EQ(concat.runs, runs + 1);  // b is computed again

  evict(0);
  EXPECT_EQ(concat.cache.size(), 0u);
}

TEST(Memo, RecursiveCallsIntoTheSameCache) {
  Files files{{{"n", "25"}}};
  MemoCache<std::uint64_t, FilesView> cache;
  std::atomic<int> runs{0};
  std::function<std::uint64_t(std::uint64_t, FilesView)> fib = [&](std::uint64_t n,
                                                                    FilesView files) {
    return cache.call(
        memo_key(n),
        [&](FilesView files) -> std::uint64_t {
          ++runs;
          files.read("n");
          return n < 2 ? n : fib(n - 1, files) + fib(n - 2, files);
        },
        files);
  };
  EXPECT_EQ(fib(40, FilesView(files)), 102334155u);
  EXPECT_EQ(runs, 41);
}

TEST(Memo, FailuresAreNotCached) {
  Files files;
  MemoCache<int, FilesView> cache;
  int runs = 0;
  auto body = [&](FilesView) -> int {
    if (++runs == 1) throw std::runtime_error("fault");
    return 5;
  };
  EXPECT_THROW(cache.call(1, body, FilesView(files)), std::runtime_error);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.call(1, body, FilesView(files)), 5);
  EXPECT_EQ(cache.call(1, body, FilesView(files)), 5);
  EXPECT_EQ(runs, 2);
}

TEST(Memo, ConcurrentCallersShareOneCache) {
  Files files;
  for (int i = 0; i < 16; ++i) files.contents[cat("f", std::to_string(i))] = std::to_string(i);
  Outer outer;
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        int i = (round * 7 + t) % 16;
        Log log;
        Constraint<Files> constraint;  // as if inside another memoised call
        std::string out = outer(cat("f", std::to_string(i)), FilesView(files, &constraint),
                                LogView(log));
        const std::vector<std::string> expected{"outer before", "missing missing",
                                                "outer after"};
        if (out != cat("[", std::to_string(i), "]") || log.messages != expected ||
            constraint.size() != 2) {
          ++wrong;
        }
        if (round % 50 == 0) evict(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST(Memo, ResultsBeyondTheByteBudgetAreReturnedWithoutBeingKept) {
  // Each result claims an eighth of the budget; the strings stay small.
  constexpr std::size_t kShare = kMemoByteBudget / 8;
  MemoCache<std::string> cache([](const std::string&) { return kShare; });
  int runs = 0;
  const auto call = [&](int key) {
    return cache.call(memo_key(key), [&] {
      ++runs;
      return std::to_string(key);
    });
  };
  evict(0);
  const std::size_t before = memo_bytes_held();
  for (int key = 0; key < 20; ++key) EXPECT_EQ(call(key), std::to_string(key));
  EXPECT_EQ(runs, 20);
  const std::size_t kept = cache.size();
  EXPECT_GE(kept, 1u);
  EXPECT_LT(kept, 8u);
  EXPECT_LE(memo_bytes_held(), kMemoByteBudget);
  EXPECT_GE(memo_bytes_held() - before, kept * kShare);
  // The kept results answer again; the others run again, and are still
  // not kept.
  for (int key = 0; key < 20; ++key) EXPECT_EQ(call(key), std::to_string(key));
  EXPECT_EQ(runs, 20 + 20 - static_cast<int>(kept));
  EXPECT_EQ(cache.size(), kept);
  // Eviction gives the bytes back, and room for new results.
  evict(0);
  EXPECT_EQ(memo_bytes_held(), before);
  EXPECT_EQ(call(19), "19");
  EXPECT_EQ(cache.size(), 1u);
}


// Many entries under one key that differ in one read (as layouts of equal
// content at different places differ in where they stand): each state of
// the input finds its own entry, through the key's index once there are
// many, and eviction leaves the survivors reachable.
void many_entries_find_their_own_state(int places) {
  Files shared{{{"style", "s"}}};
  Files place;
  MemoCache<std::string, FilesView, FilesView> cache;
  int runs = 0;
  auto call = [&](int at) {
    place.contents["at"] = std::to_string(at);
    return cache.call(
        memo_key(std::string("same")),
        [&](FilesView shared, FilesView place) {
          ++runs;
          return cat(*shared.read("style"), *place.read("at"));
        },
        FilesView(shared), FilesView(place));
  };
  for (int at = 0; at < places; ++at) EXPECT_EQ(call(at), cat("s", std::to_string(at)));
  EXPECT_EQ(runs, places);
  // Asked again in another order, each place hits its own entry.
  for (int at = places - 1; at >= 0; at -= 7) EXPECT_EQ(call(at), cat("s", std::to_string(at)));
  EXPECT_EQ(runs, places);
  // A read before the differing one that changes misses every entry.
  shared.contents["style"] = "t";
  EXPECT_EQ(call(5), "t5");
  EXPECT_EQ(runs, places + 1);
  shared.contents["style"] = "s";

  // Keep every third place through two rounds; the rest are dropped.
  for (int round = 0; round < 2; ++round) {
    for (int at = 0; at < places; at += 3) call(at);
    evict(1);
  }
  EXPECT_EQ(cache.size(), static_cast<std::size_t>(places / 3));
  const int before = runs;
  for (int at = 0; at < places; at += 3) EXPECT_EQ(call(at), cat("s", std::to_string(at)));
  EXPECT_EQ(runs, before);
  EXPECT_EQ(call(1), "s1");
  EXPECT_EQ(runs, before + 1);
  evict(0);
}

TEST(Memo, ManyEntriesOfOneKeyFindTheirOwnState) {
  // Past a few hundred, the entries made after the key was indexed are
  // indexed in parts of their own.
  for (const int places : {300, 3000}) {
    many_entries_find_their_own_state(places);
  }
}

// Threads adding entries to one key index it again and again while others
// look up through the index they loaded, and eviction drops it meanwhile.
TEST(Memo, OneKeyIndexedWhileOtherThreadsLookItUp) {
  Files shared{{{"style", "s"}}};
  MemoCache<std::string, FilesView, FilesView> cache;
  constexpr int kThreads = 4;
  constexpr int kPlaces = 400;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Files place;
      for (int pass = 0; pass < 3; ++pass) {
        for (int at = t * kPlaces; at < (t + 1) * kPlaces; ++at) {
          place.contents["at"] = std::to_string(at);
          const std::string out = cache.call(
              memo_key(std::string("same")),
              [](FilesView shared, FilesView place) { return cat(*shared.read("style"), *place.read("at")); },
              FilesView(shared), FilesView(place));
          if (out != cat("s", std::to_string(at))) ++wrong;
        }
        if (t == 0 && pass == 1) evict(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  evict(0);
}

// Where several entries of a key hold, the newest is used, with or without
// the index: the answer does not depend on how many entries the key has.
TEST(Memo, TheNewestHoldingEntryWinsAmongMany) {
  for (const int fillers : {0, 100, 2000}) {
    Files files{{{"a", "1"}, {"b", "1"}}};
    Files place;
    MemoCache<std::string, FilesView, FilesView> cache;
    const Hash128 key = memo_key(std::string("key"));
    const auto fill = [&](int from) {
      for (int at = from; at < from + fillers; ++at) {
        place.contents["at"] = std::to_string(at);
        cache.call(key, [](FilesView, FilesView place) { return *place.read("at"); }, FilesView(files),
                   FilesView(place));
      }
      place.contents["at"] = "none";
    };
    fill(0);
    const auto reads_a = [](FilesView files, FilesView) { return cat("A", *files.read("a")); };
    const auto reads_b = [](FilesView files, FilesView) { return cat("B", *files.read("b")); };
    EXPECT_EQ(cache.call(key, reads_a, FilesView(files), FilesView(place)), "A1");
    files.contents["a"] = "2";
    // The entry that read a no longer holds: b's is made, newer.
    EXPECT_EQ(cache.call(key, reads_b, FilesView(files), FilesView(place)), "B1");
    fill(fillers);
    files.contents["a"] = "1";
    // Both hold now; the newer is the answer whatever the body, the second
    // time with both behind the index.
    for (int time = 0; time < 2; ++time) {
      EXPECT_EQ(cache.call(key, reads_a, FilesView(files), FilesView(place)), "B1") << fillers;
    }
    evict(0);
  }
}

// ---- Passes ------------------------------------------------------------------

// One step of a compilation as the cache sees it: a call reading file "a"
// after the given changes.
struct PassStep {
  bool new_pass = false;   // begin_pass first
  bool new_round = false;  // evict(1) first (a compilation ended)
  std::string a;           // the content of "a" for the call
};

struct PassCase {
  const char* name;
  std::vector<PassStep> steps;
  int runs;          // bodies run over all the steps
  std::size_t kept;  // entries left
};

// Which entries a miss replaces: those it found failing that were last used
// in an earlier pass of the round, while the key has few entries.
TEST(MemoPasses, AMissReplacesOnlyWhatAnEarlierPassOfTheRoundLastUsed) {
  const PassStep one{false, false, "1"};
  const PassStep two{false, false, "2"};
  const PassStep three{false, false, "3"};
  const PassStep one_next{true, false, "1"};
  const PassStep two_next{true, false, "2"};
  const std::vector<PassCase> cases{
      {"variants of one pass stay side by side", {one, two, one, two}, 2, 2},
      {"a later pass's miss replaces the failing entry", {one, two_next, one}, 3, 2},
      {"an entry hit in this pass stays", {one, one_next, two}, 2, 2},
      {"a miss keeps what the pass used and replaces the rest", {one, two, one_next, three, two}, 4, 3},
      {"a replacing entry is replaced in its turn", {one, two_next, one_next, two}, 4, 2},
      {"a pass that hits replaces nothing", {one, one_next, one_next}, 1, 1},
      {"entries of an earlier round stay", {one, {true, true, "2"}, one}, 2, 2},
  };
  for (const PassCase& c : cases) {
    Files files;
    Concat concat;
    Log log;
    for (const PassStep& step : c.steps) {
      if (step.new_round) evict(1);
      if (step.new_pass) begin_pass();
      files.contents["a"] = step.a;
      EXPECT_EQ(concat({"a"}, FilesView(files), LogView(log)), step.a) << c.name;
    }
    EXPECT_EQ(concat.runs, c.runs) << c.name;
    EXPECT_EQ(concat.cache.size(), c.kept) << c.name;
    evict(0);
  }
}

// A key with more entries than a miss checks one by one keeps them all: its
// entries are the variants of one content at many places.
TEST(MemoPasses, AKeyWithManyEntriesKeepsThemAcrossPasses) {
  Files place;
  MemoCache<std::string, FilesView> cache;
  int runs = 0;
  const auto call = [&](int at) {
    place.contents["at"] = std::to_string(at);
    return cache.call(
        memo_key(std::string("same")),
        [&](FilesView place) {
          ++runs;
          return *place.read("at");
        },
        FilesView(place));
  };
  constexpr int kPlaces = 20;
  for (int at = 0; at < kPlaces; ++at) call(at);
  begin_pass();
  EXPECT_EQ(call(kPlaces), std::to_string(kPlaces));
  EXPECT_EQ(cache.size(), static_cast<std::size_t>(kPlaces + 1));
  for (int at = 0; at < kPlaces; ++at) EXPECT_EQ(call(at), std::to_string(at));
  EXPECT_EQ(runs, kPlaces + 1);
  evict(0);
}

// A result that counts its copies alive, to tell when the cache let go.
struct Counted {
  std::shared_ptr<int> alive;
  int value = 0;
};

// Replaced entries are freed while the round goes on, not at its end, and
// give their bytes back at once.
TEST(MemoPasses, ReplacedEntriesAreFreedBeforeTheRoundEnds) {
  constexpr std::size_t kBytes = 1000;
  MemoCache<Counted, FilesView> cache([](const Counted&) { return kBytes; });
  Files files{{{"a", "1"}}};
  constexpr int kKeys = 1000;
  std::vector<std::weak_ptr<int>> first;
  const auto fill = [&] {
    for (int key = 0; key < kKeys; ++key) {
      Counted counted = cache.call(
          memo_key(key),
          [&](FilesView files) { return Counted{std::make_shared<int>(key), std::stoi(*files.read("a"))}; },
          FilesView(files));
      if (first.size() < kKeys) first.push_back(counted.alive);
    }
  };
  evict(0);
  const std::size_t before = memo_bytes_held();
  fill();
  EXPECT_GE(memo_bytes_held() - before, kKeys * kBytes);
  begin_pass();
  files.contents["a"] = "2";
  fill();
  EXPECT_EQ(cache.size(), static_cast<std::size_t>(kKeys));
  EXPECT_LT(memo_bytes_held() - before, kKeys * (kBytes + 1000));
  // Freed in batches: all but the last batch's are gone already.
  const auto freed = std::count_if(first.begin(), first.end(), [](const std::weak_ptr<int>& alive) {
    return alive.expired();
  });
  EXPECT_GE(freed, kKeys / 2);
  evict(0);
  EXPECT_EQ(memo_bytes_held(), before);
}

// Threads replacing the entries of one pass while others still hit them:
// a reader standing on an entry being replaced reads it whole, and every
// call answers as its inputs say.
TEST(MemoPasses, ReplacingWhileOtherThreadsReadIsSafe) {
  MemoCache<std::string, FilesView, FilesView> cache;
  constexpr int kThreads = 4;
  constexpr int kKeys = 64;
  constexpr int kPasses = 6;
  Files stable{{{"s", "same"}}};
  std::atomic<int> wrong{0};
  for (int pass = 0; pass < kPasses; ++pass) {
    begin_pass();
    // Half of the threads see this pass's value, the others the last one's,
    // so that every key both hits entries of the pass before and replaces
    // them.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        Files changing{{{"v", std::to_string(pass - t % 2)}}};
        for (int time = 0; time < 20; ++time) {
          for (int key = 0; key < kKeys; ++key) {
            const std::string out = cache.call(
                memo_key(key),
                [&](FilesView stable, FilesView changing) {
                  return cat(*stable.read("s"), std::to_string(key), "/", *changing.read("v"));
                },
                FilesView(stable), FilesView(changing));
            if (out != cat("same", std::to_string(key), "/", std::to_string(pass - t % 2))) ++wrong;
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LE(cache.size(), static_cast<std::size_t>(kKeys * 4));
  }
  EXPECT_EQ(wrong, 0);
  evict(0);
}

}  // namespace memo_test
}  // namespace selvo::utils
