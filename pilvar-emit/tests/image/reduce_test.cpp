/*
 * Checks how a placed picture is shrunk: target_px decides whether and to what size, for_placement
 * asks a ReduceCache for the copy under the page id and that size, and make_reduced does the
 * decoding, turning, resizing and encoding. Where any step gives no result, the prepared bytes are
 * used. The helpers build PNG files that are large enough, or damaged in the right place, to reach
 * one outcome each.
 */
#include "pilvar/emit/image/reduce.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image_test_util.hpp"
#include "pilvar/emit/image/convert.hpp"
#include "pilvar/emit/image/info.hpp"

namespace pilvar::emit::image::reduce {
namespace reduce_test {

using namespace image::testing;  // NOLINT: the shared image test builders

// Not inline, but the namespace reduce_test keeps it apart from the function of the same name in
// the prepare tests when both are linked together.
SharedBytes shared(ByteVec bytes) { return std::make_shared<const ByteVec>(std::move(bytes)); }

// Width and height are taken on trust and not read from the bytes, so size calculations can be
// tested with an empty buffer. Each page gets a new id from the static counter, the first being
// 1000001.
PreparedPage page_of(ByteVec bytes, ImageFileFormat format, double width, double height) {
  static std::uint64_t next = 1'000'000;
  return PreparedPage{std::nullopt, shared(std::move(bytes)), ++next, width, height, format};
}

// A chunk with its CRC, inserted before the chunk at `at`.
ByteVec with_chunk(ByteVec png, std::size_t at, std::string_view type, const ByteVec& data) {
  ByteVec chunk;
  be32(chunk, static_cast<std::uint32_t>(data.size()));
  append(chunk, type);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // A correct CRC matters here, as a decoder may reject or skip a chunk whose CRC is wrong. It
  // starts behind the four length bytes.
  be32(chunk, static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, data.size() + 4)));
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
  return png;
}

// Pads a PNG with a text chunk so that a reduced copy of its few pixels is
// smaller than the file.
ByteVec padded(ByteVec png) {
  // Text chunk data is a keyword, a zero byte and then the text.
  ByteVec text = bytes("Comment");
  text.push_back(0);
  text.resize(text.size() + 100'000, 'x');
  // An IEND chunk is 12 bytes long, so this is its offset; the file must end with it. The size is
  // read before png is moved away.
  const std::size_t before_end = png.size() - 12;
  return with_chunk(std::move(png), before_end, "tEXt", text);
}

ByteVec rgba_png(std::uint32_t w, std::uint32_t h, const ByteVec& px) {
  return convert::encode_png_rgba(w, h, px).value();
}

// Noise compresses badly, so the PNG is far larger than a JPEG of it.
ByteVec noise(std::uint32_t w, std::uint32_t h, std::uint8_t alpha) {
  ByteVec px(std::size_t{w} * h * 4);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < px.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    // Every fourth byte is the alpha value. The seed starts afresh on each call, so equal
    // arguments give the same picture.
    px[i] = i % 4 == 3 ? alpha : static_cast<std::uint8_t>(seed >> 16);
  }
  return rgba_png(w, h, px);
}

