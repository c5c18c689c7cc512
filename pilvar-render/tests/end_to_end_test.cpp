// Whole conversions: a file's bytes through its generator, the templates,
// layout and export; the PDF must pass qpdf's check, give its words back
// through pdftotext, have the pages (and their orientation) the templates
// make and the images the input has, and come out the same twice. The
// binary inputs are made here: pictures encoded by the image library, and
// a small PDF written by hand.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <oneapi/tbb/global_control.h>
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/render/convert.hpp"
#include "prepare_file.hpp"
#include "support/inputs.hpp"
#include "support/render_fixtures.hpp"
#include "selvo/layout/document.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/vips_session.hpp"
#include "support/readback.hpp"

namespace pilvar::render {
namespace end_to_end_test {

using fixtures::encoded_picture;
using fixtures::run;
using fixtures::Tool;
using fixtures::two_page_pdf;

// Lower-case words of letters and digits; everything else separates them.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || u >= 0x80) {
      word += static_cast<char>(std::tolower(u));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// Whether `expected` occurs in `found` in order (other words may lie between).
bool in_order(const std::vector<std::string>& expected, const std::vector<std::string>& found) {
  std::size_t at = 0;
  for (const std::string& word : found) {
    if (at < expected.size() && word == expected[at]) ++at;
  }
  return at == expected.size();
}

// The pictures `pdfimages -list` lists: rows of type "image" (a soft mask,
// as a GIF with a transparent colour gets, is a row of its own).
std::size_t listed_images(const std::string& listing) {
  std::size_t count = 0;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page;
    std::string number;
    std::string type;
    if (fields >> page >> number >> type && type == "image") ++count;
  }
  return count;
}

enum class Shape : std::uint8_t { Any, Portrait, Landscape };

struct FileCase {
  const char* name;
  const char* text;
  const char* expected;  // the words the PDF gives back, in order
  std::size_t pages;
  std::size_t images = 0;      // as pdfimages lists them
  Shape shape = Shape::Any;    // of the first page
  std::string (*make)() = nullptr;  // the input's bytes, in place of `text`
  const char* warning = nullptr;    // the code of a warning the conversion gives
};

std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.name; }

class EndToEnd : public ::testing::TestWithParam<FileCase> {};

TEST_P(EndToEnd, BecomesACheckedPdf) {
  const FileCase& c = GetParam();
  const std::filesystem::path name(c.name);
  const core::ConvertOptions options;
  const std::string input = c.make != nullptr ? c.make() : std::string(c.text);
  ASSERT_FALSE(input.empty());
  const auto read = tools::prepare_bytes(std::vector<std::uint8_t>(input.begin(), input.end()), c.name, options);
  ASSERT_TRUE(read) << read.error();
  const PreparedDoc& prepared = *read;
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  auto first = convert::render_prepared(prepared, settings);
  ASSERT_TRUE(first) << first.error().code_text() << ": " << first.error().render.message;
  auto second = convert::render_prepared(prepared, settings);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first->pdf, *second->pdf) << "the same input gave different bytes";
  selvo::layout::pages::set_page_threads(1);
  auto alone = convert::render_prepared(prepared, settings);
  selvo::layout::pages::set_page_threads(0);
  ASSERT_TRUE(alone);
  EXPECT_EQ(*first->pdf, *alone->pdf) << "one layout thread gave other bytes";
  // Laid out and exported afresh on a pool of each size, as the render
  // tool's thread count sets it.
  for (const std::size_t threads : {1U, 2U, 4U, 8U}) {
    selvo::utils::evict(0);
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads + 1);
    selvo::layout::pages::set_page_threads(threads);
    auto pooled = convert::render_prepared(prepared, settings);
    selvo::layout::pages::set_page_threads(0);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(*first->pdf, *pooled->pdf) << threads << " threads gave other bytes";
  }
  ASSERT_EQ(first->pages.size(), c.pages);
  // A formula that fails to lay out falls back to its source text, which
  // the words below would not notice.
  for (const core::Warning& warning : first->warnings) {
    EXPECT_EQ(std::get_if<core::Warning::MathFallback>(&warning.kind()), nullptr) << "a formula fell back";
  }
  if (c.warning != nullptr) {
    const auto given = std::find_if(first->warnings.begin(), first->warnings.end(), [&](const core::Warning& warning) {
      return warning.view(core::Lang::En).code == c.warning;
    });
    EXPECT_NE(given, first->warnings.end()) << "no warning " << c.warning;
  }
  if (c.shape != Shape::Any) {
    const PageInfo& page = first->pages.front();
    EXPECT_EQ(page.w_pt > page.h_pt, c.shape == Shape::Landscape) << page.w_pt << " x " << page.h_pt;
  }

  const std::filesystem::path pdf = std::filesystem::path(::testing::TempDir()) / (name.string() + ".pdf");
  {
    std::ofstream out(pdf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(first->pdf->data()), static_cast<std::streamsize>(first->pdf->size()));
  }
  const Tool check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  const Tool info = run("pdfinfo '" + pdf.string() + "'");
  const std::size_t pages_at = info.output.find("Pages:");
  ASSERT_NE(pages_at, std::string::npos) << info.output;
  EXPECT_EQ(std::stoul(info.output.substr(pages_at + 6)), c.pages) << info.output;
  const Tool text = run("pdftotext -enc UTF-8 '" + pdf.string() + "' -");
  ASSERT_EQ(text.status, 0) << text.output;
  EXPECT_TRUE(in_order(words(c.expected), words(text.output)))
      << "expected: " << c.expected << "\ngot:\n" << text.output;
  const Tool images = run("pdfimages -list '" + pdf.string() + "'");
  ASSERT_EQ(images.status, 0) << images.output;
  EXPECT_EQ(listed_images(images.output), c.images) << images.output;
  std::filesystem::remove(pdf);
}

// An archival export of the same inputs: identified as PDF/A-2b in its
// metadata, with the sRGB output intent, every font embedded, checked
// through the reader. An added PDF page cannot be checked and is refused.
TEST_P(EndToEnd, ArchivalExportIsIdentifiedAndEmbedsItsFonts) {
  const FileCase& c = GetParam();
  const core::ConvertOptions options;
  const std::string input = c.make != nullptr ? c.make() : std::string(c.text);
  auto read = tools::prepare_bytes(std::vector<std::uint8_t>(input.begin(), input.end()), c.name, options);
  ASSERT_TRUE(read) << read.error();
  PreparedDoc prepared = *read;
  prepared.archival = true;
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  auto result = convert::render_prepared(prepared, settings);
  if (c.make == &two_page_pdf) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ConvertError::Code::StandardEmbeddedPdf) << result.error().render.message;
    return;
  }
  ASSERT_TRUE(result) << result.error().code_text() << ": " << result.error().render.message;
  auto again = convert::render_prepared(prepared, settings);
  ASSERT_TRUE(again);
  EXPECT_EQ(*result->pdf, *again->pdf);

  const std::filesystem::path pdf =
      std::filesystem::path(::testing::TempDir()) / ("archival-" + std::string(c.name) + ".pdf");
  {
    std::ofstream out(pdf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(result->pdf->data()), static_cast<std::streamsize>(result->pdf->size()));
  }
  const Tool check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  const Tool listing = run("qpdf --json=2 '" + pdf.string() + "'");
  ASSERT_EQ(listing.status, 0) << listing.output;
  const selvo::pdf::testing::ReadBack objects{nlohmann::json::parse(listing.output)};
  nlohmann::json catalog = objects.catalog();
  ASSERT_TRUE(catalog.contains("/OutputIntents")) << catalog.dump();

  nlohmann::json intent = objects.resolve(objects.resolve(catalog["/OutputIntents"])[0]);
  EXPECT_EQ(intent["/S"], "/GTS_PDFA1");
  EXPECT_EQ(objects.resolve(intent["/DestOutputProfile"])["/N"], 3);

  const std::string metadata_ref = catalog["/Metadata"].get<std::string>();
  const Tool xmp = run("qpdf --show-object=" + metadata_ref.substr(0, metadata_ref.find(' ')) +
                       " --filtered-stream-data '" + pdf.string() + "'");
  ASSERT_EQ(xmp.status, 0) << xmp.output;
  EXPECT_NE(xmp.output.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos) << xmp.output;
  EXPECT_NE(xmp.output.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos) << xmp.output;
  EXPECT_NE(xmp.output.find("<xmp:CreatorTool>Pilvar 1.8.3</xmp:CreatorTool>"), std::string::npos) << xmp.output;

  std::size_t fonts = 0;
  for (nlohmann::json& page : objects.pages()) {
    nlohmann::json resources = objects.resolve(page["/Resources"]);
    const nlohmann::json page_fonts = objects.resolve(resources["/Font"]);
    if (!page_fonts.is_object()) continue;
    for (auto it = page_fonts.begin(); it != page_fonts.end(); ++it) {
      nlohmann::json type0 = objects.resolve(it.value());
      nlohmann::json cid = objects.resolve(objects.resolve(type0["/DescendantFonts"])[0]);
      const nlohmann::json descriptor = objects.resolve(cid["/FontDescriptor"]);
      EXPECT_TRUE(descriptor.contains("/FontFile2") || descriptor.contains("/FontFile3")) << it.key();
      ++fonts;
    }
  }
  // Files with words show them in embedded fonts.
  if (*c.expected != '\0') EXPECT_GT(fonts, 0u);
  std::filesystem::remove(pdf);
}

