/*
 * Builds small books in memory as lists of named entries and checks what the EPUB reader makes of
 * them, from single steps up to a whole book. The first tests take one step each: the DRM
 * decision, text decoding, the media type and the choice of the nav item. The later ones mostly
 * start from base_book, change a detail and compare chapters, table of contents, images and notes.
 * Whole-book tests run once per BookForm, so an archive and a folder must give the same results.
 */
#include "pilvar/emit/formats/epub/read.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pilvar/emit/formats/epub/drm.hpp"
#include "pilvar/emit/formats/zipread/zip_book.hpp"
#include "support/epub_book.hpp"

namespace pilvar::emit::formats::epub {
namespace read_test {

using Kind = FormatError::Kind;

using test::open_archive;

// Writes one EncryptedData element per string. An empty string gives an element without an
// EncryptionMethod, while an empty vector gives a root with no elements: encryption({""}) is
// expected to count as DRM, encryption({}) to pass.
std::string encryption(const std::vector<std::string>& algorithms) {
  std::string text =
      "<?xml version=\"1.0\"?><encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
      "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">";
  for (const std::string& algorithm : algorithms) {
    text += "<enc:EncryptedData>";
    // The attribute value carries a space on both sides, so the font-only case passes only if the
    // check trims it before comparing algorithm names.
    if (!algorithm.empty()) text += "<enc:EncryptionMethod Algorithm=\" " + algorithm + " \"/>";
    // The reference is the same font in each element, so cases differ by algorithm alone; an AES
    // entry is DRM here even though it points at a font file.
    text += "<enc:CipherData><enc:CipherReference URI=\"OEBPS/font.otf\"/></enc:CipherData></enc:EncryptedData>";
  }
  return text + "</encryption>";
}

constexpr const char* kIdpf = "http://www.idpf.org/2008/embedding";
constexpr const char* kAes = "http://www.w3.org/2001/04/xmlenc#aes128-cbc";

// An absent expected kind means that the check lets the book through.
struct DrmCase {
  const char* name;
  std::vector<test::ZipEntry> entries;
  std::optional<Kind> expected;
};

class DrmTest : public ::testing::TestWithParam<DrmCase> {};

TEST_P(DrmTest, Decides) {
  zipread::ZipBook book = open_archive(GetParam().entries);
  const std::optional<FormatError> error = drm::check(book);
  // Presence is compared first, since the kinds below can be read only when both optionals hold a
  // value.
  ASSERT_EQ(error.has_value(), GetParam().expected.has_value()) << (error ? error->fmt() : "passed");
  if (error) {
    EXPECT_EQ(error->kind(), *GetParam().expected);
  }
}

// One AES entry is enough for DRM even beside a font one. An entry without a method and a file
// that is not well-formed XML count as DRM too, so what cannot be judged is refused. RIGHTS.XML is
// found although its name is in upper case.
INSTANTIATE_TEST_SUITE_P(
    Books, DrmTest,
    ::testing::Values(DrmCase{"plain", {{"mimetype", "application/epub+zip"}}, std::nullopt},
                      DrmCase{"rights_file_any_case", {{"META-INF/RIGHTS.XML", "<rights/>"}}, Kind::EbookDrm},
                      DrmCase{"font_obfuscation_only",
                              {{"META-INF/encryption.xml", encryption({kIdpf, "http://ns.adobe.com/pdf/enc#RC"})}},
                              std::nullopt},
                      DrmCase{
                          "one_aes_entry", {{"META-INF/encryption.xml", encryption({kIdpf, kAes})}}, Kind::EbookDrm},
                      DrmCase{"no_method", {{"META-INF/encryption.xml", encryption({""})}}, Kind::EbookDrm},
                      DrmCase{"empty_encryption_file", {{"META-INF/encryption.xml", encryption({})}}, std::nullopt},
                      DrmCase{"not_well_formed", {{"META-INF/encryption.xml", "<encryption>"}}, Kind::EbookDrm}),
    [](const ::testing::TestParamInfo<DrmCase>& info) { return std::string(info.param.name); });

struct DecodeCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::string expected;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, Decodes) { EXPECT_EQ(read::decode_text(GetParam().bytes), GetParam().expected); }

// Bytes are read as UTF-8 unless a UTF-16 byte order mark comes first, and a mark leaves no
// character behind. In utf16be_pair, D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// which is F0 9F 98 80 in UTF-8. A last byte without its partner is dropped, whereas a lone
// surrogate becomes U+FFFD. One literal is split before "b" because the hex escape would otherwise
// take that letter as a further digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeTest,
    ::testing::Values(DecodeCase{"plain", {'a', 0xC3, 0xA9}, "a\xC3\xA9"},
                      DecodeCase{"utf8_mark", {0xEF, 0xBB, 0xBF, 'a', 0xFF}, "a\xEF\xBF\xBD"},
                      DecodeCase{"utf16le_odd_byte", {0xFF, 0xFE, 'a', 0, 0xE9, 0, 'x'}, "a\xC3\xA9"},
                      DecodeCase{"utf16be_pair", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
                      DecodeCase{"utf16le_lone_surrogate",
                                 {0xFF, 0xFE, 0x00, 0xDC, 'b', 0},
                                 "\xEF\xBF\xBD"
                                 "b"},
                      DecodeCase{"lone_mark_byte", {0xFF}, "\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(ReadTextTest, DecodesAndPassesErrorsOn) {
  // The explicit length 4 keeps the zero bytes; built from the literal alone, the string would end
  // after "h".
  zipread::ZipBook book = open_archive({{"a.xhtml", "\xFF\xFE" + std::string("h\0i\0", 4)}});
  auto text = read::read_text(book, "a.xhtml");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "hi");
  // An absent entry has to show up as an error, not as empty text.
  auto missing = read::read_text(book, "b.xhtml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), Kind::ZipMissing);
}

// The value is cut at the semicolon, trimmed and lower-cased, so that callers can compare against
// a single spelling.
TEST(MediaTypeTest, TakesTheEssence) {
  EXPECT_EQ(read::media_type_of(" Application/XHTML+xml ; charset=utf-8"), "application/xhtml+xml");
  EXPECT_EQ(read::media_type_of("TEXT/HTML"), "text/html");
  EXPECT_EQ(read::media_type_of(""), "");
}

// Properties are compared as whole tokens, so "navx" does not match, and the token may stand
// anywhere in an item's list. Both b and c qualify, and the earlier one wins.
TEST(NavItemTest, FirstItemWithTheToken) {
  const std::vector<package::Item> items{
      {"a", "a.xhtml", "", {"navx"}}, {"b", "b.xhtml", "", {"svg", "nav"}}, {"c", "c.xhtml", "", {"nav"}}};
  ASSERT_NE(read::nav_item(items), nullptr);
  EXPECT_EQ(read::nav_item(items)->id, "b");
  EXPECT_EQ(read::nav_item({}), nullptr);
}

}  // namespace read_test
}  // namespace pilvar::emit::formats::epub

namespace pilvar::emit::formats::epub {
namespace read_test {

using test::book_container;
using test::book_package;
using test::BookForm;
using test::chapter;
using test::nav_document;
using test::read_test_book;

// The items differ in how they show their type: c1 has a parameter after it, c2 has no type and
// only an upper-case extension, c3 is plain HTML in upper case. The text file must not become a
// chapter, and "gone" names an image that base_book does not contain.
constexpr std::string_view kItems =
    R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)"
    R"(<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)"
    R"(<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml; charset=utf-8"/>)"
    R"(<item id="c2" href="c2.XHTML"/>)"
    R"(<item id="c3" href="c3.xhtml" media-type="TEXT/HTML"/>)"
    R"(<item id="t" href="t.txt" media-type="text/plain"/>)"
    R"(<item id="img" href="img/a.png" media-type="image/png"/>)"
    R"(<item id="gone" href="img/gone.png" media-type="image/png"/>)";

// An empty nav_list gives a nav document without entries, which sends the reader to the NCX; the
// label "From NCX" then shows which source was used. The mimetype entry has to stay first, because
// a test below removes it by position. c3.xhtml leaves p and br open, so it can be read only as
// HTML, and img/b.PNG is in the book but not in the manifest.
std::vector<test::ZipEntry> base_book(std::string_view spine, std::string_view nav_list) {
  return {
      {"mimetype", "application/epub+zip\n"},
      {"META-INF/container.xml", book_container()},
      {"OEBPS/content.opf", book_package(kItems, spine)},
      {"OEBPS/nav.xhtml", nav_document(nav_list)},
      {"OEBPS/toc.ncx",
       "<ncx><navMap><navPoint><navLabel><text>From NCX</text></navLabel><content src=\"c1.xhtml\"/></navPoint>"
       "</navMap></ncx>"},
      {"OEBPS/c1.xhtml", chapter("<p>one</p>")},
      {"OEBPS/c2.XHTML", chapter("<p>two two</p>")},
      {"OEBPS/c3.xhtml", "<html><body><p>three<br></body></html>"},
      {"OEBPS/t.txt", "text"},
      {"OEBPS/img/a.png", "png"},
      {"OEBPS/img/b.PNG", "forgotten"},
  };
}

// The non-linear c3 stands before c1 here, so the tests can see it move behind the linear
// chapters.
constexpr std::string_view kSpine =
    R"(<itemref idref="nav" linear="no"/><itemref idref="c3" linear="no"/><itemref idref="c1"/>)"
    R"(<itemref idref="t"/><itemref idref="c2"/>)";

// The base book with an encryption file.
std::vector<test::ZipEntry> with_encryption(std::string text) {
  // One chapter in the spine is enough for the reading to succeed once the DRM check lets the book
  // through.
  std::vector<test::ZipEntry> entries = base_book(R"(<itemref idref="c1"/>)", "");
  entries.push_back({"META-INF/encryption.xml", std::move(text)});
  return entries;
}

class ReadBookTest : public ::testing::TestWithParam<BookForm> {};

TEST_P(ReadBookTest, ReadsChaptersTocImagesAndNotes) {
  auto book = read_test_book(base_book(kSpine, "<li><a href=\"c2.XHTML#x\">Two</a></li>"), GetParam());
  ASSERT_TRUE(book.has_value()) << book.error().fmt();
  std::vector<std::string> hrefs;
  // The star marks a non-linear chapter, so order and flag are compared in one list.
  for (const read::Chapter& c : book->chapters) hrefs.push_back(c.href + (c.linear ? "" : "*"));
  // The non-linear nav document is left out altogether, while the non-linear c3 is kept and goes
  // last. The text file is skipped without a note.
  EXPECT_EQ(hrefs, (std::vector<std::string>{"OEBPS/c1.xhtml", "OEBPS/c2.XHTML", "OEBPS/c3.xhtml*"}));
  // The markup does not count: "two two" is 3 + 1 + 3 = 7.
  EXPECT_EQ(book->chapters[1].text_len, 7U);
  ASSERT_EQ(book->toc.size(), 1U);
  // The nav list has an entry, so the NCX, also present, is not used.
  EXPECT_EQ(book->toc[0].label, "Two");
  EXPECT_EQ(book->notes, (std::vector<FormatNote>{FormatNote{FormatNote::ChapterAsHtml{"OEBPS/c3.xhtml"}}}));
  std::vector<std::string> images;
  for (const auto& [path, bytes] : book->images) images.push_back(path);
  // The image absent from the manifest is still collected, and the one that has no file is left
  // out without an error or a note.
  EXPECT_EQ(images, (std::vector<std::string>{"OEBPS/img/a.png", "OEBPS/img/b.PNG"}));
  EXPECT_EQ(book->title, "T");
  EXPECT_EQ(book->author, "A");
}

// Listed without linear="no", the nav document becomes a chapter like c1, which makes two, while
// its empty list still leaves the table to the NCX.
TEST_P(ReadBookTest, EmptyNavListFallsBackToNcxAndLinearNavIsAChapter) {
  std::vector<test::ZipEntry> entries = base_book(R"(<itemref idref="nav"/><itemref idref="c1"/>)", "");
  entries.erase(entries.begin());  // no mimetype file
  auto book = read_test_book(entries, GetParam());
  ASSERT_TRUE(book.has_value()) << book.error().fmt();
  EXPECT_EQ(book->chapters.size(), 2U);
  ASSERT_EQ(book->toc.size(), 1U);
  EXPECT_EQ(book->toc[0].label, "From NCX");
  EXPECT_EQ(book->notes, (std::vector<FormatNote>{FormatNote{FormatNote::Mimetype{}}}));
}

TEST_P(ReadBookTest, MissingNavDocumentFallsBackToNcx) {
  std::vector<test::ZipEntry> entries = base_book(R"(<itemref idref="c1"/>)", "<li><a href=\"c1.xhtml\">Nav</a></li>");
  // The manifest still lists the nav item, so this covers an item whose file is absent. The
  // fallback leaves no note.
  std::erase_if(entries, [](const test::ZipEntry& e) { return e.name == "OEBPS/nav.xhtml"; });
  auto book = read_test_book(entries, GetParam());
  ASSERT_TRUE(book.has_value()) << book.error().fmt();
  ASSERT_EQ(book->toc.size(), 1U);
  EXPECT_EQ(book->toc[0].label, "From NCX");
  EXPECT_TRUE(book->notes.empty());
}

// Past the per-entry cap an image is left out, while a chapter fails the
// reading.
TEST_P(ReadBookTest, OversizedImageIsLeftOutButOversizedChapterFails) {
  test::BookLimits limits = test::BookLimits::standard();
  // 4096 bytes lie below the 5000 of the large string but leave room for the small entries, so
  // only the replaced entry goes over the cap.
  limits.max_entry = 4096;
  const std::string large(5000, 'x');

  std::vector<test::ZipEntry> entries = base_book(R"(<itemref idref="c1"/>)", "");
  for (test::ZipEntry& entry : entries) {
    if (entry.name == "OEBPS/img/a.png") entry.data = large;
  }
  auto book = read_test_book(entries, GetParam(), limits);
  ASSERT_TRUE(book.has_value()) << book.error().fmt();
  EXPECT_FALSE(book->images.contains("OEBPS/img/a.png"));
  EXPECT_TRUE(book->images.contains("OEBPS/img/b.PNG"));

  // The oversized image is still in the list, so the error detail must name the chapter to show
  // which of the two stopped the reading.
  for (test::ZipEntry& entry : entries) {
    if (entry.name == "OEBPS/c1.xhtml") entry.data = chapter("<p>" + large + "</p>");
  }
  auto failed = read_test_book(entries, GetParam(), limits);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), Kind::ZipEntryTooLarge);
  EXPECT_EQ(failed.error().detail(), "OEBPS/c1.xhtml");
}

