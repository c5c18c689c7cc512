// The reduction job runs on the image library: decode with the loader of
// the page's format, turn upright, resize, and encode. Anything that goes
// wrong leaves the prepared bytes in place, without a warning.

#include "pilvar/emit/image/reduce.hpp"

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "pilvar/emit/image/convert.hpp"
#include "pilvar/emit/image/info.hpp"
#include "vips_session.hpp"

namespace pilvar::emit::image::reduce {

namespace {

// The decoder's allowance for the pixels of one picture.
constexpr std::uint64_t kDecodeLimit = std::uint64_t{512} << 20;
constexpr double kTargetDpi = 200;
// The largest side a baseline JPEG frame header can record.
constexpr std::uint32_t kJpegMaxSide = 65535;

struct BlobUnref {
  void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};
using Blob = std::unique_ptr<VipsBlob, BlobUnref>;

struct GFree {
  void operator()(void* p) const { g_free(p); }
};

std::uint32_t target_side(double v) {
  const double r = std::round(v);  // halves away from zero
  const double clamped = std::clamp(r, 0.0, 4294967295.0);
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(clamped), 1);
}

std::uint64_t sample_bytes(VipsBandFormat format) {
  switch (format) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_CHAR: return 1;
    case VIPS_FORMAT_USHORT:
    case VIPS_FORMAT_SHORT: return 2;
    case VIPS_FORMAT_DPCOMPLEX: return 16;
    case VIPS_FORMAT_DOUBLE:
    case VIPS_FORMAT_COMPLEX: return 8;
    default: return 4;
  }
}

vips::VImage load(ImageFileFormat format, VipsBlob* blob, VipsAccess access = VIPS_ACCESS_RANDOM) {
  vips::VOption* options = vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR)->set("access", access);
  switch (format) {
    case ImageFileFormat::Png: return vips::VImage::pngload_buffer(blob, options);
    case ImageFileFormat::Jpeg: return vips::VImage::jpegload_buffer(blob, options);
    case ImageFileFormat::Gif: return vips::VImage::gifload_buffer(blob, options);
    default: return vips::VImage::webpload_buffer(blob, options);
  }
}

// Turns the pixels as the EXIF orientation says (rotations are clockwise).
vips::VImage upright(vips::VImage image, std::uint32_t orientation) {
  switch (orientation) {
    case 2: return image.flip(VIPS_DIRECTION_HORIZONTAL);
    case 3: return image.rot(VIPS_ANGLE_D180);
    case 4: return image.flip(VIPS_DIRECTION_VERTICAL);
    case 5: return image.rot(VIPS_ANGLE_D90).flip(VIPS_DIRECTION_HORIZONTAL);
    case 6: return image.rot(VIPS_ANGLE_D90);
    case 7: return image.rot(VIPS_ANGLE_D270).flip(VIPS_DIRECTION_HORIZONTAL);
    case 8: return image.rot(VIPS_ANGLE_D270);
    default: return image;
  }
}

