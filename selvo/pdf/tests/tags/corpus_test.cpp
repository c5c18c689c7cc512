// The golden corpus of tag trees: for each document the tree of groups the
// pre-pass made (with its progression and repairs) and the structure tree
// the export wrote, or the diagnostics it failed with. Every exported file
// passes `qpdf --check` and the structure check.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "convert/context.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/layout/repeat_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/strike_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/layout/cell_grid.hpp"
#include "support/dump.hpp"
#include "support/export.hpp"
#include "tags/doc_builder.hpp"
#include "tags/structure_check.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf {
namespace {

using namespace selvo::library;
using testing::DocBuilder;

Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }

Content marker(DocBuilder& b, PdfMarkerKind kind) { return b.make(library::pdf::PdfMarkerTag{Content(), kind}); }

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

struct CellSpec {
  std::uint64_t x = 0, y = 0, colspan = 1, rowspan = 1;
  std::optional<CellKind> kind = std::nullopt;
};

// A resolved grid of the given size whose every cell has a 1 pt black
// stroke; cells listed in `spans` cover more than one slot.
std::shared_ptr<const CellGrid> cell_grid(std::size_t columns, std::size_t rows, const std::vector<CellSpec>& spans,
                                          std::vector<grid::Repeatable<grid::Header>> headers = {},
                                          std::optional<grid::Repeatable<grid::Footer>> footer = std::nullopt,
                                          std::optional<Stroke<Length>> stroke = solid(1)) {
  auto made = std::make_shared<CellGrid>();
  made->cols.resize(columns);
  made->rows.resize(rows);
  made->entries.resize(columns * rows, grid::CellEntry(grid::Merged{0}));
  std::vector<bool> filled(columns * rows, false);
  const auto put = [&](std::size_t x, std::size_t y, std::size_t cs, std::size_t rs) {
    grid::Cell cell;
    cell.colspan = cs;
    cell.rowspan = rs;
    cell.stroke = Sides<std::optional<Stroke<Length>>>{stroke, stroke, stroke, stroke};
    made->entries[y * columns + x] = cell;
    for (std::size_t j = y; j < y + rs; ++j) {
      for (std::size_t i = x; i < x + cs; ++i) {
        filled[j * columns + i] = true;
        if (i != x || j != y) made->entries[j * columns + i] = grid::Merged{y * columns + x};
      }
    }
  };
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

Content table_cell(DocBuilder& b, const CellSpec& spec, bool repeated = false) {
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
void cells(DocBuilder& b, const std::vector<CellSpec>& specs, bool repeated = false) {
  for (const CellSpec& spec : specs) {
    b.wrap(table_cell(b, spec, repeated), [&] { b.text("c" + std::to_string(spec.x) + std::to_string(spec.y)); });
  }
}

std::vector<CellSpec> grid_specs(std::size_t columns, std::size_t first_row, std::size_t rows) {
  std::vector<CellSpec> out;
  for (std::size_t y = first_row; y < first_row + rows; ++y) {
    for (std::size_t x = 0; x < columns; ++x) out.push_back(CellSpec{x, y});
  }
  return out;
}

grid::Repeatable<grid::Header> header_rows(std::uint64_t start, std::uint64_t end, std::uint32_t level = 1) {
  return {grid::Header{start, end, level, false}, true};
}

// ---- The corpus ---------------------------------------------------------------

struct Case {
  const char* name;
  bool ua1;
  std::function<selvo::layout::PagedDocument(DocBuilder&)> build;
};

std::string diagnostics_text(const DiagList& list) {
  std::string out;
  for (const SourceDiagnostic& diagnostic : list) {
    out += std::string(diagnostic.message.view()) + "\n";
    for (const Hint& hint : diagnostic.hints) out += "  hint: " + std::string(hint.text.view()) + "\n";
  }
  return out;
}

const std::vector<Case>& corpus() {
  static const std::vector<Case> cases = {
      {"empty", false, [](DocBuilder& b) {
         b.text("untagged");
         return b.finish();
       }},
      {"nested_lists", true, [](DocBuilder& b) {
         b.wrap(b.make(model::ListElem{}), [&] {
           item(b, "-", [&] { b.text("first"); });
           item(b, "-", [&] {
             b.text("second");
             b.wrap(b.make(model::EnumElem{}), [&] {
               item(b, "1.", [&] { b.text("inner one"); });
               item(b, "2.", [&] { b.text("inner two"); });
             });
           });
           // A body without a label, then a label without a body.
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::ListItemBody)), [&] { b.text("no label"); });
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::ListItemLabel)), [&] { b.text("*"); });
         });
         return b.finish();
       }},
      {"terms_and_bibliography", true, [](DocBuilder& b) {
         b.wrap(b.make(model::TermsElem{}), [&] {
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::TermsItemBody)), [&] {
             b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::TermsItemLabel)), [&] { b.text("Term"); });
             b.text("its description");
           });
         });
         b.wrap(marker(b, PdfMarkerKind::bibliography(true)), [&] {
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::BibEntry)), [&] { b.text("[1] A book"); });
           b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::BibEntry)), [&] { b.text("[2] A paper"); });
         });
         return b.finish();
       }},
      {"table_header_row", true, [](DocBuilder& b) {
         const Content t = table(b, cell_grid(3, 3, {}, {header_rows(0, 1)}));
         b.wrap(t, [&] { cells(b, grid_specs(3, 0, 3)); });
         return b.finish();
       }},
      {"table_without_header", false, [](DocBuilder& b) {
         b.wrap(table(b, cell_grid(2, 2, {})), [&] { cells(b, grid_specs(2, 0, 2)); });
         return b.finish();
       }},
      {"table_across_pages", true, [](DocBuilder& b) {
         // The header repeats on the second page as artifacts.
         const Content t = table(b, cell_grid(2, 4, {}, {header_rows(0, 1)}));
         b.start(t);
         cells(b, grid_specs(2, 0, 3));
         b.new_page();
         cells(b, grid_specs(2, 0, 1), true);
         cells(b, grid_specs(2, 3, 1));
         b.end(t);
         return b.finish();
       }},
      {"table_header_column", false, [](DocBuilder& b) {
         std::vector<CellSpec> specs = grid_specs(3, 0, 3);
         for (CellSpec& spec : specs) {
           if (spec.y == 0) spec.kind = CellKind::header(NonZeroU32{1}, TableHeaderScope::Column);
           if (spec.x == 0 && spec.y > 0) spec.kind = CellKind::header(NonZeroU32{1}, TableHeaderScope::Row);
         }
         b.wrap(table(b, cell_grid(3, 3, {})), [&] { cells(b, specs); });
         return b.finish();
       }},
      {"table_spans_and_levels", true, [](DocBuilder& b) {
         // A header cell over two columns, and a level-2 header in the body.
         const std::vector<CellSpec> spans{{0, 0, 2, 1}};
         const Content t = table(b, cell_grid(2, 4, spans, {header_rows(0, 1), header_rows(2, 3, 2)}));
         b.wrap(t, [&] {
           cells(b, {{0, 0, 2, 1}});
           cells(b, grid_specs(2, 1, 3));
         });
         return b.finish();
       }},
      {"table_missing_cell", false, [](DocBuilder& b) {
         b.wrap(table(b, cell_grid(2, 2, {})), [&] { cells(b, {{0, 0}, {1, 0}, {0, 1}}); });
         return b.finish();
       }},
      {"table_without_strokes", false, [](DocBuilder& b) {
         b.wrap(table(b, cell_grid(2, 1, {}, {}, std::nullopt, std::nullopt)), [&] { cells(b, grid_specs(2, 0, 1)); });
         return b.finish();
       }},
      {"grid_column_order", false, [](DocBuilder& b) {
         library::layout::GridElem fields;
         fields.grid = SharedCellGrid(cell_grid(2, 2, {}));
         b.wrap(b.make(std::move(fields)), [&] {
           for (std::uint64_t x = 0; x < 2; ++x) {
             for (std::uint64_t y = 0; y < 2; ++y) {
               library::layout::GridCell cell;
               cell.x = Smart<std::uint64_t>(x);
               cell.y = Smart<std::uint64_t>(y);
               b.wrap(b.make(std::move(cell)), [&] { b.text("g" + std::to_string(x) + std::to_string(y)); });
             }
           }
         });
         return b.finish();
       }},
      {"figure_image_caption", true, [](DocBuilder& b) {
         b.wrap(b.make(model::FigureElem{}), [&] {
           b.wrap(b.make(visualize::ImageElem{.source = ImageSource{DataSource(Bytes()), Loaded{}}}), [&] { b.rect(100, 60); });
           b.wrap(b.make(model::FigureCaption{}), [&] { b.text("Figure 1: A picture"); });
         });
         return b.finish();
       }},
      {"figure_table_caption", true, [](DocBuilder& b) {
         b.wrap(b.make(model::FigureElem{}), [&] {
           b.wrap(table(b, cell_grid(2, 2, {}, {header_rows(0, 1)})), [&] { cells(b, grid_specs(2, 0, 2)); });
           b.wrap(b.make(model::FigureCaption{}), [&] { b.text("Table 1: Numbers"); });
         });
         return b.finish();
       }},
      {"figure_alt_text", true, [](DocBuilder& b) {
         model::FigureElem with_alt;
         with_alt.alt = std::optional<Str>(Str("A chart of sales"));
         b.wrap(b.make(std::move(with_alt)), [&] {
           par(b, "inside one");
           par(b, "inside two");
         });
         b.wrap(b.make(model::FigureElem{}), [&] {
           par(b, "plain one");
           par(b, "plain two");
         });
         return b.finish();
       }},
      {"footnotes", true, [](DocBuilder& b) {
         Content note;
         b.wrap(b.make(model::ParElem{}), [&] {
           b.text("Text with a note");
           note = b.make(model::FootnoteElem{{}, FootnoteBody(text_content("note"))});
           b.wrap(note, [&] { b.text("1"); });
         });
         b.logical(note, [&] {
           b.wrap(b.make(model::FootnoteEntry{}), [&] { b.text("1 The note's text"); });
         });
         return b.finish();
       }},
      {"footnote_across_pages", false, [](DocBuilder& b) {
         Content note;
         b.wrap(b.make(model::ParElem{}), [&] {
           b.text("Text");
           note = b.make(model::FootnoteElem{{}, FootnoteBody(text_content("long note"))});
           b.wrap(note, [&] { b.text("1"); });
         });
         const Content entry = b.make(model::FootnoteEntry{});
         b.logical(note, [&] {
           b.start(entry);
           b.text("1 The first half");
         });
         b.new_page();
         b.logical(note, [&] {
           b.text("and the second half");
           b.end(entry);
         });
         return b.finish();
       }},
      {"links", true, [](DocBuilder& b) {
         b.wrap(b.make(model::ParElem{}), [&] {
           b.text("See");
           b.wrap(b.make(model::LinkMarker{}), [&] { b.text("the site"); });
         });
         b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::OutlineBody)), [&] {
           model::OutlineEntry entry;
           entry.level = NonZeroU64{1};
           b.wrap(b.make(std::move(entry)), [&] {
             b.wrap(b.make(model::LinkMarker{}), [&] { b.text("Introduction ... 1"); });
           });
         });
         return b.finish();
       }},
      {"outline_levels", false, [](DocBuilder& b) {
         b.wrap(marker(b, PdfMarkerKind::of(PdfMarkerKind::Variant::OutlineBody)), [&] {
           for (std::uint64_t level : {1, 2, 2, 1, 3}) {
             model::OutlineEntry entry;
             entry.level = NonZeroU64{level};
             b.wrap(b.make(std::move(entry)), [&] { b.text("entry of level " + std::to_string(level)); });
           }
         });
         return b.finish();
       }},
      {"headings_in_order", true, [](DocBuilder& b) {
         for (std::uint64_t level : {1, 2, 3, 1}) b.wrap(heading(b, level, "Heading"), [&] { b.text("Heading"); });
         return b.finish();
       }},
      {"headings_out_of_order", true, [](DocBuilder& b) {
         b.wrap(heading(b, 2, "Starts at two"), [&] { b.text("Starts at two"); });
         b.wrap(heading(b, 4, "Skips"), [&] { b.text("Skips"); });
         b.wrap(heading(b, 1, ""), [&] { b.text(" "); });
         return b.finish();
       }},
      {"hidden_content", true, [](DocBuilder& b) {
         b.wrap(heading(b, 1, "Shown"), [&] { b.text("Shown"); });
         // Hidden content keeps its tags but draws nothing.
         b.wrap(b.make(library::layout::HideElem{}), [&] { b.wrap(heading(b, 2, "Hidden"), [] {}); });
         par(b, "after");
         return b.finish();
       }},
      {"artifacts", true, [](DocBuilder& b) {
         library::pdf::ArtifactElem header;
         header.kind = ArtifactKind::Header;
         b.wrap(b.make(std::move(header)), [&] { b.text("Running header"); });
         b.wrap(b.make(library::layout::RepeatElem{}), [&] { b.rect(200, 2); });
         par(b, "Body text");
         b.wrap(b.make(library::pdf::ArtifactElem{}), [&] { b.text("Other artifact"); });
         return b.finish();
       }},
      {"split_strong", false, [](DocBuilder& b) {
         // Strong text that ends inside a paragraph that began after it.
         const Content strong = b.make(model::StrongElem{});
         const Content p = b.make(model::ParElem{});
         b.start(strong);
         b.text("bold before");
         b.start(p);
         b.text("bold inside");
         b.end(strong);
         b.text("plain inside");
         b.end(p);
         return b.finish();
       }},
      {"split_strong_ua", true, [](DocBuilder& b) {
         const Content strong = b.make(model::StrongElem{});
         const Content p = b.make(model::ParElem{});
         b.start(strong);
         b.text("bold before");
         b.start(p);
         b.text("bold inside");
         b.end(strong);
         b.text("plain inside");
         b.end(p);
         return b.finish();
       }},
      {"paragraph_around_open_link_ua", true, [](DocBuilder& b) {
         const Content p = b.make(model::ParElem{});
         const Content link = b.make(model::LinkMarker{});
         b.start(p);
         b.text("text");
         b.start(link);
         b.text("link");
         b.end(p);
         b.end(link);
         return b.finish();
       }},
      {"text_attributes", true, [](DocBuilder& b) {
         b.wrap(b.make(model::ParElem{}), [&] {
           b.wrap(b.make(model::StrongElem{}), [&] { b.wrap(b.make(model::EmphElem{}), [&] { b.text("both"); }); });
           text::HighlightElem mark;
           mark.fill = std::optional<Paint>(Paint(ProcessColor::rgb(1.5f, 0.5f, -0.2f)));
           b.wrap(b.make(std::move(mark)), [&] { b.text("marked out of range"); });
           // The inner highlight's colour wins; an unset fill is the default.
           text::HighlightElem outer;
           outer.fill = std::optional<Paint>(Paint(ProcessColor::rgb(0, 0, 1)));
           b.wrap(b.make(std::move(outer)), [&] { b.wrap(b.make(text::HighlightElem{}), [&] { b.text("default"); }); });
           b.wrap(b.make(text::SuperElem{}), [&] { b.text("2"); });
           b.wrap(b.make(text::UnderlineElem{}), [&] { b.text("underlined"); });
         });
         return b.finish();
       }},
      {"combined_decorations_ua", true, [](DocBuilder& b) {
         b.wrap(b.make(model::ParElem{}), [&] {
           b.wrap(b.make(text::StrikeElem{}), [&] { b.wrap(b.make(text::UnderlineElem{}), [&] { b.text("both"); }); });
         });
         return b.finish();
       }},
      {"code_block", false, [](DocBuilder& b) {
         text::RawElem raw;
         raw.block = true;
         b.wrap(b.make(std::move(raw)), [&] {
           b.wrap(b.make(text::RawLine{}), [&] { b.text("int main() {"); });
           b.wrap(b.make(text::RawLine{}), [&] { b.text("}"); });
         });
         return b.finish();
       }},
      {"float_and_languages", false, [](DocBuilder& b) {
         library::layout::PlaceElem place;
         place.float_ = true;
         const Content floating = b.make(std::move(place));
         b.wrap(floating, [] {});
         par(b, "Before the float's content");
         // Without a document language the first figure's becomes the
         // document's; the second figure's differs and stays on its tag.
         b.logical(floating, [&] {
           model::FigureElem figure;
           figure.locale = Locale{*Lang::from_code("de"), std::nullopt};
           b.wrap(b.make(std::move(figure)), [&] {
             b.wrap(b.make(math::EquationElem{}), [&] { b.rect(40, 10); });
             par(b, "Gleichung");
           });
         });
         model::FigureElem french;
         french.locale = Locale{*Lang::from_code("fr"), std::nullopt};
         b.wrap(b.make(std::move(french)), [&] {
           par(b, "un");
           par(b, "deux");
         });
         // A figure holding only a formula has no tag of its own.
         b.wrap(b.make(model::FigureElem{}), [&] {
           math::EquationElem equation;
           equation.block = true;
           equation.alt = std::optional<Str>(Str("x squared"));
           b.wrap(b.make(std::move(equation)), [&] { b.rect(30, 10); });
         });
         return b.finish(std::nullopt);
       }},
  };
  return cases;
}

