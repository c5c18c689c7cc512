// Parse time and heap use on texts made of one repeated unit, at 1 MB and
// 8 MB: both must grow linearly with the text. The counters give the peak
// heap bytes of one parse, tree included, per input byte, which stays flat
// from 1 MB to 8 MB when memory is proportional to the input, and the
// number of allocations per input byte, which the sanitizers make costly.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "selvo/syntax/parser.hpp"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
std::atomic<std::size_t> allocations{0};

void count_allocation(void* block) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t live = live_bytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
                     malloc_usable_size(block);
  std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

}  // namespace

// Every allocation of the process is counted, with its usable size so that
// the size need not be known at free.
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  count_allocation(block);
  return block;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// The blocks come from the replacement above, which takes them from malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  live_bytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

std::string repeat(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

void parse_repeated(benchmark::State& state, std::string_view unit) {
  const std::string text = repeat(unit, static_cast<std::size_t>(state.range(0)) << 20);
  std::size_t peak = 0;
  std::size_t count = 0;
  for (auto _ : state) {
    std::size_t before = live_bytes.load();
    std::size_t allocations_before = allocations.load();
    peak_bytes.store(before);
    {
      selvo::syntax::SyntaxNode root = selvo::syntax::parse(text);
      benchmark::DoNotOptimize(root);
    }
    peak = std::max(peak, peak_bytes.load() - before);
    count = allocations.load() - allocations_before;
  }
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peak_heap_per_byte"] = static_cast<double>(peak) / static_cast<double>(text.size());
  state.counters["allocations_per_byte"] = static_cast<double>(count) / static_cast<double>(text.size());
}

#define PARSE_REPEATED(name, unit)                                                              \
  void name(benchmark::State& state) { parse_repeated(state, unit); }                          \
  BENCHMARK(name)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)

PARSE_REPEATED(parse_repeated_star, "*");
PARSE_REPEATED(parse_repeated_equals, "=");
PARSE_REPEATED(parse_repeated_quote, "\"");
PARSE_REPEATED(parse_repeated_bracket, "[");
PARSE_REPEATED(parse_repeated_hash_brace, "#{");

}  // namespace
