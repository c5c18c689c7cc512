// Pilvar's archival and accessible output checked by the reference PDF/A
// and PDF/UA validator, the independent judge of what our own checks pass:
// colour emoji under PDF/A-2b, a footnote under PDF/UA-1, both together, and
// a CMYK photo without a profile under PDF/A-2b.
// The validator runs on Java and takes a few seconds a file; without Java
// or its libraries the cases are skipped.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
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

struct Case {
  const char* name;
  const char* file;  // named for its kind
  std::string (*content)();
  bool archival;
  bool accessible;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class Validator : public ::testing::TestWithParam<Case> {};

TEST_P(Validator, PassesTheReferenceValidator) {
  const Case& c = GetParam();
  const std::string validator = PILVAR_VALIDATOR;
  // Exit status 2: the validator cannot run here (no Java or no libraries).
  const Tool probe = run("bash '" + validator + "' PDFA_2_B /dev/null");
  if (!std::filesystem::exists(validator) || WEXITSTATUS(probe.status) == 2) {
    GTEST_SKIP() << "the validator cannot run: " << probe.output;
  }

  core::ConvertOptions options;
  options.pdf_a = c.archival;
  options.pdf_ua = c.accessible;
  const std::string text = c.content();
  ASSERT_FALSE(text.empty());
  const auto read = tools::prepare_bytes(std::vector<std::uint8_t>(text.begin(), text.end()), c.file, options);
  ASSERT_TRUE(read) << read.error();
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  auto rendered = convert::render_prepared(*read, settings);
  ASSERT_TRUE(rendered) << rendered.error().render.message;
  const std::filesystem::path pdf = std::filesystem::path(::testing::TempDir()) / (std::string(c.name) + ".pdf");
  {
    std::ofstream out(pdf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rendered->pdf->data()), static_cast<std::streamsize>(rendered->pdf->size()));
  }
  EXPECT_EQ(run("qpdf --check '" + pdf.string() + "'").status, 0);
  if (c.archival) {
    const Tool checked = run("bash '" + validator + "' PDFA_2_B '" + pdf.string() + "'");
    EXPECT_EQ(checked.status, 0) << checked.output;
  }
  if (c.accessible) {
    const Tool checked = run("bash '" + validator + "' PDFUA_1 '" + pdf.string() + "'");
    EXPECT_EQ(checked.status, 0) << checked.output;
  }
  std::filesystem::remove(pdf);
}

std::string emoji_line() { return "Smiles \U0001F600 and a cat \U0001F431 on one line.\n"; }

std::string footnotes() {
  return "# Notes\n\nA sentence with a footnote.[^1] And another.[^2]\n\n"
         "[^1]: The first footnote.\n[^2]: The second footnote.\n";
}

std::string both() { return "# Both\n\nA smile \U0001F600 with a note.[^1]\n\n[^1]: The note.\n"; }

INSTANTIATE_TEST_SUITE_P(
    Samples, Validator,
    ::testing::Values(Case{"emoji_archival", "emoji.txt", &emoji_line, true, false},
                      Case{"footnotes_accessible", "notes.md", &footnotes, false, true},
                      Case{"emoji_and_footnotes_both", "both.md", &both, true, true},
                      // A CMYK photo without a profile, brought to sRGB.
                      Case{"cmyk_picture_archival", "inks.jpg", &fixtures::cmyk_jpeg, true, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace validator_test
}  // namespace pilvar::render
