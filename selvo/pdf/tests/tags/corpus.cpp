/*
 * Builds the pieces that tag-tree test documents are made of, and checks the corpus cases against
 * golden files. A case's build function draws into a fresh DocBuilder; run_case then sends the
 * finished document down two paths, the TagTreeBuilder pass and the full export, and joins both
 * results into one text. The three case lists are merged into one vector, and the parameterised
 * test picks a case by its index there. A second test builds and writes each case twice and
 * compares the outcomes.
 */
#include "tags/corpus.hpp"

#include "convert/context.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "support/dump.hpp"
#include "support/export.hpp"
#include "tags/structure_check.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf::tagtest {

using namespace selvo::library;
using testing::DocBuilder;

Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }

Content marker(DocBuilder& b, PdfMarkerKind kind) { return b.make(library::pdf::PdfMarkerTag{Content(), kind}); }

// The title only fills the element's body and draws nothing, so callers draw the visible text
// themselves inside the wrap. The level must be at least 1, since NonZeroU64 excludes zero.
Content heading(DocBuilder& b, std::uint64_t level, std::string_view title) {
  model::HeadingElem fields;
  fields.level = Smart<NonZeroU64>(NonZeroU64{level});
  fields.body = text_content(title);
  return b.make(std::move(fields));
}

// A paragraph with one line of text.
void par(DocBuilder& b, std::string_view text) { b.wrap(b.make(model::ParElem{}), [&] { b.text(text); }); }

// A list item: its label and body markers around the text.
void item(DocBuilder& b, std::string_view label, const std::function<void()>& body) {
  b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::ListItemLabel)), [&] { b.text(label); });
  b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::ListItemBody)), body);
}

// ---- Tables ---------------------------------------------------------------------

Stroke<Length> solid(double pt) {
  Stroke<Length> stroke;
  stroke.thickness = Length::from_abs(Abs::pt(pt));
  stroke.paint = Paint(ProcessColor::luma(0));
  return stroke;
}


// A resolved grid of the given size whose every cell has a 1 pt black
// stroke; cells listed in `spans` cover more than one slot.
std::shared_ptr<const CellGrid> cell_grid(std::size_t columns, std::size_t rows, const std::vector<CellSpec>& spans,
                                          std::vector<grid::Repeatable<grid::Header>> headers,
                                          std::optional<grid::Repeatable<grid::Footer>> footer,
                                          std::optional<Stroke<Length>> stroke) {
  auto made = std::make_shared<CellGrid>();
  made->cols.resize(columns);
  made->rows.resize(rows);
  // Slots are row-major: y * columns + x. Merged{0} is only a placeholder until put runs: with 3
  // columns and a 2 by 2 span at (1, 0), slot 1 holds the cell and slots 2, 4 and 5 become
  // Merged{1}, pointing back at it.
  made->entries.resize(columns * rows, grid::CellEntry(grid::Merged{0}));
  std::vector<bool> filled(columns * rows, false);
  // Bounds are not checked here, so a span must satisfy x + cs <= columns and y + rs <= rows; a
  // wider one would run into the next row's slots.
  const auto put = [&](std::size_t x, std::size_t y, std::size_t cs, std::size_t rs) {
    grid::Cell cell;
    cell.colspan = static_cast<std::uint32_t>(cs);
    cell.rowspan = static_cast<std::uint32_t>(rs);
    grid::CellStrokeShare share;
    const grid::CellStroke side = share.share(stroke);
    cell.sides = grid::CellSides(grid::CellSideSet{.stroke = Sides<grid::CellStroke>{side, side, side, side}});
    made->entries[y * columns + x] = cell;
    for (std::size_t j = y; j < y + rs; ++j) {
      for (std::size_t i = x; i < x + cs; ++i) {
        filled[j * columns + i] = true;
        if (i != x || j != y) made->entries[j * columns + i] = grid::Merged{y * columns + x};
      }
    }
  };
  // Spans go in first because the pass below gives a 1 by 1 cell to the slots still unfilled; the
  // other way round it would claim the slots a span needs.
  for (const CellSpec& spec : spans) put(spec.x, spec.y, spec.colspan, spec.rowspan);
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < columns; ++x) {
      if (!filled[y * columns + x]) put(x, y, 1, 1);
    }
  }
  made->headers = std::move(headers);
  made->footer = std::move(footer);
  return made;
}

Content table_cell(DocBuilder& b, const CellSpec& spec, bool repeated) {
  model::TableCell fields;
  fields.x = Smart<std::uint64_t>(spec.x);
  fields.y = Smart<std::uint64_t>(spec.y);
  fields.colspan = NonZeroU64{spec.colspan};
  fields.rowspan = NonZeroU64{spec.rowspan};
  if (spec.kind) fields.kind = Smart<CellKind>(*spec.kind);
  fields.is_repeated = repeated;
  return b.make(std::move(fields));
}

Content table(DocBuilder& b, std::shared_ptr<const CellGrid> grid) {
  model::TableElem fields;
  fields.grid = SharedCellGrid(std::move(grid));
  return b.make(std::move(fields));
}

