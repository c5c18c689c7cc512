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

// The zlib form of `count` spaces, coded by hand with the fixed codes: a
// literal space, then copies of 258 bytes from one back. About 13 bits a
// copy, so 80 MiB take some 500 KB.
std::string deflated_spaces(std::uint64_t count) {
  std::string out = "\x78\x01";
  std::uint32_t bits = 0;
  int held = 0;
  const auto put = [&](std::uint32_t value, int length) {  // least significant bit first
    bits |= value << held;
    held += length;
    while (held >= 8) {
      out += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      held -= 8;
    }
  };
  const auto code = [&](std::uint32_t value, int length) {  // a code, most significant bit first
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((value >> i) & 1) << (length - 1 - i);
    put(reversed, length);
  };
  put(1, 1);                  // the last block
  put(1, 2);                  // of fixed codes
  code(0x30 + ' ', 8);        // the literal space
  std::uint64_t written = 1;
  while (written + 258 <= count) {
    code(0xC0 + (285 - 280), 8);  // length 258
    code(0, 5);                   // distance 1
    written += 258;
  }
  while (written < count) {
    code(0x30 + ' ', 8);
    ++written;
  }
  code(0, 7);  // the end of the block
  if (held > 0) put(0, 8 - held);
  // The Adler-32 sum of the spaces, most significant byte first: after k
  // spaces the first sum is 1 + 32k, so the second is n + 32 n (n + 1) / 2.
  constexpr std::uint64_t kMod = 65521;
  const std::uint64_t a = (1 + ' ' * (count % kMod)) % kMod;
  const std::uint64_t pairs = count % 2 == 0 ? (count / 2 % kMod) * ((count + 1) % kMod)
                                             : (count % kMod) * ((count + 1) / 2 % kMod);
  const std::uint64_t b = (count % kMod + ' ' * (pairs % kMod)) % kMod;
  const std::uint32_t sum = static_cast<std::uint32_t>(b << 16 | a);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(sum >> shift & 0xFF);
  return out;
}

// A one-page PDF whose content stream unpacks to `count` spaces.
std::string unpacking_to(std::uint64_t count) {
  const std::string stream = deflated_spaces(count);
  return selvo::library::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(stream.size()) + " /Filter /FlateDecode >>\nstream\n" + stream +
           "\nendstream"});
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
                      RefusalCase{"owner_password_only", encrypted(one_page(), "", "owner"), Refusal::Protected},
                      // A small file whose stream unpacks past what the export may hold.
                      RefusalCase{"stream_unpacking_past_the_cap",
                                  unpacking_to(pdf_info::kMaxUnpackedStreamBytes + 4096), Refusal::Inflates}));

TEST(Inspect, AStreamUnpackingWithinTheCapIsAccepted) {
  const auto result = pdf_info::inspect(shared(unpacking_to(1 << 20)));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), 1u);
}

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
