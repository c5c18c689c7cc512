// Pictures that once cost the whole document, and files named as pictures
// that must not be read: each case writes its files into a scratch folder,
// renders the document there as the program does and expects a PDF that
// passes qpdf's check with the warning the case names (the picture left out
// or reduced, the rest rendered). The developer tool refuses to write over
// its input.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/render/convert.hpp"
#include "prepare_file.hpp"
#include "selvo/utils/vips_session.hpp"
#include "support/epub_book.hpp"
#include "support/render_fixtures.hpp"
#include "support/scratch_folder.hpp"
#include "support/zip_archive.hpp"

namespace pilvar::render {
namespace hostile_images_test {

namespace fs = std::filesystem;
using fixtures::run;
using fixtures::Tool;

// A flat grey picture of `width` × `height` encoded as `suffix` says
// (".png", ".jpg"); flat, so that a large one stays small.
std::string flat_picture(int width, int height, const char* suffix) {
  if (!selvo::utils::ensure_vips()) return {};
  const auto lock = selvo::utils::vips_shared();
  const vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + 128;
  void* buffer = nullptr;
  std::size_t size = 0;
  image.cast(VIPS_FORMAT_UCHAR).write_to_buffer(suffix, &buffer, &size);
  std::string out(static_cast<const char*>(buffer), size);
  g_free(buffer);
  return out;
}

// A GIF whose `frames` frames each cover a `side` × `side` screen with one
// colour: a few bytes a frame.
std::string many_frame_gif(int side, int frames) {
  std::string out = "GIF89a";
  const auto le16 = [&](int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  le16(side);
  le16(side);
  out += std::string("\x80\x00\x00", 3);     // a global table of two colours
  out += std::string("\x00\x00\x00\xff\xff\xff", 6);
  out += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int i = 0; i < frames; ++i) {
    out += std::string("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8);  // kept frames, 0.1 s each
    out += '\x2c';
    le16(0);
    le16(0);
    le16(side);
    le16(side);
    out += '\x00';
    // Minimum code size 2: a clear code, one pixel, the end code; the rest
    // of the frame is missing, which readers fill with the background.
    out += std::string("\x02\x02\x4c\x01\x00", 5);
  }
  out += ';';
  return out;
}

std::string svg_linking(const std::string& href) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\">"
         "<rect width=\"120\" height=\"60\" fill=\"#3a6\"/>"
         "<image x=\"10\" y=\"10\" width=\"40\" height=\"40\" href=\"" +
         href + "\"/><text x=\"60\" y=\"35\" font-size=\"14\">drawn</text></svg>";
}

// A notebook whose one code cell shows `svg` as its output.
std::string notebook_showing(const std::string& svg) {
  std::string escaped;
  for (char c : svg) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"nb({"nbformat": 4, "nbformat_minor": 5, "metadata": {"kernelspec": {"language": "python"}},
  "cells": [{"cell_type": "code", "metadata": {}, "execution_count": 1, "source": "plot()",
   "outputs": [{"output_type": "display_data", "metadata": {}, "data": {"image/svg+xml": ")nb" +
         escaped + R"nb("}}]}]})nb";
}

// A book of one chapter that shows the picture at `address` beside its
// words; `picture`, when given, is that file of the book.
std::string book_showing(const std::string& address, const std::string& picture) {
  std::string items =
      R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)"
      R"(<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>)";
  if (!picture.empty()) items += R"(<item id="img" href=")" + address + R"(" media-type="image/png"/>)";
  std::vector<test::ZipEntry> entries = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", test::book_container()},
      {"OEBPS/content.opf", test::book_package(items, R"(<itemref idref="c1"/>)")},
      {"OEBPS/nav.xhtml", test::nav_document(R"(<li><a href="c1.xhtml">Opening</a></li>)")},
      {"OEBPS/c1.xhtml", test::chapter("<h1>Opening</h1><p>Book words.</p><img src=\"" + address +
                                       "\" alt=\"big\"/>")},
  };
  if (!picture.empty()) entries.push_back({"OEBPS/" + address, picture});
  const test::ArchiveBytes zip = test::make_zip(entries);
  return std::string(zip.begin(), zip.end());
}

struct File {
  std::string name;
  std::string (*make)();
};

