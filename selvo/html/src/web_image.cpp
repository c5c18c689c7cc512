/*
 * Turns images into bytes that a browser can show, and those bytes into base64 data URLs. Encoded
 * rasters in an exchange format and SVG images pass through unchanged; other rasters are encoded
 * as PNG with libvips, and PDF pages are drawn to SVG with Poppler and cairo. Both the conversion
 * and the URL are memoized by content hash, so repeated use of an image costs a lookup.
 */
#include "selvo/html/web_image.hpp"

#include <cairo-svg.h>
#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <memory>
#include <utility>
#include <variant>
#include <vips/vips8>

#include "selvo/library/visualize/pdf_image.hpp"
#include "selvo/library/visualize/raster_image.hpp"
#include "selvo/library/visualize/svg_image.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/vips_session.hpp"

namespace selvo::html {

namespace {

namespace vis = library::visualize;

using Converted = utils::MessageResult<WebImage>;

// Indexed by the numeric value of WebFormat, so the order here must follow that enum.
constexpr std::string_view kMimeTypes[] = {"image/png", "image/jpeg", "image/gif", "image/webp",
                                           "image/svg+xml"};

VipsBandFormat band_format(vis::SampleDepth depth) {
  switch (depth) {
    case vis::SampleDepth::U8: return VIPS_FORMAT_UCHAR;
    case vis::SampleDepth::U16: return VIPS_FORMAT_USHORT;
    case vis::SampleDepth::F32: return VIPS_FORMAT_FLOAT;
  }
  return VIPS_FORMAT_UCHAR;
}

Converted encode_png(const vis::RasterImage& raster) {
  // Must come before the lock and any other libvips call. Failure is returned rather than thrown,
  // hence its place outside the try block.
  if (!utils::ensure_vips()) return utils::unexpected(utils::SharedString("the image library did not start"));
  const vis::PixelBuffer& pixels = raster.pixels();
  try {
    // Declared before the image, so the image is destroyed while the lock is still held.
    const auto lock = utils::vips_shared();
    // libvips reads this memory in place and evaluates lazily, so the pixel buffer must stay alive
    // until write_to_buffer has run. The const_cast only satisfies the signature.
    vips::VImage image = vips::VImage::new_from_memory(
        const_cast<std::uint8_t*>(pixels.samples.data()), pixels.samples.size(),
        static_cast<int>(pixels.width), static_cast<int>(pixels.height),
        static_cast<int>(vis::channel_count(pixels.color)), band_format(pixels.depth));
    const bool gray = pixels.color == vis::PixelColor::Luma || pixels.color == vis::PixelColor::LumaA;
    image = image.copy(vips::VImage::option()->set(
        "interpretation", gray ? (pixels.depth == vis::SampleDepth::U8 ? VIPS_INTERPRETATION_B_W
                                                                      : VIPS_INTERPRETATION_GREY16)
                               : (pixels.depth == vis::SampleDepth::U8 ? VIPS_INTERPRETATION_sRGB
                                                                      : VIPS_INTERPRETATION_RGB16)));
    if (pixels.depth == vis::SampleDepth::F32) {
      image = (image * 255.0).cast(VIPS_FORMAT_UCHAR);
    }
    if (const std::optional<library::Bytes>& icc = raster.icc()) {
      const std::span<const std::uint8_t> profile = icc->as_slice();
      // With a null free function the image borrows the profile instead of owning it; raster keeps
      // the bytes alive through the save.
      image.set(VIPS_META_ICC_NAME, nullptr, const_cast<std::uint8_t*>(profile.data()), profile.size());
    }
    void* buffer = nullptr;
    std::size_t size = 0;
    // The saver writes the profile the image carries.
    image.write_to_buffer(".png", &buffer, &size);
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer),
                                    static_cast<std::uint8_t*>(buffer) + size);
    // libvips allocated the buffer with GLib and leaves it to the caller, so it is freed once
    // copied.
    g_free(buffer);
    return WebImage{library::Bytes(std::move(bytes)), WebFormat::Png};
  } catch (const vips::VError& error) {
    return utils::unexpected(utils::SharedString("failed to encode the image as PNG (" +
                                                 utils::vips_message(error) + ")"));
  }
}

// cairo calls this repeatedly with successive chunks, so it must append and never overwrite. The
// closure is the vector given when the surface was created.
cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};

