/*
 * Recognises an image format from its leading bytes and gives each format a short lower-case name.
 * The binary signatures are tried first, in order, and the first match wins; whatever is left is
 * treated as text and searched for an svg tag. A match says only how the file begins, not that the
 * rest of it decodes.
 */
#include "pilvar/emit/image/format.hpp"

#include <algorithm>

#include "bytes.hpp"
#include "utf8_text.hpp"

namespace pilvar::emit::image {

std::string_view format_name(ImageFileFormat format) {
  switch (format) {
    case ImageFileFormat::Png: return "png";
    case ImageFileFormat::Jpeg: return "jpeg";
    case ImageFileFormat::Gif: return "gif";
    case ImageFileFormat::WebP: return "webp";
    case ImageFileFormat::Svg: return "svg";
    case ImageFileFormat::Bmp: return "bmp";
    case ImageFileFormat::Tiff: return "tiff";
  }
  return "";
}

namespace format {

using detail::equals;

std::optional<ImageFileFormat> sniff(std::span<const std::uint8_t> bytes) {
  if (equals(bytes, 0, "\x89PNG\r\n\x1a\n")) return ImageFileFormat::Png;
  if (equals(bytes, 0, "\xFF\xD8\xFF")) return ImageFileFormat::Jpeg;
  if (equals(bytes, 0, "GIF87a") || equals(bytes, 0, "GIF89a")) return ImageFileFormat::Gif;
  // RIFF is a container that other kinds of file share, so the form type at offset 8 has to match
  // too; the four bytes between are a size.
  if (bytes.size() >= 12 && equals(bytes, 0, "RIFF") && equals(bytes, 8, "WEBP")) {
    return ImageFileFormat::WebP;
  }
  if (bytes.size() >= 26 && equals(bytes, 0, "BM")) return ImageFileFormat::Bmp;
  // The length is given because the signature holds a zero byte, where a plain literal would end.
  if (equals(bytes, 0, std::string_view("II\x2A\x00", 4)) ||
      equals(bytes, 0, std::string_view("MM\x00\x2A", 4))) {
    return ImageFileFormat::Tiff;
  }

  // An SVG is text; a character cut at the end of the window does no harm.
  std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                        std::min<std::size_t>(bytes.size(), 4096));
  head = head.substr(0, selvo::utils::utf8::valid_prefix(head));
  head = detail::skip_white_space(detail::skip_bom(head));
  if (!head.starts_with('<')) return std::nullopt;
  // The tag may follow an XML declaration or a comment, but must lie within the 4096-byte window.
  if (head.find("<svg") == std::string_view::npos) return std::nullopt;
  return ImageFileFormat::Svg;
}

}  // namespace format
}  // namespace pilvar::emit::image