// 8-bit grey or sRGB samples, with or without alpha.
vips::VImage eight_bit(vips::VImage image) {
  if (image.interpretation() == VIPS_INTERPRETATION_CMYK) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (image.format() == VIPS_FORMAT_USHORT) {
    image = image.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", true));
  } else if (image.format() != VIPS_FORMAT_UCHAR) {
    image = image.cast(VIPS_FORMAT_UCHAR);
  }
  // The samples are 8-bit now whatever the file said, and the alpha steps
  // read their maximum from the interpretation.
  return image.copy(vips::VImage::option()->set(
      "interpretation", image.bands() <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
}

// Exactly width × height: the resize rounds its output size, so a side
// it missed by a pixel is cut or repeated at the edge.
vips::VImage resized(vips::VImage image, std::uint32_t width, std::uint32_t height) {
  const bool alpha = image.bands() == 2 || image.bands() == 4;
  // Resampling straight alpha bleeds the colour of clear pixels into their
  // neighbours; resample premultiplied samples instead.
  if (alpha) image = image.premultiply();
  image = image.resize(static_cast<double>(width) / image.width(),
                       vips::VImage::option()
                           ->set("vscale", static_cast<double>(height) / image.height())
                           ->set("kernel", VIPS_KERNEL_LANCZOS3));
  if (alpha) image = image.unpremultiply().round(VIPS_OPERATION_ROUND_RINT);
  image = image.cast(VIPS_FORMAT_UCHAR);
  if (image.width() != static_cast<int>(width) || image.height() != static_cast<int>(height)) {
    image = image.embed(0, 0, static_cast<int>(width), static_cast<int>(height),
                        vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
  }
  return image;
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(vips::VImage image) {
  if (image.width() > static_cast<int>(kJpegMaxSide) ||
      image.height() > static_cast<int>(kJpegMaxSide)) {
    return std::nullopt;
  }
  if (image.bands() == 1) image = image.bandjoin({image, image});
  image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  const Blob out(image.jpegsave_buffer(vips::VImage::option()
                                           ->set("Q", 85)
                                           ->set("strip", true)
                                           ->set("optimize_coding", false)
                                           ->set("interlace", false)
                                           ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF)));
  const auto* data = static_cast<const std::uint8_t*>(VIPS_AREA(out.get())->data);
  std::vector<std::uint8_t> bytes(data, data + VIPS_AREA(out.get())->length);
  // The header states a square pixel aspect and no resolution: a reduced
  // copy's size on the page is set by the document, not by the file.
  static constexpr std::uint8_t kJfif[18] = {0xFF, 0xE0, 0, 16,  'J', 'F', 'I', 'F', 0,
                                             1,    1,    0, 0, 1, 0,   1,   0,   0};
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  if (bytes.size() >= 11 && bytes[2] == 0xFF && bytes[3] == 0xE0 &&
      std::memcmp(bytes.data() + 6, "JFIF", 5) == 0) {
    const std::size_t end = 4 + (std::size_t{bytes[4]} << 8 | bytes[5]);
    if (end > bytes.size()) return std::nullopt;
    bytes.erase(bytes.begin() + 2, bytes.begin() + static_cast<std::ptrdiff_t>(end));
  }
  bytes.insert(bytes.begin() + 2, std::begin(kJfif), std::end(kJfif));
  return bytes;
}

std::optional<std::vector<std::uint8_t>> encode_png(const vips::VImage& image) {
  const convert::PixelLayout layout =
      image.bands() == 2 ? convert::PixelLayout::GreyAlpha : convert::PixelLayout::Rgba;
  std::size_t size = 0;
  const std::unique_ptr<std::uint8_t, GFree> px(
      static_cast<std::uint8_t*>(image.write_to_memory(&size)));
  auto png = convert::encode_png(convert::Pixels{layout, static_cast<std::uint32_t>(image.width()),
                                                 static_cast<std::uint32_t>(image.height()),
                                                 {px.get(), size}});
  if (!png.has_value()) return std::nullopt;
  return std::move(png.value());
}

// The opaque or transparent encoding of reduced pixels, as `make_reduced`
// chooses it.
std::optional<Reduced> encode_reduced(vips::VImage image) {
  const bool alpha = image.bands() == 2 || image.bands() == 4;
  const bool opaque = !alpha || image.extract_band(image.bands() - 1).min() >= 255;
  if (opaque && alpha) image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
  std::optional<std::vector<std::uint8_t>> encoded = opaque ? encode_jpeg(image) : encode_png(image);
  if (!encoded) return std::nullopt;
  return Reduced{std::make_shared<const std::vector<std::uint8_t>>(std::move(*encoded)),
                 opaque ? ImageFileFormat::Jpeg : ImageFileFormat::Png};
}

// A GIF is opened only when room for its canvas was found (`room_for`).
bool gif_room(std::span<const std::uint8_t> bytes, ImageFileFormat format) {
  return format != ImageFileFormat::Gif || detail::room_for(2 * detail::gif_canvas_bytes(bytes));
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> stored_px(std::span<const std::uint8_t> bytes,
                                                                 ImageFileFormat format) {
  const std::optional<std::pair<double, double>> shown = info::shown_px(bytes, format);
  if (!shown || !(shown->first >= 0) || !(shown->second >= 0)) return std::nullopt;
  return std::pair{static_cast<std::uint64_t>(shown->first), static_cast<std::uint64_t>(shown->second)};
}

}  // namespace

bool within_decode_budget(std::span<const std::uint8_t> bytes, ImageFileFormat format) {
  const auto at = [&](std::size_t i) -> std::uint64_t { return i < bytes.size() ? bytes[i] : 0; };
  if (format == ImageFileFormat::Png) {
    if (bytes.size() < 29) return true;
    const std::uint64_t width = at(16) << 24 | at(17) << 16 | at(18) << 8 | at(19);
    const std::uint64_t height = at(20) << 24 | at(21) << 16 | at(22) << 8 | at(23);
    // Rows of a non-interlaced file stream through; an interlaced one is
    // decoded whole, at up to four 16-bit samples a pixel.
    const bool interlaced = at(28) != 0;
    return !interlaced || width * height * 4 * (at(24) == 16 ? 2 : 1) <= kDecodeLimit;
  }
  if (format == ImageFileFormat::Gif) {
    if (bytes.size() < 10) return true;
    const std::uint64_t width = at(6) | at(7) << 8;
    const std::uint64_t height = at(8) | at(9) << 8;
    // The decoder composes every frame on an RGBA canvas of the screen's
    // size and keeps a second one to restore disposed frames from; the
    // pixels it hands out are a third.
    return width * height * 4 * 3 <= kDecodeLimit;
  }
  return true;
}

std::optional<PreparedPage> reduce_over_cap(const PreparedPage& page) {
  switch (page.format) {
    case ImageFileFormat::Png:
    case ImageFileFormat::Jpeg:
    case ImageFileFormat::Gif:
    case ImageFileFormat::WebP: break;
    default: return std::nullopt;
  }
  if (!page.bytes || !detail::ensure_vips()) return std::nullopt;
  const std::vector<std::uint8_t>& source = *page.bytes;
  const std::optional<std::pair<std::uint64_t, std::uint64_t>> size = stored_px(source, page.format);
  if (!size || size->first == 0 || size->second == 0) return std::nullopt;
  if (size->first * size->second > kMaxStreamedPixels || !within_decode_budget(source, page.format) ||
      !gif_room(source, page.format)) {
    return std::nullopt;
  }
  std::optional<Reduced> reduced;
  const auto shared = detail::vips_shared();
  vips_error_clear();
  try {
    const Blob blob(vips_blob_new(nullptr, source.data(), source.size()));
    // The thumbnail reads the rows in order (JPEG and WebP already shrunk
    // by their decoders), turns the picture upright and keeps only the
    // reduced rows; it never holds the full-size pixels.
    vips::VImage image = vips::VImage::thumbnail_buffer(
        blob.get(), static_cast<int>(kOverCapSide),
        vips::VImage::option()
            ->set("height", static_cast<int>(kOverCapSide))
            ->set("size", VIPS_SIZE_DOWN));
    if (image.bands() > 4) return std::nullopt;
    reduced = encode_reduced(eight_bit(image).copy_memory());
    if (!reduced) return std::nullopt;
    PreparedPage out = page;
    out.width = image.width();
    out.height = image.height();
    // The same physical size when the file gave one.
    if (page.dpi && page.width > 0) out.dpi = *page.dpi * out.width / page.width;
    out.bytes = reduced->bytes;
    out.format = reduced->format;
    return out;
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

std::optional<Reduced> NoCache::get_or_make(const ReduceKey& /*key*/, const MakeReduced& make) {
  return make();
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> target_px(const PreparedPage& page,
                                                                 double placed_width,
                                                                 double placed_height) {
  if (!(placed_width > 0) || !(placed_height > 0) || page.format == ImageFileFormat::Svg) {
    return std::nullopt;
  }
  const double across = page.width / (placed_width / 72);
  const double down = page.height / (placed_height / 72);
  const double density = std::isnan(down) ? across : std::max(across, down);
  // A density that is not a number is no reason to decode anything.
  if (!(density > kTargetDpi)) return std::nullopt;
  const double scale = kTargetDpi / density;
  return std::pair{target_side(page.width * scale), target_side(page.height * scale)};
}

bool decodes(std::span<const std::uint8_t> bytes, ImageFileFormat format) {
  switch (format) {
    case ImageFileFormat::Png:
    case ImageFileFormat::Jpeg:
    case ImageFileFormat::Gif:
    case ImageFileFormat::WebP: break;
    default: return true;
  }
  if (!within_decode_budget(bytes, format) || !gif_room(bytes, format)) return false;
  // Without the library the typesetter reports the failure itself.
  if (!detail::ensure_vips()) return true;
  const auto shared = detail::vips_shared();
  vips_error_clear();
  try {
    const Blob blob(vips_blob_new(nullptr, bytes.data(), bytes.size()));
    // The average reads every pixel once, in order.
    (void)load(format, blob.get(), VIPS_ACCESS_SEQUENTIAL).avg();
    return true;
  } catch (const vips::VError&) {
    return false;
  }
}

std::optional<Reduced> make_reduced(const PreparedPage& page, std::uint32_t width,
                                    std::uint32_t height) {
  switch (page.format) {
    case ImageFileFormat::Png:
    case ImageFileFormat::Jpeg:
    case ImageFileFormat::Gif:
    case ImageFileFormat::WebP: break;
    default: return std::nullopt;
  }
  if (!page.bytes || width == 0 || height == 0 || !detail::ensure_vips()) return std::nullopt;
  const std::vector<std::uint8_t>& source = *page.bytes;
  if (!within_decode_budget(source, page.format) || !gif_room(source, page.format)) return std::nullopt;

  std::optional<std::vector<std::uint8_t>> encoded;
  ImageFileFormat format = ImageFileFormat::Png;
  // Reduction reports no text, so it shares the library with other such work.
  const auto shared = detail::vips_shared();
  vips_error_clear();
  try {
    const Blob blob(vips_blob_new(nullptr, source.data(), source.size()));
    vips::VImage image = load(page.format, blob.get());
    const std::uint64_t need = std::uint64_t(image.width()) * std::uint64_t(image.height()) *
                               std::uint64_t(image.bands()) * sample_bytes(image.format());
    if (need > kDecodeLimit || image.bands() > 4) return std::nullopt;
    // Decode once, inside the allowance, rather than again for each step.
    image = eight_bit(upright(image.copy_memory(), info::exif_orientation(source)));
    const bool alpha = image.bands() == 2 || image.bands() == 4;
    const bool opaque = !alpha || image.extract_band(image.bands() - 1).min() >= 255;
    if (opaque && alpha) {
      image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
    }
    image = resized(image, width, height);
    if (opaque) {
      encoded = encode_jpeg(image);
      format = ImageFileFormat::Jpeg;
    } else {
      encoded = encode_png(image);
    }
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
  if (!encoded || encoded->size() >= source.size()) return std::nullopt;
  return Reduced{std::make_shared<const std::vector<std::uint8_t>>(std::move(*encoded)), format};
}

Placement for_placement(const PreparedPage& page, double placed_width, double placed_height,
                        bool reduce_images, ReduceCache& cache, ReduceTotals& totals) {
  Placement out{page.bytes, page.format};
  if (reduce_images) {
    if (const auto target = target_px(page, placed_width, placed_height)) {
      const auto [w, h] = *target;
      const std::optional<Reduced> reduced = cache.get_or_make(
          ReduceKey{page.id, w, h}, [&page, w = w, h = h] { return make_reduced(page, w, h); });
      if (reduced) out = Placement{reduced->bytes, reduced->format};
    }
  }
  const std::uint64_t before = page.bytes ? page.bytes->size() : 0;
  totals.before += before;
  totals.after += out.bytes ? out.bytes->size() : 0;
  return out;
}

}  // namespace pilvar::emit::image::reduce
