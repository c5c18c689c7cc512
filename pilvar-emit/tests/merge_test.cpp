/*
 * Checks how several emitted bodies become one document. places turns the folder path of each part
 * into the folders to open and the depth, a Mark writes that place as a markup value, and
 * emit_merged joins the parts' markup, plain text, files, warnings, formulas and reduction facts.
 * The tests build small bodies by hand, pair each with its name and place, and move them into the
 * merge; long markup is compared with golden files, the rest field by field.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/pdf_pages.hpp"
#include "pilvar/emit/merge.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::merge {
namespace merge_test {

using Folders = std::vector<std::vector<std::string>>;

// Each path is compared with the one before it. After {"a"}, the path {"a", "b"} opens just "b" at
// depth 2, and a repeated {"a"} opens nothing but keeps depth 1. The last {"a", "b"} opens both
// names again, because the empty path before it left them.
TEST(Places, OpensOnlyFoldersNotOpenYet) {
  const Folders folders = {{"a"}, {"a"}, {"a", "b"}, {"c"}, {}, {"a", "b"}};
  const std::vector<Place> got = places(folders);
  const std::vector<Place> expected = {{{"a"}, 1}, {{}, 1}, {{"b"}, 2}, {{"c"}, 1}, {{}, 0}, {{"a", "b"}, 2}};
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(places(Folders{}).empty());
}

// The level is the depth plus one, so depth 2 gives level 3. For the largest 64-bit depth that sum
// would wrap to 0; the expected value is the largest signed 64-bit number instead.
TEST(MarkVal, StringAtTheTopDictionaryBelow) {
  EXPECT_EQ((Mark{"notes.md", {}}).val().markup, "\"notes.md\"");
  EXPECT_EQ((Mark{"z.md", {{"a", "b"}, 2}}).val().markup,
            "(name: \"z.md\", level: 3, opens: (\"a\", \"b\", ))");
  EXPECT_EQ((Mark{"w.md", {{}, 1}}).val().markup, "(name: \"w.md\", level: 2, opens: ())");
  EXPECT_EQ((Mark{"x", {{}, ~std::uint64_t{0}}}).val().markup,
            "(name: \"x\", level: 9223372036854775807, opens: ())");
}

EmitBody text_body(std::string markup, std::string plain, core::SourceKind kind = core::SourceKind::Markdown) {
  EmitBody body;
  body.buf.markup = std::move(markup);
  body.plain = std::move(plain);
  body.kind = kind;
  return body;
}

TEST(EmitMerged, MarkdownAndPdf) {
  EmitBody md = text_body("= Title\n\nSome text.\n", "Title\nSome text.", core::SourceKind::Markdown);
  md.lang = core::Lang::Es;
  md.warnings.emplace_back(core::Warning::MathFallback{2});
  md.buf.formula("x^2", "x^2", false, std::nullopt, 0, 0);

  const pdf::PreparedPdf prepared{
      "scan.pdf", {{612, 792}}, std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1})};
  const Folders folders = {{}, {"scans", "2024"}};
  // The same place[1] goes into the PDF's Mark and into its MergePart below, so that both describe
  // one position in the folder tree.
  const std::vector<Place> place = places(folders);
  EmitBody pdf_body = pdf::emit_body(prepared, "scan.pdf", core::ConvertOptions{},
                                     EmitContext{std::nullopt, 0, core::Lang::En, 0, {}}, Mark{"scan.pdf", place[1]});
  pdf_body.warnings.emplace_back(core::Warning::MathFallback{3});
  pdf_body.warnings.emplace_back(core::Warning::LooksLikeMarkdown{});

  std::vector<MergePart> parts;
  parts.push_back({std::move(md), "notes.md", place[0]});
  parts.push_back({std::move(pdf_body), "scan.pdf", place[1]});
  const EmitOutput out = emit_merged(std::move(parts), core::ConvertOptions{}, "Merged");

  test::expect_golden(out.markup, "merge/markdown_and_pdf.svo");
  EXPECT_EQ(out.name, "Merged");
  EXPECT_EQ(out.plain, "Title\nSome text.\n");
  ASSERT_EQ(out.files.size(), 1u);
  EXPECT_EQ(out.files[0].path, "/inputs/0.pdf");
  ASSERT_EQ(out.warnings.size(), 3u);
  // The two MathFallback warnings, 2 and 3, are added up into one that stands where the first
  // stood. PdfExtrasDropped is not pushed by this test; it comes from the emitting code.
  const auto* fallback = std::get_if<core::Warning::MathFallback>(&out.warnings[0].kind());
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->count, 5u);
  EXPECT_TRUE(std::holds_alternative<core::Warning::LooksLikeMarkdown>(out.warnings[1].kind()));
  EXPECT_TRUE(std::holds_alternative<core::Warning::PdfExtrasDropped>(out.warnings[2].kind()));
  ASSERT_EQ(out.formulas.size(), 1u);
  // The range points into the merged markup, not into the part's own: it starts at the call and
  // its end is exclusive, so the closing parenthesis sits at end - 1.
  EXPECT_EQ(out.markup.substr(out.formulas[0].start, 9), "#pvr-math");
  EXPECT_EQ(out.markup[out.formulas[0].end - 1], ')');
  EXPECT_FALSE(out.reduction.has_value());
}

TEST(EmitMerged, PlainTextJoinsAndFormulaRangesShift) {
  EmitBody first = text_body("one", "first part");
  EmitBody second = text_body("", "x = y\n");
  // The formula "y" is at 4 to 5 in its own text. The first part takes 10 characters plus an added
  // newline, so the range moves by 11 to 15 and 16. The second text already ends in a newline and
  // gets no other.
  second.buf.formula("y", "y", true, std::nullopt, 4, 5);
  EmitBody third = text_body("", "last\n", core::SourceKind::Text);
  std::vector<MergePart> parts;
  parts.push_back({std::move(first), "a.md", {}});
  parts.push_back({std::move(second), "b.md", {}});
  parts.push_back({std::move(third), "c.txt", {}});
  const EmitOutput out = emit_merged(std::move(parts), core::ConvertOptions{}, "All");
  EXPECT_EQ(out.plain, "first part\nx = y\nlast\n");
  ASSERT_EQ(out.formulas.size(), 1u);
  EXPECT_EQ(out.formulas[0].plain_start, 15u);
  EXPECT_EQ(out.formulas[0].plain_end, 16u);
}

TEST(EmitMerged, KindLanguageAndReduction) {
  EmitBody image = text_body("#pvr-image(\"/inputs/0.png\")", "", core::SourceKind::Image);
  image.lang = core::Lang::Es;
  image.reduction = ReductionFacts{true, 10, 4};
  EmitBody image2 = text_body("", "", core::SourceKind::Image);
  image2.reduction = ReductionFacts{false, 5, 5};
  std::vector<MergePart> parts;
  parts.push_back({std::move(image), "a.png", {}});
  parts.push_back({std::move(image2), "b.png", {}});
  const EmitOutput out = emit_merged(std::move(parts), core::ConvertOptions{}, "Pictures");
  // Only images: the options record is an Image document's (no page numbers
  // under Auto), in the first part's language; images place their own marks.
  EXPECT_NE(out.markup.find("numbering: false"), std::string::npos);
  EXPECT_NE(out.markup.find("\"Nota\""), std::string::npos);
  EXPECT_EQ(out.markup.find("pvr-file-start"), std::string::npos);
  ASSERT_TRUE(out.reduction.has_value());
  // The flag stays true although the second part has false, and the two counts are added: 10 + 5 =
  // 15 and 4 + 5 = 9.
  EXPECT_EQ(*out.reduction, (ReductionFacts{true, 15, 9}));

  const EmitOutput none = emit_merged({}, core::ConvertOptions{}, "Nothing");
  test::expect_golden(none.markup, "merge/empty.svo");
  EXPECT_TRUE(none.warnings.empty());
}

TEST(EmitMerged, HeadingOffsetsFollowFolderDepth) {
  const Folders folders = {{}, {"a"}, {"a"}, {"a", "b"}, {}};
  const std::vector<Place> place = places(folders);
  std::vector<MergePart> parts;
  const char* names[] = {"top.md", "x.md", "y.md", "z.md", "end.md"};
  // folders, place and names are read with one index, so they must keep the same length and order.
  for (std::size_t i = 0; i < folders.size(); ++i) {
    parts.push_back({text_body("Body " + std::to_string(i), "", core::SourceKind::Markdown), names[i], place[i]});
  }
  parts[2].body.kind = core::SourceKind::Table;
  parts[2].body.buf.markup = "#pagebreak(weak: true)\n#pvr-csv(mark: \"y.md\")";
  const EmitOutput out = emit_merged(std::move(parts), core::ConvertOptions{}, "Tree");
  // The comparison starts at the heading setup, which keeps the preamble before it out of the
  // golden file. If that text were absent, substr would throw and the test would fail.
  test::expect_golden(out.markup.substr(out.markup.find("#set heading")), "merge/tree.svo");
}

}  // namespace merge_test
}  // namespace pilvar::emit::merge