// An accessible export of the same inputs passes the PDF/UA-1 checks: the
// rules and borders of tables are artifacts, not content of the table.
TEST_P(EndToEnd, AccessibleExportPassesItsChecks) {
  const FileCase& c = GetParam();
  core::ConvertOptions options;
  options.pdf_ua = true;  // formulas then carry their source as alternative text
  const std::string input = c.make != nullptr ? c.make() : std::string(c.text);
  auto read = tools::prepare_bytes(std::vector<std::uint8_t>(input.begin(), input.end()), c.name, options);
  if (c.make == &two_page_pdf) {
    // An added page's structure cannot be checked: refused before typesetting.
    ASSERT_FALSE(read);
    EXPECT_TRUE(std::string_view(read.error()).starts_with("engine.standard_embedded_pdf")) << read.error();
    return;
  }
  ASSERT_TRUE(read) << read.error();
  const PreparedDoc& prepared = *read;
  ASSERT_TRUE(prepared.accessible);
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  auto result = convert::render_prepared(prepared, settings);
  ASSERT_TRUE(result) << result.error().code_text() << ": " << result.error().render.message << " "
                      << result.error().render.detail.value_or("");
  const std::filesystem::path pdf =
      std::filesystem::path(::testing::TempDir()) / ("accessible-" + std::string(c.name) + ".pdf");
  {
    std::ofstream out(pdf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(result->pdf->data()), static_cast<std::streamsize>(result->pdf->size()));
  }
  const Tool check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  std::filesystem::remove(pdf);
}

// A form feed starts a new page: two page runs to lay out side by side.
const char* const kPagedText = "First page text.\n\fSecond page text.\n\fThird page text.\n";

// Sixty numbered lines at the body size fill a little more than one page.
std::string numbered_lines() {
  std::string out;
  for (int i = 1; i <= 60; ++i) out += "Line number " + std::to_string(i) + " of the file.\n";
  return out;
}
const std::string kLongText = numbered_lines();

// Lists thirty levels deep and quotes thirty-five deep, as generated
// documentation and long mail threads nest them.
std::string deep_nesting() {
  std::string out;
  for (int i = 0; i < 30; ++i) out += std::string(2 * static_cast<std::size_t>(i), ' ') + "- item " + std::to_string(i) + "\n";
  out += "\n";
  for (int i = 1; i <= 35; ++i) {
    const std::string marks(static_cast<std::size_t>(i), '>');
    out += marks + " quote " + std::to_string(i) + "\n" + marks + "\n";
  }
  return out;
}

