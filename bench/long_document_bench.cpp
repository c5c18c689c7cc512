// Compilations of long documents whose cost once grew with the square of
// their length: page numbers in a footer, numbered headings with labels and
// references, figures with references, footnotes, a cell spanning rows that
// do not exist yet, nested grids, a regular-expression show rule matching
// one long text many times, and a listing of one long minified line. Each
// is compiled at n and 4n; the time
// at 4n should stay within about four times the time at n. Every iteration
// starts from empty memo caches, so each measures a first compilation.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "listings.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/render/compile.hpp"
#include "pilvar/render/convert.hpp"
#include "prepare_file.hpp"
#include "selvo/utils/memo.hpp"

namespace {

using pilvar::render::RenderSettings;

RenderSettings quiet_settings() {
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  return settings;
}

// Runs `once` in every iteration, from empty caches. It answers the pages
// it made, or none once it has failed the benchmark.
template <class Once>
void from_scratch(benchmark::State& state, Once&& once) {
  std::size_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    selvo::utils::evict(0);
    state.ResumeTiming();
    const std::optional<std::size_t> made = once();
    if (!made) return;
    pages = *made;
  }
  state.counters["n"] = static_cast<double>(state.range(0));
  state.counters["pages"] = static_cast<double>(pages);
}

// Compiles the markup.
void compile(benchmark::State& state, const std::string& markup) {
  const RenderSettings settings = quiet_settings();
  from_scratch(state, [&]() -> std::optional<std::size_t> {
    auto compiled = pilvar::render::compile::compile(markup, {}, settings);
    if (!compiled) {
      state.SkipWithError(compiled.error().message.c_str());
      return std::nullopt;
    }
    benchmark::DoNotOptimize(compiled->document.pages.data());
    return compiled->document.pages.size();
  });
}

// Converts a file's text the way the program does, PDF included.
void convert(benchmark::State& state, const std::string& text, const char* name) {
  const pilvar::core::ConvertOptions options;
  const RenderSettings settings = quiet_settings();
  from_scratch(state, [&]() -> std::optional<std::size_t> {
    const auto prepared = pilvar::render::tools::prepare_text(text, name, options);
    if (!prepared) {
      state.SkipWithError(prepared.error().str().c_str());
      return std::nullopt;
    }
    auto rendered = pilvar::render::convert::render_prepared(*prepared, settings);
    if (!rendered) {
      state.SkipWithError(rendered.error().render.message.c_str());
      return std::nullopt;
    }
    benchmark::DoNotOptimize(rendered->pdf->data());
    return rendered->pages.size();
  });
}

// One short page per form feed, numbered in the footer.
void BM_PageNumbersInFooter(benchmark::State& state) {
  std::string text;
  for (std::int64_t page = 0; page < state.range(0); ++page) {
    text += "Page " + std::to_string(page) + " of a text file cut by form feeds.\n\f";
  }
  convert(state, text, "pages.txt");
}

// Numbered headings, each labelled and referred to from the next one.
void BM_NumberedHeadings(benchmark::State& state) {
  std::string markup = "#set heading(numbering: \"1.1\")\n";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    markup += "= Heading " + n + " <h" + n + ">\n";
    markup += i > 0 ? "See @h" + std::to_string(i - 1) + ".\n\n" : "Text.\n\n";
  }
  compile(state, markup);
}

// Figures, each referred to from the text after it.
void BM_FiguresWithReferences(benchmark::State& state) {
  std::string markup;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    markup += "#figure(rect(width: 20pt, height: 10pt), caption: [Figure " + n + "]) <f" + n + ">\n";
    markup += "As @f" + n + " shows.\n\n";
  }
  compile(state, markup);
}

// A Markdown file with a footnote in every paragraph.
void BM_MarkdownFootnotes(benchmark::State& state) {
  std::string text;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    text += "A paragraph with a note.[^" + n + "]\n\n";
  }
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    const std::string n = std::to_string(i);
    text += "[^" + n + "]: The note " + n + ".\n";
  }
  convert(state, text, "notes.md");
}

// A table whose only cell spans rows that nothing else makes; the cells
// beside it are empty ones the table fills in.
void BM_RowspanAheadOfRows(benchmark::State& state) {
  compile(state, "#table(columns: 2, table.cell(rowspan: " + std::to_string(state.range(0)) + ")[S])\n");
}

// A binary tree of grids, `n` levels deep.
void BM_NestedGrids(benchmark::State& state) {
  std::string tree = "[x]";
  for (std::int64_t level = 0; level < state.range(0); ++level) {
    tree = "grid(columns: 2, " + tree + ", " + tree + ")";
    tree = "[#" + tree + "]";
  }
  compile(state, "#" + tree.substr(2, tree.size() - 3) + "\n");
}

// One text of `n` words under a rule that boxes every word: each match
// leaves the rest of the text to the next one.
void BM_RegexRuleOverOneText(benchmark::State& state) {
  std::string words;
  for (std::int64_t i = 0; i < state.range(0); ++i) words += "w" + std::to_string(i % 1000) + " ";
  compile(state, "#show regex(\"\\S+\"): it => box(it)\n#let words = \"" + words + "\"\n#words\n");
}

// A listing of one line of minified JavaScript of `n` KiB, PDF included.
void BM_MinifiedListing(benchmark::State& state) {
  convert(state, pilvar::bench::minified_js(static_cast<std::size_t>(state.range(0)) << 10), "app.min.js");
}

BENCHMARK(BM_PageNumbersInFooter)->Arg(1'250)->Arg(5'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NumberedHeadings)->Arg(2'000)->Arg(8'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FiguresWithReferences)->Arg(500)->Arg(2'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MarkdownFootnotes)->Arg(500)->Arg(2'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RowspanAheadOfRows)->Arg(12'500)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NestedGrids)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegexRuleOverOneText)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MinifiedListing)->Arg(33)->Arg(133)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
