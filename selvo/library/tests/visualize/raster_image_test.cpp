// Raster images: raw pixel buffers with their size checks, the exchange
// formats decoded from files written here by the image library, the ICC
// profile in force, the EXIF orientation and the pixel density.

#include "selvo/library/visualize/raster_image.hpp"

#include <gtest/gtest.h>
#include <vips/vips8>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "selvo/utils/hash.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/vips_session.hpp"

namespace selvo::library::visualize {
namespace raster_image_test {

using raster_detail::ExifFields;

// Data with zero bytes inside must come as a std::string built with an explicit length; a plain
// literal would end at its first zero.
Bytes bytes_of(std::string_view text) {
  return Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

RasterFormat exchange(ExchangeFormat format) { return RasterFormat{format}; }

void start_vips() {
  // The static is initialised once, even with several callers, and keeps the outcome, so every
  // test that decodes or writes files can call this first at no cost.
  static const bool started = VIPS_INIT("selvo-tests") == 0;
  ASSERT_TRUE(started);
}

// An image of its own copy of the samples (row after row, `bands` each).
vips::VImage image_from(const void* samples, std::size_t size, int width, int height, int bands,
                        VipsBandFormat format) {
  // The samples are copied, so the caller's buffer may go away at once. STEAL hands the one
  // reference to the VImage, which releases it; without it the image would leak.
  return vips::VImage(vips_image_new_from_memory_copy(samples, size, width, height, bands, format), vips::STEAL);
}

// `samples` must hold width * height * bands bytes, one byte per sample.
vips::VImage image_of(const std::vector<std::uint8_t>& samples, int width, int height, int bands) {
  return image_from(samples.data(), samples.size(), width, height, bands, VIPS_FORMAT_UCHAR);
}

// The suffix picks the file format. libvips takes over `options` and deletes it during the call,
// so every call needs a freshly made option object.
Bytes save(const vips::VImage& image, const char* suffix, vips::VOption* options = nullptr) {
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(suffix, &buffer, &size, options);
  Bytes out = Bytes::copy_from({static_cast<const std::uint8_t*>(buffer), size});
  // The buffer was allocated by libvips through GLib and belongs to the caller, hence g_free; the
  // bytes were copied out before.
  g_free(buffer);
  return out;
}

// A w x h RGB image, white in its top-left quadrant and black elsewhere.
vips::VImage quadrant_image(int width, int height) {
  // Zero samples are black, so only the white quadrant has to be written.
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width * height * 3), 0);
  // Odd sizes round down: an 8 x 3 image gets one white row with four white pixels.
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      for (int c = 0; c < 3; ++c) samples[static_cast<std::size_t>((y * width + x) * 3 + c)] = 255;
    }
  }
  return image_of(samples, width, height, 3);
}

std::uint8_t sample(const PixelBuffer& pixels, std::uint32_t x, std::uint32_t y, std::uint32_t channel = 0) {
  // The channel is added as a byte offset, which fits 8-bit samples. For pixel (1, 1), channel 2,
  // of an RGBA image 2 wide this is (1 * 2 + 1) * 4 + 2 = 14. A position past the end throws
  // through `at`.
  return pixels.samples.at((std::size_t{y} * pixels.width + x) * pixels.bytes_per_pixel() + channel);
}

Bytes with_metadata(vips::VImage image, const char* suffix, std::optional<int> orientation,
                    std::optional<double> dpi = std::nullopt) {
  // A VImage passed by value still refers to the caller's image, so metadata is set on a copy;
  // otherwise one case's orientation would show up in the next.
  image = image.copy();
  if (orientation) image.set("orientation", *orientation);
  // libvips counts resolution in pixels per millimetre, hence the division: 300 dpi becomes about
  // 11.81.
  if (dpi) image = image.copy(vips::VImage::option()->set("xres", *dpi / 25.4)->set("yres", *dpi / 25.4));
  // The highest quality keeps JPEG losses small enough for the tests that compare colours.
  return save(image, suffix, vips::VImage::option()->set("Q", 100));
}

