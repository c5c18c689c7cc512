// Whole renders of generated inputs of every common kind, from the file's
// bytes to the PDF, as the render tool does them: 1 MB of plain text,
// 200 KB of Markdown, CSV tables of 10,000 and 100,000 rows, 300 KB of C,
// 512 KB of JSON, 133 KB of minified JavaScript on one line,
// 100 JPEG photographs of 1 to 2 megapixels merged into one document and a
// 160 KB book. As in the tool, the fonts, the shared library and the
// evaluated templates are built on the pool while the input is read. Each
// render runs in a fresh child process, so that its peak resident memory is
// its own; it is measured with one layout thread and with the pool's
// default size (the machine's cores).
//
// The tiny inputs, a 10-row CSV table and a one-line text, show what every
// render pays whatever its size.
//
// The budgets of large data (`BM_Budget*`, each with its `budget_mib`
// beside `peak_rss_mib`): 4 MB of JSON (200,000 small objects) and 500,000
// JSON Lines within 600 MiB, a million lyric lines at 1 KiB a line, a PDF
// whose one stream unpacks to 400 MiB within 300 MiB (refused at load:
// `refused` is 1 and the figures are the load's), 300,000 CSV rows at
// 1 KiB a row.
//
// Each prints `wall_ms`, `cpu_ms` (user and system time of all threads),
// `peak_rss_mib`, the pages and the size of the PDF. Generating the input
// is not timed. Run e.g. `build/rel/bench/end_to_end_bench
// --benchmark_filter=Csv` or with `--benchmark_repetitions=3`.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "book.hpp"
#include "listings.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/render/convert.hpp"
#include "prepare_file.hpp"
#include "prose.hpp"
#include "selvo/layout/document.hpp"
#include "support/images.hpp"