class Corpus : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Corpus, TagTrees) {
  const Case& c = corpus()[GetParam()];
  DocBuilder builder;
  const selvo::layout::PagedDocument document = c.build(builder);

  std::string text = "== pre-pass\n";
  tags::TagTreeBuilder pre(document.info.locale, c.ua1, c.ua1 ? "PDF/UA-1" : "");
  bool built = true;
  for (const selvo::layout::Page& page : document.pages) {
    auto visited = pre.visit_frame(page.frame);
    if (!visited) {
      text += diagnostics_text(visited.error());
      built = false;
      break;
    }
  }
  if (built) {
    auto finished = std::move(pre).finish();
    text += finished ? tags::dump_groups(*finished) : diagnostics_text(finished.error());
  }

  PdfExportOptions options;
  options.readable_output = true;
  options.standards.ua1 = c.ua1;
  StructTree structure;
  const auto exported = export_document(document, options, nullptr, &structure);
  if (exported) {
    text += "== structure\n" + tags::dump_structure(structure);
    const testing::ToolResult check = testing::qpdf_check(*exported);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(testing::StructureCheck::run(*exported), "");
  } else {
    text += "== diagnostics\n" + diagnostics_text(exported.error());
  }
  testing::expect_golden(text, std::string("tags/") + c.name + ".txt");
}