TEST(ImageReduce, TargetSize) {
  using Target = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  struct Case {
    const char* name;
    PreparedPage page;
    double w, h;
    Target target;
  };
  const PreparedPage photo = page_of({}, ImageFileFormat::Jpeg, 4000, 3000);
  // Placed sizes are in points, 72 to the inch, and the limit is 200 pixels per inch. 4000 pixels
  // on 360 points are 800 per inch, so both sides shrink to a quarter, 1000 by 750. The denser
  // direction sets one factor for both sides: at 1439 points it is about 0.9993, giving 3997 by
  // 2998. A side that would round to 0 stays at 1, and a density of exactly 200 is left alone.
  const Case cases[] = {
      {"density 800", photo, 360, 270, std::pair{1000u, 750u}},
      {"density exactly 200", photo, 1440, 1080, std::nullopt},
      {"just above 200", photo, 1439, 1080, std::pair{3997u, 2998u}},
      {"vertical density decides", page_of({}, ImageFileFormat::Png, 100, 4000), 72, 72,
       std::pair{5u, 200u}},
      {"side below one pixel", page_of({}, ImageFileFormat::Png, 1000, 1), 72, 72,
       std::pair{200u, 1u}},
      {"zero width placed", photo, 0, 270, std::nullopt},
      {"zero height placed", photo, 360, 0, std::nullopt},
      {"svg", page_of({}, ImageFileFormat::Svg, 4000, 3000), 36, 27, std::nullopt},
      {"converted bmp is a png", page_of({}, ImageFileFormat::Png, 4000, 3000), 360, 270,
       std::pair{1000u, 750u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(target_px(c.page, c.w, c.h), c.target);
  }
}

TEST(ImageReduce, NoCacheMakesEveryTime) {
  NoCache cache;
  int calls = 0;
  const Reduced made{shared({1, 2}), ImageFileFormat::Jpeg};
  for (int i = 0; i < 2; ++i) {
    // The key is the same in both rounds, so anything stored from the first would keep calls at 1.
    const auto got = cache.get_or_make({7, 1, 1}, [&]() -> std::optional<Reduced> {
      ++calls;
      return made;
    });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, made.bytes);
  }
  EXPECT_EQ(calls, 2);
}

// Records what it is asked and answers without running the job.
class FakeCache final : public ReduceCache {
 public:
  explicit FakeCache(std::optional<Reduced> answer) : answer_(std::move(answer)) {}
  // Leaves the job alone, so no picture is decoded and the 5000 filler bytes used below need not
  // be a real JPEG.
  std::optional<Reduced> get_or_make(const ReduceKey& key, const MakeReduced&) override {
    keys.push_back(key);
    return answer_;
  }
  std::vector<ReduceKey> keys;

 private:
  std::optional<Reduced> answer_;
};

TEST(ImageReduce, PlacementUsesTheCacheAndCountsBothTotals) {
  const PreparedPage photo = page_of(ByteVec(5000, 1), ImageFileFormat::Jpeg, 4000, 3000);
  const Reduced smaller{shared(ByteVec(800, 2)), ImageFileFormat::Jpeg};

  FakeCache hit(smaller);
  ReduceTotals totals;
  Placement placed = for_placement(photo, 360, 270, true, hit, totals);
  EXPECT_EQ(placed.bytes, smaller.bytes);
  ASSERT_EQ(hit.keys.size(), 1u);
  // The key holds the page id and the target in pixels, not the placed size in points, so
  // placements that need the same pixels can share one copy.
  EXPECT_EQ(hit.keys[0], (ReduceKey{photo.id, 1000, 750}));
  EXPECT_EQ(totals.before, 5000u);
  EXPECT_EQ(totals.after, 800u);

  // Without a result, and whenever no reduction is considered, the prepared
  // bytes are placed and both totals grow by their length.
  FakeCache miss(std::nullopt);
  placed = for_placement(photo, 360, 270, true, miss, totals);
  EXPECT_EQ(placed.bytes, photo.bytes);
  EXPECT_EQ(placed.format, ImageFileFormat::Jpeg);
  // It would answer if asked, so the empty key list below proves that reduction switched off, a
  // density of 200, a zero width and an SVG all bypass the cache.
  FakeCache unused(smaller);
  for_placement(photo, 360, 270, false, unused, totals);
  for_placement(photo, 1440, 1080, true, unused, totals);
  for_placement(photo, 0, 270, true, unused, totals);
  const PreparedPage svg = page_of(ByteVec(300, 3), ImageFileFormat::Svg, 4000, 3000);
  EXPECT_EQ(for_placement(svg, 36, 27, true, unused, totals).bytes, svg.bytes);
  EXPECT_TRUE(unused.keys.empty());
  // The photo was placed five times and the SVG once: before is 25300. Only the hit counts 800
  // instead of 5000, so after is 21100.
  EXPECT_EQ(totals.before, 5 * 5000u + 300);
  EXPECT_EQ(totals.after, 800u + 4 * 5000u + 300);
}

TEST(ImageReduce, OpaqueImagesBecomeJpegAndTranslucentOnesPng) {
  struct Case {
    const char* name;
    std::uint8_t alpha;
    ImageFileFormat format;
  };
  const Case cases[] = {
      {"all alpha 255", 255, ImageFileFormat::Jpeg},
      {"alpha below 255", 200, ImageFileFormat::Png},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PreparedPage page = page_of(noise(300, 200, c.alpha), ImageFileFormat::Png, 300, 200);
    // 101 by 67 is not exactly the 3 to 2 shape of the source, which shows that the given size is
    // used as it is and not worked out again.
    const std::optional<Reduced> reduced = make_reduced(page, 101, 67);
    ASSERT_TRUE(reduced.has_value());
    EXPECT_EQ(reduced->format, c.format);
    EXPECT_EQ(format::sniff(*reduced->bytes), c.format);
    EXPECT_LT(reduced->bytes->size(), page.bytes->size());
    EXPECT_EQ(info::shown_px(*reduced->bytes, c.format), (std::pair{101.0, 67.0}));
    if (c.format == ImageFileFormat::Png) {
      const Decoded png = decode(*reduced->bytes);
      EXPECT_EQ(png.colour, 6);
      EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
      // The fourth byte is the alpha of the first pixel; it is the same in the whole source, so
      // resizing must not change it.
      EXPECT_EQ(png.pixels[3], 200);
    } else {
      // A square pixel aspect and no density unit, and no resolution read back.
      const ByteVec& jpg = *reduced->bytes;
      // Skips the start marker, the APP0 marker and its length, two bytes each, to reach the JFIF
      // data.
      EXPECT_EQ(ByteVec(jpg.begin() + 6, jpg.begin() + 18),
                (ByteVec{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1}));
      EXPECT_FALSE(info::dpi(jpg).has_value());
    }
  }
}

TEST(ImageReduce, JpegSourcesAreReducedAgain) {
  const PreparedPage png = page_of(noise(400, 300, 255), ImageFileFormat::Png, 400, 300);
  const std::optional<Reduced> first = make_reduced(png, 200, 150);
  ASSERT_TRUE(first.has_value());
  // The first result becomes the source, which gives a real JPEG with picture data; the jpeg()
  // builder writes headers only.
  const PreparedPage jpeg = page_of(*first->bytes, ImageFileFormat::Jpeg, 200, 150);
  const std::optional<Reduced> second = make_reduced(jpeg, 50, 38);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->format, ImageFileFormat::Jpeg);
  EXPECT_EQ(info::shown_px(*second->bytes, ImageFileFormat::Jpeg), (std::pair{50.0, 38.0}));
}

