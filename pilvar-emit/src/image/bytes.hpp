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

}  // namespace pilvar::emit::image::detail
