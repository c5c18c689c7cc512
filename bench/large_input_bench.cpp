// Whole conversions of inputs that once took gigabytes, each at two sizes so
// that the growth shows: a single word of hundreds of thousands of letters
// in plain text and in Markdown, a JSON array of small objects (one a line,
// and minified, which the listing lays out again a member a line), the same
// with nested members indented as a pretty-printer writes them, an SVG
// drawing holding much text, and plain text at 1, 2, 4 and 8 MB. Each prints
// the input's size, the peak of the heap in use during the conversion and
// that peak per input byte; the budget is 20 bytes per input byte plus
// 200 MiB. One character with many combining marks is measured at n and 4n
// marks, whose times must grow linearly.
//
// Run pinned, e.g. `taskset -c 2 build/rel/bench/large_input_bench`.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "counted_render.hpp"
#include "listings.hpp"
#include "prose.hpp"

namespace {

std::string make_word(std::size_t bytes) { return std::string(bytes, 'x') + "\n"; }

// Lines of text, each in an element of its own.
std::string make_svg(std::size_t bytes) {
  std::string out = R"(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="800">)" "\n";
  for (std::size_t line = 0; out.size() < bytes; ++line) {
    out += R"(<text x="10" y=")" + std::to_string(10 + line % 780) +
           R"(" font-size="8">Line )" + std::to_string(line) + " of a drawing with many words in it</text>\n";
  }
  return out + "</svg>\n";
}

// About `bytes` of an array of objects with a nested array and object, one
// member a line, indented by two spaces a level.
std::string make_indented_json(std::size_t bytes) {
  std::string out = "[";
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    out += std::string(i > 0 ? "," : "") + "\n  {\n    \"id\": " + n + ",\n    \"name\": \"item " + n +
           "\",\n    \"ok\": " + (i % 2 == 0 ? "true" : "false") +
           ",\n    \"tags\": [\n      \"a\",\n      \"b\"\n    ],\n    \"nested\": {\n      \"x\": " + n +
           ",\n      \"y\": \"v\"\n    }\n  }";
  }
  return out + "\n]\n";
}

// One letter followed by `marks` combining acute accents.
std::string make_marks(std::size_t marks) {
  std::string out = "a";
  for (std::size_t i = 0; i < marks; ++i) out += "\u0301";
  return out + "\n";
}

void convert(benchmark::State& state, const std::string& input, const char* name) {
  const std::optional<CountedRender> counted = counted_renders(state, input, name);
  if (!counted) return;
  const auto [peak, pages] = *counted;
  const double bytes = static_cast<double>(input.size());
  state.counters["input_mib"] = bytes / kMiB;
  state.counters["peak_mib"] = static_cast<double>(peak) / kMiB;
  state.counters["peak_per_byte"] = static_cast<double>(peak) / bytes;
  state.counters["budget_mib"] = 20 * bytes / kMiB + 200;
  state.counters["pages"] = static_cast<double>(pages);
  state.SetBytesProcessed(static_cast<std::int64_t>(input.size()) * state.iterations());
}

void BM_LongWordText(benchmark::State& state) {
  convert(state, make_word(static_cast<std::size_t>(state.range(0))), "word.txt");
}

void BM_LongWordMarkdown(benchmark::State& state) {
  convert(state, make_word(static_cast<std::size_t>(state.range(0))), "word.md");
}

void BM_JsonArray(benchmark::State& state) {
  convert(state, pilvar::bench::json_array(static_cast<std::size_t>(state.range(0))), "data.json");
}

void BM_JsonMinified(benchmark::State& state) {
  convert(state, pilvar::bench::json_array(static_cast<std::size_t>(state.range(0)), true), "data.json");
}

void BM_JsonIndented(benchmark::State& state) {
  convert(state, make_indented_json(static_cast<std::size_t>(state.range(0))), "data.json");
}

void BM_SvgText(benchmark::State& state) {
  convert(state, make_svg(static_cast<std::size_t>(state.range(0))), "drawing.svg");
}

void BM_PlainText(benchmark::State& state) {
  convert(state, pilvar::bench::text_lines(static_cast<std::size_t>(state.range(0))), "plain.txt");
}

void BM_CombiningMarks(benchmark::State& state) {
  const auto marks = static_cast<std::size_t>(state.range(0));
  convert(state, make_marks(marks), "marks.txt");
  state.counters["marks"] = static_cast<double>(marks);
}

BENCHMARK(BM_LongWordText)->Arg(512 << 10)->Arg(1'000'000)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LongWordMarkdown)->Arg(512 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JsonArray)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JsonMinified)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JsonIndented)->Arg(128 << 10)->Arg(512 << 10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SvgText)->Arg(32 << 10)->Arg(128 << 10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainText)->RangeMultiplier(2)->Range(1 << 20, 8 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CombiningMarks)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
