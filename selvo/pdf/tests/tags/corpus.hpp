#pragma once
// The golden corpus of tag trees: helpers that build the documents, and the
// run of one case: the tree of groups the pre-pass made (with its
// progression and repairs) and the structure tree the export wrote, or the
// diagnostics it failed with, compared with tests/data/tags/<name>.txt
// (PILVAR_UPDATE_GOLDEN=1 rewrites them). Every exported file passes
// `qpdf --check` and the structure check.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/layout/cell_grid.hpp"
#include "selvo/library/model/cell_kind.hpp"
#include "selvo/library/model/pdf_marker_kind.hpp"
#include "tags/doc_builder.hpp"

namespace selvo::pdf::tagtest {

using namespace selvo::library;
using testing::DocBuilder;

struct CellSpec {
  std::uint64_t x = 0, y = 0, colspan = 1, rowspan = 1;
  std::optional<CellKind> kind = std::nullopt;
};
struct Case {
  const char* name;
  bool ua1;
  std::function<selvo::layout::PagedDocument(DocBuilder&)> build;
};

Content text_content(std::string_view text);
Content marker(DocBuilder& b, PdfMarkerKind kind);
Content heading(DocBuilder& b, std::uint64_t level, std::string_view title);
// A paragraph with one line of text.
void par(DocBuilder& b, std::string_view text);
// A list item: its label and body markers around the text.
void item(DocBuilder& b, std::string_view label, const std::function<void()>& body);

Stroke<Length> solid(double pt);
// A resolved grid of the given size whose every cell has the stroke; cells
// listed in `spans` cover more than one slot.
std::shared_ptr<const CellGrid> cell_grid(std::size_t columns, std::size_t rows, const std::vector<CellSpec>& spans,
                                          std::vector<grid::Repeatable<grid::Header>> headers = {},
                                          std::optional<grid::Repeatable<grid::Footer>> footer = std::nullopt,
                                          std::optional<Stroke<Length>> stroke = solid(1));
Content table_cell(DocBuilder& b, const CellSpec& spec, bool repeated = false);
Content table(DocBuilder& b, std::shared_ptr<const CellGrid> grid);
// Draws the cells, each with its text.
void cells(DocBuilder& b, const std::vector<CellSpec>& specs, bool repeated = false);
std::vector<CellSpec> grid_specs(std::size_t columns, std::size_t first_row, std::size_t rows);
grid::Repeatable<grid::Header> header_rows(std::uint64_t start, std::uint64_t end, std::uint32_t level = 1);

std::string diagnostics_text(const DiagList& list);
// Dumps the pre-pass tree and the exported structure tree (or the
// diagnostics) and compares them with the case's golden file; every
// written file passes the checks.
void run_case(const Case& c);
// The cases, by the test files that make them.
const std::vector<Case>& document_cases();
const std::vector<Case>& table_cases();
const std::vector<Case>& drawn_cases();

}  // namespace selvo::pdf::tagtest
