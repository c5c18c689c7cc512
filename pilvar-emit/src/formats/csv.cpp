#include "pilvar/emit/formats/csv.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "pilvar/emit/table/hints.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::table::csv {
namespace {

svo::Val flag(bool value) { return svo::Val::raw(value ? "true" : "false"); }

void add_cell_text(std::string& plain, std::string_view text) {
  plain += text;
  plain += ' ';
}

// Up to this many missing cells of a short row are written out one by one,
// as the row's own cells are; more are written as one repetition, so that
// the markup stays proportional to the cells read however ragged the rows.
constexpr std::uint64_t kSpelledPadding = 8;

// Fills a row written with `given` cells up to `columns` with empty cells
// (each `empty(column)`). Spelled-out cells add a space each to the plain
// text, as written cells do; a repetition adds nothing there, since a run
// of blanks at the end of a line shows nothing.
template <class EmptyCell>
void write_padding(std::string& markup, std::vector<math::Formula>& formulas, std::string& plain,
                   std::uint64_t given, std::uint64_t columns, const EmptyCell& empty) {
  if (given >= columns) return;
  const std::uint64_t missing = columns - given;
  if (missing <= kSpelledPadding) {
    for (std::uint64_t column = given; column < columns; ++column) {
      add_cell_text(plain, {});
      svo::Val::take(empty(column), markup, formulas);
      markup += ", ";
    }
    return;
  }
  markup += "..((";
  svo::Val::take(empty(given), markup, formulas);
  markup += ", ) * ";
  markup += std::to_string(missing);
  markup += "), ";
}

constexpr std::string_view kChunksArg = "chunks";

// Room a table's markup keeps for the head the document puts before it
// (its import and options), which then goes in without a copy of the rows.
constexpr std::size_t kDocumentHeadRoom = 1024;

// Chunks are written apart only up to this many columns: each keeps hints
// for every column, which for a very wide table would outweigh its cells.
constexpr std::uint64_t kApartColumns = 1024;

// One chunk's markup "((cell, ), ), " with its formulas, plain text and
// hints, written apart from the others.
struct Chunk {
  explicit Chunk(std::uint64_t columns) : hints(columns) {}

  std::string markup;
  std::vector<math::Formula> formulas;
  std::string plain;
  Hints hints;
};

// Writes the chunk of rows from `start`.
void write_chunk(const TableView& table, std::size_t start, const CellMaker& cell, std::string& markup,
                 std::vector<math::Formula>& formulas, Hints& words, std::string& text) {
  const std::size_t end = std::min(table.rows.size(), start + kChunkRows);
  markup += '(';
  for (std::size_t r = start; r < end; ++r) {
    markup += '(';
    const std::vector<std::string>& row = table.rows[r];
    for (std::size_t column = 0; column < row.size(); ++column) {
      words.text(column, row[column], hints::Style::Plain);
      add_cell_text(text, row[column]);
      svo::Val::take(cell(r, column, row[column]), markup, formulas);
      markup += ", ";
    }
    write_padding(markup, formulas, text, row.size(), table.columns,
                  [&](std::uint64_t column) { return cell(r, column, {}); });
    markup += "), ";
    text += '\n';
  }
  markup += "), ";
}

}  // namespace

std::uint64_t shown_columns(const pilvar::text::table::Table& table) {
  std::uint64_t columns = 0;
  const auto take = [&](const std::vector<std::string>& record) {
    for (std::size_t column = record.size(); column > columns; --column) {
      if (!record[column - 1].empty()) {
        columns = column;
        return;
      }
    }
  };
  if (table.header) take(*table.header);
  for (const std::vector<std::string>& row : table.rows) take(row);
  return columns;
}

TableView TableView::of(const pilvar::text::table::Table& table) {
  TableView view;
  view.rows = table.rows;
  view.columns = shown_columns(table);
  view.numeric = table.numeric;
  view.numeric.resize(view.columns);
  if (table.header) view.header = std::span<const std::string>(*table.header);
  return view;
}

svo::Val plain_cell(std::uint64_t, std::uint64_t, std::string_view text) { return svo::Val::str(text); }

