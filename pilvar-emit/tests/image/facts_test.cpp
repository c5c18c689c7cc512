/*
 * Reads facts about a picture from its bytes: the format, the size as shown, the orientation, the
 * resolution, whether a GIF is animated, and what an SVG says about its size and outside
 * references. Most tests are tables of small files put together by helpers from the shared test
 * utilities, and a few use fixtures. A fact that is absent, damaged or meaningless comes back as
 * an empty optional or a neutral default. shown_px combines several of these, taking the size from
 * the header and swapping its sides when the orientation asks for it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image_test_util.hpp"
#include "pilvar/emit/image/format.hpp"
#include "pilvar/emit/image/info.hpp"

namespace pilvar::emit::image {
namespace facts_test {

using namespace testing;
using namespace std::string_view_literals;
using info::SvgInfo;

using Size = std::optional<std::pair<double, double>>;

TEST(ImageSniff, Signatures) {
  struct Case {
    std::string name;
    ByteVec bytes;
    std::optional<ImageFileFormat> want;
  };
  // Two letters are a weak signature, so length counts as well: 20 bytes are refused and 26
  // accepted, which is the 14-byte file header plus the smallest 12-byte picture header.
  ByteVec bmp20(20, 0);
  bmp20[0] = 'B';
  bmp20[1] = 'M';
  ByteVec bmp26(26, 0);
  bmp26[0] = 'B';
  bmp26[1] = 'M';
  // Literals with zero bytes are given as views with a length, since a plain C string would end at
  // the first zero. An SVG is recognised by a lower-case start tag in text that begins with
  // markup. Byte-order marks and blanks before it are skipped, including the wide Unicode space,
  // and the tag may stand inside other markup. The literal before "ftyp" is split because f would
  // be read as a hex digit.
  const std::vector<Case> cases = {
      {"two bytes", {0x89, 'P'}, std::nullopt},
      {"empty", {}, std::nullopt},
      {"png", png_head(1, 1), ImageFileFormat::Png},
      {"png signature cut", bytes("\x89PNG\r\n\x1a"), std::nullopt},
      {"jpeg", {0xFF, 0xD8, 0xFF}, ImageFileFormat::Jpeg},
      {"gif87a alone", bytes("GIF87a"), ImageFileFormat::Gif},
      {"gif89a", bytes("GIF89a\x01\x00"sv), ImageFileFormat::Gif},
      {"gif88a", bytes("GIF88a"), std::nullopt},
      {"webp", bytes("RIFF\x04\x00\x00\x00WEBP"sv), ImageFileFormat::WebP},
      {"riff wave", bytes("RIFF\x04\x00\x00\x00WAVE"sv), std::nullopt},
      {"bmp too short", bmp20, std::nullopt},
      {"bmp", bmp26, ImageFileFormat::Bmp},
      {"tiff little", bytes(std::string_view("II\x2A\x00", 4)), ImageFileFormat::Tiff},
      {"tiff big", bytes(std::string_view("MM\x00\x2A", 4)), ImageFileFormat::Tiff},
      {"bigtiff", bytes(std::string_view("II\x2B\x00", 4)), std::nullopt},
      {"svg", bytes("<svg/>"), ImageFileFormat::Svg},
      {"svg after blanks", bytes("\xEF\xBB\xBF\xEF\xBB\xBF \n\t\xE2\x80\x83<svg>"), ImageFileFormat::Svg},
      {"html with svg", bytes("<!DOCTYPE html><p><svg></svg>"), ImageFileFormat::Svg},
      {"upper-case tag", bytes("<SVG/>"), std::nullopt},
      {"text before", bytes("x<svg/>"), std::nullopt},
      {"heic", bytes(std::string_view("\0\0\0\x18" "ftypheic", 12)), std::nullopt},
      {"pdf", bytes("%PDF-1.7"), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format::sniff(c.bytes), c.want) << c.name;
  }
}

TEST(ImageSniff, SvgStartTagMustStandInTheFirst4096Bytes) {
  const std::string head = "\xEF\xBB\xBF\n<?xml version=\"1.0\"?>\n<!-- a comment -->\n";
  // Pads the head so that the tag starts at byte 300, well inside the window.
  std::string early = head + std::string(300 - head.size(), ' ') + "<svg/>";
  EXPECT_EQ(format::sniff(bytes(early)), ImageFileFormat::Svg);
  // The same text with the tag at byte 5000, beyond the window.
  std::string late = head + std::string(5000 - head.size(), ' ') + "<svg/>";
  EXPECT_EQ(format::sniff(bytes(late)), std::nullopt);
  // A character cut at byte 4,096 leaves the valid prefix in play.
  std::string cut = "<svg" + std::string(4091, ' ') + "\xC3\xA9";
  // The tag and padding fill 4 + 4091 = 4095 bytes, so the window ends between the two bytes of
  // the last character. Dropping that half character must not discard the tag before it.
  EXPECT_EQ(format::sniff(bytes(cut)), ImageFileFormat::Svg);
  // Bytes that are not text leave nothing.
  EXPECT_EQ(format::sniff(bytes("\xFF<svg")), std::nullopt);
}

TEST(ImageInfo, ShownSizeFromHeaders) {
  // Only the low 14 bits of each side are the size: 0xC140 without its top two bits is 0x0140, or
  // 320.
  ByteVec vp8 = bytes("RIFF\x00\x00\x00\x00WEBPVP8 \x00\x00\x00\x00"sv);
  append(vp8, {0x30, 0x01, 0x00, 0x9D, 0x01, 0x2A, 0x40, 0xC1, 0x20, 0x00});  // 320 (scale bits set) × 32
  // Both sides are stored less one and packed together, 14 bits each.
  ByteVec vp8l = bytes("RIFF\x00\x00\x00\x00WEBPVP8L\x00\x00\x00\x00\x2F"sv);
  append(vp8l, {0x63, 0xC0, 0x07, 0x00, 0x00});  // 100 × 32: (99) | (31 << 14)
  // The extended header stores each side less one in three bytes, low byte first: 63 gives 64 and
  // 31 gives 32.
  ByteVec vp8x = bytes("RIFF\x00\x00\x00\x00WEBPVP8X\x0A\x00\x00\x00\x00\x00\x00\x00"sv);
  append(vp8x, {0x3F, 0x00, 0x00, 0x1F, 0x00, 0x00});
  ByteVec gif = bytes("GIF89a");
  append(gif, {0x20, 0x03, 0x58, 0x02});
  ByteVec png_cut = png_head(640, 480);
  // Width and height end at byte 24 and are still there, but the 13 bytes of header data run to
  // 29. A header that is not complete gives no size.
  png_cut.erase(png_cut.begin() + 28, png_cut.end());  // inside the header chunk's data
  ByteVec zero_jpeg = jpeg(0, 10, {}, {});
  // The scan marker comes before any frame header, and the frame header is where a JPEG states its
  // size.
  ByteVec no_frame = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
  struct Case {
    std::string name;
    ByteVec bytes;
    ImageFileFormat format;
    Size want;
  };
  // A side of zero counts as no size. The turned TIFF is stored as 3 × 2 and reported as 2 × 3.
  const std::vector<Case> cases = {
      {"png", png_head(640, 480), ImageFileFormat::Png, std::pair{640.0, 480.0}},
      {"png cut in header", png_cut, ImageFileFormat::Png, std::nullopt},
      {"png zero width", png_head(0, 480), ImageFileFormat::Png, std::nullopt},
      {"jpeg", jpeg(4000, 3000, {}, {}), ImageFileFormat::Jpeg, std::pair{4000.0, 3000.0}},
      {"jpeg zero height", zero_jpeg, ImageFileFormat::Jpeg, std::nullopt},
      {"jpeg without frame", no_frame, ImageFileFormat::Jpeg, std::nullopt},
      {"gif", gif, ImageFileFormat::Gif, std::pair{800.0, 600.0}},
      {"webp lossy", vp8, ImageFileFormat::WebP, std::pair{320.0, 32.0}},
      {"webp lossless", vp8l, ImageFileFormat::WebP, std::pair{100.0, 32.0}},
      {"webp extended", vp8x, ImageFileFormat::WebP, std::pair{64.0, 32.0}},
      {"bmp", read_fixture("rgb24_72dpi.bmp"), ImageFileFormat::Bmp, std::pair{3.0, 2.0}},
      {"os2 bmp", read_fixture("os2.bmp"), ImageFileFormat::Bmp, std::pair{3.0, 2.0}},
      {"tiff", read_fixture("rgb8.tif"), ImageFileFormat::Tiff, std::pair{3.0, 2.0}},
      {"tiff turned", read_fixture("orient6.tif"), ImageFileFormat::Tiff, std::pair{2.0, 3.0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(info::shown_px(c.bytes, c.format), c.want) << c.name;
  }
}

TEST(ImageInfo, ExifOrientationTurnsTheShownSize) {
  // Builds a JPEG whose EXIF block holds one orientation entry, with the value encoded to suit the
  // field type: one byte for 1, two for 3, four for 4 and a fraction for 5. Each entry is tag,
  // type, count and value.
  auto orient = [](std::uint16_t type, std::uint32_t value) {
    ByteVec v;
    if (type == 1) v = {std::uint8_t(value)};
    if (type == 3) be16(v, value);
    if (type == 4) be32(v, value);
    if (type == 5) v = rational(value, 1);
    return jpeg(4000, 3000, {}, exif_block({{274, type, 1, v}}));
  };
  struct Case {
    std::string name;
    ByteVec bytes;
    std::uint32_t want;
  };
  // The three integer types are accepted. A fraction, a value outside 1 to 8 and an entry with a
  // count of zero all fall back to 1, which means upright.
  const std::vector<Case> cases = {
      {"short 6", orient(3, 6), 6},     {"byte 8", orient(1, 8), 8},
      {"long 5", orient(4, 5), 5},      {"short 3", orient(3, 3), 3},
      {"rational", orient(5, 6), 1},    {"out of range", orient(3, 9), 1},
      {"zero", orient(3, 0), 1},        {"no exif", jpeg(4000, 3000, {}, {}), 1},
      {"empty value", jpeg(4000, 3000, {}, exif_block({{274, 3, 0, {}}})), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(info::exif_orientation(c.bytes), c.want) << c.name;
    // Orientations 5 to 8 include a quarter turn and swap the sides. The rest, such as the half
    // turn 3, keep 4000 × 3000.
    const bool turned = c.want >= 5;
    EXPECT_EQ(info::shown_px(c.bytes, ImageFileFormat::Jpeg),
              (Size{turned ? std::pair{3000.0, 4000.0} : std::pair{4000.0, 3000.0}}))
        << c.name;
  }
  // An APP1 segment of another kind (a metadata packet) before the EXIF one
  // is passed over.
  {
    ByteVec block6;
    be16(block6, 6);
    const ByteVec with_exif = jpeg(4000, 3000, {}, exif_block({{274, 3, 1, block6}}));
    ByteVec xmp_first{0xFF, 0xD8, 0xFF, 0xE1};
    const std::string_view xmp("metadata\0<x/>", 13);
    // A JPEG segment's length includes its own two bytes, so 13 bytes of content are announced as
    // 15.
    be16(xmp_first, static_cast<std::uint32_t>(xmp.size() + 2));
    append(xmp_first, xmp);
    // Skips the first two bytes of the second file, because the start marker has already been
    // written.
    xmp_first.insert(xmp_first.end(), with_exif.begin() + 2, with_exif.end());
    EXPECT_EQ(info::exif_orientation(xmp_first), 6u);
  }
  // The same block in a PNG eXIf chunk and a WebP EXIF chunk.
  ByteVec png = png_head(10, 20);
  // The value 6 as a big-endian short, used for both containers below.
  ByteVec block;
  be16(block, 6);
  png_chunk(png, "eXIf", exif_block({{274, 3, 1, block}}));
  EXPECT_EQ(info::exif_orientation(png), 6u);
  // The orientation applies to a PNG as well, so 10 × 20 is shown as 20 × 10.
  EXPECT_EQ(info::shown_px(png, ImageFileFormat::Png), (Size{std::pair{20.0, 10.0}}));
  const ByteVec exif = exif_block({{274, 3, 1, block}});
  ByteVec webp = bytes("RIFF\x00\x00\x00\x00WEBPEXIF"sv);
  // The chunk size is four bytes, low byte first. Filling only the lowest one works while the
  // block is shorter than 256 bytes.
  append(webp, {std::uint8_t(exif.size()), 0, 0, 0});
  webp.insert(webp.end(), exif.begin(), exif.end());
  EXPECT_EQ(info::exif_orientation(webp), 6u);
}

TEST(ImageInfo, Resolution) {
  // Writes the horizontal and vertical resolution as fractions, and either may be left out. No
  // unit entry is written, and the values are then read as dots per inch.
  auto exif_res = [](std::optional<ByteVec> x, std::optional<ByteVec> y) {
    std::vector<Entry> e;
    if (x) e.push_back({282, 5, 1, *x});
    if (y) e.push_back({283, 5, 1, *y});
    return exif_block(e);
  };
  ByteVec phys = png_head(1, 1);
  ByteVec p;
  // 11811 pixels per metre on both axes, followed by the unit byte 1 for metre: 11811 × 0.0254 =
  // 299.9994 dpi.
  be32(p, 11811);
  be32(p, 11811);
  p.push_back(1);
  ByteVec phys_unit0 = png_head(1, 1);
  ByteVec p0 = p;
  // With unit 0 the chunk states only the shape of a pixel, so no resolution can be derived.
  p0.back() = 0;
  png_chunk(phys_unit0, "pHYs", p0);
  ByteVec after_idat = png_head(1, 1);
  // The resolution chunk has to come before the picture data. One that follows it is not used.
  png_chunk(after_idat, "IDAT", {1, 2, 3});
  png_chunk(after_idat, "pHYs", p);
  // An unrelated chunk comes first, so the walk has to step over it to find the resolution.
  png_chunk(phys, "tEXt", bytes("k\0v"sv));
  png_chunk(phys, "pHYs", p);
  ByteVec phys_cut = phys;
  phys_cut.erase(phys_cut.end() - 5, phys_cut.end());  // the unit byte and the CRC are gone
  ByteVec lying = png_head(1, 1);
  // The chunk claims almost 4 GiB but has four bytes. Adding such a length to a position in 32
  // bits would wrap round, so the walk has to stop instead.
  be32(lying, 0xFFFFFFF0);
  append(lying, "zzzz");

  struct Case {
    std::string name;
    ByteVec bytes;
    std::optional<double> want;
  };
  // The larger of the two sides wins: 300 over 72 in EXIF, 96 over 72 in JFIF. EXIF decides even
  // when its value is useless, so a zero there gives no result although JFIF says 96. A side of
  // 0/0 is ignored in favour of the other, and 5/0 gives nothing. In centimetres, 118 × 2.54 =
  // 299.72.
  const std::vector<Case> cases = {
      {"exif over jfif", jpeg(10, 10, jfif(1, 96, 96), exif_res(rational(300, 1), rational(72, 1))), 300},
      {"exif zero x only", jpeg(10, 10, jfif(1, 96, 96), exif_res(rational(0, 1), std::nullopt)), std::nullopt},
      {"exif y only", jpeg(10, 10, {}, exif_res(std::nullopt, rational(150, 2))), 75},
      {"exif nan side", jpeg(10, 10, {}, exif_res(rational(0, 0), rational(72, 1))), 72},
      {"exif infinite", jpeg(10, 10, {}, exif_res(rational(5, 0), std::nullopt)), std::nullopt},
      {"jfif inch", jpeg(10, 10, jfif(1, 72, 96), {}), 96},
      {"jfif centimetre", jpeg(10, 10, jfif(2, 118, 118), {}), 299.72},
      {"jfif aspect only", jpeg(10, 10, jfif(0, 1, 1), {}), std::nullopt},
      {"png phys", phys, 11811 * 0.0254},
      {"png phys unit 0", phys_unit0, std::nullopt},
      {"png phys after idat", after_idat, std::nullopt},
      {"png phys cut", phys_cut, std::nullopt},
      {"png lying length", lying, std::nullopt},
      {"nothing", png_head(1, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> got = info::dpi(c.bytes);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-9) << c.name;
    }
  }
}

TEST(ImageInfo, AnimatedGif) {
  EXPECT_FALSE(info::is_animated_gif(read_fixture("still.gif")));
  EXPECT_TRUE(info::is_animated_gif(read_fixture("animated.gif")));
  // A second frame that cannot be read does not make a GIF animated.
  EXPECT_FALSE(info::is_animated_gif(read_fixture("bad_second_frame.gif")));
  ByteVec cut = read_fixture("animated.gif");
  // Cutting the end damages the last frame, and the file then counts as still.
  cut.erase(cut.end() - 8, cut.end());
  EXPECT_FALSE(info::is_animated_gif(cut));
  EXPECT_FALSE(info::is_animated_gif(bytes("GIF89a")));
  EXPECT_FALSE(info::is_animated_gif(png_head(1, 1)));
}

TEST(ImageInfo, SvgLength) {
  struct Case {
    std::string text;
    std::optional<double> want;
  };
  // Lengths come out in CSS pixels at 96 to the inch: 12pt × 96 / 72 = 16, 2in = 192 and 10mm =
  // 37.795. Percentages and em depend on their surroundings and give nothing. Blanks are allowed
  // around the value and before the unit, and an exponent needs a small e with digits after it. A
  // negative length is returned as it is, since refusing it is left to the size calculation.
  const std::vector<Case> cases = {
      {"40", 40},        {" 40px ", 40},   {"12pt", 16},      {"2pc", 32},
      {"2in", 192},      {"1cm", 37.79527559055118},          {"10 mm", 37.795275590551185},
      {"50%", std::nullopt}, {"3em", std::nullopt}, {"1E2", std::nullopt}, {"1e2", 100},
      {"PX", std::nullopt}, {"", std::nullopt},   {"px", std::nullopt}, {"-5", -5},
      {"+.5", 0.5},     {"1e", std::nullopt}, {"1..2", std::nullopt}, {"inf", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> got = info::svg_length(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-9) << c.text;
    }
  }
}

TEST(ImageInfo, ViewBoxNumbers) {
  // Drains the reader until it returns an empty optional, which marks the end of the text.
  auto all = [](std::string_view text) {
    std::vector<double> out;
    info::ViewBoxNumbers numbers = info::view_box_numbers(text);
    while (std::optional<double> v = numbers.next()) out.push_back(*v);
    return out;
  };
  EXPECT_EQ(all("0 0 200 100"), (std::vector<double>{0, 0, 200, 100}));
  // Blanks, single or repeated commas and the wide Unicode space all separate numbers. Unlike in a
  // length, a capital E is accepted here, so 2E2 is 200.
  EXPECT_EQ(all(" 0,0 ,, 2E2\xE2\x80\x83" "1.5 "), (std::vector<double>{0, 0, 200, 1.5}));
  // Words are passed over and do not end the list. That includes "nan", which a general number
  // parser would accept.
  EXPECT_EQ(all("a 1 b 2 nan 3"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(all(""), std::vector<double>{});
}

TEST(ImageInfo, SvgSize) {
  auto svg = [](std::string attrs) {
    return bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" " + attrs + "/>");
  };
  struct Case {
    std::string attrs;
    Size want;
  };
  // Each side is settled on its own: its attribute if that gives a length, otherwise the view box.
  // So 2in with a 200 × 100 box gives 192 × 100, and 50% falls back to the box's 30. A box with
  // fewer than four numbers is ignored, and a side that is missing, zero or negative leaves no
  // size at all.
  const std::vector<Case> cases = {
      {"viewBox=\"0 0 200 100\"", std::pair{200.0, 100.0}},
      {"viewBox=\"0 0 200 100\" width=\"2in\"", std::pair{192.0, 100.0}},
      {"viewBox=\"0 0 200\" width=\"10cm\"", std::nullopt},
      {"width=\"10\"", std::nullopt},
      {"width=\"10\" height=\"20pt\"", std::pair{10.0, 20 * 1.3333333333333333}},
      {"width=\"50%\" height=\"5\" viewBox=\"0 0 30 40\"", std::pair{30.0, 5.0}},
      {"viewBox=\"0 0 0 100\"", std::nullopt},
      {"viewBox=\"0 0 -5 100\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const ByteVec file = svg(c.attrs);
    const std::optional<SvgInfo> got = info::svg_info(file);
    // A file without a usable size is still a readable SVG: only the size field is empty.
    ASSERT_TRUE(got) << c.attrs;
    // An exact comparison, so the expected 20pt is written as the product 20 × 1.3333333333333333
    // rather than a rounded decimal.
    EXPECT_EQ(got->size, c.want) << c.attrs;
    EXPECT_EQ(info::shown_px(file, ImageFileFormat::Svg), c.want) << c.attrs;
  }
}

TEST(ImageInfo, SvgExternalReferences) {
  struct Case {
    std::string body;
    bool want;
  };
  // References within the file (#a), data URLs in any case and blank values do not count as
  // external. The value is trimmed first. "dat" is shorter than the data prefix it is compared
  // with and counts as a file name, and x:nothref must not match merely because it ends in href.
  const std::vector<Case> cases = {
      {"<use href=\"#a\"/><image href=\"DATA:image/png;base64,AA\"/>", false},
      {"<use xlink:href=\"other.svg#a\"/>", true},
      {"<g><g><image href=\"  photo.png \"/></g></g>", true},
      {"<a href=\"  \"/><a href=\"dat\"/>", true},
      {"<a href=\"   \"/>", false},
      {"<a x:nothref=\"pic.png\"/>", false},
  };
  for (const Case& c : cases) {
    const ByteVec file = bytes(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
        c.body + "</svg>");
    const std::optional<SvgInfo> got = info::svg_info(file);
    ASSERT_TRUE(got) << c.body;
    EXPECT_EQ(got->external_refs, c.want) << c.body;
  }
}

TEST(ImageInfo, SvgThatCannotBeRead) {
  // Mismatched tags, bytes that are not valid text and an empty file give no result at all, rather
  // than one with empty fields.
  EXPECT_FALSE(info::svg_info(bytes("<svg><g></svg>")));
  EXPECT_FALSE(info::svg_info(bytes("<svg \xFF/>")));
  EXPECT_FALSE(info::svg_info(bytes("")));
  // A byte-order mark and a document type declaration are fine.
  EXPECT_TRUE(info::svg_info(bytes("\xEF\xBB\xBF<!DOCTYPE svg [<!ENTITY a \"b\">]><svg/>")));
  // The size query turns the same failure into an empty optional.
  EXPECT_EQ(info::shown_px(bytes("<svg><g></svg>"), ImageFileFormat::Svg), std::nullopt);
  // Deep nesting is walked without recursion.
  std::string deep = "<svg>";
  // With 100,000 levels, one call per level could exhaust the stack. The only outside reference
  // sits at the very bottom, so a true answer shows that the walk got there.
  for (int i = 0; i < 100000; ++i) deep += "<g>";
  deep += "<image href=\"x.png\"/>";
  for (int i = 0; i < 100000; ++i) deep += "</g>";
  deep += "</svg>";
  const std::optional<SvgInfo> got = info::svg_info(bytes(deep));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->external_refs);
}

}  // namespace facts_test
}  // namespace pilvar::emit::image
