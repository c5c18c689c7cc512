#pragma once
// Facts about an image file read from its bytes: its size as shown, its
// orientation and resolution, whether a GIF moves, and an SVG's size and
// outside references. Pure functions; none keeps a reference to the bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "pilvar/emit/image/format.hpp"

namespace pilvar::emit::image::info {

struct SvgInfo {
  std::optional<std::pair<double, double>> size;  // CSS pixels (1/96 in)
  bool external_refs = false;
};

// Width and height in pixels once the EXIF orientation is applied, from the
// file header without decoding; none when unreadable, 0, or 2^32 or more.
std::optional<std::pair<double, double>> shown_px(std::span<const std::uint8_t> bytes,
                                                  ImageFileFormat format);

// The EXIF orientation, 1 to 8; 1 wherever it cannot be read.
std::uint32_t exif_orientation(std::span<const std::uint8_t> bytes);

// Dots per inch from EXIF, else a JFIF header, else a PNG pHYs chunk.
std::optional<double> dpi(std::span<const std::uint8_t> bytes);

// True when a GIF's first two frames both decode without error.
bool is_animated_gif(std::span<const std::uint8_t> bytes);

// None when the bytes are not UTF-8 or not well-formed XML.
std::optional<SvgInfo> svg_info(std::span<const std::uint8_t> bytes);

// An SVG length ("12pt", "2in", "40") in pixels; none for relative units.
std::optional<double> svg_length(std::string_view text);

// The numbers of a viewBox value, one at a time: pieces between white space
// and commas that read as decimal numbers; the others are passed over.
class ViewBoxNumbers final {
 public:
  explicit ViewBoxNumbers(std::string_view text) : rest_(text) {}
  std::optional<double> next();

 private:
  std::string_view rest_;
};

inline ViewBoxNumbers view_box_numbers(std::string_view text) { return ViewBoxNumbers(text); }

}  // namespace pilvar::emit::image::info
