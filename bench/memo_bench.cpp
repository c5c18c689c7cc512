// The cost of the memoisation facility against a warm hash-map lookup keyed
// by a 128-bit hash (the floor any cache lookup pays): hits with and without
// recorded reads, misses beside the plain call, nested misses, hits inside a
// recording caller, one against four threads on one cache, the memory kept per
// recorded read, and ageing and dropping entries.
//
// Run pinned, with repetitions, and compare medians, e.g.
//   taskset -c 3 build/rel/bench/memo_bench --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
// (the threaded benchmarks need four cores: taskset -c 2-5).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#include "selvo/utils/memo.hpp"

#include "heap_counter.hpp"

// ---- A tracked input ---------------------------------------------------------

namespace bench {

// A table of numbers asked one cell at a time, as the world is asked for a
// file or a font by index.
struct Cells {
  std::vector<std::uint64_t> values = std::vector<std::uint64_t>(4096, 7);
  std::uint64_t get(std::uint64_t index) const { return values[index & 4095]; }
};

}  // namespace bench

namespace selvo::utils {

template <>
class Tracked<bench::Cells> final : public TrackedBase<bench::Cells> {
 public:
  using TrackedBase::TrackedBase;
  std::uint64_t get(std::uint64_t index) const {
    return call(call_id(0, index), [index](const bench::Cells& cells) { return cells.get(index); });
  }
};

}  // namespace selvo::utils

namespace {

using selvo::utils::call_id;
using selvo::utils::Constraint;
using selvo::utils::Hash128;
using selvo::utils::Hash128Bucket;
using selvo::utils::memo_key;
using selvo::utils::MemoCache;
using selvo::utils::Tracked;

using View = Tracked<bench::Cells>;
using Cache = MemoCache<std::uint64_t, View>;

constexpr std::uint64_t kKeys = 1024;

std::vector<Hash128> make_keys(std::uint64_t count, std::uint64_t salt = 0) {
  std::vector<Hash128> keys;
  keys.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) keys.push_back(memo_key(salt, i));
  return keys;
}

// The body of every memoised function here: `reads` tracked reads and a sum.
std::uint64_t sum_cells(std::uint64_t start, std::int64_t reads, View cells) {
  std::uint64_t sum = start;
  for (std::int64_t i = 0; i < reads; ++i) sum += cells.get(start * 31 + static_cast<std::uint64_t>(i));
  return sum;
}

std::uint64_t memoised_sum(Cache& cache, Hash128 key, std::uint64_t start, std::int64_t reads,
                           View cells) {
  return cache.call(
      key, [&](View cells) { return sum_cells(start, reads, cells); }, cells);
}

// A counter showing the time of one of `count` operations made per iteration.
benchmark::Counter time_of_one(const benchmark::State& state, double count) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * count,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Fills the cache with the results of kKeys keys, each made with `reads`
// reads; returns the keys.
std::vector<Hash128> warm(Cache& cache, const bench::Cells& cells, std::int64_t reads) {
  std::vector<Hash128> keys = make_keys(kKeys);
  for (std::uint64_t i = 0; i < kKeys; ++i) memoised_sum(cache, keys[i], i, reads, View(cells));
  return keys;
}

// The reference: a warm lookup in a hash map keyed by 128-bit hashes.
void reference_lookup(benchmark::State& state) {
  std::vector<Hash128> keys = make_keys(kKeys);
  std::unordered_map<Hash128, std::uint64_t, Hash128Bucket> map;
  for (std::uint64_t i = 0; i < kKeys; ++i) map.emplace(keys[i], i);
  std::uint64_t i = 0;
  for (auto _ : state) {
    auto found = map.find(keys[i++ & (kKeys - 1)]);
    benchmark::DoNotOptimize(found->second);
  }
}
BENCHMARK(reference_lookup);

// The stable hash of 64 bytes, for scale.
void reference_hash_64_bytes(benchmark::State& state) {
  std::uint64_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    benchmark::DoNotOptimize(words);
    selvo::utils::StableHasher hasher;
    hasher.write(words, sizeof words);
    benchmark::DoNotOptimize(hasher.finish128());
  }
}
BENCHMARK(reference_hash_64_bytes);

