// Images under the standards: smooth scaling is refused by PDF/A, an alpha
// channel by PDF/A-1 only, each placed at the image.
#include <gtest/gtest.h>

#include "support/export.hpp"
#include "support/images.hpp"

namespace selvo::pdf {
namespace standards_image_test {

using namespace selvo::library;
using library::visualize::ExchangeFormat;
using S = PdfStandard;

// Exports a one-page document with a single generated image once per table row and compares the
// outcome with the row. The document comes from titled_image and the options from
// testing::under_standards. A row expects either a clean export or exactly one error with a given
// message, position and number of hints. This span is attached to the image item and compared
// again at the end, which ties the error to the image.
const Span kImageAt = Span::from_raw((std::uint64_t{5} << 48) | 11);

layout::PagedDocument titled_image(int bands, Smart<ImageScaling> scaling) {
  // Four bands give the last one as alpha, falling from 255 at the left edge, so the picture
  // really has transparent pixels; three bands give an opaque one.
  const auto raster = testing::decode_raster(
      testing::encode_image(testing::photo_samples(16, 12, bands, 7), 16, 12, bands, ".png"), ExchangeFormat::Png);
  layout::PagedDocument document;
  document.pages.push_back(testing::page_of(
      {{Point{Abs::pt(20), Abs::pt(20)},
        visualize::image_item(testing::raster_image(raster, scaling), Size{Abs::pt(80), Abs::pt(60)}, kImageAt)}}));
  // The PDF/UA-1 row must export cleanly, and a missing title is a violation there.
  document.info.title = Str("Pictures");
  return document;
}

struct ImageCase {
  int bands;
  Smart<ImageScaling> scaling;
  std::vector<PdfStandard> standards;
  std::string message;  // empty: exports cleanly
  std::size_t hints = 0;
};

TEST(StandardImages, SmoothScalingAndAlphaWhereTheStandardsForbidThem) {
  const Smart<ImageScaling> automatic;
  const Smart<ImageScaling> smooth(ImageScaling::Smooth);
  const ImageCase cases[] = {
      {3, smooth, {S::A2b}, "PDF/A-2b error: the image has smooth scaling", 1},
      {3, smooth, {S::Ua1}, "", 0},
      {4, automatic, {S::A1b}, "PDF/A-1b error: the image contains transparency", 3},
      {4, automatic, {S::A2b}, "", 0},
      {3, automatic, {S::A1b}, "", 0},
  };
  for (const ImageCase& c : cases) {
    const layout::PagedDocument document = titled_image(c.bands, c.scaling);
    const PdfExportOptions options = testing::under_standards(c.standards);
    if (c.message.empty()) {
      testing::export_ok(document, options);
      continue;
    }
    auto result = write_pdf(document, options);
    ASSERT_FALSE(result) << c.message;
    // Stops the test unless there is exactly one error, so the reads of element 0 below are valid.
    ASSERT_EQ(result.error().size(), 1u) << c.message;
    EXPECT_EQ(std::string(result.error()[0].message.view()), c.message);
    EXPECT_EQ(result.error()[0].location.span, kImageAt) << c.message;
    EXPECT_EQ(result.error()[0].hints.size(), c.hints) << c.message;
  }
}

}  // namespace standards_image_test
}  // namespace selvo::pdf
