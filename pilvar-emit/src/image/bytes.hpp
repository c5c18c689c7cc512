#pragma once
// Bounds-checked reads of fixed-size integers from outside bytes. Every read
// names its offset and gives none when the field does not lie wholly inside.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pilvar::emit::image::detail {

using Bytes = std::span<const std::uint8_t>;

inline bool has(Bytes b, std::uint64_t at, std::uint64_t len) {
  return at <= b.size() && len <= b.size() - at;
}

inline std::optional<std::uint16_t> be16(Bytes b, std::uint64_t at) {
  if (!has(b, at, 2)) return std::nullopt;
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

inline std::optional<std::uint32_t> be32(Bytes b, std::uint64_t at) {
  if (!has(b, at, 4)) return std::nullopt;
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

inline std::optional<std::uint16_t> le16(Bytes b, std::uint64_t at) {
  if (!has(b, at, 2)) return std::nullopt;
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline std::optional<std::uint32_t> le32(Bytes b, std::uint64_t at) {
  if (!has(b, at, 4)) return std::nullopt;
  return b[at] | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// True when the bytes at `at` are exactly `tag`.
inline bool equals(Bytes b, std::uint64_t at, std::string_view tag) {
  if (!has(b, at, tag.size())) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
  }
  return true;
}

// The bytes [at, at + len), or none when they run past the end.
inline std::optional<Bytes> slice(Bytes b, std::uint64_t at, std::uint64_t len) {
  if (!has(b, at, len)) return std::nullopt;
  return b.subspan(at, len);
}

// A marker segment of a JPEG stream: its marker, the offset of its 0xFF
// byte and its declared length (which counts the two length bytes).
struct JpegSegment {
  std::uint8_t marker = 0;
  std::uint64_t at = 0;
  std::uint16_t length = 0;
};

// Walks the marker segments that precede the image data and gives the first
// one that `wanted` accepts. None when the stream breaks, ends, or
// reaches its scan or end marker first. Fill bytes and the markers without a
// length (TEM, SOI, RSTn) are stepped over.
template <class Wanted>
std::optional<JpegSegment> find_jpeg_segment(Bytes b, Wanted wanted) {
  std::uint64_t at = 2;
  while (has(b, at, 2)) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
    const std::optional<std::uint16_t> len = be16(b, at + 2);
    if (!len || *len < 2) return std::nullopt;
    const JpegSegment segment{marker, at, *len};
    if (wanted(segment)) return segment;
    at += 2 + std::uint64_t{*len};
  }
  return std::nullopt;
}

}  // namespace pilvar::emit::image::detail