// About as many bytes (66) fed as the fields of records are: flags, integers of
// several widths, a float and a cached hash, one write each.
void reference_hash_64_bytes_by_field(benchmark::State& state) {
  const Hash128 cached = make_keys(1).front();
  std::uint64_t word = 7;
  for (auto _ : state) {
    benchmark::DoNotOptimize(word);
    selvo::utils::StableHasher hasher;
    for (int i = 0; i < 2; ++i) {
      selvo::utils::hash_fields(hasher, true, static_cast<std::uint8_t>(word), static_cast<std::uint32_t>(word),
                                word, static_cast<double>(word), static_cast<std::uint16_t>(word), false);
    }
    selvo::utils::hash_fields(hasher, cached);
    benchmark::DoNotOptimize(hasher.finish128());
  }
}
BENCHMARK(reference_hash_64_bytes_by_field);

// A hit whose result recorded `range(0)` reads, all still answering alike.
void hit(benchmark::State& state) {
  const std::int64_t reads = state.range(0);
  bench::Cells cells;
  Cache cache;
  std::vector<Hash128> keys = warm(cache, cells, reads);
  std::uint64_t i = 0;
  for (auto _ : state) {
    std::uint64_t k = i++ & (kKeys - 1);
    benchmark::DoNotOptimize(memoised_sum(cache, keys[k], k, reads, View(cells)));
  }
  if (reads > 0) {
    state.counters["reads"] = static_cast<double>(reads);
  }
}
BENCHMARK(hit)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// The body alone, with an untracked view: what a miss is compared against.
void plain_call(benchmark::State& state) {
  const std::int64_t reads = state.range(0);
  bench::Cells cells;
  std::uint64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(sum_cells(i++, reads, View(cells)));
}
BENCHMARK(plain_call)->Arg(0)->Arg(10)->Arg(100);

// A miss: every call has a new key. The cache is emptied every 4096 calls
// (counted: every stored result is dropped some day). Allocations per miss
// are reported, counted over one untimed round of 4096 misses so that
// counting does not add to the time.
void miss(benchmark::State& state) {
  const std::int64_t reads = state.range(0);
  bench::Cells cells;
  Cache cache;
  std::vector<Hash128> keys = make_keys(4096, 1);
  heap_counter::allocations = 0;
  heap_counter::on = true;
  for (std::uint64_t k = 0; k < 4096; ++k) {
    benchmark::DoNotOptimize(memoised_sum(cache, keys[k], k, reads, View(cells)));
  }
  cache.evict(0);
  heap_counter::on = false;
  state.counters["allocs_per_miss"] = static_cast<double>(heap_counter::allocations.load()) / 4096;
  std::uint64_t i = 0;
  for (auto _ : state) {
    std::uint64_t k = i++ & 4095;
    if (k == 0) cache.evict(0);
    benchmark::DoNotOptimize(memoised_sum(cache, keys[k] + i, k, reads, View(cells)));
  }
  cache.evict(0);
}
BENCHMARK(miss)->Arg(0)->Arg(10)->Arg(100);

// What storing a new result costs without any memoisation: a new key put into
// a hash map keyed by 128-bit hashes, which is emptied every 4096 keys as the
// miss benchmark's cache is.
void reference_insert(benchmark::State& state) {
  std::vector<Hash128> keys = make_keys(4096, 1);
  std::unordered_map<Hash128, std::uint64_t, Hash128Bucket> map;
  std::uint64_t i = 0;
  for (auto _ : state) {
    std::uint64_t k = i++ & 4095;
    if (k == 0) map.clear();
    benchmark::DoNotOptimize(map.emplace(keys[k] + i, k).first->second);
  }
}
BENCHMARK(reference_insert);

// Nested misses: `range(0)` memoised levels, each making 10 reads and
// calling the next level; every call misses at every level.
struct Nested {
  std::vector<Cache> levels;
  explicit Nested(std::size_t depth) : levels(depth) {}

