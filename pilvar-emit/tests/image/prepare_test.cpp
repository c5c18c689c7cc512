/*
 * Runs prepare on whole files and checks the pages, notes and errors it returns. PNG, JPEG, GIF
 * and SVG input must come back as the very same shared buffer, while BMP and TIFF input becomes
 * new PNG pages that can be read with decode. Failures are compared by kind and text. Two tests
 * call prepare from several threads on the same constant buffers; they join the threads before
 * looking at the collected results.
 */
#include "pilvar/emit/image/prepare.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "image_test_util.hpp"
#include "pilvar/emit/image/convert.hpp"

namespace pilvar::emit::image {
namespace prepare_test {

using namespace testing;  // NOLINT: the shared image test builders

// Moves the bytes into one constant buffer. Comparing two SharedBytes compares pointers, which is
// how the tests tell a passed-through file from an equal copy.
SharedBytes shared(ByteVec bytes) { return std::make_shared<const ByteVec>(std::move(bytes)); }

// A failure is recorded but does not stop the test, and an empty PreparedImage comes back; callers
// therefore assert the number of pages before they index into them.
PreparedImage prepared(SharedBytes bytes) {
  auto result = prepare(std::move(bytes));
  EXPECT_TRUE(result.has_value()) << (result.has_value() ? "" : result.error().message);
  return result.has_value() ? std::move(result.value()) : PreparedImage{};
}

TEST(ImagePrepare, PhotosKeepTheirOwnBytesAndAreMeasuredAsShown) {
  // Orientation 8 is a quarter turn, so the 4000 by 3000 JPEG below must be measured as 3000 by
  // 4000 although its bytes stay unturned.
  ByteVec exif8 = exif_block({{274, 3, 1, {0, 8}}});
  struct Case {
    const char* name;
    ByteVec bytes;
    ImageFileFormat format;
    double width, height;
    std::optional<double> dpi;
  };
  // Only the JPEG with JFIF unit 1, dots per inch, has a density to report; the others must leave
  // dpi empty rather than fall back to a default.
  const Case cases[] = {
      {"png", png_head(640, 480), ImageFileFormat::Png, 640, 480, std::nullopt},
      {"jpeg turned by exif", jpeg(4000, 3000, {}, exif8), ImageFileFormat::Jpeg, 3000, 4000,
       std::nullopt},
      {"jpeg with jfif density", jpeg(10, 20, jfif(1, 300, 300), {}), ImageFileFormat::Jpeg, 10,
       20, 300.0},
      {"still gif", read_fixture("still.gif"), ImageFileFormat::Gif, 2, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedBytes input = shared(c.bytes);
    const PreparedImage image = prepared(input);
    EXPECT_EQ(image.format, c.format);
    EXPECT_TRUE(image.notes.empty());
    ASSERT_EQ(image.pages.size(), 1u);
    const PreparedPage& page = image.pages[0];
    EXPECT_EQ(page.bytes, input);  // shared, not copied or turned
    EXPECT_EQ(page.format, c.format);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    EXPECT_EQ(page.dpi, c.dpi);
    EXPECT_NE(page.id, 0u);
  }
}

// A tiled 16-bit picture with its tags out of order and a tile that does not
// inflate fails, with the same text every time, also while our other threads
// decode good pictures; many rounds, as the fault this guards against came
// and went with the timing of the decoder's threads.
TEST(ImagePrepare, AFailingTileFailsTheSameWayEveryTime) {
  const SharedBytes bad = shared(read_fixture("tiled16_bad_tile.tif"));
  const SharedBytes good = shared(read_fixture("three_pages.tif"));
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  // Sized up front so that threads never make it reallocate. Each round writes its own slot, t *
  // kRounds + i, for example 107 for thread 2 in round 7, and so needs no lock.
  std::vector<std::string> outcomes(kThreads * kRounds);
  std::atomic<int> good_pictures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the rest is taken by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const auto result = prepare(bad);
        std::string& outcome = outcomes[static_cast<std::size_t>(t * kRounds + i)];
        if (result.has_value()) {
          outcome = "prepared";
        } else {
          const bool unreadable = result.error().kind == PrepareError::Kind::Unreadable;
          // The kind goes into the text too, so a run that differs only in kind also counts as a
          // different outcome.
          outcome = (unreadable ? "unreadable: " : "other: ") + result.error().message;
        }
        const auto other = prepare(good);
        if (other.has_value() && other.value().pages.size() == 3) ++good_pictures;
      }
    });
  }
  // After the joins all slots are written and visible to this thread, so they can be read without
  // locking.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good_pictures.load(), kThreads * kRounds);
  const std::string& first = outcomes.front();
  // Equal outcomes alone would not be enough, as 200 times "prepared" would also agree; the first
  // one must be the expected decoding failure.
  EXPECT_TRUE(first.starts_with("unreadable: ")) << first;
  EXPECT_NE(first.find("Decoding error"), std::string::npos) << first;
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), first), kThreads * kRounds);
}

