// Sorting an array of integers the way a document sorts it (values in an
// array, compared as values) against std::stable_sort of the same numbers.
#include <algorithm>
#include <random>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/array.hpp"
#include "versus.hpp"

namespace {

using namespace selvo::library;

void BM_SortVersusStdStableSort(benchmark::State& state) {
  // Eight bytes per integer, as std::stable_sort holds them.
  const auto count = static_cast<std::size_t>(state.range(0)) / sizeof(std::int64_t);
  std::mt19937_64 rng(45);
  std::vector<std::int64_t> numbers(count);
  for (std::int64_t& n : numbers) n = static_cast<std::int64_t>(rng() % 1'000'000);
  std::vector<Value> values;
  values.reserve(count);
  for (const std::int64_t n : numbers) values.push_back(Value::from_int(n));

  testing::TestEngine t;
  std::optional<Array> array;
  std::vector<std::int64_t> plain;
  versus::race(
      state, count * sizeof(std::int64_t),
      [&] {
        array = Array(values);
        plain = numbers;
      },
      [&] {
        auto result = array::sorted(t.engine, t.context, std::move(*array), std::nullopt, std::nullopt, Span::detached());
        if (!result.has_value()) throw std::runtime_error("the sort failed");
        benchmark::DoNotOptimize(result);
      },
      [&] {
        std::stable_sort(plain.begin(), plain.end());
        benchmark::DoNotOptimize(plain.data());
      });
}
VERSUS_SIZES(BM_SortVersusStdStableSort);

}  // namespace
