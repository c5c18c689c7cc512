// Whole conversions of the generated files that once took minutes
// (pilvar-render/tests/support/hostile_inputs.hpp), each at two sizes so that
// the growth shows: runs of invisible characters, a long word in a table
// cell of a CSV file, a Markdown table and a book, a book's picture that
// does not decode, letters under marks the body font lacks (up to a 0.45 MB
// file), a table of many columns, a notebook of many small cells,
// an added PDF of many pages and a long line of source code. Each prints its
// input's size, the pages and the peak of the heap in use during the
// conversion; the time of each must grow linearly and stay within 5 s at
// the larger size.
//
// Run pinned, e.g. `taskset -c 2 build/bench/bench/hostile_input_bench`.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "counted_render.hpp"
#include "support/hostile_inputs.hpp"

namespace {

namespace hostile = pilvar::render::hostile;

void convert(benchmark::State& state, const std::string& input, const char* name) {
  const std::optional<CountedRender> counted = counted_renders(state, input, name);
  if (!counted) return;
  const auto [peak, pages] = *counted;
  state.counters["input_mib"] = static_cast<double>(input.size()) / kMiB;
  state.counters["peak_mib"] = static_cast<double>(peak) / kMiB;
  state.counters["pages"] = static_cast<double>(pages);
}

std::size_t size_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

void BM_RtlOverrides(benchmark::State& state) { convert(state, hostile::run_of("\u202E", size_of(state)), "a.txt"); }
void BM_SoftHyphens(benchmark::State& state) { convert(state, hostile::run_of("\u00AD", size_of(state)), "a.txt"); }
void BM_WordJoiners(benchmark::State& state) { convert(state, hostile::run_of("\u2060", size_of(state)), "a.txt"); }
void BM_CellWordCsv(benchmark::State& state) { convert(state, hostile::csv_with_word(size_of(state)), "a.csv"); }
void BM_CellWordMarkdown(benchmark::State& state) {
  convert(state, hostile::markdown_table_with_word(size_of(state)), "a.md");
}
void BM_CellWordBook(benchmark::State& state) {
  convert(state, hostile::epub_table_with_word(size_of(state)), "a.epub");
}
void BM_BookDataImage(benchmark::State& state) {
  convert(state, hostile::epub_with_data_image(size_of(state)), "a.epub");
}
void BM_TranscriptionMarks(benchmark::State& state) {
  convert(state, hostile::transcription_marks(size_of(state)), "a.txt");
}
void BM_Columns(benchmark::State& state) { convert(state, hostile::many_columns(size_of(state)), "a.csv"); }
void BM_NotebookCells(benchmark::State& state) {
  convert(state, hostile::notebook_of_small_cells(size_of(state)), "a.ipynb");
}
void BM_PdfPages(benchmark::State& state) { convert(state, hostile::pdf_of_pages(size_of(state)), "a.pdf"); }
void BM_SourceLine(benchmark::State& state) { convert(state, hostile::long_source_line(size_of(state)), "a.c"); }

BENCHMARK(BM_RtlOverrides)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SoftHyphens)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WordJoiners)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CellWordCsv)->Arg(80'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CellWordMarkdown)->Arg(80'000)->Arg(320'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CellWordBook)->Arg(80'000)->Arg(320'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BookDataImage)->Arg(512 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TranscriptionMarks)->Arg(10'000)->Arg(150'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Columns)->Arg(2'000)->Arg(8'000)->Arg(16'384)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NotebookCells)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PdfPages)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SourceLine)->Arg(512 << 10)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
