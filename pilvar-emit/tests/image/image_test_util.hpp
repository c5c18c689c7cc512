/*
 * Builds small image files byte by byte in memory and reads finished PNG files back. The builders
 * add to the end of a vector in big-endian order through append, be16 and be32; png_head,
 * exif_block and jpeg put headers together from these and write no picture data. decode goes the
 * other way, from chunks to inflated rows to plain pixels, and reports mismatches as gtest
 * expectations, so it belongs inside a running test. No function keeps state between calls.
 */
#pragma once
// Small builders and readers shared by the image tests.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::emit::image::testing {

using ByteVec = std::vector<std::uint8_t>;

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector,
// which the caller's own checks have to notice.
inline ByteVec read_fixture(const std::string& name) {
  std::ifstream in(std::string(PILVAR_TEST_DATA) + "/image/" + name, std::ios::binary);
  return ByteVec{std::istreambuf_iterator<char>(in), {}};
}

inline ByteVec bytes(std::string_view s) { return ByteVec(s.begin(), s.end()); }

inline void append(ByteVec& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
inline void append(ByteVec& out, std::initializer_list<std::uint8_t> b) {
  out.insert(out.end(), b.begin(), b.end());
}
// Bits above the low 16 are dropped: 0x12345 is written as 23 45.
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

// Gives 33 bytes: the 8-byte signature and a 25-byte IHDR chunk (12 of framing, 13 of data) for
// 8-bit RGBA, colour type 6. Its CRC is zero, so decode would report a mismatch.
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
  // Counts elements of the type, not bytes; exif_block writes it as given without comparing it
  // with value.
  std::uint32_t count;
  ByteVec value;
};

inline ByteVec exif_block(const std::vector<Entry>& entries) {
  ByteVec out = bytes(std::string_view("MM\x00\x2A\x00\x00\x00\x08", 8));
  be16(out, static_cast<std::uint32_t>(entries.size()));
  // Offsets count from the start of the block: 8 for the header, 2 for the entry count, 12 per
  // entry and 4 for the link to the next directory. With one entry the first long value lands at
  // 26.
  std::uint32_t extra_at = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  ByteVec extra;
  for (const Entry& e : entries) {
    be16(out, e.tag);
    be16(out, e.type);
    be32(out, e.count);
    // Short values are left-aligned in the four-byte field: {0, 8} is stored as 0, 8, 0, 0.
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
    // A segment length counts its own two bytes but not the marker, so the 14 bytes made by jfif()
    // give 16.
    be16(out, static_cast<std::uint32_t>(jfif.size() + 2));
    out.insert(out.end(), jfif.begin(), jfif.end());
  }
  if (!exif.empty()) {
    append(out, {0xFF, 0xE1});
    // The 8 is two length bytes plus the six-byte identifier written next.
    be16(out, static_cast<std::uint32_t>(exif.size() + 8));
    append(out, std::string_view("Exif\0\0", 6));
    out.insert(out.end(), exif.begin(), exif.end());
  }
  // The length 0x0011 is 17: itself 2, precision 1, sizes 4, component count 1 and three
  // components of 3 bytes. Height goes before width.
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

// --- reading PNG files back -------------------------------------------------

inline std::uint32_t get32(const ByteVec& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct Decoded {
  std::vector<std::string> chunks;
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  ByteVec pixels;
};

// Picks the neighbour closest to a + b - c, with ties going to a, then b, then c, as the PNG
// filter requires. For a = 50, b = 60, c = 40 the estimate is 70, the distances are 20, 10 and 30,
// and 60 is returned.
inline std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// An independent reader: checks the signature and every CRC, inflates the
// image data and undoes the row filters.
inline Decoded decode(const ByteVec& png) {
  Decoded d;
  EXPECT_EQ(ByteVec(png.begin(), png.begin() + 8), bytes("\x89PNG\r\n\x1a\n"));
  ByteVec idat;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t len = get32(png, at);
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    d.chunks.push_back(type);
    // The CRC covers the type and the data but not the length field, hence the start at + 4 and
    // len + 4 bytes.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + at + 4, len + 4));
    EXPECT_EQ(crc, get32(png, at + 8 + len)) << type;
    if (type == "IHDR") {
      d.width = get32(png, at + 8);
      d.height = get32(png, at + 12);
      d.depth = png[at + 16];
      d.colour = png[at + 17];
      d.interlace = png[at + 20];
    }
    // Image data may be split over several IDAT chunks that form one zlib stream, so they are
    // joined before inflating.
    if (type == "IDAT") idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + len);
    at += 12 + len;
  }
  // Samples per pixel by colour type. The row size below takes one byte per sample, so only 8-bit
  // images are read correctly.
  const int spp = d.colour == 6 ? 4 : d.colour == 2 ? 3 : d.colour == 4 ? 2 : 1;
  const std::size_t row = std::size_t{d.width} * spp;
  ByteVec raw((row + 1) * d.height);
  // Capacity on the way in, inflated size on the way out; the size must come to one filter byte
  // plus the samples for each row.
  uLongf raw_len = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK);
  EXPECT_EQ(raw_len, raw.size());
  // The row above the first one counts as zeros.
  ByteVec prior(row, 0);
  for (std::uint32_t y = 0; y < d.height; ++y) {
    const std::uint8_t type = raw[y * (row + 1)];
    ByteVec cur(raw.begin() + y * (row + 1) + 1, raw.begin() + (y + 1) * (row + 1));
    for (std::size_t i = 0; i < row; ++i) {
      // cur is restored in place from left to right, so the left neighbour already holds its final
      // value.
      const int a = i >= std::size_t(spp) ? cur[i - spp] : 0;
      const int b = prior[i];
      const int c = i >= std::size_t(spp) ? prior[i - spp] : 0;
      int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
      EXPECT_LE(type, 4);
      // The sum wraps at 256: 250 + 10 gives 4.
      cur[i] = static_cast<std::uint8_t>(cur[i] + pred);
    }
    d.pixels.insert(d.pixels.end(), cur.begin(), cur.end());
    prior = cur;
  }
  return d;
}

}  // namespace pilvar::emit::image::testing
