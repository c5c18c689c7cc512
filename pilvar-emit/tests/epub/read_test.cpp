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
  if (error) EXPECT_EQ(error->kind(), *GetParam().expected);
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
