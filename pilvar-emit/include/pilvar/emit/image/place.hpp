#pragma once
// Where images sit on their pages: page sizes for an image, the size an
// image is placed at, and the cells of contact sheets. All lengths are in
// points.

#include <cstdint>

#include "pilvar/core/page.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::image::place {

// The space between contact-sheet cells.
inline constexpr double kSheetGutterPt = 12;
// Points per pixel of an image without a usable density (96 per inch).
inline constexpr double kPointsPerPixel = 0.75;
// The smallest length used as a divisor, and the smallest available side.
inline constexpr double kMinDimension = 1e-6;
inline constexpr double kMinAvailablePt = 1;
// How far an image at its original size may stand over the available area
// and still keep that size.
inline constexpr double kOriginalSlackPt = 0.5;

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The paper of the options as a portrait or a landscape page.
Size paper(const core::ConvertOptions& options, bool landscape);

// The page less its margins, each side at least `kMinAvailablePt`.
Size available(const core::ConvertOptions& options, Size page);

// `px` scaled by the smaller of the two ratios of `box` to it, so that it
// fits inside; each side of `px` counts as at least `kMinDimension`.
Size contain(Size px, Size box);

// The width and height of the image area of one contact-sheet cell.
Size sheet_cell(const core::ConvertOptions& options, std::uint8_t cols, std::uint8_t rows);

}  // namespace pilvar::emit::image::place
