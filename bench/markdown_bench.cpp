// A Markdown file of about 1 MB (and 8 MB, to show the cost grows
// linearly) written to markup: headings, paragraphs with emphasis, code and
// links, lists, tables, quotes and footnotes; then hostile shapes at the
// same two sizes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/markdown/markdown.hpp"

namespace {

std::string make_markdown(std::size_t bytes) {
  std::string out;
  for (std::size_t section = 0; out.size() < bytes; ++section) {
    const std::string n = std::to_string(section);
    out += "## Section " + n + "\n\n";
    out += "Some *emphasis*, **strong** text, `code` and a [link](https://example.org/" + n +
           ") in a paragraph that runs\nover two lines with a note[^n" + n + "].\n\n";
    out += "- first item\n- second item with _words_\n  - nested item\n\n";
    out += "| Name | Value | Note |\n|------|------:|------|\n";
    for (int row = 0; row < 5; ++row) out += "| row " + std::to_string(row) + " | " + std::to_string(row * 7) + " | plain |\n";
    out += "\n> A quote with ~~struck~~ text.\n\n";
    out += "```cpp\nint main() { return " + n + "; }\n```\n\n";
    out += "[^n" + n + "]: The note of section " + n + ".\n\n";
  }
  return out;
}

void convert(benchmark::State& state, const std::string& text, const pilvar::core::ConvertOptions& options) {
  const pilvar::emit::EmitContext context;
  // One untimed conversion first. The first conversion in a process grows
  // the heap, and the page faults on that fresh memory cost as much as the
  // conversion itself; a size measured over one iteration would pay them
  // all while one measured over many would not, and the two would look
  // like a per-byte cost that grows with the size.
  benchmark::DoNotOptimize(pilvar::emit::markdown::emit_body(text, "bench", options, context).buf.markup.data());
  for (auto _ : state) {
    auto body = pilvar::emit::markdown::emit_body(text, "bench", options, context);
    benchmark::DoNotOptimize(body.buf.markup.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_MarkdownToMarkup(benchmark::State& state) {
  convert(state, make_markdown(static_cast<std::size_t>(state.range(0))), pilvar::core::ConvertOptions{});
}

BENCHMARK(BM_MarkdownToMarkup)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// Shapes on which the parser's work grows with the square of a paragraph,
// and front matter of many keys, at 1 MB and 8 MB.
std::string make_hostile(std::size_t bytes, std::int64_t shape) {
  static constexpr std::string_view kPieces[] = {"![[]()", "<![CDATA[", "<?", "|x"};
  std::string out;
  if (shape == 3) out = "|a|b|\n|-|-|\n";
  if (shape == 4) out = "---\n";
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    if (shape == 4) {
      out += "key" + std::to_string(i) + ": value\n";
    } else {
      out += kPieces[shape];
    }
  }
  if (shape == 4) out += "---\nBody.\n";
  return out;
}

void BM_MarkdownHostile(benchmark::State& state) {
  pilvar::core::ConvertOptions options;
  options.md_front_matter = pilvar::core::FrontMatter::Show;
  convert(state, make_hostile(static_cast<std::size_t>(state.range(0)), state.range(1)), options);
}

BENCHMARK(BM_MarkdownHostile)->ArgsProduct({{1 << 20, 8 << 20}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond);

}  // namespace
