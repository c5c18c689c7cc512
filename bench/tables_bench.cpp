// Degenerate and large inputs of the table code, the book sources and the
// SVG writer, each at a size and eight times that size: the time per run
// must grow about eightfold, never with the square of the size.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/csv.hpp"
#include "pilvar/emit/formats/html/node.hpp"
#include "pilvar/emit/formats/zipread/zip_book.hpp"
#include "pilvar/emit/table/hints.hpp"
#include "pilvar/text/table.hpp"

#include "archive.hpp"

namespace {

namespace table = pilvar::text::table;
namespace csv = pilvar::emit::table::csv;
namespace html = pilvar::emit::formats::html;
namespace zipread = pilvar::emit::formats::zipread;
using pilvar::core::CsvDelimiter;
using pilvar::core::TableHeader;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// `out` followed by copies of `unit` up to at least `size` bytes.
std::string repeat_to(std::string out, std::string_view unit, std::size_t size) {
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  return out;
}

// Reading and writing the whole document, as a conversion does.
void read_and_write(benchmark::State& state, const std::string& text) {
  const pilvar::core::ConvertOptions options;
  for (auto _ : state) {
    const table::Table parsed = table::parse_table(text, "csv", CsvDelimiter::Auto, TableHeader::Auto);
    const pilvar::emit::EmitBody body =
        csv::emit_body(parsed, csv::SourceFacts{"t.csv", options, std::nullopt}, pilvar::emit::EmitContext{});
    benchmark::DoNotOptimize(body.buf.markup.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_WideRow(benchmark::State& state) {
  read_and_write(state, std::string(static_cast<std::size_t>(state.range(0)), ','));
}
BENCHMARK(BM_WideRow)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

// A quote opened at the start and never closed, above lines that split well
// on every candidate delimiter.
void BM_UnclosedQuote(benchmark::State& state) {
  read_and_write(state, repeat_to("\"", "12,ab;cd\tef|gh x\n", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_UnclosedQuote)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

void BM_BareCarriageReturns(benchmark::State& state) {
  read_and_write(state, std::string(static_cast<std::size_t>(state.range(0)), '\r'));
}
BENCHMARK(BM_BareCarriageReturns)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

void BM_CarriageReturnRows(benchmark::State& state) {
  read_and_write(state, repeat_to({}, "a,\"b\"\r", static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_CarriageReturnRows)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

// A first row of distinct names over half the text, then one-cell rows:
// the header test must follow the cells, not the width times the rows.
// Padding the rows would exceed the allowance, so the reading ends in
// std::bad_alloc after the header test.
void BM_WideHeader(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t i = 0; text.size() < size / 2; ++i) {
    text += 'c';
    text += std::to_string(i);
    text += ',';
  }
  text.back() = '\n';
  text = repeat_to(std::move(text), "7\n", size);
  for (auto _ : state) {
    try {
      const table::Table parsed = table::parse_table(text, "csv", CsvDelimiter::Comma, TableHeader::Auto);
      benchmark::DoNotOptimize(parsed.rows.data());
    } catch (const std::bad_alloc&) {
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_WideHeader)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

// Tab-separated rows of mixed words and numbers, about 40 bytes each, so
// that 8 MiB holds some 227,000 rows.
std::string tsv_rows(std::size_t size) {
  std::mt19937 rng(1113);
  static const char* const kWords[] = {"alpha", "state-of-the-art", "résumé", "x", "well-known", "ledger",
                                      "Überprüfung", "n/a", "total amount", "q"};
  std::string out = "name\tnote\tamount\tcode\n";
  while (out.size() < size) {
    out += kWords[rng() % std::size(kWords)];
    out += '\t';
    out += kWords[rng() % std::size(kWords)];
    out += ' ';
    out += kWords[rng() % std::size(kWords)];
    out += '\t';
    out += std::to_string(rng() % 100000);
    out += ".25\tK";
    out += std::to_string(rng() % 1000);
    out += '\n';
  }
  return out;
}

void BM_TsvRead(benchmark::State& state) {
  const std::string text = tsv_rows(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const table::Table parsed = table::parse_table(text, "tsv", CsvDelimiter::Auto, TableHeader::Auto);
    benchmark::DoNotOptimize(parsed.rows.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TsvRead)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

void BM_TsvHints(benchmark::State& state) {
  const std::string text = tsv_rows(static_cast<std::size_t>(state.range(0)));
  const table::Table parsed = table::parse_table(text, "tsv", CsvDelimiter::Auto, TableHeader::Auto);
  for (auto _ : state) {
    pilvar::emit::table::Hints hints(parsed.width);
    for (const table::Row& row : parsed.rows) {
      for (std::size_t column = 0; column < row.size(); ++column) {
        hints.text(column, row[column], pilvar::emit::table::hints::Style::Plain);
      }
    }
    benchmark::DoNotOptimize(hints.columns().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TsvHints)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

void BM_TsvDocument(benchmark::State& state) {
  const std::string text = tsv_rows(static_cast<std::size_t>(state.range(0)));
  const table::Table parsed = table::parse_table(text, "tsv", CsvDelimiter::Auto, TableHeader::Auto);
  const pilvar::core::ConvertOptions options;
  for (auto _ : state) {
    const pilvar::emit::EmitBody body =
        csv::emit_body(parsed, csv::SourceFacts{"t.tsv", options, std::nullopt}, pilvar::emit::EmitContext{});
    benchmark::DoNotOptimize(body.buf.markup.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TsvDocument)->Arg(kMiB)->Arg(8 * kMiB)->Unit(benchmark::kMillisecond);

// A stored archive of `count` empty entries in a few folders.
pilvar::emit::SharedBytes archive_of(std::int64_t count) {
  std::vector<pilvar::bench::ArchiveEntry> entries;
  for (std::int64_t i = 0; i < count; ++i) {
    entries.push_back({"OEBPS/Text/Chapter-" + std::to_string(i % 7) + "/Page" + std::to_string(i) + ".xhtml", ""});
  }
  return pilvar::bench::stored_archive(entries);
}

// Asking for every entry in upper case, as a check of each name does.
void BM_HasNameEveryEntry(benchmark::State& state) {
  zipread::BookLimits limits = zipread::BookLimits::standard();
  limits.max_entries = 1'000'000;
  auto book = zipread::ZipBook::open(archive_of(state.range(0)), limits);
  if (!book.has_value()) throw std::runtime_error("cannot open the archive");
  std::vector<std::string> asked = book->names();
  for (std::string& name : asked) {
    for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (auto _ : state) {
    std::size_t found = 0;
    for (const std::string& name : asked) found += book->has_name(name) ? 1 : 0;
    if (found != asked.size()) throw std::runtime_error("a name was not found");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HasNameEveryEntry)->Arg(1355)->Arg(8 * 1355)->Unit(benchmark::kMillisecond);

// One element with `count` attributes, one in eight of them a repeat.
void BM_SerializeSvgAttributes(benchmark::State& state) {
  std::vector<html::HtmlAttr> attrs;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    attrs.push_back({"data-a" + std::to_string(i % 8 == 7 ? i / 2 : i), std::to_string(i)});
  }
  const html::HtmlNode svg = html::HtmlNode::make_element("svg", std::move(attrs));
  for (auto _ : state) {
    std::string out;
    html::serialize_svg(svg, true, true, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SerializeSvgAttributes)->Arg(12'500)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
