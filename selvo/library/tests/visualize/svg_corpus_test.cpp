// SVG files that the machine's packages install (icon themes and the
// like), read by our reader and drawn by the test rasteriser, compared with
// librsvg's rendering of the same files. A fixed sample of the sorted list
// keeps the run the same on every machine that has the same packages.

#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "selvo/library/visualize/svg_parse.hpp"
#include "svg_raster.hpp"

// The reference renderer's font setup keeps its caches for the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango\nleak:librsvg\nleak:libglib\nleak:libgobject\n";
}

namespace selvo::library {
namespace svg_corpus_test {

namespace svg = visualize::svg;

constexpr std::size_t kSampleSize = 200;
constexpr int kPixels = 96;
// A pixel differs when a channel is off by more than this (of 255)...
constexpr int kTolerance = 40;
// ...and a file matches when at most this share of its pixels differ.
constexpr double kMaxDifferingShare = 0.02;
// The share of files that must match.
constexpr double kMinMatchingShare = 0.95;

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  std::error_code error;
  for (const char* root : {"/usr/share/icons", "/usr/share"}) {
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      const std::string path = it->path().string();
      if (root == std::string("/usr/share") && path.starts_with("/usr/share/icons")) continue;
      if (it->is_regular_file(error) && (path.ends_with(".svg") || path.ends_with(".svgz"))) files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  if (files.size() <= kSampleSize) return files;
  std::vector<std::string> sample;
  for (std::size_t i = 0; i < kSampleSize; ++i) sample.push_back(files[i * files.size() / kSampleSize]);
  return sample;
}

std::optional<svg_raster::Pixels> reference(const std::string& path) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
  if (handle == nullptr) {
    if (error != nullptr) g_error_free(error);
    return std::nullopt;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPixels, kPixels);
  cairo_t* cr = cairo_create(surface);
  double w = 0, h = 0;
  // Stretched like the tree: the document's size onto the square.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0) {
    cairo_scale(cr, kPixels / w, kPixels / h);
  } else {
    w = h = kPixels;
  }
  const RsvgRectangle viewport{0, 0, w, h};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error != nullptr) g_error_free(error);
  cairo_destroy(cr);
  std::optional<svg_raster::Pixels> out;
  if (drawn) out = svg_raster::read_surface(surface);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return out;
}

TEST(SvgCorpus, MatchesTheReferenceRendering) {
  const std::vector<std::string> files = corpus();
  if (files.size() < kSampleSize) GTEST_SKIP() << "only " << files.size() << " SVG files installed";
  std::size_t compared = 0, matching = 0;
  std::vector<std::string> misses;
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Every file parses without a crash; a failure is an answer too.
    auto tree = svg::parse_svg({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, nullptr);
    const auto expected = reference(path);
    if (!expected) continue;  // the reference cannot draw it either
    ++compared;
    if (!tree) {
      misses.push_back(path + " (not read)");
      continue;
    }
    const svg_raster::Pixels got = svg_raster::rasterise(**tree, kPixels, kPixels);
    const double share = svg_raster::differing_share(got, *expected, kTolerance);
    if (share <= kMaxDifferingShare) {
      ++matching;
    } else {
      misses.push_back(path + " (" + std::to_string(share) + ")");
    }
  }
  std::string listed;
  for (const std::string& miss : misses) listed += "\n  " + miss;
  std::cout << "SVG corpus: " << matching << " of " << compared << " match; misses:" << listed << "\n";
  ASSERT_GT(compared, 0u);
  EXPECT_GE(static_cast<double>(matching), kMinMatchingShare * static_cast<double>(compared)) << listed;
}

}  // namespace svg_corpus_test
}  // namespace selvo::library