TEST(RasterImage, RawPixelBuffers) {
  struct Case {
    PixelEncoding encoding;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t length;
    const char* error;  // empty when it decodes
    PixelColor color;
  };
  // The right length is width * height * channels: 2 x 2 Rgb8 takes 12 bytes, and one byte less or
  // more is refused. For the limits, 65536 * 65536 is 2^32 and overflows by itself, while 32768 *
  // 32768 is 2^30 and overflows only once multiplied by four channels.
  const Case cases[] = {
      {PixelEncoding::Rgb8, 2, 2, 12, "", PixelColor::Rgb},
      {PixelEncoding::Rgb8, 2, 2, 11, "pixel dimensions and pixel data do not match", {}},
      {PixelEncoding::Rgb8, 2, 2, 13, "pixel dimensions and pixel data do not match", {}},
      {PixelEncoding::Rgba8, 1, 3, 12, "", PixelColor::Rgba},
      {PixelEncoding::Luma8, 3, 1, 3, "", PixelColor::Luma},
      {PixelEncoding::Lumaa8, 2, 1, 4, "", PixelColor::LumaA},
      {PixelEncoding::Lumaa8, 2, 1, 2, "pixel dimensions and pixel data do not match", {}},
      // Zero comes first, whatever the length.
      {PixelEncoding::Rgb8, 0, 5, 0, "zero-sized images are not allowed", {}},
      {PixelEncoding::Luma8, 5, 0, 7, "zero-sized images are not allowed", {}},
      // Too large before the length is looked at: the product of the
      // sizes, or that times the channels, overflows 32 bits.
      {PixelEncoding::Rgba8, 65536, 65536, 16, "pixel dimensions are too large", {}},
      {PixelEncoding::Rgba8, 32768, 32768, 4, "pixel dimensions are too large", {}},
      {PixelEncoding::Luma8, 4294967295u, 2, 4, "pixel dimensions are too large", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(encoding_name(c.encoding)) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height) + " over " + std::to_string(c.length));
    std::vector<std::uint8_t> data(c.length);
    // A varied pattern, so that samples moved or swapped on the way would be noticed.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    // These bytes are no real ICC profile; for raw pixels they are handed through as given.
    const Bytes icc = bytes_of("profile");
    auto image = RasterImage::new_impl(Bytes(data), RasterFormat{PixelFormat{c.encoding, c.width, c.height}}, icc);
    // Tests the first character of the message: an empty string stands for a case that must
    // decode.
    if (*c.error != 0) {
      ASSERT_FALSE(image.has_value());
      EXPECT_EQ(image.error(), c.error);
      continue;
    }
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width(), c.width);
    EXPECT_EQ(image->height(), c.height);
    EXPECT_EQ(image->pixels().color, c.color);
    EXPECT_EQ(image->pixels().depth, SampleDepth::U8);
    // Raw pixels are kept byte for byte, and such an image has neither a density nor an
    // orientation.
    EXPECT_EQ(image->pixels().samples, data);
    EXPECT_EQ(image->icc(), icc);
    EXPECT_FALSE(image->dpi().has_value());
    EXPECT_FALSE(image->exif_orientation().has_value());
  }
}

TEST(RasterImage, DetectsExchangeFormatsByTheirSignatures) {
  struct Case {
    std::string data;
    std::optional<ExchangeFormat> format;
  };
  // The signature has to stand at the start, so a PNG followed by "%PDF-" is still a PNG. RIFF
  // alone is not enough for WebP, as the WAVE case shows, and the two bytes FF D8 are too short
  // for a JPEG. The explicit lengths keep the zero bytes in the RIFF sizes.
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8) + "%PDF-", ExchangeFormat::Png},
      {"\xff\xd8\xff\xe0", ExchangeFormat::Jpg},
      {"GIF89a...", ExchangeFormat::Gif},
      {"GIF87a", ExchangeFormat::Gif},
      {std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), ExchangeFormat::Webp},
      {std::string("RIFF\x10\x00\x00\x00WAVEfmt ", 16), std::nullopt},
      {"BM\x36\x00", std::nullopt},
      {"II*", std::nullopt},
      {"\xff\xd8", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const Bytes data = bytes_of(c.data);
    EXPECT_EQ(detect_exchange_format(data.as_slice()), c.format) << c.data;
  }
}

TEST(RasterImage, DecodesEachExchangeFormat) {
  start_vips();
  // Four pixels that differ from one another, one of them half transparent, so a lost alpha
  // channel or a changed order shows in the samples.
  std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255};
  const vips::VImage four = image_of(rgba, 2, 2, 4);
  const vips::VImage grey = image_of({0, 64, 128, 255}, 2, 2, 1);
  struct Case {
    const char* name;
    Bytes data;
    ExchangeFormat format;
    PixelColor color;
  };
  // The GIF is written from three bands but decodes to Rgba, while a WebP without alpha stays Rgb
  // and grey files stay Luma.
  const Case cases[] = {
      {"png with alpha", save(four, ".png"), ExchangeFormat::Png, PixelColor::Rgba},
      {"grey png", save(grey, ".png"), ExchangeFormat::Png, PixelColor::Luma},
      {"webp with alpha", save(four, ".webp", vips::VImage::option()->set("lossless", true)), ExchangeFormat::Webp,
       PixelColor::Rgba},
      {"webp without alpha", save(four.extract_band(0, vips::VImage::option()->set("n", 3)), ".webp"),
       ExchangeFormat::Webp, PixelColor::Rgb},
      {"grey jpeg", save(grey, ".jpg"), ExchangeFormat::Jpg, PixelColor::Luma},
      {"gif", save(four.extract_band(0, vips::VImage::option()->set("n", 3)), ".gif"), ExchangeFormat::Gif,
       PixelColor::Rgba},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = RasterImage::new_impl(c.data, exchange(c.format), std::nullopt);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width(), 2u);
    EXPECT_EQ(image->height(), 2u);
    EXPECT_EQ(image->pixels().color, c.color);
    // Four pixels of one byte per channel: 16 bytes for Rgba, 12 for Rgb, 4 for Luma.
    EXPECT_EQ(image->pixels().samples.size(), 4 * channel_count(c.color));
  }
  // Lossless formats keep the samples as they were.
  auto png = RasterImage::new_impl(cases[0].data, exchange(ExchangeFormat::Png), std::nullopt);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->pixels().samples, rgba);
}

