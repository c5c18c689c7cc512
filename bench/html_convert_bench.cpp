// HTML conversion of deeply nested and hostile markup, each shape at a
// depth and eight times that depth: the time per run must grow about
// eightfold, never with the square of the depth. The 100,000-level input
// (half a megabyte) must convert well within a second. Shapes that cost
// the parser more than their length run at 1 MB and 8 MB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/html/convert.hpp"

namespace {

namespace html = pilvar::emit::formats::html;

class NoImages final : public html::HtmlHost {
 public:
  std::optional<html::ImageRef> image(std::string_view) override { return std::nullopt; }
  std::uint8_t heading_depth(std::uint8_t level) override { return level; }
};

std::string repeat(std::string_view piece, std::int64_t times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (std::int64_t i = 0; i < times; ++i) out += piece;
  return out;
}

void convert(benchmark::State& state, const std::string& text) {
  const pilvar::core::ConvertOptions options;
  NoImages host;
  for (auto _ : state) {
    html::HtmlCtx ctx{std::nullopt, options, host, pilvar::core::Lang::En};
    const html::Converted out = html::convert(text, ctx);
    benchmark::DoNotOptimize(out.markup.markup.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// 100,000 unclosed div elements: 500 KB.
void BM_UnclosedDivs(benchmark::State& state) { convert(state, repeat("<div>", state.range(0))); }
BENCHMARK(BM_UnclosedDivs)->Arg(12'500)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ClosedDivs(benchmark::State& state) {
  convert(state, repeat("<div>x", state.range(0)) + repeat("</div>", state.range(0)));
}
BENCHMARK(BM_ClosedDivs)->Arg(12'500)->Arg(100'000)->Unit(benchmark::kMillisecond);

// End tags that the parser ignores or that move elements rather than close
// them, so its stack grows although every element seems closed.
void BM_HostileEndTags(benchmark::State& state) {
  static constexpr std::string_view kShapes[] = {"<div></x>x", "<span><div></span>x", "<b><div></b>x",
                                                 "<li><ul></li>x", "<div><b id=a></div>x"};
  convert(state, repeat(kShapes[state.range(1)], state.range(0)));
}
BENCHMARK(BM_HostileEndTags)
    ->ArgsProduct({{12'500, 100'000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

void BM_NestedEmphasis(benchmark::State& state) { convert(state, repeat("<b>x", state.range(0))); }
BENCHMARK(BM_NestedEmphasis)->Arg(12'500)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A thousand formatting elements that every "<div>x</div>" closes and
// reopens, and one element with ever more attributes, at 1 MB and 8 MB.
void BM_ReopenedFormatting(benchmark::State& state) {
  std::string text = "<div>";
  for (int i = 0; i < 1000; ++i) text += "<b x=" + std::to_string(i) + ">";
  text += "</div>";
  text += repeat("<div>x</div>", state.range(0) / 12);
  convert(state, text);
}
BENCHMARK(BM_ReopenedFormatting)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

void BM_ManyAttributes(benchmark::State& state) {
  std::string text = "<div";
  for (std::int64_t i = 0; static_cast<std::int64_t>(text.size()) < state.range(0); ++i)
    text += " a" + std::to_string(i) + "=0";
  convert(state, text + ">x</div>");
}
BENCHMARK(BM_ManyAttributes)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// Ordinary markup of the same size, for comparison.
void BM_Paragraphs(benchmark::State& state) { convert(state, repeat("<p>some <b>text</b>", state.range(0))); }
BENCHMARK(BM_Paragraphs)->Arg(12'500)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
