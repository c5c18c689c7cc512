#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/render/compile.hpp"
#include "selvo/utils/memo.hpp"

namespace pilvar::render {
namespace compile_test {

namespace lib = selvo::library;

RenderSettings quiet_settings() {
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  return settings;
}

std::string cut(const std::string& text, const MarkupRange& range) {
  return text.substr(range.start, range.end - range.start);
}

TEST(Compile, PlainDocumentTakesOnePass) {
  auto compiled = compile::compile("Hello, world.\n\nA second paragraph.", {}, quiet_settings());
  ASSERT_TRUE(compiled) << compiled.error().message;
  EXPECT_EQ(compiled->passes, 1u);
  EXPECT_EQ(compiled->document.pages.size(), 1u);
}

TEST(Compile, DocumentThatAsksForItsPageCountTakesAnotherPass) {
  auto compiled = compile::compile("Pages: #context counter(page).final().first()", {}, quiet_settings());
  ASSERT_TRUE(compiled) << compiled.error().message;
  EXPECT_GE(compiled->passes, 2u);
  EXPECT_LE(compiled->passes, 3u);
}

// What the document is made of depends on what the pass before found: the
// later passes must realize it anew, not take the first pass's realization.
TEST(Compile, ContentChosenByAnEarlierPassIsRealizedAgain) {
  const std::string markup =
      "#context if query(<x>).len() > 0 { lorem(2000) } else [Short.]\n"
      "#metadata(none) <x>\n";
  auto compiled = compile::compile(markup, {}, quiet_settings());
  ASSERT_TRUE(compiled) << compiled.error().message;
  EXPECT_GE(compiled->passes, 2u);
  EXPECT_GT(compiled->document.pages.size(), 1u);
}

// A context shown in several places is evaluated for the styles and the
// location of each, in every pass: a result kept from another showing of
// the same value would drop the page break.
TEST(Compile, ContextSeesTheStylesAndThePlaceOfEachShowing) {
  const std::string cases[] = {
      "#let c = context if text.size > 15pt [#pagebreak() big]\n#c\n#set text(size: 20pt)\n#c\n",
      "#let c = context if here().position().y > 200pt [#block(height: 700pt)]\n\n#c\n\n#block(height: 300pt)\n\n#c\n",
  };
  for (const std::string& markup : cases) {
    auto compiled = compile::compile(markup, {}, quiet_settings());
    ASSERT_TRUE(compiled) << compiled.error().message;
    EXPECT_EQ(compiled->document.pages.size(), 2u) << markup;
  }
}

TEST(Compile, DocumentThatNeverSettlesStopsAfterFivePasses) {
  const std::string markup =
      "#let s = state(\"s\", 0)\n"
      "#context s.update(s.final() + 1)\n"
      "#context s.get()\n";
  auto compiled = compile::compile(markup, {}, quiet_settings());
  ASSERT_TRUE(compiled) << compiled.error().message;
  EXPECT_EQ(compiled->passes, 5u);
  ASSERT_FALSE(compiled->warnings.empty());
  EXPECT_EQ(compiled->warnings.front(), "document did not converge within five attempts");
}

// The analysis after the last pass asks the introspector of every pass, the
// earlier ones laid out again: it names the state whose values kept changing,
// alike whether those passes come from the memo or are laid out anew.
TEST(Compile, UnsettledDocumentNamesTheStateThatKeptChanging) {
  const std::string markup =
      "#let s = state(\"s\", 0)\n"
      "#context s.update(s.final() + 1)\n"
      "#context s.get()\n";
  // One for the state's final value, one for its value where it is shown.
  const std::vector<std::string> expected{"document did not converge within five attempts",
                                          "value of `state(\"s\")` did not converge",
                                          "value of `state(\"s\")` did not converge"};
  for (const bool cold : {true, false}) {
    if (cold) selvo::utils::evict(0);
    auto compiled = compile::compile(markup, {}, quiet_settings());
    ASSERT_TRUE(compiled) << compiled.error().message;
    EXPECT_EQ(compiled->passes, 5u);
    EXPECT_EQ(compiled->warnings, expected) << (cold ? "cold" : "warm");
  }
}

TEST(Compile, SyntaxErrorCarriesItsRange) {
  const std::string markup = "Some text #let = 1 more";
  auto compiled = compile::compile(markup, {}, quiet_settings());
  ASSERT_FALSE(compiled);
  EXPECT_FALSE(compiled.error().message.empty());
  EXPECT_FALSE(compiled.error().standard);
  ASSERT_FALSE(compiled.error().ranges.empty());
  for (const MarkupRange& range : compiled.error().ranges) {
    EXPECT_LE(range.start, range.end);
    EXPECT_LE(range.end, markup.size());
  }
}

TEST(Compile, ErrorsAreRangedInOrderWithoutRepeats) {
  const std::string markup = "#undefined-b and #undefined-a";
  auto compiled = compile::compile(markup, {}, quiet_settings());
  ASSERT_FALSE(compiled);
  const auto& ranges = compiled.error().ranges;
  ASSERT_FALSE(ranges.empty());
  EXPECT_TRUE(std::is_sorted(ranges.begin(), ranges.end()));
  EXPECT_EQ(std::adjacent_find(ranges.begin(), ranges.end()), ranges.end());
  EXPECT_EQ(cut(markup, ranges.front()).find("undefined-b"), 0u) << cut(markup, ranges.front());
}

TEST(Compile, ErrorInsideAnImportedFunctionPointsAtTheCall) {
  const std::string markup =
      "#import \"/pilvar/base.svo\": *\n"
      "Before #context pvr-pt(\"not a length\") after";
  auto compiled = compile::compile(markup, {}, quiet_settings());
  ASSERT_FALSE(compiled);
  const auto& ranges = compiled.error().ranges;
  ASSERT_FALSE(ranges.empty());
  for (const MarkupRange& range : ranges) {
    EXPECT_LE(range.end, markup.size());
    EXPECT_GE(range.start, markup.find("#context")) << cut(markup, range);
  }
}

TEST(Compile, ErrorRaisedWhileLaidOutPointsAtItsText) {
  // The main markup's tree is let go before the layout, where this error
  // arises: its place is found in the markup parsed again.
  const std::string markup = "Before\n\n#context undefined-late after";
  auto compiled = compile::compile(markup, {}, quiet_settings());
  ASSERT_FALSE(compiled);
  const auto& ranges = compiled.error().ranges;
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(cut(markup, ranges.front()), "undefined-late");
}

TEST(Compile, MissingImportIsAnError) {
  auto compiled = compile::compile("#import \"/nowhere.svo\": *", {}, quiet_settings());
  ASSERT_FALSE(compiled);
  EXPECT_NE(compiled.error().message.find("nowhere.svo"), std::string::npos) << compiled.error().message;
}

TEST(Compile, InvalidFixedDateFailsBeforeCompiling) {
  RenderSettings settings = quiet_settings();
  settings.fixed_date = FixedDate{2023, 2, 29};
  auto compiled = compile::compile("text", {}, settings);
  ASSERT_FALSE(compiled);
  EXPECT_NE(compiled.error().message.find("fixed date"), std::string::npos);
  EXPECT_TRUE(compiled.error().ranges.empty());
}

TEST(RenderErrorFromDiagnostics, PicksTheFirstError) {
  std::vector<lib::SourceDiagnostic> list;
  EXPECT_EQ(RenderError::from_diagnostics(list).message, "compilation failed without a diagnostic");

  list.push_back(lib::SourceDiagnostic::warning(lib::Span::detached(), std::string_view("first warning")));
  RenderError warnings_only = RenderError::from_diagnostics(list);
  EXPECT_EQ(warnings_only.message, "first warning");
  EXPECT_FALSE(warnings_only.detail);

  lib::SourceDiagnostic error = lib::SourceDiagnostic::error(lib::Span::detached(), std::string_view("the error"));
  error.hint(std::string_view("hint one"));
  error.hint(std::string_view("hint two"));
  list.push_back(error);
  RenderError chosen = RenderError::from_diagnostics(list);
  EXPECT_EQ(chosen.message, "the error");
  EXPECT_EQ(chosen.detail, "hint one\nhint two");
  EXPECT_TRUE(chosen.ranges.empty());
  EXPECT_FALSE(chosen.standard);
}

}  // namespace compile_test
}  // namespace pilvar::render
