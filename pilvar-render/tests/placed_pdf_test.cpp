// Pages of added PDFs keep their geometry, alone and merged: the page's
// size and the boxes of its words, as pdftotext reads them, are those of the
// original as a viewer shows it, for portrait and landscape pages, a page
// turned by its /Rotate entry and a crop box away from the media box.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pilvar/render/dispatch.hpp"
#include "pilvar/render/reduce_lru.hpp"
#include "support/render_fixtures.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::render {
namespace placed_pdf_test {

using fixtures::run;
using fixtures::Tool;

struct Fixture {
  const char* name;
  const char* boxes;  // the page dictionary's boxes and rotation
  bool turned;        // by a quarter
  // Where the words go, in the page's own space: the visible box's origin
  // and size.
  double x;
  double y;
  double width;
  double height;
};

std::ostream& operator<<(std::ostream& out, const Fixture& f) { return out << f.name; }

// A one-page PDF with three words of Helvetica: one near each corner of the
// visible box and one in its middle, each named after the fixture.
std::string fixture_pdf(const Fixture& f) {
  const std::string stem = f.name;
  std::ostringstream content;
  content << "BT /F1 12 Tf " << f.x + 36 << ' ' << f.y + f.height - 48 << " Td (" << stem << "Top) Tj ET "
          << "BT /F1 10 Tf " << f.x + f.width - 130 << ' ' << f.y + 30 << " Td (" << stem << "Bottom) Tj ET "
          << "BT /F1 14 Tf " << f.x + f.width / 2 << ' ' << f.y + f.height / 2 << " Td (" << stem << "Mid) Tj ET";
  const std::string stream = content.str();
  return selvo::library::testing::pdf_of({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      std::string("<< /Type /Page /Parent 2 0 R ") + f.boxes +
          " /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
  });
}

const Fixture kFixtures[] = {
    {"letter", "/MediaBox [0 0 612 792]", false, 0, 0, 612, 792},
    {"afour", "/MediaBox [0 0 595.28 841.89]", false, 0, 0, 595.28, 841.89},
    {"landscape", "/MediaBox [0 0 841.89 595.28]", false, 0, 0, 841.89, 595.28},
    {"turned", "/MediaBox [0 0 612 792] /Rotate 90", true, 0, 0, 612, 792},
    {"cropped", "/MediaBox [0 0 612 792] /CropBox [50 100 500 700]", false, 50, 100, 450, 600},
};

struct Box {
  double x_min, y_min, x_max, y_max;
};

struct Page {
  double width = 0;
  double height = 0;
  std::map<std::string, Box> words;
};

double attribute(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(name + "=\"");
  return at == std::string::npos ? -1 : std::stod(line.substr(at + name.size() + 2));
}

// The pages of a PDF as pdftotext reads them in the visible box.
std::vector<Page> read_pages(const std::filesystem::path& pdf) {
  const Tool boxes = run("pdftotext -cropbox -bbox '" + pdf.string() + "' -");
  EXPECT_EQ(boxes.status, 0) << boxes.output;
  std::vector<Page> pages;
  std::istringstream lines(boxes.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) {
      pages.push_back({attribute(line, "width"), attribute(line, "height"), {}});
      continue;
    }
    const std::size_t close = line.find("</word>");
    if (pages.empty() || close == std::string::npos) continue;
    const std::size_t open = line.find('>') + 1;
    pages.back().words[line.substr(open, close - open)] = {attribute(line, "xMin"), attribute(line, "yMin"),
                                                           attribute(line, "xMax"), attribute(line, "yMax")};
  }
  return pages;
}

std::filesystem::path written(const test::ScratchFolder& folder, const std::string& name,
                              const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path path = folder.path() / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const Tool check = run("qpdf --check '" + path.string() + "'");
  EXPECT_EQ(check.status, 0) << name << ": " << check.output;
  return path;
}

worker::SharedLoaded loaded_or_fail(const std::filesystem::path& path) {
  auto loaded = prepare::load(path.string());
  EXPECT_TRUE(loaded) << path << ": " << (loaded ? "" : loaded.error().code());
  if (!loaded) return nullptr;
  return std::make_shared<const prepare::Loaded>(std::move(*loaded));
}

