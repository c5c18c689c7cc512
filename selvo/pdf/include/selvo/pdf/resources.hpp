#pragma once
// What content draws besides paths and glyphs: raster images (JPEG data
// passed through, other samples compressed on the thread pool), pages of
// other PDF files, and patterns (gradients laid out as shadings, tilings).
// These are shared values: one image drawn on many pages, or in many
// documents, is one object to each document and is encoded once.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/pdf/object.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/hash.hpp"

class QPDF;

namespace selvo::pdf {

enum class ImageSpace : std::uint8_t { Gray, Rgb, Cmyk };
std::uint32_t image_channels(ImageSpace space);

// Decoded samples that the writer compresses itself. Both answers are
// asked for once; the writer keeps the compressed result, not the source.
class RasterSource {
 public:
  RasterSource() = default;
  RasterSource(const RasterSource&) = delete;
  RasterSource& operator=(const RasterSource&) = delete;
  virtual ~RasterSource() = default;

  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  // Gray or RGB, 8 bits per sample.
  virtual ImageSpace space() const = 0;
  // Width times height bytes, or none for an opaque image.
  virtual const std::optional<std::vector<std::uint8_t>>& alpha_plane() = 0;
  // Width times height times channels bytes, rows from the top.
  virtual std::span<const std::uint8_t> pixels8() = 0;
  virtual std::optional<library::Bytes> icc() const = 0;
  virtual utils::Hash128 identity() const = 0;
  // The bytes the source keeps alive until it is encoded.
  virtual std::size_t held_bytes() const = 0;
};

// An image as the writer embeds it.
class ImageData final {
 public:
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ImageSpace space = ImageSpace::Rgb;
  bool interpolate = false;
  utils::Hash128 identity = 0;
  // A profile that fits the colour space, else none.
  std::optional<library::Bytes> icc;
  // DCT data handed over as it came; an Adobe CMYK JPEG stores its inks
  // inverted.
  std::optional<library::Bytes> jpeg;
  bool inverted = false;
  bool has_alpha = false;

  struct Encoded {
    std::string color;  // Flate-compressed samples
    std::optional<std::string> alpha;
  };
  // The compressed samples of a decoded image: computed once, by the pool
  // job or by the first caller that needs them (who then waits for it).
  const Encoded& encoded() const;

 private:
  friend std::shared_ptr<const ImageData> image_from_source(std::shared_ptr<RasterSource> source, bool interpolate);
  mutable std::once_flag once_;
  mutable std::shared_ptr<RasterSource> source_;
  mutable Encoded encoded_;
};
using WriterImage = std::shared_ptr<const ImageData>;

// A JPEG file as an image, or the reason it cannot be one.
utils::MessageResult<WriterImage> image_from_jpeg(library::Bytes data, std::optional<library::Bytes> icc,
                                                          bool interpolate);
// Takes the size, colour space, alpha plane and profile now and schedules
// the compression on the thread pool; never fails.
WriterImage image_from_source(std::shared_ptr<RasterSource> source, bool interpolate);

// Decoded images waiting for compression may hold at most this many bytes
// together; past it, an image is compressed on the calling thread.
inline constexpr std::size_t kMaxPendingImageBytes = 256u * 1024 * 1024;

// What the header of a JPEG file says; exposed for its tests and fuzzing.
struct JpegInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t components = 0;
  bool adobe = false;  // an Adobe marker: CMYK inks stored inverted
};
utils::MessageResult<JpegInfo> read_jpeg_header(std::span<const std::uint8_t> data);

// Whether the ICC profile's header declares the colour space.
bool icc_fits(std::span<const std::uint8_t> profile, ImageSpace space);

// ---- Pages of other PDF files ---------------------------------------------------

// A PDF file opened by the reader, placed page by page as forms.
struct EmbeddedPdf {
  library::Bytes bytes;
  std::shared_ptr<QPDF> reader;
};
using WriterPdf = std::shared_ptr<const EmbeddedPdf>;

// ---- Patterns -------------------------------------------------------------------

using Matrix = std::array<float, 6>;

struct GradientColor {
  // Components 0 to 1 in the gradient's space (1, 3 or 4 of them).
  std::array<float, 4> c{};
};

struct WriterGradient {
  enum class Kind : std::uint8_t { Linear, Radial, Angular };
  Kind kind = Kind::Linear;
  // Linear: x1 y1 x2 y2; radial: fx fy fr cx cy cr (unit square);
  // angular: cx cy (points), start and end angle (degrees).
  std::array<float, 6> coords{};
  Matrix transform{1, 0, 0, 1, 0, 0};
  ImageSpace space = ImageSpace::Rgb;
  struct Stop {
    float offset = 0;
    GradientColor color;
    float opacity = 1;
  };
  std::vector<Stop> stops;
  bool anti_alias = true;

  bool has_opacity() const {
    for (const Stop& stop : stops) {
      if (stop.opacity < 1) return true;
    }
    return false;
  }
};

// A tiling's cell: finished content with the resources it uses.
struct WriterTiling {
  std::string content;
  Dict resources;
  Matrix transform{1, 0, 0, 1, 0, 0};
  float step_x = 0;
  float step_y = 0;
  float width = 0;
  float height = 0;
};

// A paint laid out by a pattern: the pattern's matrix is the gradient's or
// tiling's transform applied in the current coordinate space of the
// content drawing with it.
struct PatternPaint {
  std::shared_ptr<const WriterGradient> gradient;
  std::shared_ptr<const WriterTiling> tiling;
  friend bool operator==(const PatternPaint& a, const PatternPaint& b) {
    return a.gradient == b.gradient && a.tiling == b.tiling;
  }
};

}  // namespace selvo::pdf
