// A book of 1 MiB and of 8 MiB of chapter text, read from its archive and
// written as one document: the time per run must grow about eightfold.
// Chapters carry headings with ids that the table of contents points at,
// links between chapters and emphasis, as ordinary books do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/epub/emit.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/zipread/zip_book.hpp"

namespace {

namespace epub = pilvar::emit::formats::epub;
namespace zipread = pilvar::emit::formats::zipread;

constexpr std::int64_t kMiB = 1 << 20;
constexpr std::int64_t kChapterBytes = 32 << 10;

std::string chapter_name(std::int64_t index) { return "c" + std::to_string(index) + ".xhtml"; }

// One chapter of about `kChapterBytes` of text in sections of a heading
// and a few paragraphs.
std::string chapter(std::int64_t index, std::int64_t chapters) {
  std::string body;
  std::int64_t text = 0;
  for (std::int64_t section = 0; text < kChapterBytes; ++section) {
    body += "<h2 id=\"s" + std::to_string(section) + "\">Section " + std::to_string(section) + "</h2>";
    for (int paragraph = 0; paragraph < 4; ++paragraph) {
      const std::string words =
          "The river ran past the old mill, and the miller's daughter counted the boats as they went by. ";
      body += "<p>" + words + "<em>Slowly</em> the light changed. See <a href=\"" +
              chapter_name((index + 1) % chapters) + "#s0\">the next part</a>. " + words + "</p>";
      text += static_cast<std::int64_t>(2 * words.size() + 50);
    }
  }
  return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c</title></head><body>"
         "<h1>Chapter " +
         std::to_string(index) + "</h1>" + body + "</body></html>";
}

std::shared_ptr<const std::vector<std::uint8_t>> book_of(std::int64_t text_bytes) {
  const std::int64_t chapters = text_bytes / kChapterBytes;
  std::string items;
  std::string spine;
  std::string nav;
  std::vector<pilvar::bench::ArchiveEntry> entries{
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
       "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
       "</rootfiles></container>"}};
  for (std::int64_t i = 0; i < chapters; ++i) {
    const std::string id = "c" + std::to_string(i);
    items += "<item id=\"" + id + "\" href=\"" + chapter_name(i) + "\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
    nav += "<li><a href=\"" + chapter_name(i) + "\">Chapter " + std::to_string(i) + "</a><ol><li><a href=\"" +
           chapter_name(i) + "#s1\">Second section</a></li></ol></li>";
    entries.push_back({"OEBPS/" + chapter_name(i), chapter(i, chapters)});
  }
  entries.push_back({"OEBPS/nav.xhtml",
                     "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
                     "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav epub:type=\"toc\"><ol>" +
                         nav + "</ol></nav></body></html>"});
  entries.push_back({"OEBPS/content.opf",
                     "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                     "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Bench</dc:title></metadata>"
                     "<manifest><item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                     "properties=\"nav\"/>" +
                         items + "</manifest><spine>" + spine + "</spine></package>"});
  return pilvar::bench::stored_archive(entries);
}

epub::read::Book read(const std::shared_ptr<const std::vector<std::uint8_t>>& archive) {
  auto source = zipread::ZipBook::open(archive);
  if (!source) throw std::runtime_error(source.error().fmt());
  auto book = epub::read::read_book(*source);
  if (!book) throw std::runtime_error(book.error().fmt());
  return std::move(book).value();
}

// Reading the archive and writing the document, as a conversion does.
void BM_BookToMarkup(benchmark::State& state) {
  const auto archive = book_of(state.range(0));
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
  const epub::read::Book book = read(book_of(state.range(0)));
  const pilvar::core::ConvertOptions options;
  for (auto _ : state) {
    const pilvar::emit::EmitBody body = epub::emit::emit_body(book, "bench", options, 0, pilvar::core::Lang::En);
    benchmark::DoNotOptimize(body.buf.markup.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BookBody)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

}  // namespace
