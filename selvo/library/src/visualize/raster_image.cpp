#include "selvo/library/visualize/raster_image.hpp"

#include <libexif/exif-data.h>
#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

// After <cstdio>: the JPEG library's header uses FILE without including it.
#include <jpeglib.h>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/utils/vips_session.hpp"

namespace selvo::library::visualize {

std::uint32_t channel_count(PixelColor color) {
  switch (color) {
    case PixelColor::Luma: return 1;
    case PixelColor::LumaA: return 2;
    case PixelColor::Rgb: return 3;
    case PixelColor::Rgba: return 4;
  }
  return 1;
}

std::uint32_t sample_size(SampleDepth depth) {
  switch (depth) {
    case SampleDepth::U8: return 1;
    case SampleDepth::U16: return 2;
    case SampleDepth::F32: return 4;
  }
  return 1;
}

namespace raster_detail {
namespace {

std::uint16_t be16(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}
std::uint32_t be32(std::span<const std::uint8_t> data, std::size_t at) {
  return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 | std::uint32_t{data[at + 2]} << 8 |
         data[at + 3];
}

struct ExifDataDeleter {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The first value of an unsigned integer entry.
std::optional<std::uint32_t> unsigned_value(const ExifEntry* entry, ExifByteOrder order) {
  if (entry == nullptr || entry->components < 1 || entry->data == nullptr) return std::nullopt;
  switch (entry->format) {
    case EXIF_FORMAT_BYTE:
      if (entry->size < 1) return std::nullopt;
      return entry->data[0];
    case EXIF_FORMAT_SHORT:
      if (entry->size < 2) return std::nullopt;
      return exif_get_short(entry->data, order);
    case EXIF_FORMAT_LONG:
      if (entry->size < 4) return std::nullopt;
      return exif_get_long(entry->data, order);
    default: return std::nullopt;
  }
}

// The first value of an unsigned rational entry; a zero denominator counts
// as no value (the quotient would be infinite or undefined).
std::optional<double> rational_value(const ExifEntry* entry, ExifByteOrder order) {
  if (entry == nullptr || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 1 ||
      entry->data == nullptr || entry->size < 8) {
    return std::nullopt;
  }
  const ExifRational value = exif_get_rational(entry->data, order);
  if (value.denominator == 0) return std::nullopt;
  return static_cast<double>(value.numerator) / static_cast<double>(value.denominator);
}

}  // namespace

std::optional<ExifFields> read_exif(std::span<const std::uint8_t> exif) {
  static constexpr std::string_view kHeader{"Exif\0\0", 6};
  std::vector<std::uint8_t> buffer;
  const auto starts = [&](std::string_view s) {
    return exif.size() >= s.size() && std::memcmp(exif.data(), s.data(), s.size()) == 0;
  };
  // The reader wants the header in front of a bare TIFF stream.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) {
    buffer.assign(kHeader.begin(), kHeader.end());
    buffer.insert(buffer.end(), exif.begin(), exif.end());
    exif = buffer;
  }
  if (exif.empty() || exif.size() > std::numeric_limits<unsigned int>::max()) return std::nullopt;
  std::unique_ptr<ExifData, ExifDataDeleter> data(exif_data_new());
  if (!data) return std::nullopt;
  // Read what the file holds: no entries added or fixed up.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), exif.data(), static_cast<unsigned int>(exif.size()));
  ExifContent* primary = data->ifd[EXIF_IFD_0];
  if (primary == nullptr || primary->count == 0) return std::nullopt;
  const ExifByteOrder order = exif_data_get_byte_order(data.get());
  ExifFields fields;
  fields.orientation = unsigned_value(exif_content_get_entry(primary, EXIF_TAG_ORIENTATION), order);
  fields.x_resolution = rational_value(exif_content_get_entry(primary, EXIF_TAG_X_RESOLUTION), order);
  fields.y_resolution = rational_value(exif_content_get_entry(primary, EXIF_TAG_Y_RESOLUTION), order);
  fields.resolution_unit = unsigned_value(exif_content_get_entry(primary, EXIF_TAG_RESOLUTION_UNIT), order);
  return fields;
}

std::optional<double> exif_density(const ExifFields& fields) {
  if (!fields.x_resolution && !fields.y_resolution) return std::nullopt;
  double density = std::max(fields.x_resolution.value_or(0.0), fields.y_resolution.value_or(0.0));
  if (fields.x_resolution && !fields.y_resolution) density = *fields.x_resolution;
  if (fields.y_resolution && !fields.x_resolution) density = *fields.y_resolution;
  // Unit 3 is the centimetre; 2 (inches) is the default.
  if (fields.resolution_unit == 3u) density *= 2.54;
  return density;
}

std::optional<double> jfif_density(std::span<const std::uint8_t> data) {
  if (data.size() < 18) return std::nullopt;
  static constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
  if (std::memcmp(data.data(), kStart, sizeof kStart) != 0) return std::nullopt;
  if (std::memcmp(data.data() + 6, "JFIF\0", 5) != 0 || data[11] != 1 || be16(data, 4) < 16) {
    return std::nullopt;
  }
  const double density = std::max(be16(data, 14), be16(data, 16));
  if (data[13] == 1) return density;
  if (data[13] == 2) return density * 2.54;
  return std::nullopt;
}

std::optional<double> png_density(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() < sizeof kSignature || std::memcmp(data.data(), kSignature, sizeof kSignature) != 0) {
    return std::nullopt;
  }
  bool header = false;
  std::optional<double> density;
  std::size_t at = sizeof kSignature;
  // Chunk by chunk up to the image data: length, type, data, checksum.
  while (data.size() - at >= 8) {
    const std::uint32_t length = be32(data, at);
    const std::span<const std::uint8_t> type = data.subspan(at + 4, 4);
    if (std::memcmp(type.data(), "IDAT", 4) == 0) break;
    if (length > data.size() - at - 8 || data.size() - at - 8 - length < 4) return std::nullopt;
    const std::span<const std::uint8_t> body = data.subspan(at + 8, length);
    if (std::memcmp(type.data(), "IHDR", 4) == 0) header = true;
    if (std::memcmp(type.data(), "pHYs", 4) == 0 && length == 9) {
      density.reset();
      if (body[8] == 1) density = std::max(be32(body, 0), be32(body, 4)) * 0.0254;
    }
    at += 12 + std::size_t{length};
  }
  return header ? density : std::nullopt;
}

}  // namespace raster_detail

