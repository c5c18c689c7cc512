// Resolving the children of a table into its cell grid: a generated CSV
// table of 10 columns, from 10,000 to 100,000 rows, with a repeated header
// row. The time per cell should stay flat as the rows grow (automatic
// placement only moves forward). The same on threads lent as layout lends
// them, in real time: what the calling thread waits for.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/table_header.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/layout/grid_resolve.hpp"

namespace {

using namespace selvo::library;

constexpr std::size_t kColumns = 10;

Content text_cell(std::size_t n) {
  return Content::pack(text::TextElem{Str(std::to_string(n))});
}

Content make_table(std::size_t rows) {
  model::TableHeader header{};
  for (std::size_t x = 0; x < kColumns; ++x) header.children.push_back({text_cell(x)});
  model::TableElem table{};
  table.columns.set(TrackSizings{std::vector<Sizing>(kColumns)});
  table.children.reserve(rows * kColumns + 1);
  table.children.push_back({Content::pack(std::move(header))});
  for (std::size_t i = 0; i < rows * kColumns; ++i) table.children.push_back({text_cell(i)});
  return Content::pack(std::move(table));
}

void on_threads(std::size_t count, const std::function<void(std::size_t)>& work) {
  tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { work(i); });
}

void resolve_table(benchmark::State& state, bool threads) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  const Content table = make_table(rows);
  testing::TestEngine test;
  if (threads) test.routines.for_each = &on_threads;
  const StyleChain chain;
  for (auto _ : state) {
    auto grid = table_to_cellgrid(table, test.engine, chain);
    if (!grid) state.SkipWithError("the table did not resolve");
    benchmark::DoNotOptimize(grid);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows * kColumns));
  state.SetComplexityN(static_cast<std::int64_t>(rows));
}

void BM_TableToCellGrid(benchmark::State& state) { resolve_table(state, false); }
void BM_TableToCellGridOnThreads(benchmark::State& state) { resolve_table(state, true); }

BENCHMARK(BM_TableToCellGrid)
    ->Arg(10'000)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_TableToCellGridOnThreads)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
