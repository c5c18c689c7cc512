/*
 * Checks what the hooks of a BookHost answer for links, anchors, images, headings and contents
 * marks. The fixture builds one in-memory book and one BookState, and a test then asks for hosts
 * on the chapters it needs. These hosts share the state, so labels, files, warnings, counters and
 * events left by one are met by the next. The tests read most results back from that state, not
 * just from the return values. Links and failing images are tables of cases, each run on a fresh
 * fixture.
 */
#include "pilvar/emit/formats/epub/host.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/epub_book.hpp"

namespace pilvar::emit::formats::epub::host {
namespace host_test {

using html::BookLink;
using html::ImageFailure;
using html::ImageRef;
using html::NoLink;
using html::TocMark;
using state::BookState;
using state::Event;

// Joins three bytes into a 24-bit number and cuts it into four 6-bit indexes into the alphabet.
// The single byte 0x4D gives n = 0x4D0000, the indexes 19 and 16, and so "TQ==".
std::string base64_of(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    // The last group may be short; the bytes it lacks stay zero in n and are not read.
    if (i + 1 < bytes.size()) n |= std::uint32_t{bytes[i + 1]} << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // A group of one byte ends in two '=' and a group of two bytes in one, so the length stays a
    // multiple of four.
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Five chapters; the second has the element ids "x" and "y" and its body
// the id "top".
class BookHostTest : public ::testing::Test {
 protected:
  // Chapters and images go into the book before the state is built from it. The position of a
  // chapter in this list is the number used by hooks_in, by the label names and by state_->linked.
  BookHostTest() {
    for (const char* href :
         {"OEBPS/c0.xhtml", "OEBPS/c1.xhtml", "OEBPS/sub/c2.xhtml", "OEBPS/c3.xhtml", "OEBPS/c4.xhtml"}) {
      book_.chapters.push_back(read::Chapter{href, {}, 0, 0, true});
    }
    book_.images.emplace("OEBPS/img/pic.png", std::make_shared<const std::vector<std::uint8_t>>(test::grey_png(4, 3)));
    // Two bytes that are in the book but are no picture, so a test can tell an unreadable image
    // from a missing one.
    book_.images.emplace("OEBPS/img/junk.png",
                         std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'n', 'o'}));
    // Document 0 gives labels that start with "epub-". The inner lists run parallel to the
    // chapters, so there have to be five of them.
    state_ = std::make_unique<BookState>(book_, labels::Labels::make(0, {{}, {"x", "y"}, {}, {}, {}}));
    // The blanks around "top" are deliberate: the link "c1.xhtml#top" must still find the id.
    state_->root_ids[1] = {"", " top "};
  }

  // The hooks of a new host on chapter `chapter`; every host lives to the
  // end of the test.
  html::BookHooks& hooks_in(std::size_t chapter) {
    // The chapter is a field of the shared state and must be set before the host is built. Asking
    // for a host on another chapter moves it for the whole state, so the tests take new hooks when
    // they change chapter.
    state_->current = chapter;
    // The hosts are held by pointer, so a growing vector does not move them and hook references
    // returned earlier stay valid.
    hosts_.push_back(std::make_unique<BookHost>(*state_));
    return *hosts_.back()->book();
  }