// Failures share one message; the text of a GError is freed, not reported.
Converted pdf_page_svg(const vis::PdfImage& pdf) {
  const auto failed = [] {
    return utils::unexpected(utils::SharedString("the PDF page could not be converted to SVG"));
  };
  const std::span<const std::uint8_t> file = pdf.document().bytes().as_slice();
  GBytes* bytes = g_bytes_new(file.data(), file.size());
  GError* error = nullptr;
  std::unique_ptr<PopplerDocument, GObjectUnref> document(
      poppler_document_new_from_bytes(bytes, nullptr, &error));
  // The document holds its own reference, so this one can be dropped whether or not loading
  // worked.
  g_bytes_unref(bytes);
  if (!document) {
    if (error != nullptr) g_error_free(error);
    return failed();
  }
  // Declared after the document, so the page is released first.
  std::unique_ptr<PopplerPage, GObjectUnref> page(
      poppler_document_get_page(document.get(), static_cast<int>(pdf.page_index())));
  if (!page) return failed();
  double width = 0;
  double height = 0;
  poppler_page_get_size(page.get(), &width, &height);
  std::vector<std::uint8_t> svg;
  cairo_surface_t* surface = cairo_svg_surface_create_for_stream(&append_to, &svg, width, height);
  cairo_t* cr = cairo_create(surface);
  poppler_page_render_for_printing(page.get(), cr);
  // Read before cairo_destroy, after which cr may no longer be used.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // Finishing writes the remaining output through append_to, so svg is complete, and can be tested
  // for emptiness, only after this.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS || svg.empty()) return failed();
  return WebImage{library::Bytes(std::move(svg)), WebFormat::Svg};
}

Converted convert(const vis::Image& image) {
  const vis::DecodedImage& kind = image.kind();
  if (const auto* raster = std::get_if<vis::RasterImage>(&kind)) {
    if (const auto* exchange = std::get_if<vis::ExchangeFormat>(&raster->format().v)) {
      // The cast relies on ExchangeFormat and WebFormat giving the same number to the same format.
      return WebImage{raster->inner().data, static_cast<WebFormat>(*exchange)};
    }
    return encode_png(*raster);
  }
  if (const auto* svg = std::get_if<vis::SvgImage>(&kind)) return WebImage{svg->bytes(), WebFormat::Svg};
  // PDF is the remaining alternative; if another kind were added to the variant, std::get would
  // throw for it here.
  return pdf_page_svg(std::get<vis::PdfImage>(kind));
}

}  // namespace

std::string_view mime_type(WebFormat format) { return kMimeTypes[static_cast<std::size_t>(format)]; }

utils::MessageResult<WebImage> WebImage::of(const vis::Image& image) {
  // Allocated once and never destroyed, so the cache stays usable while other statics are torn
  // down. Failures are cached like results.
  static auto& cache = *new utils::MemoCache<Converted>;
  return cache.call(image.hash(), [&] { return convert(image); });
}

std::string WebImage::to_base64_url() const {
  static auto& cache = *new utils::MemoCache<std::string>;
  utils::StableHasher hasher;
  // The format is part of the key because equal bytes under another format need a different URL.
  hasher.write_usize(static_cast<std::size_t>(format));
  utils::hash_into(hasher, data.hash());
  return cache.call(hasher.finish128(), [&] {
    const std::string_view mime = mime_type(format);
    const std::span<const std::uint8_t> bytes = data.as_slice();
    std::string url;
    // 5 counts "data:" and 8 counts ";base64,". Three bytes of image/png need 5 + 9 + 8 + 4 = 26
    // characters.
    url.reserve(5 + mime.size() + 8 + base64_size(bytes.size()));
    url += "data:";
    url += mime;
    url += ";base64,";
    append_base64(url, bytes);
    return url;
  });
}

std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

// Keeps what out already holds and writes by index behind it, so base64_size must return exactly
// four characters for each group of three bytes, a partial group included.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t at = out.size();
  out.resize(at + base64_size(bytes.size()));
  std::size_t i = 0;
  // Bytes 1, 2, 3 form the 24-bit word 0x010203, which splits into 0, 16, 8, 3 and gives "AQID".
  // Adding to i, rather than subtracting from the size, avoids unsigned wraparound for inputs
  // shorter than three bytes.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t word = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out[at++] = kAlphabet[(word >> 18) & 63];
    out[at++] = kAlphabet[(word >> 12) & 63];
    out[at++] = kAlphabet[(word >> 6) & 63];
    out[at++] = kAlphabet[word & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Absent bytes count as zero bits and the output is padded to four characters: byte 1 alone
    // gives "AQ==", bytes 1, 2 give "AQI=".
    const std::uint32_t word = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out[at++] = kAlphabet[(word >> 18) & 63];
    out[at++] = kAlphabet[(word >> 12) & 63];
    out[at++] = rest == 2 ? kAlphabet[(word >> 6) & 63] : '=';
    out[at++] = '=';
  }
}

}  // namespace selvo::html
