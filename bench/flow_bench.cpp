// The flow over many fixed-height lines: collection, composition and
// arrangement should grow linearly with the number of lines (compare the
// per-line time from 10,000 to 100,000 lines; Google Benchmark also fits
// the growth and prints it as "BigO").

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/fixed_lines.hpp"

namespace {

using namespace selvo::layout;
using namespace selvo::layout::testing;
using selvo::library::Abs;

void BM_FlowFixedLines(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  Flow flow;
  // A4-like pages (about 56 lines of 10pt with 5pt leading each), repeated.
  RegionList pages(450, {842}, 842.0, {true, true});
  const std::vector<selvo::library::Content> children = {
      Flow::par("a:" + std::to_string(lines) + ":10")};
  std::size_t frames = 0;
  for (auto _ : state) {
    auto laid_out = flow.layout(children, pages.regions);
    if (!laid_out) state.SkipWithError("layout failed");
    frames = laid_out->size();
    benchmark::DoNotOptimize(laid_out);
  }
  state.counters["pages"] = static_cast<double>(frames);
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(lines));
}
BENCHMARK(BM_FlowFixedLines)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