namespace {

using utils::unexpected;
using Result = utils::MessageResult<RasterImage>;

std::optional<double> positive(std::optional<double> value) {
  if (value && std::isfinite(*value) && *value > 0) return value;
  return std::nullopt;
}

utils::MessageResult<RasterImageInner> decode_pixels(const Bytes& data, const PixelFormat& format,
                                                     const std::optional<Bytes>& icc) {
  if (format.width == 0 || format.height == 0) {
    return unexpected(utils::SharedString("zero-sized images are not allowed"));
  }
  // 32-bit arithmetic as the format's fields are; any overflow is "too
  // large", decided before the length is compared.
  std::uint32_t area = 0;
  std::uint32_t expected = 0;
  if (__builtin_mul_overflow(format.width, format.height, &area) ||
      __builtin_mul_overflow(area, channel_count(format.encoding), &expected)) {
    return unexpected(utils::SharedString("pixel dimensions are too large"));
  }
  if (data.size() != expected) return unexpected(utils::SharedString("pixel dimensions and pixel data do not match"));
  static constexpr PixelColor kColors[] = {PixelColor::Rgb, PixelColor::Rgba, PixelColor::Luma, PixelColor::LumaA};
  auto pixels = std::make_shared<PixelBuffer>();
  pixels->width = format.width;
  pixels->height = format.height;
  pixels->color = kColors[static_cast<std::size_t>(format.encoding)];
  pixels->samples.assign(data.as_slice().begin(), data.as_slice().end());
  return RasterImageInner{data, RasterFormat{format}, std::move(pixels), nullptr, std::nullopt, icc, std::nullopt,
                          std::nullopt};
}

struct BlobDeleter {
  void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};

std::optional<Bytes> blob_field(const vips::VImage& image, const char* name) {
  if (image.get_typeof(name) == 0) return std::nullopt;
  std::size_t length = 0;
  const void* blob = image.get_blob(name, &length);
  if (blob == nullptr || length == 0) return std::nullopt;
  return Bytes::copy_from({static_cast<const std::uint8_t*>(blob), length});
}

// A GIF file's embedded ICC profile: the data of the application extension
// "ICCRGBG1" with the authentication code "012", its sub-blocks joined.
std::optional<Bytes> gif_profile(std::span<const std::uint8_t> data) {
  if (data.size() < 13) return std::nullopt;
  std::size_t at = 13;
  // The global colour table, when the screen descriptor has one.
  if (data[10] & 0x80) at += 3 * (std::size_t{2} << (data[10] & 0x07));
  // Sub-blocks from `at`: a size byte, then that many bytes, up to a zero size.
  const auto skip_blocks = [&](std::vector<std::uint8_t>* out) {
    while (at < data.size()) {
      const std::size_t size = data[at++];
      if (size == 0) return true;
      if (size > data.size() - at) return false;
      if (out != nullptr) out->insert(out->end(), data.begin() + at, data.begin() + at + size);
      at += size;
    }
    return false;
  };
  while (at < data.size()) {
    const std::uint8_t introducer = data[at++];
    if (introducer == 0x3B) return std::nullopt;  // the trailer
    if (introducer == 0x2C) {
      // An image: its descriptor, its local colour table, the code size,
      // then its data.
      if (data.size() - at < 10) return std::nullopt;
      const std::uint8_t packed = data[at + 8];
      at += 9;
      if (packed & 0x80) at += 3 * (std::size_t{2} << (packed & 0x07));
      at += 1;
      if (at > data.size() || !skip_blocks(nullptr)) return std::nullopt;
      continue;
    }
    if (introducer != 0x21 || at >= data.size()) return std::nullopt;
    const std::uint8_t label = data[at++];
    if (label == 0xFF && data.size() - at >= 12 && data[at] == 11 &&
        std::memcmp(data.data() + at + 1, "ICCRGBG1012", 11) == 0) {
      at += 12;
      std::vector<std::uint8_t> profile;
      if (!skip_blocks(&profile) || profile.empty()) return std::nullopt;
      return Bytes(std::move(profile));
    }
    if (!skip_blocks(nullptr)) return std::nullopt;
  }
  return std::nullopt;
}

vips::VImage open_image(VipsBlob* blob, ExchangeFormat format) {
  vips::VOption* options = vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR);
  switch (format) {
    case ExchangeFormat::Png: return vips::VImage::pngload_buffer(blob, options);
    case ExchangeFormat::Jpg: return vips::VImage::jpegload_buffer(blob, options);
    case ExchangeFormat::Gif: return vips::VImage::gifload_buffer(blob, options->set("n", 1));
    case ExchangeFormat::Webp: return vips::VImage::webpload_buffer(blob, options->set("n", 1));
  }
  return vips::VImage::pngload_buffer(blob, options);
}