  // Members are destroyed in reverse order: first the hosts, then the state they were built on,
  // then the book. Keep this order when adding fields.
  read::Book book_;
  std::unique_ptr<BookState> state_;
  std::vector<std::unique_ptr<BookHost>> hosts_;
};

// Called directly, the host gives no image even for a data address and leaves a heading depth as
// it is. Pictures of a book go through the hooks of book(), which hooks_in dereferences and which
// therefore must not be null.
TEST_F(BookHostTest, IsTheHostOfBookMode) {
  BookHost host(*state_);
  EXPECT_EQ(host.image("data:image/png;base64,AAAA"), std::nullopt);
  EXPECT_EQ(host.heading_depth(4), 4);
  EXPECT_NE(host.book(), nullptr);
}

// One address as written in the first chapter, with the link it must become and the traces it must
// leave in the state.
struct LinkCase {
  // Becomes part of the test's name, so it must be unique in its table and made of letters, digits
  // and underscores.
  const char* name;
  std::string href;
  BookLink expected;
  std::vector<std::string> linked;  // what the second chapter's list holds afterwards
  // The target the links-shown-as-text warning names, when the link is
  // refused.
  std::optional<std::string> refused = std::nullopt;
};

class LinkTest : public BookHostTest, public ::testing::WithParamInterface<LinkCase> {};

// The result of make is dereferenced unchecked, so pass only names that are valid labels.
svo::Label label(std::string_view name) { return *svo::Label::make(name); }

TEST_P(LinkTest, Resolves) {
  // The link is asked for from chapter 0, so relative addresses start in the folder "OEBPS".
  const BookLink got = hooks_in(0).link(GetParam().href);
  EXPECT_EQ(got, GetParam().expected);
  std::vector<std::string> linked;
  for (const svo::Label& l : state_->linked[1]) linked.push_back(l.name());
  EXPECT_EQ(linked, GetParam().linked);
  std::vector<core::Warning::LinksShownAsText> refused;
  // Warnings of other kinds are passed over here; just the refused links are collected.
  for (const core::Warning& w : state_->warnings) {
    if (const auto* r = std::get_if<core::Warning::LinksShownAsText>(&w.kind())) refused.push_back(*r);
  }
  // This has to be an ASSERT, because refused[0] is read below.
  ASSERT_EQ(refused.size(), GetParam().refused ? 1u : 0u);
  if (GetParam().refused) {
    EXPECT_EQ(refused[0].count, 1u);
    EXPECT_EQ(refused[0].link, *GetParam().refused);
  }
}

// A known id gives the element's label and an entry in the list of its chapter, while a body id
// gives the chapter's own label and no entry. An unknown fragment is dropped silently; "#x" is
// one, since chapter 0 has no such id. A refused address is dropped with a warning that quotes it
// as written. Schemes match in either case, but the address keeps its spelling.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkTest,
    ::testing::Values(LinkCase{"chapter", "c1.xhtml", label("epub-1"), {}},
                      LinkCase{"chapter_other_case", "C1.XHTML", label("epub-1"), {}},
                      LinkCase{"relative_folder", "sub/c2.xhtml", label("epub-2"), {}},
                      LinkCase{"element", "c1.xhtml#y", label("epub-1-y"), {"epub-1-y"}},
                      LinkCase{"body_id", "c1.xhtml#top", label("epub-1"), {}},
                      LinkCase{"unknown_fragment", "c1.xhtml#nothing", NoLink{}, {}},
                      LinkCase{"own_chapter_fragment", "#x", NoLink{}, {}},
                      LinkCase{"not_a_chapter", "img/pic.png", NoLink{}, {}, "img/pic.png"},
                      LinkCase{"web", "https://example.org/a", std::string("https://example.org/a"), {}},
                      LinkCase{"web_upper_case", "HTTP://Example.org", std::string("HTTP://Example.org"), {}},
                      LinkCase{"mail", "mailto:someone@example.org", std::string("mailto:someone@example.org"), {}},
                      LinkCase{"telephone", "TEL:+123", std::string("TEL:+123"), {}},
                      LinkCase{"script", "javascript:alert(1)", NoLink{}, {}, "javascript:alert(1)"},
                      LinkCase{"script_mixed_case", "JaVaScRiPt:x", NoLink{}, {}, "JaVaScRiPt:x"},
                      LinkCase{"file", "file:///etc/passwd", NoLink{}, {}, "file:///etc/passwd"},
                      LinkCase{"data", "data:text/html,hi", NoLink{}, {}, "data:text/html,hi"},
                      LinkCase{"unknown_scheme", "foo:bar", NoLink{}, {}, "foo:bar"},
                      LinkCase{"address_with_a_blank", "https://a.org/a b", NoLink{}, {}, "https://a.org/a b"},
                      LinkCase{"above_the_root", "../../../x.xhtml", NoLink{}, {}, "../../../x.xhtml"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The list belongs to the chapter linked to, here 1, and not to chapter 3 where the links stand.
// Two links to one element leave two entries.
TEST_F(BookHostTest, LinksRecordEveryUseOfAnElementLabel) {
  html::BookHooks& hooks = hooks_in(3);
  (void)hooks.link("c1.xhtml#x");
  (void)hooks.link("c1.xhtml#x");
  ASSERT_EQ(state_->linked[1].size(), 2U);
  EXPECT_EQ(state_->linked[1][1].name(), "epub-1-x");
}

// An id yields its label on the first call and nothing later, so a label is not set twice. Asking
// for "y" from chapter 0 finds nothing and does not use it up: chapter 1 still gets it.
TEST_F(BookHostTest, AnchorsGiveEachLabelOnce) {
  html::BookHooks& hooks = hooks_in(1);
  EXPECT_EQ(hooks.anchor("x"), label("epub-1-x"));
  EXPECT_EQ(hooks.anchor("x"), std::nullopt);
  EXPECT_EQ(hooks.anchor("nothing"), std::nullopt);
  EXPECT_EQ(hooks_in(0).anchor("y"), std::nullopt);
  EXPECT_EQ(hooks_in(1).anchor("y"), label("epub-1-y"));
}

TEST_F(BookHostTest, SameImageIsRegisteredOnce) {
  html::BookHooks& hooks = hooks_in(0);
  const auto first = hooks.image("img/pic.png");
  ASSERT_TRUE(first.has_value());
  // The number in the path counts registered files from 0, and the size is the 4 by 3 of the
  // picture's own data.
  EXPECT_EQ(*first, (ImageRef{"/inputs/0.png", {{4, 3}}}));
  // From "OEBPS/sub" this address leads to the same file once its fragment is cut, so nothing new
  // is registered.
  EXPECT_EQ(hooks_in(2).image("../img/pic.png#frag").value(), *first);
  EXPECT_EQ(state_->files.files().size(), 1U);
  // Found ignoring case, the image is registered under the path asked for.
  EXPECT_EQ(hooks_in(3).image("IMG/PIC.PNG").value(), (ImageRef{"/inputs/1.png", {{4, 3}}}));
  EXPECT_EQ(hooks_in(4).image("img/PIC.png").value(), (ImageRef{"/inputs/2.png", {{4, 3}}}));
  EXPECT_TRUE(state_->warnings.empty());
}

// A failing address with both reports of it: the error returned to the caller and the line left in
// the warnings.
struct ImageCase {
  const char* name;
  std::string address;
  ImageFailure failure;
  std::string warning;
};

class ImageFailTest : public BookHostTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageFailTest, FailsWithOneWarningPerUse) {
  // The second round shows that a failure is not remembered as settled: it fails alike and warns
  // again.
  for (int use = 0; use < 2; ++use) {
    const auto got = hooks_in(0).image(GetParam().address);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), GetParam().failure);
  }
  EXPECT_EQ(test::warning_lines(state_->warnings), (std::vector<std::string>{GetParam().warning, GetParam().warning}));
  EXPECT_TRUE(state_->files.files().empty());
}

