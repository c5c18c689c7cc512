#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <optional>
#include <string_view>

#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/error.hpp"

namespace pilvar::render {
namespace engine_error_test {

// A recognised standards failure of an export becomes a Standard error of
// the same problem, with its message as the detail and its switches as the
// flags; the code is the problem's.
TEST(EngineError, StandardsFailuresOfAConversion) {
  struct FailureCase {
    StandardFailure::Kind failure;
    StandardProblem::Kind problem;
    std::string_view code;
  };
  const FailureCase cases[] = {
      {StandardFailure::Kind::EmbeddedPdf, StandardProblem::Kind::EmbeddedPdf, "engine.standard_embedded_pdf"},
      {StandardFailure::Kind::MissingGlyphs, StandardProblem::Kind::MissingGlyph, "engine.standard_missing_glyph"},
      {StandardFailure::Kind::AltText, StandardProblem::Kind::AltText, "engine.accessible_alt_text"},
      {StandardFailure::Kind::Headings, StandardProblem::Kind::Headings, "engine.accessible_headings"},
      {StandardFailure::Kind::Other, StandardProblem::Kind::Failed, "engine.standard_failed"},
  };
  ASSERT_EQ(std::size(cases), StandardProblem::kKindCount);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(std::string(c.code));
    RenderError failure = RenderError::plain("the font is not embedded");
    failure.standard = StandardFailure{c.failure, "\u2603", false, true};
    const EngineError error = EngineError::of_convert(convert::export_failure(failure));
    EXPECT_EQ(error.variant(), EngineError::Variant::Standard);
    EXPECT_EQ(error.problem.kind, c.problem);
    EXPECT_EQ(error.problem.chars, "\u2603");
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.kind(), "render");
    EXPECT_EQ(error.detail, "the font is not embedded");
    EXPECT_EQ(error.name, std::nullopt);
    EXPECT_FALSE(error.archival);
    EXPECT_TRUE(error.accessible);
    EXPECT_EQ(error.hint_catalogue_key(), "error." + std::string(c.code) + "_hint");
  }
}

// Any other failure is a Render error whose detail is the message; the
// whole failure stays with it for the preview.
TEST(EngineError, RenderFailuresOfAConversion) {
  RenderError failure = RenderError::plain("expected a comma");
  failure.ranges = {{3, 7}};
  failure.detail = "hint: add a comma";
  const EngineError error = EngineError::of_convert(convert::export_failure(failure));
  EXPECT_EQ(error.variant(), EngineError::Variant::Render);
  EXPECT_EQ(error.code(), "engine.render");
  EXPECT_EQ(error.detail, "expected a comma");
  EXPECT_EQ(error.log_text(), "render failed: expected a comma");
  ASSERT_TRUE(error.render);
  EXPECT_EQ(*error.render, failure);
  EXPECT_EQ(error.hint_catalogue_key(), std::nullopt);
}

// Excluded errors carry their hint key; the variants with a fixed hint name
// it; the others have none.
TEST(EngineError, HintKeys) {
  EXPECT_EQ(EngineError::of_excluded("key", "kind.hint.iwork").hint_catalogue_key(), "kind.hint.iwork");
  EXPECT_EQ(EngineError::of_folder_empty().hint_catalogue_key(), "error.engine.folder_empty_hint");
  EXPECT_EQ(EngineError::of_too_large(1, 0).hint_catalogue_key(), "error.engine.too_large_hint");
  EXPECT_EQ(EngineError::of_paste_too_large(1).hint_catalogue_key(), std::nullopt);
  EXPECT_EQ(EngineError::of_format(emit::formats::FormatError::ebook_drm()).hint_catalogue_key(), std::nullopt);
}

}  // namespace engine_error_test
}  // namespace pilvar::render
