// A book of 1 MiB and of 8 MiB of chapter text, read from its archive and
// written as one document: the time per run must grow about eightfold.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "book.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/epub/emit.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/zipread/zip_book.hpp"

namespace {

namespace epub = pilvar::emit::formats::epub;
namespace zipread = pilvar::emit::formats::zipread;

constexpr std::int64_t kMiB = 1 << 20;

epub::read::Book read(const std::shared_ptr<const std::vector<std::uint8_t>>& archive) {
  auto source = zipread::ZipBook::open(archive);
  if (!source) throw std::runtime_error(source.error().fmt());
  auto book = epub::read::read_book(*source);
  if (!book) throw std::runtime_error(book.error().fmt());
  return std::move(book).value();
}

// Reading the archive and writing the document, as a conversion does.
void BM_BookToMarkup(benchmark::State& state) {
  const auto archive = pilvar::bench::book_of(state.range(0));
  const pilvar::core::ConvertOptions options;
  for (auto _ : state) {
    const epub::read::Book book = read(archive);
    const pilvar::emit::EmitBody body = epub::emit::emit_body(book, "bench", options, 0, pilvar::core::Lang::En);
    benchmark::DoNotOptimize(body.buf.markup.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BookToMarkup)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

// The document body alone, from a book already read.
void BM_BookBody(benchmark::State& state) {
  const epub::read::Book book = read(pilvar::bench::book_of(state.range(0)));
  const pilvar::core::ConvertOptions options;
  for (auto _ : state) {
    const pilvar::emit::EmitBody body = epub::emit::emit_body(book, "bench", options, 0, pilvar::core::Lang::En);
    benchmark::DoNotOptimize(body.buf.markup.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BookBody)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

}  // namespace
