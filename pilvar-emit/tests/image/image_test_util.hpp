#pragma once
// Small builders and readers shared by the image tests.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::emit::image::testing {

using ByteVec = std::vector<std::uint8_t>;

inline ByteVec read_fixture(const std::string& name) {
  std::ifstream in(std::string(PILVAR_TEST_DATA) + "/image/" + name, std::ios::binary);
  return ByteVec{std::istreambuf_iterator<char>(in), {}};
}

inline ByteVec bytes(std::string_view s) { return ByteVec(s.begin(), s.end()); }

inline void append(ByteVec& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
inline void append(ByteVec& out, std::initializer_list<std::uint8_t> b) {
  out.insert(out.end(), b.begin(), b.end());
}
inline void be16(ByteVec& out, std::uint32_t v) { append(out, {std::uint8_t(v >> 8), std::uint8_t(v)}); }
inline void be32(ByteVec& out, std::uint32_t v) {
  append(out, {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// A PNG chunk with a zero CRC (the readers under test do not check it).
inline void png_chunk(ByteVec& out, std::string_view type, const ByteVec& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  append(out, type);
  out.insert(out.end(), data.begin(), data.end());
  be32(out, 0);
}

inline ByteVec png_head(std::uint32_t w, std::uint32_t h) {
  ByteVec out = bytes("\x89PNG\r\n\x1a\n");
  ByteVec ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  append(ihdr, {8, 6, 0, 0, 0});
  png_chunk(out, "IHDR", ihdr);
  return out;
}

// A big-endian EXIF block with the given IFD0 entries: (tag, type, count,
// value bytes); values longer than four bytes go after the directory.
struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  ByteVec value;
};

inline ByteVec exif_block(const std::vector<Entry>& entries) {
  ByteVec out = bytes(std::string_view("MM\x00\x2A\x00\x00\x00\x08", 8));
  be16(out, static_cast<std::uint32_t>(entries.size()));
  std::uint32_t extra_at = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  ByteVec extra;
  for (const Entry& e : entries) {
    be16(out, e.tag);
    be16(out, e.type);
    be32(out, e.count);
    if (e.value.size() <= 4) {
      ByteVec v = e.value;
      while (v.size() < 4) v.push_back(0);
      out.insert(out.end(), v.begin(), v.end());
    } else {
      be32(out, extra_at + static_cast<std::uint32_t>(extra.size()));
      extra.insert(extra.end(), e.value.begin(), e.value.end());
    }
  }
  be32(out, 0);
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

inline ByteVec rational(std::uint32_t n, std::uint32_t d) {
  ByteVec v;
  be32(v, n);
  be32(v, d);
  return v;
}

// A JPEG header: SOI, optional JFIF APP0, optional EXIF APP1, then a
// baseline frame header of the given size and EOI.
inline ByteVec jpeg(std::uint16_t w, std::uint16_t h, const ByteVec& jfif, const ByteVec& exif) {
  ByteVec out{0xFF, 0xD8};
  if (!jfif.empty()) {
    append(out, {0xFF, 0xE0});
    be16(out, static_cast<std::uint32_t>(jfif.size() + 2));
    out.insert(out.end(), jfif.begin(), jfif.end());
  }
  if (!exif.empty()) {
    append(out, {0xFF, 0xE1});
    be16(out, static_cast<std::uint32_t>(exif.size() + 8));
    append(out, std::string_view("Exif\0\0", 6));
    out.insert(out.end(), exif.begin(), exif.end());
  }
  append(out, {0xFF, 0xC0, 0x00, 0x11, 0x08});
  be16(out, h);
  be16(out, w);
  append(out, {0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9});
  return out;
}

// JFIF APP0 data: version 1.1, units, densities.
inline ByteVec jfif(std::uint8_t units, std::uint16_t x, std::uint16_t y) {
  ByteVec out = bytes(std::string_view("JFIF\0\x01\x01", 7));
  out.push_back(units);
  be16(out, x);
  be16(out, y);
  append(out, {0, 0});
  return out;
}

}  // namespace pilvar::emit::image::testing
