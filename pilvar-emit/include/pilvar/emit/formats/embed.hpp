#pragma once
// Images that arrive as data rather than as files of their own (data URIs,
// notebook outputs, pictures read out of a book): decoded, checked against
// what they claim to be, prepared, and registered as virtual files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/emit/formats/format_note.hpp"
#include "pilvar/emit/image/format.hpp"
#include "pilvar/emit/virtual_files.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::embed {

// The most image data accepted, and the most cleaned base64 text (the
// length whose decoding cannot be shorter than the data limit plus one).
inline constexpr std::uint64_t kMaxBytes = 67'108'864;
inline constexpr std::uint64_t kMaxBase64 = 89'478'487;

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Base64 text, borrowed, or bytes already in memory.
using EmbedSource = std::variant<std::string_view, SharedBytes>;

struct EmbeddedImage {
  std::vector<FormatNote> notes;  // at most one `DeclaredType`
  SharedBytes bytes;
  std::string_view ext;             // png, jpg, gif, webp or svg
  std::optional<PixelSize> size;    // absent for SVG
  image::ImageFileFormat format = image::ImageFileFormat::Png;
};

struct RegisteredImage {
  std::string path;
  std::vector<FormatNote> notes;
  std::optional<PixelSize> size;
  image::ImageFileFormat format = image::ImageFileFormat::Png;
};

// Removes tab, line feed, form feed, carriage return and space, then
// decodes with the standard alphabet or, failing that, the URL-safe one;
// padding is optional, stray bits in the last character are refused.
selvo::utils::Expected<std::vector<std::uint8_t>, FormatError> decode_base64(std::string_view text);

// The declared MIME type is used as given; a disagreement with the content
// adds a note but never stops the load. PDF data is refused.
selvo::utils::Expected<EmbeddedImage, FormatError> load_embedded(
    const EmbedSource& source, std::optional<std::string_view> declared);

// Loads and registers under `key`; nothing is registered on failure.
selvo::utils::Expected<RegisteredImage, FormatError> register_embedded(
    VirtualFiles& files, std::string key, const EmbedSource& source,
    std::optional<std::string_view> declared);

// The extension of the virtual file for a placed format; BMP and TIFF are
// placed as PNG.
std::string_view extension_of(image::ImageFileFormat format);

}  // namespace pilvar::emit::formats::embed