INSTANTIATE_TEST_SUITE_P(Documents, Corpus, ::testing::Range<std::size_t>(0, corpus().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(corpus()[info.param].name);
                         });

// The same document gives the same bytes.
TEST(Corpus, Deterministic) {
  for (const Case& c : corpus()) {
    DocBuilder first, second;
    PdfExportOptions options;
    options.standards.ua1 = c.ua1;
    const auto a = write_pdf(c.build(first), options);
    const auto b = write_pdf(c.build(second), options);
    ASSERT_EQ(a.has_value(), b.has_value()) << c.name;
    if (a) EXPECT_EQ(*a, *b) << c.name;
  }
}

// Broken invariants of what layout hands over end the export with the
// internal fault, which the render boundary catches; nothing aborts.
TEST(Corpus, BrokenTablesAreInternalFaults) {
  const std::function<void(DocBuilder&)> cases[] = {
      // A table without its resolved grid.
      [](DocBuilder& b) { b.wrap(b.make(model::TableElem{}), [] {}); },
      // A cell without its position.
      [](DocBuilder& b) {
        b.wrap(table(b, cell_grid(1, 1, {})), [&] { b.wrap(b.make(model::TableCell{}), [&] { b.text("x"); }); });
      },
      // Two cells at one position.
      [](DocBuilder& b) { b.wrap(table(b, cell_grid(1, 1, {})), [&] { cells(b, {{0, 0}, {0, 0}}); }); },
      // A cell outside the table's rows.
      [](DocBuilder& b) { b.wrap(table(b, cell_grid(1, 1, {})), [&] { cells(b, {{0, 3}}); }); },
  };
  for (const auto& build : cases) {
    DocBuilder b;
    build(b);
    const selvo::layout::PagedDocument document = b.finish();
    EXPECT_THROW((void)write_pdf(document, PdfExportOptions{}), utils::InternalError);
  }
}

}  // namespace
}  // namespace selvo::pdf
