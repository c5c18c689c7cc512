// Exporting a 200-page text document to PDF: pages of 45 shaped lines in
// two fonts, frames built by hand. Reports pages per second, bytes per page
// and the share of the time spent walking frames into content streams,
// subsetting fonts and compressing streams.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <set>
#include <string>
#include <vector>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/pdf/export.hpp"

namespace {

using namespace selvo::library;
namespace layout = selvo::layout;
namespace pdf = selvo::pdf;

Font embedded(std::string_view file) {
  for (const auto& font : selvo::kit::embedded_fonts()) {
    if (font.name == file) return *Font::make(Bytes::from_static(font.data), 0);
  }
  std::abort();
}

TextItem shaped(const FontInstance& font, const std::string& text, double size) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font.face(), buffer, nullptr, 0);
  unsigned count = 0;
  hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const double upem = hb_face_get_upem(hb_font_get_face(font.face()));
  TextItem item{font, Abs::pt(size), Paint(ProcessColor::luma(0)), std::nullopt, Lang::english(), std::nullopt,
                Str(text), {}};
  for (unsigned i = 0; i < count; ++i) {
    Glyph glyph;
    glyph.id = static_cast<std::uint16_t>(infos[i].codepoint);
    glyph.x_advance = Em(positions[i].x_advance / upem);
    const std::uint32_t end = i + 1 < count ? infos[i + 1].cluster : static_cast<std::uint32_t>(text.size());
    glyph.range = {infos[i].cluster, end};
    item.glyphs.push_back(glyph);
  }
  hb_buffer_destroy(buffer);
  return item;
}

layout::PagedDocument document(std::size_t pages) {
  static const char* const kWords[] = {"export", "layout", "glyph", "subset", "stream", "frame", "paper",
                                       "number", "office", "quality", "justify", "baseline", "kerning",
                                       "ligature", "margin", "column", "heading", "paragraph", "figure"};
  const FontInstance body = FontInstance::build(embedded("SourceSerif4-Regular.ttf"), {});
  const FontInstance heading = FontInstance::build(embedded("SourceSans3-Bold.ttf"), {});
  layout::PagedDocument out;
  std::uint32_t seed = 1;
  for (std::size_t p = 0; p < pages; ++p) {
    layout::Page page{Frame::hard(Size{Abs::pt(595), Abs::pt(842)}), {}, std::nullopt, p + 1, std::nullopt};
    page.frame.push(Point{Abs::pt(72), Abs::pt(72)},
                    text_item(shaped(heading, "Chapter " + std::to_string(p + 1), 18)));
    for (int line = 0; line < 45; ++line) {
      std::string text;
      while (text.size() < 85) {
        seed = seed * 1103515245 + 12345;
        text += kWords[(seed >> 16) % std::size(kWords)];
        text += ' ';
      }
      page.frame.push(Point{Abs::pt(72), Abs::pt(110 + line * 15.0)}, text_item(shaped(body, text, 11)));
    }
    out.pages.push_back(std::move(page));
  }
  return out;
}

void BM_Export200Pages(benchmark::State& state) {
  const layout::PagedDocument doc = document(200);
  pdf::PdfExportOptions options;
  options.tagged = false;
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
BENCHMARK(BM_Export200Pages)->Unit(benchmark::kMillisecond);

}  // namespace