std::string base64_of(std::string_view bytes) {
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) out += i + k <= bytes.size() ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// Pictures the typesetter cannot read between two paragraphs: one whose
// header is whole and whose pixels are cut short, and a drawing nested past
// the reader's depth.
std::string damaged_pictures() {
  const std::string picture = encoded_picture(".png");
  std::string drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  for (int i = 0; i < 2'000; ++i) drawing += "<g>";
  for (int i = 0; i < 2'000; ++i) drawing += "</g>";
  drawing += "</svg>";
  return "Before the pictures.\n\n![](data:image/png;base64," + base64_of(picture.substr(0, picture.size() - 30)) +
         ")\n\n![](data:image/svg+xml;base64," + base64_of(drawing) + ")\n\nAfter the pictures.\n";
}

// HTML lists thirty deep and quotes thirty-five deep, as generated pages
// nest them, and emphasis opened forty times at the bottom of a Markdown
// list twenty deep.
std::string deep_html() {
  std::string out;
  for (int i = 0; i < 30; ++i) out += "<ul><li>item " + std::to_string(i);
  for (int i = 0; i < 30; ++i) out += "</li></ul>";
  for (int i = 0; i < 35; ++i) out += "<blockquote><p>quote " + std::to_string(i) + "</p>";
  for (int i = 0; i < 35; ++i) out += "</blockquote>";
  return out;
}

std::string deep_html_markdown() {
  std::string out = "Before the markup.\n\n" + deep_html() + "\n\n";
  for (int i = 0; i < 20; ++i) out += std::string(2 * static_cast<std::size_t>(i), ' ') + "- level " + std::to_string(i) + "\n";
  out += std::string(40, ' ') + "- ";
  for (int i = 0; i < 40; ++i) out += "<b><i>";
  out += "deepest";
  for (int i = 0; i < 40; ++i) out += "</i></b>";
  return out + "\n\nAfter the markup.\n";
}

// A PNG whose last bytes are missing: its header reads, its pixels do not.
std::string cut_picture() {
  const std::string picture = encoded_picture(".png");
  return picture.substr(0, picture.size() - 30);
}

// A notebook whose pictures are cut short, once as a picture output and
// once inside an HTML output: each shows its plain text instead. Its
// Markdown cell nests as the Markdown file above does.
std::string damaged_notebook() {
  const std::string cut = base64_of(cut_picture());
  nlohmann::json notebook = {
      {"nbformat", 4},
      {"nbformat_minor", 5},
      {"metadata", {{"kernelspec", {{"language", "python"}}}}},
      {"cells",
       {{{"cell_type", "markdown"}, {"metadata", nlohmann::json::object()}, {"source", deep_html_markdown()}},
        {{"cell_type", "code"},
         {"metadata", nlohmann::json::object()},
         {"execution_count", 1},
         {"source", "plot()"},
         {"outputs",
          {{{"output_type", "display_data"},
            {"data", {{"image/png", cut}, {"text/plain", "Cut figure as text"}}}},
           {{"output_type", "display_data"},
            {"data",
             {{"text/html", "<p>A figure</p><img src=\"data:image/png;base64," + cut + "\"/>"},
              {"text/plain", "HTML figure as text"}}}}}}}}}};
  return notebook.dump();
}

std::string zipped(const std::vector<test::ZipEntry>& entries) {
  const test::ArchiveBytes bytes = test::make_zip(entries);
  return {bytes.begin(), bytes.end()};
}

// A book of one chapter in HTML.
std::string book_of(const std::string& body, const std::string& items, std::vector<test::ZipEntry> files) {
  std::vector<test::ZipEntry> entries{
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", test::book_container()},
      {"OEBPS/content.opf",
       test::book_package(R"(<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>)" + items,
                          R"(<itemref idref="c1"/>)")},
      {"OEBPS/c1.xhtml", test::chapter(body)},
  };
  for (test::ZipEntry& file : files) entries.push_back({"OEBPS/" + file.name, std::move(file.data)});
  return zipped(entries);
}

std::string damaged_book() {
  return book_of("<p>Before the picture.</p><img src=\"cut.png\" alt=\"cut\"/><p>After the picture.</p>",
                 R"(<item id="p" href="cut.png" media-type="image/png"/>)", {{"cut.png", cut_picture()}});
}

std::string nested_book() { return book_of(deep_html(), "", {}); }

INSTANTIATE_TEST_SUITE_P(
    Files, EndToEnd,
    ::testing::Values(FileCase{"notes.txt", "Hello world.\n\nThis is plain text, in two paragraphs.\n",
                               "Hello world This is plain text in two paragraphs", 1},
                      FileCase{"long.txt", kLongText.c_str(), "Line number 1 of the file Line number 60 of the file",
                               2},
                      FileCase{"pages.txt", kPagedText, "First page text Second page text Third page text", 3},
                      FileCase{"hello.py", "def main():\n    print(\"hello source\")\n\nmain()\n",
                               "hello py def main print hello source main", 1},
                      FileCase{"guide.md",
                               "# Title heading\n\nSome *emphasis* and **strong** text.\n\n## Second level\n\n"
                               "- first item\n- second item\n\n1. one\n2. two\n\n| Name | Value |\n|------|-------|\n"
                               "| alpha | 1 |\n| beta | 2 |\n\n"
                               "```python\ndef hello():\n    return 42\n```\n\nInline formula $x^2$ here.\n",
                               "Title heading Some emphasis and strong text Second level first item second item one "
                               "two Name Value alpha 1 beta 2 def hello return 42 Inline formula here",
                               1},
                      // Every math construct the Markdown reader makes
                      // is laid out by the formula layouter.
                      FileCase{"formulas.md",
                               "Before $x^2 + y_1^2$, $\\frac{a}{b}$, $\\sqrt[3]{x}$, $\\hat{x}$ and "
                               "$\\binom{n}{k}$ after.\n\n"
                               "$$\n\\sum_{i=1}^n i = \\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} + "
                               "\\widetilde{abc}\n$$\n\n"
                               "$$\nf(x) = \\begin{cases} 1 & x > 0 \\\\ 0 & \\text{otherwise} \\end{cases}\n$$\n\n"
                               "Closing words.\n",
                               "Before after otherwise Closing words", 1},
                      // Deeper levels stop indenting rather than fail.
                      FileCase{"nested.md", "", "item 0 item 29 quote 1 quote 35", 3, 0, Shape::Any, &deep_nesting},
                      // A damaged picture is the placeholder, as a missing one.
                      FileCase{"damaged.md", "",
                               "Before the pictures Embedded image could not be read Embedded image could not be read "
                               "After the pictures",
                               1, 0, Shape::Any, &damaged_pictures},
                      FileCase{"damaged.ipynb", "", "item 0 item 29 quote 34 deepest After the markup Cut figure as text HTML figure as text",
                               3, 0, Shape::Any, &damaged_notebook, "nesting_flattened"},
                      FileCase{"damaged.epub", "", "Before the picture cut cut.png After the picture", 1, 0,
                               Shape::Any, &damaged_book, "missing_image.unsupported"},
                      FileCase{"nested.epub", "", "item 0 item 29 quote 0 quote 34", 3, 0, Shape::Any, &nested_book,
                               "nesting_flattened"},
                      FileCase{"nested-html.md", "",
                               "Before the markup item 0 item 29 quote 0 quote 34 level 0 level 19 deepest After the markup",
                               3, 0, Shape::Any, &deep_html_markdown, "nesting_flattened"},
                      FileCase{"people.csv", "name,age,city\nAlice,30,Paris\nBob,25,Berlin\n",
                               "name age city Alice 30 Paris Bob 25 Berlin", 1},
                      // The text extractor may read the borderless key and
                      // value columns one after the other or row by row:
                      // the words checked are in order either way.
                      FileCase{"data.json", "{\"name\": \"Pilvar\", \"version\": 3, \"tags\": [\"a\", \"b\"]}\n",
                               "name version 3 tags a b", 1},
                      // A wide picture gets a landscape page; the EXIF
                      // orientation 6 turns the JPEG's upright.
                      FileCase{"wide.png", "", "", 1, 1, Shape::Landscape, [] { return encoded_picture(".png"); }},
                      FileCase{"turned.jpg", "", "", 1, 1, Shape::Portrait, [] { return encoded_picture(".jpg", 6); }},
                      FileCase{"wide.gif", "", "", 1, 1, Shape::Landscape, [] { return encoded_picture(".gif"); }},
                      FileCase{"wide.webp", "", "", 1, 1, Shape::Landscape, [] { return encoded_picture(".webp"); }},
                      FileCase{"wide.tiff", "", "", 1, 1, Shape::Landscape, [] { return encoded_picture(".tif"); }},
                      FileCase{"slides.pdf", "", "First PDF page Second PDF page", 2, 0, Shape::Landscape,
                               &two_page_pdf},
                      // A wide drawing is drawn as vector content: no
                      // picture stands in for it.
                      FileCase{"wide.svg",
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"100\">"
                               "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
                               "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
                               "<rect width=\"300\" height=\"100\" fill=\"url(#g)\"/>"
                               "<circle cx=\"150\" cy=\"50\" r=\"40\" fill=\"none\" stroke=\"black\"/></svg>",
                               "", 1, 0, Shape::Landscape}));

// A text file of one script, rendered and read back: every sentence is
// copied out once and unchanged, as a reader's search finds it. Korean is
// set with the embedded Hangul face; Thai comes from the machine's fonts
// (a cluster of a base letter with two marks, one of them raised against
// the other); Arabic, which no embedded face covers, is drawn as
// missing-glyph boxes that still copy out as the letters.
struct ScriptCase {
  const char* name;
  const char* text;
  bool system_fonts;
};

std::ostream& operator<<(std::ostream& out, const ScriptCase& c) { return out << c.name; }

// The rendered PDF of a text file, checked by qpdf, in a temporary file.
std::filesystem::path rendered_text(const std::string& name, const std::string& text, bool system_fonts) {
  const auto read = tools::prepare_bytes(std::vector<std::uint8_t>(text.begin(), text.end()), name, core::ConvertOptions());
  EXPECT_TRUE(read) << read.error();
  if (!read) return {};
  RenderSettings settings;
  settings.system_fonts = system_fonts;
  settings.deterministic = true;
  auto rendered = convert::render_prepared(*read, settings);
  EXPECT_TRUE(rendered);
  if (!rendered) return {};
  const std::filesystem::path pdf = std::filesystem::path(::testing::TempDir()) / (name + ".pdf");
  std::ofstream out(pdf, std::ios::binary);
  out.write(reinterpret_cast<const char*>(rendered->pdf->data()), static_cast<std::streamsize>(rendered->pdf->size()));
  out.close();
  const Tool check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  return pdf;
}

// The dark pixels of the first page drawn small in grey.
std::size_t ink(const std::filesystem::path& pdf) {
  const Tool drawn = run("pdftoppm -gray -r 24 -f 1 -l 1 '" + pdf.string() + "'");
  EXPECT_EQ(drawn.status, 0);
  // A binary PGM: the header's three numbers and the samples after them.
  std::istringstream in(drawn.output);
  std::string magic;
  int width = 0;
  int height = 0;
  int max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  std::size_t dark = 0;
  for (int i = 0; i < width * height; ++i) {
    if (in.get() < 128) ++dark;
  }
  return dark;
}

class ScriptText : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptText, CopiesOutOnce) {
  const ScriptCase& c = GetParam();
  const std::string sentence = c.text;
  const std::filesystem::path pdf = rendered_text(c.name, sentence + "\n", c.system_fonts);
  ASSERT_FALSE(pdf.empty());
  const Tool text = run("pdftotext -enc UTF-8 '" + pdf.string() + "' -");
  ASSERT_EQ(text.status, 0) << text.output;
  const std::size_t at = text.output.find(sentence);
  EXPECT_NE(at, std::string::npos) << text.output;
  EXPECT_EQ(text.output.find(sentence, at + 1), std::string::npos) << text.output;
  std::filesystem::remove(pdf);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptText,
    ::testing::Values(ScriptCase{"korean.txt", "다람쥐 헌 쳇바퀴에 타고파", false},
                      ScriptCase{"thai.txt", "ภาษาไทยหั่นสั้น", true},
                      ScriptCase{"arabic.txt", "كتاب", false}));

// A long token (a line of base64, say) may break anywhere and copies out
// unchanged; it is set as one run, not a frame per character, and the
// file's objects other than streams (the structure tree) are compressed.
TEST(ScriptText, ALongTokenIsOneRunAndTheStructureIsCompressed) {
  std::string token;
  for (int i = 0; i < 400; ++i) token += static_cast<char>('a' + i % 26);
  const std::filesystem::path pdf = rendered_text("token.txt", token + "\n", false);
  ASSERT_FALSE(pdf.empty());
  const Tool text = run("pdftotext -enc UTF-8 '" + pdf.string() + "' -");
  ASSERT_EQ(text.status, 0) << text.output;
  std::string copied;
  for (const char c : text.output) {
    if (c != '\n') copied += c;
  }
  EXPECT_NE(copied.find(token), std::string::npos) << text.output;
  std::ifstream in(pdf, std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(raw.find("StructTreeRoot"), std::string::npos);
  EXPECT_NE(raw.find("/ObjStm"), std::string::npos);
  const Tool content = run("qpdf --qdf --object-streams=disable '" + pdf.string() + "' - | grep -a -c MCID");
  EXPECT_LT(std::stoi(content.output), 20) << content.output;
  std::filesystem::remove(pdf);
}

TEST(ScriptText, AnUncoveredCharacterIsDrawnAsABox) {
  const std::filesystem::path with = rendered_text("boxes.txt", "Hi \u0710\u0712\u0713\u0715\n", false);
  const std::filesystem::path without = rendered_text("plain.txt", "Hi\n", false);
  ASSERT_FALSE(with.empty());
  ASSERT_FALSE(without.empty());
  EXPECT_GT(ink(with), ink(without));
  std::filesystem::remove(with);
  std::filesystem::remove(without);
}

// A file's bytes rendered with the embedded fonts only; nothing (and a
// failure) when it does not render.
std::optional<Rendered> render_source(const std::string& source, const char* name,
                                      const core::ConvertOptions& options) {
  const auto read = tools::prepare_bytes(std::vector<std::uint8_t>(source.begin(), source.end()), name, options);
  if (!read) {
    ADD_FAILURE() << read.error();
    return std::nullopt;
  }
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  auto rendered = convert::render_prepared(*read, settings);
  if (!rendered) {
    ADD_FAILURE() << rendered.error().render.message;
    return std::nullopt;
  }
  return std::move(rendered).value();
}

// What pdftotext, given `flags`, reads from the rendered PDF, which must
// pass qpdf's check.
std::string pdf_text(const Rendered& rendered, const std::string& name, const std::string& flags) {
  const std::filesystem::path pdf = std::filesystem::path(::testing::TempDir()) / (name + ".pdf");
  {
    std::ofstream out(pdf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rendered.pdf->data()), static_cast<std::streamsize>(rendered.pdf->size()));
  }
  const Tool check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << name << ": " << check.output;
  const Tool text = run("pdftotext -enc UTF-8 " + flags + " '" + pdf.string() + "' -");
  std::filesystem::remove(pdf);
  EXPECT_EQ(text.status, 0) << text.output;
  return text.output;
}

// The words of pdftotext's -bbox output: text, left and top edges, and the
// index of the page they are on.
struct BoxWord {
  std::string text;
  double x;
  double y;
  std::size_t page;
  double x_max = 0;
  double y_max = 0;
};

std::vector<BoxWord> box_words(const std::string& boxes) {
  std::vector<BoxWord> words;
  std::size_t pages = 0;
  std::istringstream lines(boxes);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) ++pages;
    const std::size_t x_at = line.find("xMin=\"");
    const std::size_t y_at = line.find("yMin=\"");
    const std::size_t open = line.find('>');
    const std::size_t close = line.find("</word>");
    if (x_at == std::string::npos || y_at == std::string::npos || close == std::string::npos) continue;
    const std::size_t x_max_at = line.find("xMax=\"");
    const std::size_t y_max_at = line.find("yMax=\"");
    words.push_back({line.substr(open + 1, close - open - 1), std::stod(line.substr(x_at + 6)),
                     std::stod(line.substr(y_at + 6)), pages == 0 ? 0 : pages - 1,
                     x_max_at == std::string::npos ? 0 : std::stod(line.substr(x_max_at + 6)),
                     y_max_at == std::string::npos ? 0 : std::stod(line.substr(y_max_at + 6))});
  }
  return words;
}