TEST(RasterImage, SixteenBitPngKeepsItsSamples) {
  start_vips();
  // Most values have two different bytes, so a swap would show: 4660 is 0x1234 and would read as
  // 0x3412, which is 13330.
  std::vector<std::uint16_t> samples = {0, 1, 65535, 4660, 300, 65000};
  // The size is in bytes, two per sample. The interpretation is set because a bare memory buffer
  // does not say that its three bands are 16-bit RGB.
  vips::VImage image = image_from(samples.data(), samples.size() * 2, 2, 1, 3, VIPS_FORMAT_USHORT)
                           .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  const Bytes png = save(image, ".png", vips::VImage::option()->set("bitdepth", 16));
  auto decoded = RasterImage::new_impl(png, exchange(ExchangeFormat::Png), std::nullopt);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->pixels().depth, SampleDepth::U16);
  EXPECT_EQ(decoded->pixels().color, PixelColor::Rgb);
  std::vector<std::uint16_t> read(samples.size());
  ASSERT_EQ(decoded->pixels().samples.size(), read.size() * 2);
  // The decoded samples are bytes in the machine's own order; copying them into 16-bit values
  // avoids reading the byte buffer through a pointer of another type.
  std::memcpy(read.data(), decoded->pixels().samples.data(), decoded->pixels().samples.size());
  EXPECT_EQ(read, samples);
}

TEST(RasterImage, CmykJpegBecomesRgb) {
  start_vips();
  // No ink at all is white paper, full black ink is dark.
  vips::VImage cmyk = image_of({0, 0, 0, 0, 0, 0, 0, 255}, 2, 1, 4)
                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
  auto decoded = RasterImage::new_impl(save(cmyk, ".jpg", vips::VImage::option()->set("Q", 100)),
                                       exchange(ExchangeFormat::Jpg), std::nullopt);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->pixels().color, PixelColor::Rgb);
  // The bounds are wide because ink to RGB conversion and JPEG compression both shift the values.
  EXPECT_GT(sample(decoded->pixels(), 0, 0), 200);
  EXPECT_LT(sample(decoded->pixels(), 1, 0), 100);
}

TEST(RasterImage, AnimatedGifGivesItsFirstFrame) {
  start_vips();
  // Two frames of 2 x 2 stacked as pages: red, then blue.
  std::vector<std::uint8_t> frames;
  for (int i = 0; i < 4; ++i) frames.insert(frames.end(), {255, 0, 0});
  for (int i = 0; i < 4; ++i) frames.insert(frames.end(), {0, 0, 255});
  vips::VImage pages = image_of(frames, 2, 4, 3).copy();
  // With four rows and a page height of 2 the saver sees two frames. Without it this would be a
  // single picture 2 x 4.
  pages.set("page-height", 2);
  auto decoded = RasterImage::new_impl(save(pages, ".gif"), exchange(ExchangeFormat::Gif), std::nullopt);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->width(), 2u);
  EXPECT_EQ(decoded->height(), 2u);
  EXPECT_EQ(decoded->pixels().color, PixelColor::Rgba);
  // Pixel (1, 1) is the last of the first frame: red must be high and blue low, which rules out
  // the second frame, and alpha is opaque.
  EXPECT_GT(sample(decoded->pixels(), 1, 1, 0), 200);
  EXPECT_LT(sample(decoded->pixels(), 1, 1, 2), 50);
  EXPECT_EQ(sample(decoded->pixels(), 1, 1, 3), 255);
}