// A long page split by the manifest into one item per section is read once,
// at the place of its first item.
TEST_P(ReadBookTest, FileOfSeveralFragmentItemsIsOneChapter) {
  // The spine visits c1.xhtml#a, c1.xhtml, c2.xhtml and c1.xhtml#b. With the fragments cut off,
  // the first, second and fourth are one file, which leaves c1 and then c2.
  constexpr std::string_view kFragmentItems =
      R"(<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="c1a" href="c1.xhtml#a" media-type="application/xhtml+xml"/>)"
      R"(<item id="c2" href="c2.xhtml" media-type="application/xhtml+xml"/>)"
      R"(<item id="c1b" href="c1.xhtml#b" media-type="application/xhtml+xml"/>)";
  const std::vector<test::ZipEntry> entries = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", book_container()},
      {"OEBPS/content.opf",
       book_package(kFragmentItems, R"(<itemref idref="c1a"/><itemref idref="c1"/><itemref idref="c2"/>)"
                                    R"(<itemref idref="c1b"/>)")},
      {"OEBPS/c1.xhtml", chapter(R"(<h1 id="a">A</h1><p>one</p><h1 id="b">B</h1>)")},
      {"OEBPS/c2.xhtml", chapter("<p>two</p>")},
  };
  auto book = read_test_book(entries, GetParam());
  ASSERT_TRUE(book.has_value()) << book.error().fmt();
  std::vector<std::string> hrefs;
  for (const read::Chapter& c : book->chapters) hrefs.push_back(c.href);
  EXPECT_EQ(hrefs, (std::vector<std::string>{"OEBPS/c1.xhtml", "OEBPS/c2.xhtml"}));
}