// Draws the cells of every row, each with its text.
void cells(DocBuilder& b, const std::vector<CellSpec>& specs, bool repeated) {
  for (const CellSpec& spec : specs) {
    b.wrap(table_cell(b, spec, repeated), [&] { b.text("c" + std::to_string(spec.x) + std::to_string(spec.y)); });
  }
}

// The last argument is a count of rows, not an end row: grid_specs(2, 1, 2) gives (0,1), (1,1),
// (0,2), (1,2), in row order.
std::vector<CellSpec> grid_specs(std::size_t columns, std::size_t first_row, std::size_t rows) {
  std::vector<CellSpec> out;
  for (std::size_t y = first_row; y < first_row + rows; ++y) {
    for (std::size_t x = 0; x < columns; ++x) out.push_back(CellSpec{x, y});
  }
  return out;
}

grid::Repeatable<grid::Header> header_rows(std::uint64_t start, std::uint64_t end, std::uint32_t level) {
  return {grid::Header{start, end, level, false}, true};
}

// ---- The corpus ---------------------------------------------------------------


std::string diagnostics_text(const DiagList& list) {
  std::string out;
  for (const SourceDiagnostic& diagnostic : list) {
    // The place in the source an internal error names changes with edits.
    std::string message(diagnostic.message.view());
    // Cuts from the marker to the end of the message, so anything after the place is dropped too.
    // Hints are kept whole.
    if (const auto place = message.find(" (occurred at "); place != std::string::npos) message.erase(place);
    out += message + "\n";
    for (const Hint& hint : diagnostic.hints) out += "  hint: " + std::string(hint.text.view()) + "\n";
  }
  return out;
}

// Dumps the pre-pass tree and the exported structure tree (or the
// diagnostics) and compares them with the case's golden file; every
// written file passes the checks.
void run_case(const Case& c) {
  DocBuilder builder;
  selvo::layout::PagedDocument document = c.build(builder);
  // PDF/UA-1 asks for a title, which the tag trees do not depend on.
  if (c.ua1 && !document.info.title) document.info.title = Str("Corpus");

  std::string text = "== pre-pass\n";
  tags::TagTreeBuilder pre(document.info.locale, c.ua1, c.ua1 ? "PDF/UA-1" : "");
  bool built = true;
  for (const selvo::layout::Page& page : document.pages) {
    auto visited = pre.visit_frame(page.frame);
    if (!visited) {
      text += diagnostics_text(visited.error());
      // A failed page ends the pass, and finish is skipped because the tree is incomplete. The
      // export below still runs, so the golden file shows both outcomes.
      built = false;
      break;
    }
  }
  if (built) {
    // finish consumes the builder, so it can run only once, after the last page has been visited.
    auto finished = std::move(pre).finish();
    text += finished ? tags::dump_groups(*finished) : diagnostics_text(finished.error());
  }

  PdfExportOptions options;
  options.readable_output = true;
  options.standards.ua = c.ua1;
  StructTree structure;
  const auto exported = export_document(document, options, nullptr, &structure);
  if (exported) {
    text += "== structure\n" + tags::dump_structure(structure);
    const testing::ToolResult check = testing::qpdf_check(*exported);
    // These are EXPECT checks, not ASSERT, so a failed check does not stop the golden comparison
    // at the end.
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(testing::check_structure(*exported), "");
  } else {
    // A structure the writer refused under the standards is still shown.
    if (!structure.children.empty()) text += "== structure\n" + tags::dump_structure(structure);
    text += "== diagnostics\n" + diagnostics_text(exported.error());
  }
  // The case name is the file name, so two cases with one name would share a golden file.
  testing::expect_golden(text, std::string("tags/") + c.name + ".txt");
}

namespace corpus {

const std::vector<Case>& all_cases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> all = document_cases();
    // begin and end come from separate calls, so each list function must return a reference to the
    // same vector every time.
    all.insert(all.end(), table_cases().begin(), table_cases().end());
    all.insert(all.end(), drawn_cases().begin(), drawn_cases().end());
    return all;
  }();
  return cases;
}

class Corpus : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Corpus, TagTrees) { run_case(all_cases()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Documents, Corpus, ::testing::Range<std::size_t>(0, all_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // and underscores, which limits what a case may be called.
                           return std::string(all_cases()[info.param].name);
                         });

// The same document gives the same bytes.
TEST(Corpus, Deterministic) {
  const std::vector<Case>& cases = all_cases();
  for (const Case& c : cases) {
    DocBuilder first, second;
    PdfExportOptions options;
    options.standards.ua = c.ua1;
    const auto a = write_pdf(c.build(first), options);
    const auto b = write_pdf(c.build(second), options);
    // No title is set here, unlike in run_case, so a PDF/UA-1 case may fail to export. Both runs
    // must then fail alike; bytes are compared only when there is output.
    ASSERT_EQ(a.has_value(), b.has_value()) << c.name;
    if (a) EXPECT_EQ(*a, *b) << c.name;
  }
}

}  // namespace corpus
}  // namespace selvo::pdf::tagtest
