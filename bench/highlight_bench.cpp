// Highlighting throughput of the built-in syntaxes on about 1 MB of C and
// 1 MB of JSON, reported in lines and bytes per second, and of brackets
// left open at 1 MB and 8 MB. Each iteration starts a fresh highlighter,
// as a document's code block does.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/highlight/builtin.hpp"
#include "selvo/library/highlight/highlight.hpp"

namespace {

using namespace selvo::library::highlight;

constexpr std::size_t kTarget = 1 << 20;

// Deterministic C resembling real sources: includes, comments, structs,
// functions with loops, conditions, strings with escapes and numbers.
std::string generate_c() {
  std::mt19937 rng(7);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* kNames[] = {"count", "buffer", "length", "node", "value", "index", "total", "state"};
  std::string out = "#include <stdio.h>\n#include <stdlib.h>\n#include \"local.h\"\n\n#define LIMIT 4096\n\n";
  for (std::size_t f = 0; out.size() < kTarget; ++f) {
    const std::string name = std::string(kNames[pick(8)]) + "_" + std::to_string(f);
    out += "/* Computes the " + name + " of a list.\n * Returns -1 on failure.\n */\n";
    out += "struct item_" + std::to_string(f) + " {\n  int id;\n  double weight;\n  const char *label;\n};\n\n";
    out += "static int " + name + "(const struct item_" + std::to_string(f) + " *items, size_t n) {\n";
    out += "  int total = 0;  // running sum\n";
    out += "  for (size_t i = 0; i < n; ++i) {\n";
    out += "    if (items[i].id > " + std::to_string(pick(1000)) + " && items[i].weight < 0.5e3) {\n";
    out += "      total += items[i].id * 0x" + std::to_string(10 + pick(80)) + ";\n";
    out += "    } else {\n      printf(\"skip %zu: %s\\n\", i, items[i].label);\n    }\n  }\n";
    out += "  return total > LIMIT ? -1 : total;\n}\n\n";
  }
  return out;
}

// Deterministic pretty-printed JSON: nested objects and arrays of strings,
// numbers, booleans and nulls.
std::string generate_json() {
  std::mt19937 rng(11);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::string out = "[\n";
  for (std::size_t i = 0; out.size() < kTarget; ++i) {
    if (i > 0) out += ",\n";
    out += "  {\n    \"id\": " + std::to_string(i) + ",\n";
    out += "    \"name\": \"record \\\"" + std::to_string(pick(100000)) + "\\\"\",\n";
    out += "    \"score\": " + std::to_string(pick(1000)) + "." + std::to_string(pick(100)) + "e-2,\n";
    out += "    \"active\": " + std::string(pick(2) ? "true" : "false") + ",\n";
    out += "    \"parent\": null,\n";
    out += "    \"tags\": [\"alpha\", \"beta\", \"gamma\"],\n";
    out += "    \"position\": {\"x\": " + std::to_string(pick(500)) + ", \"y\": -" + std::to_string(pick(500)) + "}\n  }";
  }
  out += "\n]\n";
  return out;
}

std::vector<std::string_view> split_lines(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    lines.push_back(rest.substr(0, newline));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return lines;
}

const Theme& grayscale() {
  static const Theme theme = [] {
    const std::string text = *embedded_file("grayscale.tmTheme");
    return *Theme::from_plist(std::as_bytes(std::span(text.data(), text.size())));
  }();
  return theme;
}

void highlight(benchmark::State& state, const std::string& text, std::string_view extension) {
  const auto lines = split_lines(text);
  const Syntax syntax = *builtin_syntaxes().find_by_extension(extension);
  std::size_t pieces = 0;
  for (auto _ : state) {
    LineHighlighter highlighter(syntax, grayscale());
    for (std::string_view line : lines) pieces += highlighter.highlight_line_or_plain(line).size();
    benchmark::DoNotOptimize(pieces);
  }
  state.counters["lines_per_second"] = benchmark::Counter(
      static_cast<double>(lines.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}

void BM_HighlightC(benchmark::State& state) {
  static const std::string text = generate_c();
  highlight(state, text, "c");
}
BENCHMARK(BM_HighlightC)->Unit(benchmark::kMillisecond);

void BM_HighlightJson(benchmark::State& state) {
  static const std::string text = generate_json();
  highlight(state, text, "json");
}
BENCHMARK(BM_HighlightJson)->Unit(benchmark::kMillisecond);

// Brackets never closed, 1,000 to a line, at 1 MB and 8 MB: the time must
// grow about eightfold, not with the depth they would reach.
void BM_HighlightUnclosed(benchmark::State& state) {
  static constexpr std::string_view kExtensions[] = {"c", "json", "yaml"};
  const std::string line = std::string(1000, state.range(1) == 1 ? '[' : '{') + "\n";
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += line;
  highlight(state, text, kExtensions[state.range(1)]);
}
BENCHMARK(BM_HighlightUnclosed)->ArgsProduct({{1 << 20, 8 << 20}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