// The parts merged; a PDF alone is shown as the merge of that one file.
std::vector<std::uint8_t> rendered(const std::vector<worker::SharedLoaded>& parts) {
  worker::RevisionRequest request;
  request.docs = parts;
  request.merge_name = "Merged";
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  ReduceLru cache;
  const auto result = worker::render_revision(request, cache, settings);
  EXPECT_TRUE(result) << (result ? "" : result.error().log_text());
  if (!result) return {};
  return *result->pdf;
}

// The page of `pages` that holds the fixture's words; null when none does.
const Page* page_of(const std::vector<Page>& pages, const std::string& stem) {
  for (const Page& page : pages) {
    if (page.words.contains(stem + "Top")) return &page;
  }
  return nullptr;
}

// pdftotext gives a page's size before its rotation and its words' boxes
// after it; a placed page is upright.
void expect_same_geometry(const Page& original, const Page* placed, bool turned, const std::string& what) {
  ASSERT_NE(placed, nullptr) << what;
  constexpr double kTolerance = 0.5;
  EXPECT_NEAR(placed->width, turned ? original.height : original.width, kTolerance) << what;
  EXPECT_NEAR(placed->height, turned ? original.width : original.height, kTolerance) << what;
  ASSERT_EQ(original.words.size(), 3u) << what;
  for (const auto& [word, box] : original.words) {
    const auto found = placed->words.find(word);
    ASSERT_NE(found, placed->words.end()) << what << ": " << word;
    EXPECT_NEAR(found->second.x_min, box.x_min, kTolerance) << what << ": " << word;
    EXPECT_NEAR(found->second.y_min, box.y_min, kTolerance) << what << ": " << word;
    EXPECT_NEAR(found->second.x_max, box.x_max, kTolerance) << what << ": " << word;
    EXPECT_NEAR(found->second.y_max, box.y_max, kTolerance) << what << ": " << word;
  }
}

class PlacedPdf : public ::testing::TestWithParam<Fixture> {};

TEST_P(PlacedPdf, AloneKeepsThePagesGeometry) {
  const Fixture& f = GetParam();
  const test::ScratchFolder folder;
  const std::string source = fixture_pdf(f);
  const std::filesystem::path input =
      written(folder, std::string(f.name) + ".pdf", std::vector<std::uint8_t>(source.begin(), source.end()));
  const std::vector<Page> original = read_pages(input);
  ASSERT_EQ(original.size(), 1u);
  const worker::SharedLoaded loaded = loaded_or_fail(input);
  ASSERT_TRUE(loaded);
  const std::vector<std::uint8_t> output = rendered({loaded});
  ASSERT_FALSE(output.empty());
  const std::vector<Page> pages = read_pages(written(folder, "out.pdf", output));
  ASSERT_EQ(pages.size(), 1u);
  expect_same_geometry(original.front(), &pages.front(), f.turned, f.name);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PlacedPdf, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// Merged after a text file, every fixture's page keeps its geometry too.
TEST(PlacedPdfMerged, EveryPageKeepsItsGeometry) {
  const test::ScratchFolder folder;
  folder.file("notes.txt", "Some words before the added pages.\n");
  std::vector<worker::SharedLoaded> parts = {loaded_or_fail(folder.path() / "notes.txt")};
  std::vector<Page> originals;
  for (const Fixture& f : kFixtures) {
    const std::string source = fixture_pdf(f);
    const std::filesystem::path input =
        written(folder, std::string(f.name) + ".pdf", std::vector<std::uint8_t>(source.begin(), source.end()));
    const std::vector<Page> original = read_pages(input);
    ASSERT_EQ(original.size(), 1u);
    originals.push_back(original.front());
    parts.push_back(loaded_or_fail(input));
  }
  const std::vector<std::uint8_t> output = rendered(parts);
  ASSERT_FALSE(output.empty());
  const std::vector<Page> pages = read_pages(written(folder, "merged.pdf", output));
  for (std::size_t i = 0; i < originals.size(); ++i) {
    const Fixture& f = kFixtures[i];
    expect_same_geometry(originals[i], page_of(pages, f.name), f.turned, f.name);
  }
}

}  // namespace placed_pdf_test
}  // namespace pilvar::render