// A vertical line stroked on a page (a table's column rule), in the
// coordinates of pdftotext's -bbox output: x from the left edge, y from the
// top.
struct VerticalRule {
  std::size_t page;
  double x;
  double top;
  double bottom;
};

// The vertical line segments of every page's content, read from qpdf's
// uncompressed form: the graphics state's matrix is followed through q, Q
// and cm, and each "m" then "l" whose ends share an x is a rule. Text
// objects and the operands of other operators are passed over.
std::vector<VerticalRule> vertical_rules(const Rendered& rendered, const std::string& name) {
  const std::filesystem::path pdf = std::filesystem::path(::testing::TempDir()) / (name + "-rules.pdf");
  {
    std::ofstream out(pdf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rendered.pdf->data()), static_cast<std::streamsize>(rendered.pdf->size()));
  }
  const Tool qdf = run("qpdf --qdf --object-streams=disable '" + pdf.string() + "' -");
  std::filesystem::remove(pdf);
  EXPECT_EQ(qdf.status, 0);
  std::vector<VerticalRule> rules;
  using Matrix = std::array<double, 6>;
  const std::string& all = qdf.output;
  // "%% Page N" opens a page object (its media box); "%% Contents for page N"
  // its content stream.
  std::size_t page = 0;
  double height = 0;
  for (std::size_t at = all.find("%% Page "); at != std::string::npos; at = all.find("%% Page ", at + 1)) {
    page = std::stoul(all.substr(at + 8)) - 1;
    const std::size_t box = all.find("/MediaBox [", at);
    std::istringstream numbers(all.substr(box + 11, 80));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    numbers >> x0 >> y0 >> x1 >> y1;
    height = y1;
    const std::size_t contents = all.find("%% Contents for page " + std::to_string(page + 1) + "\n", at);
    const std::size_t begin = all.find("stream\n", contents) + 7;
    const std::size_t end = all.find("endstream", begin);
    std::vector<Matrix> stack{{1, 0, 0, 1, 0, 0}};
    std::vector<double> operands;
    double cx = 0, cy = 0;
    const auto apply = [&](double x, double y) {
      const Matrix& m = stack.back();
      return std::array<double, 2>{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
    };
    std::size_t i = begin;
    const auto skip_nested = [&](char open, char close) {
      int depth = 0;
      for (; i < end; ++i) {
        if (all[i] == '\\' && open == '(') {
          ++i;
          continue;
        }
        if (all[i] == open) ++depth;
        if (all[i] == close && --depth == 0) break;
      }
      ++i;
    };
    while (i < end) {
      const char c = all[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (c == '(') {
        skip_nested('(', ')');
      } else if (c == '[') {
        skip_nested('[', ']');
      } else if (c == '<') {
        skip_nested('<', '>');
      } else {
        std::size_t stop = i;
        while (stop < end && !std::isspace(static_cast<unsigned char>(all[stop])) &&
               std::string_view("()[]<>").find(all[stop]) == std::string_view::npos) {
          ++stop;
        }
        if (stop == i) stop = i + 1;
        const std::string token = all.substr(i, stop - i);
        i = stop;
        if (token[0] == '/') continue;
        if (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-' || token[0] == '.') {
          operands.push_back(std::stod(token));
          continue;
        }
        if (token == "BT") {
          // qpdf writes each operator on a line of its own.
          i = std::min(all.find("\nET\n", i), end);
        } else if (token == "q") {
          stack.push_back(stack.back());
        } else if (token == "Q") {
          if (stack.size() > 1) stack.pop_back();
        } else if (token == "cm" && operands.size() >= 6) {
          const double* n = &operands[operands.size() - 6];
          const Matrix& m = stack.back();
          stack.back() = {n[0] * m[0] + n[1] * m[2], n[0] * m[1] + n[1] * m[3], n[2] * m[0] + n[3] * m[2],
                          n[2] * m[1] + n[3] * m[3], n[4] * m[0] + n[5] * m[2] + m[4],
                          n[4] * m[1] + n[5] * m[3] + m[5]};
        } else if (token == "m" && operands.size() >= 2) {
          const auto p = apply(operands[operands.size() - 2], operands.back());
          cx = p[0];
          cy = p[1];
        } else if (token == "l" && operands.size() >= 2) {
          const auto p = apply(operands[operands.size() - 2], operands.back());
          if (std::abs(p[0] - cx) < 0.01 && std::abs(p[1] - cy) > 1) {
            rules.push_back({page, cx, height - std::max(cy, p[1]), height - std::min(cy, p[1])});
          }
          cx = p[0];
          cy = p[1];
        }
        operands.clear();
      }
    }
  }
  return rules;
}

// A listing of 200 lines at a 10 pt body on A4: its lines sit one row apart
// (about 60 to the page), and the second row of a wrapped line starts past
// the text's left edge behind a mark.
TEST(EndToEndListings, LinesAtTheBodysSpacingAndContinuationsMarked) {
  std::string source;
  for (int i = 1; i <= 200; ++i) {
    source += i == 7 ? "    result = compute_something_really_long(alpha_parameter, beta_parameter, gamma_parameter, "
                       "delta_parameter, epsilon_parameter)\n"
                     : "x_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  }
  core::ConvertOptions options;
  options.page_size.kind = core::PageSize::Kind::A4;
  options.body_size_pt = 10;
  const std::optional<Rendered> rendered = render_source(source, "listing.py", options);
  ASSERT_TRUE(rendered);
  const std::string boxes = pdf_text(*rendered, "listing.py", "-f 1 -l 1 -bbox");
  const std::vector<BoxWord> page = box_words(boxes);
  std::size_t listed = 0;
  double text_left = 0;
  for (const BoxWord& word : page) {
    if (!word.text.starts_with("x_")) continue;
    ++listed;
    text_left = word.x;
  }
  EXPECT_GE(listed, 55U);
  EXPECT_LE(listed, 65U);
  const auto mark = std::find_if(page.begin(), page.end(), [](const BoxWord& w) { return w.text == "\u2192"; });
  ASSERT_NE(mark, page.end()) << boxes;
  ASSERT_NE(mark + 1, page.end());
  EXPECT_NEAR(mark->x, text_left, 0.5);
  EXPECT_NEAR((mark + 1)->y, mark->y, 0.5);
  EXPECT_GT((mark + 1)->x, text_left + 10);
}

// A lyric sheet's lines in order, with or without their times: a line
// shown without a time is its text alone, whatever the text says, and a
// section's label stands above its lines in bold.
TEST(EndToEndLyrics, LinesKeepTheirOrderWithAndWithoutTimes) {
  const std::string sheet =
      "[ti:Night Song]\n[Chorus]\n[00:01.00]label this line\n[00:02.50]second line\nplain line\n"
      "[00:04.00]last line\n";
  struct Case {
    core::LrcTimestamps times;
    std::vector<std::string> shown;
    bool stamps;
  };
  const Case cases[] = {
      {core::LrcTimestamps::Hide, {"Night Song", "Chorus", "label this line", "second line", "plain line", "last line"},
       false},
      {core::LrcTimestamps::Show,
       {"Night Song", "Chorus", "label this line", "0:01.00", "second line", "0:02.50", "plain line", "last line",
        "0:04.00"},
       true},
  };
  for (const Case& c : cases) {
    core::ConvertOptions options;
    options.lrc_timestamps = c.times;
    const std::optional<Rendered> rendered = render_source(sheet, "song.lrc", options);
    ASSERT_TRUE(rendered);
    // Laid out as on the page, so that a time stands on its line's row.
    const std::string text = pdf_text(*rendered, "song.lrc", "-layout");
    std::size_t at = 0;
    for (const std::string& line : c.shown) {
      const std::size_t found = text.find(line, at);
      ASSERT_NE(found, std::string::npos) << line << " after " << at << ": " << text;
      at = found + line.size();
    }
    EXPECT_EQ(text.find("0:0") != std::string::npos, c.stamps) << text;
    // A line whose text begins with a label's key is set as a line, not
    // as a label: its words stand as tall as those of the other lines.
    const std::vector<BoxWord> words = box_words(pdf_text(*rendered, "song.lrc", "-bbox"));
    const auto height_of = [&](std::string_view word) {
      const auto found = std::find_if(words.begin(), words.end(), [&](const BoxWord& w) { return w.text == word; });
      EXPECT_NE(found, words.end()) << word;
      return found == words.end() ? 0.0 : found->y_max - found->y;
    };
    EXPECT_NEAR(height_of("label"), height_of("second"), 0.01);
    EXPECT_LT(height_of("Chorus"), height_of("second") - 0.5);
  }
}

// Wrapped lines on small pages: a line taller than a page runs over pages
// with a mark beside each continuation row on the page that row falls on;
// a wrapped line that would cross a page's end moves to the next page with
// its marks. Nothing runs past a page either way.
TEST(EndToEndListings, ContinuationMarksStayBesideTheirRowsOnEveryPage) {
  struct Case {
    const char* name;
    int lines_before;  // short lines in front of the wrapped one
    int calls;         // how long the wrapped line is
    std::size_t pages;
  };
  for (const Case& c : {Case{"taller than a page", 0, 25, 4}, Case{"at a page's end", 5, 6, 2}}) {
    std::string source;
    for (int i = 0; i < c.lines_before; ++i) source += "x_" + std::to_string(i) + " = 1\n";
    for (int i = 0; i < c.calls; ++i) source += "call_" + std::to_string(i) + "(alpha, beta); ";
    source += "\nlast = 2\n";
    core::ConvertOptions options;
    options.page_size = core::PageSize::custom(300, 200);
    options.margins.kind = core::Margins::Kind::Narrow;
    const std::optional<Rendered> rendered = render_source(source, "wrapped.py", options);
    ASSERT_TRUE(rendered) << c.name;
    ASSERT_EQ(rendered->pages.size(), c.pages) << c.name;
    for (const core::Warning& warning : rendered->warnings) {
      const auto* overflow = std::get_if<core::Warning::Overflow>(&warning.kind());
      EXPECT_EQ(overflow, nullptr) << c.name << ", page " << overflow->page << ": " << overflow->place;
    }
    std::size_t marks = 0;
    for (std::size_t number = 1; number <= c.pages; ++number) {
      const std::string flags = "-f " + std::to_string(number) + " -l " + std::to_string(number) + " -bbox";
      const std::string boxes = pdf_text(*rendered, "wrapped.py", flags);
      const std::vector<BoxWord> words = box_words(boxes);
      std::size_t on_page = 0;
      for (const BoxWord& mark : words) {
        if (mark.text != "\u2192") continue;
        ++on_page;
        const double y = mark.y;
        const bool beside_text = std::any_of(words.begin(), words.end(), [y](const BoxWord& word) {
          return word.text != "\u2192" && std::abs(word.y - y) < 0.5;
        });
        EXPECT_TRUE(beside_text) << c.name << ", page " << number << ": a mark at " << y << '\n' << boxes;
      }
      // A line over pages marks its rows on each of them.
      if (c.lines_before == 0) EXPECT_GE(on_page, 1U) << c.name << ", page " << number << '\n' << boxes;
      marks += on_page;
    }
    EXPECT_GE(marks, 2U) << c.name;
  }
}

// Lines holding a long token wrap at any character, and their rows are
// counted without laying them out twice: at several widths, each row of a
// wrapped line after its first has a mark, and no mark stands alone, for
// runs of spaces, deep indentation, one-character pieces, characters wider
// than a cell and spaces at a line's end.
TEST(EndToEndListings, EveryContinuationRowOfALongTokenLineHasItsMark) {
  const std::string token = "compute_something_rather_long(argument_number_one_";
  std::string source = "start = 0\n";
  for (const int indent : {0, 3, 17, 40}) {
    for (const int i : {1, 100, 12345}) {
      source += std::string(static_cast<std::size_t>(indent), ' ') + "r_" + std::to_string(i) + " = " + token +
                std::to_string(i) + ", b,    c,  keyword=\"a fairly long string value\", d=[1, 2, 3])\n";
    }
  }
  source += "x = " + std::string(150, 'a') + " + b\n";
  source += "( ) [ ] { } , ; : . ! ? ( ) [ ] { } , ; : . ! ? ( ) [ ] { } , ; : . ! ? " + token + "z\n";
  source += "    if (value_that_is_long_enough_to_count_as_one_token)      {   return   [1,    2,     3];   }\n";
  source += "    s = \"" + token + "été, naïve, façade, " + token + "\"\n";
  source += "    t = " + token + "trailing, " + token + "spaces   \n";
  source += "last = 2\n";
  for (const double width : {300.0, 377.0, 460.0, 612.0}) {
    core::ConvertOptions options;
    options.page_size = core::PageSize::custom(width, 2400);
    const std::optional<Rendered> rendered = render_source(source, "rows.py", options);
    ASSERT_TRUE(rendered) << width;
    ASSERT_EQ(rendered->pages.size(), 1U) << width;
    const std::string boxes = pdf_text(*rendered, "rows.py", "-f 1 -l 1 -bbox");
    const std::vector<BoxWord> words = box_words(boxes);
    const auto mark = std::find_if(words.begin(), words.end(), [](const BoxWord& w) { return w.text == "\u2192"; });
    ASSERT_NE(mark, words.end()) << width << '\n' << boxes;
    const double text_left = mark->x;
    const auto number = [&](const BoxWord& w) {
      return w.x_max < text_left && !w.text.empty() &&
             std::all_of(w.text.begin(), w.text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    double first = 1e9;
    double last = -1e9;
    for (const BoxWord& w : words) {
      if (!number(w)) continue;
      first = std::min(first, w.y);
      last = std::max(last, w.y);
    }
    // The rows of the listing by their height on the page: whether each
    // has a line number, a mark, and text.
    struct Row {
      bool number = false;
      bool mark = false;
      bool text = false;
    };
    std::vector<std::pair<double, Row>> rows;
    for (const BoxWord& w : words) {
      if (w.y < first - 0.5 || w.y > last + 0.5) continue;
      auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return std::abs(r.first - w.y) < 0.5; });
      if (row == rows.end()) row = rows.insert(rows.end(), {w.y, Row{}});
      if (number(w)) {
        row->second.number = true;
      } else if (w.text == "\u2192") {
        row->second.mark = true;
      } else if (w.x >= text_left - 0.5) {
        row->second.text = true;
      }
    }
    std::size_t continued = 0;
    for (const auto& [y, row] : rows) {
      // A numbered row may hold nothing but an indentation wider than it.
      if (row.mark) EXPECT_TRUE(row.text) << width << ": a mark at " << y << " without text\n" << boxes;
      EXPECT_NE(row.number, row.mark) << width << ": the row at " << y << '\n' << boxes;
      continued += row.mark ? 1 : 0;
    }
    // Every line but the first and last wraps at these widths.
    EXPECT_GE(continued, 17U) << width;
  }
}

// A line indented past its row's width that goes on with what may not
// start a row after spaces (a closing bracket, a semicolon) wraps after its
// indentation: before, the indentation carried the rest past the page's
// edge.
TEST(EndToEndListings, DeeplyIndentedLinesWrapAfterTheirIndentation) {
  struct Case {
    const char* name;
    const char* file;
    int indent;        // spaces before the rest
    const char* rest;  // what follows them
  };
  // Markdown's code blocks, fenced and in a list, are code blocks of the
  // document rather than listings.
  const Case cases[] = {
      {"brace", "deep.c", 150, "}"},
      {"call-end", "deep.js", 90, "});"},
      {"array-end", "deep.json", 120, "],"},
      {"word", "deep.py", 150, "return"},
      {"markdown", "deep.md", 120, "});"},
      {"markdown-list", "list.md", 120, "}"},
  };
  for (const Case& c : cases) {
    const std::string file = c.file;
    const bool listed = file == "list.md";
    const std::string fence = file.ends_with(".md") ? (listed ? "- item\n\n  ```js\n" : "```js\n") : "";
    const std::string lead = listed ? "  " : "";
    std::string source = fence + lead + "start\n" + lead + std::string(static_cast<std::size_t>(c.indent), ' ') + c.rest +
                         "\n" + lead + "end\n";
    if (!fence.empty()) source += lead + "```\n";
    core::ConvertOptions options;
    options.page_size = core::PageSize::custom(300, 400);
    const std::optional<Rendered> rendered = render_source(source, c.file, options);
    ASSERT_TRUE(rendered) << c.name;
    for (const core::Warning& warning : rendered->warnings) {
      const auto* overflow = std::get_if<core::Warning::Overflow>(&warning.kind());
      EXPECT_EQ(overflow, nullptr) << c.name << ", page " << overflow->page << ": " << overflow->place;
    }
    const std::vector<BoxWord> words = box_words(pdf_text(*rendered, c.name, "-bbox"));
    const auto shown = std::find_if(words.begin(), words.end(), [&](const BoxWord& w) { return w.text == c.rest; });
    ASSERT_NE(shown, words.end()) << c.name;
    EXPECT_LE(shown->x_max, 300.0) << c.name;
  }
}

// A web address whose last piece is longer than a line (a long name after
// its last slash) breaks inside that piece, in a Markdown link and in a
// text file alike: it ran past the page's edge.
TEST(EndToEndText, ALongLastPieceOfAWebAddressStaysOnThePage) {
  struct Case {
    const char* name;
    const char* file;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"bare", "bare.md", "auto https://example.com/", " end\n"},
      {"angle", "angle.md", "angle <https://example.com/", "> end\n"},
      {"text", "plain.txt", "see https://example.com/", " end\n"},
  };
  const std::string piece(400, 'a');
  for (const Case& c : cases) {
    const std::string source = std::string(c.before) + piece + c.after;
    const std::optional<Rendered> rendered = render_source(source, c.file, core::ConvertOptions{});
    ASSERT_TRUE(rendered) << c.name;
    for (const core::Warning& warning : rendered->warnings) {
      const auto* overflow = std::get_if<core::Warning::Overflow>(&warning.kind());
      EXPECT_EQ(overflow, nullptr) << c.name << ", page " << overflow->page << ": " << overflow->place;
    }
    std::string copied;
    for (const char ch : pdf_text(*rendered, c.name, "")) {
      if (ch != '\n') copied += ch;
    }
    EXPECT_NE(copied.find(piece), std::string::npos) << c.name;
  }
}

// A listing of 2,600 lines, long enough to be laid out a thousand lines at a
// time: every line stands one row below the one before it across those
// parts as well as within them, a wrapped line at the start of a part
// included, and every full page holds as many rows as the others.
TEST(EndToEndListings, LongListingKeepsItsRowsAcrossItsParts) {
  constexpr int kLines = 2600;
  constexpr int kWrapped = 1025;
  std::string source;
  for (int i = 1; i <= kLines; ++i) {
    source += "x_" + std::to_string(i) + " = " + std::to_string(i);
    if (i == kWrapped) {
      for (int call = 0; call < 8; ++call) source += " + call_" + std::to_string(call) + "(alpha, beta)";
    }
    source += "\n";
  }
  core::ConvertOptions options;
  options.page_size.kind = core::PageSize::Kind::A4;
  options.body_size_pt = 10;
  const std::optional<Rendered> rendered = render_source(source, "long.py", options);
  ASSERT_TRUE(rendered);
  const std::string boxes = pdf_text(*rendered, "long.py", "-bbox");
  // The number and top edge of each line's first word, and the rows each
  // page holds.
  struct Row {
    int number;
    double y;
    std::size_t page;
  };
  std::vector<Row> rows;
  std::vector<std::size_t> per_page;
  for (const BoxWord& word : box_words(boxes)) {
    if (!word.text.starts_with("x_")) continue;
    rows.push_back({std::stoi(word.text.substr(2)), word.y, word.page});
    if (per_page.size() <= word.page) per_page.resize(word.page + 1);
    ++per_page[word.page];
  }
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kLines));
  ASSERT_GE(per_page.size(), 4U);
  const double pitch = rows[2].y - rows[1].y;
  EXPECT_GT(pitch, 5.0);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].number, rows[i - 1].number + 1);
    if (rows[i].page != rows[i - 1].page) continue;
    const double apart = rows[i].y - rows[i - 1].y;
    if (rows[i - 1].number == kWrapped) {
      EXPECT_GE(apart, 2 * pitch - 0.5) << "below the wrapped line";
    } else {
      EXPECT_NEAR(apart, pitch, 0.5) << "between lines " << rows[i - 1].number << " and " << rows[i].number;
    }
  }
  // Full pages between the first and the last, one row fewer where the
  // wrapped line takes two.
  const std::size_t full = per_page[1];
  for (std::size_t page = 1; page + 1 < per_page.size(); ++page) {
    const bool wrapped = std::any_of(rows.begin(), rows.end(), [page](const Row& row) {
      return row.page == page && row.number == kWrapped;
    });
    EXPECT_LE(per_page[page], full) << "page " << page + 1;
    EXPECT_GE(per_page[page] + (wrapped ? 2 : 0), full) << "page " << page + 1;
  }
}