// A web address has a failure of its own, while another scheme such as ftp counts as not found. A
// data address without a comma or without base64 is malformed; one with unreadable base64 is
// unsupported, like the junk file.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageFailTest,
    ::testing::Values(
        ImageCase{"missing", "img/gone.png", ImageFailure::NotFound, "missing_image.not_found img/gone.png"},
        ImageCase{"web", "http://example.org/a.png", ImageFailure::Remote,
                  "remote_image_skipped http://example.org/a.png"},
        ImageCase{"other_scheme", "ftp://example.org/a.png", ImageFailure::NotFound,
                  "missing_image.not_found ftp://example.org/a.png"},
        ImageCase{"above_the_root", "../../a.png", ImageFailure::NotFound, "missing_image.not_found ../../a.png"},
        ImageCase{"data_without_base64", "data:image/png,abc", ImageFailure::BadDataUri,
                  "missing_image.bad_data_uri data:image/png,abc"},
        ImageCase{"data_without_comma", "data:image/png;base64", ImageFailure::BadDataUri,
                  "missing_image.bad_data_uri data:image/png;base64"},
        ImageCase{"data_not_base64", "data:image/png;base64,@@@", ImageFailure::Unsupported,
                  "missing_image.unsupported data:image/png;base64,@@@"},
        ImageCase{"not_an_image", "img/junk.png", ImageFailure::Unsupported, "missing_image.unsupported img/junk.png"}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

TEST_F(BookHostTest, DataImagesAreKeyedByTheirAddress) {
  // The upper-case "DATA" and "BASE64" show that these words match in either case.
  const std::string address = "DATA:image/png;BASE64," + base64_of(test::grey_png(2, 5));
  const auto first = hooks_in(0).image(address);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->px, (std::pair<std::uint32_t, std::uint32_t>(2, 5)));
  // A data address does not depend on a folder, so another chapter gets the same file.
  EXPECT_EQ(hooks_in(4).image(address).value(), *first);
  EXPECT_EQ(state_->files.files().size(), 1U);
}

