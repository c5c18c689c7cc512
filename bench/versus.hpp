// Runs one of our components and a reference library on the same input, as
// a user would time them on this machine: the thread's CPU time of each,
// alternating so that both see the same state of the machine, and the
// median of each over the iterations. Reports both in milliseconds and
// our time divided by the reference's as `ratio`.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace versus {

inline constexpr std::int64_t kMB = 1'000'000;

inline double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> times) {
  const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  return *middle;
}

// The medians of both sides, their ratio and the input's size as counters.
inline void report(benchmark::State& state, std::size_t bytes, std::vector<double> our_times,
                   std::vector<double> reference_times) {
  const double our_median = median(std::move(our_times));
  const double reference_median = median(std::move(reference_times));
  state.counters["ours_ms"] = our_median * 1e3;
  state.counters["ref_ms"] = reference_median * 1e3;
  state.counters["ratio"] = our_median / reference_median;
  state.counters["MB"] = static_cast<double>(bytes) / static_cast<double>(kMB);
}

// As `race` below, for a reference that runs elsewhere (another process)
// and reports the seconds it measured itself: `reference()` returns them
// and runs untimed; `prepare()` runs untimed before each of our calls.
template <class Prepare, class Ours, class Reference>
void race_reported(benchmark::State& state, std::size_t bytes, Prepare&& prepare, Ours&& ours,
                   Reference&& reference) {
  std::vector<double> our_times;
  std::vector<double> reference_times;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const double start = thread_seconds();
    ours();
    our_times.push_back(thread_seconds() - start);
    state.PauseTiming();
    reference_times.push_back(reference());
    state.ResumeTiming();
  }
  report(state, bytes, std::move(our_times), std::move(reference_times));
}

// `prepare()` runs untimed before each timed call (to make a fresh copy of
// an input that the timed call consumes); `ours()` and `reference()` are
// the timed calls.
template <class Prepare, class Ours, class Reference>
void race(benchmark::State& state, std::size_t bytes, Prepare&& prepare, Ours&& ours, Reference&& reference) {
  race_reported(state, bytes, prepare, ours, [&] {
    prepare();
    const double start = thread_seconds();
    reference();
    return thread_seconds() - start;
  });
}

template <class Ours, class Reference>
void race(benchmark::State& state, std::size_t bytes, Ours&& ours, Reference&& reference) {
  race(state, bytes, [] {}, ours, reference);
}

}  // namespace versus

// Each comparison runs at 1 MB and 10 MB, for a fixed number of rounds so
// that the medians have the same weight at both sizes.
#define VERSUS_SIZES(bench) \
  BENCHMARK(bench)->Arg(versus::kMB)->Arg(10 * versus::kMB)->Unit(benchmark::kMillisecond)->Iterations(9)
