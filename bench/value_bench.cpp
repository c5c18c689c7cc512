// The cost of the operations every value goes through many times while a
// document is evaluated: copying, moving, destroying, hashing and comparing,
// over a mix of kinds held inline and behind a counted pointer.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/hash.hpp"

namespace {

using namespace selvo::library;

std::vector<Value> mixed_values(std::size_t count) {
  std::vector<Value> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto n = static_cast<std::int64_t>(i);
    switch (i % 6) {
      case 0: values.push_back(Value::from_int(n)); break;
      case 1: values.push_back(Value::from_float(static_cast<double>(n) / 3)); break;
      case 2: values.push_back(Value::from_str(Str("a text that is kept on the heap"))); break;
      case 3: values.push_back(Value::from_length(Length::from_abs(Abs::pt(static_cast<double>(n))))); break;
      case 4: values.push_back(Value::from_array(Array{Value::from_int(n), Value::none()})); break;
      default: values.push_back(Value::none()); break;
    }
  }
  return values;
}

constexpr std::size_t kCount = 4096;

void BM_ValueCopy(benchmark::State& state) {
  const std::vector<Value> values = mixed_values(kCount);
  for (auto _ : state) {
    std::vector<Value> copy = values;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_ValueCopy);

void BM_ValueMove(benchmark::State& state) {
  std::vector<Value> a = mixed_values(kCount);
  std::vector<Value> b(kCount);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) b[i] = std::move(a[i]);
    std::swap(a, b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_ValueMove);

void BM_ValueHash(benchmark::State& state) {
  const std::vector<Value> values = mixed_values(kCount);
  for (auto _ : state) {
    for (const Value& value : values) benchmark::DoNotOptimize(selvo::utils::hash128(value));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_ValueHash);

void BM_ValueEqual(benchmark::State& state) {
  const std::vector<Value> values = mixed_values(kCount);
  const std::vector<Value> copy = values;
  for (auto _ : state) {
    std::size_t equal = 0;
    for (std::size_t i = 0; i < kCount; ++i) equal += values[i] == copy[i];
    benchmark::DoNotOptimize(equal);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_ValueEqual);

// A generated table's rows as a closure over them holds them: rows of short
// texts, hashed whole as the closure's hash takes its captured values.
void BM_TableRowsHash(benchmark::State& state) {
  std::vector<Value> rows;
  rows.reserve(kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    std::vector<Value> row;
    for (std::size_t c = 0; c < 5; ++c) row.push_back(Value::from_str(Str(std::to_string(i * 5 + c))));
    rows.push_back(Value::from_array(Array(std::move(row))));
  }
  const Value table = Value::from_array(Array(std::move(rows)));
  for (auto _ : state) benchmark::DoNotOptimize(selvo::utils::hash128(table));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount * 6));
}
BENCHMARK(BM_TableRowsHash);

}  // namespace
