#include "pilvar/emit/image/place.hpp"

#include <algorithm>
#include <cmath>

#include "pilvar/core/options.hpp"

namespace pilvar::emit::image::place {
namespace {

// Sizes of the caption strip under a contact-sheet image: the caption is
// set at 0.85 of the body size with a line height of 1.25, and 4 points
// separate it from the image.
constexpr double kCaptionScale = 0.85;
constexpr double kCaptionLeading = 1.25;
constexpr double kCaptionGapPt = 4;

// a ÷ b, or `fallback` when that is not a number.
double ratio_or(double a, double b, double fallback) {
  const double r = a / b;
  return std::isnan(r) ? fallback : r;
}

}  // namespace

Size paper(const core::ConvertOptions& options, bool landscape) {
  const core::PageDims dims = options.page_size.portrait();
  const double shorter = std::min(dims.width, dims.height);
  const double longer = std::max(dims.width, dims.height);
  return landscape ? Size{longer, shorter} : Size{shorter, longer};
}

Size available(const core::ConvertOptions& options, Size page) {
  const core::Margins::Sides sides = options.margins.sides();
  return {std::max(page.width - sides.left - sides.right, kMinAvailablePt),
          std::max(page.height - sides.top - sides.bottom, kMinAvailablePt)};
}

Size contain(Size px, Size box) {
  px = {std::max(px.width, kMinDimension), std::max(px.height, kMinDimension)};
  const double across = box.width / px.width;
  const double scale = std::min(across, ratio_or(box.height, px.height, across));
  return {px.width * scale, px.height * scale};
}

Size sheet_cell(const core::ConvertOptions& options, std::uint8_t cols, std::uint8_t rows) {
  const Size content = available(options, paper(options, options.orientation == core::Orientation::Landscape));
  const double across = std::max<double>(cols, 1);
  const double down = std::max<double>(rows, 1);
  const double width = (content.width - kSheetGutterPt * (across - 1)) / across;
  const double height = (content.height - kSheetGutterPt * (down - 1)) / down;
  const double caption = options.body_size_pt * kCaptionScale * kCaptionLeading + kCaptionGapPt;
  return {std::max(width, 1.0), std::max(height - caption, 1.0)};
}

}  // namespace pilvar::emit::image::place
