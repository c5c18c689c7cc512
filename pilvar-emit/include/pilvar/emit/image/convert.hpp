#pragma once
// Conversion of the image formats the typesetter cannot place (BMP, TIFF) to
// PNG, and the PNG encoder they and the clipboard paste share.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::emit::image::convert {

// The sample layouts a PNG is written in, 8 bits per sample.
enum class PixelLayout : std::uint8_t { Grey, GreyAlpha, Rgb, Rgba };

std::uint32_t samples_per_pixel(PixelLayout layout);

// Decoded pixels: rows top to bottom without gaps, samples in layout order.
struct Pixels {
  PixelLayout layout = PixelLayout::Rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> data;
};

// One converted picture.
struct Converted {
  std::optional<double> dpi;
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool reduced = false;  // 16-bit samples or CMYK were brought down to 8-bit data
};

// A PNG of the pixels with fast compression and adaptive row filters; no
// ancillary chunks. Fails when the data does not match the size.
selvo::utils::MessageResult<std::vector<std::uint8_t>> encode_png(const Pixels& pixels);

// A PNG of width × height RGBA pixels (straight alpha).
selvo::utils::MessageResult<std::vector<std::uint8_t>> encode_png_rgba(
    std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

selvo::utils::MessageResult<Converted> bmp_to_png(std::span<const std::uint8_t> bytes);

// One picture per page, in file order; all pages or an error.
selvo::utils::MessageResult<std::vector<Converted>> tiff_to_png(
    std::span<const std::uint8_t> bytes);

}  // namespace pilvar::emit::image::convert