TEST(RasterImage, AppliesEachExifOrientation) {
  start_vips();
  // A 32 x 16 picture whose top-left quadrant is white; after the
  // transformation the white quadrant is where the table says.
  struct Case {
    // The value 9 lies outside the EXIF range of 1 to 8: the picture stays as stored, yet the
    // number is still reported.
    int orientation;
    std::uint32_t width;
    std::uint32_t height;
    bool white_left;
    bool white_top;
  };
  // Orientations 5 to 8 swap the sides, so 32 x 16 becomes 16 x 32. With 6, a quarter turn
  // clockwise, the white quadrant moves from the top left to the top right.
  const Case cases[] = {
      {1, 32, 16, true, true},   {2, 32, 16, false, true}, {3, 32, 16, false, false},
      {4, 32, 16, true, false},  {5, 16, 32, true, true},  {6, 16, 32, false, true},
      {7, 16, 32, false, false}, {8, 16, 32, true, false}, {9, 32, 16, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const Bytes jpeg = with_metadata(quadrant_image(32, 16), ".jpg", c.orientation);
    auto decoded = RasterImage::new_impl(jpeg, exchange(ExchangeFormat::Jpg), std::nullopt);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->exif_orientation(), static_cast<std::uint32_t>(c.orientation));
    ASSERT_EQ(decoded->width(), c.width);
    ASSERT_EQ(decoded->height(), c.height);
    // Looks at the middle of the white quadrant, away from the edges that JPEG blurs. Orientation
    // 6 gives x = 16 * 3 / 4 = 12 and y = 32 / 4 = 8; the mirrored point (3, 23) must be black.
    const std::uint32_t x = c.white_left ? c.width / 4 : c.width * 3 / 4;
    const std::uint32_t y = c.white_top ? c.height / 4 : c.height * 3 / 4;
    EXPECT_GT(sample(decoded->pixels(), x, y), 200);
    EXPECT_LT(sample(decoded->pixels(), c.width - 1 - x, c.height - 1 - y), 50);
  }
  // A file without the tag reports no orientation, which is kept apart from an explicit 1.
  auto plain = RasterImage::new_impl(with_metadata(quadrant_image(32, 16), ".png", std::nullopt),
                                     exchange(ExchangeFormat::Png), std::nullopt);
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->exif_orientation().has_value());
}

TEST(RasterImage, DensityFromTheFile) {
  start_vips();
  struct Case {
    const char* name;
    Bytes data;
    ExchangeFormat format;
    std::optional<double> dpi;
  };
  const vips::VImage picture = quadrant_image(4, 4);
  // PNG stores whole pixels per metre: 72 dpi is 2834.6, rounded to 2835, and that reads back as
  // 2835 * 0.0254 = 72.009. A GIF has no density to give.
  const Case cases[] = {
      {"jpeg at 300 dpi", with_metadata(picture, ".jpg", std::nullopt, 300.0), ExchangeFormat::Jpg, 300.0},
      {"png at 72 dpi", with_metadata(picture, ".png", std::nullopt, 72.0), ExchangeFormat::Png, 72.009},
      {"webp at 150 dpi", with_metadata(picture, ".webp", std::nullopt, 150.0), ExchangeFormat::Webp, 150.0},
      {"gif", save(picture, ".gif"), ExchangeFormat::Gif, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = RasterImage::new_impl(c.data, exchange(c.format), std::nullopt);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // Presence is compared first, so the dereference below is reached only when both sides hold a
    // value.
    ASSERT_EQ(decoded->dpi().has_value(), c.dpi.has_value());
    if (c.dpi) EXPECT_NEAR(*decoded->dpi(), *c.dpi, 0.01);
  }
}

TEST(RasterImage, ExifDensityPrecedenceAndUnits) {
  struct Case {
    const char* name;
    ExifFields fields;
    std::optional<double> density;
  };
  // The second and third entries are the two resolutions, the fourth their unit: 3 means per
  // centimetre, so 118 * 2.54 = 299.72, and 2 or no unit means per inch. A zero is passed on as a
  // density of 0 and is not treated as a missing one.
  const Case cases[] = {
      {"x alone", {std::nullopt, 300.0, std::nullopt, std::nullopt}, 300.0},
      {"the larger of the two", {std::nullopt, 150.0, 200.0, 2}, 200.0},
      {"per centimetre", {std::nullopt, 118.0, 118.0, 3}, 299.72},
      {"a zero resolution still decides", {std::nullopt, 0.0, std::nullopt, std::nullopt}, 0.0},
      {"no resolution", {6, std::nullopt, std::nullopt, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> density = raster_detail::exif_density(c.fields);
    ASSERT_EQ(density.has_value(), c.density.has_value());
    if (c.density) EXPECT_NEAR(*density, *c.density, 1e-9);
  }
}

// A JPEG start with a JFIF header of the given units and densities.
std::string jfif(std::uint8_t units, std::uint16_t x, std::uint16_t y, std::uint8_t major = 1) {
  // Eleven bytes: start of image, the APP0 marker, the segment length 16 and "JFIF" with its zero.
  // The length counts its own two bytes and everything up to the thumbnail size at the end. The
  // explicit 11 keeps the zero bytes.
  std::string out("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
  out += static_cast<char>(major);
  out += '\x02';
  out += static_cast<char>(units);
  // Densities are big-endian: 300, or 0x012C, is written as 01 2C.
  out += static_cast<char>(x >> 8);
  out += static_cast<char>(x & 0xff);
  out += static_cast<char>(y >> 8);
  out += static_cast<char>(y & 0xff);
  return out + std::string("\x00\x00", 2);
}

TEST(RasterImage, JfifDensity) {
  struct Case {
    std::string data;
    std::optional<double> density;
  };
  // Unit 1 is per inch and 2 per centimetre, where the larger side gives 118 * 2.54 = 299.72. Unit
  // 0 states just a ratio of the sides, so there is no density. Major version 2 is not accepted,
  // and a cut to 17 bytes ends in the middle of the vertical density.
  const Case cases[] = {
      {jfif(1, 72, 72), 72.0},
      {jfif(1, 72, 96), 96.0},
      {jfif(2, 118, 100), 299.72},
      {jfif(0, 72, 72), std::nullopt},
      {jfif(1, 72, 72, 2), std::nullopt},
      {jfif(1, 72, 72).substr(0, 17), std::nullopt},
  };
  for (const Case& c : cases) {
    const Bytes data = bytes_of(c.data);
    const std::optional<double> density = raster_detail::jfif_density(data.as_slice());
    ASSERT_EQ(density.has_value(), c.density.has_value());
    if (c.density) EXPECT_NEAR(*density, *c.density, 1e-9);
  }
}

std::string chunk(std::string_view type, std::string_view body) {
  std::string out;
  // The length counts the body alone, without type and checksum: a pHYs body of nine bytes is
  // announced as 00 00 00 09.
  const auto length = static_cast<std::uint32_t>(body.size());
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(length >> shift & 0xff);
  out += type;
  out += body;
  // The checksum covers type and body but not the length; a decoder that verifies it would reject
  // the chunk otherwise.
  std::string crc_input = std::string(type) + std::string(body);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()), static_cast<uInt>(crc_input.size()));
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift & 0xff);
  return out;
}

// The most significant byte goes first, as PNG demands: 2835 is 0x0B13 and becomes 00 00 0B 13.
std::string be32(std::uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xff);
  return out;
}