// A listing long enough to be laid out a thousand lines at a time, with
// wrapped lines in every part, comes out the same when its parts are
// prepared ahead on the pool, when its layout is found again, and with one
// layout thread.
TEST(EndToEndListings, LongListingIsTheSameOnThePoolAndAlone) {
  std::string source;
  for (int i = 1; i <= 3100; ++i) {
    source += "x_" + std::to_string(i) + " = " + std::to_string(i);
    if (i % 97 == 0) {
      for (int call = 0; call < 6; ++call) source += " + call_" + std::to_string(call) + "(alpha, beta)";
    }
    source += "\n";
  }
  const auto read = tools::prepare_bytes(std::vector<std::uint8_t>(source.begin(), source.end()), "parts.py",
                                         core::ConvertOptions{});
  ASSERT_TRUE(read) << read.error();
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  auto pooled = convert::render_prepared(*read, settings);
  ASSERT_TRUE(pooled) << pooled.error().render.message;
  auto again = convert::render_prepared(*read, settings);
  ASSERT_TRUE(again);
  EXPECT_EQ(*pooled->pdf, *again->pdf) << "laid out again, the listing gave other bytes";
  selvo::layout::pages::set_page_threads(1);
  auto alone = convert::render_prepared(*read, settings);
  selvo::layout::pages::set_page_threads(0);
  ASSERT_TRUE(alone);
  EXPECT_EQ(*pooled->pdf, *alone->pdf) << "one layout thread gave other bytes";
}

