/*
 * Checks the markup and the attached file that emit_body produces for a PDF, at the original page
 * sizes and fitted into a chosen page. The helpers prepared and fit_options supply the input, and
 * each test changes only what it is about. Two tests compare the whole markup with golden files;
 * the table of fit cases looks for just the sizes, so other markup can change without touching it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/pdf_pages.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::pdf {
namespace pdf_pages_test {

// Page sizes are taken from this list and not read from the bytes, so the four bytes %PDF are
// enough.
PreparedPdf prepared(std::vector<core::PageDims> pages) {
  return PreparedPdf{"report.pdf", std::move(pages),
                     std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'%', 'P', 'D', 'F'})};
}

core::ConvertOptions fit_options() {
  core::ConvertOptions options;
  options.pdf_page_size = core::PdfPageSize::FitToChosen;
  return options;
}

TEST(PdfPages, OriginalSizeEveryPageWithOneMark) {
  // The context's fourth value, 7, becomes the number in the path /inputs/7.pdf. The name is
  // passed with spaces around it and must come back untrimmed.
  const merge::Mark mark{"report.pdf", merge::Place{{"docs"}, 1}};
  const EmitBody body = emit_body(prepared({{612, 792}, {842, 595}, {612, 792}}), " report.pdf ",
                                  core::ConvertOptions{}, EmitContext{std::nullopt, 0, core::Lang::En, 7, {}}, mark);
  test::expect_golden(body.buf.markup, "pdf_pages/original_marked.svo");
  EXPECT_EQ(body.kind, core::SourceKind::Pdf);
  EXPECT_EQ(body.name, " report.pdf ");
  EXPECT_TRUE(body.plain.empty());
  EXPECT_TRUE(body.warnings.empty());
  // Three pages share one attached file; the PDF is not added once per page.
  ASSERT_EQ(body.files.size(), 1u);
  EXPECT_EQ(body.files[0].path, "/inputs/7.pdf");
  EXPECT_EQ(body.files[0].ext, "pdf");
  EXPECT_EQ(body.files[0].bytes->size(), 4u);
}

TEST(PdfPages, FitToLetterWithAutoOrientation) {
  // A landscape page gets a landscape box: content 648 × 468, scale
  // 648 / 842. The portrait page beside it gets a portrait box.
  const EmitBody body = emit_body(prepared({{842, 595}, {595, 842}}), "report.pdf", fit_options(),
                                  EmitContext{std::nullopt, 0, core::Lang::Es, 0, {}}, std::nullopt);
  test::expect_golden(body.buf.markup, "pdf_pages/fit_letter_auto.svo");
  EXPECT_EQ(body.files.at(0).path, "/inputs/0.pdf");
}

TEST(PdfPages, FitHonoursOrientationMarginsAndEnlarges) {
  struct Case {
    const char* what;
    core::Orientation orientation;
    core::Margins margins;
    core::PageSize size;
    core::PageDims page;
    const char* expected;
  };
  // The smaller of the two side ratios is the scale, so the page fits whole. In the first case the
  // content box is 648 × 468 and the page 100 × 200: the ratios are 6.48 and 2.34, which gives 234
  // × 468. Margins of 500 on a 300 pt page would leave a negative box, so each side is held at 1
  // pt, and a 10 × 20 page shrinks to 0.5 × 1. A zero width sets no bound, so the height alone
  // decides.
  const Case cases[] = {
      {"landscape forces a wide box", core::Orientation::Landscape, {}, {}, {100, 200},
       "page-w: 792pt, page-h: 612pt, fit: true, place-w: 234pt, place-h: 468pt"},
      {"portrait forces a tall box", core::Orientation::Portrait, {}, {}, {842, 595},
       "page-w: 612pt, page-h: 792pt, fit: true, place-w: 468pt, place-h: 330.713pt"},
      {"an A6 page is enlarged into A4", core::Orientation::Auto, core::Margins{core::Margins::Kind::Narrow},
       core::PageSize{core::PageSize::Kind::A4}, {297.638, 419.528},
       "page-w: 595.276pt, page-h: 841.89pt, fit: true, place-w: 523.276pt, place-h: 737.57pt"},
      {"margins wider than the page leave 1 pt", core::Orientation::Auto,
       core::Margins::custom(500, 500, 500, 500), core::PageSize::custom(300, 300), {10, 20},
       "page-w: 300pt, page-h: 300pt, fit: true, place-w: 0.5pt, place-h: 1pt"},
      {"a zero-sized page side", core::Orientation::Auto, {}, {}, {0, 100},
       "page-w: 612pt, page-h: 792pt, fit: true, place-w: 0pt, place-h: 648pt"},
  };
  for (const Case& c : cases) {
    core::ConvertOptions options = fit_options();
    options.orientation = c.orientation;
    options.margins = c.margins;
    options.page_size = c.size;
    const EmitBody body = emit_body(prepared({c.page}), "x.pdf", options, EmitContext{}, std::nullopt);
    EXPECT_NE(body.buf.markup.find(c.expected), std::string::npos) << c.what << "\n" << body.buf.markup;
  }
}

TEST(PdfPages, AnEmptyPdfWritesNoPage) {
  const EmitBody body = emit_body(prepared({}), "x.pdf", core::ConvertOptions{}, EmitContext{}, std::nullopt);
  EXPECT_TRUE(body.buf.markup.empty());
  // The file is attached even when no page refers to it.
  EXPECT_EQ(body.files.size(), 1u);
}

}  // namespace pdf_pages_test
}  // namespace pilvar::emit::pdf
