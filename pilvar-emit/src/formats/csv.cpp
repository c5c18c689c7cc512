#include "pilvar/emit/formats/csv.hpp"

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

}  // namespace

TableView TableView::of(const pilvar::text::table::Table& table) {
  TableView view;
  view.rows = table.rows;
  view.numeric = table.numeric;
  view.columns = table.width;
  if (table.header) view.header = std::span<const std::string>(*table.header);
  return view;
}

svo::Val plain_cell(std::uint64_t, std::uint64_t, std::string_view text) { return svo::Val::str(text); }

std::vector<svo::Arg> grid_args(const TableView& table, const core::ConvertOptions& options, core::Lang lang,
                                std::string& plain, const CellMaker& cell) {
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
  for (std::size_t start = 0; start < table.rows.size(); start += kChunkRows) {
    const std::size_t end = std::min(table.rows.size(), start + kChunkRows);
    chunks.markup += '(';
    for (std::size_t r = start; r < end; ++r) {
      chunks.markup += '(';
      const std::vector<std::string>& row = table.rows[r];
      for (std::size_t column = 0; column < row.size(); ++column) {
        hints.text(column, row[column], hints::Style::Plain);
        add_cell_text(plain, row[column]);
        svo::Val::take(cell(r, column, row[column]), chunks.markup, chunks.formulas);
        chunks.markup += ", ";
      }
      write_padding(chunks.markup, chunks.formulas, plain, row.size(), table.columns,
                    [&](std::uint64_t column) { return cell(r, column, {}); });
      chunks.markup += "), ";
      plain += '\n';
    }
    chunks.markup += "), ";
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
  args.push_back({"chunks", std::move(chunks)});
  return args;
}

EmitBody emit_body(const pilvar::text::table::Table& table, const SourceFacts& source, const EmitContext& context) {
  EmitBody body;
  body.name = std::string(emit::detail::trim(source.name));
  body.lang = context.lang;
  body.kind = core::SourceKind::Table;

  const bool empty = table.width == 0 || (!table.header && table.rows.empty());
  if (empty) {
    if (source.mark) body.buf.call_void(svo::templates::kPvrFileStart, {{"", source.mark->val()}});
    body.buf.call_void(svo::templates::kPvrEmpty, {});
    return body;
  }

  std::vector<svo::Arg> args = grid_args(TableView::of(table), source.options, context.lang, body.plain, plain_cell);
  if (source.mark) {
    body.buf.markup += "#pagebreak(weak: true)\n";
    args.push_back({"mark", source.mark->val()});
  }
  body.buf.call_void(svo::templates::kPvrCsv, args);
  return body;
}

}  // namespace pilvar::emit::table::csv