// One line of minified script that runs over pages, cut into a box per
// character, whose boxes the pool's threads lay out at once: the same bytes
// as with one layout thread, tagged for accessibility or not.
TEST(EndToEndListings, LongTokenLineIsTheSameOnThePoolAndAlone) {
  std::string source;
  for (int i = 0; i < 400; ++i) source += "function f" + std::to_string(i) + "(e){return e*" + std::to_string(i) + "};";
  source += "\n";
  for (const bool accessible : {false, true}) {
    core::ConvertOptions options;
    options.pdf_ua = accessible;
    const auto read =
        tools::prepare_bytes(std::vector<std::uint8_t>(source.begin(), source.end()), "min.js", options);
    ASSERT_TRUE(read) << read.error();
    RenderSettings settings;
    settings.system_fonts = false;
    settings.deterministic = true;
    // Each laid out afresh, not found in the memo.
    selvo::utils::evict(0);
    auto pooled = convert::render_prepared(*read, settings);
    ASSERT_TRUE(pooled) << pooled.error().render.message;
    ASSERT_GE(pooled->pages.size(), 2U) << "accessible: " << accessible;
    selvo::utils::evict(0);
    selvo::layout::pages::set_page_threads(1);
    auto alone = convert::render_prepared(*read, settings);
    selvo::layout::pages::set_page_threads(0);
    ASSERT_TRUE(alone);
    EXPECT_EQ(*pooled->pdf, *alone->pdf) << "one layout thread gave other bytes, accessible: " << accessible;
  }
}

// A table of 120 rows over a few pages, from a TSV file or from Markdown: a
// header of about 1,000 characters is shown once with a warning, where a
// short one repeats on every page.
TEST(EndToEndTables, TallHeaderIsShownOnceWithAWarning) {
  struct Case {
    const char* file;
    std::size_t repeat;  // how often each header cell repeats its words
    bool tall;
  };
  for (const Case& c : {Case{"table.tsv", 1, false}, Case{"table.tsv", 5, true}, Case{"table.md", 1, false},
                        Case{"table.md", 5, true}}) {
    const bool tsv = std::string_view(c.file).ends_with(".tsv");
    // The cells of a row, written as the file's kind writes them.
    const auto row_of = [&](const std::vector<std::string>& cells) {
      std::string line = tsv ? "" : "| ";
      for (std::size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : tsv ? "\t" : " | ") + cells[i];
      return line + (tsv ? "\n" : " |\n");
    };
    std::vector<std::string> header;
    for (int col = 0; col < 4; ++col) {
      header.push_back("Heading" + std::to_string(col));
      for (std::size_t i = 0; i < c.repeat; ++i) header.back() += " description of the measured quantity and its unit";
    }
    std::string source = row_of(header) + (tsv ? "" : "|---|---|---|---|\n");
    for (int row = 0; row < 120; ++row) {
      std::vector<std::string> cells;
      for (int col = 0; col < 4; ++col) cells.push_back(std::to_string(row * 4 + col));
      source += row_of(cells);
    }
    const std::string name = std::string(c.file) + (c.tall ? " tall" : " short");
    const std::optional<Rendered> rendered = render_source(source, c.file, core::ConvertOptions{});
    ASSERT_TRUE(rendered) << name;
    ASSERT_GT(rendered->pages.size(), 1U) << name;
    const bool warned = std::any_of(rendered->warnings.begin(), rendered->warnings.end(), [](const core::Warning& w) {
      return std::holds_alternative<core::Warning::TallHeaderShownOnce>(w.kind());
    });
    EXPECT_EQ(warned, c.tall) << name;
    const std::string text = pdf_text(*rendered, c.file, "");
    std::size_t shown = 0;
    for (std::size_t at = text.find("Heading0"); at != std::string::npos; at = text.find("Heading0", at + 1)) {
      ++shown;
    }
    EXPECT_EQ(shown, c.tall ? 1U : rendered->pages.size()) << name;
  }
}