TEST(ImageReduce, TurnedUprightByExifOrientationBeforeResizing) {
  // 40 × 20, left half red and right half blue, slightly translucent so that
  // the copy is a PNG that the test can read back.
  ByteVec px;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      append(px, {std::uint8_t(x < 20 ? 255 : 0), 0, std::uint8_t(x < 20 ? 0 : 255), 254});
    }
  }
  ByteVec exif = exif_block({{274, 3, 1, {0, 6}}});
  // Offset 33 puts the orientation directly behind IHDR and before the image data.
  ByteVec file = padded(with_chunk(rgba_png(40, 20, px), 33, "eXIf", exif));
  // Makes sure the orientation can be read from the file at all, so that a later colour mismatch
  // points to the turning.
  ASSERT_EQ(info::exif_orientation(file), 6u);
  // A quarter turn clockwise puts the left half on top.
  const PreparedPage page = page_of(file, ImageFileFormat::Png, 20, 40);
  const std::optional<Reduced> reduced = make_reduced(page, 10, 20);
  ASSERT_TRUE(reduced.has_value());
  const Decoded png = decode(*reduced->bytes);
  ASSERT_EQ(png.width, 10u);
  ASSERT_EQ(png.height, 20u);
  // The 10 is the width asserted above; each pixel takes four bytes.
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return &png.pixels[(y * 10 + x) * 4]; };
  // Rows 1 and 18 lie well away from the colour border at row 10, and the limits leave room for
  // small resampling differences.
  EXPECT_GT(at(5, 1)[0], 240);
  EXPECT_LT(at(5, 1)[2], 15);
  EXPECT_LT(at(5, 18)[0], 15);
  EXPECT_GT(at(5, 18)[2], 240);
}

TEST(ImageReduce, NoResultKeepsThePreparedBytes) {
  ByteVec corrupt = noise(300, 200, 255);  // a sound header, no image data
  // Keeps the signature and IHDR, 33 bytes, so the size can still be read.
  corrupt.resize(33);
  // 0x55 cannot begin a zlib stream, so inflating fails even though with_chunk gives the chunk a
  // correct CRC.
  ByteVec idat(4000, 0x55);
  corrupt = with_chunk(corrupt, corrupt.size(), "IDAT", idat);
  corrupt = with_chunk(corrupt, corrupt.size(), "IEND", {});
  struct Case {
    const char* name;
    PreparedPage page;
    std::uint32_t w, h;
  };
  // The corrupt file is padded so that its failure cannot come from the copy being larger than the
  // source. The last picture is opaque and would become a JPEG, whose 16-bit size fields end at
  // 65535, so a width of 65536 cannot be written.
  const Case cases[] = {
      {"copy not smaller", page_of(rgba_png(4, 3, ByteVec(48, 255)), ImageFileFormat::Png, 4, 3),
       2, 2},
      {"corrupt data", page_of(padded(corrupt), ImageFileFormat::Png, 300, 200), 30, 20},
      {"not an image at all", page_of(ByteVec(5000, 7), ImageFileFormat::WebP, 300, 200), 30, 20},
      {"svg", page_of(bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), ImageFileFormat::Svg,
                      100, 100),
       10, 10},
      {"jpeg side too long", page_of(noise(70, 1, 255), ImageFileFormat::Png, 70, 1), 65536, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(make_reduced(c.page, c.w, c.h).has_value());
  }
}

}  // namespace reduce_test
}  // namespace pilvar::emit::image::reduce