  std::uint64_t call(std::size_t level, Hash128 key, View cells) {
    return levels[level].call(
        key,
        [&](View cells) {
          std::uint64_t sum = sum_cells(level, 10, cells);
          if (level + 1 < levels.size()) sum += call(level + 1, key, cells);
          return sum;
        },
        cells);
  }
};

void nested_miss(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  bench::Cells cells;
  Nested nested(depth);
  std::vector<Hash128> keys = make_keys(4096, 2);
  std::uint64_t i = 0;
  for (auto _ : state) {
    std::uint64_t k = i++ & 4095;
    if (k == 0) {
      for (auto& level : nested.levels) level.evict(0);
    }
    benchmark::DoNotOptimize(nested.call(0, keys[k] + i, View(cells)));
  }
  for (auto& level : nested.levels) level.evict(0);
}
BENCHMARK(nested_miss)->Arg(1)->Arg(4)->Arg(16);

// Hits inside a caller that records: 16 hits into one caller's record per
// iteration; per_hit is the time of one. With range(1) = 0 the caller
// records nothing: the same loop of plain hits, to subtract.
void hit_in_recording_caller(benchmark::State& state) {
  const std::int64_t reads = state.range(0);
  const bool recording = state.range(1) != 0;
  bench::Cells cells;
  Cache cache;
  std::vector<Hash128> keys = warm(cache, cells, reads);
  std::uint64_t i = 0;
  for (auto _ : state) {
    Constraint<bench::Cells> caller;
    for (int n = 0; n < 16; ++n) {
      std::uint64_t k = i++ & (kKeys - 1);
      benchmark::DoNotOptimize(
          memoised_sum(cache, keys[k], k, reads, View(cells, recording ? &caller : nullptr)));
    }
  }
  state.counters["per_hit"] = time_of_one(state, 16);
}
BENCHMARK(hit_in_recording_caller)->ArgsProduct({{0, 10, 1000}, {1, 0}});

// Hits with one read each from one and from four threads on one cache;
// compare items_per_second.
Cache* g_shared_cache = nullptr;
bench::Cells* g_shared_cells = nullptr;

void threaded_hit(benchmark::State& state) {
  std::vector<Hash128> keys = make_keys(kKeys);
  if (state.thread_index() == 0) {
    g_shared_cells = new bench::Cells;
    g_shared_cache = new Cache;
    warm(*g_shared_cache, *g_shared_cells, 1);
  }
  // The benchmark library starts the timed loop of all threads together, after
  // the setup of thread 0 above.
  std::uint64_t i = static_cast<std::uint64_t>(state.thread_index()) * 257;
  for (auto _ : state) {
    std::uint64_t k = i++ & (kKeys - 1);
    benchmark::DoNotOptimize(
        memoised_sum(*g_shared_cache, keys[k], k, 1, View(*g_shared_cells)));
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete g_shared_cache;
    delete g_shared_cells;
  }
}
BENCHMARK(threaded_hit)->Threads(1)->Threads(4)->UseRealTime();

// Parallel work inside one recording call, as the cells of a table are laid
// out on the pool: every thread reads through the caller's view and makes a
// nested call (a hit) that hands its record to the caller's log; thread 0
// made the log, the others record into it from outside. Compare
// items_per_second of one and of four threads.
Constraint<bench::Cells>* g_shared_caller = nullptr;

void threaded_reads_into_caller(benchmark::State& state) {
  std::vector<Hash128> keys = make_keys(kKeys);
  if (state.thread_index() == 0) {
    g_shared_cells = new bench::Cells;
    g_shared_cache = new Cache;
    warm(*g_shared_cache, *g_shared_cells, 1);
    g_shared_caller = new Constraint<bench::Cells>;
  }
  std::uint64_t i = static_cast<std::uint64_t>(state.thread_index()) * 257;
  for (auto _ : state) {
    const View caller(*g_shared_cells, g_shared_caller);
    const std::uint64_t k = i++ & (kKeys - 1);
    benchmark::DoNotOptimize(caller.get(k));
    benchmark::DoNotOptimize(memoised_sum(*g_shared_cache, keys[k], k, 1, caller));
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    state.counters["reads"] = static_cast<double>(g_shared_caller->size());
    delete g_shared_caller;
    delete g_shared_cache;
    delete g_shared_cells;
  }
}
BENCHMARK(threaded_reads_into_caller)->Threads(1)->Threads(4)->UseRealTime();

