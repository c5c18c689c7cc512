#pragma once
// A decoded raster image: the bytes it was made from with their format, the
// pixels after the EXIF orientation, the ICC profile in force and the pixel
// density. Shared and never changed once made (pixels decoded on request are
// made once, on the first).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/visualize/image_format.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::library::visualize {

// Bounds on what one decode may take; past either the decode fails with
// "file is too large" before the pixels are allocated.
inline constexpr std::uint64_t kMaxDecodeBytes = 512ull * 1024 * 1024;
// Pixels of one decoded image (width times height): a 16-bit RGBA image
// of this size fills the byte budget above.
inline constexpr std::uint64_t kMaxDecodedPixels = 1ull << 26;

enum class PixelColor : std::uint8_t { Luma, LumaA, Rgb, Rgba };
enum class SampleDepth : std::uint8_t { U8, U16, F32 };

std::uint32_t channel_count(PixelColor color);
std::uint32_t sample_size(SampleDepth depth);

// Rows from the top, pixels left to right, channels interleaved; 16-bit and
// float samples in the machine's byte order.
struct PixelBuffer {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelColor color = PixelColor::Rgb;
  SampleDepth depth = SampleDepth::U8;
  std::vector<std::uint8_t> samples;

  std::size_t bytes_per_pixel() const { return channel_count(color) * sample_size(depth); }
};

// Pixels made on first request, for an image whose file was checked whole
// but whose bytes are usually written as they are (a JPEG), so that most
// never need them; the size is known from the start.
class DeferredPixels final {
 public:
  DeferredPixels(std::uint32_t width, std::uint32_t height, std::function<PixelBuffer()> decode)
      : width_(width), height_(height), decode_(std::move(decode)) {}

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const PixelBuffer& get() const;

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  mutable std::once_flag once_;
  mutable std::function<PixelBuffer()> decode_;
  mutable PixelBuffer pixels_;
};

struct RasterImageInner {
  Bytes data;
  RasterFormat format;
  // One of the two: the pixels, or how to make them.
  std::shared_ptr<const PixelBuffer> pixels;
  std::shared_ptr<const DeferredPixels> deferred;
  std::optional<std::uint32_t> exif_orientation;
  std::optional<Bytes> icc;
  // Dots per inch; positive and finite when present.
  std::optional<double> dpi;
  // The decoder's complaint about a JPEG that it read only with damage (its
  // data cut short or corrupt). Such a file is not written as its own bytes,
  // which a reader would trip over too; its pixels are decoded and kept.
  std::optional<utils::SharedString> damage;
};

class RasterImage final {
 public:
  // Decodes the data (memoised by the hashes of data, format and profile).
  // A passed profile replaces the file's own. The error is the message to
  // report at the image.
  static utils::MessageResult<RasterImage> new_impl(const Bytes& data, const RasterFormat& format,
                                                            const std::optional<Bytes>& icc);

  // Wraps a finished record (the decoder's result).
  static RasterImage from_inner(std::shared_ptr<const RasterImageInner> inner);

  const RasterImageInner& inner() const { return *inner_; }
  // Decodes deferred pixels on the first call.
  const PixelBuffer& pixels() const { return inner_->pixels ? *inner_->pixels : inner_->deferred->get(); }
  std::uint32_t width() const { return inner_->pixels ? inner_->pixels->width : inner_->deferred->width(); }
  std::uint32_t height() const { return inner_->pixels ? inner_->pixels->height : inner_->deferred->height(); }
  const RasterFormat& format() const { return inner_->format; }
  const std::optional<Bytes>& icc() const { return inner_->icc; }
  std::optional<double> dpi() const { return inner_->dpi; }
  const std::optional<utils::SharedString>& damage() const { return inner_->damage; }
  // Whether the file is written as its own bytes: a JPEG that decoded
  // without complaint.
  bool embeds_file() const;
  std::optional<std::uint32_t> exif_orientation() const { return inner_->exif_orientation; }

  // The same decoded image (one shared record), or equal data, format and
  // profile.
  friend bool operator==(const RasterImage& a, const RasterImage& b);
  friend void hash_into(utils::StableHasher& hasher, const RasterImage& image);

 private:
  explicit RasterImage(std::shared_ptr<const RasterImageInner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<const RasterImageInner> inner_;
};

// What the density rule and the orientation read of a file's metadata,
// exposed for their tests.
namespace raster_detail {

struct ExifFields {
  std::optional<std::uint32_t> orientation;
  std::optional<double> x_resolution;
  std::optional<double> y_resolution;
  // 2 inches (the default), 3 centimetres; other values as given.
  std::optional<std::uint32_t> resolution_unit;
};

// Reads the primary directory of EXIF metadata (with or without the
// "Exif\0\0" header); none when it cannot be read.
std::optional<ExifFields> read_exif(std::span<const std::uint8_t> exif);
// The density of a JFIF header at the start of a JPEG file, in dots per
// inch, when its units apply.
std::optional<double> jfif_density(std::span<const std::uint8_t> data);
// The density of a PNG file's pHYs chunk before its image data, when its
// unit is the metre.
std::optional<double> png_density(std::span<const std::uint8_t> data);
// The density from EXIF resolution fields: the larger of those present, in
// dots per inch (per-centimetre values converted).
std::optional<double> exif_density(const ExifFields& fields);

}  // namespace raster_detail

}  // namespace selvo::library::visualize
