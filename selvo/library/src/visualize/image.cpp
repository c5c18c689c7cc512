/*
 * Turns an image element into a decoded, shareable Image. Loading stores the source together with
 * its data, and decode_image later settles the format and hands the data to the raster, SVG or PDF
 * decoder. The decoded result joins the alternative text and scaling in Image::new_impl, which
 * hashes the three and looks them up in a process-wide cache. Problems that still leave a usable
 * picture go to the engine's sink as warnings, while the others end decoding with diagnostics.
 */
#include "selvo/library/visualize/image.hpp"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/load_error.hpp"
#include "selvo/library/visualize/image_source.hpp"
#include "selvo/library/visualize/svg_parse.hpp"
#include "selvo/library/text/shaping.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {

DiagResult<ImageSource> Load<ImageSource>::load(Engine& engine, Spanned<Source> given) {
  SELVO_TRY(auto loaded, library::load(given, engine.world));
  // The whole load result is kept, not just the bytes, because decoding also needs the file for
  // its extension and for placing errors.
  return ImageSource{std::move(given.v), std::move(loaded)};
}

}  // namespace selvo::library

namespace selvo::library::visualize {
namespace {

using utils::unexpected;

// Field ids of the image element.
constexpr std::uint8_t kFormatId = 1;
// These ids are passed to own_or_styles along with the style chain, so each must match its field
// in the element, or a setting would be looked up under the wrong field.
constexpr std::uint8_t kAltId = 4;
constexpr std::uint8_t kPageId = 5;
constexpr std::uint8_t kScalingId = 7;
constexpr std::uint8_t kIccId = 8;

// What the bytes say they are, if anything.
std::optional<ImageFormat> detect(std::span<const std::uint8_t> data) {
  // The first match wins, so this order settles data that more than one check would accept.
  if (auto exchange = detect_exchange_format(data)) return ImageFormat{RasterFormat{*exchange}};
  if (svg::is_svg_data(data)) return ImageFormat{VectorFormat::Svg};
  if (is_pdf(data)) return ImageFormat{VectorFormat::Pdf};
  return std::nullopt;
}

DiagList error_at(Span span, std::string_view message) {
  return DiagList{SourceDiagnostic::error(span, message)};
}

// "failed to load PDF (detail)", placed in the loaded data, with hints.
DiagList pdf_error(const Loaded& loaded, const std::string& detail, std::initializer_list<std::string> hints) {
  const LoadError error = LoadError::make(ErrorPosition::unknown(), "failed to load PDF", detail);
  DiagList diags = load_err_in_binary(error, loaded.source, loaded.text());
  // The hints attach to the first diagnostic, which has to exist before at_mut(0) is called.
  if (!diags.empty()) {
    for (const std::string& hint : hints) diags.at_mut(0).hint(std::string_view(hint));
  }
  return diags;
}

DiagResult<DecodedImage> decode_pdf(const Loaded& loaded, Engine& engine, Span span, std::uint64_t page) {
  auto document = PdfDocument::create(loaded.data);
  if (!document) {
    // Encryption gets its own message and hints; the remaining load failures share the general
    // one.
    if (document.error() == PdfLoadError::Encrypted) {
      return unexpected(pdf_error(loaded, "the PDF is encrypted or password-protected",
                                  {"such PDFs are currently not supported", "preprocess the PDF to remove the encryption"}));
    }
    return unexpected(pdf_error(loaded, "the PDF could not be loaded", {"perhaps the PDF file is malformed"}));
  }
  // This is only a warning: decoding goes on with the same document.
  if (document->uses_optional_content()) {
    engine.sink.warn(SourceDiagnostic::warning(span, "PDF contains optional content groups")
                         .with_hint(Str("the image might display incorrectly in PDF export"))
                         .with_hint(Str("preprocess the PDF to flatten or remove optional content groups")));
  }
  // Pages count from 1 for the user and from 0 here, so page 1 becomes index 0. A page of 0 would
  // wrap around to a huge index; the NonZeroU64 in decode_image rules it out.
  auto image = PdfImage::create(*document, page - 1);
  if (!image) {
    const std::string number = std::to_string(page);
    if (image.error() == PdfPageError::NoSize) {
      return unexpected(pdf_error(loaded, "page " + number + " has no visible area",
                                  {"its crop box and media box are empty or do not overlap"}));
    }
    // Errors other than NoSize are taken as a missing page. Asking for page 5 of a one-page file
    // gives "page 5 does not exist" with the hint "the document only has 1 page"; other counts get
    // the plural.
    const std::uint64_t count = document->page_count();
    return unexpected(pdf_error(loaded, "page " + number + " does not exist",
                                {"the document only has " + std::to_string(count) + " page" + (count == 1 ? "" : "s")}));
  }
  return DecodedImage{*image};
}

DiagResult<DecodedImage> decode_svg(const Loaded& loaded, Engine& engine, const StyleChain& styles, Span span) {
  std::vector<std::string> names;
  // The font families in force are passed along in style order, so the same SVG data can decode
  // differently under other styles.
  for (const FontFamily& family : text::families(styles)) names.emplace_back(family.name.view());
  auto image = SvgImage::with_fonts_images(loaded.data, engine.world, std::move(names), loaded.source.file);
  // Errors are reported through the loaded data, whereas the warnings below point at the image
  // element.
  if (!image) return unexpected(loaded.report(image.error()));
  for (const std::string& warning : image->warnings()) {
    engine.sink.warn(SourceDiagnostic::warning(span, SharedString(warning)));
  }
  return DecodedImage{*image};
}

void hash_image(utils::StableHasher& hasher, const DecodedImage& kind, const std::optional<Str>& alt,
                Smart<ImageScaling> scaling) {
  // The index of the alternative goes in first, so different kinds stay apart even if their
  // contents hash alike. The inputs must cover the fields that operator== compares: leaving out
  // alt, for example, would let the cache return an image with another description.
  hasher.write_usize(kind.index());
  std::visit([&](const auto& inner) { hash_into(hasher, inner); }, kind);
  utils::hash_into(hasher, alt);
  hash_into(hasher, scaling);
}

}  // namespace

Image Image::new_impl(DecodedImage kind, std::optional<Str> alt, Smart<ImageScaling> scaling) {
  utils::StableHasher hasher;
  hash_image(hasher, kind, alt, scaling);
  // The hash must be finished before the closure below moves `kind` and `alt` away.
  const utils::Hash128 hash = hasher.finish128();
  // Allocated once and never destroyed, so the cache stays usable while other static objects are
  // torn down at exit.
  static auto& cache = *new utils::MemoCache<Image>;
  return cache.call(hash, [&] {
    return Image(std::make_shared<const ImageInner>(ImageInner{std::move(kind), std::move(alt), scaling}), hash);
  });
}

ImageFormat Image::format() const {
  if (const auto* raster = std::get_if<RasterImage>(&inner_->decoded_kind)) return ImageFormat{raster->format()};
  if (std::holds_alternative<SvgImage>(inner_->decoded_kind)) return ImageFormat{VectorFormat::Svg};
  // Whatever is neither raster nor SVG counts as PDF, so a further alternative in DecodedImage
  // would need its own check above.
  return ImageFormat{VectorFormat::Pdf};
}

double Image::width() const {
  if (const auto* raster = std::get_if<RasterImage>(&inner_->decoded_kind)) return raster->width();
  if (const auto* drawing = std::get_if<SvgImage>(&inner_->decoded_kind)) return drawing->width();
  // Here std::get throws if the image is not a PDF, so an unhandled kind cannot pass for one.
  return std::get<PdfImage>(inner_->decoded_kind).width();
}

double Image::height() const {
  if (const auto* raster = std::get_if<RasterImage>(&inner_->decoded_kind)) return raster->height();
  if (const auto* drawing = std::get_if<SvgImage>(&inner_->decoded_kind)) return drawing->height();
  return std::get<PdfImage>(inner_->decoded_kind).height();
}

double Image::dpi() const {
  // Rasters without a stated density count as 72 dpi, as do vector images. At that density one
  // pixel measures one point.
  if (const auto* raster = std::get_if<RasterImage>(&inner_->decoded_kind)) return raster->dpi().value_or(72.0);
  return 72.0;
}

bool operator==(const Image& a, const Image& b) {
  // Images that share one inner object are equal without looking at hashes or data.
  if (a.inner_ == b.inner_) return true;
  // Unequal hashes decide; equal ones are confirmed on the data.
  if (a.hash_ != b.hash_) return false;
  return a.inner_->decoded_kind == b.inner_->decoded_kind && a.inner_->alt == b.inner_->alt &&
         a.inner_->scaling == b.inner_->scaling;
}

std::string debug(const Image& image) {
  // std::to_string writes six decimals, so trailing zeros are cut and one is put back after a bare
  // point: 100 goes from "100.000000" to "100." to "100.0", and 12.5 ends as "12.5".
  const auto number = [](double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text += '0';
    return text;
  };
  std::string out = "Image { format: " + debug(image.format()) + ", width: " + number(image.width()) +
                    ", height: " + number(image.height()) + ", alt: ";
  out += image.alt() ? "Some(" + std::string(image.alt()->view()) + ")" : "None";
  out += ", scaling: ";
  if (image.scaling().is_auto()) {
    out += "Auto";
  } else {
    out += *image.scaling().custom() == ImageScaling::Smooth ? "Custom(Smooth)" : "Custom(Pixelated)";
  }
  return out + " }";
}

}  // namespace selvo::library::visualize

