// Exporting a document of 100 generated photographs (50 JPEG, 50 PNG with
// alpha, 640 x 480) to PDF with 1 and 4 threads: JPEG data is passed
// through, PNG samples are compressed on the thread pool. Reports the time
// of the export and the peak of heap bytes live during it; the converted
// images are dropped before each run, so every run converts them all.
#include <benchmark/benchmark.h>

#include <oneapi/tbb/global_control.h>

#include "heap_counter.hpp"
#include "selvo/pdf/export.hpp"
#include "support/images.hpp"

namespace {

using namespace selvo::library;
namespace layout = selvo::layout;
namespace pdf = selvo::pdf;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

const layout::PagedDocument& photographs() {
  static const layout::PagedDocument document = [] {
    layout::PagedDocument out;
    for (int p = 0; p < 25; ++p) {
      layout::Page page{Frame::hard(Size{Abs::pt(595), Abs::pt(842)}), {}, std::nullopt, static_cast<std::uint64_t>(p + 1),
                        std::nullopt};
      for (int i = 0; i < 4; ++i) {
        const int n = p * 4 + i;
        const bool jpeg = n % 2 == 0;
        const int bands = jpeg ? 3 : 4;
        const auto samples = pdf::testing::photo_samples(kWidth, kHeight, bands, static_cast<std::uint32_t>(n));
        const auto raster = pdf::testing::decode_raster(
            pdf::testing::encode_image(samples, kWidth, kHeight, bands, jpeg ? ".jpg" : ".png"),
            jpeg ? visualize::ExchangeFormat::Jpg : visualize::ExchangeFormat::Png);
        page.frame.push(Point{Abs::pt(40 + (i % 2) * 260.0), Abs::pt(60 + (i / 2) * 380.0)},
                        visualize::image_item(pdf::testing::raster_image(raster), Size{Abs::pt(240), Abs::pt(180)},
                                              Span::detached()));
      }
      out.pages.push_back(std::move(page));
    }
    return out;
  }();
  return document;
}

void BM_ExportPhotographs(benchmark::State& state) {
  const layout::PagedDocument& document = photographs();
  const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                    static_cast<std::size_t>(state.range(0)));
  pdf::PdfExportOptions options;
  options.tagged = false;
  std::int64_t peak = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pdf::evict_converted_images();
    heap_counter::live = 0;
    heap_counter::peak = 0;
    heap_counter::on = true;
    state.ResumeTiming();
    auto result = pdf::write_pdf(document, options);
    state.PauseTiming();
    heap_counter::on = false;
    peak = std::max<std::int64_t>(peak, heap_counter::peak.load());
    if (!result) state.SkipWithError("export failed");
    bytes = result ? result->size() : 0;
    result = {};
    state.ResumeTiming();
  }
  state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["file_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportPhotographs)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
