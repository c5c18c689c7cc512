/*
 * Exports one hand-built page and compares the result with stored expectations. Two shaped text
 * runs and three shapes are placed at fixed points, so their drawing operators follow the order of
 * the list given to the page. The written bytes are then checked twice: by the text that pdftotext
 * gets back, and by a dump held against the golden file.
 */
#include <gtest/gtest.h>

#include "selvo/pdf/export.hpp"
#include "support/dump.hpp"
#include "support/export.hpp"
#include "support/samples.hpp"

namespace selvo::pdf {
namespace golden_test {

using namespace selvo::library;

// One page with a heading, a stroked and a coloured run, shapes in every
// colour space, a spot colour and transparency: the objects and content
// streams the export writes for them.
TEST(Golden, SamplePage) {
  const FontInstance sans = FontInstance::build(testing::embedded_font("SourceSans3-Bold.ttf"), {});
  const FontInstance serif = FontInstance::build(testing::embedded_font("SourceSerif4-Regular.ttf"), {});
  TextItem heading = testing::shape_run(sans, "Sample", 24, Paint(ProcessColor::rgb(0.2f, 0.3f, 0.6f)));
  FixedStroke outline;
  outline.thickness = Abs::pt(0.5);
  outline.paint = ProcessColor::cmyk(0, 1, 1, 0);
  heading.stroke = outline;
  TextItem body = testing::shape_run(serif, "fine offices, AVA", 11, Paint(ProcessColor::luma(0.2f, 0.5f)));
  // The colorant is held by a shared pointer, and the rectangle below refers to it with its own
  // value of 0.5, so colorant and use are separate objects.
  const auto colorant = std::make_shared<const SpotColorant>(
      SpotColorant{SpotColorantName(std::string("Brand Gold")), ProcessColor::rgb(0.8f, 0.6f, 0.1f)});
  // Dashes of 3 pt and gaps of 2 pt repeat every 5 pt, 20 times along the 100 pt line; round caps
  // lengthen each dash by half the thickness, 0.5 pt, at both ends.
  FixedStroke dashed;
  dashed.thickness = Abs::pt(1);
  dashed.dash = FixedDashPattern{{Abs::pt(3), Abs::pt(2)}, Abs::zero()};
  dashed.cap = LineCap::Round;
  Curve wedge;
  wedge.move_to(Point{});
  wedge.line_to(Point{Abs::pt(30), Abs::zero()});
  wedge.cubic_to(Point{Abs::pt(30), Abs::pt(20)}, Point{Abs::pt(10), Abs::pt(30)}, Point{Abs::zero(), Abs::pt(30)});
  wedge.close();

  layout::PagedDocument document;
  document.info.title = Str("Golden sample");
  document.pages.push_back(testing::page_of(
      {{Point{Abs::pt(40), Abs::pt(60)}, text_item(heading)},
       {Point{Abs::pt(40), Abs::pt(90)}, text_item(body)},
       {Point{Abs::pt(40), Abs::pt(120)},
        shape_item(Shape{RectGeometry{Size{Abs::pt(60), Abs::pt(30)}}, Paint(SpotColor{colorant, 0.5}),
                         FillRule::NonZero, std::nullopt})},
       {Point{Abs::pt(120), Abs::pt(120)},
        shape_item(Shape{LineGeometry{Point{Abs::pt(100), Abs::zero()}}, std::nullopt, FillRule::NonZero, dashed})},
       {Point{Abs::pt(120), Abs::pt(140)},
        shape_item(Shape{wedge, Paint(ProcessColor::oklch(0.7f, 0.15f, 200)), FillRule::EvenOdd, std::nullopt})}},
      Size{Abs::pt(300), Abs::pt(200)}));
  PdfExportOptions options = testing::untagged(true);
  options.creator = std::optional<std::string>("golden test");
  const auto bytes = testing::export_ok(document, options);
  // A position of 0 means the text starts with the heading and the body follows on the next line.
  EXPECT_EQ(testing::pdftotext(bytes).find("Sample\nfine offices, AVA"), 0u) << testing::pdftotext(bytes);
  testing::expect_golden(testing::dump_pdf(bytes), "sample_page.golden");
}

}  // namespace golden_test
}  // namespace selvo::pdf