namespace selvo::library {

// Records the text locale in force, which assistive descriptions follow.
DiagResult<void> visualize::ImageElem::synthesize(Content& content, Engine&, const StyleChain& styles) {
  const Locale locale = Locale::get_in(styles);
  Packed<ImageElem>* elem = content.to_packed_mut<ImageElem>();
  // The check comes before the first use of the pointer; a mismatch is a programming error, not a
  // user's mistake, so it faults instead of returning a diagnostic.
  if (elem == nullptr) utils::fault("image synthesis of another element");
  elem->fields_mut().locale = locale;
  return {};
}

}  // namespace selvo::library

namespace selvo::library::visualize {

DiagResult<Image> decode_image(const Content& content, Engine& engine, const StyleChain& styles) {
  const ImageElem& elem = fields_of<ImageElem>(content);
  const Span span = content.span();
  const Loaded& loaded = elem.source.derived;
  const std::span<const std::uint8_t> data = loaded.data.as_slice();

  const Smart<ImageFormat> given = own_or_styles<ImageElem>(elem.format, styles, kFormatId, Smart<ImageFormat>());
  std::optional<ImageFormat> format = given.custom();
  if (!format) {
    // The bytes decide when they name a format: a file whose extension says
    // otherwise still decodes. The extension serves when they do not (an
    // SVG whose namespace comes late).
    format = detect(data);
    // Data without a file has no path to take an extension from, so for it an undetected format
    // ends in the error below.
    if (!format && loaded.source.file) format = format_from_extension(loaded.source.file->get().vpath());
  }
  if (!format) return unexpected(error_at(span, "unknown image format"));

  std::optional<DecodedImage> kind;
  if (const RasterFormat* raster = format->raster()) {
    // The profile is looked up only for rasters; on SVG and PDF images the setting has no effect.
    const Smart<IccProfile> icc = own_or_styles<ImageElem>(elem.icc, styles, kIccId, Smart<IccProfile>());
    std::optional<Bytes> profile;
    if (icc.custom()) profile = icc.custom()->derived;
    auto decoded = RasterImage::new_impl(loaded.data, *raster, profile);
    if (!decoded) return unexpected(error_at(span, decoded.error()));
    // Damage does not stop decoding: the partial picture is kept and the user is warned.
    if (const std::optional<utils::SharedString>& damage = decoded->damage()) {
      engine.sink.warn(SourceDiagnostic::warning(
          span, "image data is damaged (" + std::string(damage->view()) + "); it is shown as far as it could be read"));
    }
    kind = *decoded;
  } else if (*format->vector() == VectorFormat::Svg) {
    SELVO_TRY(kind, decode_svg(loaded, engine, styles, span));
  } else {
    // Page 1 is the default, and the setting is read only for PDFs.
    const NonZeroU64 page = own_or_styles<ImageElem>(elem.page, styles, kPageId, NonZeroU64{1});
    SELVO_TRY(kind, decode_pdf(loaded, engine, span, page.get));
  }
  const std::optional<Str> alt = own_or_styles<ImageElem>(elem.alt, styles, kAltId, std::optional<Str>());
  const Smart<ImageScaling> scaling =
      own_or_styles<ImageElem>(elem.scaling, styles, kScalingId, Smart<ImageScaling>());
  // Each branch above has either set `kind` or returned an error, so the dereference always finds
  // a value.
  return Image::new_impl(std::move(*kind), alt, scaling);
}

}  // namespace selvo::library::visualize
