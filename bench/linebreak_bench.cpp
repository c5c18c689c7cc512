// Line breaking of English prose: paragraphs per second for the greedy and
// the optimized breaker over 1 MB and 8 MB of paragraphs (the time should
// grow eightfold), and one single paragraph of 256 kB and 1 MB for the
// optimized breaker (fourfold). Opportunities and hyphenation points are
// found in the timed part; shaping is not. The `Measured` runs measure
// lines from the prepared glyphs (the breaker tests' stand-in), so they
// give the breakers' own cost; the `Built` runs build every candidate line
// for real (cut runs reshaped, hyphens shaped), as layout does.
//
// Preparing 8 MB keeps about 800 MB of glyphs, so the multi-paragraph runs
// break a pool of 400 distinct paragraphs over and over until their bytes
// add up to the size.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "prose.hpp"
#include "measuring_builder.hpp"
#include "selvo/layout/inline/line.hpp"
#include "selvo/layout/inline/linebreak.hpp"

namespace {

namespace inl = selvo::layout::inline_;
using inl::testing::MeasuringBuilder;

constexpr std::int64_t kMB = 1'000'000;
constexpr std::size_t kPool = 400;

using pilvar::bench::prose;

struct Prepared {
  inl::testing::TextStyles styles;
  inl::ParLayoutSettings settings;
  std::string text;
  std::unique_ptr<inl::PreparedParagraph> paragraph;

  Prepared(std::string value, bool justify) : text(std::move(value)) {
    styles.fonts({inl::testing::family("alpha")}).size_pt(10).lang("en");
    settings.font_size = inl::Abs::pt(10);
    settings.justify = justify;
    settings.hyphenate = justify;
    settings.lang = inl::Lang::english();
    const inl::Tracked<inl::World> world(inl::testing::test_world());
    paragraph = std::make_unique<inl::PreparedParagraph>(
        inl::prepare(world, settings, text, {inl::collect::StyledText{text.size(), styles.chain()}}, inl::SpanMap{}));
  }
};

const std::vector<std::unique_ptr<Prepared>>& pool(bool justify) {
  static std::vector<std::unique_ptr<Prepared>> pools[2];
  auto& out = pools[justify ? 1 : 0];
  if (out.empty()) {
    for (std::size_t i = 0; i < kPool; ++i) out.push_back(std::make_unique<Prepared>(prose(700, 7 + i), justify));
  }
  return out;
}

struct Measured {
  using Builder = MeasuringBuilder;
  static Builder make(const inl::PreparedParagraph& p) { return Builder(p); }
};
struct Built {
  using Builder = inl::line::Builder;
  static Builder make(const inl::PreparedParagraph& p) {
    static const inl::Tracked<inl::World> world(inl::testing::test_world());
    return Builder(world, p);
  }
};

template <class Lines>
void break_paragraphs(benchmark::State& state, bool optimized) {
  const auto& paragraphs = pool(optimized);
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const inl::Abs width = inl::Abs::pt(300);
  std::size_t count = 0;
  for (auto _ : state) {
    std::size_t done = 0;
    count = 0;
    for (std::size_t i = 0; done < bytes; ++i, ++count) {
      const Prepared& p = *paragraphs[i % paragraphs.size()];
      auto builder = Lines::make(*p.paragraph);
      const auto lines = optimized ? inl::linebreak_optimized(*p.paragraph, width, builder)
                                   : inl::linebreak_simple(*p.paragraph, width, builder);
      benchmark::DoNotOptimize(lines.size());
      done += p.text.size();
    }
  }
  state.counters["paragraphs_per_s"] = benchmark::Counter(
      static_cast<double>(count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_GreedyMeasured(benchmark::State& state) { break_paragraphs<Measured>(state, false); }
void BM_OptimizedMeasured(benchmark::State& state) { break_paragraphs<Measured>(state, true); }
void BM_GreedyBuilt(benchmark::State& state) { break_paragraphs<Built>(state, false); }
void BM_OptimizedBuilt(benchmark::State& state) { break_paragraphs<Built>(state, true); }
BENCHMARK(BM_GreedyMeasured)->Arg(kMB)->Arg(8 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimizedMeasured)->Arg(kMB)->Arg(8 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreedyBuilt)->Arg(kMB)->Arg(8 * kMB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimizedBuilt)->Arg(kMB)->Arg(8 * kMB)->Unit(benchmark::kMillisecond);

void BM_OptimizedOneParagraph(benchmark::State& state) {
  const Prepared p(prose(static_cast<std::size_t>(state.range(0)), 99), true);
  for (auto _ : state) {
    MeasuringBuilder builder(*p.paragraph);
    benchmark::DoNotOptimize(inl::linebreak_optimized(*p.paragraph, inl::Abs::pt(300), builder).size());
  }
  state.SetBytesProcessed(state.range(0) * state.iterations());
}
BENCHMARK(BM_OptimizedOneParagraph)->Arg(kMB / 4)->Arg(kMB)->Unit(benchmark::kMillisecond);

}  // namespace
