/*
 * Checks how an EPUB book is turned into typesetting markup, from single heading depths up to
 * whole books. The first tests feed hand-made events to heading_depths and a short string to
 * resolve_placeholders. The others describe a book as a BookSpec, which entries_of expands into
 * named files; the fixture reads these as an archive or as a folder and passes the book to
 * emit_body. What comes back is compared as text: markup, plain text, name, files and warnings.
 */
#include "pilvar/emit/formats/epub/emit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pilvar/core/options.hpp"
#include "support/epub_book.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::formats::epub::emit {
namespace emit_test {

using state::Event;
using test::book_container;
using test::book_package;
using test::BookForm;
using test::chapter;
using test::nav_document;
using test::ZipEntry;

// --- Heading depths and their placeholders ---

struct DepthCase {
  // Becomes the suffix of the test name, where GoogleTest accepts letters, digits and underscores.
  const char* name;
  // In document order, which matters because a heading looks for marks that come after it.
  std::vector<Event> events;
  std::uint32_t heading_count;
  // When false, marks have no effect: levels_without_marks holds a mark of depth 5 and still gives
  // {1, 3}.
  bool has_toc_marks;
  bool accessible;
  // Indexed by heading number, not by position in events. With no headings it still has one entry,
  // 1.
  std::vector<std::uint8_t> expected;
};

class HeadingDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(HeadingDepthTest, Decides) {
  const DepthCase& c = GetParam();
  EXPECT_EQ(heading_depths(c.events, c.heading_count, c.has_toc_marks, c.accessible), c.expected);
}

Event heading(std::uint8_t level, std::uint32_t number) { return Event{Event::Heading{level, number}}; }
Event mark(std::uint8_t depth) { return Event{Event::Mark{depth}}; }

// With marks, a heading gets the larger of its level and the first mark after it: level 1 with
// mark 2 gives 2, level 3 with mark 1 stays 3. In first_mark_after_counts, headings 0 and 1 both
// meet mark 3 first, and heading 2 has no mark after it and keeps its level. In accessible mode,
// levels 3, 5, 2 become 1, 2, 2: the first is 1, the second may go one deeper than that, and the
// third already fits.
INSTANTIATE_TEST_SUITE_P(
    Events, HeadingDepthTest,
    ::testing::Values(
        DepthCase{"no_headings", {}, 0, false, false, {1}},
        DepthCase{"levels_without_marks", {heading(1, 0), heading(3, 1), mark(5)}, 2, false, false, {1, 3}},
        DepthCase{"mark_deepens_the_heading_before", {heading(1, 0), mark(2)}, 1, true, false, {2}},
        DepthCase{"shallower_mark_keeps_the_level", {heading(3, 0), mark(1)}, 1, true, false, {3}},
        DepthCase{"first_mark_after_counts",
                  {heading(1, 0), heading(1, 1), mark(3), mark(1), heading(2, 2)},
                  3,
                  true,
                  false,
                  {3, 3, 2}},
        DepthCase{"accessible_steps_one_level", {heading(1, 0), heading(4, 1)}, 2, false, true, {1, 2}},
        DepthCase{"accessible_first_heading_is_one",
                  {heading(3, 0), heading(5, 1), heading(2, 2)},
                  3,
                  false,
                  true,
                  {1, 2, 2}},
        DepthCase{"shared_last_number_takes_the_earliest", {heading(2, 0), heading(5, 0)}, 1, false, false, {2}}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });

// A placeholder is the byte \x01 and six digits with a heading number, seven bytes that are
// overwritten by the depth and padding spaces. Number 000001 picks the second depth and becomes 12
// with five spaces. Number 7 is past the two depths given and becomes 1. The last \x01 has just
// two digits after it, so it is left alone.
TEST(PlaceholderTest, ReplacedInPlaceWithTheDepth) {
  // The literals are split after \x01 because a hex escape takes in the hex digits that follow it.
  std::string markup =
      "#heading(depth: \x01"
      "000001, x)\x01"
      "000000|\x01"
      "000007|\x01"
      "12|";
  // Taken before the call, which edits the string in place; an equal size means the text behind a
  // placeholder has not moved.
  const std::size_t size = markup.size();
  resolve_placeholders(markup, std::vector<std::uint8_t>{3, 12});
  EXPECT_EQ(markup,
            "#heading(depth: 12     , x)3      |1      |\x01"
            "12|");
  EXPECT_EQ(markup.size(), size);
}

// --- Whole books ---

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The XML parts of a test book. Names in files are relative to the OEBPS folder, as are the hrefs
// in items, because entries_of puts the package file there.
struct BookSpec {
  std::string items;  // manifest items besides the navigation document
  std::string spine;
  std::string nav;  // the toc list's items; no navigation document when empty
  std::vector<ZipEntry> files;
  // Extra XML for the package; the title T and the author A that tests expect come from
  // book_package.
  std::string metadata;
};

// A spec with a nav gains a manifest item as well as a file, so the package is built after that
// item has been added to the copy of the items.
std::vector<ZipEntry> entries_of(const BookSpec& spec) {
  std::string items = spec.items;
  std::vector<ZipEntry> entries{{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", book_container()}};
  if (!spec.nav.empty()) {
    items += R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)";
    entries.push_back({"OEBPS/nav.xhtml", nav_document(spec.nav)});
  }
  entries.push_back({"OEBPS/content.opf", book_package(items, spec.spine, spec.metadata)});
  for (const ZipEntry& file : spec.files) entries.push_back({"OEBPS/" + file.name, file.data});
  return entries;
}

// Ids and file names count from 1, but labels in the markup count chapters from 0: c2.xhtml is the
// chapter labelled epub-1.
std::string chapter_items(int count) {
  std::string items;
  for (int i = 1; i <= count; ++i) {
    items += "<item id=\"c" + std::to_string(i) + "\" href=\"c" + std::to_string(i) +
             ".xhtml\" media-type=\"application/xhtml+xml\"/>";
  }
  return items;
}

// Names the ids made by chapter_items, so the count must not exceed the one given there.
std::string spine_of(int count) {
  std::string spine;
  for (int i = 1; i <= count; ++i) spine += "<itemref idref=\"c" + std::to_string(i) + "\"/>";
  return spine;
}

struct Emitted {
  pilvar::emit::EmitBody body;
  read::Book book;
};

// Tests on this fixture run once per book form against the same expected text, so a difference
// between reading an archive and a folder shows as a failure in one of them.
class BookSuite : public ::testing::TestWithParam<BookForm> {
 protected:
  // Throws when the book cannot be read, because a GoogleTest ASSERT cannot be used in a function
  // that returns a value. The document number ends up in the labels: 0 gives epub-0 for the first
  // chapter, 2 gives epub2-0.
  Emitted emit(const BookSpec& spec, std::uint32_t document = 0) {
    auto book = test::read_test_book(entries_of(spec), GetParam());
    if (!book) throw std::runtime_error(book.error().fmt());
    Emitted out{{}, std::move(book).value()};
    out.body = emit_body(out.book, "file-name", options, document, core::Lang::En);
    return out;
  }

  // GoogleTest builds a new fixture for each test, so a change does not reach other tests, but it
  // does stay for later emit calls in the same test.
  core::ConvertOptions options;
};

// Close the piece with its last character where labels are counted: "<epub-1>" does not match
// "<epub-1-shown>", while "<epub-1" would.
std::size_t count_of(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// One report gathers markup, plain text, name, paths and warnings, so a single golden file covers
// them for both book forms. The heading "later" is the target of a link in c1 and of a nested TOC
// entry, and the TOC entry for c3 points into a hidden paragraph.
TEST_P(BookSuite, ThreeChapterBookMatchesItsGolden) {
  BookSpec spec;
  spec.items = chapter_items(3) + R"(<item id="p" href="img/p.png" media-type="image/png"/>)";
  spec.spine = spine_of(3);
  spec.nav = R"(<li><a href="c1.xhtml">Opening</a></li>)"
             R"(<li><a href="c2.xhtml">Middle</a><ol><li><a href="c2.xhtml#later">Later on</a></li></ol></li>)"
             R"(<li><a href="c3.xhtml#never">Unreached</a></li>)";
  spec.files = {
      {"c1.xhtml", chapter("<h1>Opening</h1><p>First <em>words</em> and a <a href=\"c2.xhtml#later\">link</a>.</p>"
                           "<p><img src=\"img/p.png\" alt=\"A dot\"/></p>")},
      {"c2.xhtml", chapter("<h1>Middle</h1><p>Text.</p><h2 id=\"later\">Later</h2><p>More &amp; \"quoted\".</p>"
                           "<p><img src=\"img/p.png\"/><a href=\"https://example.org/\">web</a></p>")},
      {"c3.xhtml", chapter("<h2>End</h2><p hidden=\"\" id=\"never\">gone</p><p>Back to <a href=\"c1.xhtml\">start</a>"
                           ".</p>")},
      {"img/p.png", text_of(test::grey_png(3, 2))},
  };
  const Emitted out = emit(spec);
  std::string report = out.body.buf.markup;
  report += "\n--- plain ---\n" + out.body.plain;
  report += "--- name ---\n" + out.body.name + "\n--- files ---\n";
  for (const VirtualFile& file : out.body.files) report += file.path + "\n";
  report += "--- warnings ---\n";
  for (const std::string& line : test::warning_lines(out.body.warnings)) report += line + "\n";
  test::expect_golden(report, "epub/three_chapters.txt");
  EXPECT_EQ(out.body.kind, core::SourceKind::Ebook);
}

// The labelled empty element gives links and TOC entries a place to land even where a chapter has
// no content. The three chapters add no plain text, which ends up as one newline and not three.
TEST_P(BookSuite, EmptyChaptersStillGiveAPageAndAnAnchorEach) {
  BookSpec spec{chapter_items(3), spine_of(3), "", {}, ""};
  for (int i = 1; i <= 3; ++i) spec.files.push_back({"c" + std::to_string(i) + ".xhtml", chapter("")});
  const Emitted out = emit(spec);
  EXPECT_EQ(out.body.buf.markup,
            "#set document(author: \"A\")\n"
            "#pagebreak(weak: true)\n\n#metadata(none)<epub-0>\n\n"
            "#pagebreak(weak: true)\n\n#metadata(none)<epub-1>\n\n"
            "#pagebreak(weak: true)\n\n#metadata(none)<epub-2>\n\n");
  EXPECT_EQ(out.body.plain, "\n");
  EXPECT_EQ(out.body.name, "T");
}

// The file has two paragraphs side by side with no html or body element around them. Stopping at
// the first node would lose "two".
TEST_P(BookSuite, FragmentChapterConvertsAllItsNodes) {
  BookSpec spec{chapter_items(1), spine_of(1), "", {{"c1.xhtml", "<p>one</p><p>two</p>"}}, ""};
  const Emitted out = emit(spec);
  EXPECT_NE(out.body.buf.markup.find("#\"one\""), std::string::npos) << out.body.buf.markup;
  EXPECT_EQ(out.body.plain, "one\ntwo\n");
}

// c1 is first in the spine but marked linear="no", so it moves behind c2 and c3, which keep their
// order.
TEST_P(BookSuite, ReadingOrderPutsNonLinearChaptersLast) {
  BookSpec spec{
      chapter_items(3), R"(<itemref idref="c1" linear="no"/><itemref idref="c2"/><itemref idref="c3"/>)", "", {}, ""};
  for (int i = 1; i <= 3; ++i) {
    spec.files.push_back({"c" + std::to_string(i) + ".xhtml", chapter("<p>ch" + std::to_string(i) + "</p>")});
  }
  const Emitted out = emit(spec);
  EXPECT_EQ(out.body.plain, "ch2\nch3\nch1\n");
}

// Of six links into c2, a and f name elements by id, b and c share the id of a script that is not
// converted, and d names the body, which means the chapter itself. Only e names an id that is not
// there, so five links remain.
TEST_P(BookSuite, LinksLandOnElementsOrOnTheChapterStart) {
  BookSpec spec{chapter_items(2), spine_of(2), "", {}, ""};
  spec.files = {
      {"c1.xhtml", chapter("<p><a href=\"c2.xhtml#shown\">a</a> <a href=\"c2.xhtml#dropped\">b</a> "
                           "<a href=\"c2.xhtml#dropped\">c</a> <a href=\"c2.xhtml#b\">d</a> "
                           "<a href=\"c2.xhtml#nothing\">e</a> <a href=\"c2.xhtml#hidden\">f</a></p>")},
      {"c2.xhtml", chapter("<p>x</p><div hidden=\"\"><p id=\"hidden\">h</p></div><p id=\"shown\">y</p>"
                           "<script id=\"dropped\">z</script>",
                           " id=\"b\"")},
  };
  // Copied, since the temporary result of emit is gone after this statement.
  const std::string markup = emit(spec).body.buf.markup;
  // The dropped element's label is written once, at the start of its
  // chapter; the hidden element is anchored where it stood.
  EXPECT_NE(markup.find("#metadata(none)<epub-1>#metadata(none)<epub-1-dropped>\n\n#\"x\""), std::string::npos)
      << markup;
  EXPECT_EQ(count_of(markup, "<epub-1-dropped>"), 3U);  // two links and one anchor
  EXPECT_NE(markup.find("#\"x\"\n\n#metadata(none)<epub-1-hidden>"), std::string::npos) << markup;
  EXPECT_EQ(count_of(markup, "#metadata(none)<epub-1-hidden>"), 1U);
  EXPECT_EQ(count_of(markup, "#metadata(none)<epub-1-shown>"), 1U);
  EXPECT_EQ(count_of(markup, "#link(<epub-1>)"), 1U) << markup;  // the body's id
  // Without a link of its own, e joins the space before it in one string.
  EXPECT_NE(markup.find("#\" e\""), std::string::npos);          // no link
  EXPECT_EQ(count_of(markup, "#link("), 5U);
}

// Chapter links keep web and contact addresses and places in the book; the
// others are their text, counted in one warning of the book.
TEST_P(BookSuite, LinksOutOfTheBookKeepOnlyWebAndContactAddresses) {
  BookSpec spec{chapter_items(2), spine_of(2), "", {}, ""};
  spec.files = {
      {"c1.xhtml", chapter("<p><a href=\" HTTPS://Example.org/A \">a</a> <a href=\"mailto:x@y.org\">b</a> "
                           "<a href=\"tel:+1\">c</a> <a href=\"c2.xhtml\">d</a> "
                           "<a href=\" JavaScript:alert(1)\">e</a> <a href=\"file:///etc/passwd\">f</a> "
                           "<a href=\"data:text/html,x\">g</a> <a href=\"foo:bar\">h</a> "
                           "<a href=\"notes.txt\">i</a></p>")},
      {"c2.xhtml", chapter("<p>x</p>")},
  };
  const Emitted out = emit(spec);
  const std::string& markup = out.body.buf.markup;
  for (const char* kept : {"#link(\"HTTPS://Example.org/A\")", "#link(\"mailto:x@y.org\")", "#link(\"tel:+1\")",
                           "#link(<epub-1>)"}) {
    EXPECT_EQ(count_of(markup, kept), 1U) << kept << "\n" << markup;
  }
  EXPECT_EQ(count_of(markup, "#link("), 4U) << markup;
  EXPECT_EQ(test::warning_lines(out.body.warnings),
            std::vector<std::string>{"links_shown_as_text 5 JavaScript:alert(1)"});
}

// A space becomes an underscore, so "Note 1" and "Note_1" meet in one label and the second gets
// -2. The third paragraph repeats an id and must not write its label again. The long ids have 131
// characters and differ in the last one; cut to 120 they are equal, so one of them gets -2 too.
TEST_P(BookSuite, DuplicateAndLongIdsGetDistinctLabels) {
  const std::string long_id(130, 'q');
  BookSpec spec{chapter_items(1), spine_of(1), "", {}, ""};
  spec.files = {{"c1.xhtml", chapter("<p id=\"Note 1\">a</p><p id=\"Note_1\">b</p><p id=\"Note 1\">c</p>"
                                     "<p id=\"" +
                                     long_id + "1\">d</p><p id=\"" + long_id + "2\">e</p>")}};
  const std::string markup = emit(spec).body.buf.markup;
  const std::string stem = "epub-0-" + std::string(120, 'q');
  for (const std::string& label : {std::string("epub-0-Note_1"), std::string("epub-0-Note_1-2"), stem, stem + "-2"}) {
    // The angle brackets keep the stem from being counted inside its own -2 label.
    EXPECT_EQ(count_of(markup, "<" + label + ">"), 1U) << label << "\n" << markup;
  }
}

// "One" points at a chapter that opens with a heading, so its mark goes inside that heading.
// "Group" has no link and waits for the next entry that has one, landing together with "Section".
// An id that is not in the chapter falls back to the start of the chapter.
TEST_P(BookSuite, TocMarksLandAtTheirTargets) {
  BookSpec spec{chapter_items(2), spine_of(2), "", {}, ""};
  spec.nav = R"(<li><a href="c1.xhtml">One</a></li>)"
             R"(<li><span>Group</span><ol><li><a href="c2.xhtml#sec">Section</a></li></ol></li>)"
             R"(<li><a href="c2.xhtml#gone">Gone</a></li>)"
             R"(<li><a href="c2.xhtml#missing">Start of two</a></li>)";
  spec.files = {{"c1.xhtml", chapter("<h1>One</h1>")},
                {"c2.xhtml", chapter("<p>x</p><div id=\"sec\"><h1>Sec</h1></div><p>y</p><div hidden=\"\">"
                                     "<p id=\"gone\">z</p></div>")}};
  const std::string markup = emit(spec).body.buf.markup;
  // With marks, headings are not bookmarked themselves; the chapter's first
  // heading takes the depth of its mark.
  EXPECT_NE(markup.find("#heading(depth: 1      , bookmarked: false)[#pvr-toc-at(pvr-toc-mark(1, \"One\"))"),
            std::string::npos)
      << markup;
  EXPECT_NE(markup.find("#pvr-toc-at(pvr-toc-mark(1, \"Group\"), pvr-toc-mark(2, \"Section\"))"), std::string::npos)
      << markup;
  // The first mark after a heading decides its depth.
  EXPECT_NE(markup.find("#heading(depth: 1      , bookmarked: false)[#pvr-toc-at(pvr-toc-mark(1, \"Group\")"),
            std::string::npos)
      << markup;
  EXPECT_NE(markup.find("#metadata(none)<epub-1>\n\n#pvr-toc-mark(1, \"Start of two\")"), std::string::npos) << markup;
  // The hidden element's marks are written where it stood.
  EXPECT_NE(markup.find("#pvr-toc-mark(1, \"Gone\")"), std::string::npos) << markup;
}

// Here the id exists, but on a script that leaves no output to hold a mark, so the mark is written
// once the text is done. An id that is absent goes to the chapter's start instead.
TEST_P(BookSuite, UnreachedTocTargetIsWrittenAfterTheChapter) {
  BookSpec spec{chapter_items(1), spine_of(1), R"(<li><a href="c1.xhtml#late">Late</a></li>)", {}, ""};
  spec.files = {{"c1.xhtml", chapter("<p>text</p><script id=\"late\">x</script>")}};
  const std::string markup = emit(spec).body.buf.markup;
  const std::size_t text = markup.find("#\"text\"");
  const std::size_t late = markup.find("#pvr-toc-mark(1, \"Late\")\n\n");
  // Both positions are checked first, because a missing mark is npos, the largest value, and would
  // pass the comparison below.
  ASSERT_NE(text, std::string::npos) << markup;
  ASSERT_NE(late, std::string::npos) << markup;
  EXPECT_LT(text, late);
}

// The same chapters are emitted three times. Without a TOC the depths are the levels, 1 and 4.
// With pdf_ua the h4 may be just one deeper than the h1 and gets 2. With a TOC entry of depth 2 on
// the h1, that heading moves down to 2, while the h4 has no mark after it and keeps 4.
TEST_P(BookSuite, HeadingDepthsFollowTheTocOrTheirLevels) {
  BookSpec spec{chapter_items(2), spine_of(2), "", {}, ""};
  spec.files = {{"c1.xhtml", chapter("<p>intro</p>")}, {"c2.xhtml", chapter("<h1 id=\"a\">A</h1><h4>B</h4>")}};
  const std::string plain = emit(spec).body.buf.markup;
  EXPECT_NE(plain.find("#heading(depth: 1      , bookmarked: true)[#\"A\"]"), std::string::npos) << plain;
  EXPECT_NE(plain.find("#heading(depth: 4      , bookmarked: false)[#\"B\"]"), std::string::npos) << plain;
  options.pdf_ua = true;
  const std::string accessible = emit(spec).body.buf.markup;
  EXPECT_NE(accessible.find("#heading(depth: 2      , bookmarked: false)[#\"B\"]"), std::string::npos) << accessible;
  // Set back so that the third run shows the effect of the TOC alone.
  options.pdf_ua = false;
  spec.nav = R"(<li><a href="c1.xhtml">Book</a><ol><li><a href="c2.xhtml#a">A</a></li></ol></li>)";
  const std::string marked = emit(spec).body.buf.markup;
  EXPECT_NE(marked.find("#heading(depth: 2      , bookmarked: false)[#pvr-toc-at(pvr-toc-mark(2, \"A\"))#\"A\"]"),
            std::string::npos)
      << marked;
  EXPECT_NE(marked.find("#heading(depth: 4      , bookmarked: false)[#\"B\"]"), std::string::npos) << marked;
}

// Paths are resolved from the chapter's folder before they are compared: seen from OEBPS/c2.xhtml,
// ../OEBPS/img/p.png is the same file as img/p.png. The picture is stored once and referred to
// twice.
TEST_P(BookSuite, SameImageInTwoChaptersIsOneFile) {
  BookSpec spec{
      chapter_items(2) + R"(<item id="p" href="img/p.png" media-type="image/png"/>)", spine_of(2), "", {}, ""};
  spec.files = {{"c1.xhtml", chapter("<p><img src=\"img/p.png\"/></p>")},
                {"c2.xhtml", chapter("<p><img src=\"../OEBPS/img/p.png\"/><img src=\"img/gone.png\"/></p>")},
                {"img/p.png", text_of(test::grey_png(5, 4))}};
  const Emitted out = emit(spec);
  ASSERT_EQ(out.body.files.size(), 1U);
  EXPECT_EQ(out.body.files[0].path, "/inputs/0.png");
  EXPECT_EQ(count_of(out.body.buf.markup, "\"/inputs/0.png\""), 2U) << out.body.buf.markup;
  EXPECT_EQ(test::warning_lines(out.body.warnings), (std::vector<std::string>{"missing_image.not_found img/gone.png"}));
}

// A picture whose pixels are cut short would fail the whole book where it
// is typeset: it is the placeholder of an image that cannot be placed.
TEST_P(BookSuite, CutPictureIsThePlaceholder) {
  // The picture is in the manifest and its file exists, so the warning says unsupported and not
  // not_found.
  BookSpec spec{
      chapter_items(1) + R"(<item id="p" href="cut.png" media-type="image/png"/>)", spine_of(1), "", {}, ""};
  const std::vector<std::uint8_t> whole = test::grey_png(5, 4);
  // The IEND chunk that ends a PNG is 12 bytes long, so leaving out 20 cuts into the chunk before
  // it as well.
  spec.files = {{"c1.xhtml", chapter("<p>before</p><img src=\"cut.png\" alt=\"cut\"/><p>after</p>")},
                {"cut.png", std::string(whole.begin(), whole.end() - 20)}};
  const Emitted out = emit(spec);
  EXPECT_TRUE(out.body.files.empty());
  EXPECT_EQ(count_of(out.body.buf.markup, "#pvr-image-missing("), 1U) << out.body.buf.markup;
  EXPECT_EQ(test::warning_lines(out.body.warnings), (std::vector<std::string>{"missing_image.unsupported cut.png"}));
}

// Lists thirty deep and quotes thirty-five deep: the levels past those shown
// are written flat, every item still there and led by its marker, with one
// warning for the book.
TEST_P(BookSuite, DeepListsAndQuotesAreFlattenedWithAWarning) {
  // Each list opens inside the item before it, and the end tags follow together; the quotes are
  // nested the same way. With 16 levels kept, 30 lists leave 14 items to be written flat with a
  // marker. The counts below are doubled because both chapters have this body.
  std::string body;
  for (int i = 0; i < 30; ++i) body += "<ul><li>item " + std::to_string(i);
  for (int i = 0; i < 30; ++i) body += "</li></ul>";
  for (int i = 0; i < 35; ++i) body += "<blockquote><p>quote " + std::to_string(i) + "</p>";
  for (int i = 0; i < 35; ++i) body += "</blockquote>";
  BookSpec spec{chapter_items(2), spine_of(2), "", {}, ""};
  spec.files = {{"c1.xhtml", chapter(body)}, {"c2.xhtml", chapter(body)}};
  const Emitted out = emit(spec);
  // Lists and quotes are flattened in both chapters, yet one line is reported, and it names the
  // book and not a chapter.
  EXPECT_EQ(test::warning_lines(out.body.warnings), (std::vector<std::string>{"nesting_flattened file-name"}));
  const std::string& markup = out.body.buf.markup;
  EXPECT_EQ(count_of(markup, "#list("), 2U * 16U) << markup;
  EXPECT_EQ(count_of(markup, "#quote("), 2U * 16U) << markup;
  for (const std::string_view word : {"item 29", "quote 34"}) EXPECT_EQ(count_of(markup, word), 2U) << word;
  EXPECT_EQ(count_of(markup, "\u2022 "), 2U * 14U) << markup;
}

// A cover drawn as an SVG over its picture stands alone as a file: its
// picture is the book's registered image beside it, and without a view box
// its "100%" size becomes the picture's, so the cover fills the page.
TEST_P(BookSuite, SvgCoverPointsAtItsPictureAndTakesItsSize) {
  // The picture is 60 by 80 pixels, and the svg element is expected to take these numbers as its
  // size and as its view box.
  BookSpec spec{
      chapter_items(1) + R"(<item id="p" href="img/cover.png" media-type="image/png"/>)", spine_of(1), "", {}, ""};
  spec.files = {{"c1.xhtml",
                 chapter(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                         R"(width="100%" height="100%"><rect width="100%" height="100%" fill="white"/>)"
                         R"(<image width="100%" height="100%" xlink:href="img/cover.png"/>)"
                         R"(<image xlink:href="img/gone.png"/></svg>)")},
                {"img/cover.png", text_of(test::grey_png(60, 80))}};
  const Emitted out = emit(spec);
  ASSERT_EQ(out.body.files.size(), 2U);
  EXPECT_EQ(out.body.files[0].path, "/inputs/0.png");
  const std::string svg = text_of(*out.body.files[1].bytes);
  // Empty elements are written with a separate end tag, so the text looked for ends in > where the
  // source has />.
  EXPECT_NE(svg.find(R"(<image width="100%" height="100%" xlink:href="0.png">)"), std::string::npos) << svg;
  // The missing picture loses its address, so the drawing still loads.
  EXPECT_NE(svg.find("<image></image>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(R"(width="60" height="80" viewBox="0 0 60 80")"), std::string::npos) << svg;
  // The search text ties the percent size to the tag right before the rect, the svg element,
  // because the image inside keeps its own 100%.
  EXPECT_EQ(svg.find("100%\" height=\"100%\"><rect"), std::string::npos) << svg;
  EXPECT_EQ(test::warning_lines(out.body.warnings), (std::vector<std::string>{"missing_image.not_found img/gone.png"}));
}

// A cover SVG "100%" wide and high stands alone with the size its view box
// gives, else the size its picture is drawn at, so that it is not drawn
// as a dot.
TEST_P(BookSuite, SvgCoverTakesItsViewBoxOrItsPicturesOwnSize) {
  // The svg text starts inside the opening tag, so it has to supply the > that ends that tag.
  struct Case {
    const char* name;
    const char* svg;  // the attributes of the svg element and its content
    const char* size;  // what the standalone file's svg element must carry
  };
  // The second case has no view box and takes 600 by 800 from the size its picture is drawn at,
  // not from the 60 by 80 pixels of the file, and gains a view box. The third has commas, a
  // fraction and no height in its source; both numbers still carry over. The last has a plain
  // size, which stays.
  const Case cases[] = {
      {"view box", R"(width="100%" height="100%" viewBox="0 0 600 800"><rect width="600" height="800"/>)"
                   R"(<image width="600" height="800" xlink:href="img/cover.png"/>)",
       R"(viewBox="0 0 600 800" width="600" height="800")"},
      {"picture's own size", R"(><rect width="10" height="10"/><image width="600px" height="800px" xlink:href="img/cover.png"/>)",
       R"(width="600" height="800" viewBox="0 0 600 800")"},
      {"view box, no picture", R"(width="100%" viewBox="0,0,300.5,400"><rect width="10" height="10"/>)",
       R"(viewBox="0,0,300.5,400" width="300.5" height="400")"},
      {"own size kept", R"(width="50" height="70"><rect width="10" height="10"/><image xlink:href="img/cover.png"/>)",
       R"(width="50" height="70")"},
  };
  for (const Case& c : cases) {
    BookSpec spec{
        chapter_items(1) + R"(<item id="p" href="img/cover.png" media-type="image/png"/>)", spine_of(1), "", {}, ""};
    spec.files = {{"c1.xhtml", chapter(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                                                   R"(xmlns:xlink="http://www.w3.org/1999/xlink" )") +
                                       c.svg + "</svg>")},
                  {"img/cover.png", text_of(test::grey_png(60, 80))}};
    const Emitted out = emit(spec);
    ASSERT_FALSE(out.body.files.empty()) << c.name;
    // A picture the drawing uses is listed before it, so the last file is the drawing with or
    // without one.
    const std::string svg = text_of(*out.body.files.back().bytes);
    EXPECT_NE(svg.find(c.size), std::string::npos) << c.name << "\n" << svg;
    // The shapes in these cases have plain sizes, so a 100% found here would belong to the svg
    // element.
    EXPECT_EQ(svg.find("100%"), std::string::npos) << c.name << "\n" << svg;
  }
}

// Calls emit_body directly because the helper does not pass a first file number. With 3 given, the
// numbers 0 to 2 are left to earlier parts and this picture cannot take one of their paths.
TEST_P(BookSuite, FilesContinueTheNumberingOfEarlierParts) {
  BookSpec spec{
      chapter_items(1) + R"(<item id="p" href="img/p.png" media-type="image/png"/>)", spine_of(1), "", {}, ""};
  spec.files = {{"c1.xhtml", chapter("<p><img src=\"img/p.png\"/></p>")}, {"img/p.png", text_of(test::grey_png(1, 1))}};
  auto book = test::read_test_book(entries_of(spec), GetParam());
  ASSERT_TRUE(book.has_value());
  const pilvar::emit::EmitBody body = emit_body(*book, "file-name", options, 2, core::Lang::En, 3);
  ASSERT_EQ(body.files.size(), 1U);
  EXPECT_EQ(body.files[0].path, "/inputs/3.png");
}

// The part number in the labels keeps the same id in two merged books apart. The later calls use
// part 0: an author in the options suppresses the book's own author line, but one made of spaces
// counts as not set, and the line is then the very start of the markup.
TEST_P(BookSuite, MergedPartHasNoAuthorLineAndItsOwnPrefix) {
  BookSpec spec{chapter_items(1), spine_of(1), "", {{"c1.xhtml", chapter("<p id=\"x\">a</p>")}}, ""};
  const std::string markup = emit(spec, 2).body.buf.markup;
  EXPECT_EQ(markup.find("#set document"), std::string::npos);
  EXPECT_NE(markup.find("<epub2-0>"), std::string::npos);
  EXPECT_NE(markup.find("<epub2-0-x>"), std::string::npos);
  options.author = "Someone";
  EXPECT_EQ(emit(spec).body.buf.markup.find("#set document"), std::string::npos);
  options.author = " ";
  EXPECT_EQ(emit(spec).body.buf.markup.find("#set document(author: \"A\")"), 0U);
}

TEST_P(BookSuite, BlankTitleNamesTheBookAfterItsFile) {
  BookSpec spec{chapter_items(1), spine_of(1), "", {{"c1.xhtml", chapter("<p>a</p>")}}, ""};
  std::vector<ZipEntry> entries = entries_of(spec);
  for (ZipEntry& entry : entries) {
    if (entry.name == "OEBPS/content.opf") {
      // The replaced element is 22 characters long. If it were not in the package, find would give
      // npos and replace would throw, so the test cannot pass on an unedited title.
      entry.data.replace(entry.data.find("<dc:title>T</dc:title>"), 22, "<dc:title>   </dc:title>");
    }
  }
  auto book = test::read_test_book(entries, GetParam());
  ASSERT_TRUE(book.has_value());
  EXPECT_EQ(emit_body(*book, "file-name", options, 0, core::Lang::En).name, "file-name");
}

// Entities, character references and CDATA in the package and the
// navigation are read once; the markup escapes the text once, as a string.
TEST_P(BookSuite, EscapedMetadataAndLabelsAreReadOnce) {
  // One pass turns &amp;amp; into &amp;, as expected below; a second pass would leave a bare &.
  BookSpec spec{chapter_items(1), spine_of(1), "", {}, ""};
  spec.nav = R"(<li><a href="c1.xhtml#a">Intro &lt;one&gt; &amp;amp; <em>more</em></a></li>)"
             R"(<li><a href="c1.xhtml#b"><![CDATA[Raw <b> & "q"]]> &#233;</a></li>)";
  spec.files = {{"c1.xhtml", chapter(R"(<h1 id="a">A</h1><h1 id="b">B</h1>)")}};
  std::vector<ZipEntry> entries = entries_of(spec);
  for (ZipEntry& entry : entries) {
    if (entry.name != "OEBPS/content.opf") continue;
    entry.data.replace(entry.data.find("<dc:title>T</dc:title>"), 22,
                       "<dc:title>Live &lt;Manual&gt; &#x2014; <![CDATA[<x> & y]]></dc:title>");
    entry.data.replace(entry.data.find("<dc:creator>A</dc:creator>"), 26,
                       "<dc:creator>Live Systems &lt;list@example.org&gt;</dc:creator>");
  }
  auto book = test::read_test_book(entries, GetParam());
  ASSERT_TRUE(book.has_value());
  const pilvar::emit::EmitBody body = emit_body(*book, "file-name", options, 0, core::Lang::En);
  EXPECT_EQ(body.name, "Live <Manual> \u2014 <x> & y");
  EXPECT_TRUE(body.buf.markup.starts_with("#set document(author: \"Live Systems <list@example.org>\")"))
      << body.buf.markup;
  EXPECT_NE(body.buf.markup.find("pvr-toc-mark(1, \"Intro <one> &amp; more\")"), std::string::npos)
      << body.buf.markup;
  // The quotes around q gain a backslash because the label is a string in the markup; < and &
  // stand there unchanged.
  EXPECT_NE(body.buf.markup.find("pvr-toc-mark(1, \"Raw <b> & \\\"q\\\" \u00E9\")"), std::string::npos)
      << body.buf.markup;
}

// Warnings do not follow the text: the control characters stand before the picture, but their
// warning comes last.
TEST_P(BookSuite, WarningsComeInOrder) {
  BookSpec spec{chapter_items(1), spine_of(1), "", {}, R"(<meta property="rendition:layout">pre-paginated</meta>)"};
  // The first of the three characters is the byte that also opens a heading placeholder; it is
  // counted with the others.
  spec.files = {{"c1.xhtml", chapter("<p>a\x01\x02\x03<img src=\"x.png\"/></p>")}};
  const Emitted out = emit(spec);
  EXPECT_TRUE(out.book.fixed_layout);
  EXPECT_EQ(
      test::warning_lines(out.body.warnings),
      (std::vector<std::string>{"missing_image.not_found x.png", "ebook_fixed_layout", "control_chars_removed 3"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, BookSuite, ::testing::Values(BookForm::Archive, BookForm::Folder),
                         [](const ::testing::TestParamInfo<BookForm>& info) {
                           return std::string(test::form_name(info.param));
                         });

}  // namespace emit_test
}  // namespace pilvar::emit::formats::epub::emit
