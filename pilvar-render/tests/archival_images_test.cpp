// A CMYK JPEG without a colour profile of its own, which PDF/A cannot carry
// as it is: under --archival it is brought into the output intent's sRGB
// with a warning, so that it no longer keeps the document from being
// archived; otherwise it reaches the PDF with its inks as they are.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "pilvar/render/dispatch.hpp"
#include "pilvar/render/reduce_lru.hpp"
#include "support/render_fixtures.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::render {
namespace archival_images_test {

using fixtures::run;
using fixtures::Tool;

struct Case {
  const char* name;
  const char* opened;  // the file opened: the picture itself or a page showing it
  bool archival;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class CmykPicture : public ::testing::TestWithParam<Case> {};

TEST_P(CmykPicture, IsArchivedInTheOutputIntentsSpace) {
  const Case& c = GetParam();
  const std::string picture = fixtures::cmyk_jpeg();
  ASSERT_FALSE(picture.empty());
  const test::ScratchFolder folder;
  folder.file("inks.jpg", picture);
  folder.file("page.md", "# Inks\n\nA picture of inks:\n\n![inks](inks.jpg)\n");
  auto loaded = prepare::load((folder.path() / c.opened).string());
  ASSERT_TRUE(loaded) << loaded.error().code();
  worker::RevisionRequest request;
  request.docs = std::make_shared<const prepare::Loaded>(std::move(*loaded));
  request.options.pdf_a = c.archival;
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  ReduceLru cache;
  const auto rendered = worker::render_revision(request, cache, settings);
  ASSERT_TRUE(rendered) << rendered.error().log_text();

  std::size_t converted = 0;
  for (const core::Warning& warning : rendered->warnings) {
    converted += std::holds_alternative<core::Warning::ImageConverted>(warning.kind()) ? 1 : 0;
  }
  EXPECT_EQ(converted, c.archival ? 1u : 0u);

  const std::filesystem::path pdf = folder.path() / "out.pdf";
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(rendered->pdf->data()), static_cast<std::streamsize>(rendered->pdf->size()));
  const Tool check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  const Tool objects = run("qpdf --qdf --object-streams=disable '" + pdf.string() + "' -");
  ASSERT_EQ(objects.status, 0);
  // The picture is one image, in sRGB under PDF/A and in its inks otherwise.
  EXPECT_EQ(objects.output.find("/DeviceCMYK") != std::string::npos, !c.archival) << c.name;
  EXPECT_NE(objects.output.find("/Subtype /Image"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CmykPicture,
                         ::testing::Values(Case{"picture_archival", "inks.jpg", true},
                                           Case{"page_archival", "page.md", true},
                                           Case{"picture_plain", "inks.jpg", false},
                                           Case{"page_plain", "page.md", false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace archival_images_test
}  // namespace pilvar::render