// Wide CSV files whose values are single words of digits and hyphens, set
// on landscape pages or split into column groups that repeat the key
// column. Every value must stand whole in its cell on every page:
// pdftotext then reads each as a word of its own (a value running into the
// next cell would read as one word with its neighbour), and no two words
// of a row overlap.
TEST(EndToEndTables, OneWordValuesStayInsideTheirColumns) {
  struct Case {
    const char* name;
    int columns;
    bool grouped;  // known to need column groups
    const char* header;  // before each column's number
  };
  // Headers of several words make their columns want more than their
  // longest word, as the key column does.
  const Case cases[] = {{"wide", 25, false, ""}, {"grouped", 24, true, "Total private employment "}};
  for (const Case& c : cases) {
    std::string source = "period";
    for (int col = 1; col < c.columns; ++col) source += "," + (c.header + std::to_string(col));
    source += '\n';
    std::vector<std::string> values;
    for (int r = 0; r < 30; ++r) {
      char date[16];
      std::snprintf(date, sizeof date, "2010-%02d-%02d", r % 12 + 1, r % 28 + 1);
      source += date;
      values.emplace_back(date);
      for (int col = 1; col < c.columns; ++col) {
        const std::string v = std::to_string(10000 + (r * 7919 + col * 104729) % 90000);
        source += ',' + v;
        values.push_back(v);
      }
      source += '\n';
    }
    const std::optional<Rendered> rendered = render_source(source, "wide.csv", core::ConvertOptions{});
    ASSERT_TRUE(rendered) << c.name;
    // Each group opens under a heading "Columns 1–9 of 24".
    const std::string text = pdf_text(*rendered, "wide", "");
    if (c.grouped) ASSERT_NE(text.find(" of " + std::to_string(c.columns) + "\n"), std::string::npos) << c.name;
    const std::vector<BoxWord> words = box_words(pdf_text(*rendered, "wide", "-bbox"));
    std::size_t found = 0;
    std::size_t dates = 0;
    for (const BoxWord& word : words) {
      if (std::find(values.begin(), values.end(), word.text) != values.end()) ++found;
      if (word.text.starts_with("2010-")) {
        ++dates;
        EXPECT_EQ(word.text.size(), 10U) << c.name << ", page " << word.page + 1 << ": " << word.text;
      }
      for (const BoxWord& other : words) {
        if (&other == &word || other.page != word.page || std::abs(other.y - word.y) > 0.5 || other.x < word.x) continue;
        EXPECT_GE(other.x, word.x_max - 0.1)
            << c.name << ", page " << word.page + 1 << ": " << word.text << " runs into " << other.text;
      }
    }
    EXPECT_GE(dates, 30U) << c.name;
    EXPECT_GE(found, values.size()) << c.name;
    // No column rule runs through a word: a cell narrower than its value
    // lets the value stand over the rule into the next column, which the
    // words alone do not show when the next column's number sits at its
    // right end.
    const std::vector<VerticalRule> rules = vertical_rules(*rendered, "wide");
    std::size_t crossed = 0;
    for (const VerticalRule& rule : rules) {
      for (const BoxWord& word : words) {
        if (word.page != rule.page || word.y_max < rule.top || word.y > rule.bottom) continue;
        if (rule.x > word.x + 0.1 && rule.x < word.x_max - 0.1 && ++crossed <= 5) {
          ADD_FAILURE() << c.name << ", page " << word.page + 1 << ": the rule at x " << rule.x << " runs through "
                        << word.text << " (" << word.x << " to " << word.x_max << ")";
        }
      }
    }
    EXPECT_EQ(crossed, 0U) << c.name;
    // Every page of every group has its rules: the key column's right one
    // among them.
    std::vector<std::size_t> ruled;
    for (const VerticalRule& rule : rules) ruled.push_back(rule.page);
    for (const BoxWord& word : words) {
      EXPECT_NE(std::find(ruled.begin(), ruled.end(), word.page), ruled.end()) << c.name << ", page " << word.page + 1;
    }
  }
}

// Column groups with row numbers, with the key column and without: every
// value stands once in its own row (the key column's once per group), and
// every row of every group opens with that row's number. A row holding a
// link and a short row sit among rows of plain texts, whose cells are given
// in one piece while the others are given cell by cell.
TEST(EndToEndTables, GroupedRowsKeepTheirNumbersAndValues) {
  struct Case {
    const char* name;
    bool numbers;
    bool key;
  };
  constexpr int kColumns = 24;
  constexpr int kRows = 30;
  constexpr int kLinkRow = 4;
  constexpr int kShortRow = 9;
  constexpr int kShortCells = 3;
  const Case cases[] = {{"numbers and key", true, true}, {"numbers only", true, false}, {"key only", false, true}};
  for (const Case& c : cases) {
    std::string source = "key";
    for (int col = 1; col < kColumns; ++col) source += ",Total private employment " + std::to_string(col);
    source += '\n';
    for (int r = 0; r < kRows; ++r) {
      source += "k" + std::to_string(r);
      const int cells = r == kShortRow ? kShortCells : kColumns;
      for (int col = 1; col < cells; ++col) {
        source += r == kLinkRow && col == 2 ? std::string(",https://example.org/r4")
                                            : ",r" + std::to_string(r) + "c" + std::to_string(col);
      }
      source += '\n';
    }
    core::ConvertOptions options;
    options.row_numbers = c.numbers;
    options.key_column = c.key;
    const std::optional<Rendered> rendered = render_source(source, "grouped.csv", options);
    ASSERT_TRUE(rendered) << c.name;
    const std::string text = pdf_text(*rendered, "grouped", "");
    std::size_t groups = 0;
    for (std::size_t at = text.find(" of 24\n"); at != std::string::npos; at = text.find(" of 24\n", at + 1)) ++groups;
    ASSERT_GT(groups, 1U) << c.name;
    const std::vector<BoxWord> words = box_words(pdf_text(*rendered, "grouped", "-bbox"));
    const auto count = [&](const std::string& value) {
      return std::count_if(words.begin(), words.end(), [&](const BoxWord& w) { return w.text == value; });
    };
    // Whether the row's number stands left of the word on its line.
    const auto numbered = [&](const BoxWord& word, int r) {
      return std::any_of(words.begin(), words.end(), [&](const BoxWord& w) {
        return w.page == word.page && std::abs(w.y - word.y) < 0.5 && w.x < word.x && w.text == std::to_string(r + 1);
      });
    };
    for (int r = 0; r < kRows; ++r) {
      const std::string key = "k" + std::to_string(r);
      EXPECT_EQ(count(key), c.key ? static_cast<std::ptrdiff_t>(groups) : 1) << c.name << ": " << key;
      const int cells = r == kShortRow ? kShortCells : kColumns;
      for (int col = 1; col < cells; ++col) {
        if (r == kLinkRow && col == 2) continue;
        const std::string value = "r" + std::to_string(r) + "c" + std::to_string(col);
        EXPECT_EQ(count(value), 1) << c.name << ": " << value;
      }
      if (!c.numbers) continue;
      for (const BoxWord& word : words) {
        const bool own = word.text == key || word.text.starts_with("r" + std::to_string(r) + "c");
        if (own) EXPECT_TRUE(numbered(word, r)) << c.name << ", page " << word.page + 1 << ": " << word.text;
      }
    }
    EXPECT_EQ(count("https://example.org/r4"), 1) << c.name;
  }
}

