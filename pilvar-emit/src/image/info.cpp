// Header probes, EXIF orientation and resolution. Each reads only the
// fields it needs and checks every offset against the bytes it was given.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bytes.hpp"
#include "pilvar/emit/image/info.hpp"
#include "tiff_ifd.hpp"

namespace pilvar::emit::image::info {

using detail::be16;
using detail::be32;
using detail::Bytes;
using detail::equals;
using detail::has;
using detail::JpegSegment;
using detail::le16;
using detail::le32;

namespace {

using Size = std::pair<std::uint64_t, std::uint64_t>;

std::optional<Size> png_size(Bytes b) {
  // The IHDR chunk comes first and is read whole (13 bytes of data).
  if (!equals(b, 12, "IHDR") || !has(b, 16, 13)) return std::nullopt;
  // The check above covers bytes 16 to 28, so both reads have a value to dereference.
  return Size{*be32(b, 16), *be32(b, 20)};
}

// Start-of-frame markers lie between C0 and CF. C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic conditioning) share the range but carry no picture size.
bool is_jpeg_frame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
         marker != 0xCC;
}

std::optional<Size> jpeg_size(Bytes b) {
  const std::optional<JpegSegment> frame =
      detail::find_jpeg_segment(b, [](const JpegSegment& s) { return is_jpeg_frame(s.marker); });
  if (!frame) return std::nullopt;
  // The frame header stores the height before the width, while Size takes the width first.
  const std::optional<std::uint16_t> h = be16(b, frame->at + 5);
  const std::optional<std::uint16_t> w = be16(b, frame->at + 7);
  // Seven bytes are the length field (2), the sample precision (1) and the two sides (4); in a
  // shorter segment the sides would be read from whatever follows it.
  if (!h || !w || frame->length < 7) return std::nullopt;
  return Size{*w, *h};
}

std::optional<Size> gif_size(Bytes b) {
  const std::optional<std::uint16_t> w = le16(b, 6);
  const std::optional<std::uint16_t> h = le16(b, 8);
  if (!w || !h) return std::nullopt;
  return Size{*w, *h};
}

std::optional<std::uint32_t> le24(Bytes b, std::uint64_t at) {
  if (!has(b, at, 3)) return std::nullopt;
  // The upper bytes are widened before the shift. Bytes 7F 07 00 give 0x77F, which is 1919; the
  // VP8X branch adds one and gets 1920.
  return b[at] | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16;
}

std::optional<Size> webp_size(Bytes b) {
  if (equals(b, 12, "VP8 ")) {
    // Frame tag (3 bytes), start code, then 14-bit width and height.
    if (!equals(b, 23, "\x9D\x01\x2A")) return std::nullopt;
    const std::optional<std::uint16_t> w = le16(b, 26);
    const std::optional<std::uint16_t> h = le16(b, 28);
    if (!w || !h) return std::nullopt;
    // The top two bits of each field are a scaling hint, not part of the size.
    return Size{*w & 0x3FFFu, *h & 0x3FFFu};
  }
  if (equals(b, 12, "VP8L")) {
    if (!has(b, 20, 5) || b[20] != 0x2F) return std::nullopt;
    // The lossless header packs width minus one in the low 14 bits and height minus one in the
    // next 14, so a side runs from 1 to 16384 and is never zero.
    const std::uint32_t bits = *le32(b, 21);
    return Size{(bits & 0x3FFFu) + 1, ((bits >> 14) & 0x3FFFu) + 1};
  }
  if (equals(b, 12, "VP8X")) {
    const std::optional<std::uint32_t> w = le24(b, 24);
    const std::optional<std::uint32_t> h = le24(b, 27);
    if (!w || !h) return std::nullopt;
    return Size{std::uint64_t{*w} + 1, std::uint64_t{*h} + 1};
  }
  return std::nullopt;
}

std::optional<Size> bmp_size(Bytes b) {
  const std::optional<std::uint32_t> header = le32(b, 14);
  if (!header) return std::nullopt;
  if (*header == 12) {  // the old core header: unsigned 16-bit sides
    const std::optional<std::uint16_t> w = le16(b, 18);
    const std::optional<std::uint16_t> h = le16(b, 20);
    if (!w || !h) return std::nullopt;
    return Size{*w, *h};
  }
  // The longer headers hold 32-bit sides, which end 12 bytes into the header; a size below 16 that
  // is not 12 fits neither layout.
  if (*header < 16) return std::nullopt;
  const std::optional<std::uint32_t> w = le32(b, 18);
  const std::optional<std::uint32_t> h = le32(b, 22);
  if (!w || !h) return std::nullopt;
  const auto sw = static_cast<std::int32_t>(*w);
  // The height is widened to 64 bits before its sign is dropped, because -2147483648 has no
  // positive counterpart in 32 bits.
  const auto sh = static_cast<std::int32_t>(*h);
  if (sw < 0) return std::nullopt;
  // A negative height marks rows stored top-down.
  return Size{static_cast<std::uint64_t>(sw), static_cast<std::uint64_t>(std::abs(std::int64_t{sh}))};
}

std::optional<Size> tiff_size(Bytes b) {
  const std::optional<detail::TiffReader> tiff = detail::TiffReader::open(b);
  if (!tiff) return std::nullopt;
  const std::optional<detail::Ifd> ifd = tiff->read_ifd(tiff->first_ifd());
  if (!ifd) return std::nullopt;
  // Tags 256 and 257 are the TIFF width and height. They are taken from the first directory, so a
  // file of several pages reports its first one.
  const detail::TiffField* w = ifd->find(256);
  const detail::TiffField* h = ifd->find(257);
  if (!w || !h) return std::nullopt;
  const std::optional<std::uint32_t> wv = tiff->first_unsigned(*w);
  const std::optional<std::uint32_t> hv = tiff->first_unsigned(*h);
  if (!wv || !hv) return std::nullopt;
  return Size{*wv, *hv};
}

std::optional<Size> header_size(Bytes b, ImageFileFormat format) {
  switch (format) {
    case ImageFileFormat::Png: return png_size(b);
    case ImageFileFormat::Jpeg: return jpeg_size(b);
    case ImageFileFormat::Gif: return gif_size(b);
    case ImageFileFormat::WebP: return webp_size(b);
    case ImageFileFormat::Bmp: return bmp_size(b);
    case ImageFileFormat::Tiff: return tiff_size(b);
    case ImageFileFormat::Svg: return std::nullopt;
  }
  return std::nullopt;
}

// A parsed EXIF block: fields are looked up in the directory, and their values are then fetched
// through the reader.
struct Exif {
  detail::TiffReader tiff;
  detail::Ifd ifd0;
};

// Any step that fails gives nullopt, so callers treat damaged EXIF data just like a file that has
// none.
std::optional<Exif> read_exif(Bytes file) {
  const std::optional<Bytes> block = detail::find_exif(file);
  if (!block) return std::nullopt;
  std::optional<detail::TiffReader> tiff = detail::TiffReader::open(*block);
  if (!tiff) return std::nullopt;
  std::optional<detail::Ifd> ifd0 = tiff->read_ifd(tiff->first_ifd());
  if (!ifd0) return std::nullopt;
  return Exif{*tiff, std::move(*ifd0)};
}

// Turns zero, negative, infinite and NaN resolutions into no answer, so callers can divide by the
// result.
std::optional<double> positive(double v) {
  if (std::isfinite(v) && v > 0) return v;
  return std::nullopt;
}

std::optional<double> jfif_dpi(Bytes b) {
  // Only an APP0 segment directly after the start marker counts. Eighteen bytes reach to the end
  // of the second density, which makes the reads below valid.
  if (b.size() < 18 || !equals(b, 0, "\xFF\xD8\xFF\xE0")) return std::nullopt;
  if (b[4] != 0 || b[5] < 16) return std::nullopt;
  if (!equals(b, 6, std::string_view("JFIF\0", 5)) || b[11] != 1) return std::nullopt;
  const double d = std::max(*be16(b, 14), *be16(b, 16));
  if (b[13] == 1) return positive(d);
  // Unit 2 is dots per centimetre: 118 becomes 299.72 dpi. Any unit other than 1 and 2 gives no
  // resolution.
  if (b[13] == 2) return positive(d * 2.54);
  return std::nullopt;
}

// nullopt: no pHYs before the image data; a value: the answer, maybe none.
std::optional<std::optional<double>> png_dpi(Bytes b) {
  // Chunks start after the 8-byte signature. Each has a length, a type, its data and a CRC, hence
  // the step of len + 12: a 13-byte IHDR leads from 8 to 33.
  std::uint64_t at = 8;
  while (has(b, at, 8)) {
    const std::uint64_t len = *be32(b, at);
    if (equals(b, at + 4, "IDAT")) return std::nullopt;
    if (equals(b, at + 4, "pHYs") && len == 9) {
      // The unit byte follows the two 4-byte densities. A unit other than the metre ends the
      // search with an empty answer, which differs from the nullopt for a missing chunk.
      if (!has(b, at + 16, 1) || b[at + 16] != 1) return std::optional<double>{};
      const double d = std::max(*be32(b, at + 8), *be32(b, at + 12));
      // Pixels per metre become pixels per inch: 11811 gives 299.9994.
      return positive(d * 0.0254);
    }
    at += len + 12;  // cannot overflow: len < 2^32
  }
  return std::nullopt;
}

}  // namespace

