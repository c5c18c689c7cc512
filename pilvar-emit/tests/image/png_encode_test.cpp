/*
 * Encodes small pixel buffers as PNG and compares the pixels, header fields and chunk order with
 * what decode reads back. Input whose length does not fit its dimensions, or that has a zero side,
 * must be refused with an exact message.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image_test_util.hpp"
#include "pilvar/emit/image/convert.hpp"
#include "pilvar/emit/image/info.hpp"

namespace pilvar::emit::image::convert {
namespace png_encode_test {

using testing::ByteVec;
using testing::decode;
using testing::Decoded;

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
  // The seed is captured by reference and runs on through all layouts, so each gets different
  // noise while every run repeats the same bytes.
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
      // The fixed part is signature 8, IHDR 25, IDAT framing 12, IEND 12, and 11 for the zlib
      // header, checksum and one stored block header. For RGBA the limit is 149 * 23 + 68 = 3495
      // bytes.
      if (pattern == 0) {
        // Stored data costs about five bytes per 64 KiB block over the raw rows.
        EXPECT_LE(png->size(), (std::size_t{w} * spp + 1) * h + 8 + 25 + 12 + 12 + 11);
      }
    }
  }
}

// All 48 bytes are zero; an encoder that dropped the alpha samples would give back fewer bytes.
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
  // A zero side is refused even though the length of 0 matches. The last case needs 40000000000
  // bytes, more than 32 bits hold, so a wrapped product would show in the message.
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

}  // namespace png_encode_test
}  // namespace pilvar::emit::image::convert
