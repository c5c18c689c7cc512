// Whole Markdown documents against their expected markup, plain text and
// warnings. Run with PILVAR_UPDATE_GOLDEN=1 to rewrite the expectations
// after a deliberate change, and read the difference before committing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/markdown/markdown.hpp"
#include "support/emit_body.hpp"

namespace pilvar::emit::markdown {
namespace markdown_golden_test {

// A file that cannot be opened reads as an empty string, not as an error. Binary mode keeps line
// ends exactly as stored.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Case {
  const char* fixture;
  // Empty for the plain case but never null, since its first character is read.
  const char* variant;  // names the expectation beside the fixture's name
  std::function<void(core::ConvertOptions&, EmitContext&)> setup;
};

class Golden : public ::testing::TestWithParam<Case> {};

TEST_P(Golden, MatchesExpectation) {
  const Case& c = GetParam();
  const std::string dir = std::string(PILVAR_TEST_DATA) + "/markdown/";
  const std::string text = read(dir + c.fixture + ".md");
  core::ConvertOptions options;
  EmitContext context;
  context.folder = dir;
  // Runs after `folder` is set, so that a setup can take it away again, as `kPasted` does. A null
  // setup keeps the defaults.
  if (c.setup) c.setup(options, context);
  const std::string got = test::render_body(emit_body(text, c.fixture, options, context));
  // The fixture "math" with the variant "source" reads math.md and is compared with
  // math.source.golden; with an empty variant the expectation is math.golden.
  const std::string expected_path = dir + c.fixture + (*c.variant ? std::string(".") + c.variant : "") + ".golden";
  // Only the variable's presence counts: set to 0 or to nothing, it still rewrites. Skipping keeps
  // a rewritten case from being reported as a passed comparison.
  if (std::getenv("PILVAR_UPDATE_GOLDEN")) {
    std::ofstream(expected_path, std::ios::binary) << got;
    GTEST_SKIP() << "rewrote " << expected_path;
  }
  EXPECT_EQ(got, read(expected_path)) << expected_path;
}

const auto kShowMatter = [](core::ConvertOptions& o, EmitContext&) { o.md_front_matter = core::FrontMatter::Show; };
const auto kTitled = [](core::ConvertOptions& o, EmitContext&) {
  o.title_from_filename = true;
  o.md_front_matter = core::FrontMatter::Show;
};
const auto kAccessible = [](core::ConvertOptions& o, EmitContext&) { o.pdf_ua = true; };
const auto kMathSource = [](core::ConvertOptions& o, EmitContext&) { o.math = core::MathMode::Source; };
const auto kScoped = [](core::ConvertOptions&, EmitContext& c) { c.label_scope = 2; };
// Converts the document without any source folder, and with `pdf_ua` on as in `kAccessible`.
const auto kPasted = [](core::ConvertOptions& o, EmitContext& c) {
  c.folder.reset();
  o.pdf_ua = true;
};

// Variants of one fixture share its source but have an expectation each, so a pair of fixture and
// variant may be listed only once.
INSTANTIATE_TEST_SUITE_P(
    Markdown, Golden,
    ::testing::Values(Case{"configuration", "", nullptr}, Case{"lead_table", "", nullptr}, Case{"tasks", "", nullptr},
                      Case{"alerts", "", nullptr}, Case{"extra_cells", "", nullptr}, Case{"footnotes", "", nullptr},
                      Case{"footnotes", "scoped", kScoped}, Case{"math", "", nullptr},
                      Case{"math", "source", kMathSource}, Case{"math", "accessible", kAccessible},
                      Case{"images", "", nullptr}, Case{"images", "pasted", kPasted}, Case{"images", "accessible", kAccessible}, Case{"html", "", nullptr},
                      Case{"front_matter", "", nullptr}, Case{"front_matter", "shown", kShowMatter},
                      Case{"front_matter_two", "shown", kTitled}, Case{"empty", "", nullptr},
                      Case{"empty", "titled", kTitled}, Case{"blocks", "", nullptr},
                      Case{"blocks", "accessible", kAccessible}, Case{"footnotes_repeated", "", nullptr},
                      Case{"title_order", "", nullptr}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // Joined by an underscore, because GoogleTest does not accept the dot of the file name. A
      // fixture named "math_source" would therefore clash with "math" in its variant "source".
      return std::string(info.param.fixture) + (*info.param.variant ? std::string("_") + info.param.variant : "");
    });

}  // namespace markdown_golden_test
}  // namespace pilvar::emit::markdown
