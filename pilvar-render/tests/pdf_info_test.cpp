// Added PDFs: refused when damaged, when they need a password or carry
// encryption at all, accepted after a cross-reference rebuild, with the
// size of each page as it is shown.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf_builder.hpp"
#include "pilvar/render/pdf_info.hpp"
#include "support/render_fixtures.hpp"

namespace pilvar::render {
namespace pdf_info_test {

using pdf_info::Refusal;

std::shared_ptr<const std::vector<std::uint8_t>> shared(const std::string& bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

// A one-page PDF whose page dictionary holds `page_extra`.
std::string one_page(const std::string& page_extra = "/MediaBox [0 0 300 200]") {
  return selvo::library::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>",
                                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "<< /Type /Page /Parent 2 0 R " + page_extra + " >>"});
}

// The PDF encrypted (AES-256) by the reader's command-line tool.
std::string encrypted(const std::string& plain, const char* user, const char* owner) {
  const std::filesystem::path dir(::testing::TempDir());
  const std::filesystem::path in = dir / "pdf-info-plain.pdf";
  const std::filesystem::path out = dir / ("pdf-info-" + std::string(owner) + std::string(user) + ".pdf");
  std::ofstream(in, std::ios::binary) << plain;
  const fixtures::Tool tool = fixtures::run("qpdf --encrypt '" + std::string(user) + "' '" + owner + "' 256 -- '" +
                                            in.string() + "' '" + out.string() + "'");
  EXPECT_EQ(tool.status, 0) << tool.output;
  std::ifstream read(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return bytes;
}

struct RefusalCase {
  const char* name;
  std::string bytes;
  Refusal refusal;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class Refused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, WithItsReason) {
  const auto result = pdf_info::inspect(shared(GetParam().bytes));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Pdfs, Refused,
    ::testing::Values(RefusalCase{"marker_too_early", one_page() + std::string(1100, ' '), Refusal::Damaged},
                      RefusalCase{"tiny", "%PDF", Refusal::Damaged},
                      RefusalCase{"garbage", "not a PDF at all\n%%EOF\n", Refusal::Damaged},
                      RefusalCase{"no_pages",
                                  selvo::library::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                   "<< /Type /Pages /Kids [] /Count 0 >>"}),
                                  Refusal::Damaged},
                      RefusalCase{"user_password", encrypted(one_page(), "secret", "owner"), Refusal::Protected},
                      // Opens without a password, but restricted: never combined.
                      RefusalCase{"owner_password_only", encrypted(one_page(), "", "owner"), Refusal::Protected}));

TEST(Inspect, ANameLikeTheEncryptionKeyIsNoEncryption) {
  const auto result = pdf_info::inspect(shared(one_page("/MediaBox [0 0 300 200] /EncryptMetadata false")));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), 1u);
}

TEST(Inspect, ABrokenCrossReferenceIsRebuilt) {
  std::string bytes = one_page();
  const std::size_t at = bytes.find("startxref\n") + 10;
  bytes.replace(at, bytes.find('\n', at) - at, "999");
  const auto result = pdf_info::inspect(shared(bytes));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 1u);
  EXPECT_DOUBLE_EQ((*result)[0].width, 300);
}

struct SizeCase {
  const char* page;
  double width;
  double height;
};

TEST(Inspect, PageSizesAsShown) {
  for (const SizeCase& c : {SizeCase{"/MediaBox [0 0 300 200]", 300, 200},
                            SizeCase{"/MediaBox [0 0 300 200] /CropBox [10 10 110 60]", 100, 50},
                            SizeCase{"/MediaBox [0 0 300 200] /CropBox [0 0 300 0]", 595.2756, 841.8898},
                            SizeCase{"/MediaBox [0 0 300 200] /CropBox [400 400 500 500]", 595.2756, 841.8898},
                            SizeCase{"/MediaBox [0 0 612 792] /Rotate 90", 792, 612},
                            SizeCase{"/MediaBox [0 0 612 792] /Rotate -270", 792, 612},
                            SizeCase{"/MediaBox [0 0 0.5 800]", 1, 800},
                            SizeCase{"/MediaBox [300 200 0 0]", 300, 200}}) {
    const auto result = pdf_info::inspect(shared(one_page(c.page)));
    ASSERT_TRUE(result) << c.page;
    EXPECT_NEAR((*result)[0].width, c.width, 1e-3) << c.page;
    EXPECT_NEAR((*result)[0].height, c.height, 1e-3) << c.page;
  }
}

}  // namespace pdf_info_test
}  // namespace pilvar::render