// A key is "svg:", the chapter and a running number that does not start again with a new chapter:
// 3:1, 3:2, then 4:3. Equal markup is registered anew for each use.
TEST_F(BookHostTest, InlineSvgKeysCountOverTheWholeBook) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
  const auto a = hooks_in(3).svg(svg);
  const auto b = hooks_in(3).svg(svg);
  const auto c = hooks_in(4).svg(svg);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->px, std::nullopt);
  // Registering again under a key gives the path first registered under it.
  const auto none = std::make_shared<const std::vector<std::uint8_t>>();
  EXPECT_EQ(state_->files.register_file("svg:3:1", none, "svg"), a->path);
  EXPECT_EQ(state_->files.register_file("svg:3:2", none, "svg"), b->path);
  EXPECT_EQ(state_->files.register_file("svg:4:3", none, "svg"), c->path);
  // A wrong key above would have added a file, so the count of three confirms the keys as well.
  EXPECT_EQ(state_->files.files().size(), 3U);

  EXPECT_EQ(hooks_in(4).svg("<svg"), std::nullopt);
  // The broken drawing gets no file, yet it takes a number, so the count is 4.
  EXPECT_EQ(state_->svg_count, 4U);
  EXPECT_EQ(test::warning_lines(state_->warnings), (std::vector<std::string>{"missing_image.unsupported <svg>"}));
}

// Numbers run from 0 in the order of the calls, whatever the level. Without contents marks, levels
// 1 and 2 are bookmarked and 3 and 6 are not; with marks, even level 1 is not.
TEST_F(BookHostTest, HeadingsAreNumberedAndBookmarkedWithoutToc) {
  html::BookHooks& hooks = hooks_in(0);
  std::vector<std::pair<std::uint32_t, bool>> got;
  for (std::uint8_t level : {1, 2, 3, 6}) {
    const html::BookHeading heading = hooks.heading(level);
    got.emplace_back(heading.number, heading.bookmarked);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, bool>>{{0, true}, {1, true}, {2, false}, {3, false}}));
  EXPECT_EQ(state_->events,
            (std::vector<Event>{
                {Event::Heading{1, 0}}, {Event::Heading{2, 1}}, {Event::Heading{3, 2}}, {Event::Heading{6, 3}}}));
  state_->has_toc_marks = true;
  EXPECT_FALSE(hooks.heading(1).bookmarked);
}

// The first call gives 999,999 and moves the count to 1,000,000. From there the count stands still
// and the last number is given again, so numbers are no longer unique.
TEST_F(BookHostTest, HeadingNumbersStopBelowAMillion) {
  state_->heading_count = 999'999;
  html::BookHooks& hooks = hooks_in(0);
  EXPECT_EQ(hooks.heading(1).number, 999'999U);
  EXPECT_EQ(state_->heading_count, 1'000'000U);
  EXPECT_EQ(hooks.heading(1).number, 999'999U);
  EXPECT_EQ(state_->heading_count, 1'000'000U);
}

TEST_F(BookHostTest, MarksAreHandedOutOnce) {
  // An entry without a fragment becomes a mark of the chapter, one with a fragment a mark of that
  // id. The 2 passed here comes back in both marks.
  state_->place_marks({toc::TocEntry{"Start", {}, paths::LocalRef{"OEBPS/c1.xhtml", std::nullopt}},
                       toc::TocEntry{"X", {}, paths::LocalRef{"OEBPS/c1.xhtml", "x"}}},
                      2);
  html::BookHooks& hooks = hooks_in(1);
  EXPECT_EQ(hooks.chapter_marks(), (std::vector<TocMark>{{"Start", 2}}));
  EXPECT_EQ(hooks.chapter_marks(), std::vector<TocMark>{});
  // Asking from the wrong chapter gives nothing and leaves the mark in place for chapter 1.
  EXPECT_EQ(hooks_in(0).toc_marks("x"), std::vector<TocMark>{});
  EXPECT_EQ(hooks_in(1).toc_marks("x"), (std::vector<TocMark>{{"X", 2}}));
  EXPECT_EQ(hooks_in(1).toc_marks("x"), std::vector<TocMark>{});

  const std::vector<TocMark> written{{"a", 4}, {"b", 5}};
  // Reports marks that were never placed: one event per mark, in order, holding the number and not
  // the title.
  hooks.marks_written(written);
  EXPECT_EQ(state_->events, (std::vector<Event>{{Event::Mark{4}}, {Event::Mark{5}}}));
}

}  // namespace host_test
}  // namespace pilvar::emit::formats::epub::host