struct Case {
  const char* name;
  std::vector<File> files;  // written into the scratch folder; the first is rendered
  const char* warning;      // the code of a warning the render gives, or none
  const char* text;         // words the PDF gives back
  std::size_t images;       // pictures in the PDF, as pdfimages lists them
  const char* refusal = nullptr;  // in place of a PDF: words of the refusal
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

std::string huge_png() { return flat_picture(9000, 8000, ".png"); }
std::string photo() { return flat_picture(12000, 9000, ".jpg"); }

const Case kCases[] = {
    {"over the pixel cap in Markdown",
     {{"big.md", [] { return std::string("# Big\n\nBefore ![big](big.png) after.\n"); }}, {"big.png", huge_png}},
     nullptr, "Big Before after", 1},
    {"a photograph over the cap alone", {{"photo.jpg", photo}}, nullptr, "", 1},
    {"over the pixel cap in a notebook",
     {{"big.ipynb",
       [] {
         const std::string png = huge_png();
         std::string base64;
         static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
         for (std::size_t i = 0; i < png.size(); i += 3) {
           const std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])) << 16 |
                                   (i + 1 < png.size() ? static_cast<unsigned char>(png[i + 1]) << 8 : 0) |
                                   (i + 2 < png.size() ? static_cast<unsigned char>(png[i + 2]) : 0);
           base64 += kAlphabet[n >> 18 & 63];
           base64 += kAlphabet[n >> 12 & 63];
           base64 += i + 1 < png.size() ? kAlphabet[n >> 6 & 63] : '=';
           base64 += i + 2 < png.size() ? kAlphabet[n & 63] : '=';
         }
         return R"nb({"nbformat": 4, "nbformat_minor": 5, "metadata": {"kernelspec": {"language": "python"}},
  "cells": [{"cell_type": "code", "metadata": {}, "execution_count": 1, "source": "show()",
   "outputs": [{"output_type": "display_data", "metadata": {}, "data": {"image/png": ")nb" +
                base64 + R"nb("}}]}]})nb";
       }}},
     nullptr, "show", 1},
    {"over the pixel cap in a book", {{"big.epub", [] { return book_showing("big.png", huge_png()); }}}, nullptr,
     "Opening Book words", 1},
    {"a notebook's drawing linking a picture beside it",
     {{"linked.ipynb", [] { return notebook_showing(svg_linking("logo.png")); }},
      {"logo.png", [] { return flat_picture(8, 8, ".png"); }}},
     "svg_external_refs", "plot", 0},
    {"a notebook's drawing linking outside",
     {{"outside.ipynb", [] { return notebook_showing(svg_linking("../../etc/hostname")); }}}, "svg_external_refs",
     "plot", 0},
    {"a drawing with its linked picture beside it",
     {{"dialog.svg", [] { return svg_linking("dialog.png"); }}, {"dialog.png", [] { return flat_picture(8, 8, ".png"); }}},
     "svg_external_refs", "", 0},
    {"a Markdown drawing linking a picture beside it",
     {{"drawing.md", [] { return std::string("# Drawing\n\nBefore ![d](dialog.svg) after.\n"); }},
      {"dialog.svg", [] { return svg_linking("dialog.png"); }}, {"dialog.png", [] { return flat_picture(8, 8, ".png"); }}},
     "svg_external_refs", "Drawing Before after", 0},
    {"a GIF of many large frames",
     {{"frames.md", [] { return std::string("# Frames\n\nBefore ![frames](frames.gif) after.\n"); }},
      {"frames.gif", [] { return many_frame_gif(4000, 20000); }}},
     nullptr, "Frames Before after", 1},
    {"a GIF whose screen is past the decoder's allowance",
     {{"screen.md", [] { return std::string("# Screen\n\nBefore ![screen](screen.gif) after.\n"); }},
      {"screen.gif", [] { return many_frame_gif(20000, 2); }}},
     "missing_image.unreadable", "Screen Before after", 0},
    // Files named as pictures that are no pictures: refused on their
    // metadata (never read) or read and refused by their content.
    {"a file URL to the password file",
     {{"passwd.md", [] { return std::string("# Pw\n\n![p](file:///etc/passwd) after.\n"); }}},
     "missing_image.unsupported", "Pw after", 0},
    {"an absolute path to a device", {{"zero.md", [] { return std::string("# Zero\n\n![z](/dev/zero) after.\n"); }}},
     "missing_image.not_found", "Zero after", 0},
    {"an HTML picture of a device",
     {{"html.md", [] { return std::string("# Html\n\n<img src=\"/dev/zero\" alt=\"z\"> after.\n"); }}},
     "missing_image.not_found", "Html after", 0},
    {"a process file",
     {{"proc.md", [] { return std::string("# Proc\n\n![e](/proc/self/environ) after.\n"); }}},
     "missing_image.not_found", "Proc after", 0},
    {"a process file by URL",
     {{"procurl.md", [] { return std::string("# Procurl\n\n![e](file:///proc/self/status) after.\n"); }}},
     "missing_image.not_found", "Procurl after", 0},
    {"an empty file", {{"empty.md", [] { return std::string("# Empty\n\n![e](empty.png) after.\n"); }},
                       {"empty.png", [] { return std::string(); }}},
     "missing_image.unreadable", "Empty after", 0},
    // Tables and quoted inputs that once cost minutes.
    {"a table of empty cells",
     {{"wide.tsv", [] { return std::string(1999, '\t') + "\n" + [] {
         std::string rows;
         for (int i = 0; i < 2000; ++i) rows += "x\n";
         return rows;
       }(); }}},
     nullptr, "x", 0},
    {"a ragged table over the cell cap",
     {{"ragged.tsv",
       [] {
         std::string rows;
         for (int i = 1; i <= 1500; ++i) {
           for (int j = 0; j < i; ++j) rows += j == 0 ? "x" : "\tx";
           rows += '\n';
         }
         return rows;
       }}},
     nullptr, "", 0, "cells"},
    {"a book's data image that does not decode",
     {{"data.epub", [] {
         std::string payload(2'000'000, 'A');
         payload.replace(0, 12, "iVBORw0KGgoA");  // a PNG signature, then nothing of one
         return book_showing("data:image/png;base64," + payload, "");
       }}},
     "missing_image.unsupported", "Opening Book words", 0},
};