namespace {

namespace render = pilvar::render;

constexpr double kMiB = 1024.0 * 1024.0;

// `rows` records of five columns under a header, about 54 bytes each.
std::string csv_rows(std::size_t rows) {
  static const char* const kNames[] = {"Ana Ruiz", "Bo Chen", "Carla Diaz", "Dev Patel", "Eva Novak", "Femi Ade"};
  static const char* const kCities[] = {"Lisbon", "Osaka", "Quito", "Tampere", "Accra", "Leeds", "Cork"};
  pilvar::bench::Lcg lcg{7};
  std::string out = "id,name,city,amount,date\n";
  for (std::size_t row = 0; row < rows; ++row) {
    out += std::to_string(100000 + row) + ',' + kNames[lcg.next(6)] + ',' + kCities[lcg.next(7)] + ',' +
           std::to_string(lcg.next(100000)) + '.' + std::to_string(10 + lcg.next(90)) + ",2024-" +
           std::to_string(10 + lcg.next(3)) + '-' + std::to_string(10 + lcg.next(19)) + '\n';
  }
  return out;
}

// The input files of one render.
struct Input {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

Input one_file(std::string name, const std::string& text) { return Input{{{std::move(name), bytes_of(text)}}}; }

// 100 photographs from 1200 x 900 to 1600 x 1200 pixels.
Input photographs() {
  Input input;
  for (std::uint32_t n = 0; n < 100; ++n) {
    const int width = 1200 + static_cast<int>(n % 5) * 100;
    const int height = width * 3 / 4;
    const auto samples = selvo::pdf::testing::photo_samples(width, height, 3, n);
    const selvo::library::Bytes jpeg = selvo::pdf::testing::encode_image(samples, width, height, 3, ".jpg");
    const auto data = jpeg.as_slice();
    char name[32];
    std::snprintf(name, sizeof name, "photo-%03u.jpg", n);
    input.files.emplace_back(name, std::vector<std::uint8_t>(data.begin(), data.end()));
  }
  return input;
}

// The document of the files, as the program makes it: one file alone, or
// several merged.
render::tools::Prepared prepare(Input input, const pilvar::core::ConvertOptions& options) {
  if (input.files.size() == 1) {
    return render::tools::prepare_bytes(std::move(input.files[0].second), input.files[0].first, options);
  }
  render::worker::RevisionRequest request;
  request.options = options;
  request.merge_name = "merged";
  std::vector<render::worker::SharedLoaded> docs;
  for (auto& [name, bytes] : input.files) {
    auto loaded = render::prepare::load_bytes(name, std::move(bytes));
    if (!loaded) {
      return selvo::utils::unexpected(selvo::utils::SharedString(name + ": " + render::tools::describe(loaded.error())));
    }
    docs.push_back(std::make_shared<const render::prepare::Loaded>(std::move(*loaded)));
  }
  request.docs = std::move(docs);
  pilvar::emit::image::reduce::NoCache cache;
  auto merged = render::worker::merged_document(request, cache);
  if (!merged) return selvo::utils::unexpected(selvo::utils::SharedString(render::tools::describe(merged.error())));
  return std::move(*merged);
}

// What a child reports about its render.
struct Measure {
  bool ok = false;
  // The input was refused with a clear message, within its budget.
  bool refused = false;
  double wall_seconds = 0;
  double cpu_seconds = 0;
  double peak_rss_mib = 0;
  double pdf_mib = 0;
  std::size_t pages = 0;
  // Wall time of each stage, so a change shows where it moved the time.
  double prepare_seconds = 0;
  render::ConvertTimings stages;
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Makes the input and renders it with `threads` layout threads.
Measure render_in_child(Input (*make)(), std::size_t threads) {
  const Input input = make();
  std::optional<tbb::global_control> alone;
  if (threads == 1) {
    // One pool worker besides the caller, who only waits for it.
    alone.emplace(tbb::global_control::max_allowed_parallelism, 2);
  }
  selvo::layout::pages::set_page_threads(threads);
  const pilvar::core::ConvertOptions options;
  render::RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  Measure measure;
  const double cpu_before = cpu_seconds();
  const auto started = std::chrono::steady_clock::now();
  render::tools::Ahead ahead(settings.system_fonts);
  auto prepared = prepare(input, options);
  ahead.wait();
  measure.prepare_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!prepared) {
    std::fprintf(stderr, "%s\n", prepared.error().str().c_str());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    measure.refused = true;
    measure.wall_seconds = measure.prepare_seconds;
    measure.cpu_seconds = cpu_seconds() - cpu_before;
    measure.peak_rss_mib = static_cast<double>(usage.ru_maxrss) * 1024 / kMiB;
    return measure;
  }
  auto rendered = render::convert::render_prepared(*prepared, settings, &measure.stages);
  measure.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  measure.cpu_seconds = cpu_seconds() - cpu_before;
  if (!rendered) {
    std::fprintf(stderr, "%s\n", rendered.error().render.message.c_str());
    return measure;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  measure.ok = true;
  measure.peak_rss_mib = static_cast<double>(usage.ru_maxrss) * 1024 / kMiB;
  measure.pdf_mib = static_cast<double>(rendered->pdf->size()) / kMiB;
  measure.pages = rendered->pages.size();
  return measure;
}

// Runs the render in a child process and answers what it reported. The
// parent starts no threads, so the child may use the pool freely.
std::optional<Measure> measured(Input (*make)(), std::size_t threads) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(channel[0]);
    const Measure measure = render_in_child(make, threads);
    const bool written = write(channel[1], &measure, sizeof measure) == static_cast<ssize_t>(sizeof measure);
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  Measure measure;
  const bool read_all = read(channel[0], &measure, sizeof measure) == static_cast<ssize_t>(sizeof measure);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !(measure.ok || measure.refused)) {
    return std::nullopt;
  }
  return measure;
}

void end_to_end(benchmark::State& state, Input (*make)()) {
  const std::size_t threads =
      state.range(0) == 1 ? 1 : static_cast<std::size_t>(std::max(tbb::info::default_concurrency(), 1));
  Measure last;
  double cpu = 0, peak = 0, prepare = 0, evaluate = 0, layout = 0, diagnose = 0, exported = 0;
  for (auto _ : state) {
    const std::optional<Measure> measure = measured(make, threads);
    if (!measure) {
      state.SkipWithError("the render failed");
      return;
    }
    state.SetIterationTime(measure->wall_seconds);
    cpu += measure->cpu_seconds;
    prepare += measure->prepare_seconds;
    evaluate += measure->stages.compile.evaluate_seconds;
    layout += measure->stages.compile.layout_seconds;
    diagnose += measure->stages.diagnose_seconds;
    exported += measure->stages.export_seconds;
    peak = std::max(peak, measure->peak_rss_mib);
    last = *measure;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["cpu_ms"] = cpu * 1000 / n;
  state.counters["prepare_ms"] = prepare * 1000 / n;
  state.counters["evaluate_ms"] = evaluate * 1000 / n;
  state.counters["layout_ms"] = layout * 1000 / n;
  state.counters["diagnose_ms"] = diagnose * 1000 / n;
  state.counters["export_ms"] = exported * 1000 / n;
  state.counters["peak_rss_mib"] = peak;
  state.counters["pages"] = static_cast<double>(last.pages);
  state.counters["pdf_mib"] = last.pdf_mib;
  if (last.refused) state.counters["refused"] = 1;
}

Input csv_10() { return one_file("table.csv", csv_rows(10)); }
Input text_line() { return one_file("line.txt", "The quick brown fox jumps over the lazy dog.\n"); }
Input text_1mb() { return one_file("plain.txt", pilvar::bench::text_lines(1 << 20)); }
Input markdown_200kb() { return one_file("notes.md", pilvar::bench::markdown_sections(200 << 10)); }
Input csv_10k() { return one_file("table.csv", csv_rows(10'000)); }
Input csv_100k() { return one_file("table.csv", csv_rows(100'000)); }
Input c_300kb() { return one_file("listing.c", pilvar::bench::c_source(300 << 10)); }
Input json_512kb() { return one_file("data.json", pilvar::bench::json_array(512 << 10)); }
Input minified_js_133kb() { return one_file("app.min.js", pilvar::bench::minified_js(133 << 10)); }
Input epub_160kb() {
  const auto archive = pilvar::bench::book_of(160 << 10);
  return Input{{{"book.epub", std::vector<std::uint8_t>(archive->begin(), archive->end())}}};
}

// ---- Memory budgets of large data ----------------------------------------
// Each reports `budget_mib` beside `peak_rss_mib`: the most the render may
// hold for an input of this size.

// 200,000 small objects in one array, about 4 MB.
Input json_objects() {
  std::string out = "[";
  for (std::size_t n = 0; n < 200'000; ++n) {
    out += n == 0 ? "\n" : ",\n";
    out += "{\"id\":" + std::to_string(100000 + n) + ",\"v\":1}";
  }
  out += "\n]\n";
  return one_file("objects.json", out);
}

// 500,000 records, one a line.
Input json_lines() {
  std::string out;
  for (std::size_t n = 0; n < 500'000; ++n) out += "{\"id\":" + std::to_string(n) + ",\"v\":\"x\"}\n";
  return one_file("records.jsonl", out);
}

// A million timed lyric lines, about 18 MB.
Input lyrics_lines() {
  std::string out = "[ti:Long song]\n";
  char stamp[32];
  for (std::size_t n = 0; n < 1'000'000; ++n) {
    std::snprintf(stamp, sizeof stamp, "[%02zu:%02zu.%02zu]", n / 6000 % 100, n / 100 % 60, n % 100);
    out += stamp;
    out += "la la la\n";
  }
  return one_file("song.lrc", out);
}

// A PDF of one page whose content stream inflates to 400 MiB of spaces
// after a line of text: about 400 KB on disk.
Input inflating_pdf() {
  constexpr std::size_t kInflated = std::size_t{400} << 20;
  std::string deflated;
  z_stream zs{};
  deflateInit(&zs, 9);
  const std::string head = "BT /F1 12 Tf 72 720 Td (Inflating stream) Tj ET\n";
  const std::string spaces(1 << 20, ' ');
  std::vector<unsigned char> out(1 << 16);
  const auto pump = [&](const std::string& chunk, int flush) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    zs.avail_in = static_cast<uInt>(chunk.size());
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      deflate(&zs, flush);
      deflated.append(reinterpret_cast<const char*>(out.data()), out.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  };
  pump(head, Z_NO_FLUSH);
  for (std::size_t done = 0; done < kInflated; done += spaces.size()) pump(spaces, Z_NO_FLUSH);
  pump(std::string(), Z_FINISH);
  deflateEnd(&zs);
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(deflated.size()) + " /Filter /FlateDecode >>\nstream\n" + deflated +
          "\nendstream",
  };
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[24];
  for (const std::size_t offset : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return one_file("inflating.pdf", pdf);
}

Input csv_300k() { return one_file("table.csv", csv_rows(300'000)); }

void budget(benchmark::State& state, Input (*make)(), double budget_mib) {
  end_to_end(state, make);
  state.counters["budget_mib"] = budget_mib;
}

// JSON of 4 MB and JSON Lines within 600 MiB, lyrics at most 1 KiB a line,
// the inflating stream within 300 MiB, CSV at most 1 KiB a row.
void BM_BudgetJson4MB(benchmark::State& state) { budget(state, json_objects, 600); }
void BM_BudgetJsonLines500k(benchmark::State& state) { budget(state, json_lines, 600); }
void BM_BudgetLyrics1M(benchmark::State& state) { budget(state, lyrics_lines, 1'000'000.0 / 1024); }
void BM_BudgetInflatingPdf(benchmark::State& state) { budget(state, inflating_pdf, 300); }
void BM_BudgetCsv300k(benchmark::State& state) { budget(state, csv_300k, 300'000.0 / 1024); }

void BM_Csv10Rows(benchmark::State& state) { end_to_end(state, csv_10); }
void BM_TextLine(benchmark::State& state) { end_to_end(state, text_line); }
void BM_Text1MB(benchmark::State& state) { end_to_end(state, text_1mb); }
void BM_Markdown200KB(benchmark::State& state) { end_to_end(state, markdown_200kb); }
void BM_Csv10kRows(benchmark::State& state) { end_to_end(state, csv_10k); }
void BM_Csv100kRows(benchmark::State& state) { end_to_end(state, csv_100k); }
void BM_C300KB(benchmark::State& state) { end_to_end(state, c_300kb); }
void BM_Json512KB(benchmark::State& state) { end_to_end(state, json_512kb); }
void BM_MinifiedJs133KB(benchmark::State& state) { end_to_end(state, minified_js_133kb); }
void BM_Jpeg100Merged(benchmark::State& state) { end_to_end(state, photographs); }
void BM_Epub160KB(benchmark::State& state) { end_to_end(state, epub_160kb); }

// The argument is the layout threads: 1, or 0 for the pool's default.
#define PILVAR_END_TO_END(name) \
  BENCHMARK(name)->ArgName("threads")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)

PILVAR_END_TO_END(BM_Csv10Rows);
PILVAR_END_TO_END(BM_TextLine);
PILVAR_END_TO_END(BM_Text1MB);
PILVAR_END_TO_END(BM_Markdown200KB);
PILVAR_END_TO_END(BM_Csv10kRows);
PILVAR_END_TO_END(BM_Csv100kRows);
PILVAR_END_TO_END(BM_C300KB);
PILVAR_END_TO_END(BM_Json512KB);
PILVAR_END_TO_END(BM_MinifiedJs133KB);
PILVAR_END_TO_END(BM_Jpeg100Merged);
PILVAR_END_TO_END(BM_Epub160KB);
PILVAR_END_TO_END(BM_BudgetJson4MB);
PILVAR_END_TO_END(BM_BudgetJsonLines500k);
PILVAR_END_TO_END(BM_BudgetLyrics1M);
PILVAR_END_TO_END(BM_BudgetInflatingPdf);
PILVAR_END_TO_END(BM_BudgetCsv300k);

}  // namespace
