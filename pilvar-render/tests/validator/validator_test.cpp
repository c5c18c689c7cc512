// Pilvar's archival and accessible output checked by the reference PDF/A
// and PDF/UA validator, the independent judge of what our own checks pass:
// colour emoji under PDF/A-2b, footnotes under PDF/UA-1, a CMYK photo
// without a profile under PDF/A-2b, and a sample of every other kind under
// both. The validator runs on Java and takes a few seconds a run, so every
// file of one standard goes to one run; without Java or its libraries the
// test is skipped.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/render/convert.hpp"
#include "prepare_file.hpp"
#include "support/render_fixtures.hpp"

namespace pilvar::render {
namespace validator_test {

using fixtures::run;
using fixtures::Tool;

struct Sample {
  const char* file;  // named for its kind
  std::string (*content)();
  bool archival;
  bool accessible;
};

std::string emoji_line() { return "Smiles \U0001F600 and a cat \U0001F431 on one line.\n"; }
std::string footnotes() {
  return "# Notes\n\nA sentence with a footnote.[^1] And another.[^2]\n\n"
         "[^1]: The first footnote.\n[^2]: The second footnote.\n";
}
std::string emoji_and_note() { return "# Both\n\nA smile \U0001F600 with a note.[^1]\n\n[^1]: The note.\n"; }
std::string markdown() {
  return "# Title\n\nSome *emphasis*, a [link](https://example.org) and `code`.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
         "- one\n- two\n\n$x^2 + y$\n";
}
std::string table() { return "name,age,city\nAlice,30,Paris\nBob,25,Berlin\n"; }
std::string json() { return "{\"name\": \"Pilvar\", \"tags\": [\"a\", \"b\"], \"n\": 3}\n"; }
std::string yaml() { return "name: Pilvar\nlist:\n  - a\n  - b\n"; }
std::string xml() { return "<root><item id=\"1\">text</item><item id=\"2\"/></root>\n"; }
std::string code() { return "def main():\n    print(\"hello\")\n\nmain()\n"; }
std::string lyrics() { return "[ti:Song]\n[00:01.00]First line\n[00:05.00]Second line\n"; }
std::string notebook() {
  return R"nb({"cells":[{"cell_type":"markdown","metadata":{},"source":["# Title\n","Some text"]},)nb"
         R"nb({"cell_type":"code","execution_count":1,"metadata":{},"outputs":[{"name":"stdout",)nb"
         R"nb("output_type":"stream","text":["hello\n"]}],"source":["print('hello')"]}],)nb"
         R"nb("metadata":{"language_info":{"name":"python"}},"nbformat":4,"nbformat_minor":5})nb";
}
std::string drawing() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"60\"><rect width=\"120\" height=\"60\" "
         "fill=\"teal\"/><text x=\"8\" y=\"36\" font-family=\"sans-serif\">Hi</text></svg>";
}
std::string picture() { return fixtures::encoded_picture(".png"); }

const Sample kSamples[] = {
    {"emoji.txt", &emoji_line, true, false},
    {"notes.md", &footnotes, false, true},
    {"both.md", &emoji_and_note, true, true},
    {"inks.jpg", &fixtures::cmyk_jpeg, true, false},
    {"guide.md", &markdown, true, true},
    {"people.csv", &table, true, true},
    {"data.json", &json, true, true},
    {"data.yaml", &yaml, true, true},
    {"data.xml", &xml, true, true},
    {"hello.py", &code, true, true},
    {"song.lrc", &lyrics, true, true},
    {"book.ipynb", &notebook, true, true},
    {"drawing.svg", &drawing, true, true},
    {"photo.png", &picture, true, true},
};

TEST(Validator, SamplesOfEveryKindPass) {
  const std::string validator = PILVAR_VALIDATOR;
  // Exit status 2: the validator cannot run here (no Java or no libraries).
  const Tool probe = run("bash '" + validator + "' PDFA_2_B /dev/null");
  if (!std::filesystem::exists(validator) || WEXITSTATUS(probe.status) == 2) {
    GTEST_SKIP() << "the validator cannot run: " << probe.output;
  }
  std::string archival_files;
  std::string accessible_files;
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.file);
    core::ConvertOptions options;
    options.pdf_a = sample.archival;
    options.pdf_ua = sample.accessible;
    const std::string content = sample.content();
    ASSERT_FALSE(content.empty());
    const auto read =
        tools::prepare_bytes(std::vector<std::uint8_t>(content.begin(), content.end()), sample.file, options);
    ASSERT_TRUE(read) << read.error();
    RenderSettings settings;
    settings.system_fonts = false;
    settings.deterministic = true;
    auto rendered = convert::render_prepared(*read, settings);
    ASSERT_TRUE(rendered) << rendered.error().render.message;
    const std::filesystem::path pdf = std::filesystem::path(::testing::TempDir()) / (std::string(sample.file) + ".pdf");
    {
      std::ofstream out(pdf, std::ios::binary);
      out.write(reinterpret_cast<const char*>(rendered->pdf->data()),
                static_cast<std::streamsize>(rendered->pdf->size()));
    }
    const Tool check = run("qpdf --check '" + pdf.string() + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    if (sample.archival) archival_files += " '" + pdf.string() + "'";
    if (sample.accessible) accessible_files += " '" + pdf.string() + "'";
  }
  // The validator names each file that fails with the rules it breaks.
  const Tool archival = run("bash '" + validator + "' PDFA_2_B" + archival_files);
  EXPECT_EQ(archival.status, 0) << archival.output;
  const Tool accessible = run("bash '" + validator + "' PDFUA_1" + accessible_files);
  EXPECT_EQ(accessible.status, 0) << accessible.output;
}

}  // namespace validator_test
}  // namespace pilvar::render