class HostileImages : public ::testing::TestWithParam<Case> {};

TEST_P(HostileImages, TheRestRenders) {
  const Case& c = GetParam();
  const test::ScratchFolder folder;
  for (const File& file : c.files) folder.file(file.name, file.make());
  const core::ConvertOptions options;
  const auto prepared = tools::prepare_file(folder / c.files.front().name, options);
  if (c.refusal != nullptr) {
    ASSERT_FALSE(prepared) << "no refusal";
    EXPECT_NE(prepared.error().str().find(c.refusal), std::string::npos) << prepared.error();
    return;
  }
  ASSERT_TRUE(prepared) << prepared.error();
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  const auto rendered = convert::render_prepared(*prepared, settings);
  ASSERT_TRUE(rendered) << rendered.error().code_text() << ": " << rendered.error().render.message;
  std::vector<std::string> codes;
  for (const core::Warning& warning : rendered->warnings) {
    const core::WarningView view = warning.view(core::Lang::En);
    codes.push_back(view.code);
    // A warning quotes a short excerpt of its input, never the whole.
    for (const auto& [name, value] : view.vars) EXPECT_LT(value.size(), 200u) << view.code << " " << name;
  }
  // Repeats of one kind fold: a few lines, however often it happened.
  EXPECT_LT(codes.size(), 10u);
  if (c.warning != nullptr) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), c.warning), codes.end()) << "no warning " << c.warning;
  }
  const fs::path pdf = folder / "out.pdf";
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(rendered->pdf->data()), static_cast<std::streamsize>(rendered->pdf->size()));
  const Tool check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  const Tool text = run("pdftotext -enc UTF-8 '" + pdf.string() + "' - | tr -s ' \\n' '  '");
  std::string expected = c.text;
  for (std::size_t at = 0; !expected.empty();) {
    const std::size_t space = expected.find(' ', at);
    const std::string word = expected.substr(at, space - at);
    EXPECT_NE(text.output.find(word), std::string::npos) << word << " in " << text.output;
    if (space == std::string::npos) break;
    at = space + 1;
  }
  // Rows of type "image": a soft mask is a row of its own.
  const Tool images = run("pdfimages -list '" + pdf.string() + "' | awk 'NR > 2 && $3 == \"image\"' | wc -l");
  EXPECT_EQ(std::stoul(images.output), c.images) << images.output;
}

INSTANTIATE_TEST_SUITE_P(Pictures, HostileImages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// A pipe named as a picture: opening it to read would wait for a writer
// that never comes.
TEST(HostileImagesPipe, IsNotOpened) {
  const test::ScratchFolder folder;
  folder.file("pipe.md", "# Pipe\n\n![p](pipe.png) after.\n");
  ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
  const core::ConvertOptions options;
  auto done = std::async(std::launch::async, [&] { return tools::prepare_file(folder / "pipe.md", options); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the pipe was opened";
  const auto prepared = done.get();
  ASSERT_TRUE(prepared) << prepared.error();
  const auto warnings = prepared->warnings;
  const bool missing = std::any_of(warnings.begin(), warnings.end(), [](const core::Warning& warning) {
    return warning.view(core::Lang::En).code == "missing_image.not_found";
  });
  EXPECT_TRUE(missing);
}

// The developer tool beside this test's executable.
fs::path render_tool() { return fs::read_symlink("/proc/self/exe").parent_path() / "pilvar-render-file"; }

TEST(HostileImagesTool, RefusesToWriteOverItsInput) {
  const test::ScratchFolder folder;
  const std::string input = "# Kept\n\nThe input stays as it was.\n";
  folder.file("note.md", input);
  folder.link("note.md", "link.pdf");
  ASSERT_EQ(::link((folder / "note.md").c_str(), (folder / "hard.pdf").c_str()), 0);
  const fs::path tool = render_tool();
  ASSERT_TRUE(fs::exists(tool)) << tool;
  const auto read_back = [&] {
    std::ifstream in(folder / "note.md", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const char* output : {"note.md", "link.pdf", "hard.pdf", "./note.md"}) {
    SCOPED_TRACE(output);
    const Tool result = run("cd '" + folder.path().string() + "' && '" + tool.string() + "' note.md " + output);
    EXPECT_NE(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("is the input file"), std::string::npos) << result.output;
    EXPECT_EQ(read_back(), input);
  }
  const Tool fine = run("cd '" + folder.path().string() + "' && '" + tool.string() + "' note.md out.pdf");
  EXPECT_EQ(fine.status, 0) << fine.output;
  EXPECT_EQ(run("qpdf --check '" + (folder / "out.pdf").string() + "'").status, 0);
}

}  // namespace hostile_images_test
}  // namespace pilvar::render
