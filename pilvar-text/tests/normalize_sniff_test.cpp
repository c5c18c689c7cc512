#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pilvar/text/normalize.hpp"
#include "pilvar/text/sniff.hpp"

namespace pilvar::text {
namespace normalize_sniff_test {

using namespace std::string_literals;
using sniff::looks_like_text;

TEST(Normalize, DropsMarkUnifiesLinesAndCleans) {
  const Normalized n = normalize("\xEF\xBB\xBF" "a\r\nb\x01\rc\xEF\xBB\xBF");
  EXPECT_EQ(n.text, "a\nb\nc\xEF\xBB\xBF");  // only a leading mark goes
  EXPECT_EQ(n.removed, 1u);
  const Normalized clean = normalize("plain\ttext\f\n");
  EXPECT_EQ(clean.text, "plain\ttext\f\n");
  EXPECT_EQ(clean.removed, 0u);
}

// A control is found wherever it stands against the eight-byte words the
// scan passes over, and bytes that only look like one (line ends, tabs, a
// C2 lead of another character, C1 trail bytes after another lead) stay.
TEST(Normalize, CleansAtEveryPlaceInTheText) {
  struct Piece {
    const char* name;
    std::string bytes;
    bool removed;
  };
  const std::vector<Piece> pieces = {
      {"U+0001", "\x01", true},          {"U+000B", "\x0B", true},
      {"U+001F", "\x1F", true},          {"U+007F", "\x7F", true},
      {"U+0080", "\xC2\x80", true},      {"U+009F", "\xC2\x9F", true},
      {"U+0000", "\0"s, true},           {"tab", "\t", false},
      {"line feed", "\n", false},        {"form feed", "\f", false},
      {"U+00A0", "\xC2\xA0", false},     {"U+00C2", "\xC3\x82", false},
      {"U+20AC", "\xE2\x82\xAC", false}, {"U+0100", "\xC4\x80", false},
  };
  const std::string filler = "ab\tcd efgh\nij,kl mnop qrst";
  for (const Piece& piece : pieces) {
    for (std::size_t at = 0; at <= filler.size(); ++at) {
      SCOPED_TRACE(std::string(piece.name) + " at " + std::to_string(at));
      std::string text = filler;
      text.insert(at, piece.bytes);
      // The same piece again further on: the scan goes on after the first.
      const std::size_t again = std::min(text.size(), at + piece.bytes.size() + 9);
      text.insert(again, piece.bytes);
      std::string cleaned = filler;
      if (!piece.removed) cleaned = text;
      const Normalized n = normalize(text);
      EXPECT_EQ(n.text, cleaned);
      EXPECT_EQ(n.removed, piece.removed ? 2u : 0u);
    }
  }
}

struct SniffCase {
  const char* name;
  std::string bytes;
  bool text;
};

class Sniff : public testing::TestWithParam<SniffCase> {};

TEST_P(Sniff, Judges) { EXPECT_EQ(looks_like_text(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Sniff,
    testing::Values(
        SniffCase{"empty", "", true},
        SniffCase{"ascii", "hello world\n", true},
        SniffCase{"zero_byte", "hello\0world"s, false},
        SniffCase{"png_header", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, false},
        // One control in 100 characters is too many; one in 101 is not.
        SniffCase{"control_1_in_100", std::string(99, 'a') + "\x01", false},
        SniffCase{"control_1_in_101", std::string(100, 'a') + "\x01", true},
        SniffCase{"utf32le", "\xFF\xFE\0\0h\0\0\0i\0\0\0"s, true},
        SniffCase{"utf32_surrogate", "\xFF\xFE\0\0\0\xD8\0\0"s, false},
        SniffCase{"utf16le_mark", "\xFF\xFE" "h\0i\0"s, true},
        SniffCase{"utf16le_lone_surrogate", "\xFF\xFE" "h\0\0\xDC"s, false},
        SniffCase{"utf8_mark_bad_tail", "\xEF\xBB\xBF" "ok\xFF", false},
        SniffCase{"windows1252", "caf\xE9 cr\xE8me br\xFBl\xE9" "e", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sniff, CutUtf8AtTheSampleEndIsText) {
  // 100 KiB of UTF-8 whose 65,536th byte is inside a three-byte character.
  std::string bytes(65534, 'a');
  while (bytes.size() < 100 * 1024) bytes += "\xE2\x82\xAC";
  ASSERT_EQ(static_cast<unsigned char>(bytes[65535]), 0x82);
  EXPECT_TRUE(looks_like_text(bytes));
}

TEST(Sniff, OnlyTheFirst64KiBCount) {
  std::string bytes(65536, 'a');
  EXPECT_TRUE(looks_like_text(bytes + "\0\0\0\0"s));
  bytes[65535] = '\0';
  EXPECT_FALSE(looks_like_text(bytes + "tail"));
}

TEST(Sniff, CutUtf16SplitsAPairAtTheSampleEnd) {
  // A UTF-16LE mark, then text and a surrogate pair straddling byte 65,536.
  std::string bytes = "\xFF\xFE";
  while (bytes.size() < 65532) bytes += "a\0"s;
  bytes += "\x3D\xD8\x00\xDE"s;  // U+1F600 at bytes 65532..65535
  bytes.erase(65534, 0);
  bytes.insert(65532, "b\0"s);   // the pair now spans 65534..65537
  bytes += std::string(4000, 'c');
  EXPECT_TRUE(looks_like_text(bytes));
}

}  // namespace normalize_sniff_test
}  // namespace pilvar::text
