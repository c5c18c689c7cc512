#include "archival_images.hpp"

#include <vips/vips8>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "selvo/utils/vips_session.hpp"

namespace pilvar::render::archival_images {

namespace {

// The quality of a re-encoded picture: high, as it was already lossy once.
constexpr int kJpegQuality = 92;

// Whether the bytes begin as a JPEG whose frame has four components (the
// header is read, not the picture).
bool four_component_jpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return false;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (length < 2) return false;
    // Start of frame (not DHT, JPG or DAC, which share the range).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return at + 9 < bytes.size() && bytes[at + 9] == 4;
    }
    if (marker == 0xDA || marker == 0xD9) return false;
    at += 2 + length;
  }
  return false;
}

struct BlobRelease {
  void operator()(VipsBlob* blob) const { vips_area_unref(VIPS_AREA(blob)); }
};

std::optional<std::vector<std::uint8_t>> as_srgb(const std::vector<std::uint8_t>& bytes) {
  if (!selvo::utils::ensure_vips()) return std::nullopt;
  // No text of the library's is reported, so it is shared with other work.
  const auto shared = selvo::utils::vips_shared();
  vips_error_clear();
  try {
    const std::unique_ptr<VipsBlob, BlobRelease> blob(vips_blob_new(nullptr, bytes.data(), bytes.size()));
    vips::VImage image =
        vips::VImage::jpegload_buffer(blob.get(), vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
    if (image.bands() != 4 || image.interpretation() != VIPS_INTERPRETATION_CMYK) return std::nullopt;
    // A profile of its own makes the inks placeable: PDF/A takes it.
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0) return std::nullopt;
    // The colour manager reads the inks through its standard CMYK profile,
    // as the decoder shows such a picture anywhere else.
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    // Without a profile the samples are sRGB, the output intent's space.
    const std::unique_ptr<VipsBlob, BlobRelease> encoded(
        image.jpegsave_buffer(vips::VImage::option()->set("Q", kJpegQuality)->set("strip", true)));
    const auto* data = static_cast<const std::uint8_t*>(VIPS_AREA(encoded.get())->data);
    std::vector<std::uint8_t> out(data, data + VIPS_AREA(encoded.get())->length);
    return out;
  } catch (const vips::VError&) {
    vips_error_clear();
    return std::nullopt;
  }
}

}  // namespace

std::size_t convert_device_cmyk(std::vector<emit::VirtualFile>& files) {
  std::size_t converted = 0;
  for (emit::VirtualFile& file : files) {
    if (!file.bytes || !four_component_jpeg(*file.bytes)) continue;
    std::optional<std::vector<std::uint8_t>> srgb = as_srgb(*file.bytes);
    if (!srgb) continue;
    file.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*srgb));
    ++converted;
  }
  return converted;
}

}  // namespace pilvar::render::archival_images
