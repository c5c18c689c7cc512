// Han characters, kana and the long-vowel mark, which the embedded Hangul
// face lists in its map but leaves blank, rendered and drawn: each glyph's
// box on the page has ink, and where no font draws a character the
// missing-glyph warning names it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/render/convert.hpp"
#include "prepare_file.hpp"
#include "selvo/utils/utf8.hpp"
#include "support/render_fixtures.hpp"

namespace pilvar::render {
namespace cjk_ink_test {

using fixtures::run;
using fixtures::Tool;

constexpr const char* kFixture = "\u4E2D\u6587\u5B57\u7B26 \u53F0\u7063 \u4EBA\u5411\u3051 \u30FC \u6F22\u5B57";

// A word of pdftotext's -bbox output with its box in points from the top
// left of the page.
struct Word {
  std::string text;
  double x_min = 0;
  double y_min = 0;
  double x_max = 0;
  double y_max = 0;
};

double attribute(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(name + "=\"");
  return at == std::string::npos ? -1 : std::stod(line.substr(at + name.size() + 2));
}

std::vector<Word> words_of(const std::string& boxes) {
  std::vector<Word> words;
  std::istringstream lines(boxes);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find("<word ");
    const std::size_t close = line.find("</word>");
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::size_t text_at = line.find('>', open) + 1;
    words.push_back({line.substr(text_at, close - text_at), attribute(line, "xMin"), attribute(line, "yMin"),
                     attribute(line, "xMax"), attribute(line, "yMax")});
  }
  return words;
}

// The first page in grey at `dpi`: its width and its samples, row by row.
struct Raster {
  int width = 0;
  int height = 0;
  std::string samples;
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return static_cast<unsigned char>(samples[static_cast<std::size_t>(y) * width + x]);
  }
};

Raster raster_of(const std::filesystem::path& pdf, int dpi) {
  const Tool drawn = run("pdftoppm -gray -r " + std::to_string(dpi) + " -f 1 -l 1 '" + pdf.string() + "'");
  EXPECT_EQ(drawn.status, 0);
  std::istringstream in(drawn.output);
  std::string magic;
  int max = 0;
  Raster raster;
  in >> magic >> raster.width >> raster.height >> max;
  in.get();
  raster.samples.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return raster;
}

struct Case {
  const char* name;
  bool system_fonts;
  // The characters the missing-glyph warning names; none: no warning, and
  // every glyph leaves ink.
  std::u32string missing;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class CjkInk : public ::testing::TestWithParam<Case> {};

TEST_P(CjkInk, EveryGlyphIsDrawnOrNamedMissing) {
  const Case& c = GetParam();
  const std::string text = std::string(kFixture) + "\n";
  const auto read = tools::prepare_bytes(std::vector<std::uint8_t>(text.begin(), text.end()), "cjk.txt",
                                         core::ConvertOptions());
  ASSERT_TRUE(read) << read.error();
  RenderSettings settings;
  settings.system_fonts = c.system_fonts;
  settings.deterministic = true;
  auto rendered = convert::render_prepared(*read, settings);
  ASSERT_TRUE(rendered) << rendered.error().render.message;

  std::u32string missing;
  for (const core::Warning& warning : rendered->warnings) {
    if (const auto* glyph = std::get_if<core::Warning::MissingGlyph>(&warning.kind())) {
      missing.assign(glyph->chars.begin(), glyph->chars.end());
    }
  }
  EXPECT_EQ(missing, c.missing);
  if (!c.missing.empty()) return;

  const std::filesystem::path pdf = std::filesystem::path(::testing::TempDir()) / (std::string(c.name) + ".pdf");
  {
    std::ofstream out(pdf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rendered->pdf->data()), static_cast<std::streamsize>(rendered->pdf->size()));
  }
  EXPECT_EQ(run("qpdf --check '" + pdf.string() + "'").status, 0);
  const Tool boxes = run("pdftotext -enc UTF-8 -bbox '" + pdf.string() + "' -");
  ASSERT_EQ(boxes.status, 0) << boxes.output;
  const std::vector<Word> words = words_of(boxes.output);
  // The words of the fixture; the page's number is the last word.
  ASSERT_GE(words.size(), 5u) << boxes.output;
  std::string read_back;
  for (std::size_t i = 0; i < 5; ++i) read_back += (i ? " " : "") + words[i].text;
  EXPECT_EQ(read_back, kFixture);

  // The glyphs are one em wide each: a word's box is cut into as many
  // equal columns as it has characters, and each column has dark pixels.
  constexpr int kDpi = 144;
  const double scale = kDpi / 72.0;
  const Raster raster = raster_of(pdf, kDpi);
  ASSERT_GT(raster.width, 0);
  for (std::size_t i = 0; i < 5; ++i) {
    const Word& word = words[i];
    std::vector<std::string> chars;
    for (std::size_t at = 0; at < word.text.size();) {
      const std::size_t from = at;
      selvo::utils::utf8::next(word.text, at);
      chars.push_back(word.text.substr(from, at - from));
    }
    const double column = (word.x_max - word.x_min) / static_cast<double>(chars.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
      int dark = 0;
      const int x0 = static_cast<int>((word.x_min + column * k) * scale);
      const int x1 = static_cast<int>((word.x_min + column * (k + 1)) * scale);
      for (int y = static_cast<int>(word.y_min * scale); y < static_cast<int>(word.y_max * scale); ++y) {
        for (int x = x0; x < x1; ++x) dark += raster.at(x, y) < 128 ? 1 : 0;
      }
      EXPECT_GE(dark, 4) << chars[k] << " in " << word.text;
    }
  }
  std::filesystem::remove(pdf);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CjkInk,
    ::testing::Values(
        // The machine's CJK face draws what the Hangul face leaves blank.
        Case{"with_system_fonts", true, U""},
        // Of the embedded faces only the Hangul one lists Han, and it
        // draws none of it, nor the long-vowel mark; it draws the kana.
        Case{"embedded_only", false, U"\u4E2D\u6587\u5B57\u7B26\u53F0\u7063\u4EBA\u5411\u30FC\u6F22"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace cjk_ink_test
}  // namespace pilvar::render
