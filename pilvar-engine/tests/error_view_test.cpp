/*
 * Checks how an engine error becomes the view a person sees: an EngineError factory makes the
 * error, ErrorView::of words it for one language, and the tests compare the fields of the result.
 * Message and hint follow the language asked for, while `texts` holds the English and Spanish
 * wording side by side. Apart from the declined large file, the Spanish views whose detail is
 * checked here still have it in English or as a bare code.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/emit/formats/format_error.hpp"
#include "pilvar/engine/error_view.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/error.hpp"

namespace pilvar::engine {
namespace error_view_test {

using core::Lang;
using render::EngineError;
using render::StandardProblem;

TEST(ErrorView, HoldsTheTextsOfTheViewsLanguageAndOfEveryLanguage) {
  // One byte under 10 MB (10 × 1,048,576 = 10,485,760), so the size must be rounded to read as 10
  // MB; cutting off the fraction would give 9. The detail keeps the exact byte counts.
  const EngineError error = EngineError::of_too_large(10'485'759, 20'971'520);
  for (const Lang lang : {Lang::En, Lang::Es}) {
    const ErrorView view = ErrorView::of(error, lang);
    EXPECT_EQ(view.kind, "invalid");
    EXPECT_EQ(view.code, "engine.too_large");
    EXPECT_EQ(view.detail, "10485759 bytes is over the 20971520-byte limit");
    EXPECT_EQ(view.turn_off, StandardSwitches{});
    // English first, then Spanish, whatever the view's language.
    const std::vector<ErrorText> texts = {
        {Lang::En, "This file is 10 MB. Pilvar converts files up to 20 MB.",
         "Split it into smaller files, then convert those."},
        {Lang::Es, "Este archivo ocupa 10 MB. Pilvar convierte archivos de hasta 20 MB.",
         "Divídelo en archivos más pequeños y luego conviértelos."},
    };
    EXPECT_EQ(view.texts, texts);
    // Relies on the order of `texts` above: English at 0, Spanish at 1.
    const ErrorText& own = texts[lang == Lang::En ? 0 : 1];
    EXPECT_EQ(view.message, own.message);
    EXPECT_EQ(view.hint, own.hint);
  }
}

TEST(ErrorView, StandardsErrorsOfferTheirSwitches) {
  struct SwitchCase {
    bool archival;
    bool accessible;
    std::string message;
  };
  // The message names just the standards asked for, and the same two flags come back as the
  // switches to turn off. Code, detail and hint are the same for the three rows.
  const SwitchCase cases[] = {
      {true, true, "Este PDF no puede ser de archivo y accesible: x"},
      {true, false, "Este PDF no puede ser de archivo: x"},
      {false, true, "Este PDF no puede ser accesible: x"},
  };
  for (const SwitchCase& c : cases) {
    const ErrorView view = ErrorView::of(
        EngineError::of_standard("x", std::nullopt, {StandardProblem::Kind::Failed, {}}, c.archival, c.accessible),
        Lang::Es);
    EXPECT_EQ(view.kind, "render");
    EXPECT_EQ(view.code, "engine.standard_failed");
    EXPECT_EQ(view.message, c.message);
    EXPECT_EQ(view.detail, "can't meet the PDF standard: x");
    EXPECT_EQ(view.hint, "Desactiva el interruptor de abajo para guardarlo como un PDF normal.");
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_EQ(view.turn_off, (StandardSwitches{c.archival, c.accessible}));
  }
}

// Only a Standard error offers switches, and a format error has no hint.
TEST(ErrorView, OtherErrorsOfferNoSwitch) {
  for (const EngineError& error :
       {EngineError::of_format(emit::formats::FormatError::ebook_drm()), EngineError::of_render("x", std::nullopt),
        EngineError::of_unknown()}) {
    EXPECT_EQ(StandardSwitches::of(error), StandardSwitches{});
    EXPECT_EQ(ErrorView::of(error, Lang::En).turn_off, StandardSwitches{});
  }
  const ErrorView format = ErrorView::of(EngineError::of_format(emit::formats::FormatError::ebook_drm()), Lang::Es);
  EXPECT_EQ(format.code, "ebook.drm");
  EXPECT_EQ(format.kind, "unsupported");
  EXPECT_EQ(format.detail, "ebook.drm");
  EXPECT_EQ(format.hint, std::nullopt);
  // Ends the test if an entry is lacking, since the next lines index both.
  ASSERT_EQ(format.texts.size(), 2u);
  EXPECT_EQ(format.texts[0].hint, std::nullopt);
  EXPECT_EQ(format.texts[1].hint, std::nullopt);
}

// The message leaves out what a full disk says; the detail keeps the path
// and the system's text.
TEST(ErrorView, DiskFullKeepsItsDetail) {
  const ErrorView view =
      ErrorView::of(EngineError::of_disk_full("/home/ana/Informe.pdf", std::make_error_code(std::errc::no_space_on_device)),
                    Lang::En);
  EXPECT_EQ(view.message, "There isn't enough space on this drive.");
  // The words after the path are the Linux text for this error code, so the expectation depends on
  // the platform.
  EXPECT_EQ(view.detail, "can't save /home/ana/Informe.pdf: No space left on device");
  EXPECT_EQ(view.kind, "io");
}

// A render failure of a conversion shows its message alone; the facts of
// the failure stay with the error.
TEST(ErrorView, RenderFailuresShowTheirDetail) {
  render::RenderError failure = render::RenderError::plain("unknown variable: titel");
  // The range shows up in neither the message nor the detail; the last check compares the whole
  // failure as the error kept it.
  failure.ranges = {{4, 9}};
  const EngineError error = EngineError::of_convert(render::ConvertError{render::ConvertError::Code::Render, failure, {}});
  const ErrorView view = ErrorView::of(error, Lang::Es);
  EXPECT_EQ(view.code, "engine.render");
  EXPECT_EQ(view.kind, "render");
  EXPECT_EQ(view.message, "No se pudo crear el PDF: unknown variable: titel");
  EXPECT_EQ(view.detail, "render failed: unknown variable: titel");
  EXPECT_EQ(view.hint, std::nullopt);
  ASSERT_TRUE(error.render);
  EXPECT_EQ(*error.render, failure);
}

// A path that is not UTF-8 is shown with the bad bytes replaced.
TEST(ErrorView, ALargeFileSkippedByThePersonIsDetailedInTheViewsLanguage) {
  // This detail is translated and equals the message, so a prefix per language is enough to tell
  // that the right one was chosen.
  for (const auto& [lang, words] : {std::pair{core::Lang::En, "Not converted"}, std::pair{core::Lang::Es, "No se convirti"}}) {
    const ErrorView view = ErrorView::of(render::EngineError::of_large_declined(), lang);
    ASSERT_TRUE(view.detail);
    EXPECT_TRUE(view.detail->starts_with(words)) << *view.detail;
    EXPECT_EQ(view.detail, view.message);
  }
}

TEST(ErrorView, PathsAreShownAsValidText) {
  // E9 would open a three-byte sequence in UTF-8, but a full stop follows, so the byte is invalid
  // by itself. It turns into one U+FFFD, the bytes EF BF BD, and the rest of the path stays.
  const ErrorView view = ErrorView::of(
      EngineError::of_read(std::string("/tmp/caf\xE9.txt"), std::make_error_code(std::errc::io_error)), Lang::En);
  EXPECT_EQ(view.detail, "can't read /tmp/caf\xEF\xBF\xBD.txt: Input/output error");
}

}  // namespace error_view_test
}  // namespace pilvar::engine