// The counterpart is still.gif above, which must give no note at all.
TEST(ImagePrepare, AnimatedGifPlacesItsFirstFrameWithANote) {
  const PreparedImage image = prepared(shared(read_fixture("animated.gif")));
  ASSERT_EQ(image.pages.size(), 1u);
  EXPECT_EQ(image.notes, std::vector{ImageNote::FirstFrameOnly});
}

TEST(ImagePrepare, SvgSizesAndOutsideReferences) {
  struct Case {
    const char* name;
    const char* text;
    double width, height;
    std::vector<ImageNote> notes;
  };
  // Without any size the page is 100 by 100; a view box alone gives 300 by 150. A picture
  // referenced from outside adds a note but does not make the preparation fail.
  const Case cases[] = {
      {"no size", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", 100, 100, {}},
      {"view box", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 150"/>)", 300, 150,
       {}},
      {"outside picture",
       R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
       R"(width="20" height="10"><image xlink:href="photo.png"/></svg>)",
       20, 10, {ImageNote::SvgExternalRefs}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedBytes input = shared(bytes(c.text));
    const PreparedImage image = prepared(input);
    EXPECT_EQ(image.format, ImageFileFormat::Svg);
    EXPECT_EQ(image.notes, c.notes);
    ASSERT_EQ(image.pages.size(), 1u);
    EXPECT_EQ(image.pages[0].bytes, input);
    EXPECT_EQ(image.pages[0].format, ImageFileFormat::Svg);
    EXPECT_EQ(image.pages[0].width, c.width);
    EXPECT_EQ(image.pages[0].height, c.height);
    EXPECT_FALSE(image.pages[0].dpi.has_value());
  }
}

TEST(ImagePrepare, BmpBecomesOnePngPage) {
  const SharedBytes input = shared(read_fixture("rgb24_72dpi.bmp"));
  const PreparedImage image = prepared(input);
  EXPECT_EQ(image.format, ImageFileFormat::Bmp);
  EXPECT_TRUE(image.notes.empty());
  ASSERT_EQ(image.pages.size(), 1u);
  const PreparedPage& page = image.pages[0];
  EXPECT_EQ(page.format, ImageFileFormat::Png);
  // Pointers differ because the page holds newly encoded PNG bytes, while image.format still names
  // the source format.
  EXPECT_NE(page.bytes, input);
  EXPECT_EQ(decode(*page.bytes).width, 3u);
  EXPECT_EQ(page.width, 3);
  EXPECT_EQ(page.height, 2);
  ASSERT_TRUE(page.dpi.has_value());
  // BMP stores density as whole pixels per metre: 2835 * 0.0254 = 72.009, so the result is not
  // exactly 72.
  EXPECT_NEAR(*page.dpi, 72.009, 1e-9);
}

TEST(ImagePrepare, TiffGivesAPagePerPageAndNotesReductionOnce) {
  const PreparedImage image = prepared(shared(read_fixture("four_pages16.tif")));
  EXPECT_EQ(image.format, ImageFileFormat::Tiff);
  // The vector must hold exactly one note although the file gives four pages.
  EXPECT_EQ(image.notes, std::vector{ImageNote::ImageConverted});
  ASSERT_EQ(image.pages.size(), 4u);
  std::set<std::uint64_t> ids;
  for (const PreparedPage& page : image.pages) {
    EXPECT_EQ(page.format, ImageFileFormat::Png);
    EXPECT_EQ(page.width, 1);
    ids.insert(page.id);
  }
  // The set folds equal values together, so a size of 4 means that all pages have different ids.
  EXPECT_EQ(ids.size(), 4u);

  const PreparedImage eight_bit = prepared(shared(read_fixture("three_pages.tif")));
  EXPECT_TRUE(eight_bit.notes.empty());
  ASSERT_EQ(eight_bit.pages.size(), 3u);
  // The middle page is checked for its own size, 3 by 1, so that sizes are known to be taken per
  // page.
  EXPECT_EQ(eight_bit.pages[1].width, 3);
  EXPECT_EQ(eight_bit.pages[1].height, 1);
}

TEST(ImagePrepare, Failures) {
  ByteVec cut_png = png_head(640, 480);
  // 20 bytes are the signature, the chunk length, the type and the width; the height is missing.
  cut_png.resize(20);  // inside the header chunk
  // The literal is split because f is a hex digit and would otherwise be read as part of \x18. The
  // explicit length of 24 keeps the zero bytes, at which a plain C string would end.
  ByteVec heic = bytes(std::string_view("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24));
  const PrepareError unsupported{PrepareError::Kind::Unsupported, {}};
  struct Case {
    const char* name;
    SharedBytes bytes;
    PrepareError error;
  };
  // Input of no accepted format is Unsupported with an empty message, and a null pointer counts
  // the same as an empty buffer. Once the format is recognised, as with the cut PNG, a fault in
  // the content is Unreadable and carries a text.
  const Case cases[] = {
      {"heic", shared(heic), unsupported},
      {"empty", shared({}), unsupported},
      {"no bytes at all", nullptr, unsupported},
      {"pdf", shared(bytes("%PDF-1.7\n")), unsupported},
      {"png cut in its header", shared(cut_png), {PrepareError::Kind::Unreadable, "no image size"}},
      {"zero width png", shared(png_head(0, 10)), {PrepareError::Kind::Unreadable, "no image size"}},
      {"broken svg", shared(bytes("<svg><g></svg>")),
       {PrepareError::Kind::Unreadable, "not valid SVG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = prepare(c.bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

// The expected text comes from calling the converter directly on the same bytes, so its wording
// can change without breaking this test, as long as prepare passes it on unaltered.
TEST(ImagePrepare, ConversionFailuresCarryTheirText) {
  for (const char* name : {"damaged.bmp", "palette_third.tif"}) {
    SCOPED_TRACE(name);
    const ByteVec bytes = read_fixture(name);
    // shared gets a copy, which leaves bytes intact for the direct call below.
    const auto result = prepare(shared(bytes));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, PrepareError::Kind::Unreadable);
    const auto direct = std::string_view(name).ends_with(".bmp")
                            ? convert::bmp_to_png(bytes).error()
                            : convert::tiff_to_png(bytes).error();
    EXPECT_EQ(result.error().message, direct);
  }
}

TEST(ImagePrepare, EveryPreparationGivesNewIdentities) {
  const SharedBytes input = shared(png_head(8, 8));
  std::set<std::uint64_t> ids;
  // The same buffer is prepared twice: an id stands for one preparation, not for the content.
  ids.insert(prepared(input).pages.at(0).id);
  ids.insert(prepared(input).pages.at(0).id);
  EXPECT_EQ(ids.size(), 2u);

  // From several threads at once, no identity is handed out twice.
  constexpr int kThreads = 4, kEach = 200;
  // One list per thread, and each thread appends only to its own, so no lock is needed.
  std::vector<std::vector<std::uint64_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) seen[t].push_back(prepare(input).value().pages[0].id);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& list : seen) ids.insert(list.begin(), list.end());
  // All ids go into one set with the first two, so any repeat would make it smaller than 2 + 4 *
  // 200 = 802.
  EXPECT_EQ(ids.size(), 2u + kThreads * kEach);
}

TEST(ImagePrepare, PageFromConvertedNotesReductionOnce) {
  // Starts with an unrelated note to show that page_from_converted adds to the caller's list and
  // keeps what is there.
  std::vector<ImageNote> notes{ImageNote::FirstFrameOnly};
  convert::Converted plain;
  plain.png = {1, 2, 3};
  plain.width = 7;
  plain.height = 9;
  plain.dpi = 150;
  const PreparedPage page = page_from_converted(plain, notes);
  EXPECT_EQ(notes, std::vector{ImageNote::FirstFrameOnly});
  EXPECT_EQ(*page.bytes, (ByteVec{1, 2, 3}));
  EXPECT_EQ(page.width, 7);
  EXPECT_EQ(page.height, 9);
  EXPECT_EQ(page.dpi, 150.0);
  EXPECT_EQ(page.format, ImageFileFormat::Png);

  convert::Converted reduced = plain;
  reduced.reduced = true;
  // Called twice with the same list, as for two reduced pages of one file; the second call must
  // find the note already present and add nothing.
  page_from_converted(reduced, notes);
  page_from_converted(reduced, notes);
  EXPECT_EQ(notes, (std::vector{ImageNote::FirstFrameOnly, ImageNote::ImageConverted}));
}

}  // namespace prepare_test
}  // namespace pilvar::emit::image
