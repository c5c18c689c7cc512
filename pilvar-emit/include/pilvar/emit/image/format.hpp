#pragma once
// Which of the image formats the program reads a file holds, from its first
// bytes alone.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pilvar::emit::image {

enum class ImageFileFormat : std::uint8_t { Png, Jpeg, Gif, WebP, Svg, Bmp, Tiff };

// The lower-case short name of a format ("png", "jpeg", ...).
std::string_view format_name(ImageFileFormat format);

namespace format {

// The format of a file from its signature, or, failing every signature, an
// SVG when "<svg" stands early in a text that begins with "<". Reads at most
// the first 4,096 bytes.
std::optional<ImageFileFormat> sniff(std::span<const std::uint8_t> bytes);

}  // namespace format
}  // namespace pilvar::emit::image
