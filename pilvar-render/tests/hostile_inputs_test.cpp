// Generated files that once took minutes (support/hostile_inputs.hpp), each
// at a size small enough for every build; hostile_input_bench measures
// their times and peaks at two larger sizes, where the growth shows. Each
// must become a PDF that passes qpdf's check, the same at one layout thread
// as at many, or be refused by its limit with a message of its own (a line
// longer than a paragraph may be, refused before anything is laid out).

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/csv.hpp"
#include "pilvar/render/convert.hpp"
#include "prepare_file.hpp"
#include "selvo/layout/document.hpp"
#include "selvo/layout/inline/collect.hpp"
#include "support/hostile_inputs.hpp"
#include "support/render_fixtures.hpp"

namespace pilvar::render {
namespace hostile_inputs_test {

using fixtures::run;
using fixtures::Tool;

// The most characters a line of a text or a listing may hold.
constexpr std::size_t kLineLimit = selvo::layout::inline_::kMaxParagraphCharacters;

struct HostileCase {
  const char* name;
  std::string (*make)();
  bool refused = false;  // by a limit, with its message, rather than made a PDF
  const char* says = "too long";  // what the refusal's message names
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

class HostileInputs : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInputs, BecomeACheckedPdfOrAClearRefusal) {
  const HostileCase& c = GetParam();
  const std::string input = c.make();
  const core::ConvertOptions options;
  const auto prepared = tools::prepare_bytes(std::vector<std::uint8_t>(input.begin(), input.end()), c.name, options);
  if (!prepared) {
    EXPECT_TRUE(c.refused) << prepared.error().str();
    EXPECT_NE(prepared.error().str().find(c.says), std::string::npos) << prepared.error().str();
    return;
  }
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  const auto rendered = convert::render_prepared(*prepared, settings);
  if (!rendered) {
    const std::string& message = rendered.error().render.message;
    EXPECT_TRUE(c.refused) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message, kInternalFaultMessage);
    EXPECT_NE(message, kOutOfMemoryMessage);
    return;
  }
  EXPECT_FALSE(c.refused) << "made a PDF";
  selvo::layout::pages::set_page_threads(1);
  const auto alone = convert::render_prepared(*prepared, settings);
  selvo::layout::pages::set_page_threads(0);
  ASSERT_TRUE(alone);
  EXPECT_EQ(*rendered->pdf, *alone->pdf) << "one layout thread gave other bytes";

  const std::filesystem::path pdf = std::filesystem::path(::testing::TempDir()) / ("hostile-" + std::string(c.name) + ".pdf");
  {
    std::ofstream out(pdf, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rendered->pdf->data()), static_cast<std::streamsize>(rendered->pdf->size()));
  }
  const Tool check = run("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  std::filesystem::remove(pdf);
}

INSTANTIATE_TEST_SUITE_P(
    Generated, HostileInputs,
    ::testing::Values(HostileCase{"rtl-override.txt", [] { return hostile::run_of("\u202E", 5'000); }},
                      HostileCase{"rtl-marks.txt", [] { return hostile::run_of("\u200F", 5'000); }},
                      HostileCase{"rtl-isolates.txt", [] { return hostile::run_of("\u2067", 5'000); }},
                      HostileCase{"rtl-embedding.txt", [] { return hostile::run_of("\u202B", 5'000); }},
                      HostileCase{"word-joiners.txt", [] { return hostile::run_of("\u2060", 5'000); }},
                      HostileCase{"soft-hyphens.txt", [] { return hostile::run_of("\u00AD", 5'000); }},
                      HostileCase{"cell-word.csv", [] { return hostile::csv_with_word(20'000); }},
                      HostileCase{"cell-word.md", [] { return hostile::markdown_table_with_word(20'000); }},
                      HostileCase{"cell-word.epub", [] { return hostile::epub_table_with_word(20'000); }},
                      HostileCase{"transcription.txt", [] { return hostile::transcription_marks(2'000); }},
                      HostileCase{"columns.csv", [] { return hostile::many_columns(300); }},
                      HostileCase{"overwide.csv",
                                  [] { return hostile::many_columns(emit::table::csv::kMaxTableColumns + 1); }, true,
                                  "columns"},
                      HostileCase{"cells.ipynb", [] { return hostile::notebook_of_small_cells(300); }},
                      HostileCase{"pages.pdf", [] { return hostile::pdf_of_pages(300); }},
                      HostileCase{"line.c", [] { return hostile::long_source_line(50'000); }},
                      HostileCase{"overlong-line.c", [] { return hostile::long_source_line(kLineLimit + 1); }, true},
                      HostileCase{"overlong-line.txt", [] { return std::string(kLineLimit + 1, 'x'); }, true}),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
      std::string name;
      for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace hostile_inputs_test
}  // namespace pilvar::render
