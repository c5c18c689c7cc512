// Preview pictures: widths snapped to five sizes, the page painted at the
// proportions it is shown with and in the colours painted, from many
// threads at once, refusals of sizes that cannot be painted,
// the cache's budget and eviction order, and the answers for revisions and
// pages that are not there.

#include <gtest/gtest.h>

#include <vips/vips8>

#include <string>
#include <thread>
#include <vector>

#include "pdf_builder.hpp"
#include "pilvar/render/preview.hpp"
#include "selvo/utils/vips_session.hpp"
#include "support/render_fixtures.hpp"

namespace pilvar::render {
namespace preview_test {

using preview::PageKey;
using preview::PdfRaster;
using fixtures::png_size;

std::shared_ptr<const std::vector<std::uint8_t>> page_pdf(const std::string& boxes) {
  // A filled square: text in a face the file does not embed would have the
  // renderer look fonts up through the system, which keeps its cache.
  const std::string content = "0 0 1 rg 10 10 50 50 re f";
  const std::string pdf = selvo::library::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R " + boxes + " /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
  return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

TEST(Preview, WidthsSnapToFiveSizes) {
  struct Case {
    std::uint32_t asked;
    std::uint32_t snapped;
  };
  for (const Case& c : {Case{0, 400}, Case{400, 400}, Case{401, 800}, Case{800, 800}, Case{1200, 1200},
                        Case{1201, 1600}, Case{1601, 2400}, Case{5000, 2400}}) {
    EXPECT_EQ(preview::snap_width(c.asked), c.snapped) << c.asked;
  }
}

TEST(Preview, PagesArePaintedAsShown) {
  struct Case {
    const char* boxes;
    std::uint32_t width;
    std::uint32_t height;
  };
  for (const Case& c : {Case{"/MediaBox [0 0 300 200]", 400, 267},
                        Case{"/MediaBox [0 0 300 200] /Rotate 90", 400, 600},
                        Case{"/MediaBox [0 0 300 200] /CropBox [500 500 600 600]", 400, 566}}) {
    const auto raster = PdfRaster::open(page_pdf(c.boxes));
    ASSERT_TRUE(raster) << raster.error().message;
    const auto png = raster->render_png(0, 400);
    ASSERT_TRUE(png) << png.error().message;
    EXPECT_EQ(png_size(*png), std::pair(c.width, c.height)) << c.boxes;
  }
}

TEST(Preview, SizesThatCannotBePaintedAreRefused) {
  struct Case {
    const char* boxes;
    std::uint64_t page;
    std::uint32_t width;
    const char* message;
  };
  for (const Case& c : {Case{"/MediaBox [0 0 300 200]", 1, 400, "page 2 of 1 doesn't exist"},
                        Case{"/MediaBox [0 0 300 200]", 0, 0, "can't paint 0 px wide"},
                        Case{"/MediaBox [0 0 300 200]", 0, 65'536, "can't paint 65536 px wide"},
                        Case{"/MediaBox [0 0 1 14400]", 0, 2400, "page too tall at 2400 px wide"},
                        // Within the side limit but past the pixel budget.
                        Case{"/MediaBox [0 0 100 2000]", 0, 2400, "page too tall at 2400 px wide"}}) {
    const auto raster = PdfRaster::open(page_pdf(c.boxes));
    ASSERT_TRUE(raster);
    const auto png = raster->render_png(c.page, c.width);
    ASSERT_FALSE(png) << c.boxes;
    EXPECT_EQ(png.error().message, c.message);
  }
}

// A page filled with one colour but for a square of another, as the
// picture's samples: its bands, its background pixel and one inside the
// square.
struct Decoded {
  int bands = 0;
  std::vector<double> background;
  std::vector<double> square;
};

Decoded decode(const std::vector<std::uint8_t>& png) {
  if (!selvo::utils::ensure_vips()) return {};
  const auto lock = selvo::utils::vips_shared();
  vips::VImage image = vips::VImage::new_from_buffer(png.data(), png.size(), "");
  return {image.bands(), image.getpoint(200, 40), image.getpoint(40, 220)};
}

std::shared_ptr<const std::vector<std::uint8_t>> filled_pdf(const std::string& page, const std::string& square) {
  const std::string content = page + " 0 0 300 200 re f " + square + " 10 10 50 50 re f";
  const std::string pdf = selvo::library::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
  return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

// A grey page is written with one sample a pixel, any other with three;
// both show the colours painted.
TEST(Preview, PicturesKeepTheColoursPainted) {
  struct Case {
    const char* page;
    const char* square;
    int bands;
    std::vector<double> background;
    std::vector<double> inside;
  };
  for (const Case& c : {Case{"1 g", "0 g", 1, {255}, {0}}, Case{"1 g", "0.6 g", 1, {255}, {153}},
                        Case{"1 g", "0 0 1 rg", 3, {255, 255, 255}, {0, 0, 255}},
                        Case{"1 1 0.8 rg", "0.2 g", 3, {255, 255, 204}, {51, 51, 51}}}) {
    const auto raster = PdfRaster::open(filled_pdf(c.page, c.square));
    ASSERT_TRUE(raster);
    const auto png = raster->render_png(0, 400);
    ASSERT_TRUE(png) << png.error().message;
    const Decoded decoded = decode(*png);
    EXPECT_EQ(decoded.bands, c.bands) << c.page << " " << c.square;
    EXPECT_EQ(decoded.background, c.background) << c.page << " " << c.square;
    EXPECT_EQ(decoded.square, c.inside) << c.page << " " << c.square;
  }
}

// The documents a raster keeps open are used by one thread at a time: the
// same page painted on many threads at once is the same picture each time.
TEST(Preview, ThreadsPaintFromOneRasterAtOnce) {
  const auto raster = PdfRaster::open(filled_pdf("1 g", "0 0 1 rg"));
  ASSERT_TRUE(raster);
  const auto first = raster->render_png(0, 800);
  ASSERT_TRUE(first);
  constexpr int kThreads = 8;
  std::vector<int> same(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        const auto png = raster->render_png(0, 800);
        if (png && *png == *first) ++same[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(same, std::vector<int>(kThreads, 4));
}

// A raster of our own export's pages paints them as one that read them.
TEST(Preview, PagesAsLaidOutPaintAsRead) {
  const auto pdf = filled_pdf("1 g", "0 0 1 rg");
  const auto read = PdfRaster::open(pdf);
  ASSERT_TRUE(read);
  const PdfRaster laid_out = PdfRaster::of_pages(pdf, {PageInfo{300, 200}});
  EXPECT_EQ(laid_out.page_count(), 1u);
  const auto a = read->render_png(0, 400);
  const auto b = laid_out.render_png(0, 400);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_FALSE(laid_out.render_png(1, 400));
}

TEST(Preview, BytesTheReaderRefusesAreInvalid) {
  const std::string text = "%PDF-1.7\nnot a document";
  for (const auto& pdf : {std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()),
                          std::shared_ptr<const std::vector<std::uint8_t>>()}) {
    const auto raster = PdfRaster::open(pdf);
    ASSERT_FALSE(raster);
    EXPECT_EQ(raster.error().message, "Invalid");
  }
}

preview::Png bytes_of(std::size_t size) { return std::make_shared<const std::vector<std::uint8_t>>(size); }

TEST(PreviewCache, TheLeastRecentlyUsedGoesFirst) {
  constexpr std::uint64_t kMB = 1'000'000;
  preview::PreviewCache cache(10 * kMB);
  const PageKey a{1, 0, 1, 0, 400};
  const PageKey b{1, 0, 1, 1, 400};
  const PageKey c{1, 0, 1, 2, 400};
  const PageKey d{1, 0, 1, 3, 400};
  cache.store(a, bytes_of(4 * kMB));
  cache.store(b, bytes_of(3 * kMB));
  cache.store(c, bytes_of(2 * kMB));
  cache.store(d, bytes_of(3 * kMB));
  EXPECT_FALSE(cache.find(a));
  EXPECT_TRUE(cache.find(b));
  EXPECT_TRUE(cache.find(c));
  EXPECT_TRUE(cache.find(d));
  EXPECT_EQ(cache.total(), 8 * kMB);
  cache.remove(b);
  EXPECT_EQ(cache.total(), 5 * kMB);
}

TEST(PreviewCache, PageAnswers) {
  auto raster = PdfRaster::open(page_pdf("/MediaBox [0 0 300 200]"));
  ASSERT_TRUE(raster);
  auto output = std::make_shared<const preview::RevOutput>(
      preview::RevOutput{8, 1, std::make_shared<const PdfRaster>(std::move(*raster))});
  int finds = 0;
  const preview::FindOutput find = [&](std::uint32_t job, std::uint32_t, bool& found) {
    ++finds;
    found = job == 1;
    return found ? std::optional(output) : std::nullopt;
  };
  // A cache too small for any picture rasterises every time.
  for (const std::uint64_t budget : {preview::kPreviewCacheBudget, std::uint64_t{10}}) {
    preview::PreviewCache cache(budget);
    finds = 0;
    const auto first = preview::page_png(cache, find, 1, 0, 8, 0, 300);
    ASSERT_TRUE(first);
    EXPECT_EQ(png_size(**first).first, 400u);
    const auto again = preview::page_png(cache, find, 1, 0, 8, 0, 250);
    ASSERT_TRUE(again);
    EXPECT_EQ(finds, budget == 10 ? 2 : 1);
  }
  preview::PreviewCache cache;
  const auto old = preview::page_png(cache, find, 1, 0, 7, 0, 400);
  ASSERT_FALSE(old);
  ASSERT_TRUE(std::holds_alternative<preview::NotRendered>(old.error()));
  EXPECT_EQ(std::get<preview::NotRendered>(old.error()).rev, 7u);
  const auto past = preview::page_png(cache, find, 1, 0, 8, 1, 400);
  ASSERT_FALSE(past);
  EXPECT_TRUE(std::holds_alternative<preview::NotFound>(past.error()));
  const auto no_job = preview::page_png(cache, find, 2, 0, 8, 0, 400);
  ASSERT_FALSE(no_job);
  EXPECT_TRUE(std::holds_alternative<preview::NotFound>(no_job.error()));
}

}  // namespace preview_test
}  // namespace pilvar::render
