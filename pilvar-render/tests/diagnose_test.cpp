/*
 * Checks how typeset pages become warnings, one layer at a time. Hand-built LayoutWalk values go
 * to the overflow, text size, glyph and page count rules, so that each limit can be met to a tenth
 * of a point. Hand-built dictionaries go to the reader of template reports. Compiled documents and
 * hand-built frames then go through the real page walk, which yields the runs and boxes those
 * rules work on. Several tests diagnose one document twice, once kept and once handed over, and
 * expect the same report.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>

#include "pilvar/render/compile.hpp"
#include "pilvar/render/fonts.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/layout/transform.hpp"
#include "selvo/library/text/instance.hpp"
#include "pilvar/render/diagnose.hpp"
#include "pilvar/render/theme.hpp"

namespace pilvar::render {
namespace diagnose_test {

namespace lib = selvo::library;
using diagnose::Box;
using diagnose::LayoutWalk;
using diagnose::TextRun;

// In order: how far, in points, a box may pass an edge, the smallest text size that goes
// unreported, and the smallest such size inside an equation.
constexpr diagnose::Limits kLimits{0.5, 7.0, 4.5};

// US Letter pages, 612 by 792 points, with nothing on them; each test adds the runs and images it
// needs.
LayoutWalk letter_pages(std::size_t count) {
  LayoutWalk walk;
  walk.page_sizes.assign(count, {612.0, 792.0});
  return walk;
}

// Pages count from 1. The default size of 11 lies above both text limits, so a run breaks only the
// rule a test sets it up to break.
TextRun run(std::uint64_t page, Box box, double size = 11, bool artifact = false, bool equation = false) {
  TextRun out;
  out.text = "text";
  out.page = page;
  out.box = box;
  out.size = size;
  out.in_artifact = artifact;
  out.in_equation = equation;
  return out;
}

// Picks the warnings of one kind and keeps their order, so that a test can count them without
// minding what else was reported.
template <class K>
std::vector<K> of_kind(const std::vector<core::Warning>& warnings) {
  std::vector<K> out;
  for (const core::Warning& warning : warnings) {
    if (const auto* kind = std::get_if<K>(&warning.kind())) out.push_back(*kind);
  }
  return out;
}

// The box is x, y, width and height in points, with y growing downwards from the top of the page.
// The last field is the expected outcome.
struct OverflowCase {
  const char* name;
  Box box;
  bool artifact;
  bool overflows;
};

// GoogleTest prints a parameter through this operator, so a failing case shows its name instead of
// its raw bytes.
std::ostream& operator<<(std::ostream& out, const OverflowCase& c) { return out << c.name; }

class Overflow : public ::testing::TestWithParam<OverflowCase> {};

// A page with 72 pt margins on the left and right.
TEST_P(Overflow, AgainstThePageAndItsMargins) {
  const OverflowCase& c = GetParam();
  LayoutWalk walk = letter_pages(1);
  walk.runs.push_back(run(1, c.box, 11, c.artifact));
  // The fields are the page, then top, right, bottom and left, all in points.
  const std::vector<theme::TemplateReport> reports{theme::PageMargins{1, 72, 72, 72, 72}};
  const auto margins = diagnose::page_margins(reports, 1);
  const auto warnings = diagnose::overflowing(walk, margins, 0.5);
  EXPECT_EQ(warnings.size(), c.overflows ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, Overflow,
    ::testing::Values(OverflowCase{"inside", {72, 72, 400, 12}, false, false},
                      OverflowCase{"into the left margin", {40, 20, 100, 12}, false, true},
                      OverflowCase{"header in the left margin, as artifact", {40, 20, 100, 12}, true, false},
                      OverflowCase{"artifact past the page", {-1, 20, 100, 12}, true, true},
                      OverflowCase{"right edge 0.5 beyond the margin", {440.5, 72, 100, 12}, false, false},
                      OverflowCase{"right edge 0.6 beyond the margin", {440.6, 72, 100, 12}, false, true},
                      OverflowCase{"below the page", {72, 785, 100, 8}, false, true},
                      OverflowCase{"above the page", {72, -0.6, 100, 8}, false, true},
                      OverflowCase{"not a number", {std::numeric_limits<double>::quiet_NaN(), 72, 10, 10}, false,
                                   false}));

// With no margin reports the margins are zero and the limit is 612.5. The runs are looked at
// before the images, so the text on page 2 comes ahead of the image on page 1. A run is named by
// its text, while an image has an empty place.
TEST(Overflow, WithoutMarginsThePageEdgeCounts) {
  LayoutWalk walk = letter_pages(2);
  walk.runs.push_back(run(2, {600, 10, 12.5, 10}));  // ends 0.5 beyond
  walk.runs.push_back(run(2, {600, 30, 12.6, 10}));  // ends 0.6 beyond
  walk.images.push_back({1, {0, 0, 700, 10}, false});
  const auto warnings = diagnose::overflowing(walk, diagnose::page_margins({}, 2), 0.5);
  const auto overflows = of_kind<core::Warning::Overflow>(warnings);
  ASSERT_EQ(overflows.size(), 2u);
  EXPECT_EQ(overflows[0].page, 2u);
  EXPECT_EQ(overflows[0].place, "text");
  EXPECT_EQ(overflows[1].page, 1u);
  EXPECT_EQ(overflows[1].place, "");
}

// A document with a thousand overflowing runs must not give a thousand warnings, nor carry 5000
// characters in one. The image on page 2 joins the warning of that page's runs. Pages appear in
// the order of their first overflow, so page 2 precedes page 1.
TEST(Overflow, RepeatsOnAPageFoldIntoOneWarningWithAnExcerpt) {
  LayoutWalk walk = letter_pages(2);
  const std::string long_text(5000, 'w');
  for (int i = 0; i < 1000; ++i) {
    walk.runs.push_back(run(2, {600, 10.0 + i * 0.5, 20, 10}));
    walk.runs.back().text = long_text;
  }
  walk.runs.push_back(run(1, {600, 10, 20, 10}));
  walk.images.push_back({2, {0, 0, 700, 10}, false});
  const auto warnings = diagnose::overflowing(walk, diagnose::page_margins({}, 2), 0.5);
  const auto overflows = of_kind<core::Warning::Overflow>(warnings);
  ASSERT_EQ(overflows.size(), 2u);
  EXPECT_EQ(overflows[0].page, 2u);
  EXPECT_LT(overflows[0].place.size(), 300u);
  EXPECT_EQ(overflows[1].page, 1u);
}

// The result has one entry a page, page 1 at index 0. Pages 0 and 3 do not exist in a document of
// two and must not write outside the list; page 2 has no report and keeps zero margins.
TEST(PageMargins, LastReportWinsAndStrayPagesAreIgnored) {
  const std::vector<theme::TemplateReport> reports{theme::PageMargins{1, 1, 2, 3, 4}, theme::PageMargins{1, 5, 6, 7, 8},
                                                   theme::PageMargins{0, 9, 9, 9, 9}, theme::PageMargins{3, 9, 9, 9, 9},
                                                   theme::ShrunkTable{10, 8, false}};
  const auto margins = diagnose::page_margins(reports, 2);
  ASSERT_EQ(margins.size(), 2u);
  EXPECT_EQ(margins[0].top, 5);
  EXPECT_EQ(margins[0].left, 8);
  EXPECT_EQ(margins[1].top, 0);
}

TEST(Diagnose, SmallestTinyTextIsReportedOnce) {
  LayoutWalk walk = letter_pages(3);
  walk.runs.push_back(run(1, {72, 72, 10, 10}, 7.0));
  walk.runs.push_back(run(2, {72, 72, 10, 10}, 6.0));
  walk.runs.push_back(run(3, {72, 72, 10, 10}, 5.0));
  walk.runs.push_back(run(3, {72, 90, 10, 10}, 5.0));
  // The smallest run of all, but inside an equation, where the limit is 4.5 and not 7. It is no
  // candidate, so the 5 pt text is the one reported.
  walk.runs.push_back(run(1, {72, 90, 10, 10}, 4.6, false, true));
  const auto report = diagnose::diagnose_walk(walk, {}, kLimits);
  const auto tiny = of_kind<core::Warning::TinyText>(report.warnings);
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_EQ(tiny[0].page, 3u);
  EXPECT_EQ(tiny[0].size, 5.0);
}

// The limit itself still passes: 4.5 gives no warning and 4.4 does.
TEST(Diagnose, TinyTextInsideAnEquation) {
  for (const auto& [size, warned] : {std::pair{4.6, false}, std::pair{4.4, true}, std::pair{4.5, false}}) {
    LayoutWalk walk = letter_pages(1);
    walk.runs.push_back(run(1, {72, 72, 10, 10}, size, false, true));
    const auto report = diagnose::diagnose_walk(walk, {}, kLimits);
    EXPECT_EQ(of_kind<core::Warning::TinyText>(report.warnings).size(), warned ? 1u : 0u) << size;
  }
}

TEST(Diagnose, MissingGlyphsCollapseInFirstOrder) {
  LayoutWalk walk = letter_pages(5);
  TextRun first = run(3, {72, 72, 10, 10});
  first.missing = {U'\u4E2D', U'\u6587'};
  TextRun second = run(5, {72, 72, 10, 10});
  second.missing = {U'\u4E2D'};
  walk.runs = {first, second};
  // The walk lists three missing glyphs, one for each occurrence. The warning below merges them
  // into two distinct characters and names page 3, where the first was met.
  EXPECT_EQ(walk.missing_glyphs().size(), 3u);
  const auto report = diagnose::diagnose_walk(walk, {}, kLimits);
  const auto missing = of_kind<core::Warning::MissingGlyph>(report.warnings);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].page, 3u);
  EXPECT_EQ(missing[0].chars, (std::vector<char32_t>{U'\u4E2D', U'\u6587'}));
}

// Exactly 500 pages give no warning; the 501st brings it, with the full page count.
TEST(Diagnose, LargeDocumentFromFiveHundredAndOnePages) {
  EXPECT_TRUE(of_kind<core::Warning::LargeDocument>(diagnose::diagnose_walk(letter_pages(500), {}, kLimits).warnings)
                  .empty());
  const auto warnings = diagnose::diagnose_walk(letter_pages(501), {}, kLimits).warnings;
  const auto large = of_kind<core::Warning::LargeDocument>(warnings);
  ASSERT_EQ(large.size(), 1u);
  EXPECT_EQ(large[0].pages, 501u);
}

// Six reports give four warnings: the page margins only serve the overflow check, and the two tall
// headers merge. A table overflow comes out as the same kind of warning as text past an edge.
TEST(Diagnose, TemplateReportsBecomeWarningsInOrder) {
  const std::vector<theme::TemplateReport> reports{theme::ImageScaled{"big.png"}, theme::PageMargins{1, 0, 0, 0, 0},
                                                   theme::ShrunkTable{11, 9, true}, theme::TableOverflow{1, 30, 40},
                                                   theme::TallHeader{}, theme::TallHeader{}};
  const auto report = diagnose::diagnose_walk(letter_pages(1), reports, kLimits);
  // Tall headers of several tables or column groups give one warning.
  ASSERT_EQ(report.warnings.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<core::Warning::TallHeaderShownOnce>(report.warnings[3].kind()));
  EXPECT_TRUE(std::holds_alternative<core::Warning::ImageScaledToFit>(report.warnings[0].kind()));
  const auto* shrunk = std::get_if<core::Warning::ShrunkTable>(&report.warnings[1].kind());
  ASSERT_NE(shrunk, nullptr);
  EXPECT_TRUE(shrunk->landscape);
  EXPECT_EQ(shrunk->to, 9);
  EXPECT_TRUE(std::holds_alternative<core::Warning::Overflow>(report.warnings[2].kind()));
}

// ---- Reading the templates' reports -----------------------------------------

lib::Value dict(std::initializer_list<std::pair<std::string_view, lib::Value>> entries) {
  // Builds by hand the kind of value a template reports, so that read_report can be tried without
  // compiling any markup.
  lib::Dict out;
  for (const auto& [key, value] : entries) out.insert(lib::Str(key), value);
  return lib::Value::from_dict(std::move(out));
}

lib::Value text(std::string_view value) { return lib::Value::from_str(lib::Str(value)); }
// A length with no em part, which can be read as points directly.
lib::Value pt(double points) { return lib::Value::from_length(lib::Length::from_abs(lib::Abs::pt(points))); }

// Numbers are accepted in several forms: a length, an integer or a float all count as points for a
// margin. A page given as 2.9 is cut to 2, not rounded to 3.
TEST(ThemeReport, ReadsEachKind) {
  auto margins = theme::read_report(dict({{"kind", text("page-margins")},
                                          {"page", lib::Value::from_float(2.9)},
                                          {"top", pt(72)},
                                          {"right", lib::Value::from_int(36)},
                                          {"bottom", lib::Value::from_float(18.5)},
                                          {"left", pt(10)}}));
  ASSERT_TRUE(margins);
  const auto* page = std::get_if<theme::PageMargins>(&*margins);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->page, 2u);
  EXPECT_DOUBLE_EQ(page->top, 72);
  EXPECT_DOUBLE_EQ(page->right, 36);
  EXPECT_DOUBLE_EQ(page->bottom, 18.5);

  // The page is stored unsigned, so a negative one has to become 0 instead of wrapping round to a
  // huge number.
  auto negative = theme::read_report(dict({{"kind", text("table-overflow")},
                                           {"page", lib::Value::from_int(-1)},
                                           {"x", pt(1)},
                                           {"y", pt(2)}}));
  ASSERT_TRUE(negative);
  EXPECT_EQ(std::get<theme::TableOverflow>(*negative).page, 0u);

  auto image = theme::read_report(dict({{"kind", text("image-scaled")}, {"name", text("a.png")}}));
  ASSERT_TRUE(image);
  EXPECT_EQ(std::get<theme::ImageScaled>(*image).name, "a.png");

  auto tall = theme::read_report(dict({{"kind", text("tall-header")}}));
  ASSERT_TRUE(tall);
  EXPECT_TRUE(std::holds_alternative<theme::TallHeader>(*tall));
}

// A missing flag or one of another type counts as false, and the report is still read. This is
// more lenient than for the other fields, where a wrong type costs the whole report.
TEST(ThemeReport, LandscapeOnlyWhenTrue) {
  const auto landscape = [](std::optional<lib::Value> value) {
    lib::Value report = dict({{"kind", text("shrunk-table")}, {"from", pt(11)}, {"to", pt(9)}});
    if (value) report.as_dict_mut().insert(lib::Str("landscape"), *value);
    auto read = theme::read_report(report);
    EXPECT_TRUE(read);
    return read && std::get<theme::ShrunkTable>(*read).landscape;
  };
  EXPECT_FALSE(landscape(std::nullopt));
  EXPECT_FALSE(landscape(lib::Value::from_int(1)));
  EXPECT_FALSE(landscape(lib::Value::from_bool(false)));
  EXPECT_TRUE(landscape(lib::Value::from_bool(true)));
}

TEST(ThemeReport, MalformedReportsAreSkipped) {
  // One point plus one em has no fixed size in points without a font size. The report that uses it
  // is dropped as a whole, though its other three sides are valid.
  const lib::Value em_left = lib::Value::from_length(lib::Length{lib::Abs::pt(1), lib::Em(1)});
  // Covers, in turn, a value that is no dictionary, a kind that is absent or not a string, kinds
  // that are not known, a missing field, a field of the wrong type and a margin in em. Each must
  // give no report instead of one filled with defaults.
  for (const lib::Value& value :
       {text("page-margins"), dict({{"page", lib::Value::from_int(1)}}), dict({{"kind", lib::Value::from_int(3)}}),
        dict({{"kind", text("column-groups")}, {"groups", lib::Value::from_int(2)}}),
        dict({{"kind", text("unknown")}}), dict({{"kind", text("shrunk-table")}, {"from", pt(11)}}),
        dict({{"kind", text("image-scaled")}, {"name", lib::Value::from_int(1)}}),
        dict({{"kind", text("page-margins")},
              {"page", lib::Value::from_int(1)},
              {"top", pt(1)},
              {"right", pt(1)},
              {"bottom", pt(1)},
              {"left", em_left}})}) {
    EXPECT_FALSE(theme::read_report(value));
  }
}

// ---- On typeset pages ------------------------------------------------------

TEST(DiagnoseDocument, TinyTextAndMissingGlyphsOfARealPage) {
  RenderSettings settings;
  settings.system_fonts = false;
  // The 5 pt text lies under the limit of 7. No embedded face has a glyph for the second
  // character, and with system fonts off the machine cannot supply one, so it stays missing
  // everywhere.
  auto compiled = compile::compile("#text(size: 5pt)[small] and \u0710", {}, settings);
  ASSERT_TRUE(compiled) << compiled.error().message;
  const auto report = diagnose::diagnose(compiled->document, kLimits);
  ASSERT_EQ(report.page_sizes.size(), 1u);
  const auto tiny = of_kind<core::Warning::TinyText>(report.warnings);
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_NEAR(tiny[0].size, 5.0, 1e-6);
  const auto missing = of_kind<core::Warning::MissingGlyph>(report.warnings);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].chars, std::vector<char32_t>{U'\u0710'});

  // Handed over, each page is let go once looked over, with the same report.
  selvo::layout::PagedDocument handed = compiled->document;
  const auto again = diagnose::diagnose(std::move(handed), kLimits);
  EXPECT_EQ(again.page_sizes, report.page_sizes);
  EXPECT_EQ(of_kind<core::Warning::TinyText>(again.warnings).size(), 1u);
  EXPECT_EQ(of_kind<core::Warning::MissingGlyph>(again.warnings).size(), 1u);
  // Reading a document after it was moved is intended here: emptied frames and a null introspector
  // are what the handing over promises.
  EXPECT_TRUE(handed.pages[0].frame.is_empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(handed.introspector, nullptr);
  EXPECT_NE(compiled->document.introspector, nullptr);
  EXPECT_FALSE(compiled->document.pages[0].frame.is_empty());
}

// The templates' reports read before the document is handed over, as the
// render does so that the diagnosis holds no introspector, give the report
// of the document diagnosed whole.
TEST(DiagnoseDocument, ReportsReadBeforeHandingOverGiveTheSameReport) {
  // The report is planted in the markup as metadata under the label that the templates use, so no
  // real table has to be shrunk.
  RenderSettings settings;
  settings.system_fonts = false;
  auto compiled = compile::compile(
      "#metadata((kind: \"shrunk-table\", from: 11, to: 9, landscape: true)) <pvr-warning>\n"
      "#text(size: 5pt)[small] and \u0710",
      {}, settings);
  ASSERT_TRUE(compiled) << compiled.error().message;
  const auto report = diagnose::diagnose(compiled->document, kLimits);
  ASSERT_EQ(of_kind<core::Warning::ShrunkTable>(report.warnings).size(), 1u);
  // Must come before the introspector is dropped below. After that the shrunk table can reach the
  // second diagnosis only through this list.
  const std::vector<theme::TemplateReport> reports = theme::theme_warnings(compiled->document);
  selvo::layout::PagedDocument handed = compiled->document;
  handed.introspector = nullptr;
  const auto again = diagnose::diagnose(std::move(handed), reports, kLimits);
  EXPECT_EQ(again.page_sizes, report.page_sizes);
  ASSERT_EQ(again.warnings.size(), report.warnings.size());
  for (std::size_t i = 0; i < report.warnings.size(); ++i) {
    // Compares the kind of each warning by its place in the variant, which also checks the order.
    EXPECT_EQ(again.warnings[i].kind().index(), report.warnings[i].kind().index()) << i;
  }
}

// Handed over, a document's pages are walked some at a time on the pool:
// the report is the one of the pages walked in turn, across the pages
// walked together, and what an equation opens stays within it. The runs
// plainly in place are dropped as the pages are walked; those past the
// page's edges give their warnings, with their texts, in their order.
TEST(DiagnoseDocument, HandedOverManyPagesGiveTheSameReport) {
  RenderSettings settings;
  settings.system_fonts = false;
  std::string source = "#set page(width: 200pt, height: 120pt, margin: 20pt)\n";
  for (int i = 1; i <= 150; ++i) {
    // The page is 200 pt wide with margins of 20, so the text starts at 20 + 170 = 190 and runs
    // over the right edge. The line below it starts at 20 - 30 = -10, off the left edge.
    if (i % 30 == 0) source += "#place(dx: 170pt)[past " + std::to_string(i) + "]\n";
    if (i % 45 == 0) source += "#place(dx: -30pt)[left " + std::to_string(i) + "]\n";
    // The 5 pt letter is allowed only because it stands in an equation. If it were judged as plain
    // text, it would be the smallest tiny text and the check for 6.0 would fail.
    source += "Line " + std::to_string(i) + " $x + #text(size: 5pt)[y]$\n#pagebreak()\n";
    if (i == 140) source += "#text(size: 6pt)[late] and \u0710\n\n";
  }
  auto compiled = compile::compile(source, {}, settings);
  ASSERT_TRUE(compiled) << compiled.error().message;
  ASSERT_GT(compiled->document.pages.size(), 64u);
  const auto report = diagnose::diagnose(compiled->document, kLimits);
  selvo::layout::PagedDocument handed = compiled->document;
  const auto again = diagnose::diagnose(std::move(handed), kLimits);
  EXPECT_EQ(again.page_sizes, report.page_sizes);
  ASSERT_EQ(again.warnings.size(), report.warnings.size());
  for (std::size_t i = 0; i < report.warnings.size(); ++i) {
    EXPECT_EQ(again.warnings[i].kind().index(), report.warnings[i].kind().index()) << i;
  }
  const auto tiny = of_kind<core::Warning::TinyText>(again.warnings);
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_NEAR(tiny[0].size, 6.0, 1e-6);
  EXPECT_EQ(tiny[0].page, of_kind<core::Warning::TinyText>(report.warnings)[0].page);
  EXPECT_GT(tiny[0].page, 64u);
  const auto missing = of_kind<core::Warning::MissingGlyph>(again.warnings);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].page, of_kind<core::Warning::MissingGlyph>(report.warnings)[0].page);
  const auto overflows = of_kind<core::Warning::Overflow>(report.warnings);
  const auto handed_overflows = of_kind<core::Warning::Overflow>(again.warnings);
  // Page 90 runs past both edges: one warning a page, so 7 for 8 overflows.
  ASSERT_EQ(overflows.size(), 7u);
  // The kinds have already been compared; page and place show that the texts were not lost or
  // swapped when the pages were walked together.
  ASSERT_EQ(handed_overflows.size(), overflows.size());
  for (std::size_t i = 0; i < overflows.size(); ++i) {
    EXPECT_EQ(handed_overflows[i].page, overflows[i].page) << i;
    EXPECT_EQ(handed_overflows[i].place, overflows[i].place) << i;
  }
}

// A text item of `count` glyphs of the first embedded face, 0.6 em apart.
lib::TextItem glyph_run(std::size_t count, double size) {
  // Built from an embedded face, so the metrics do not depend on the machine.
  lib::TextItem item{lib::FontInstance::build(*FontSet::embedded_only()->font(0), {}),
                     lib::Abs::pt(size),
                     lib::Paint(lib::colors::kBlack),
                     std::nullopt,
                     lib::Lang::english(),
                     std::nullopt,
                     lib::Str(std::string(count, 'W')),
                     {}};
  for (std::size_t i = 0; i < count; ++i) {
    lib::Glyph glyph;
    glyph.id = 58;
    glyph.x_advance = lib::Em(0.6);
    // Each glyph covers one byte of the text. The walk needs this range to tell which character a
    // missing glyph stood for.
    glyph.range = lib::glyph_range(i, i + 1);
    item.glyphs.push_back(glyph);
  }
  return item;
}

// The walk tests need only the frame, so the other parts of the page are left empty.
selvo::layout::PagedDocument one_page(lib::Frame frame) {
  selvo::layout::PagedDocument document;
  selvo::layout::Page page{std::move(frame), {}, std::nullopt, 1, std::nullopt, lib::Content::empty()};
  document.pages.push_back(std::move(page));
  return document;
}

TEST(Walk, ClipCutsTheBoxAndTransformsScaleIt) {
  lib::Frame inner = lib::Frame::soft({lib::Abs::pt(200), lib::Abs::pt(50)});
  // Ten glyphs of 0.6 em at 10 pt are 60 pt wide, and they start 20 pt left of the group. The same
  // frame serves both groups, so the two results differ only by the clip and the scaling.
  inner.push({lib::Abs::pt(-20), lib::Abs::pt(20)}, lib::text_item(glyph_run(10, 10)));
  lib::FrameGroup clipped(inner);
  lib::Curve rect;
  rect.move_to({lib::Abs::pt(0), lib::Abs::pt(0)});
  rect.line_to({lib::Abs::pt(30), lib::Abs::pt(0)});
  rect.line_to({lib::Abs::pt(30), lib::Abs::pt(40)});
  rect.close();
  // The clip is 30 pt wide from the group's origin. With the group at x = 100 the text would reach
  // from 80 to 140, and what stays visible runs from 100 to 130.
  clipped.set_clip(lib::clip_path(rect));
  lib::FrameGroup scaled(inner);
  scaled.set_transform(lib::Transform::scale(lib::Ratio(2), lib::Ratio(2)));

  lib::Frame page = lib::Frame::hard({lib::Abs::pt(612), lib::Abs::pt(792)});
  page.push({lib::Abs::pt(100), lib::Abs::pt(100)}, clipped);
  page.push({lib::Abs::pt(100), lib::Abs::pt(300)}, scaled);
  const LayoutWalk walk = diagnose::walk::walk(one_page(page));
  ASSERT_EQ(walk.page_sizes.size(), 1u);
  ASSERT_EQ(walk.runs.size(), 2u);
  const TextRun& cut = walk.runs[0];
  EXPECT_NEAR(cut.box.x, 100, 1e-6);
  EXPECT_NEAR(cut.box.width, 30, 1e-6);
  // A clip cuts the box but leaves the text size alone, whereas the scaled run below doubles both.
  EXPECT_NEAR(cut.size, 10, 1e-9);
  EXPECT_GT(cut.box.height, 0);
  const TextRun& big = walk.runs[1];
  EXPECT_NEAR(big.box.x, 60, 1e-6);  // 100 + 2 × -20
  EXPECT_NEAR(big.box.width, 120, 1e-6);  // 2 × 10 glyphs × 6 pt
  EXPECT_NEAR(big.size, 20, 1e-9);
  EXPECT_EQ(big.page, 1u);
}

TEST(Walk, GlyphsWithoutAGlyphAreMissing) {
  lib::TextItem item = glyph_run(3, 11);
  lib::Glyph missing = item.glyphs[1];
  // Glyph 0 is the one a font shows for characters it lacks. Only the middle glyph is changed, so
  // one W is reported and not three.
  missing.id = 0;
  item.glyphs.set(1, missing);
  lib::Frame page = lib::Frame::hard({lib::Abs::pt(612), lib::Abs::pt(792)});
  page.push({lib::Abs::pt(72), lib::Abs::pt(72)}, lib::text_item(item));
  const LayoutWalk walk = diagnose::walk::walk(one_page(page));
  ASSERT_EQ(walk.runs.size(), 1u);
  EXPECT_EQ(walk.runs[0].missing, std::vector<char32_t>{U'W'});
}

// Runs of different faces take the ink of their own face's glyphs, however
// the runs alternate.
TEST(Walk, EachRunIsMeasuredWithItsOwnFace) {
  const auto fonts = FontSet::embedded_only();
  std::vector<lib::FontInstance> faces;
  // Looks for two faces whose boxes for the same glyph differ. With equal boxes a run measured
  // with the wrong face would still pass.
  for (std::size_t index = 0; index < fonts->size() && faces.size() < 2; ++index) {
    lib::FontInstance face = lib::FontInstance::build(*fonts->font(index), {});
    const auto box = face.glyph_box(58);
    if (!box) continue;
    if (faces.empty() || face.glyph_box(58) != faces[0].glyph_box(58)) faces.push_back(std::move(face));
  }
  ASSERT_EQ(faces.size(), 2u) << "two embedded faces with different boxes for the glyph";

  lib::Frame page = lib::Frame::hard({lib::Abs::pt(612), lib::Abs::pt(792)});
  // Alternating the faces with one glyph id catches a measurement kept from the run before, or
  // looked up by the id alone.
  const std::size_t order[] = {0, 1, 0, 1};
  for (std::size_t at = 0; at < std::size(order); ++at) {
    lib::TextItem item = glyph_run(2, 10);
    item.font = faces[order[at]];
    page.push({lib::Abs::pt(72), lib::Abs::pt(72.0 + 20.0 * static_cast<double>(at))}, lib::text_item(item));
  }
  const LayoutWalk walk = diagnose::walk::walk(one_page(page));
  ASSERT_EQ(walk.runs.size(), std::size(order));
  for (std::size_t at = 0; at < std::size(order); ++at) {
    const lib::FontInstance& face = faces[order[at]];
    const lib::GlyphBox box = *face.glyph_box(58);
    const double per_em = face.metrics().units_per_em;
    SCOPED_TRACE(at);
    // The height is the ink of the glyph, scaled from font units to 10 pt. Font coordinates grow
    // upwards and page coordinates downwards, so the top of the box is the baseline less y_max.
    // The width comes from the advances instead: 2 × 0.6 × 10 = 12.
    EXPECT_NEAR(walk.runs[at].box.height, (box.y_max - box.y_min) / per_em * 10, 1e-9);
    EXPECT_NEAR(walk.runs[at].box.y, 72.0 + 20.0 * static_cast<double>(at) - box.y_max / per_em * 10, 1e-9);
    EXPECT_NEAR(walk.runs[at].box.width, 12, 1e-9);
  }
}

// Waits for blocks that clip their contents, which block layout does not do yet.
TEST(DiagnoseDocument, DISABLED_ClippedTextIsMeasuredByItsVisiblePart) {
  // GoogleTest compiles a test with the DISABLED_ prefix but skips it in a normal run, so the code
  // keeps building until it can be switched on.
  RenderSettings settings;
  settings.system_fonts = false;
  auto compiled = compile::compile(
      "#set page(margin: 0pt)\n#block(width: 30pt, height: 10pt, clip: true)[#h(-50pt)#text(size: 20pt)[WWWWWWWW]]",
      {}, settings);
  ASSERT_TRUE(compiled) << compiled.error().message;
  const LayoutWalk walk = diagnose::walk::walk(compiled->document);
  ASSERT_FALSE(walk.runs.empty());
  // With no page margin the block spans x from 0 to 30. The text starts 50 pt to the left of it,
  // so both bounds hold only if the box is cut on each side; the 0.001 leaves room for rounding.
  for (const TextRun& run : walk.runs) {
    EXPECT_GE(run.box.x, -0.001) << run.text;
    EXPECT_LE(run.box.x + run.box.width, 30.001) << run.text;
  }
}

}  // namespace diagnose_test
}  // namespace pilvar::render