vips::VImage orient(vips::VImage image, std::uint32_t orientation) {
  switch (orientation) {
    case 2: return image.flip(VIPS_DIRECTION_HORIZONTAL);
    case 3: return image.rot(VIPS_ANGLE_D180);
    case 4: return image.flip(VIPS_DIRECTION_VERTICAL);
    case 5: return image.flip(VIPS_DIRECTION_HORIZONTAL).rot(VIPS_ANGLE_D270);
    case 6: return image.rot(VIPS_ANGLE_D90);
    case 7: return image.flip(VIPS_DIRECTION_HORIZONTAL).rot(VIPS_ANGLE_D90);
    case 8: return image.rot(VIPS_ANGLE_D270);
    default: return image;
  }
}

// The colour types each decoder delivers: JPEG grey or RGB, GIF RGBA, the
// others as the file holds them; 16-bit samples only from PNG.
vips::VImage normalise(vips::VImage image, ExchangeFormat format) {
  if (format == ExchangeFormat::Jpg && image.bands() != 1 && image.interpretation() != VIPS_INTERPRETATION_sRGB) {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (format == ExchangeFormat::Jpg && image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
  if (format == ExchangeFormat::Gif) {
    if (image.bands() < 3) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.bands() == 3) image = image.bandjoin_const({255});
  }
  const bool wide = format == ExchangeFormat::Png && image.format() == VIPS_FORMAT_USHORT;
  if (!wide && image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  return image;
}

// The samples of an opened image as they are after `normalise`.
utils::MessageResult<PixelBuffer> read_pixels(const vips::VImage& image) {
  PixelBuffer pixels;
  pixels.width = static_cast<std::uint32_t>(image.width());
  pixels.height = static_cast<std::uint32_t>(image.height());
  static constexpr PixelColor kColors[] = {PixelColor::Luma, PixelColor::LumaA, PixelColor::Rgb, PixelColor::Rgba};
  pixels.color = kColors[std::clamp(image.bands(), 1, 4) - 1];
  pixels.depth = image.format() == VIPS_FORMAT_USHORT ? SampleDepth::U16 : SampleDepth::U8;
  std::size_t size = 0;
  std::unique_ptr<void, decltype(&g_free)> memory(image.write_to_memory(&size), &g_free);
  const auto* first = static_cast<const std::uint8_t*>(memory.get());
  if (size != std::size_t{pixels.width} * pixels.height * pixels.bytes_per_pixel()) {
    return unexpected(utils::SharedString("failed to decode image (unexpected pixel layout)"));
  }
  pixels.samples.assign(first, first + size);
  return pixels;
}

// What the JPEG library says of a file's image data when it reads all of it,
// down to the end marker: its first complaint (a warning about cut-off or
// corrupt data, or an error), if any.
struct JpegErrors {
  jpeg_error_mgr manager;  // first, so that the library's pointer is ours
  std::jmp_buf exit;
  char message[JMSG_LENGTH_MAX] = {};
};

// Any complaint ends the reading: the first is enough to know.
[[noreturn]] void jpeg_check_complain(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->exit, 1);
}

// Warnings come at level -1, trace messages above.
void jpeg_check_message(j_common_ptr info, int level) {
  if (level < 0) jpeg_check_complain(info);
}

// Reads the image data as a PDF reader's JPEG decoder does, to the end
// marker, and gives its first complaint. The samples are dropped a row at a
// time; of a YCbCr file only the grey is made, which still decodes every
// component's data.
std::optional<std::string> jpeg_complaint(std::span<const std::uint8_t> bytes) {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = &jpeg_check_complain;
  errors.manager.emit_message = &jpeg_check_message;
  // Only plain data from here to the jump target: the jump skips no
  // destructor, and the memory the library took is its own to free.
  if (setjmp(errors.exit) != 0) {
    jpeg_destroy_decompress(&info);
    return std::string(errors.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE) {
    info.out_color_space = JCS_GRAYSCALE;
  }
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return std::nullopt;
}

// The deferred pixels of a file that decoded whole before: a failure now is
// the machine's (memory), not the file's.
PixelBuffer decode_deferred(const Bytes& data, ExchangeFormat format, std::uint32_t orientation) {
  const std::span<const std::uint8_t> bytes = data.as_slice();
  const auto shared = utils::vips_shared();
  try {
    std::unique_ptr<VipsBlob, BlobDeleter> blob(vips_blob_new(nullptr, bytes.data(), bytes.size()));
    const vips::VImage image = normalise(orient(open_image(blob.get(), format), orientation), format);
    utils::MessageResult<PixelBuffer> pixels = read_pixels(image);
    if (!pixels) utils::fault(pixels.error().view());
    return std::move(*pixels);
  } catch (const vips::VError& error) {
    utils::fault("image that decoded before failed to decode (" + utils::vips_message(error) + ")");
  }
}

// The decode proper; the caller holds the library.
utils::MessageResult<RasterImageInner> decode_exchange_held(const Bytes& data, ExchangeFormat format,
                                                            const std::optional<Bytes>& passed_icc) {
  const std::span<const std::uint8_t> bytes = data.as_slice();
  // The GIF decoder's canvas comes from an allocator that ends the process
  // when memory runs out: it is decoded only when the room was found.
  if (format == ExchangeFormat::Gif && !utils::room_for(2 * utils::gif_canvas_bytes(bytes))) {
    return unexpected(utils::SharedString("not enough memory to decode the image"));
  }
  try {
    std::unique_ptr<VipsBlob, BlobDeleter> blob(vips_blob_new(nullptr, bytes.data(), bytes.size()));
    vips::VImage image = open_image(blob.get(), format);
    const std::uint64_t width = static_cast<std::uint64_t>(image.width());
    const std::uint64_t height = static_cast<std::uint64_t>(image.height());
    const std::uint64_t sample = image.format() == VIPS_FORMAT_USHORT ? 2 : 1;
    // The header alone decides; nothing is allocated for the pixels yet.
    if (width * height > kMaxDecodedPixels ||
        width * height * static_cast<std::uint64_t>(std::max(image.bands(), 4)) * sample > kMaxDecodeBytes) {
      return unexpected(utils::SharedString("file is too large"));
    }
    std::optional<Bytes> icc = passed_icc ? passed_icc : blob_field(image, "icc-profile-data");
    if (!icc && format == ExchangeFormat::Gif) icc = gif_profile(bytes);
    std::optional<raster_detail::ExifFields> exif;
    if (std::optional<Bytes> exif_data = blob_field(image, "exif-data")) {
      exif = raster_detail::read_exif(exif_data->as_slice());
    }
    const std::optional<std::uint32_t> orientation = exif ? exif->orientation : std::nullopt;
    // Grey and RGB files come out of the decoder as they are delivered.
    const bool converted =
        image.bands() != 1 && !(image.bands() == 3 && image.interpretation() == VIPS_INTERPRETATION_sRGB);
    image = normalise(orient(image, orientation.value_or(1)), format);

    std::shared_ptr<const PixelBuffer> pixels;
    std::shared_ptr<const DeferredPixels> deferred;
    std::optional<utils::SharedString> damage;
    if (format == ExchangeFormat::Jpg) {
      // A JPEG is written as its own bytes, so its pixels are rarely needed;
      // the whole file is still read here (and the samples dropped as they
      // stream past) so that a damaged one is known now. The JPEG library
      // reads it as a PDF reader would. When it complains, the decoder
      // proper decides whether the file can be read at all, and one read
      // only with complaint keeps its pixels, for its bytes are not written.
      // Colours that need converting are converted once here, as before.
      if (std::optional<std::string> complaint = jpeg_complaint(bytes)) {
        SELVO_TRY(PixelBuffer decoded, read_pixels(image));
        pixels = std::make_shared<const PixelBuffer>(std::move(decoded));
        damage = utils::SharedString(std::move(*complaint));
      } else {
        if (converted) (void)image.avg();
        deferred = std::make_shared<const DeferredPixels>(
            static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()),
            [data, format, orientation] { return decode_deferred(data, format, orientation.value_or(1)); });
      }
    } else {
      SELVO_TRY(PixelBuffer decoded, read_pixels(image));
      pixels = std::make_shared<const PixelBuffer>(std::move(decoded));
    }

    std::optional<double> density;
    if (std::optional<double> from_exif = exif ? raster_detail::exif_density(*exif) : std::nullopt) {
      density = from_exif;
    } else if (std::optional<double> from_jfif = raster_detail::jfif_density(bytes)) {
      density = from_jfif;
    } else {
      density = raster_detail::png_density(bytes);
    }
    return RasterImageInner{data,           RasterFormat{format}, std::move(pixels), std::move(deferred),
                            orientation,    std::move(icc),       positive(density), std::move(damage)};
  } catch (const vips::VError& error) {
    return unexpected(utils::SharedString("failed to decode image (" + utils::vips_message(error) + ")"));
  }
}

// Images are decoded side by side (the pages of a document that holds many
// photographs are laid out at once); a decode that fails is made again with
// the library alone, so that the error text it reports is its own and not
// mixed with another's.
utils::MessageResult<RasterImageInner> decode_exchange(const Bytes& data, ExchangeFormat format,
                                                       const std::optional<Bytes>& passed_icc) {
  if (!utils::ensure_vips()) {
    return unexpected(utils::SharedString("failed to decode image (the decoder could not start)"));
  }
  {
    const auto shared = utils::vips_shared();
    utils::MessageResult<RasterImageInner> decoded = decode_exchange_held(data, format, passed_icc);
    if (decoded) return decoded;
  }
  const auto alone = utils::vips_alone();
  vips_error_clear();
  return decode_exchange_held(data, format, passed_icc);
}

Result decode(const Bytes& data, const RasterFormat& format, const std::optional<Bytes>& icc) {
  SELVO_TRY(auto inner, std::visit(
      [&](const auto& kind) -> utils::MessageResult<RasterImageInner> {
        if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, PixelFormat>) {
          return decode_pixels(data, kind, icc);
        } else {
          return decode_exchange(data, kind, icc);
        }
      },
      format.v));
  return RasterImage::from_inner(std::make_shared<const RasterImageInner>(std::move(inner)));
}

