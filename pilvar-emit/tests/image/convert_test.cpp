/*
 * Converts BMP and TIFF bytes to PNG and checks the outcome by decoding the PNG again. A BMP gives
 * one picture, and a TIFF gives a list with one entry per page in file order. Most tests load a
 * fixture, convert it and hand the result to expect_page along with the size, samples and
 * resolution wanted. Others patch or build bytes by hand to reach looping directories, cut files
 * and sizes too large to decode. Failures come back as error text, and both converters also run on
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "image_test_util.hpp"
#include "pilvar/emit/image/convert.hpp"

namespace pilvar::emit::image::convert {
namespace convert_test {

using testing::ByteVec;
using testing::decode;
using testing::read_fixture;

// What one converted page must look like. Pixels are 8-bit samples, row by row from the top
// without padding, and the colour type sets how many belong to a pixel: 1 for type 0, 3 for type
// 2, 2 for type 4 and 4 for type 6. The reduced flag is expected for the 16-bit and CMYK sources.
struct Page {
  std::uint32_t width, height;
  int colour;  // PNG colour type
  ByteVec pixels;
  bool reduced;
  std::optional<double> dpi;
};

void expect_page(const Converted& c, const Page& want, const std::string& name) {
  EXPECT_EQ(c.width, want.width) << name;
  EXPECT_EQ(c.height, want.height) << name;
  EXPECT_EQ(c.reduced, want.reduced) << name;
  // Must stop here on a mismatch, since the next step reads both values. An ASSERT leaves only
  // this helper, so the calling test goes on.
  ASSERT_EQ(c.dpi.has_value(), want.dpi.has_value()) << name;
  if (c.dpi) {
    EXPECT_NEAR(*c.dpi, *want.dpi, 1e-9) << name;
  }
  const testing::Decoded d = decode(c.png);
  EXPECT_EQ(d.width, want.width) << name;
  EXPECT_EQ(d.height, want.height) << name;
  EXPECT_EQ(d.colour, want.colour) << name;
  EXPECT_EQ(d.pixels, want.pixels) << name;
  // The exact list also shows that the PNG carries no resolution chunk. The resolution travels in
  // Converted alone.
  EXPECT_EQ(d.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"})) << name;
}

// Three by two pixels: red, white and black above blue, green and (10, 20, 30). All six differ, so
// swapped channels, rows or columns would show.
const ByteVec kRgb = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 10, 20, 30};

TEST(BmpToPng, ConvertsWithTheHeaderResolution) {
  struct Case {
    std::string file;
    std::optional<double> dpi;
  };
  // The header counts pixels per metre, so 2835 × 0.0254 gives about 72.009 dpi.
  for (const Case& c : std::vector<Case>{{"rgb24_72dpi.bmp", 2835 * 0.0254},
                                         {"rgb24_no_dpi.bmp", std::nullopt},
                                         {"os2.bmp", std::nullopt}}) {
    const auto got = bmp_to_png(read_fixture(c.file));
    ASSERT_TRUE(got) << c.file << ": " << got.error();
    expect_page(*got, Page{3, 2, 2, kRgb, false, c.dpi}, c.file);
  }
}

TEST(BmpToPng, DamagedFileGivesTheDecodersText) {
  // A page whose orientation field is 0 converts, leaving a warning behind in
  // the decoder; the next failure must not report it as its own.
  ASSERT_TRUE(tiff_to_png(read_fixture("orient0.tif")));
  const auto got = bmp_to_png(read_fixture("damaged.bmp"));
  ASSERT_FALSE(got);
  // The wording belongs to the decoder and is not pinned. It only has to exist and not repeat the
  // earlier warning.
  EXPECT_FALSE(got.error().empty());
  EXPECT_EQ(got.error().view().find("Orientation"), std::string::npos) << got.error();
}

TEST(TiffToPng, OnePagePerColourType) {
  struct Case {
    std::string file;
    Page want;
  };
  // Rows 10 20 30 and 40 50 60. A quarter turn clockwise gives 40 10, 50 20, 60 30, as wanted for
  // orient6.tif, and the opposite turn gives 30 60, 20 50, 10 40.
  const ByteVec grey6 = {10, 20, 30, 40, 50, 60};
  // Narrow grey samples are stretched to the full range, so a 4-bit 7 becomes 7 × 17 = 119. Alpha
  // survives the change from CMYK, as the 77 shows. A resolution of 300 per centimetre becomes 300
  // × 2.54 = 762 dpi, and a resolution without a unit gives none.
  const std::vector<Case> cases = {
      {"rgb8.tif", {3, 2, 2, kRgb, false, std::nullopt}},
      {"rgb16.tif", {3, 2, 2, kRgb, true, std::nullopt}},
      {"grey1.tif", {3, 2, 0, {0, 255, 0, 255, 255, 0}, false, std::nullopt}},
      {"grey4.tif", {3, 1, 0, {119, 0, 255}, false, std::nullopt}},
      {"grey_alpha16.tif", {2, 1, 4, {0x12, 0xFF, 0xAB, 0x00}, true, std::nullopt}},
      {"rgba8.tif", {2, 1, 6, {1, 2, 3, 4, 5, 6, 7, 8}, false, std::nullopt}},
      // White, pure red, and black wherever K is full.
      {"cmyk8.tif", {3, 1, 2, {255, 255, 255, 255, 0, 0, 0, 0, 0}, true, std::nullopt}},
      {"cmyka8.tif", {1, 1, 6, {255, 0, 0, 77}, true, std::nullopt}},
      {"orient_none.tif", {3, 2, 0, grey6, false, std::nullopt}},
      {"orient0.tif", {3, 2, 0, grey6, false, std::nullopt}},
      {"orient6.tif", {2, 3, 0, {40, 10, 50, 20, 60, 30}, false, std::nullopt}},
      {"orient12.tif", {2, 3, 0, {30, 60, 20, 50, 10, 40}, false, std::nullopt}},
      {"res300.tif", {1, 1, 0, {128}, false, 300.0}},
      {"res300_cm.tif", {1, 1, 0, {128}, false, 762.0}},
      {"res300_none.tif", {1, 1, 0, {128}, false, std::nullopt}},
  };
  for (const Case& c : cases) {
    const auto got = tiff_to_png(read_fixture(c.file));
    ASSERT_TRUE(got) << c.file << ": " << got.error();
    ASSERT_EQ(got->size(), 1u) << c.file;
    expect_page(got->front(), c.want, c.file);
  }
}

TEST(TiffToPng, PagesInFileOrder) {
  const auto got = tiff_to_png(read_fixture("three_pages.tif"));
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 3u);
  // The pages differ in size and colour type, so settings carried over from one page to the next
  // would show.
  expect_page((*got)[0], Page{3, 2, 2, kRgb, false, std::nullopt}, "first");
  expect_page((*got)[1], Page{3, 1, 0, {119, 0, 255}, false, std::nullopt}, "second");
  expect_page((*got)[2], Page{1, 1, 0, {128}, false, std::nullopt}, "third");

  const auto sixteen = tiff_to_png(read_fixture("four_pages16.tif"));
  ASSERT_TRUE(sixteen) << sixteen.error();
  ASSERT_EQ(sixteen->size(), 4u);
  for (const Converted& c : *sixteen) EXPECT_TRUE(c.reduced);
}

TEST(TiffToPng, DirectoryChainThatLoopsEndsAtTheLoop) {
  ByteVec tiff = read_fixture("rgb8.tif");
  auto le32 = [&tiff](std::size_t at) {
    // The top byte is widened to unsigned before the shift, because a byte promoted to int could
    // be shifted into the sign bit.
    return tiff[at] | tiff[at + 1] << 8 | tiff[at + 2] << 16 | std::uint32_t{tiff[at + 3]} << 24;
  };
  const std::uint32_t ifd = le32(4);
  // A directory is a 2-byte entry count, 12 bytes per entry and then the offset of the next
  // directory. With the directory at 8 and 5 entries, that offset would stand at 8 + 2 + 60 = 70.
  const std::size_t next_at = ifd + 2 + 12 * (tiff[ifd] | tiff[ifd + 1] << 8);
  // Makes the directory name itself as its successor, written low byte first like the rest of the
  // file.
  for (int i = 0; i < 4; ++i) tiff[next_at + i] = static_cast<std::uint8_t>(ifd >> (8 * i));
  const auto got = tiff_to_png(tiff);
  ASSERT_TRUE(got) << got.error();
  // The loop ends the list: the page is neither repeated nor refused.
  ASSERT_EQ(got->size(), 1u);
  expect_page(got->front(), Page{3, 2, 2, kRgb, false, std::nullopt}, "loop");
}

TEST(ImageConvert, ConvertsOnSeveralThreadsAtOnce) {
  const ByteVec tiff = read_fixture("three_pages.tif");
  const ByteVec bmp = read_fixture("rgb24_72dpi.bmp");
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    // The threads share the input and the counter by reference, so they must be joined before
    // these go out of scope.
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        const auto pages = tiff_to_png(tiff);
        const auto one = bmp_to_png(bmp);
        // Successes are counted rather than asserted inside the threads. A failed or wrong
        // conversion leaves the total below 4 × 20 = 80.
        if (pages && pages->size() == 3 && one && one->width == 3) ++good;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 80);
}

// A file with an unsupported page returns an error and no pages, with the colour type and bit
// depth named in the message.
TEST(TiffToPng, UnsupportedPagesFailTheWholeFile) {
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"palette_third.tif", "TIFF colour type Palette(8) is not supported"},
      {"ycbcr.tif", "TIFF colour type YCbCr(8) is not supported"},
      {"grey32.tif", "TIFF colour type Gray(32) is not supported"},
  };
  for (const Case& c : cases) {
    const auto got = tiff_to_png(read_fixture(c.file));
    ASSERT_FALSE(got) << c.file;
    EXPECT_EQ(got.error(), c.message);
  }
  ByteVec cut = read_fixture("rgb8.tif");
  // Twelve bytes hold the 8-byte header and too little for a whole directory.
  cut.erase(cut.begin() + 12, cut.end());
  EXPECT_FALSE(tiff_to_png(cut));
  EXPECT_FALSE(tiff_to_png(testing::bytes("II*")));
}

TEST(ImageConvert, RefusesPicturesBeyondTheDecodeAllowance) {
  // Headers only: the sizes are refused before any pixel is decoded.
  ByteVec bmp = testing::bytes("BM");
  // The fields after "BM", four bytes each and low byte first: file size, a reserved zero, pixel
  // offset, header size, width and height. 20,000 × 20,000 is 400 million pixels, which at three
  // bytes each is 1.2 GB against a limit of 536,870,912 bytes.
  for (std::uint32_t v : {54u + 0u, 0u, 54u, 40u, 20000u, 20000u}) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  while (bmp.size() < 54) bmp.push_back(0);
  const auto big_bmp = bmp_to_png(bmp);
  ASSERT_FALSE(big_bmp);
  EXPECT_NE(big_bmp.error().view().find("512 MiB"), std::string::npos);

  // A little-endian TIFF of one 30,000 × 30,000 RGB page.
  ByteVec tiff = testing::bytes(std::string_view("II\x2A\x00\x08\x00\x00\x00", 8));
  auto le = [&tiff](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) tiff.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // Each row is tag, field type and value. The loop writes it as a 12-byte entry with a count of
  // 1. Short values may be written as four bytes because, low byte first, they still land in the
  // first two. The page would need 30,000 × 30,000 × 3 = 2.7 GB.
  const std::vector<std::array<std::uint32_t, 3>> entries = {
      {256, 4, 30000}, {257, 4, 30000}, {258, 3, 8}, {262, 3, 2}, {277, 3, 3}};
  le(static_cast<std::uint32_t>(entries.size()), 2);
  for (const auto& [tag, type, value] : entries) {
    le(tag, 2);
    le(type, 2);
    le(1, 4);
    le(value, 4);
  }
  // A zero offset ends the directory chain.
  le(0, 4);
  const auto big_tiff = tiff_to_png(tiff);
  ASSERT_FALSE(big_tiff);
  EXPECT_NE(big_tiff.error().view().find("512 MiB"), std::string::npos);
}

}  // namespace convert_test
}  // namespace pilvar::emit::image::convert
