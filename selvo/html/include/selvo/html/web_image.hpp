#pragma once
// Images of a document in a form every web browser shows: the picture's own
// bytes where a browser reads them, PNG for raw pixels, SVG for vector
// pictures (PDF pages included), and as a data URL.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/visualize/image.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::html {

// The web formats; the raster codes equal those of the exchange formats.
enum class WebFormat : std::uint8_t { Png = 0, Jpeg = 1, Gif = 2, Webp = 3, Svg = 4 };

std::string_view mime_type(WebFormat format);

struct WebImage {
  library::Bytes data;
  WebFormat format = WebFormat::Png;

  // Memoised on the image. A PDF page that the PDF renderer cannot turn into
  // SVG gives the message saying so.
  static utils::MessageResult<WebImage> of(const library::visualize::Image& image);

  // "data:<mime>;base64,<data>", memoised on the web image.
  std::string to_base64_url() const;

  friend bool operator==(const WebImage& a, const WebImage& b) {
    return a.format == b.format && a.data == b.data;
  }
};

// The standard Base64 alphabet with "=" padding, no line breaks.
std::string base64(std::span<const std::uint8_t> bytes);
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);
// The length of the Base64 text of `size` bytes.
constexpr std::size_t base64_size(std::size_t size) { return (size + 2) / 3 * 4; }

}  // namespace selvo::html
