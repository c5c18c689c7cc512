// Parse time and heap use on texts made of one repeated unit, at 1 MB and
// 8 MB: both must grow linearly with the text. The counters give the peak
// heap bytes of one parse, tree included, per input byte, which stays flat
// from 1 MB to 8 MB when memory is proportional to the input, and the
// number of allocations per input byte, which the sanitizers make costly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "selvo/syntax/parser.hpp"

#include "heap_counter.hpp"

namespace {

std::string repeat(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

void parse_repeated(benchmark::State& state, std::string_view unit) {
  const std::string text = repeat(unit, static_cast<std::size_t>(state.range(0)) << 20);
  std::int64_t peak = 0;
  std::int64_t count = 0;
  heap_counter::on = true;
  for (auto _ : state) {
    const std::int64_t before = heap_counter::live.load();
    const std::int64_t allocations_before = heap_counter::allocations.load();
    heap_counter::peak.store(before);
    {
      selvo::syntax::SyntaxNode root = selvo::syntax::parse(text);
      benchmark::DoNotOptimize(root);
    }
    peak = std::max(peak, heap_counter::peak.load() - before);
    count = heap_counter::allocations.load() - allocations_before;
  }
  heap_counter::on = false;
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
