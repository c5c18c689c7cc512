#pragma once
// The layout routines of the simple elements (stacks, lists, padding,
// repeats, transforms, images and shapes), as the show rules store them in the blocks they
// wrap these elements in: each gets the element as content of its kind.
// Single-region routines return one frame, multi-region ones a frame per
// region used.

#include <cstdint>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/layout/regions.hpp"

namespace selvo::library {
enum class ImageFit : std::uint8_t;
struct Engine;
class Locator;
class StyleChain;
}  // namespace selvo::library

namespace selvo::layout {

using MultiRoutine = library::DiagResult<library::Fragment>(
    const library::Content& elem, library::Engine& engine, library::Locator& locator,
    const library::StyleChain& styles, library::Regions regions);
using SingleRoutine = library::DiagResult<library::Frame>(
    const library::Content& elem, library::Engine& engine, library::Locator& locator,
    const library::StyleChain& styles, const library::LayoutRegion& region);

MultiRoutine layout_stack;
MultiRoutine layout_list;
MultiRoutine layout_enum;
MultiRoutine layout_pad;
MultiRoutine layout_columns_elem;
MultiRoutine layout_layout_elem;
SingleRoutine layout_repeat;
SingleRoutine layout_move;
SingleRoutine layout_rotate;
SingleRoutine layout_skew;
SingleRoutine layout_scale;
SingleRoutine layout_image;
SingleRoutine layout_line;
SingleRoutine layout_polygon;
SingleRoutine layout_curve;
SingleRoutine layout_rect;
SingleRoutine layout_square;
SingleRoutine layout_ellipse;
SingleRoutine layout_circle;

// The sizes of an image of `width` x `height` in its own unit at `dpi`
// dots per inch in `region`: the area it takes and the size it is drawn at
// (larger than the area when it covers it). Sizes that are zero or not
// finite are an error at `span`.
struct ImageSizes {
  library::Size target;
  library::Size fitted;
};
library::DiagResult<ImageSizes> image_sizes(double width, double height, double dpi,
                                            const library::LayoutRegion& region, library::ImageFit fit,
                                            library::Span span);

// The most pieces one repeat places, whatever the ratio of its width to
// the piece's: a tiny piece in a wide region stays a bounded frame.
inline constexpr std::uint64_t kMaxRepeatPieces = 1000;

}  // namespace selvo::layout
