// The tag-tree corpus of tables and grids.

#include <algorithm>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/pdf/export.hpp"
#include "convert/context.hpp"
#include "support/samples.hpp"
#include "support/export.hpp"
#include "tags/corpus.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf {

using namespace selvo::library;
using namespace tagtest;

namespace {

// A grid whose one cell draws its content in frames of its own, one a page,
// as a code listing does: the element (a paragraph unless given) begins in
// the first and ends in the last of three.
selvo::layout::PagedDocument element_in_cell_across_pages(DocBuilder& b, std::optional<Content> element = {}) {
  library::layout::GridElem fields;
  fields.grid = SharedCellGrid(cell_grid(1, 1, {}));
  const Content grid = b.make(std::move(fields));
  library::layout::GridCell cell_fields;
  cell_fields.x = Smart<std::uint64_t>(std::uint64_t{0});
  cell_fields.y = Smart<std::uint64_t>(std::uint64_t{0});
  const Content cell = b.make(std::move(cell_fields));
  const Content spanning = element ? b.locate(*element) : b.make(model::ParElem{});
  b.start(grid);
  b.wrap(cell, [] {});
  b.logical(cell, [&] {
    b.start(spanning);
    b.text("first page, one");
    b.text("first page, two");
  });
  b.new_page();
  b.logical(cell, [&] { b.text("second page"); });
  b.new_page();
  b.logical(cell, [&] {
    b.text("third page");
    b.end(spanning);
  });
  b.end(grid);
  return b.finish();
}

}  // namespace

const std::vector<Case>& tagtest::table_cases() {
  static const std::vector<Case> cases = {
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
      {"table_cell_outside_table", false, [](DocBuilder& b) {
         // A cell no table takes, a header one among them, is a plain data
         // cell; so is one inside a table whose cells do not cover it.
         CellSpec header{0, 0};
         header.kind = CellKind::header(NonZeroU32{1}, TableHeaderScope::Column);
         b.wrap(table_cell(b, header), [&] { b.text("alone"); });
         b.wrap(table(b, cell_grid(2, 1, {})), [&] { cells(b, {{0, 0, 1, 1, header.kind}}); });
         return b.finish();
       }},
      {"table_without_strokes", false, [](DocBuilder& b) {
         b.wrap(table(b, cell_grid(2, 1, {}, {}, std::nullopt, std::nullopt)), [&] { cells(b, grid_specs(2, 0, 1)); });
         return b.finish();
       }},
      {"table_lines_and_borders", false, [](DocBuilder& b) {
         // A thick red line between the rows wins over the cells' own
         // strokes on both sides of it; one cell draws a dashed right side
         // and another has a fill.
         auto grid = std::make_shared<CellGrid>(*cell_grid(2, 2, {}));
         Stroke<Length> red = solid(2);
         red.paint = Paint(ProcessColor::rgb(1, 0, 0));
         grid->hlines = {{}, {grid::Line{1, 0, std::nullopt, red, LinePosition::Before}}, {}};
         auto& dashed = std::get<grid::Cell>(grid->entries[3]);
         grid::CellSideSet sides = dashed.sides.get();
         Stroke<Length> dash = *sides.stroke.right;
         dash.dash = std::optional<LengthDashPattern>(
             LengthDashPattern{{DashLength<Length>(Length::from_abs(Abs::pt(2)))}, Length::zero()});
         sides.stroke.right = grid::CellStrokeShare().share(dash);
         sides.overridden.right = true;
         dashed.sides = grid::CellSides(std::move(sides));
         std::get<grid::Cell>(grid->entries[2]).fill = Paint(ProcessColor::rgb(0.9f, 0.9f, 0.9f));
         b.wrap(table(b, grid), [&] { cells(b, grid_specs(2, 0, 2)); });
         return b.finish();
       }},
      {"table_repeated_looks", false, [](DocBuilder& b) {
         // Cells that look alike apart, next to each other and one above
         // the other, and fills that differ only in colour: each cell keeps
         // its own fill and sides.
         auto grid = std::make_shared<CellGrid>(*cell_grid(3, 3, {}));
         const auto at = [&](std::size_t x, std::size_t y) -> grid::Cell& {
           return std::get<grid::Cell>(grid->entries[y * 3 + x]);
         };
         const Paint grey = Paint(ProcessColor::rgb(0.9f, 0.9f, 0.9f));
         at(0, 0).fill = grey;
         at(2, 1).fill = grey;
         at(1, 2).fill = grey;
         at(0, 2).fill = Paint(ProcessColor::rgb(0.9f, 0.9f, 0.8f));
         Stroke<Length> dash = *at(1, 0).stroke().right;
         dash.dash = std::optional<LengthDashPattern>(
             LengthDashPattern{{DashLength<Length>(Length::from_abs(Abs::pt(2)))}, Length::zero()});
         for (const std::size_t y : {0, 1}) {
           grid::CellSideSet sides = at(1, y).sides.get();
           sides.stroke.right = grid::CellStrokeShare().share(dash);
           sides.overridden.right = true;
           at(1, y).sides = grid::CellSides(std::move(sides));
         }
         b.wrap(table(b, grid), [&] { cells(b, grid_specs(3, 0, 3)); });
         return b.finish();
       }},
      {"table_footer", true, [](DocBuilder& b) {
         const Content t = table(b, cell_grid(2, 4, {}, {header_rows(0, 1)},
                                             grid::Repeatable<grid::Footer>{grid::Footer{3, 4, 1}, true}));
         b.wrap(t, [&] { cells(b, grid_specs(2, 0, 4)); });
         return b.finish();
       }},
      {"grid_cell_in_table_cell", false, [](DocBuilder& b) {
         // A grid cell met outside a grid only passes its content on.
         b.wrap(table(b, cell_grid(1, 1, {})), [&] {
           b.wrap(table_cell(b, CellSpec{0, 0}), [&] {
             library::layout::GridCell inner;
             inner.x = Smart<std::uint64_t>(std::uint64_t{0});
             inner.y = Smart<std::uint64_t>(std::uint64_t{0});
             b.wrap(b.make(std::move(inner)), [&] { b.text("inner"); });
           });
         });
         return b.finish();
       }},
      {"paragraph_in_cell_across_pages", false, [](DocBuilder& b) { return element_in_cell_across_pages(b); }},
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
      {"figure_table_caption", true, [](DocBuilder& b) {
         b.wrap(b.make(model::FigureElem{}), [&] {
           b.wrap(table(b, cell_grid(2, 2, {}, {header_rows(0, 1)})), [&] { cells(b, grid_specs(2, 0, 2)); });
           b.wrap(b.make(model::FigureCaption{}), [&] { b.text("Table 1: Numbers"); });
         });
         return b.finish();
       }},
  };
  return cases;
}

