/*
 * Checks how a converted body becomes a finished document: `document` puts a head with the page
 * options before the body's markup and carries the other fields along. Some tests compare the
 * whole markup with stored files, others look for single parts of the options record that
 * svo::opts::opts_val writes. Formula records hold positions in the markup, so several tests make
 * sure that they move by exactly the length of the head. Tests against stored files are skipped
 * until the catalogue has the labels they contain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/svo/opts.hpp"
#include "support/golden.hpp"

namespace pilvar::emit {
namespace document_test {

using core::ConvertOptions;
using core::SourceKind;

// The markup and the plain text are filled in separately; neither is derived from the other, so a
// test that changes one leaves the other as it is.
EmitBody text_body(std::string name) {
  EmitBody body;
  body.buf.text("Hello");
  body.plain = "Hello\n";
  body.name = std::move(name);
  body.kind = SourceKind::Text;
  return body;
}

// The options record's words come from the catalogue; the expected files
// hold the English texts.
bool catalogue_ready() {
  // Both keys have to exist. If either is missing, the tests with stored files skip instead of
  // failing on absent words.
  return core::i18n::has_key(core::Lang::En, "pdf.callout.note") &&
         core::i18n::has_key(core::Lang::En, "pdf.date.long");
}

TEST(Document, DefaultOptions) {
  if (!catalogue_ready()) GTEST_SKIP() << "the catalogue has no document labels yet";
  const EmitOutput out = document(text_body("notes"), ConvertOptions{});
  test::expect_golden(out.markup, "document/default.svo");
  EXPECT_EQ(out.plain, "Hello\n");
  EXPECT_EQ(out.name, "notes");
}

TEST(Document, A4Landscape) {
  if (!catalogue_ready()) GTEST_SKIP() << "the catalogue has no document labels yet";
  ConvertOptions options;
  options.page_size.kind = core::PageSize::Kind::A4;
  options.orientation = core::Orientation::Landscape;
  options.margins.kind = core::Margins::Kind::Narrow;
  options.body_font = core::BodyFont::Serif;
  options.code_theme = core::CodeTheme::Grayscale;
  test::expect_golden(document(text_body("notes"), options).markup, "document/a4_landscape.svo");
}

TEST(Document, HeaderFooterAndLongDate) {
  if (!catalogue_ready()) GTEST_SKIP() << "the catalogue has no document labels yet";
  ConvertOptions options;
  options.title = "  Quarterly \"Report\"  ";
  options.author = " Ana ";
  options.watermark.kind = core::Watermark::Kind::Draft;
  // The long style and the {date} token are both needed here, since the date words are written
  // only when they occur together. The file name given as the third argument is there for {file}.
  options.header = {"{title}", "", "Page {page} of {pages}"};
  options.footer = {"{file} by {author}", "{date}", "  "};
  options.skip_first_page_hf = true;
  options.date_style = core::DateStyle::Long;
  test::expect_golden(document_named(text_body("notes"), options, "notes.txt").markup,
                      "document/header_date.svo");
}

// The head goes before the body whether the body's text left room for it
// or not, and the body's formula records move with its text.
TEST(Document, HeadBeforeTheBodyAndItsFormulas) {
  // With an empty buffer the markup is the head alone, which gives the test the exact prefix to
  // expect without spelling it out.
  EmitBody bare = text_body("notes");
  bare.buf = svo::SvoBuf();
  const std::string head = document(std::move(bare), ConvertOptions{}).markup;
  // The two rounds cover a buffer with no room to spare, where putting the head in front has to
  // allocate, and one with 4096 spare bytes, where the text may be shifted in place.
  for (const std::size_t room : {std::size_t{0}, std::size_t{4096}}) {
    EmitBody body = text_body("notes");
    body.buf.formula("x^2", "x^2", false, std::nullopt, 0, 3);
    body.buf.markup += std::string(300, 'a');
    body.buf.markup.reserve(body.buf.markup.size() + room);
    // Shrinking is only a request to the library, so the round without room is as tight as the
    // library makes it.
    if (room == 0) body.buf.markup.shrink_to_fit();
    // The copy has to be taken before the body is moved into `document`; afterwards the old
    // positions could no longer be read from it.
    const svo::SvoBuf buf = body.buf;
    const EmitOutput out = document(std::move(body), ConvertOptions{});
    EXPECT_EQ(out.markup, head + buf.markup);
    ASSERT_EQ(out.formulas.size(), 1u);
    EXPECT_EQ(out.formulas[0].start, buf.formulas[0].start + head.size());
    EXPECT_EQ(out.formulas[0].end, buf.formulas[0].end + head.size());
    // Equal offsets alone would not show that the text moved too, so the stretch each record marks
    // is compared before and after.
    EXPECT_EQ(out.markup.substr(out.formulas[0].start, out.formulas[0].end - out.formulas[0].start),
              buf.markup.substr(buf.formulas[0].start, buf.formulas[0].end - buf.formulas[0].start));
  }
}

// The name is fixed to "doc", no file name is given and the language is English, so the options
// and the kind are all that varies between tests.
std::string opts_markup(const ConvertOptions& options, SourceKind kind = SourceKind::Text) {
  return svo::opts::opts_val(options, kind, "doc", std::nullopt, core::Lang::En).markup;
}

TEST(Options, PageGeometry) {
  ConvertOptions options;
  // The orientation decides which side is the width, not the order in which the sides are given:
  // 800 by 600 in portrait is written as 600 wide and 800 high.
  options.page_size = core::PageSize::custom(800, 600);
  options.orientation = core::Orientation::Portrait;
  EXPECT_TRUE(opts_markup(options).starts_with("(page-w: 600pt, page-h: 800pt, "));
  options.orientation = core::Orientation::Landscape;
  EXPECT_TRUE(opts_markup(options).starts_with("(page-w: 800pt, page-h: 600pt, "));
  // A side that is not a number cannot be ordered; both sides are written as 0.
  options.page_size = core::PageSize::custom(std::nan(""), 600);
  // The margins are given as top, right, bottom, left. The infinite one is written as 0pt without
  // touching its neighbours, unlike the page size, where one bad side clears both.
  options.margins = core::Margins::custom(10, 20.5, 30, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(opts_markup(options).starts_with(
      "(page-w: 0pt, page-h: 0pt, margin: (top: 10pt, right: 20.5pt, bottom: 30pt, left: 0pt), "))
      << opts_markup(options);
}

TEST(Options, NumberingFollowsTheKind) {
  ConvertOptions options;
  // Left at its default, the setting follows the source: no page numbers for an image, page
  // numbers for text. On and Off override the kind in both directions.
  EXPECT_NE(opts_markup(options, SourceKind::Image).find("numbering: false"), std::string::npos);
  EXPECT_NE(opts_markup(options, SourceKind::Text).find("numbering: true"), std::string::npos);
  options.page_numbers = core::AutoToggle::On;
  EXPECT_NE(opts_markup(options, SourceKind::Image).find("numbering: true"), std::string::npos);
  options.page_numbers = core::AutoToggle::Off;
  EXPECT_NE(opts_markup(options, SourceKind::Text).find("numbering: false"), std::string::npos);
}

TEST(Options, BlankTextsWriteNothing) {
  ConvertOptions options;
  // Blank includes the ideographic space and the no-break space, not just ASCII blanks. A blank
  // title falls back to the document name, whereas a blank author or a header with three blank
  // parts is left out. One filled part is enough to keep the footer, with its sides written as
  // empty lists.
  options.title = " \t\u3000";
  options.author = "   ";
  options.header = {" ", "\u00A0", ""};
  options.footer = {"", "x", ""};
  const std::string markup = opts_markup(options);
  EXPECT_NE(markup.find("title: \"doc\""), std::string::npos);
  EXPECT_EQ(markup.find("author:"), std::string::npos);
  EXPECT_EQ(markup.find("header:"), std::string::npos);
  EXPECT_NE(markup.find("footer: (left: (), center: (\"x\", ), right: ())"), std::string::npos)
      << markup;
  EXPECT_EQ(markup.find("skip-first"), std::string::npos);
  EXPECT_EQ(markup.find("watermark"), std::string::npos);
}

TEST(Options, DateOnlyWithLongStyleAndDateToken) {
  ConvertOptions options;
  options.footer.center = "{date}";
  EXPECT_EQ(opts_markup(options).find("date:"), std::string::npos);  // ISO style
  options.date_style = core::DateStyle::Long;
  EXPECT_NE(opts_markup(options).find(", date: (months: ("), std::string::npos);
  // Tokens are matched with regard to case, so {DATE} is plain text and the date words are not
  // needed even in the long style.
  options.footer.center = "{DATE}";
  EXPECT_EQ(opts_markup(options).find("date:"), std::string::npos);
}

TEST(Options, WordsFollowTheDocumentLanguage) {
  ConvertOptions options;
  options.footer.center = "{date}";
  options.date_style = core::DateStyle::Long;
  options.watermark.kind = core::Watermark::Kind::Draft;
  const std::string markup =
      svo::opts::opts_val(options, SourceKind::Text, "doc", std::nullopt, core::Lang::Es).markup;
  // The language argument picks both the words and the order of the date. The literal pieces
  // between the tokens are part of the pattern, giving dates of the form "2 de enero de 2024".
  EXPECT_NE(markup.find("watermark: \"BORRADOR\""), std::string::npos) << markup;
  EXPECT_NE(markup.find("pattern: ((tok: \"day\"), \" de \", (tok: \"month\"), \" de \", "
                        "(tok: \"year\"), )"),
            std::string::npos)
      << markup;
}

TEST(Options, FileTokenWithoutFileNameStaysAMarker) {
  ConvertOptions options;
  options.header.left = "{file}";
  // Without a file name the token is passed on as a marker instead of being replaced by empty
  // text.
  EXPECT_NE(opts_markup(options).find("header: (left: ((tok: \"file\"), ), "), std::string::npos);
}

TEST(Document, FormulasShiftByThePreamble) {
  EmitBody body = text_body("notes");
  body.buf.formula("x", "x", false, std::nullopt, 1, 2);
  const math::Formula in_body = body.buf.formulas[0];
  const EmitOutput out = document(std::move(body), ConvertOptions{});
  // The head is exactly two lines, the import and the show rule, so the body starts just after the
  // second line feed.
  const std::size_t import_end = out.markup.find('\n') + 1;
  const std::size_t preamble = out.markup.find('\n', import_end) + 1;
  ASSERT_EQ(out.formulas.size(), 1u);
  EXPECT_EQ(out.formulas[0].start, in_body.start + preamble);
  EXPECT_EQ(out.formulas[0].end, in_body.end + preamble);
  // The marked stretch is the whole call including its leading #, not just the formula's source.
  EXPECT_EQ(out.markup.substr(out.formulas[0].start, out.formulas[0].end - out.formulas[0].start),
            R"(#pvr-math(eval("x", mode: "math", scope: pvr-latex-scope)))");
  EXPECT_TRUE(out.markup.starts_with("#import \"/pilvar/theme.svo\": *\n#show: pvr-doc.with(opts: ("));
}

TEST(Document, CarriesTheBodyFields) {
  // The blanks around the name must survive: unlike titles, names are handed on untrimmed.
  EmitBody body = text_body(" name ");
  body.reduction = ReductionFacts{true, 10, 5};
  body.files.push_back(VirtualFile{"/inputs/0.png", "png", nullptr});
  const EmitOutput out = document(std::move(body), ConvertOptions{});
  EXPECT_EQ(out.reduction, (ReductionFacts{true, 10, 5}));
  ASSERT_EQ(out.files.size(), 1u);
  EXPECT_EQ(out.files[0].path, "/inputs/0.png");
  EXPECT_EQ(out.name, " name ");
}

}  // namespace document_test
}  // namespace pilvar::emit
