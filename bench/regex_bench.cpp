// Finding every match of a regular expression must take time linear in the
// text, also when the expression matches the empty string at every
// character: each match costs one search, however long the text. Run at
// 1 MiB and 8 MiB; the time per byte should stay the same.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "selvo/library/foundations/regex.hpp"

namespace {

using selvo::library::Regex;

// `size` bytes of words and spaces with some two- and three-byte characters.
std::string generate_text(std::size_t size) {
  static constexpr std::string_view kWords[] = {"lorem", "ipsum", "r\u00e9sum\u00e9", "na\u00efve",
                                                "\u6570\u636e", "page", "flow"};
  std::string text;
  text.reserve(size + 16);
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += kWords[i % std::size(kWords)];
    text += ' ';
  }
  return text;
}

// Millions of small match records are made and freed in each iteration.
// The allocator keeps what is freed instead of handing it back, so the
// timings measure the walk, not the kernel's first touch of fresh pages.
bool keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}

void walk(benchmark::State& state, std::string_view pattern) {
  static const bool kKept = keep_freed_memory();
  benchmark::DoNotOptimize(kKept);
  const std::string text = generate_text(static_cast<std::size_t>(state.range(0)));
  const Regex regex = Regex::compile(pattern).value();
  // One walk first, untimed, so that the allocator holds the memory.
  std::size_t found = regex.all_captures(text).size();
  for (auto _ : state) {
    found = regex.all_captures(text).size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["matches"] = static_cast<double>(found);
}

void BM_AllCapturesEmptyPattern(benchmark::State& state) { walk(state, ""); }
void BM_AllCapturesEmptyGroup(benchmark::State& state) { walk(state, "()"); }
void BM_AllCapturesOptionalWord(benchmark::State& state) { walk(state, "(\\w+)?"); }

constexpr std::int64_t kMiB = 1 << 20;
BENCHMARK(BM_AllCapturesEmptyPattern)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllCapturesEmptyGroup)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllCapturesOptionalWord)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

}  // namespace