namespace table_corpus_test {


// Broken invariants of what layout hands over end the export with the
// internal fault, which the render boundary catches; nothing aborts.
TEST(TableCorpus, BrokenTablesAreInternalFaults) {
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

// An element that a cell's frames carry over pages: each part of a
// paragraph is an element of its own holding only the marked content of its
// page; an element that cannot be split is held once, with all of it. No
// piece of marked content is held twice.
TEST(TableCorpus, ElementsAcrossPagesInACellHoldEachPieceOnce) {
  model::QuoteElem quote;
  quote.block = true;
  const struct {
    const char* name;
    std::optional<Content> element;
    StructType type;
    std::vector<std::vector<MarkedRef>> parts;
  } rows[] = {
      {"paragraph", std::nullopt, StructType::P, {{{0, 0}, {0, 1}}, {{1, 0}}, {{2, 0}}}},
      {"block quote", Content::pack(quote), StructType::BlockQuote, {{{0, 0}, {0, 1}, {1, 0}, {2, 0}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DocBuilder b;
    StructTree structure;
    ASSERT_TRUE(export_document(element_in_cell_across_pages(b, row.element), PdfExportOptions{}, nullptr, &structure));
    std::vector<std::vector<MarkedRef>> parts;
    std::vector<MarkedRef> all;
    const std::function<void(const std::vector<StructNode>&, std::vector<MarkedRef>*)> walk =
        [&](const std::vector<StructNode>& nodes, std::vector<MarkedRef>* part) {
          for (const StructNode& node : nodes) {
            if (const StructElement* element = node.element()) {
              if (element->tag.type != row.type) {
                walk(element->children, part);
                continue;
              }
              std::vector<MarkedRef> own;
              walk(element->children, &own);
              parts.push_back(std::move(own));
            } else if (const auto* ref = std::get_if<MarkedRef>(&node.v)) {
              all.push_back(*ref);
              if (part != nullptr) part->push_back(*ref);
            }
          }
        };
    walk(structure.children, nullptr);
    EXPECT_EQ(parts, row.parts);
    std::sort(all.begin(), all.end(),
              [](MarkedRef x, MarkedRef y) { return x.page != y.page ? x.page < y.page : x.mcid < y.mcid; });
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a piece of marked content is held twice";
  }
}

// Tables finished side by side, past the count of cells that sends their
// tags to the pool: a table's tags are those it has alone, however long the
// table after it and whenever that one lets its cells go; the long one's
// last row still takes its headers and its cells their own kinds.
TEST(TableCorpus, TablesFinishedTogetherTagAsAlone) {
  const auto header_specs = [](std::size_t columns, std::size_t rows) {
    std::vector<CellSpec> specs = grid_specs(columns, 0, rows);
    for (CellSpec& spec : specs) {
      if (spec.y == 0) spec.kind = CellKind::header(NonZeroU32{1}, TableHeaderScope::Column);
      if (spec.x == 0 && spec.y > 0) spec.kind = CellKind::header(NonZeroU32{2}, TableHeaderScope::Row);
    }
    return specs;
  };
  const auto structure_of = [&](std::size_t long_rows) {
    DocBuilder b;
    b.wrap(table(b, cell_grid(3, 3, {})), [&] { cells(b, header_specs(3, 3)); });
    if (long_rows > 0) b.wrap(table(b, cell_grid(3, long_rows, {})), [&] { cells(b, header_specs(3, long_rows)); });
    const selvo::layout::PagedDocument document = b.finish();
    StructTree structure;
    EXPECT_TRUE(export_document(document, PdfExportOptions{}, nullptr, &structure));
    return tags::dump_structure(structure);
  };
  const std::string alone = structure_of(0);
  const std::string together = structure_of(800);  // 2409 cells in all
  const std::size_t first = together.find("\n  Table");
  ASSERT_NE(first, std::string::npos);
  const std::size_t second = together.find("\n  Table", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(together.substr(0, second + 1), alone);
  EXPECT_NE(together.find("TH id=2x0y799 scope=Row"), std::string::npos);
  EXPECT_NE(together.find("TD headers=[2x2y0,2x0y799]"), std::string::npos);
}

// A long table with a header row across many pages, its header repeated
// on each as artifacts, a paragraph and a short table after it on the last
// page: past the count of cells that sends a table's tags to the pool, and
// drawn a page at a time on the pool, the marked content, the cells' tags
// and their ids still come in page and row order, so the file is the same
// with any number of threads.
TEST(TableCorpus, LongTaggedTableGivesTheSameBytesWithAnyNumberOfThreads) {
  constexpr std::size_t kColumns = 3, kPages = 40, kRowsPerPage = 25;
  constexpr std::size_t kRows = 1 + kPages * kRowsPerPage;
  const auto document = [&] {
    DocBuilder b;
    const Content t = table(b, cell_grid(kColumns, kRows, {}, {header_rows(0, 1)}));
    b.start(t);
    cells(b, grid_specs(kColumns, 0, 1));
    for (std::size_t page = 0; page < kPages; ++page) {
      if (page > 0) {
        b.new_page();
        cells(b, grid_specs(kColumns, 0, 1), true);
      }
      cells(b, grid_specs(kColumns, 1 + page * kRowsPerPage, kRowsPerPage));
    }
    b.end(t);
    par(b, "after the table");
    const Content second = table(b, cell_grid(2, 2, {}, {header_rows(0, 1)}));
    b.wrap(second, [&] { cells(b, grid_specs(2, 0, 2)); });
    selvo::layout::PagedDocument made = b.finish();
    made.info.title = Str("A long table");
    return made;
  };
  testing::expect_same_bytes_at_any_thread_count(document, [](const std::string& text) {
    EXPECT_NE(text.find("/Artifact <</Type /Pagination>> BDC"), std::string::npos);
  });
}


// The boxes of the tags hold the ink of what they hold on one page: a
// table broken over pages has none, while a figure in one of its rows has
// its own, on the page of that row, whichever page and however many
// threads draw it.
TEST(TableCorpus, FiguresInATableAcrossPagesKeepTheirBoxes) {
  const FontInstance font = FontInstance::build(testing::embedded_font("SourceSans3-Regular.ttf"), {});
  struct Placed {
    std::string_view text;
    std::uint32_t page;
  };
  const Placed figures[] = {{"in the first row", 0}, {"in the second row", 1}, {"after the table", 2}};
  const auto structure_at = [&](std::size_t threads) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    DocBuilder b;
    const auto figure = [&](std::string_view text) { b.wrap(b.make(model::FigureElem{}), [&] { b.text(text); }); };
    const Content t = table(b, cell_grid(1, 2, {}));
    b.start(t);
    b.wrap(table_cell(b, CellSpec{0, 0}), [&] { figure(figures[0].text); });
    b.new_page();
    b.wrap(table_cell(b, CellSpec{0, 1}), [&] { figure(figures[1].text); });
    b.end(t);
    b.new_page();
    figure(figures[2].text);
    StructTree structure;
    EXPECT_TRUE(export_document(b.finish(), PdfExportOptions{}, nullptr, &structure));
    return tags::dump_structure(structure);
  };
  const std::string alone = structure_at(1);
  EXPECT_EQ(structure_at(8), alone);

  std::vector<std::string> boxes;  // of the tables and figures, in order
  std::vector<std::string> kinds;
  for (const std::string& line : testing::split_lines(alone)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::string kind = line.substr(first, line.find(' ', first) - first);
    if (kind != "Table" && kind != "Figure") continue;
    kinds.push_back(kind);
    const std::size_t box = line.find("bbox=");
    boxes.push_back(box == std::string::npos ? "" : line.substr(box + 5, line.find(' ', box) - box - 5));
  }
  ASSERT_EQ(kinds, (std::vector<std::string>{"Table", "Figure", "Figure", "Figure"})) << alone;
  EXPECT_EQ(boxes[0], "") << "a table across pages has no box";
  for (std::size_t i = 0; i < std::size(figures); ++i) {
    SCOPED_TRACE(figures[i].text);
    // Each figure's run is the first item of its page, placed at (40, 40).
    const TextBox ink = testing::shape_run(font, figures[i].text, 11).bbox();
    const double expected[] = {40 + std::min(ink.min.x, ink.max.x).to_pt(), 40 + std::min(ink.min.y, ink.max.y).to_pt(),
                               40 + std::max(ink.min.x, ink.max.x).to_pt(), 40 + std::max(ink.min.y, ink.max.y).to_pt()};
    const std::string& box = boxes[i + 1];
    ASSERT_EQ(box.rfind("p" + std::to_string(figures[i].page) + ":", 0), 0u) << box;
    std::size_t from = box.find(':') + 1;
    for (const double side : expected) {
      const std::size_t comma = box.find(',', from);
      const double found = std::stod(box.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      EXPECT_NEAR(found, side, 0.01) << box;
      from = comma + 1;
    }
  }
}

}  // namespace table_corpus_test

// A long document's rows split into tables of their own, one to a page,
// of several shapes: however many threads make the tables' contexts while
// the pre-pass goes on, each table's rows and cells come out as its own
// shape gives them, with its own header, in the order of the tables.
TEST(TableCorpus, ManyTablesTagAsTheirShapesWithAnyNumberOfThreads) {
  struct Shape {
    std::size_t columns = 1, rows = 1;
    bool header = false;
  };
  const Shape shapes[] = {{2, 3, true}, {5, 2, false}, {3, 4, true}, {1, 6, false}, {4, 1, true}};
  constexpr std::size_t kRounds = 8;
  const auto structure_with = [&](std::size_t threads) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    DocBuilder b;
    for (std::size_t round = 0; round < kRounds; ++round) {
      for (const Shape& shape : shapes) {
        if (round > 0 || &shape != &shapes[0]) b.new_page();
        std::vector<grid::Repeatable<grid::Header>> headers;
        if (shape.header) headers.push_back(header_rows(0, 1));
        b.wrap(table(b, cell_grid(shape.columns, shape.rows, {}, headers)),
               [&] { cells(b, grid_specs(shape.columns, 0, shape.rows)); });
      }
    }
    StructTree structure;
    EXPECT_TRUE(export_document(b.finish(), PdfExportOptions{}, nullptr, &structure));
    return tags::dump_structure(structure);
  };
  const std::string alone = structure_with(1);
  EXPECT_EQ(structure_with(8), alone);
  // Each table's part of the dump: its rows, header cells and data cells.
  std::vector<std::string> parts;
  for (std::size_t at = alone.find("\n  Table"); at != std::string::npos;) {
    const std::size_t next = alone.find("\n  Table", at + 1);
    parts.push_back(alone.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  ASSERT_EQ(parts.size(), kRounds * std::size(shapes));
  const auto count = [](const std::string& text, std::string_view line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Shape& shape = shapes[i % std::size(shapes)];
    SCOPED_TRACE(parts[i]);
    const std::size_t headed = shape.header ? 1 : 0;
    // Header cells' ids begin with their table's number, counted from 1.
    const std::string header_cell = " TH id=" + std::to_string(i + 1) + "x";
    EXPECT_EQ(count(parts[i], " TR\n"), shape.rows);
    EXPECT_EQ(count(parts[i], header_cell), headed * shape.columns);
    EXPECT_EQ(count(parts[i], " TD "), (shape.rows - headed) * shape.columns);
  }
}

}  // namespace selvo::pdf

namespace selvo::pdf {

// Long tables broken over pages, each past the rows whose cells' tags are
// made in one go, with row headers in the later ones and a cell across
// both columns before some of them: at any number of threads the structure
// is the same, and each cell's tag sits in its own row.
TEST(TableCorpus, LongTablesTagEachCellInItsOwnRowWithAnyNumberOfThreads) {
  constexpr std::size_t kTables = 2, kColumns = 2, kRows = 2200, kRowsPerPage = 150;
  const std::size_t headed[] = {1, 1030, 1501, 2100, 2199};
  constexpr std::size_t kSpanning = 1500;
  const auto specs_of = [&](std::size_t first, std::size_t end) {
    std::vector<CellSpec> specs;
    for (std::size_t y = first; y < end; ++y) {
      if (y == kSpanning) {
        specs.push_back(CellSpec{0, y, 2, 1});
        continue;
      }
      for (std::size_t x = 0; x < kColumns; ++x) {
        CellSpec spec{x, y};
        if (x == 0 && std::find(std::begin(headed), std::end(headed), y) != std::end(headed)) {
          spec.kind = CellKind::header(NonZeroU32{1}, TableHeaderScope::Row);
        }
        specs.push_back(spec);
      }
    }
    return specs;
  };
  const auto structure_with = [&](std::size_t threads) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    DocBuilder b;
    for (std::size_t t = 0; t < kTables; ++t) {
      if (t > 0) b.new_page();
      const Content made = table(b, cell_grid(kColumns, kRows, {CellSpec{0, kSpanning, 2, 1}}));
      b.start(made);
      for (std::size_t first = 0; first < kRows; first += kRowsPerPage) {
        if (first > 0) b.new_page();
        cells(b, specs_of(first, std::min(kRows, first + kRowsPerPage)));
      }
      b.end(made);
    }
    StructTree structure;
    EXPECT_TRUE(export_document(b.finish(), PdfExportOptions{}, nullptr, &structure));
    return tags::dump_structure(structure);
  };
  const std::string alone = structure_with(1);
  EXPECT_EQ(structure_with(8), alone);

  // Per table, by row: the header ids and spans its cells' tags name.
  std::size_t table = 0, row = 0;
  std::vector<std::string> met;
  for (const std::string& line : testing::split_lines(alone)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::string_view text = std::string_view(line).substr(first);
    if (text.starts_with("Table")) {
      ++table;
      row = 0;
    } else if (text == "TR") {
      ++row;
    } else if (text.starts_with("TH ") || text.starts_with("TD ") || text == "TD") {
      const std::size_t id = text.find("id=");
      if (id != std::string_view::npos) {
        met.push_back(std::to_string(table) + ":" + std::to_string(row - 1) + " " +
                      std::string(text.substr(id, text.find(' ', id) - id)));
      }
      if (text.find("colspan=2") != std::string_view::npos) {
        met.push_back(std::to_string(table) + ":" + std::to_string(row - 1) + " colspan");
      }
    }
  }
  std::vector<std::string> expected;
  for (std::size_t t = 1; t <= kTables; ++t) {
    for (const std::size_t y : headed) {
      if (y == kSpanning + 1) expected.push_back(std::to_string(t) + ":" + std::to_string(kSpanning) + " colspan");
      expected.push_back(std::to_string(t) + ":" + std::to_string(y) + " id=" + std::to_string(t) + "x0y" +
                         std::to_string(y));
    }
  }
  EXPECT_EQ(met, expected);
}

}  // namespace selvo::pdf

namespace selvo::pdf {

// Tables side by side in a document without a language, their cells in
// German and French, one holding a table of its own and a figure with its
// box: the first table's language becomes the document's, a table or cell
// in another keeps its own, and what follows the tables compares with the
// language they settled, as if the tables had been met one by one.
TEST(TableCorpus, TablesSideBySideSettleLanguagesInDocumentOrder) {
  const Locale german{*Lang::from_code("de"), std::nullopt};
  const Locale french{*Lang::from_code("fr"), std::nullopt};
  DocBuilder b;
  const auto table_in = [&](const std::vector<const Locale*>& languages, const std::function<void()>& inside) {
    const std::size_t count = languages.size();
    b.wrap(table(b, cell_grid(2, (count + 1) / 2, {})), [&] {
      const std::vector<CellSpec> specs = grid_specs(2, 0, (count + 1) / 2);
      for (std::size_t i = 0; i < count; ++i) {
        b.wrap(table_cell(b, specs[i]), [&] {
          b.text_in(*languages[i], "cell " + std::to_string(i));
          if (i == 0 && inside) inside();
        });
      }
    });
  };
  table_in({&german, &german}, nullptr);
  table_in({&french, &french, &french, &french}, nullptr);
  table_in({&german, &french}, [&] {
    table_in({&french, &german}, nullptr);
    model::FigureElem figure;
    b.wrap(b.make(std::move(figure)), [&] { b.rect(20, 10); });
  });
  b.wrap(b.make(model::ParElem{}), [&] { b.text_in(french, "après"); });
  StructTree structure;
  ASSERT_TRUE(export_document(b.finish(std::nullopt), PdfExportOptions{}, nullptr, &structure));
  const std::string table_border = " border-thickness=[1,1,1,1] border-color=[#000000,#000000,#000000,#000000]";
  const std::string cell_border = " border-style=[Solid,Solid,Solid,Solid]";
  const std::string expected =
      "Document lang=de\n"
      "  Table bbox=p0:40.506,32.168,63.034,55.532" + table_border + "\n"
      "    TR\n"
      "      TD" + cell_border + "\n"
      "        mc p0:0\n"
      "      TD" + cell_border + "\n"
      "        mc p0:1\n"
      "  Table lang=fr bbox=p0:40.506,62.968,63.034,117.132" + table_border + "\n"
      "    TR\n"
      "      TD" + cell_border + "\n"
      "        mc p0:2\n"
      "      TD" + cell_border + "\n"
      "        mc p0:3\n"
      "    TR\n"
      "      TD" + cell_border + "\n"
      "        mc p0:4\n"
      "      TD" + cell_border + "\n"
      "        mc p0:5\n"
      "  Table bbox=p0:40,124.568,63.034,192.732" + table_border + "\n"
      "    TR\n"
      "      TD" + cell_border + "\n"
      "        mc p0:6\n"
      "        Table lang=fr bbox=p0:40.506,139.968,63.034,163.332" + table_border + "\n"
      "          TR\n"
      "            TD" + cell_border + "\n"
      "              mc p0:7\n"
      "            TD lang=de" + cell_border + "\n"
      "              mc p0:8\n"
      "        Figure placement=Block bbox=p0:40,178.6,60,188.6\n"
      "      TD lang=fr" + cell_border + "\n"
      "        mc p0:9\n"
      "  P lang=fr\n"
      "    mc p0:10\n";
  EXPECT_EQ(tags::dump_structure(structure), expected);
}

}  // namespace selvo::pdf
