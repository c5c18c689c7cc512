#include "selvo/library/visualize/color_maps.hpp"

#include <cstdint>

namespace selvo::library {
namespace {

// The float nearest to each byte / 255, with alpha 1, as `rgb` builds it
// from a hexadecimal string.
constexpr ProcessColor rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ProcessColor::rgb(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                           static_cast<float>(b) / 255.0f);
}

#include "visualize/color_maps.inc"

}  // namespace

std::span<const ColorMap> color_maps() { return kColorMaps; }

}  // namespace selvo::library
