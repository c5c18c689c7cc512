#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image_test_util.hpp"
#include "pilvar/emit/image/convert.hpp"
#include "pilvar/emit/image/info.hpp"

namespace pilvar::emit::image::convert {
namespace {

using testing::ByteVec;

std::uint32_t get32(const ByteVec& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct Decoded {
  std::vector<std::string> chunks;
  std::uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  ByteVec pixels;
};

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// An independent reader: checks the signature and every CRC, inflates the
// image data and undoes the row filters.
Decoded decode(const ByteVec& png) {
  Decoded d;
  EXPECT_EQ(ByteVec(png.begin(), png.begin() + 8), testing::bytes("\x89PNG\r\n\x1a\n"));
  ByteVec idat;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t len = get32(png, at);
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    d.chunks.push_back(type);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + at + 4, len + 4));
    EXPECT_EQ(crc, get32(png, at + 8 + len)) << type;
    if (type == "IHDR") {
      d.width = get32(png, at + 8);
      d.height = get32(png, at + 12);
      d.depth = png[at + 16];
      d.colour = png[at + 17];
      d.interlace = png[at + 20];
    }
    if (type == "IDAT") idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + len);
    at += 12 + len;
  }
  const int spp = d.colour == 6 ? 4 : d.colour == 2 ? 3 : d.colour == 4 ? 2 : 1;
  const std::size_t row = std::size_t{d.width} * spp;
  ByteVec raw((row + 1) * d.height);
  uLongf raw_len = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK);
  EXPECT_EQ(raw_len, raw.size());
  ByteVec prior(row, 0);
  for (std::uint32_t y = 0; y < d.height; ++y) {
    const std::uint8_t type = raw[y * (row + 1)];
    ByteVec cur(raw.begin() + y * (row + 1) + 1, raw.begin() + (y + 1) * (row + 1));
    for (std::size_t i = 0; i < row; ++i) {
      const int a = i >= std::size_t(spp) ? cur[i - spp] : 0;
      const int b = prior[i];
      const int c = i >= std::size_t(spp) ? prior[i - spp] : 0;
      int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
      EXPECT_LE(type, 4);
      cur[i] = static_cast<std::uint8_t>(cur[i] + pred);
    }
    d.pixels.insert(d.pixels.end(), cur.begin(), cur.end());
    prior = cur;
  }
  return d;
}

TEST(PngEncode, OnePixel) {
  const ByteVec px = {10, 20, 30, 40};
  const auto png = encode_png_rgba(1, 1, px);
  ASSERT_TRUE(png) << png.error();
  const Decoded d = decode(*png);
  EXPECT_EQ(d.width, 1u);
  EXPECT_EQ(d.height, 1u);
  EXPECT_EQ(d.depth, 8);
  EXPECT_EQ(d.colour, 6);
  EXPECT_EQ(d.interlace, 0);
  EXPECT_EQ(d.pixels, px);
  EXPECT_EQ(d.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(info::shown_px(*png, ImageFileFormat::Png), (std::optional{std::pair{1.0, 1.0}}));
}

TEST(PngEncode, RoundTripsEveryLayout) {
  // Noise (stored blocks win), gradients (filters matter) and flat areas.
  std::uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1103515245 + 12345;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  for (const PixelLayout layout :
       {PixelLayout::Grey, PixelLayout::GreyAlpha, PixelLayout::Rgb, PixelLayout::Rgba}) {
    for (int pattern = 0; pattern < 3; ++pattern) {
      const std::uint32_t w = 37, h = 23;
      const std::uint32_t spp = samples_per_pixel(layout);
      ByteVec px(std::size_t{w} * h * spp);
      for (std::size_t i = 0; i < px.size(); ++i) {
        px[i] = pattern == 0 ? noise() : pattern == 1 ? static_cast<std::uint8_t>(i * 7 + i / 91) : 200;
      }
      const auto png = encode_png(Pixels{layout, w, h, px});
      ASSERT_TRUE(png) << png.error();
      const Decoded d = decode(*png);
      EXPECT_EQ(d.pixels, px) << int(layout) << " " << pattern;
      EXPECT_EQ(d.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
      if (pattern == 0) {
        // Stored data costs about five bytes per 64 KiB block over the raw rows.
        EXPECT_LE(png->size(), (std::size_t{w} * spp + 1) * h + 8 + 25 + 12 + 12 + 11);
      }
    }
  }
}

TEST(PngEncode, TransparentImageKeepsAlpha) {
  const ByteVec px(4 * 3 * 4, 0);
  const auto png = encode_png_rgba(4, 3, px);
  ASSERT_TRUE(png);
  EXPECT_EQ(decode(*png).pixels, px);
}

TEST(PngEncode, RefusesSizesThatDoNotMatch) {
  struct Case {
    std::uint32_t w, h;
    std::size_t len;
    std::string message;
  };
  const std::vector<Case> cases = {
      {0, 5, 0, "0 × 5 pixels need 0 bytes, not 0"},
      {5, 0, 0, "5 × 0 pixels need 0 bytes, not 0"},
      {2, 2, 15, "2 × 2 pixels need 16 bytes, not 15"},
      {2, 2, 17, "2 × 2 pixels need 16 bytes, not 17"},
      {100000, 100000, 4, "100000 × 100000 pixels need 40000000000 bytes, not 4"},
  };
  for (const Case& c : cases) {
    const ByteVec px(c.len, 0);
    const auto png = encode_png_rgba(c.w, c.h, px);
    ASSERT_FALSE(png) << c.message;
    EXPECT_EQ(png.error(), c.message);
  }
}

}  // namespace
}  // namespace pilvar::emit::image::convert