TEST_P(ReadBookTest, FontObfuscationAloneIsRead) {
  auto book = read_test_book(with_encryption(encryption({kIdpf, kIdpf})), GetParam());
  ASSERT_TRUE(book.has_value()) << book.error().fmt();
  EXPECT_EQ(book->chapters.size(), 1U);
}

// The form name becomes the suffix of the test name, which must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Forms, ReadBookTest, ::testing::Values(BookForm::Archive, BookForm::Folder),
                         [](const ::testing::TestParamInfo<BookForm>& info) {
                           return std::string(test::form_name(info.param));
                         });

// The expected text is the whole formatted error, so a change of wording or of the named path
// breaks these cases.
struct FailCase {
  const char* name;
  std::vector<test::ZipEntry> entries;
  std::string expected;
};

class ReadBookFailTest : public ::testing::TestWithParam<std::tuple<FailCase, BookForm>> {};

TEST_P(ReadBookFailTest, Fails) {
  const auto& [failure, form] = GetParam();
  auto book = read_test_book(failure.entries, form);
  ASSERT_FALSE(book.has_value());
  EXPECT_EQ(book.error().fmt(), failure.expected);
}

// Five books in two forms make ten tests. The "rights" book has no container file and yet fails
// with "ebook.drm", so the DRM check has to run before the container is looked for. In
// "no_chapters" the spine holds just an image and a text file, neither of which counts as a
// chapter.
INSTANTIATE_TEST_SUITE_P(
    Books, ReadBookFailTest,
    ::testing::Combine(
        ::testing::Values(FailCase{"no_container",
                                   {{"mimetype", "application/epub+zip"}},
                                   "ebook.damaged: META-INF/container.xml is missing"},
                          FailCase{"no_chapters",
                                   {{"META-INF/container.xml", book_container()},
                                    {"OEBPS/content.opf",
                                     book_package(kItems, R"(<itemref idref="img"/><itemref idref="t"/>)")}},
                                   "ebook.damaged: OEBPS/content.opf: no chapters"},
                          FailCase{"rights", {{"META-INF/rights.xml", "<r/>"}}, "ebook.drm"},
                          FailCase{"aes_encryption", with_encryption(encryption({kIdpf, kAes})), "ebook.drm"},
                          FailCase{"encryption_not_xml", with_encryption("<encryption"), "ebook.drm"}),
        ::testing::Values(BookForm::Archive, BookForm::Folder)),
    [](const ::testing::TestParamInfo<std::tuple<FailCase, BookForm>>& info) {
      // Joining both names keeps the ten test names distinct, as the same book occurs once per
      // form.
      return std::string(std::get<0>(info.param).name) + "_" + std::string(test::form_name(std::get<1>(info.param)));
    });

}  // namespace read_test
}  // namespace pilvar::emit::formats::epub