// The reference lookup from one and from four threads on one map: how far
// the machine lets four threads scale at all while it runs other work.
std::unordered_map<Hash128, std::uint64_t, Hash128Bucket>* g_shared_map = nullptr;

void threaded_reference(benchmark::State& state) {
  std::vector<Hash128> keys = make_keys(kKeys);
  if (state.thread_index() == 0) {
    g_shared_map = new std::unordered_map<Hash128, std::uint64_t, Hash128Bucket>;
    for (std::uint64_t i = 0; i < kKeys; ++i) g_shared_map->emplace(keys[i], i);
  }
  std::uint64_t i = static_cast<std::uint64_t>(state.thread_index()) * 257;
  for (auto _ : state) {
    auto found = g_shared_map->find(keys[i++ & (kKeys - 1)]);
    benchmark::DoNotOptimize(found->second);
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) delete g_shared_map;
}
BENCHMARK(threaded_reference)->Threads(1)->Threads(4)->UseRealTime();

// Memory kept per recorded read: bytes still allocated after a miss with
// `range(0)` reads, over the reads (the result's entry is included).
void memory_per_read(benchmark::State& state) {
  const std::int64_t reads = state.range(0);
  bench::Cells cells;
  std::vector<Hash128> keys = make_keys(1024, 3);
  double per_read = 0;
  for (auto _ : state) {
    Cache cache;
    heap_counter::live = 0;
    heap_counter::on = true;
    for (Hash128 key : keys) memoised_sum(cache, key, 1, reads, View(cells));
    heap_counter::on = false;
    per_read = static_cast<double>(heap_counter::live.load()) / static_cast<double>(1024 * reads);
  }
  state.counters["bytes_per_read"] = per_read;
}
BENCHMARK(memory_per_read)->Arg(10)->Arg(100)->Arg(1000)->Iterations(3);

constexpr std::uint64_t kAged = 100000;

void fill_aged(Cache& cache, const bench::Cells& cells, const std::vector<Hash128>& keys) {
  for (std::uint64_t i = 0; i < keys.size(); ++i) memoised_sum(cache, keys[i], i, 2, View(cells));
}

// Ageing: one round ends for a cache of 100,000 entries that all stay
// (per_entry is the time per entry), and dropping them all.
void age_entries(benchmark::State& state) {
  bench::Cells cells;
  Cache cache;
  fill_aged(cache, cells, make_keys(kAged, 4));
  for (auto _ : state) cache.evict(1u << 30);
  state.counters["per_entry"] = time_of_one(state, kAged);
}
BENCHMARK(age_entries)->Unit(benchmark::kMicrosecond);

void drop_entries(benchmark::State& state) {
  bench::Cells cells;
  Cache cache;
  std::vector<Hash128> keys = make_keys(kAged, 5);
  for (auto _ : state) {
    state.PauseTiming();
    fill_aged(cache, cells, keys);
    state.ResumeTiming();
    cache.evict(0);
  }
  state.counters["per_entry"] = time_of_one(state, kAged);
}
BENCHMARK(drop_entries)->Unit(benchmark::kMicrosecond);

// A read through a view that does not record, against the operation alone.
void untracked_read(benchmark::State& state) {
  bench::Cells cells;
  View view(cells);
  std::uint64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(view.get(i++));
}
BENCHMARK(untracked_read);

void direct_read(benchmark::State& state) {
  bench::Cells cells;
  std::uint64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&cells);
    benchmark::DoNotOptimize(cells.get(i++));
  }
}
BENCHMARK(direct_read);

}  // namespace
