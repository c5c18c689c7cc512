// Whole conversions of about 1 MB of plain text and of Markdown into PDF,
// split by stage: generating the markup, evaluating it, laying it out, and
// exporting the PDF (the layout diagnostics are reported apart). Every
// iteration starts from empty memo caches, so each measures a first render.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "pilvar/core/options.hpp"
#include "pilvar/render/convert.hpp"
#include "prepare_file.hpp"
#include "prose.hpp"
#include "selvo/utils/memo.hpp"

namespace {

// The steady clock never runs backwards, so a change of the system time during a run cannot
// distort a stage.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each stage's seconds add up over the iterations and are averaged after the loop. A failed stage
// returns early, before any counter is set.
void render(benchmark::State& state, const std::string& text, const char* name) {
  const pilvar::core::ConvertOptions options;
  pilvar::render::RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  double generate = 0, evaluate = 0, layout = 0, diagnose = 0, exported = 0;
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Emptying the caches happens while the timer is paused, so its cost stays out of the measured
    // time.
    selvo::utils::evict(0);
    state.ResumeTiming();
    // This stage is timed by hand because `timings` is only filled by the later call, which covers
    // the other four stages.
    const auto started = std::chrono::steady_clock::now();
    const auto read = pilvar::render::tools::prepare_text(text, name, options);
    generate += seconds_since(started);
    if (!read) {
      state.SkipWithError(read.error().str().c_str());
      return;
    }
    const pilvar::render::PreparedDoc& prepared = *read;
    // Fresh for each iteration, so the sums below add this run's figures only.
    pilvar::render::ConvertTimings timings;
    auto rendered = pilvar::render::convert::render_prepared(prepared, settings, &timings);
    if (!rendered) {
      state.SkipWithError(rendered.error().render.message.c_str());
      return;
    }
    // Overwritten rather than summed: the counter shows the page count of the last iteration.
    pages = rendered->pages.size();
    evaluate += timings.compile.evaluate_seconds;
    layout += timings.compile.layout_seconds;
    diagnose += timings.diagnose_seconds;
    exported += timings.export_seconds;
    benchmark::DoNotOptimize(rendered->pdf->data());
  }
  const double n = static_cast<double>(state.iterations());
  // Mean milliseconds per iteration: 3 s summed over 2 iterations gives 1500.
  state.counters["generate_ms"] = generate * 1000 / n;
  state.counters["evaluate_ms"] = evaluate * 1000 / n;
  state.counters["layout_ms"] = layout * 1000 / n;
  state.counters["diagnose_ms"] = diagnose * 1000 / n;
  state.counters["export_ms"] = exported * 1000 / n;
  state.counters["pages"] = static_cast<double>(pages);
  // Throughput counts input text, not the PDF bytes written.
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}

void BM_RenderText1MB(benchmark::State& state) {
  // Static, so the text is generated once, outside the timed loop, and reused if the library calls
  // this function again.
  static const std::string text = pilvar::bench::text_lines(1 << 20);
  render(state, text, "plain.txt");
}

void BM_RenderMarkdown1MB(benchmark::State& state) {
  static const std::string text = pilvar::bench::markdown_sections(1 << 20);
  render(state, text, "notes.md");
}

// A fixed count keeps the library from choosing its own, so the averages are over two renders.
BENCHMARK(BM_RenderText1MB)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RenderMarkdown1MB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