// Signature and header chunk, with no image data: enough for code that reads the header, while a
// full decode fails. The last five bytes say 8 bits per sample, colour type RGB, and zero for
// compression, filter and interlacing.
std::string png_head(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5));
}

TEST(RasterImage, PngDensity) {
  struct Case {
    const char* name;
    std::string data;
    std::optional<double> density;
  };
  const std::string head = png_head(1, 1);
  // Per metre, 2835 * 0.0254 is 72.009 and 5670 gives 144.018. The zero unit byte is built as
  // std::string(1, '\0') because appending a literal "\0" would add nothing. A pHYs chunk behind
  // the first IDAT is ignored, and the cut to 10 bytes leaves length, type and two bytes of the
  // body.
  const Case cases[] = {
      {"per metre", head + chunk("pHYs", be32(2835) + be32(2835) + "\x01"), 72.009},
      {"the larger", head + chunk("pHYs", be32(2835) + be32(5670) + "\x01"), 144.018},
      {"unit not given", head + chunk("pHYs", be32(2835) + be32(2835) + std::string(1, '\0')), std::nullopt},
      {"after the image data", head + chunk("IDAT", "x") + chunk("pHYs", be32(2835) + be32(2835) + "\x01"),
       std::nullopt},
      {"truncated chunk", head + chunk("pHYs", be32(2835) + be32(2835) + "\x01").substr(0, 10), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = bytes_of(c.data);
    // Reads the raw bytes and decodes no pixels, which is why an IDAT holding just "x" does no
    // harm here.
    const std::optional<double> density = raster_detail::png_density(data.as_slice());
    ASSERT_EQ(density.has_value(), c.density.has_value());
    if (c.density) EXPECT_NEAR(*density, *c.density, 1e-9);
  }
}

// A GIF carries its profile in an application extension, here placed after
// the screen descriptor and its colour table, split into sub-blocks.
Bytes gif_with_profile(const Bytes& gif, const Bytes& profile) {
  std::vector<std::uint8_t> data(gif.as_slice().begin(), gif.as_slice().end());
  // The signature takes 6 bytes and the screen descriptor 7.
  std::size_t at = 13;
  // The top bit of byte 10 announces a global colour table, its low three bits n a table of 2 << n
  // colours at three bytes each. With n = 1 that is 4 colours, 12 bytes, and the insertion point
  // moves from 13 to 25.
  if (data[10] & 0x80) at += 3 * (std::size_t{2} << (data[10] & 0x07));
  // Extension introducer, application label and the length of the identifier, which must match the
  // 11 characters pushed next.
  std::vector<std::uint8_t> block = {0x21, 0xFF, 11};
  for (char c : std::string_view("ICCRGBG1012")) block.push_back(static_cast<std::uint8_t>(c));
  const std::span<const std::uint8_t> bytes = profile.as_slice();
  // A sub-block has one length byte, so it holds at most 255 bytes: a profile of 600 bytes is
  // split into 255, 255 and 90.
  for (std::size_t i = 0; i < bytes.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, bytes.size() - i);
    block.push_back(static_cast<std::uint8_t>(n));
    block.insert(block.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                 bytes.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  // A sub-block of length zero ends the extension; without it a reader would take the following
  // frame data for more of the profile.
  block.push_back(0);
  data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
  return Bytes(std::move(data));
}

TEST(RasterImage, IccProfileInForce) {
  start_vips();
  VipsBlob* srgb = nullptr;
  // Loads the sRGB profile built into libvips. The trailing nullptr ends its variable argument
  // list.
  ASSERT_EQ(vips_profile_load("srgb", &srgb, nullptr), 0);
  std::size_t length = 0;
  const void* profile_data = vips_blob_get(srgb, &length);
  // Copied before the blob is released on the next line, since `profile_data` points into it.
  const Bytes profile = Bytes::copy_from({static_cast<const std::uint8_t*>(profile_data), length});
  vips_area_unref(VIPS_AREA(srgb));

  vips::VImage with_profile = quadrant_image(4, 4).copy();
  // Attaches the profile under the metadata name from which the libvips savers embed it.
  vips_image_set_blob_copy(with_profile.get_image(), "icc-profile-data", profile.as_slice().data(), profile.size());
  const Bytes png = save(with_profile, ".png");
  const Bytes jpeg = save(with_profile, ".jpg");
  const Bytes passed = bytes_of("a profile given by the document");
  struct Case {
    const char* name;
    Bytes data;
    ExchangeFormat format;
    std::optional<Bytes> passed;
    std::optional<Bytes> in_force;
  };
  // The passed bytes are no real profile and still win over the one in the file, so they are not
  // checked at this point. The GIF starts from a picture without a profile, and its extension is
  // spliced in by hand.
  const Case cases[] = {
      {"embedded in a png", png, ExchangeFormat::Png, std::nullopt, profile},
      {"embedded in a jpeg", jpeg, ExchangeFormat::Jpg, std::nullopt, profile},
      {"embedded in a webp", save(with_profile, ".webp"), ExchangeFormat::Webp, std::nullopt, profile},
      {"embedded in a gif", gif_with_profile(save(quadrant_image(4, 4), ".gif"), profile), ExchangeFormat::Gif,
       std::nullopt, profile},
      {"passed replaces the file's own", png, ExchangeFormat::Png, passed, passed},
      {"none", save(quadrant_image(4, 4), ".png"), ExchangeFormat::Png, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = RasterImage::new_impl(c.data, exchange(c.format), c.passed);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->icc(), c.in_force);
  }
}

// A JPEG is usually written as its own bytes: its pixels are made when
// first asked for, upright, and then kept.
TEST(RasterImage, JpegPixelsAreMadeOnRequest) {
  start_vips();
  // Orientation 6 turns the stored 32 x 16 into 16 x 32, so the sizes checked below already take
  // the turn into account although no pixels exist yet.
  auto decoded = RasterImage::new_impl(with_metadata(quadrant_image(32, 16), ".jpg", 6),
                                       exchange(ExchangeFormat::Jpg), std::nullopt);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  // Has to come before the first call of pixels(), for that call is what makes them.
  EXPECT_EQ(decoded->inner().pixels, nullptr);
  EXPECT_EQ(decoded->width(), 16u);
  EXPECT_EQ(decoded->height(), 32u);
  const PixelBuffer& pixels = decoded->pixels();
  EXPECT_EQ(pixels.width, 16u);
  EXPECT_EQ(pixels.height, 32u);
  EXPECT_EQ(pixels.samples.size(), std::size_t{16} * 32 * 3);
  // The same address on the second call: the buffer was kept and not decoded again, so references
  // to it stay usable.
  EXPECT_EQ(&decoded->pixels(), &pixels);
  EXPECT_FALSE(decoded->damage().has_value());
  EXPECT_TRUE(decoded->embeds_file());
}

// A JPEG that decodes only with the decoder's complaint (here a restart
// marker in the middle of its image data) is accepted with the complaint,
// its pixels decoded upright at once, for it is not written as its bytes.
TEST(RasterImage, DamagedJpegKeepsItsPixelsAndTheComplaint) {
  start_vips();
  const Bytes jpeg = with_metadata(quadrant_image(32, 16), ".jpg", 6);
  std::vector<std::uint8_t> data(jpeg.as_slice().begin(), jpeg.as_slice().end());
  const std::uint8_t start_of_scan[] = {0xFF, 0xDA};
  // Finds the start of scan marker, which is followed by the scan header and then the compressed
  // image data.
  const auto sos = std::search(data.begin(), data.end(), std::begin(start_of_scan), std::end(start_of_scan));
  ASSERT_NE(sos, data.end());
  // The two bytes after the marker are the header length, big-endian and counting themselves. With
  // three components it is 12, so the image data starts 14 bytes after the marker's first byte.
  const auto scan = sos + 2 + (sos[2] << 8 | sos[3]);
  // The last two bytes are the end of image marker and are left out when the middle is computed.
  // FF D3 is a restart marker that the file never announced, so the decoder complains but can go
  // on.
  data.insert(scan + (data.end() - 2 - scan) / 2, {0xFF, 0xD3});
  auto decoded = RasterImage::new_impl(Bytes(std::move(data)), exchange(ExchangeFormat::Jpg), std::nullopt);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  ASSERT_TRUE(decoded->damage().has_value());
  EXPECT_NE(decoded->damage()->view().find("Corrupt JPEG data"), std::string_view::npos) << decoded->damage()->view();
  EXPECT_FALSE(decoded->embeds_file());
  // Checked before pixels() is called: unlike with an intact JPEG, the buffer is there from the
  // start.
  ASSERT_NE(decoded->inner().pixels, nullptr);
  EXPECT_EQ(decoded->pixels().width, 16u);
  EXPECT_EQ(decoded->pixels().height, 32u);
}

TEST(RasterImage, FailuresAndLimits) {
  start_vips();
  struct Case {
    const char* name;
    std::string data;
    ExchangeFormat format;
    const char* prefix;
  };
  // A JPEG whose header reads but whose image data stops halfway: only a
  // decode of the whole file finds it.
  std::vector<std::uint8_t> varied(128 * 128 * 3);
  // Each row has 384 bytes, and the second term adds 13 per row so that rows differ. Such a
  // picture compresses badly, which leaves plenty of image data to lose when the file is halved.
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<std::uint8_t>(i * 7 + i / 384 * 13);
  const Bytes jpeg = save(image_of(varied, 128, 128, 3), ".jpg");
  const std::string cut(reinterpret_cast<const char*>(jpeg.as_slice().data()), jpeg.size() / 2);
  // The huge picture is 100000 x 100000, ten thousand million pixels, and gets its own message
  // instead of a decoder's. The PNG read as JPEG shows that the format given by the caller is used
  // and not replaced by a detected one.
  const Case cases[] = {
      {"a jpeg cut off in its image data", cut, ExchangeFormat::Jpg, "failed to decode image ("},
      {"a header for a huge picture", png_head(100000, 100000) + chunk("IDAT", "x") + chunk("IEND", ""),
       ExchangeFormat::Png, "file is too large"},
      {"garbage after the signature", std::string("\x89PNG\r\n\x1a\nnot a png at all", 24), ExchangeFormat::Png,
       "failed to decode image ("},
      {"a png read as jpeg", png_head(1, 1), ExchangeFormat::Jpg, "failed to decode image ("},
      {"empty", "", ExchangeFormat::Webp, "failed to decode image ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = RasterImage::new_impl(bytes_of(c.data), exchange(c.format), std::nullopt);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_TRUE(decoded.error().view().starts_with(c.prefix)) << decoded.error();
    // A message that opens a parenthesis for the decoder's text must also close it, whatever that
    // text is.
    if (std::string_view(c.prefix).ends_with('(')) EXPECT_TRUE(decoded.error().view().ends_with(")"));
  }
}

// The library's own warnings about a picture (a truncated JPEG's tile
// errors) reach the program's sink, one line each, and never the error
// stream, where they stood beside the program's log.
std::mutex g_warnings_mutex;
// Filled by the sink, which may run on worker threads of the image library, so it is touched only
// while g_warnings_mutex is held.
std::vector<std::string> g_warnings;

TEST(RasterImage, LibraryWarningsGoToTheSinkNotTheErrorStream) {
  start_vips();
  // Tall enough that its decode runs in strips, the last of which fails.
  std::vector<std::uint8_t> varied(256 * 1024 * 3);
  // The pattern of the cut JPEG above, with rows of 256 * 3 = 768 bytes.
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<std::uint8_t>(i * 7 + i / 768 * 13);
  const Bytes jpeg = save(image_of(varied, 256, 1024, 3), ".jpg");
  const std::string cut(reinterpret_cast<const char*>(jpeg.as_slice().data()), jpeg.size() / 2);
  // Installed before the decode, or its warnings would go elsewhere. The lambda captures nothing
  // and therefore reaches its list through the globals.
  utils::set_library_warning_sink([](std::string_view message) {
    const std::lock_guard lock(g_warnings_mutex);
    g_warnings.emplace_back(message);
  });
  testing::internal::CaptureStderr();
  auto decoded = RasterImage::new_impl(bytes_of(cut), exchange(ExchangeFormat::Jpg), std::nullopt);
  const std::string written = testing::internal::GetCapturedStderr();
  // Taken out before the checks, so that a failing assertion cannot leave the sink in place for
  // later tests.
  utils::set_library_warning_sink(nullptr);
  EXPECT_FALSE(decoded.has_value());
  EXPECT_EQ(written, "");
  const std::lock_guard lock(g_warnings_mutex);
  // An empty error stream alone would also fit a decode that warned of nothing; this makes sure
  // that warnings were raised and delivered.
  ASSERT_FALSE(g_warnings.empty());
  for (const std::string& warning : g_warnings) {
    EXPECT_FALSE(warning.empty());
    EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
  }
  // Blank lines and the final line break vanish, and the remaining lines are joined with "; ".
  EXPECT_EQ(utils::one_line("first\n\nsecond\n"), "first; second");
}

// Decodes run side by side; each failure still reports the text it gives
// when decoded alone, and each picture its own pixels.
TEST(RasterImage, DecodesAtOnceOnManyThreadsAsOneAfterAnother) {
  start_vips();
  std::vector<Bytes> inputs;
  // Three kinds in turn: garbage behind a PNG signature, a PNG header without image data, and a
  // good JPEG. The appended number or the width 2 + i makes each input different, since equal
  // inputs would share one result.
  for (int i = 0; i < 24; ++i) {
    if (i % 3 == 0) {
      inputs.push_back(bytes_of(std::string("\x89PNG\r\n\x1a\nnot a png at all", 24) + std::to_string(i)));
    } else if (i % 3 == 1) {
      inputs.push_back(bytes_of(png_head(1, 1) + std::to_string(i)));
    } else {
      inputs.push_back(save(quadrant_image(2 + i, 3), ".jpg"));
    }
  }
  // Reduces a result to a text that can be compared: the error message, or the size and a hash of
  // the samples. The 128-bit hash is printed as two halves because std::to_string takes no 128-bit
  // type.
  auto describe = [](const utils::MessageResult<RasterImage>& decoded) {
    if (!decoded) return std::string(decoded.error().view());
    const utils::Hash128 samples = utils::hash128(decoded->pixels().samples);
    return std::to_string(decoded->width()) + "x" + std::to_string(decoded->height()) + " " +
           std::to_string(static_cast<std::uint64_t>(samples)) + std::to_string(static_cast<std::uint64_t>(samples >> 64));
  };
  // Has to follow the same turn as the loop above: every third input, starting with index 2, is a
  // JPEG.
  auto format_of = [](std::size_t i) { return exchange(i % 3 == 2 ? ExchangeFormat::Jpg : ExchangeFormat::Png); };
  std::vector<std::string> alone;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    alone.push_back(describe(RasterImage::new_impl(inputs[i], format_of(i), std::nullopt)));
  }
  // Drops the results remembered from the run above; otherwise the threads would be handed those
  // and decode nothing at the same time.
  utils::evict(0);
  // Sized in advance, so the threads write to separate elements and the vector never moves; no
  // lock is needed.
  std::vector<std::string> together(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      // Strides of 8 split the inputs without overlap: thread 3 takes 3, 11 and 19.
      for (std::size_t i = t; i < inputs.size(); i += 8) {
        together[i] = describe(RasterImage::new_impl(inputs[i], format_of(i), std::nullopt));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(together, alone);
  // Matching lists prove little if both are wrong, so one known failure is checked by its text.
  EXPECT_TRUE(alone[0].starts_with("failed to decode image (")) << alone[0];
}

TEST(RasterImage, EqualInputsShareOneDecodedImage) {
  start_vips();
  const Bytes png = save(quadrant_image(4, 4), ".png");
  auto first = RasterImage::new_impl(png, exchange(ExchangeFormat::Png), std::nullopt);
  // Equal bytes at another address, so sharing has to come from the content.
  auto again = RasterImage::new_impl(Bytes::copy_from(png.as_slice()), exchange(ExchangeFormat::Png), std::nullopt);
  auto other_profile = RasterImage::new_impl(png, exchange(ExchangeFormat::Png), bytes_of("icc"));
  ASSERT_TRUE(first && again && other_profile);
  // Compares addresses: both images hand out the same buffer, not two equal ones.
  EXPECT_EQ(&first->pixels(), &again->pixels());
  // The profile is part of what identifies an image, so the same file with another profile gets a
  // buffer of its own and compares unequal.
  EXPECT_NE(&first->pixels(), &other_profile->pixels());
  EXPECT_EQ(*first, *again);
  EXPECT_FALSE(*first == *other_profile);
}

}  // namespace raster_image_test
}  // namespace selvo::library::visualize
