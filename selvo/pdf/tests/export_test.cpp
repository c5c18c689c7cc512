/*
 * Builds small paged documents by hand, runs them through the PDF export and checks the bytes, the
 * errors or the text that come back. Text is shaped with a font instance, placed as an item on a
 * page and exported; the result is then searched as raw text or read back with pdftotext or
 * pdfinfo. Searches for operators and dictionaries use readable output, asked for with
 * untagged(true). The tests for direction and date call write_metadata and document_date directly
 * and write no file. Tests share helpers but no state, so they can run alone or in another order.
 */
#include <gtest/gtest.h>

#include <hb.h>
#include <oneapi/tbb/global_control.h>

#include <sstream>

#include "selvo/layout/blocks.hpp"
#include "selvo/pdf/export.hpp"
#include "selvo/utils/utf8.hpp"
#include "support/export.hpp"
#include "support/images.hpp"
#include "support/samples.hpp"

namespace selvo::pdf {
namespace export_test {

using namespace selvo::library;
using testing::as_text;
using testing::export_ok;
using testing::untagged;
using testing::page_of;
using testing::shape_run;

// Reads the first entry without looking at the size, so call it only with the error of a failed
// result that holds a diagnostic. The text is copied into a string of its own.
std::string first_message(const DiagList& list) { return std::string(list[0].message.view()); }

// One page with one run at 14 pt. The empty coordinate list builds the font at its defaults, so
// tests that need other coordinates shape their runs themselves.
layout::PagedDocument one_run(const Font& font, std::string_view text) {
  layout::PagedDocument document;
  const FontInstance instance = FontInstance::build(font, {});
  document.pages.push_back(page_of({{Point{Abs::pt(30), Abs::pt(60)}, text_item(shape_run(instance, text, 14))}}));
  return document;
}

// Collapses runs of white space, so that layout differences of the text
// extraction do not matter.
std::string squeezed(std::string text) {
  // The marks that the extraction puts around right-to-left text.
  for (const std::string_view mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E"}) {
    // A mark takes several bytes in UTF-8, so the erase uses mark.size(), not 1. Searching again
    // from the front still ends, because every erase shortens the text.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.erase(at, mark.size());
  }
  // White space is written only after something that is not a space, which drops it at the front,
  // and the loop below removes the one that can remain at the end: "\fa \n b\n" becomes "a b".
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\f' || c == '\t';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(Export, TextIsRecoveredFromTheFile) {
  struct Case {
    std::string font;  // an embedded font's file name, or a path
    std::string text;
  };
  const Case cases[] = {
      {"SourceSans3-Regular.ttf", "Hello, world"},
      // Ligatures map back to every letter they show.
      {"SourceSerif4-Regular.ttf", "office affluent fjord"},
      {"JetBrainsMono-Bold.ttf", "return x != y;"},
      {"STIXMath-Regular.otf", "Sum"},
      {"/usr/share/fonts/truetype/noto/NotoRashiHebrew-Regular.ttf", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
       "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
      {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
       "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C"},
  };
  // The expected text is compared with squeezed output, so a new case must be in that form itself:
  // single spaces, none at either end.
  for (const Case& c : cases) {
    // A leading slash selects a font installed on the system, any other name an embedded one.
    // front() requires a name that is not empty.
    const Font font = c.font.front() == '/' ? testing::system_font(c.font) : testing::embedded_font(c.font);
    const auto bytes = export_ok(one_run(font, c.text), untagged());
    EXPECT_EQ(squeezed(testing::pdftotext(bytes)), c.text) << c.font;
  }
}

TEST(Export, SameDocumentGivesTheSameBytes) {
  const Font font = testing::embedded_font("SourceSans3-Regular.ttf");
  const layout::PagedDocument document = one_run(font, "Twice the same");
  PdfExportOptions options = untagged();
  const auto first = export_ok(document, options);
  const auto second = export_ok(document, options);
  EXPECT_EQ(first, second);
  // The ident must have an effect on the file, and the last check shows that the file is still
  // repeatable once an ident is set.
  options.ident = "doc-1";
  const auto with_ident = export_ok(document, options);
  EXPECT_NE(with_ident, first);
  EXPECT_EQ(export_ok(document, options), with_ident);
}

TEST(Export, AHandedOverDocumentGivesTheSameBytesAndLetsGoOfItsFrames) {
  const Font font = testing::embedded_font("SourceSans3-Regular.ttf");
  const FontInstance instance = FontInstance::build(font, {});
  layout::PagedDocument document;
  for (const std::string_view text : {"first page", "second page", "third page"}) {
    // The three pages share one font instance, so the frames are let go of while they have a
    // resource in common.
    document.pages.push_back(page_of({{Point{Abs::pt(30), Abs::pt(60)}, text_item(shape_run(instance, text, 14))}}));
  }
  struct Case {
    std::string_view name;
    PdfExportOptions options;
  };
  // Tagging is on in default options, so this case only adds an ident.
  PdfExportOptions tagged;
  tagged.ident = "handed-over";
  PdfExportOptions selected = untagged();
  // Page ranges count from 1 and include both ends, so this keeps only the second page. The frames
  // of the two pages left out must be emptied as well.
  selected.page_ranges = std::vector<PageRange>{{2, 2}};
  const Case cases[] = {{"tagged", tagged}, {"untagged", untagged()}, {"one page selected", selected}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected = export_ok(document, c.options);
    // The copy is made anew for each case, since the export empties what it is handed, while the
    // original is needed for the next case and for the checks below.
    layout::PagedDocument handed = document;
    auto result = write_pdf(std::move(handed), c.options);
    ASSERT_TRUE(result) << first_message(result.error());
    EXPECT_EQ(*result, expected);
    // Pages are indexed by the count of the original, so the export has to empty the handed frames
    // in place and leave the page vector at its length. Taking the vector away would put these
    // reads out of bounds.
    for (std::size_t i = 0; i < document.pages.size(); ++i) {
      EXPECT_TRUE(handed.pages[i].frame.is_empty()) << i;  // NOLINT(bugprone-use-after-move)
      // The caller's own frames, which the handed copy shared, are whole.
      EXPECT_FALSE(document.pages[i].frame.is_empty()) << i;
    }
  }
}

// Pages sharing two fonts, where later pages show glyphs met before with
// other text; rules and fills in colours seen on other pages; links to web
// pages and to other pages; and a translucent image on every seventh page.
layout::PagedDocument shared_pages(const FontInstance& sans, const FontInstance& serif,
                                   const visualize::Image& image) {
  layout::PagedDocument document;
  for (int number = 0; number < 30; ++number) {
    std::vector<std::pair<Point, FrameItem>> items;
    for (int line = 0; line < 8; ++line) {
      const std::string words = "page " + std::to_string(number) + " line " + std::to_string(line) + " office";
      // Even lines use the sans face and odd lines the serif one. The red part cycles through 0,
      // 0.1 and 0.2, so colours come back within a page and across pages.
      TextItem run = shape_run(line % 2 == 0 ? sans : serif, words, 11,
                               Paint(ProcessColor::rgb(0.1f * static_cast<float>(line % 3), 0, 0.5f)));
      if ((number + line) % 5 == 0) {
        // The same glyphs with other letters.
        std::string other = words;
        // The words are ASCII, so reversing the bytes gives valid text of the same length.
        std::reverse(other.begin(), other.end());
        run.text = Str(other);
      }
      items.emplace_back(Point{Abs::pt(30), Abs::pt(40 + 16 * line)}, text_item(std::move(run)));
    }
    // The width grows with the page number, from 100 to 129 pt, so the rules differ, while their
    // four greys repeat every four pages.
    items.emplace_back(Point{Abs::pt(30), Abs::pt(200)},
                       shape_item(Shape{RectGeometry{Size{Abs::pt(100 + number), Abs::pt(4)}},
                                        Paint(ProcessColor::luma(0.2f * static_cast<float>(number % 4))),
                                        FillRule::NonZero, std::nullopt}));
    // Three addresses serve thirty pages, ending in 0, 1 and 2, so the same link target is met
    // again on later pages.
    items.emplace_back(Point{Abs::pt(30), Abs::pt(220)},
                       LinkItem{layout::link_payload(Destination(*Url::from_str(Str("https://example.org/" +
                                                                                    std::to_string(number % 3))))),
                                Size{Abs::pt(50), Abs::pt(10)}});
    // Targets count from 1 and stay within 1 to 30. Since 7 and 30 share no factor, every page is
    // linked to exactly once. Index 4 gives 28 + 1 = 29, a later page; index 29 gives 203 % 30 + 1
    // = 24, an earlier one.
    items.emplace_back(Point{Abs::pt(30), Abs::pt(240)},
                       LinkItem{layout::link_payload(Destination(PagedPosition{
                                    static_cast<std::uint64_t>((number * 7) % 30 + 1), Point{Abs::pt(10), Abs::pt(30)}})),
                                Size{Abs::pt(50), Abs::pt(10)}});
    // True for the indices 3, 10, 17 and 24, so four pages share the one image.
    if (number % 7 == 3) {
      items.emplace_back(Point{Abs::pt(30), Abs::pt(300)},
                         visualize::image_item(image, Size{Abs::pt(60), Abs::pt(40)}, Span::detached()));
    }
    document.pages.push_back(page_of(std::move(items)));
  }
  return document;
}

// Pages are drawn on the pool as far as they can be: the file is the same
// with any number of threads, handed over or not, with pages left out.
// (Tagged files are tried in the tagging tests, which build the tags.)
TEST(Export, PagesGiveTheSameBytesWithAnyNumberOfThreads) {
  // The instances and the image are built once and shared by all the pages, so that pages drawn at
  // the same time meet the same resources.
  const FontInstance sans = FontInstance::build(testing::embedded_font("SourceSans3-Regular.ttf"), {});
  const FontInstance serif = FontInstance::build(testing::embedded_font("SourceSerif4-Regular.ttf"), {});
  const visualize::Image image = testing::raster_image(testing::decode_raster(
      testing::encode_image(testing::photo_samples(24, 16, 4, 3), 24, 16, 4, ".png"), visualize::ExchangeFormat::Png));
  const layout::PagedDocument document = shared_pages(sans, serif, image);
  struct Case {
    std::string_view name;
    PdfExportOptions options;
  };
  PdfExportOptions archival = testing::under_standards({PdfStandard::A2b});
  archival.tagged = false;
  PdfExportOptions selected = untagged();
  // Pages 2 to 9 and from 14 to the end, so 1 and 10 to 13 are left out. Some links between pages
  // then point at a page that the file does not have, and one of the four images falls away.
  selected.page_ranges = std::vector<PageRange>{{2, 9}, {14, std::nullopt}};
  const Case cases[] = {
      {"untagged", untagged()}, {"readable", untagged(true)}, {"pages left out", selected}, {"archival", archival}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto with_threads = [&](std::size_t threads, bool hand_over) {
      // The limit holds as long as this object lives, so it must stay a named local declared
      // before the export. It is an upper bound: 8 allows up to eight threads but does not force
      // that many.
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      if (!hand_over) return export_ok(document, c.options);
      layout::PagedDocument handed = document;
      auto result = write_pdf(std::move(handed), c.options);
      // ASSERT_TRUE cannot be used here, because it returns without a value and this lambda
      // returns bytes. A failure gives an empty vector instead, which then differs from the file
      // made with one thread.
      EXPECT_TRUE(result);
      return result ? *result : std::vector<std::uint8_t>{};
    };
    // The file made with one thread is the reference for the others. It must not be empty, or two
    // failed exports would compare as equal.
    const std::vector<std::uint8_t> alone = with_threads(1, false);
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(with_threads(2, false), alone);
    EXPECT_EQ(with_threads(8, false), alone);
    EXPECT_EQ(with_threads(8, true), alone);
    // Makes sure that the pages being compared really hold replacement text and the last of the
    // three web links, so that the equality above covers them. Only readable output can be
    // searched in this way.
    if (c.name == "readable") {
      const std::string text = as_text(alone);
      EXPECT_NE(text.find("/Span <</ActualText"), std::string::npos);
      EXPECT_NE(text.find("/URI (https://example.org/2)"), std::string::npos);
    }
  }
}

TEST(Export, EachFontInstanceIsEmbeddedOnce) {
  const Font sans = testing::embedded_font("SourceSans3-Regular.ttf");
  const Font serif = testing::embedded_font("SourceSerif4-Regular.ttf");
  const FontInstance a = FontInstance::build(sans, {});
  const FontInstance b = FontInstance::build(serif, {});
  // A static face at other coordinates is still another instance.
  const FontInstance c = FontInstance::build(sans, {{Tag::from_bytes("wght"), 700}});
  // Instance a is used twice on the first page, b once, and c only on the second page: four runs,
  // but three instances.
  layout::PagedDocument document;
  document.pages.push_back(page_of({{Point{Abs::pt(10), Abs::pt(20)}, text_item(shape_run(a, "one", 10))},
                                    {Point{Abs::pt(10), Abs::pt(40)}, text_item(shape_run(b, "two", 10))},
                                    {Point{Abs::pt(10), Abs::pt(60)}, text_item(shape_run(a, "three", 10))}}));
  document.pages.push_back(page_of({{Point{Abs::pt(10), Abs::pt(20)}, text_item(shape_run(c, "four", 10))}}));
  const std::string text = as_text(export_ok(document, untagged(true)));
  std::size_t fonts = 0;
  // Counts the composite font dictionaries. Starting again at at + 1 moves past the match just
  // found; starting at at would find it forever.
  for (std::size_t at = text.find("/Subtype /Type0"); at != std::string::npos; at = text.find("/Subtype /Type0", at + 1)) {
    ++fonts;
  }
  EXPECT_EQ(fonts, 3u);
}

TEST(Export, PagesGetTheirBoxes) {
  layout::PagedDocument document;
  document.pages.push_back(page_of({}, Size{Abs::pt(100), Abs::pt(50)}));
  layout::Page bled = page_of({}, Size{Abs::pt(100), Abs::pt(50)});
  // The sides are left, top, right and bottom. The width becomes 100 + 5 + 7 = 112 and the height
  // 50 + 6 + 8 = 64. PDF counts from the lower left, so the trim box starts at left 5 and bottom 8
  // and ends at 105 and 58.
  bled.bleed = {Abs::pt(5), Abs::pt(6), Abs::pt(7), Abs::pt(8)};
  document.pages.push_back(std::move(bled));
  // Both sides are under the minimum, so both are raised to 3, not only the one that is zero.
  document.pages.push_back(page_of({}, Size{Abs::zero(), Abs::pt(1)}));
  const std::string text = as_text(export_ok(document, untagged(true)));
  EXPECT_NE(text.find("/MediaBox [0 0 100 50]/Resources"), std::string::npos) << text;
  // Larger by the bleed, with the frame as trim box: 112 wide, 64 high.
  EXPECT_NE(text.find("/MediaBox [0 0 112 64]/TrimBox [5 8 105 58]"), std::string::npos) << text;
  // No side below 3 pt.
  EXPECT_NE(text.find("/MediaBox [0 0 3 3]"), std::string::npos) << text;
  // Without a page selection the pages are simply 1, 2 and 3, as a viewer counts them, so no
  // labels are written.
  EXPECT_EQ(text.find("/PageLabels"), std::string::npos);
}

TEST(Export, PageFillCoversTheBleedAndItemsMoveByIt) {
  layout::PagedDocument document;
  layout::Page page = page_of({{Point{Abs::pt(10), Abs::pt(10)},
                                shape_item(Shape{RectGeometry{Size{Abs::pt(20), Abs::pt(10)}},
                                                 Paint(ProcessColor::rgb(0, 0, 1)), FillRule::NonZero,
                                                 std::nullopt})}},
                              Size{Abs::pt(100), Abs::pt(50)});
  // A bleed of 5 on every side makes the filled area 110 by 60 and moves the item from 10, 10 to
  // 15, 15. The y stays counted from the top as in the layout; from the bottom it would be 60 - 15
  // - 10 = 35.
  page.bleed = Sides<Abs>::splat(Abs::pt(5));
  page.fill = Smart<Paint>(Paint(ProcessColor::luma(1)));
  document.pages.push_back(std::move(page));
  const std::string text = as_text(export_ok(document, untagged(true)));
  EXPECT_NE(text.find("1 g\n0 0 110 60 re\nf\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0 0 1 rg\n15 15 20 10 re\nf\n"), std::string::npos) << text;
}

TEST(Export, JoinsTouchingFillsOfOneColourInARow) {
  const Paint grey(ProcessColor::luma(0.9f));
  // All rectangles are 10 pt high and the rows used below start at 0 and 20, so only neighbours in
  // the same row can touch.
  const auto fill = [](Paint paint, double x, double y, double width, std::optional<FixedStroke> stroke = std::nullopt) {
    return std::pair{Point{Abs::pt(x), Abs::pt(y)},
                     shape_item(Shape{RectGeometry{Size{Abs::pt(width), Abs::pt(10)}}, std::move(paint),
                                      FillRule::NonZero, std::move(stroke)})};
  };
  struct Case {
    std::string_view name;
    std::vector<std::pair<Point, FrameItem>> items;
    // Joining is seen in the widths alone: 20 and 30 side by side become "50", while a gap,
    // another colour or a translucent fill leaves "20" and "30". In the case that returns to the
    // first row, the third fill still joins the first, across the one drawn between them.
    std::vector<std::string_view> widths;  // of the rectangles drawn, in order
  };
  const Case cases[] = {
      // Column by column, as a striped table draws them: rows joined, in
      // the order their first cells came.
      {"two rows of two cells",
       {fill(grey, 0, 0, 20), fill(grey, 0, 20, 20), fill(grey, 20, 0, 30), fill(grey, 20, 20, 30)},
       {"50", "50"}},
      {"a gap between cells", {fill(grey, 0, 0, 20), fill(grey, 25, 0, 30)}, {"20", "30"}},
      // One row, as a row-by-row table draws it.
      {"one row of three cells", {fill(grey, 0, 0, 20), fill(grey, 20, 0, 30), fill(grey, 50, 0, 10)}, {"60"}},
      {"one row, then a gap", {fill(grey, 0, 0, 20), fill(grey, 20, 0, 30), fill(grey, 60, 0, 10)}, {"50", "10"}},
      {"one row from right to left", {fill(grey, 20, 0, 30), fill(grey, 0, 0, 20)}, {"50"}},
      {"a row below, then the first again",
       {fill(grey, 0, 0, 20), fill(grey, 20, 20, 30), fill(grey, 20, 0, 30)},
       {"50", "30"}},
      {"another colour between", {fill(grey, 0, 0, 20), fill(Paint(ProcessColor::luma(0.5f)), 20, 0, 30)}, {"20", "30"}},
      {"translucent", {fill(Paint(ProcessColor::luma(0.9f, 0.5f)), 0, 0, 20),
                       fill(Paint(ProcessColor::luma(0.9f, 0.5f)), 20, 0, 30)}, {"20", "30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout::PagedDocument document;
    document.pages.push_back(page_of(c.items, Size{Abs::pt(100), Abs::pt(50)}));
    const std::string text = as_text(export_ok(document, untagged(true)));
    // Each rectangle is written as its corner, width and height.
    std::vector<std::string> widths;
    // Readable output puts a rectangle on a line of its own, ending in its operator. The page has
    // no fill of its own, so the lines found belong to the items.
    for (const std::string& line : testing::split_lines(text)) {
      if (!line.ends_with(" re")) continue;
      std::istringstream words(line);
      std::string x, y, width;
      words >> x >> y >> width;
      widths.push_back(width);
    }
    // Widths are compared as written, so this also requires whole numbers without a decimal part,
    // and the order in which the rectangles are drawn.
    EXPECT_EQ(widths, std::vector<std::string>(c.widths.begin(), c.widths.end())) << text;
  }
}

TEST(Export, PageSelectionKeepsDocumentNumbersAsLabels) {
  layout::PagedDocument document;
  for (int i = 0; i < 8; ++i) document.pages.push_back(page_of({}));
  PdfExportOptions options = untagged(true);
  // Pages 5, 6 and 7 are kept. In the label tree, 0 is the index of the first page in the file and
  // /St 5 the number it shows.
  options.page_ranges = std::vector<PageRange>{{5, 7}};
  const auto bytes = export_ok(document, options);
  const std::string text = as_text(bytes);
  EXPECT_NE(text.find("/Count 3"), std::string::npos);
  EXPECT_NE(text.find("/PageLabels <</Nums [0 <</Type /PageLabel/S /D/St 5>>]>>"), std::string::npos) << text;

  // An empty list is a selection of no pages, which differs from having no selection: it gives a
  // valid export with a page count of 0.
  options.page_ranges = std::vector<PageRange>{};
  EXPECT_NE(as_text(export_ok(document, options)).find("/Count 0"), std::string::npos);
}

TEST(Export, TaggedOutputRefusesAPageSelection) {
  layout::PagedDocument document;
  document.pages.push_back(page_of({}));
  PdfExportOptions options;
  // A range open at both ends leaves no page out, yet it is refused: what counts is that a
  // selection is set, not what it selects.
  options.page_ranges = std::vector<PageRange>{{std::nullopt, std::nullopt}};
  auto result = write_pdf(document, options);
  ASSERT_FALSE(result);
  EXPECT_EQ(first_message(result.error()), "cannot enable tagged PDF and export a page range");
}

TEST(Export, PageSizeBeyondSinglePrecisionIsAnInternalError) {
  layout::PagedDocument document;
  // The largest float is about 3.4e38, so 1e39 fits in a double but not in single precision.
  document.pages.push_back(page_of({}, Size{Abs::pt(1e39), Abs::pt(10)}));
  auto result = write_pdf(document, untagged());
  ASSERT_FALSE(result);
  const std::string message = first_message(result.error());
  // rfind with position 0 can match only at the front, so this tests the start of the message. The
  // place that follows may change without breaking the test.
  EXPECT_EQ(message.rfind("internal error: invalid page size (occurred at ", 0), 0u) << message;
  EXPECT_EQ(std::string(result.error()[0].hints[0].text.view()), "please report this as a bug");
}

TEST(Export, UnusableFontsNameTheFamily) {
  // The font without outlines must still carry its family name, because the message is expected to
  // quote it.
  const Font bare = testing::without_outlines(testing::embedded_font("SourceSans3-Regular.ttf"));
  auto result = write_pdf(one_run(bare, "Bare"), untagged());
  ASSERT_FALSE(result);
  EXPECT_EQ(first_message(result.error()), "failed to process font `\"Source Sans 3\"`");
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa". An empty part would be counted at every position, the end included.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Colour emoji fonts hold PNG pictures instead of outlines: their glyphs
// become pictures of Type 3 fonts, and the text can still be copied.
TEST(Export, ColourBitmapGlyphsArePicturesWithTheirText) {
  const Font emoji = testing::embedded_font("NotoColorEmoji.ttf");
  // Two faces and a party popper: two distinct glyphs.
  const std::string text = "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89\xF0\x9F\x98\x80";
  const auto bytes = export_ok(one_run(emoji, text), untagged(true));
  EXPECT_EQ(squeezed(testing::pdftotext(bytes)), text);
  const std::string file = as_text(bytes);
  // Both glyphs fit in one Type 3 font. The face is shown twice but drawn once, so two glyphs give
  // two glyph procedures, each opened by d0, and 2 pictures + 2 masks = 4 images.
  EXPECT_EQ(occurrences(file, "/Subtype /Type3"), 1u);
  // Each picture is an image with its alpha as a soft mask.
  EXPECT_EQ(occurrences(file, "/Subtype /Image"), 4u);
  EXPECT_EQ(occurrences(file, " d0\n"), 2u);
  // Building the document again from the font must give the same bytes too, not only exporting the
  // same object twice.
  EXPECT_EQ(export_ok(one_run(emoji, text), untagged(true)), bytes);
}

// Glyph pictures are scaled smoothly where the standards allow it; PDF/A
// forbids interpolation in every image, those inside glyphs included, so
// there they are not, and the export is not refused for them.
TEST(Export, GlyphPicturesInterpolateOnlyWhereAllowed) {
  const Font emoji = testing::embedded_font("NotoColorEmoji.ttf");
  const std::string text = "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89";
  PdfExportOptions archival = testing::under_standards({PdfStandard::A2b});
  archival.tagged = false;
  // Needed for the searches below, which look for dictionary entries in plain text.
  archival.readable_output = true;
  struct Case {
    std::string_view name;
    PdfExportOptions options;
    std::size_t interpolated;  // images and their masks
  };
  const Case cases[] = {{"no standard", untagged(true), 4}, {"PDF/A-2b", archival, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = export_ok(one_run(emoji, text), c.options);
    const std::string file = as_text(bytes);
    // Checked under the standard as well, so that finding no interpolation there cannot come from
    // missing pictures.
    EXPECT_EQ(occurrences(file, "/Subtype /Image"), 4u);
    EXPECT_EQ(occurrences(file, "/Interpolate true"), c.interpolated);
  }
}

// Characters in a Type 3 font are chosen by a single byte, so one font holds at most 256 glyphs:
// 300 need two, with 256 and 44.
TEST(Export, MoreThan256BitmapGlyphsSpreadOverSeveralType3Fonts) {
  const Font emoji = testing::embedded_font("NotoColorEmoji.ttf");
  const FontInstance instance = FontInstance::build(emoji, {});
  // Used only to ask which characters the face has. The caller owns this font and must destroy it.
  hb_font_t* font = hb_font_create(emoji.face());
  // Fifteen lines of twenty distinct glyphs; the 257th opens the second
  // Type 3 font in the middle of the thirteenth line.
  std::vector<std::string> lines(15);
  std::size_t glyphs = 0;
  for (hb_codepoint_t c = 0x1F300; glyphs < 300 && c < 0x1F700; ++c) {
    hb_codepoint_t glyph = 0;
    // Code points without a glyph in the font are passed over, so the lines hold only characters
    // that can be drawn.
    if (!hb_font_get_nominal_glyph(font, c, &glyph)) continue;
    // Skin-tone modifiers join the glyph before them into one cluster.
    if (c >= 0x1F3FB && c <= 0x1F3FF) continue;
    lines[glyphs / 20] += utils::utf8::encode(static_cast<char32_t>(c));
    ++glyphs;
  }
  // Released before the assertion, which leaves the test at once when it fails. With fewer than
  // 300 glyphs the counts expected below would not hold.
  hb_font_destroy(font);
  ASSERT_EQ(glyphs, 300u);
  std::vector<std::pair<Point, FrameItem>> items;
  std::string all;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    items.push_back({Point{Abs::pt(20), Abs::pt(30 + 20 * static_cast<double>(i))},
                     text_item(shape_run(instance, lines[i], 14))});
    // The extraction ends lines with line breaks, which squeezed turns into single spaces, so the
    // lines are joined by one space.
    all += (i > 0 ? " " : "") + lines[i];
  }
  layout::PagedDocument document;
  document.pages.push_back(page_of(std::move(items)));
  const auto bytes = export_ok(document, untagged(true));
  EXPECT_EQ(squeezed(testing::pdftotext(bytes)), all);
  const std::string file = as_text(bytes);
  EXPECT_EQ(occurrences(file, "/Subtype /Type3"), 2u);
  // Selected in the thirteenth line and at the start of the last two, and
  // named in the page's resources.
  EXPECT_EQ(occurrences(file, "/F0-1 "), 4u);
}

TEST(Export, MetadataReachesInfoAndXmp) {
  layout::PagedDocument document;
  document.pages.push_back(page_of({}));
  // Chosen to need work in both places: the angle brackets have to be escaped in XMP, and the
  // first letter is not ASCII. The title is therefore looked for in the XMP here and through
  // pdfinfo at the end.
  document.info.title = Str("Über <all>");
  document.info.author = {Str("Ann"), Str("Bo")};
  document.info.keywords = {Str("pdf"), Str("test")};
  document.info.description = Str("A description");
  document.info.locale = Locale{Lang::english(), std::nullopt};
  PdfExportOptions options = untagged(true);
  options.creator = std::optional<std::string>("Tester");
  options.ident = "id-7";
  // A date without a time: the expected /CreationDate closes right after the day, so neither a
  // time nor a zone may be made up for it.
  options.timestamp = Timestamp{*Datetime::from_ymd(2026, 1, 1), Timestamp::Utc{}};
  const std::string text = as_text(export_ok(document, options));
  for (const std::string expected :
       {"/Author (Ann, Bo)", "/Subject (A description)", "/Keywords (pdf, test)", "/Creator (Tester)",
        "/CreationDate (D:20260101)", "/Lang (en)", "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Über &lt;all&gt;",
        "<rdf:li>Ann</rdf:li><rdf:li>Bo</rdf:li>", "<xmp:CreatorTool>Tester</xmp:CreatorTool>",
        "<xmp:CreateDate>2026-01-01</xmp:CreateDate>",
        // The id is a URI, made from the ident and what the document draws.
        "<xmpMM:DocumentID>uuid:"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // Left to right is the default direction in PDF, so an English document does not state it.
  EXPECT_EQ(text.find("/Direction"), std::string::npos);
  const testing::ToolResult info = testing::run_on_pdf(
      export_ok(document, options), "pdfinfo");
  EXPECT_NE(info.output.find("Über <all>"), std::string::npos) << info.output;
}

TEST(Export, DirectionFollowsTheLanguage) {
  struct Case {
    std::optional<Locale> locale;
    bool rtl;
    std::string tag;
  };
  // Without a locale the language falls back to "en". The last case pairs English with a region to
  // show that the direction comes from the language alone, while the region only extends the tag.
  const Case cases[] = {
      {std::nullopt, false, "en"},
      {Locale{*Lang::from_code("he"), std::nullopt}, true, "he"},
      {Locale{Lang::english(), Region::from_code("IL")}, false, "en-IL"},
  };
  for (const Case& c : cases) {
    layout::PagedDocument document;
    document.info.locale = c.locale;
    const Metadata metadata = write_metadata(document, untagged(), c.locale);
    EXPECT_EQ(metadata.direction == TextDirection::RightToLeft, c.rtl) << c.tag;
    EXPECT_EQ(metadata.language, c.tag);
  }
}

TEST(Export, DocumentDateFollowsTheDocumentAndTheTimestamp) {
  struct Case {
    // Three states: unset means take the timestamp, set but empty means no date at all, and set to
    // a date means that date, even where a timestamp is given.
    Smart<std::optional<Datetime>> date;
    std::optional<Timestamp> timestamp;
    std::optional<std::string> expected;
  };
  const Datetime new_year = *Datetime::from_ymd(2026, 1, 1);
  const Datetime leap_day = *Datetime::from_ymd(2024, 2, 29);
  const Datetime march = *Datetime::from_ymd(2024, 3, 1);
  const Datetime year_end = *Datetime::from_ymd(2023, 12, 31);
  const Datetime noon = *Datetime::from_hms(12, 30, 15);
  const Datetime new_year_noon = Datetime::combine(new_year, noon);
  // An offset is expected only where the date comes from the timestamp and that has a zone; a date
  // of the document gets none. A time without a day gives no date. The offset of -30 hours and 75
  // minutes is limited to -23:59.
  const Case cases[] = {
      {Smart<std::optional<Datetime>>(), Timestamp{new_year, Timestamp::Utc{}}, "2026-1-1 +0:0"},
      {Smart<std::optional<Datetime>>(), Timestamp{new_year_noon, Timestamp::Utc{}}, "2026-1-1 12:30:15 +0:0"},
      {Smart<std::optional<Datetime>>(std::optional<Datetime>(new_year_noon)), Timestamp{new_year, Timestamp::Utc{}},
       "2026-1-1 12:30:15"},
      {Smart<std::optional<Datetime>>(), std::nullopt, std::nullopt},
      {Smart<std::optional<Datetime>>(std::optional<Datetime>()), Timestamp{new_year, Timestamp::Utc{}},
       std::nullopt},
      {Smart<std::optional<Datetime>>(std::optional<Datetime>(leap_day)), Timestamp{new_year, Timestamp::Utc{}},
       "2024-2-29"},
      {Smart<std::optional<Datetime>>(std::optional<Datetime>(march)), std::nullopt, "2024-3-1"},
      {Smart<std::optional<Datetime>>(std::optional<Datetime>(year_end)), std::nullopt, "2023-12-31"},
      {Smart<std::optional<Datetime>>(std::optional<Datetime>(noon)), std::nullopt, std::nullopt},
      {Smart<std::optional<Datetime>>(), Timestamp{new_year, Timestamp::Offset{-30, 75}}, "2026-1-1 -23:59"},
      {Smart<std::optional<Datetime>>(), Timestamp{new_year, {}}, "2026-1-1"},
  };
  for (const Case& c : cases) {
    layout::PagedDocument document;
    document.info.date = c.date;
    PdfExportOptions options = untagged();
    options.timestamp = c.timestamp;
    const std::optional<PdfDate> date = document_date(document, options);
    // Stays empty when there is no date, so it compares equal to an expected nullopt. Otherwise it
    // gains a part only for what the date has, without padding: "2026-1-1", then the time, then
    // the offset.
    std::optional<std::string> described;
    if (date) {
      described = std::to_string(date->year) + "-" + std::to_string(date->month) + "-" + std::to_string(date->day);
      if (date->time) {
        *described += " " + std::to_string(date->time->hour) + ":" + std::to_string(date->time->minute) + ":" +
                      std::to_string(date->time->second);
      }
      // The sign is taken from the hours and written apart, so the hours are printed without it:
      // -23 and 59 give "-23:59", and UTC gives "+0:0".
      if (date->utc_offset) {
        *described += std::string(" ") + (date->utc_offset->hours < 0 ? "-" : "+") +
                      std::to_string(std::abs(date->utc_offset->hours)) + ":" +
                      std::to_string(date->utc_offset->minutes);
      }
    }
    EXPECT_EQ(described, c.expected);
  }
}

}  // namespace export_test
}  // namespace selvo::pdf

namespace selvo::pdf {
namespace export_test {

using namespace selvo::library;

// Instances of a variable font are embedded as static fonts, one per set of
// coordinates, with the advances of that instance.
TEST(Export, VariableFontsBecomeStaticInstances) {
  const Font variable = testing::system_font(PILVAR_VARIABLE_FONT);
  // A font without axes would make the checks for missing variation tables pass without proving
  // anything.
  ASSERT_FALSE(variable.info().axes.empty());
  const FontInstance light = FontInstance::build(variable, {{Tag::from_bytes("wght"), 300}});
  const FontInstance black = FontInstance::build(variable, {{Tag::from_bytes("wght"), 900}});
  layout::PagedDocument document;
  document.pages.push_back(
      testing::page_of({{Point{Abs::pt(20), Abs::pt(40)}, text_item(testing::shape_run(light, "Weight", 20))},
                        {Point{Abs::pt(20), Abs::pt(80)}, text_item(testing::shape_run(black, "Weight", 20))}}));
  // export_ok and untagged are found here because the using declarations further up belong to this
  // same namespace, which is only opened again.
  const auto bytes = export_ok(document, untagged(true));
  // Compared without squeezing: the text must start with both words, the lighter run first, on
  // lines of their own.
  EXPECT_EQ(testing::pdftotext(bytes).find("Weight\nWeight"), 0u) << testing::pdftotext(bytes);
  const std::string text = testing::as_text(bytes);
  // Two font programs, neither with variation tables left.
  std::size_t programs = 0;
  // /FontFile2 refers to an embedded TrueType program. One is expected for the weight 300 and one
  // for 900, although both come from the same font file.
  for (std::size_t at = text.find("/FontFile2"); at != std::string::npos; at = text.find("/FontFile2", at + 1)) {
    ++programs;
  }
  EXPECT_EQ(programs, 2u);
  EXPECT_EQ(text.find("fvar"), std::string::npos);
  EXPECT_EQ(text.find("gvar"), std::string::npos);
  // Finding this table name shows that the font programs can be searched as plain bytes, which
  // gives the two searches for missing names above their meaning.
  EXPECT_NE(text.find("glyf"), std::string::npos);
}

}  // namespace export_test
}  // namespace selvo::pdf