namespace {

// With `apart`, the chunks written side by side are handed out there in
// order, and the `chunks` value is left for the caller to write from them.
std::vector<svo::Arg> grid_args_of(const TableView& table, const core::ConvertOptions& options, core::Lang lang,
                                   std::string& plain, const CellMaker& cell, bool independent,
                                   std::vector<svo::Val>* apart = nullptr) {
  Hints hints(table.columns);

  svo::Val header = svo::Val::raw("none");
  if (table.header) {
    header = svo::Val{};
    header.markup += '(';
    for (std::size_t column = 0; column < table.header->size(); ++column) {
      const std::string& text = (*table.header)[column];
      hints.text(column, text, hints::Style::Bold);
      add_cell_text(plain, text);
      svo::append_str_lit(header.markup, text);
      header.markup += ", ";
    }
    write_padding(header.markup, header.formulas, plain, table.header->size(), table.columns,
                  [](std::uint64_t) { return svo::Val::str({}); });
    header.markup += ')';
    plain += '\n';
  }

  // The chunks are written straight into one value in the array form
  // "(item, item, )", so the rows are copied once.
  svo::Val chunks;
  chunks.markup += '(';
  const std::size_t count = (table.rows.size() + kChunkRows - 1) / kChunkRows;
  if (independent && count > 1 && table.columns <= kApartColumns) {
    // Each chunk is written apart on the pool and joined in order, which
    // gives the very text the single pass gives: the hints keep the same
    // widest words whatever the order they are offered in.
    std::vector<Chunk> parts(count, Chunk(table.columns));
    // Isolated, so that the caller waits for nothing but these chunks.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
          Chunk& part = parts[k];
          write_chunk(table, k * kChunkRows, cell, part.markup, part.formulas, part.hints, part.plain);
        }
      });
    });
    std::size_t markup_size = chunks.markup.size() + 1;
    std::size_t plain_size = plain.size();
    for (const Chunk& part : parts) {
      markup_size += part.markup.size();
      plain_size += part.plain.size();
    }
    if (apart == nullptr) chunks.markup.reserve(markup_size);
    plain.reserve(plain_size);
    for (Chunk& part : parts) {
      hints.take(part.hints);
      plain += part.plain;
      if (apart != nullptr) {
        apart->push_back(svo::Val{std::move(part.markup), std::move(part.formulas)});
      } else {
        svo::Val::take(svo::Val{std::move(part.markup), std::move(part.formulas)}, chunks.markup, chunks.formulas);
      }
      part = Chunk(0);
    }
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      write_chunk(table, k * kChunkRows, cell, chunks.markup, chunks.formulas, hints, plain);
    }
  }
  chunks.markup += ')';

  // Like the chunks, written straight into the array form: no value per
  // column.
  svo::Val align;
  align.markup += '(';
  for (const bool numeric : table.numeric) align.markup += numeric ? "right, " : "auto, ";
  align.markup += ')';

  std::vector<svo::Arg> args;
  args.reserve(11);
  args.push_back({"columns", svo::Val::raw(std::to_string(table.columns))});
  args.push_back({"header", std::move(header)});
  args.push_back({"align", std::move(align)});
  args.push_back({"hints", hints_val(hints)});
  args.push_back({"stripes", flag(options.row_stripes)});
  args.push_back({"numbers", flag(options.row_numbers)});
  args.push_back({"key-column", flag(options.key_column)});
  args.push_back({"flip", flag(options.orientation == core::Orientation::Auto)});
  // The placeholders stay for the template, which knows the groups.
  args.push_back({"group-label", svo::Val::str(core::i18n::t(lang, "pdf.table.column_group"))});
  if (options.pdf_ua) args.push_back({"group-depth", svo::Val::raw("1")});
  args.push_back({kChunksArg, std::move(chunks)});
  return args;
}

}  // namespace

std::vector<svo::Arg> grid_args(const TableView& table, const core::ConvertOptions& options, core::Lang lang,
                                std::string& plain, const CellMaker& cell) {
  return grid_args_of(table, options, lang, plain, cell, false);
}

EmitBody emit_body(const pilvar::text::table::Table& table, const SourceFacts& source, const EmitContext& context) {
  EmitBody body;
  body.name = std::string(emit::detail::trim(source.name));
  body.lang = context.lang;
  body.kind = core::SourceKind::Table;

  const bool empty = shown_columns(table) == 0 || (!table.header && table.rows.empty());
  if (empty) {
    if (source.mark) body.buf.call_void(svo::templates::kPvrFileStart, {{"", source.mark->val()}});
    body.buf.call_void(svo::templates::kPvrEmpty, {});
    return body;
  }

  // Plain cells depend on their text alone, so the chunks may be written
  // side by side.
  std::vector<svo::Val> apart;
  std::vector<svo::Arg> args =
      grid_args_of(TableView::of(table), source.options, context.lang, body.plain, plain_cell, true, &apart);
  if (source.mark) {
    body.buf.markup += "#pagebreak(weak: true)\n";
    args.push_back({"mark", source.mark->val()});
  }
  if (apart.empty()) {
    body.buf.call_void(svo::templates::kPvrCsv, args);
    return body;
  }
  // The call as `call_void` writes it, with the chunks joined straight into
  // it, so that the rows are copied once more only; the room left over
  // takes the document's head without a copy.
  std::size_t size = body.buf.markup.size() + svo::templates::kPvrCsv.size() + kDocumentHeadRoom;
  for (const svo::Arg& arg : args) size += arg.name.size() + arg.value.markup.size() + 4;
  for (const svo::Val& part : apart) size += part.markup.size();
  body.buf.markup.reserve(size);
  body.buf.markup += '#';
  body.buf.markup += svo::templates::kPvrCsv;
  body.buf.markup += '(';
  bool first = true;
  for (const svo::Arg& arg : args) {
    if (!first) body.buf.markup += ", ";
    first = false;
    body.buf.markup += arg.name;
    body.buf.markup += ": ";
    if (arg.name != kChunksArg) {
      body.buf.push_val(arg.value);
      continue;
    }
    body.buf.markup += '(';
    for (svo::Val& part : apart) svo::Val::take(std::move(part), body.buf.markup, body.buf.formulas);
    body.buf.markup += ')';
  }
  body.buf.markup += ')';
  return body;
}

}  // namespace pilvar::emit::table::csv
