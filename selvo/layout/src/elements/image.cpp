// Images: the decoded image sized from its natural size and aspect ratio
// to the area the region gives it, fitted into that area (covering it,
// contained in it, or stretched to it), centred, and clipped where it
// covers more than the area.

#include <algorithm>
#include <cmath>
#include <utility>

#include "rules/fields.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/image.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {
namespace {

using library::Abs;
using library::Size;

// How far the fitted image may exceed its area, in raw units, before it is
// clipped: rounding noise of the ratios is not an overflow.
constexpr double kClipTolerance = 1e-4;

library::DiagList error(library::Span span, const char* message) {
  return library::DiagList{library::SourceDiagnostic::error(span, message)};
}

}  // namespace

library::DiagResult<ImageSizes> image_sizes(double width, double height, double dpi,
                                            const library::LayoutRegion& region, library::ImageFit fit,
                                            library::Span span) {
  // The natural size at the image's resolution; one inch is 72pt.
  const Size natural{Abs::inches(width / dpi), Abs::inches(height / dpi)};
  const double ratio = width / height;
  // An empty image or an absurd resolution has no shape to keep: every
  // size derived from it would be zero, infinite or not a number.
  if (!(natural.x > Abs::zero() && natural.y > Abs::zero() && natural.x.is_finite() &&
        natural.y.is_finite() && std::isfinite(ratio) && ratio > 0.0)) {
    return utils::unexpected(
        error(span, "image has no usable size: its natural width and height must be finite and above zero"));
  }

  const Size area = region.size;
  const auto over_ratio = [&](Abs length) { return Abs::raw(length.to_raw() / ratio); };
  const auto by_ratio = [&](Abs length) { return Abs::raw(length.to_raw() * ratio); };
  Size target;
  if (region.expand.x && region.expand.y) {
    target = area;
  } else if (region.expand.x) {
    target = Size{area.x, std::min(area.y, over_ratio(area.x))};
  } else if (region.expand.y) {
    target = Size{std::min(area.x, by_ratio(area.y)), area.y};
  } else {
    target = Size{std::min({natural.x, area.x, by_ratio(area.y)}),
                  std::min({natural.y, area.y, over_ratio(area.x)})};
  }
  if (!target.x.is_finite() || !target.y.is_finite()) {
    return utils::unexpected(error(span, "image cannot expand into an unbounded region"));
  }

  Size fitted = target;
  if (fit != library::ImageFit::Stretch) {
    const bool wide = ratio > area.x.to_raw() / area.y.to_raw();
    const Size by_height{by_ratio(target.y), target.y};
    const Size by_width{target.x, over_ratio(target.x)};
    fitted = (fit == library::ImageFit::Cover) == wide ? by_height : by_width;
  }
  // Only an aspect ratio near the limits of the number type overflows here.
  if (!fitted.x.is_finite() || !fitted.y.is_finite()) {
    return utils::unexpected(error(span, "image is too wide or too tall to be fitted"));
  }
  return ImageSizes{target, fitted};
}

library::DiagResult<library::Frame> layout_image(const library::Content& elem, library::Engine& engine,
                                                 library::Locator&, const library::StyleChain& styles,
                                                 const library::LayoutRegion& region) {
  using library::visualize::ImageElem;
  auto timing = utils::TimingScope::create("layout_image", elem.span().number());
  SELVO_TRY(library::visualize::Image image, library::visualize::decode_image(elem, engine, styles));
  const library::ImageFit fit = rules::field<ImageElem>((*elem.to_packed<ImageElem>())->fit, styles, ImageElem::kFit);
  SELVO_TRY(const ImageSizes sizes,
            image_sizes(image.width(), image.height(), image.dpi(), region, fit, elem.span()));
  const Size target = sizes.target;
  const Size fitted = sizes.fitted;

  library::Frame frame = library::Frame::soft(fitted);
  frame.push(library::Point{}, library::visualize::image_item(std::move(image), fitted, elem.span()));
  frame.resize(target, {library::SettledAlignment::Center, library::SettledAlignment::Center});
  if (fit == library::ImageFit::Cover && (fitted.x.to_raw() - target.x.to_raw() > kClipTolerance ||
                                          fitted.y.to_raw() - target.y.to_raw() > kClipTolerance)) {
    frame.clip(library::clip_path(library::Curve::rect(frame.size())));
  }
  return frame;
}

}  // namespace selvo::layout
