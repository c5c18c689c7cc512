#pragma once
// A decoded image: a raster image, an SVG drawing or one page of a PDF,
// with its alternative text and scaling hint. Shared, never changed, and
// built once for equal inputs.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/smart.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/pdf_image.hpp"
#include "selvo/library/visualize/raster_image.hpp"
#include "selvo/library/visualize/svg_image.hpp"

namespace selvo::library {
struct Engine;
class StyleChain;
class Content;
class ItemPayload;
}  // namespace selvo::library

namespace selvo::library::visualize {

// The variant index is hashed: 0 raster, 1 SVG, 2 PDF page.
using DecodedImage = std::variant<RasterImage, SvgImage, PdfImage>;

struct ImageInner {
  DecodedImage decoded_kind;
  std::optional<Str> alt;
  Smart<ImageScaling> scaling;
};

class Image final {
 public:
  // One shared image for equal kind, alternative text and scaling.
  static Image new_impl(DecodedImage kind, std::optional<Str> alt, Smart<ImageScaling> scaling);

  const ImageInner& inner() const { return *inner_; }
  const DecodedImage& kind() const { return inner_->decoded_kind; }
  ImageFormat format() const;
  // Pixels for a raster image, points for an SVG drawing or a PDF page.
  double width() const;
  double height() const;
  // Dots per inch: a raster image's own density or 72; 72 for the others.
  double dpi() const;
  const std::optional<Str>& alt() const { return inner_->alt; }
  Smart<ImageScaling> scaling() const { return inner_->scaling; }

  // The hash of the whole image (kind, alternative text, scaling).
  utils::Hash128 hash() const { return hash_; }

  friend bool operator==(const Image& a, const Image& b);
  friend void hash_into(utils::StableHasher& hasher, const Image& image) { utils::hash_into(hasher, image.hash_); }

 private:
  Image(std::shared_ptr<const ImageInner> inner, utils::Hash128 hash) : inner_(std::move(inner)), hash_(hash) {}
  std::shared_ptr<const ImageInner> inner_;
  utils::Hash128 hash_ = 0;
};

// Image { format: Raster(Exchange(Png)), width: 2.0, height: 2.0, alt: None, scaling: Auto }
std::string debug(const Image& image);

}  // namespace selvo::library::visualize

// A frame's dump prints an image item as the image's debug form.
template <>
inline std::string selvo::library::Payload<selvo::library::visualize::Image>::debug() const {
  return visualize::debug(value());
}

namespace selvo::library::visualize {

// The payload of the image item a laid-out image becomes; `payload_as<Image>`
// finds it again.
inline ImageItem image_item(Image image, Size size, Span span) {
  return ImageItem{ImageRef(std::make_shared<const Payload<Image>>(std::move(image)), span), size};
}

// Decodes an image element: the format as given, else found from the bytes
// (the content wins over the path's extension, which serves when the bytes
// name no format). Warnings go to the engine's sink; a failure is one error.
DiagResult<Image> decode_image(const Content& image_elem, Engine& engine, const StyleChain& styles);

}  // namespace selvo::library::visualize
