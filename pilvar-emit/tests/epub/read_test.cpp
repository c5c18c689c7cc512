#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pilvar/emit/formats/epub/drm.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/zipread/zip_book.hpp"
#include "support/zip_archive.hpp"

namespace pilvar::emit::formats::epub {
namespace {

using Kind = FormatError::Kind;

zipread::ZipBook open_book(const std::vector<test::ZipEntry>& entries) {
  auto book = zipread::ZipBook::open(std::make_shared<const std::vector<std::uint8_t>>(test::make_zip(entries)));
  if (!book) throw std::runtime_error(book.error().fmt());
  return std::move(book).value();
}

std::string encryption(const std::vector<std::string>& algorithms) {
  std::string text =
      "<?xml version=\"1.0\"?><encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
      "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">";
  for (const std::string& algorithm : algorithms) {
    text += "<enc:EncryptedData>";
    if (!algorithm.empty()) text += "<enc:EncryptionMethod Algorithm=\" " + algorithm + " \"/>";
    text += "<enc:CipherData><enc:CipherReference URI=\"OEBPS/font.otf\"/></enc:CipherData></enc:EncryptedData>";
  }
  return text + "</encryption>";
}

constexpr const char* kIdpf = "http://www.idpf.org/2008/embedding";
constexpr const char* kAes = "http://www.w3.org/2001/04/xmlenc#aes128-cbc";

struct DrmCase {
  const char* name;
  std::vector<test::ZipEntry> entries;
  std::optional<Kind> expected;
};

class DrmTest : public ::testing::TestWithParam<DrmCase> {};

TEST_P(DrmTest, Decides) {
  zipread::ZipBook book = open_book(GetParam().entries);
  const std::optional<FormatError> error = drm::check(book);
  ASSERT_EQ(error.has_value(), GetParam().expected.has_value()) << (error ? error->fmt() : "passed");
  if (error) {
    EXPECT_EQ(error->kind(), *GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Books, DrmTest,
    ::testing::Values(DrmCase{"plain", {{"mimetype", "application/epub+zip"}}, std::nullopt},
                      DrmCase{"rights_file_any_case", {{"META-INF/RIGHTS.XML", "<rights/>"}}, Kind::EbookDrm},
                      DrmCase{"font_obfuscation_only",
                              {{"META-INF/encryption.xml", encryption({kIdpf, "http://ns.adobe.com/pdf/enc#RC"})}},
                              std::nullopt},
                      DrmCase{"one_aes_entry", {{"META-INF/encryption.xml", encryption({kIdpf, kAes})}},
                              Kind::EbookDrm},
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

INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeTest,
    ::testing::Values(DecodeCase{"plain", {'a', 0xC3, 0xA9}, "a\xC3\xA9"},
                      DecodeCase{"utf8_mark", {0xEF, 0xBB, 0xBF, 'a', 0xFF}, "a\xEF\xBF\xBD"},
                      DecodeCase{"utf16le_odd_byte", {0xFF, 0xFE, 'a', 0, 0xE9, 0, 'x'}, "a\xC3\xA9"},
                      DecodeCase{"utf16be_pair", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
                      DecodeCase{"utf16le_lone_surrogate", {0xFF, 0xFE, 0x00, 0xDC, 'b', 0}, "\xEF\xBF\xBD"
                                                                                            "b"},
                      DecodeCase{"lone_mark_byte", {0xFF}, "\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(ReadTextTest, DecodesAndPassesErrorsOn) {
  zipread::ZipBook book = open_book({{"a.xhtml", "\xFF\xFE" + std::string("h\0i\0", 4)}});
  auto text = read::read_text(book, "a.xhtml");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "hi");
  auto missing = read::read_text(book, "b.xhtml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), Kind::ZipMissing);
}

TEST(MediaTypeTest, TakesTheEssence) {
  EXPECT_EQ(read::media_type_of(" Application/XHTML+xml ; charset=utf-8"), "application/xhtml+xml");
  EXPECT_EQ(read::media_type_of("TEXT/HTML"), "text/html");
  EXPECT_EQ(read::media_type_of(""), "");
}

TEST(NavItemTest, FirstItemWithTheToken) {
  const std::vector<package::Item> items{{"a", "a.xhtml", "", {"navx"}},
                                         {"b", "b.xhtml", "", {"svg", "nav"}},
                                         {"c", "c.xhtml", "", {"nav"}}};
  ASSERT_NE(read::nav_item(items), nullptr);
  EXPECT_EQ(read::nav_item(items)->id, "b");
  EXPECT_EQ(read::nav_item({}), nullptr);
}

}  // namespace
}  // namespace pilvar::emit::formats::epub

namespace pilvar::emit::formats::epub {
namespace {

std::string book_container() {
  return "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
         "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
}

std::string book_package(std::string_view items, std::string_view spine) {
  return "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>T</dc:title>"
         "<dc:creator>A</dc:creator></metadata><manifest>" +
         std::string(items) + "</manifest><spine toc=\"ncx\">" + std::string(spine) + "</spine></package>";
}

std::string chapter(std::string_view body) {
  return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title></head><body>" +
         std::string(body) + "</body></html>";
}

constexpr std::string_view kItems =
    R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)"
    R"(<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)"
    R"(<item id="c1" href="c1.xhtml" media-type="application/xhtml+xml; charset=utf-8"/>)"
    R"(<item id="c2" href="c2.XHTML"/>)"
    R"(<item id="c3" href="c3.xhtml" media-type="TEXT/HTML"/>)"
    R"(<item id="t" href="t.txt" media-type="text/plain"/>)"
    R"(<item id="img" href="img/a.png" media-type="image/png"/>)"
    R"(<item id="gone" href="img/gone.png" media-type="image/png"/>)";

std::vector<test::ZipEntry> base_book(std::string_view spine, std::string_view nav_list) {
  return {
      {"mimetype", "application/epub+zip\n"},
      {"META-INF/container.xml", book_container()},
      {"OEBPS/content.opf", book_package(kItems, spine)},
      {"OEBPS/nav.xhtml",
       chapter("<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"toc\"><ol>" + std::string(nav_list) +
               "</ol></nav>")},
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

constexpr std::string_view kSpine =
    R"(<itemref idref="nav" linear="no"/><itemref idref="c3" linear="no"/><itemref idref="c1"/>)"
    R"(<itemref idref="t"/><itemref idref="c2"/>)";

TEST(ReadBookTest, ReadsChaptersTocImagesAndNotes) {
  zipread::ZipBook source = open_book(base_book(kSpine, "<li><a href=\"c2.XHTML#x\">Two</a></li>"));
  auto book = read::read_book(source);
  ASSERT_TRUE(book.has_value()) << book.error().fmt();
  std::vector<std::string> hrefs;
  for (const read::Chapter& c : book->chapters) hrefs.push_back(c.href + (c.linear ? "" : "*"));
  EXPECT_EQ(hrefs, (std::vector<std::string>{"OEBPS/c1.xhtml", "OEBPS/c2.XHTML", "OEBPS/c3.xhtml*"}));
  EXPECT_EQ(book->chapters[1].text_len, 7U);
  ASSERT_EQ(book->toc.size(), 1U);
  EXPECT_EQ(book->toc[0].label, "Two");
  EXPECT_EQ(book->notes, (std::vector<FormatNote>{FormatNote{FormatNote::ChapterAsHtml{"OEBPS/c3.xhtml"}}}));
  std::vector<std::string> images;
  for (const auto& [path, bytes] : book->images) images.push_back(path);
  EXPECT_EQ(images, (std::vector<std::string>{"OEBPS/img/a.png", "OEBPS/img/b.PNG"}));
  EXPECT_EQ(book->title, "T");
  EXPECT_EQ(book->author, "A");
}

TEST(ReadBookTest, EmptyNavListFallsBackToNcxAndLinearNavIsAChapter) {
  std::vector<test::ZipEntry> entries =
      base_book(R"(<itemref idref="nav"/><itemref idref="c1"/>)", "");
  entries.erase(entries.begin());  // no mimetype file
  zipread::ZipBook source = open_book(entries);
  auto book = read::read_book(source);
  ASSERT_TRUE(book.has_value()) << book.error().fmt();
  EXPECT_EQ(book->chapters.size(), 2U);
  ASSERT_EQ(book->toc.size(), 1U);
  EXPECT_EQ(book->toc[0].label, "From NCX");
  EXPECT_EQ(book->notes, (std::vector<FormatNote>{FormatNote{FormatNote::Mimetype{}}}));
}

struct FailCase {
  const char* name;
  std::vector<test::ZipEntry> entries;
  std::string expected;
};

class ReadBookFailTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(ReadBookFailTest, Fails) {
  zipread::ZipBook source = open_book(GetParam().entries);
  auto book = read::read_book(source);
  ASSERT_FALSE(book.has_value());
  EXPECT_EQ(book.error().fmt(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Books, ReadBookFailTest,
    ::testing::Values(
        FailCase{"no_container", {{"mimetype", "application/epub+zip"}}, "ebook.damaged: META-INF/container.xml is missing"},
        FailCase{"no_chapters",
                 {{"META-INF/container.xml", book_container()},
                  {"OEBPS/content.opf", book_package(kItems, R"(<itemref idref="img"/><itemref idref="t"/>)")}},
                 "ebook.damaged: OEBPS/content.opf: no chapters"},
        FailCase{"rights", {{"META-INF/rights.xml", "<r/>"}}, "ebook.drm"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pilvar::emit::formats::epub
