/*
 * Takes hand-built PreparedDoc values through the conversion layer and checks what comes out at
 * each stage. The smaller helpers are tried first: the guard that turns exceptions into messages,
 * the numbering of virtual files, the size labels and the mapping of export errors to codes. After
 * them whole documents go through render_prepared, and formulas with known byte ranges go through
 * math_fallback::settle. Renders in one process share a memo, so the tests that compare two PDFs
 * depend on the order of renders and evictions.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <variant>

#include "pilvar/core/caught.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/render/math_fallback.hpp"
#include "pilvar/render/world.hpp"
#include "prepare_file.hpp"
#include "selvo/eval/cancel.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"

namespace pilvar::render {
namespace convert_test {

// Installed fonts are left out so that the outcome does not vary with the machine, and
// deterministic output is asked for because some tests compare two PDFs byte for byte.
RenderSettings quiet_settings() {
  RenderSettings settings;
  settings.system_fonts = false;
  settings.deterministic = true;
  return settings;
}

// Copies the bytes, so the text passed in need not outlive the call.
emit::SharedBytes shared(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The name given here comes back as the title of the rendered document, which PlainDocument
// checks.
PreparedDoc document(std::string markup) {
  PreparedDoc prepared;
  prepared.output.markup = std::move(markup);
  prepared.output.name = "doc";
  return prepared;
}

// A formula record over the first occurrence of `call` in the markup.
void add_formula(PreparedDoc& prepared, std::string_view call, std::string source) {
  // The range is in bytes and half open: "#text[a]" in "Good #text[a] then" starts at 5 and ends
  // at 13. An error is matched to a formula by this range, so it must cover the call exactly.
  const std::size_t start = prepared.output.markup.find(call);
  // A fatal assertion leaves only this helper: the calling test goes on, without the formula
  // record.
  ASSERT_NE(start, std::string::npos);
  emit::math::Formula formula;
  formula.source = std::move(source);
  formula.fallback = "#raw(\"" + formula.source + "\")";
  formula.start = start;
  formula.end = start + call.size();
  prepared.output.formulas.push_back(formula);
}

// Gives the count held by the first math fallback warning, or 0 if there is none. It is a number
// of formulas, not of warnings.
std::uint64_t fallback_count(const std::vector<core::Warning>& warnings) {
  for (const core::Warning& warning : warnings) {
    if (const auto* math = std::get_if<core::Warning::MathFallback>(&warning.kind())) return math->count;
  }
  return 0;
}

// A guarded call runs one level deeper in caught_depth, and the level must be given back however
// the call ends. Three failing calls follow the good one, so a level lost on any of them shows in
// the last check.
TEST(Guard, CatchesFaultsAndKeepsTheCountBalanced) {
  const std::uint32_t before = core::caught_depth();
  std::uint32_t inside = 0;
  EXPECT_TRUE(convert::guard([&] { inside = core::caught_depth(); }));
  EXPECT_EQ(inside, before + 1);
  EXPECT_EQ(convert::guard([] { selvo::utils::fault("broken invariant"); }).failure, kInternalFaultMessage);
  EXPECT_EQ(convert::guard([] { throw std::bad_alloc(); }).failure, kOutOfMemoryMessage);
  // A thrown int does not derive from std::exception, so this needs a handler for everything else;
  // it shares the message of an internal fault.
  EXPECT_EQ(convert::guard([] { throw 7; }).failure, kInternalFaultMessage);
  EXPECT_EQ(core::caught_depth(), before);
}

// A cancellation has to reach the caller who asked for it, so the guard may not turn it into a
// failure message. The depth is still restored while the exception passes through.
TEST(Guard, LetsACancellationThrough) {
  const std::uint32_t before = core::caught_depth();
  EXPECT_THROW(convert::guard([] { throw selvo::eval::Cancelled(); }), selvo::eval::Cancelled);
  EXPECT_EQ(core::caught_depth(), before);
}

// The path is built from the position in the list and the cleaned extension: "PNG" becomes "png"
// and "tar.gz" becomes "targz". An empty extension keeps the dot, which gives "/inputs/3.".
TEST(VirtualFiles, NumberedByPositionWithCleanExtensions) {
  PreparedDoc prepared = document("");
  prepared.output.files = {{"/inputs/0.png", "png", shared("a")},
                           {"/inputs/1.png", "PNG", shared("b")},
                           {"/inputs/2.targz", "tar.gz", shared("c")},
                           {"/inputs/3.", "", shared("d")}};
  auto files = convert::virtual_files(prepared);
  ASSERT_TRUE(files) << files.error().message;
  ASSERT_EQ(files->size(), 4u);
  EXPECT_EQ((*files)[0].first, world::project_id("/inputs/0.png"));
  EXPECT_EQ((*files)[2].first, world::project_id("/inputs/2.targz"));
  EXPECT_EQ((*files)[3].first, world::project_id("/inputs/3."));
  EXPECT_EQ((*files)[1].second.size(), 1u);
  EXPECT_TRUE(convert::virtual_files(document(""))->empty());
}

// The only file sits at position 0, so it is registered as 0.png while its record says 7.png.
// Markup naming the second path would not find it, hence an error instead of a render, with the
// same message when it comes through render_prepared.
TEST(VirtualFiles, MismatchIsARenderFailure) {
  PreparedDoc prepared = document("Text.");
  prepared.output.files = {{"/inputs/7.png", "png", shared("a")}};
  auto files = convert::virtual_files(prepared);
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().message, "internal: file registered at /inputs/0.png, emitted as /inputs/7.png");

  auto rendered = convert::render_prepared(prepared, quiet_settings());
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().code_text(), "engine.render");
  EXPECT_EQ(rendered.error().render.message, files.error().message);
}

// Kilobytes round up and start at 1, so 0 bytes give "1 KB" and 1025 give "2 KB". Megabytes begin
// at 1,048,576 bytes and show one decimal below ten; from there they are whole, so 11,010,048
// bytes, which is 10.5 MB, read "11 MB".
TEST(SizeLabel, UnitsAndRounding) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "1 KB"},          {1024, "1 KB"},       {1025, "2 KB"},         {1'048'575, "1,024 KB"},
      {1'048'576, "1.0 MB"}, {1'572'864, "1.5 MB"}, {10'485'760, "10 MB"}, {11'010'048, "11 MB"},
  };
  for (const auto& [bytes, label] : cases) EXPECT_EQ(convert::size_label(core::Lang::En, bytes), label) << bytes;
}

TEST(ExportFailure, StandardsFailuresByKind) {
  using Kind = StandardFailure::Kind;
  using Code = ConvertError::Code;
  const std::pair<Kind, Code> kinds[] = {{Kind::EmbeddedPdf, Code::StandardEmbeddedPdf},
                                         {Kind::MissingGlyphs, Code::StandardMissingGlyph},
                                         {Kind::AltText, Code::AccessibleAltText},
                                         {Kind::Headings, Code::AccessibleHeadings},
                                         {Kind::Other, Code::StandardFailed}};
  // Each kind has its own code. The hint set as detail must be gone after the conversion, while
  // the message and the whole standard record are kept.
  for (const auto& [kind, code] : kinds) {
    RenderError error = RenderError::plain("PDF/UA-1 error: the first heading must be of level 1");
    error.detail = "a hint";
    error.standard = StandardFailure{kind, kind == Kind::MissingGlyphs ? "x" : "", false, true};
    const ConvertError converted = convert::export_failure(error);
    EXPECT_EQ(converted.code, code);
    EXPECT_EQ(converted.render.message, error.message);
    EXPECT_FALSE(converted.render.detail);
    ASSERT_TRUE(converted.standard);
    EXPECT_EQ(*converted.standard, *error.standard);
  }
  const ConvertError headings = convert::export_failure(
      RenderError{"PDF/UA-1 error: skipped from heading level 1 to 3", {}, "hint",
                  StandardFailure{Kind::Headings, "", false, true}});
  EXPECT_EQ(headings.code_text(), "engine.accessible_headings");
  EXPECT_TRUE(headings.standard->pdf_ua);

  // Without a standard record the error stays a plain render failure, and here the hint survives
  // as detail.
  const ConvertError plain = convert::export_failure(RenderError{"no font", {}, "a hint", std::nullopt});
  EXPECT_EQ(plain.code_text(), "engine.render");
  EXPECT_EQ(plain.render.detail, "a hint");
}

TEST(RenderPrepared, PlainDocument) {
  PreparedDoc prepared = document("Hello.\n\nWorld.");
  prepared.warnings.emplace_back(core::Warning::LooksLikeMarkdown{});
  auto rendered = convert::render_prepared(prepared, quiet_settings());
  ASSERT_TRUE(rendered) << rendered.error().render.message;
  ASSERT_EQ(rendered->pages.size(), 1u);
  EXPECT_GT(rendered->pages[0].w_pt, 0);
  ASSERT_TRUE(rendered->pdf);
  EXPECT_EQ(std::string(rendered->pdf->begin(), rendered->pdf->begin() + 5), "%PDF-");
  EXPECT_EQ(rendered->title, "doc");
  EXPECT_EQ(rendered->rev, 0u);
  // The warning placed in the prepared document must come first, ahead of those the render may
  // add.
  ASSERT_FALSE(rendered->warnings.empty());
  EXPECT_TRUE(std::holds_alternative<core::Warning::LooksLikeMarkdown>(rendered->warnings.front().kind()));
}

// A process that renders once empties the layout's caches before the
// export and gets the same file and warnings; a later render, which finds
// nothing cached, still does.
TEST(RenderPrepared, ASingleRenderGivesTheSameFile) {
  PreparedDoc prepared = document("= Title\n\nA #text(size: 5pt)[small] line.\n\n#pagebreak()\n\nSecond page.");
  auto kept = convert::render_prepared(prepared, quiet_settings());
  ASSERT_TRUE(kept) << kept.error().render.message;
  RenderSettings settings = quiet_settings();
  settings.single_render = true;
  // Round 0 begins with whatever the ordinary render left cached, round 1 with what a single
  // render leaves. Both are held against the same reference file.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto single = convert::render_prepared(prepared, settings);
    ASSERT_TRUE(single) << single.error().render.message;
    EXPECT_EQ(*single->pdf, *kept->pdf);
    EXPECT_EQ(single->warnings.size(), kept->warnings.size());
    EXPECT_EQ(single->pages.size(), 2u);
  }
}

// The templates evaluated ahead of a render, as the developer tool does
// while it reads its input, give the file and warnings of templates
// evaluated by the render itself.
TEST(RenderPrepared, TemplatesEvaluatedAheadGiveTheSameFile) {
  const std::string long_token(40, 'x');
  const auto read = tools::prepare_text("# Notes\n\nA " + long_token + " token and `code " + long_token + "`.\n\n" +
                                            "| a | b |\n|---|---|\n| 1 | 2 |\n",
                                        "notes.md", core::ConvertOptions{});
  ASSERT_TRUE(read) << read.error();
  // Empties the memo so that this render has to evaluate the templates itself.
  selvo::utils::evict(0);
  auto fresh = convert::render_prepared(*read, quiet_settings());
  ASSERT_TRUE(fresh) << fresh.error().render.message;
  // Emptied again, or the second render would reuse the results of the first and the comparison
  // would show nothing about prepare_shared.
  selvo::utils::evict(0);
  world::prepare_shared();
  auto ahead = convert::render_prepared(*read, quiet_settings());
  ASSERT_TRUE(ahead) << ahead.error().render.message;
  EXPECT_EQ(*ahead->pdf, *fresh->pdf);
  ASSERT_EQ(ahead->warnings.size(), fresh->warnings.size());
  for (std::size_t i = 0; i < ahead->warnings.size(); ++i) {
    EXPECT_EQ(ahead->warnings[i].view(core::Lang::En).code, fresh->warnings[i].view(core::Lang::En).code);
  }
}

// The unknown name stands in the document's own markup and no formula is recorded, so nothing can
// fall back and the error must carry a range.
TEST(RenderPrepared, CompileErrorIsARenderFailure) {
  auto rendered = convert::render_prepared(document("Text #nonexistent-name."), quiet_settings());
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().code, ConvertError::Code::Render);
  EXPECT_FALSE(rendered.error().render.ranges.empty());
}

// Only the formula whose range holds the error is replaced by its fallback; the good one before it
// keeps its markup.
TEST(MathFallback, FailingFormulaFallsBackOnce) {
  PreparedDoc prepared = document("Good #text[a] then #undefined-thing end.");
  add_formula(prepared, "#text[a]", "a");
  add_formula(prepared, "#undefined-thing", "\\bad");
  auto settled = math_fallback::settle(prepared, quiet_settings());
  ASSERT_TRUE(settled) << settled.error().message;
  ASSERT_TRUE(settled->prepared);
  EXPECT_NE(settled->prepared->output.markup.find("#raw(\"\\bad\")"), std::string::npos)
      << settled->prepared->output.markup;
  EXPECT_NE(settled->prepared->output.markup.find("#text[a]"), std::string::npos);
  EXPECT_EQ(fallback_count(settled->prepared->warnings), 1u);
  // The caller's document is untouched.
  EXPECT_EQ(prepared.output.markup, "Good #text[a] then #undefined-thing end.");
}

// The good formula in the middle is replaced as well once falling back one at a time has not been
// enough. The count is therefore 3, though only two formulas are faulty.
TEST(MathFallback, SecondFailureSendsEveryFormulaToSource) {
  PreparedDoc prepared = document("#undefined-one and #text[b] and #undefined-two.");
  add_formula(prepared, "#undefined-one", "one");
  add_formula(prepared, "#text[b]", "b");
  add_formula(prepared, "#undefined-two", "two");
  auto settled = math_fallback::settle(prepared, quiet_settings());
  ASSERT_TRUE(settled) << settled.error().message;
  ASSERT_TRUE(settled->prepared);
  EXPECT_EQ(settled->prepared->output.markup.find("#text[b]"), std::string::npos);
  EXPECT_EQ(fallback_count(settled->prepared->warnings), 3u);
}

// A formula is on record, but the error lies outside its range, so replacing it could not help and
// the error is handed back with its ranges.
TEST(MathFallback, ErrorOutsideEveryFormulaIsReturned) {
  PreparedDoc prepared = document("#text[a] and #undefined-outside.");
  add_formula(prepared, "#text[a]", "a");
  auto settled = math_fallback::settle(prepared, quiet_settings());
  ASSERT_FALSE(settled);
  EXPECT_FALSE(settled.error().ranges.empty());
}

// The error in the formula is cured by its fallback, which leaves the one in the plain text. The
// error returned must be this remaining one, not the first that was met.
TEST(MathFallback, ErrorThatOutlastsTheFallbacksIsReturned) {
  PreparedDoc prepared = document("#undefined-one then #undefined-outside.");
  add_formula(prepared, "#undefined-one", "one");
  auto settled = math_fallback::settle(prepared, quiet_settings());
  ASSERT_FALSE(settled);
  EXPECT_NE(settled.error().message.find("undefined-outside"), std::string::npos) << settled.error().message;
}

}  // namespace convert_test
}  // namespace pilvar::render
