#pragma once
// Images made for tests and benchmarks: smooth "photographs" of generated
// pixels, encoded as JPEG or PNG by the image library, decoded back into
// the typesetter's raster images.

#include <vips/vips8>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "selvo/library/visualize/image.hpp"
#include "selvo/library/visualize/raster_image.hpp"
#include "selvo/utils/vips_session.hpp"

namespace selvo::pdf::testing {

// Rows of `bands` bytes per pixel: gradients and rings that vary with the
// seed, with a soft alpha edge when there are 2 or 4 bands.
inline std::vector<std::uint8_t> photo_samples(int width, int height, int bands, std::uint32_t seed) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * bands);
  const double phase = (seed % 97) / 15.0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = x - width / 2.0, dy = y - height / 2.0;
      const double ring = std::sin(std::sqrt(dx * dx + dy * dy) / 9.0 + phase);
      std::uint8_t* px = &out[(static_cast<std::size_t>(y) * width + x) * bands];
      const int colours = bands == 2 || bands == 4 ? bands - 1 : bands;
      for (int c = 0; c < colours; ++c) {
        const double v = 127.5 + 60 * ring + 60 * std::sin((x * (c + 1) + y * (3 - c)) / 37.0 + phase);
        px[c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
      if (colours != bands) px[bands - 1] = static_cast<std::uint8_t>(std::clamp(255 - x * 255.0 / width, 0.0, 255.0));
    }
  }
  return out;
}

// The samples encoded in the format (".jpg" or ".png").
inline library::Bytes encode_image(const std::vector<std::uint8_t>& samples, int width, int height, int bands,
                                   const char* suffix, VipsBandFormat format = VIPS_FORMAT_UCHAR) {
  if (!utils::ensure_vips()) std::abort();
  const auto lock = utils::vips_shared();
  vips::VImage image(
      vips_image_new_from_memory_copy(samples.data(), samples.size(), width, height, bands, format), vips::STEAL);
  if (format == VIPS_FORMAT_USHORT) image = image.copy(vips::VImage::option()->set("interpretation", bands <= 2 ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16));
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(suffix, &buffer, &size);
  library::Bytes out = library::Bytes::copy_from({static_cast<const std::uint8_t*>(buffer), size});
  g_free(buffer);
  return out;
}

inline library::visualize::RasterImage decode_raster(const library::Bytes& data, library::visualize::ExchangeFormat format) {
  auto made = library::visualize::RasterImage::new_impl(data, library::visualize::RasterFormat{format}, std::nullopt);
  if (!made) std::abort();
  return *made;
}

inline library::visualize::Image raster_image(const library::visualize::RasterImage& raster,
                                              library::Smart<library::ImageScaling> scaling = {}) {
  return library::visualize::Image::new_impl(raster, std::nullopt, scaling);
}

}  // namespace selvo::pdf::testing
