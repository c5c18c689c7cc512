// Exporting a 200-page text document to PDF, untagged and tagged (as the
// program exports): pages of 45 shaped lines in two fonts, frames built by
// hand. Reports pages per second, bytes per page and the share of the time
// spent walking frames into content streams (the pages' walk on the
// calling thread, drawn on the pool), subsetting fonts and compressing
// streams.
#include <benchmark/benchmark.h>

#include <string>

#include "selvo/library/layout/payload.hpp"
#include "selvo/pdf/export.hpp"
#include "support/samples.hpp"

namespace {

using namespace selvo::library;
namespace layout = selvo::layout;
namespace pdf = selvo::pdf;

layout::PagedDocument document(std::size_t pages) {
  static const char* const kWords[] = {"export", "layout", "glyph", "subset", "stream", "frame", "paper",
                                       "number", "office", "quality", "justify", "baseline", "kerning",
                                       "ligature", "margin", "column", "heading", "paragraph", "figure"};
  const FontInstance body = FontInstance::build(pdf::testing::embedded_font("SourceSerif4-Regular.ttf"), {});
  const FontInstance heading = FontInstance::build(pdf::testing::embedded_font("SourceSans3-Bold.ttf"), {});
  layout::PagedDocument out;
  std::uint32_t seed = 1;
  for (std::size_t p = 0; p < pages; ++p) {
    layout::Page page{Frame::hard(Size{Abs::pt(595), Abs::pt(842)}), {}, std::nullopt, p + 1, std::nullopt};
    page.frame.push(Point{Abs::pt(72), Abs::pt(72)},
                    text_item(pdf::testing::shape_run(heading, "Chapter " + std::to_string(p + 1), 18)));
    for (int line = 0; line < 45; ++line) {
      std::string text;
      while (text.size() < 85) {
        seed = seed * 1103515245 + 12345;
        text += kWords[(seed >> 16) % std::size(kWords)];
        text += ' ';
      }
      page.frame.push(Point{Abs::pt(72), Abs::pt(110 + line * 15.0)}, text_item(pdf::testing::shape_run(body, text, 11)));
    }
    out.pages.push_back(std::move(page));
  }
  return out;
}

void BM_Export200Pages(benchmark::State& state) {
  const layout::PagedDocument doc = document(200);
  pdf::PdfExportOptions options;
  options.tagged = state.range(0) != 0;
  std::size_t bytes = 0;
  pdf::ExportTimings total;
  for (auto _ : state) {
    pdf::ExportTimings timings;
    auto result = pdf::write_pdf(doc, options, &timings);
    if (!result) state.SkipWithError("export failed");
    bytes = result ? result->size() : 0;
    total.content_seconds += timings.content_seconds;
    total.subset_seconds += timings.subset_seconds;
    total.compress_seconds += timings.compress_seconds;
    benchmark::DoNotOptimize(result);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["pages_per_s"] = benchmark::Counter(200.0 * iterations, benchmark::Counter::kIsRate);
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / 200.0;
  state.counters["content_ms"] = 1000.0 * total.content_seconds / iterations;
  state.counters["subset_ms"] = 1000.0 * total.subset_seconds / iterations;
  state.counters["compress_ms"] = 1000.0 * total.compress_seconds / iterations;
}
BENCHMARK(BM_Export200Pages)->ArgName("tagged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