// Code in the cells of a table set smaller is set smaller with it: at the
// body's size the code headers stood over their columns' rules and into
// the next columns.
TEST(EndToEndTables, CodeInASmallerTableStaysInsideItsColumns) {
  struct Case {
    const char* name;
    bool header_code;  // the code spans are the header's
  };
  const Case cases[] = {{"code-header", true}, {"code-body", false}};
  const std::vector<std::string> keys = {"encrypt", "decrypt",    "sign",    "verify",
                                         "deriveKey", "deriveBits", "wrapKey", "unwrapKey"};
  for (const Case& c : cases) {
    std::string source = "| Key type |";
    for (const std::string& key : keys) source += c.header_code ? " `'" + key + "'` |" : " " + key + " |";
    source += "\n|---|";
    for (std::size_t k = 0; k < keys.size(); ++k) source += "---|";
    source += '\n';
    for (const char* row : {"RSASSA-PKCS1-v1_5", "AES-CBC", "ECDH"}) {
      source += "| `'" + std::string(row) + "'` |";
      for (const std::string& key : keys) source += c.header_code ? " \u2714 |" : " `" + key + "()` |";
      source += '\n';
    }
    const std::optional<Rendered> rendered = render_source(source, "keys.md", core::ConvertOptions{});
    ASSERT_TRUE(rendered) << c.name;
    EXPECT_TRUE(std::any_of(rendered->warnings.begin(), rendered->warnings.end(), [](const core::Warning& w) {
      return std::holds_alternative<core::Warning::ShrunkTable>(w.kind());
    })) << c.name;
    const std::vector<BoxWord> words = box_words(pdf_text(*rendered, c.name, "-bbox"));
    const std::vector<VerticalRule> rules = vertical_rules(*rendered, c.name);
    ASSERT_FALSE(rules.empty()) << c.name;
    std::size_t crossed = 0;
    for (const VerticalRule& rule : rules) {
      for (const BoxWord& word : words) {
        if (word.page != rule.page || word.y_max < rule.top || word.y > rule.bottom) continue;
        if (rule.x > word.x + 0.1 && rule.x < word.x_max - 0.1 && ++crossed <= 5) {
          ADD_FAILURE() << c.name << ": the rule at x " << rule.x << " runs through " << word.text << " (" << word.x
                        << " to " << word.x_max << ")";
        }
      }
    }
    EXPECT_EQ(crossed, 0U) << c.name;
  }
}

// A notebook output whose wide table turns onto a landscape page takes its
// prompt along: the prompt and the table's first row stand on one page.
TEST(EndToEndTables, TheLeadOfATurnedTableTurnsWithIt) {
  std::string html = "<table><thead><tr><th></th>";
  for (int c = 0; c < 40; ++c) html += "<th>column_" + std::to_string(c) + "</th>";
  html += "</tr></thead><tbody>";
  for (int r = 0; r < 5; ++r) {
    html += "<tr><th>row" + std::to_string(r) + "</th>";
    for (int c = 0; c < 40; ++c) html += "<td>" + std::to_string(1000 + r * 40 + c) + "</td>";
    html += "</tr>";
  }
  html += "</tbody></table>";
  nlohmann::json notebook = {
      {"nbformat", 4},
      {"nbformat_minor", 5},
      {"metadata", nlohmann::json::object()},
      {"cells",
       {{{"cell_type", "markdown"}, {"metadata", nlohmann::json::object()}, {"source", "# Factors\n\nSome words."}},
        {{"cell_type", "code"},
         {"metadata", nlohmann::json::object()},
         {"execution_count", 2},
         {"source", "frame.head()"},
         {"outputs",
          {{{"output_type", "execute_result"},
            {"execution_count", 2},
            {"metadata", nlohmann::json::object()},
            {"data", {{"text/html", html}, {"text/plain", "frame"}}}}}}}}}};
  const std::optional<Rendered> rendered = render_source(notebook.dump(), "factors.ipynb", core::ConvertOptions{});
  ASSERT_TRUE(rendered);
  std::size_t prompt_page = 0;
  std::size_t row_page = 0;
  for (const BoxWord& word : box_words(pdf_text(*rendered, "factors", "-bbox"))) {
    if (word.text == "Out" && prompt_page == 0) prompt_page = word.page + 1;
    if (word.text == "row0" && row_page == 0) row_page = word.page + 1;
  }
  ASSERT_NE(prompt_page, 0U);
  EXPECT_EQ(prompt_page, row_page);
  EXPECT_TRUE(std::any_of(rendered->warnings.begin(), rendered->warnings.end(), [](const core::Warning& w) {
    const auto* shrunk = std::get_if<core::Warning::ShrunkTable>(&w.kind());
    return shrunk != nullptr && shrunk->landscape;
  }));
}

// Markup rendered to a PDF that must pass qpdf's check and come out the same
// twice: its text through pdftotext and its objects through qpdf's JSON.
struct WrittenMarkup {
  std::string text;
  std::string json;
};

WrittenMarkup write_markup(const std::string& name, std::string markup) {
  PreparedDoc prepared;
  prepared.output.name = name;
  prepared.output.markup = std::move(markup);
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  auto rendered = convert::render_prepared(prepared, settings);
  if (!rendered) {
    ADD_FAILURE() << rendered.error().render.message;
    return {};
  }
  const auto again = convert::render_prepared(prepared, settings);
  EXPECT_TRUE(again && *again->pdf == *rendered->pdf) << "the second rendering differs";
  const std::filesystem::path pdf = std::filesystem::path(::testing::TempDir()) / (name + ".pdf");
  {
    std::ofstream out(pdf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rendered->pdf->data()),
              static_cast<std::streamsize>(rendered->pdf->size()));
  }
  const Tool check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  const Tool text = run("pdftotext -enc UTF-8 '" + pdf.string() + "' -");
  EXPECT_EQ(text.status, 0) << text.output;
  const Tool listing = run("qpdf --json=2 '" + pdf.string() + "'");
  EXPECT_EQ(listing.status, 0) << listing.output;
  std::filesystem::remove(pdf);
  return {text.output, listing.output};
}

// A document citing two works of a bibliography: the citations read as
// their numbers, the bibliography lists both entries, and each citation and
// each entry's number is a link inside the document (four in all).
TEST(EndToEndCitations, LinkCitationsAndEntries) {
  const WrittenMarkup written = write_markup(
      "cited",
      "See @leeson and @rahm.\n\n"
      "#bibliography(bytes(\"@article{leeson, author = {Leeson, Ada}, title = {Networks of Small Things},"
      " journal = {Journal of Examples}, year = {2019}}\n"
      "@book{rahm, author = {Rahm, Cleo}, title = {Folk Tales Retold}, publisher = {Harbour Press},"
      " year = {2004}}\"))\n");
  EXPECT_TRUE(in_order(words("See 1 and 2 Bibliography 1 Leeson of Small Journal 2019 2 Rahm Folk Tales Retold"),
                       words(written.text)))
      << written.text;
  ASSERT_FALSE(written.json.empty());
  const selvo::pdf::testing::ReadBack read{nlohmann::json::parse(written.json)};
  std::size_t internal_links = 0;
  for (const auto& page : read.pages()) {
    const auto annots = read.resolve(page["/Annots"]);
    if (annots.is_null()) continue;
    for (const auto& ref : annots) {
      const auto annot = read.resolve(ref);
      if (annot["/Subtype"] == "/Link" && !annot["/Dest"].is_null()) ++internal_links;
    }
  }
  EXPECT_EQ(internal_links, 4u) << written.json.substr(0, 4000);
}

// References to a heading, a figure, an equation and a footnote read as
// their supplements and numbers in the written PDF; the footnote's is its
// number again, raised after "and".
TEST(EndToEndCitations, ReferencesToNumberedElements) {
  const WrittenMarkup written = write_markup(
      "refs",
      "#set heading(numbering: \"1.\")\n"
      "#set math.equation(numbering: \"(1)\")\n"
      "= Intro <intro>\n"
      "#figure(rect(width: 20pt, height: 10pt), caption: [A box]) <box>\n"
      "$ a + b = c $ <sum>\n"
      "Text#footnote[A note] <note>\n\n"
      "See @intro, @box, @sum and @note.\n");
  EXPECT_TRUE(in_order(words("See Section 1 Figure 1 Equation 1 and1"), words(written.text))) << written.text;
}

// What a written document shows, read back through pdftotext.
TEST(EndToEndText, ShowsWhatTheMarkupSays) {
  struct Row {
    std::string name;
    std::string markup;
    std::string shown;
  };
  const std::string bibliography =
      "#bibliography(bytes(\"@book{rahm, author = {Rahm, Cleo}, title = {Folk Tales Retold},"
      " publisher = {Harbour Press}, year = {2004}}\"))\n";
  const std::vector<Row> rows = {
           // Nested quotes alternate their marks, in each language's own.
           Row{"nested_quotes", "#quote[He said #quote[hi there] loudly]", "\u201CHe said \u2018hi there\u2019 loudly\u201D"},
           Row{"nested_quotes_de", "#set text(lang: \"de\")\n#quote[Deutsch #quote[innen]]",
               "\u201EDeutsch \u201Ainnen\u2018\u201C"},
           Row{"third_level_quote", "#quote[a #quote[b #quote[c]]]", "\u201Ca \u2018b \u201Cc\u201D\u2019\u201D"},
           // What the quote ends with does not turn its closing mark round.
           Row{"quote_ending_in_parenthesis", "#quote[open (]", "\u201Copen (\u201D"},
           // A block quote's attribution line starts with a dash, a label's too.
           Row{"block_quote_cited", "#quote(block: true, attribution: <rahm>)[Once upon a time]\n\n" + bibliography,
               "\u2014 [1]"},
  };
  for (const Row& row : rows) {
    const WrittenMarkup written = write_markup(row.name, row.markup);
    EXPECT_NE(written.text.find(row.shown), std::string::npos) << row.name << ": " << written.text;
  }
}

}  // namespace end_to_end_test
}  // namespace pilvar::render
