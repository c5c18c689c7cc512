// The table functions of the pdf module (declared in
// tools/natives/pdf.txt): a table's summary and the kind of a cell, which
// accessible PDF output reads.

#include "selvo/library/model/natives.hpp"

#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"

namespace selvo::library {

namespace {

using model::TableCell;
using model::TableElem;


// The cell itself, or a new cell around other content.
Packed<TableCell> cell_of(Content cell) {
  if (const auto* existing = cell.to_packed<TableCell>()) return *existing;
  return Packed<TableCell>(TableCell{.body = std::move(cell)});
}

Value marked(Content cell, CellKind kind) {
  Packed<TableCell> out = cell_of(std::move(cell));
  out.to_packed_mut<TableCell>()->fields_mut().kind = Smart<CellKind>(kind);
  return Value::from_content(std::move(out));
}

DiagResult<Value> pdf_table_summary(const CallSite&, std::optional<Str> summary, Spanned<Content> table) {
  if (!table.v.is<TableElem>()) return utils::unexpected(error_at_span(table.span, SharedString("expected table")));
  Content out = std::move(table.v);
  out.to_packed_mut<TableElem>()->fields_mut().summary = std::optional<std::optional<Str>>(std::move(summary));
  return Value::from_content(std::move(out));
}

DiagResult<Value> pdf_header_cell(const CallSite&, NonZeroU32 level, TableHeaderScope scope, Content cell) {
  return marked(std::move(cell), CellKind::header(level, scope));
}

DiagResult<Value> pdf_data_cell(const CallSite&, Content cell) { return marked(std::move(cell), CellKind::data()); }

}  // namespace

#include "pdf_natives.inc"

}  // namespace selvo::library