void hash_identity(utils::StableHasher& hasher, const Bytes& data, const RasterFormat& format,
                   const std::optional<Bytes>& icc) {
  utils::hash_into(hasher, data.hash());
  hash_into(hasher, format);
  hasher.write_usize(icc.has_value() ? 1 : 0);
  if (icc) utils::hash_into(hasher, icc->hash());
}

// Deferred pixels count nothing: most are never made.
std::size_t held_bytes(const Result& result) {
  if (!result) return result.error().size();
  const std::shared_ptr<const PixelBuffer>& pixels = result->inner().pixels;
  return pixels ? pixels->samples.size() : 0;
}

}  // namespace

const PixelBuffer& DeferredPixels::get() const {
  std::call_once(once_, [this] {
    pixels_ = decode_();
    decode_ = nullptr;
  });
  return pixels_;
}

bool RasterImage::embeds_file() const {
  const auto* exchange = std::get_if<ExchangeFormat>(&inner_->format.v);
  return exchange != nullptr && *exchange == ExchangeFormat::Jpg && !inner_->damage;
}

RasterImage RasterImage::from_inner(std::shared_ptr<const RasterImageInner> inner) {
  return RasterImage(std::move(inner));
}

utils::MessageResult<RasterImage> RasterImage::new_impl(const Bytes& data, const RasterFormat& format,
                                                        const std::optional<Bytes>& icc) {
  const auto timing = utils::TimingScope::create("load raster image");
  static auto& cache = *new utils::MemoCache<Result>(&held_bytes);
  utils::StableHasher hasher;
  hash_identity(hasher, data, format, icc);
  return cache.call(hasher.finish128(), [&] { return decode(data, format, icc); });
}

bool operator==(const RasterImage& a, const RasterImage& b) {
  if (a.inner_ == b.inner_) return true;
  return a.inner_->format == b.inner_->format && a.inner_->icc == b.inner_->icc && a.inner_->data == b.inner_->data;
}

void hash_into(utils::StableHasher& hasher, const RasterImage& image) {
  hash_identity(hasher, image.inner_->data, image.inner_->format, image.inner_->icc);
}

}  // namespace selvo::library::visualize
