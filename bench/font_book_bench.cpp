// Building the font book: every embedded face parsed and described, the
// system font scan (fontconfig listing plus the description of every face
// from a read-only mapping), and the indexing of the descriptions.
#include <benchmark/benchmark.h>

#include <vector>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/kit/fonts.hpp"
#include "selvo/library/text/font_book.hpp"

namespace {

using selvo::library::FontBook;
using selvo::library::FontInfo;

// Describes every embedded face, as the world does when it fills its book.
void BM_EmbeddedInfos(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<FontInfo> infos;
    for (const auto& font : selvo::kit::embedded_fonts()) {
      if (auto info = FontInfo::from_data(font.data, 0)) infos.push_back(std::move(*info));
    }
    benchmark::DoNotOptimize(infos);
  }
}
BENCHMARK(BM_EmbeddedInfos)->Unit(benchmark::kMillisecond);

// The full book: embedded faces first, then every system face.
void BM_FullBook(benchmark::State& state) {
  std::size_t faces = 0;
  for (auto _ : state) {
    FontBook book;
    for (const auto& font : selvo::kit::embedded_fonts()) {
      if (auto info = FontInfo::from_data(font.data, 0)) book.push(std::move(*info));
    }
    for (auto& found : selvo::kit::fonts::system()) book.push(std::move(found.info));
    faces = book.infos().size();
    benchmark::DoNotOptimize(book);
  }
  state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_FullBook)->Unit(benchmark::kMillisecond);

// Indexing alone, over descriptions made once.
void BM_PushInfos(benchmark::State& state) {
  std::vector<FontInfo> infos;
  for (const auto& font : selvo::kit::embedded_fonts()) {
    if (auto info = FontInfo::from_data(font.data, 0)) infos.push_back(std::move(*info));
  }
  for (auto& found : selvo::kit::fonts::system()) infos.push_back(std::move(found.info));
  for (auto _ : state) {
    FontBook book;
    for (const FontInfo& info : infos) book.push(info);
    benchmark::DoNotOptimize(book);
  }
  state.counters["faces"] = static_cast<double>(infos.size());
}
BENCHMARK(BM_PushInfos)->Unit(benchmark::kMicrosecond);

}  // namespace