// Gives the size as a viewer sees it, after the EXIF turn. For SVG, nullopt can mean an unreadable
// file or a readable one that states no size.
std::optional<std::pair<double, double>> shown_px(std::span<const std::uint8_t> bytes,
                                                  ImageFileFormat format) {
  if (format == ImageFileFormat::Svg) {
    const std::optional<SvgInfo> svg = svg_info(bytes);
    if (!svg) return std::nullopt;
    return svg->size;
  }
  const std::optional<Size> size = header_size(bytes, format);
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
  if (!size || size->first == 0 || size->second == 0 || size->first >= kLimit ||
      size->second >= kLimit) {
    return std::nullopt;
  }
  auto [w, h] = *size;
  // Orientations 5 to 8 include a quarter turn, so 4000 × 3000 stored pixels are shown as 3000 ×
  // 4000.
  if (exif_orientation(bytes) >= 5) std::swap(w, h);
  return std::pair{static_cast<double>(w), static_cast<double>(h)};
}

// A missing, unreadable or out-of-range value falls back to 1, which leaves the pixels as stored.
std::uint32_t exif_orientation(std::span<const std::uint8_t> bytes) {
  const std::optional<Exif> exif = read_exif(bytes);
  if (!exif) return 1;
  const detail::TiffField* field = exif->ifd0.find(274);
  if (!field) return 1;
  const std::optional<std::uint32_t> v = exif->tiff.first_unsigned(*field);
  if (!v || *v < 1 || *v > 8) return 1;
  return *v;
}

// EXIF is asked first, then JFIF, then pHYs. Once EXIF yields either axis it decides alone, even
// when the value turns out unusable and the result is nullopt.
std::optional<double> dpi(std::span<const std::uint8_t> bytes) {
  if (const std::optional<Exif> exif = read_exif(bytes)) {
    std::optional<double> x;
    std::optional<double> y;
    if (const detail::TiffField* f = exif->ifd0.find(282)) x = exif->tiff.first_rational(*f);
    if (const detail::TiffField* f = exif->ifd0.find(283)) y = exif->tiff.first_rational(*f);
    if (x || y) {
      // fmax passes over a NaN side (0/0) in favour of the other.
      const double d = x && y ? std::fmax(*x, *y) : x ? *x : *y;
      return positive(d);
    }
  }
  if (const std::optional<double> d = jfif_dpi(bytes)) return d;
  if (const std::optional<std::optional<double>> d = png_dpi(bytes)) return *d;
  return std::nullopt;
}

}  // namespace pilvar::emit::image::info
