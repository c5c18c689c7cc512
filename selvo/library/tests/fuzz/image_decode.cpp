// Raster image decoding of untrusted bytes. The first byte chooses the
// format: one of the exchange formats, or raw pixels whose encoding and
// size come from the next five bytes; the rest is the data.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "selvo/library/visualize/raster_image.hpp"
#include "selvo/utils/memo.hpp"

using namespace selvo::library;
using namespace selvo::library::visualize;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0] % 5;
  RasterFormat format{ExchangeFormat::Png};
  std::size_t skip = 1;
  if (choice < 4) {
    format = RasterFormat{static_cast<ExchangeFormat>(choice)};
  } else {
    if (size < 6) return 0;
    // Small sizes, so that a raw buffer can match them.
    format = RasterFormat{PixelFormat{static_cast<PixelEncoding>(data[1] % 4), std::uint32_t{data[2]} << 8 | data[3],
                                      std::uint32_t{data[4]} << 8 | data[5]}};
    skip = 6;
  }
  const Bytes bytes = Bytes::copy_from({data + skip, size - skip});
  auto image = RasterImage::new_impl(bytes, format, std::nullopt);
  if (image) {
    const PixelBuffer& pixels = image->pixels();
    if (pixels.width == 0 || pixels.height == 0) std::abort();
    if (pixels.samples.size() != std::size_t{pixels.width} * pixels.height * pixels.bytes_per_pixel()) std::abort();
    if (image->dpi() && !(std::isfinite(*image->dpi()) && *image->dpi() > 0)) std::abort();
  } else if (image.error().empty()) {
    std::abort();
  }
  // Every input stands alone: nothing stays cached between them.
  selvo::utils::evict(0);
  return 0;
}
