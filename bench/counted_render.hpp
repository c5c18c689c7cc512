// Whole conversions of one input, each timed alone from an empty memo, with
// the peak of the heap in use counted: what the benchmarks of large and
// hostile inputs measure. Include it in exactly one file of an executable,
// as `heap_counter.hpp`, which it brings.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "heap_counter.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/render/convert.hpp"
#include "prepare_file.hpp"
#include "selvo/utils/memo.hpp"

inline constexpr double kMiB = 1024.0 * 1024.0;

struct CountedRender {
  std::int64_t peak = 0;  // bytes, the highest of the iterations
  std::size_t pages = 0;
};

// Converts `input` as a file called `name` once an iteration at the default
// options, deterministically and without the system's fonts. Nothing when a
// conversion failed; the benchmark then says why.
inline std::optional<CountedRender> counted_renders(benchmark::State& state, const std::string& input,
                                                    const char* name) {
  const pilvar::core::ConvertOptions options;
  pilvar::render::RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  CountedRender counted;
  for (auto _ : state) {
    state.PauseTiming();
    selvo::utils::evict(0);
    heap_counter::live = 0;
    heap_counter::peak = 0;
    heap_counter::on = true;
    state.ResumeTiming();
    {
      auto prepared = pilvar::render::tools::prepare_text(input, name, options);
      if (!prepared) {
        heap_counter::on = false;
        state.SkipWithError(prepared.error().str().c_str());
        return std::nullopt;
      }
      auto rendered = pilvar::render::convert::render_prepared(*prepared, settings);
      state.PauseTiming();
      heap_counter::on = false;
      counted.peak = std::max<std::int64_t>(counted.peak, heap_counter::peak.load());
      if (!rendered) {
        state.SkipWithError(rendered.error().render.message.c_str());
        return std::nullopt;
      }
      counted.pages = rendered->pages.size();
      benchmark::DoNotOptimize(rendered->pdf->data());
    }
    state.ResumeTiming();
  }
  return counted;
}
