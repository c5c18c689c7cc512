// Big5 decoding against the Encoding Standard's index, pointer by pointer.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "encoding_standard.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::text::detail {
namespace big5_test {

// 126 lead bytes, 0x81 to 0xFE, with 157 trail bytes each: pointers run from 0 to 19781.
constexpr std::size_t kPointers = 126 * 157;

// The index as published, read from the data file the decoder's table is
// generated from: code point by pointer, 0 for none.
std::vector<char32_t> standard_index() {
  // If the file can't be opened, no line is read and the index stays all zeros; the entry count
  // asserted in the test below catches that.
  std::ifstream in(std::string(PILVAR_TEST_DATA) + "/../../tools/index-big5.txt");
  std::vector<char32_t> index(kPointers, 0);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::size_t pointer = 0;
    // The first field is the pointer of the line's first code point; each further code point
    // belongs to the next pointer. A pointer outside the table makes at() throw.
    fields >> pointer;
    std::string hex;
    while (fields >> hex) index.at(pointer++) = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
  }
  return index;
}

std::string bytes_of(std::size_t pointer) {
  // The inverse of the pointer formula. Trail bytes have a gap: remainders 0 to 62 give 0x40 to
  // 0x7E, 63 to 156 give 0xA1 to 0xFE. Pointer 1133 is 7 * 157 + 34, so its bytes are 0x88 0x62.
  const std::size_t lead = pointer / 157 + 0x81;
  const std::size_t trail = pointer % 157;
  return {static_cast<char>(lead), static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x62))};
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) selvo::utils::utf8::append(out, c);
  return out;
}

TEST(Big5, EveryPointerDecodesAsTheIndexSays) {
  const std::vector<char32_t> index = standard_index();
  ASSERT_EQ(std::count_if(index.begin(), index.end(), [](char32_t c) { return c != 0; }), 18590);
  const EncodingSpec& big5 = encoding_named("Big5");
  // These pointers decode to two code points, which an index entry can't hold, so they are looked
  // up before the index is consulted.
  const std::map<std::size_t, std::u32string> pairs = {
      {1133, U"\u00CA\u0304"}, {1135, U"\u00CA\u030C"}, {1164, U"\u00EA\u0304"}, {1166, U"\u00EA\u030C"}};
  std::size_t checked = 0;
  for (std::size_t pointer = 0; pointer < kPointers; ++pointer) {
    const std::optional<std::string> decoded = decode_strict(big5, bytes_of(pointer));
    if (const auto pair = pairs.find(pointer); pair != pairs.end()) {
      EXPECT_EQ(decoded, utf8(pair->second)) << pointer;
    } else if (index[pointer] == 0) {
      EXPECT_EQ(decoded, std::nullopt) << pointer;
    } else {
      EXPECT_EQ(decoded, utf8(std::u32string(1, index[pointer]))) << pointer;
    }
    ++checked;
  }
  EXPECT_EQ(checked, kPointers);
}

TEST(Big5, Errors) {
  const EncodingSpec& big5 = encoding_named("Big5");
  // An unmapped pair before an ASCII byte: one error, then the byte itself.
  EXPECT_EQ(decode_replacing(big5, "\x81\x40").text, "\uFFFD@");
  EXPECT_EQ(decode_replacing(big5, "\xA4\x40\xA4").text, "\u4E00\uFFFD");
  // Neither byte can lead a pair, so each is an error of its own. The literal is split because "a"
  // would otherwise extend the hex escape.
  EXPECT_EQ(decode_replacing(big5, "\x80\xFF" "a").text, "\uFFFD\uFFFDa");
  // 0x80 is no trail byte and not ASCII, so it is consumed with its lead as one error.
  EXPECT_EQ(decode_replacing(big5, "\xA4\x80" "a").text, "\uFFFDa");
  EXPECT_TRUE(decode_replacing(big5, "\xA4").malformed);
  EXPECT_FALSE(decode_replacing(big5, "\xA4\x40" "b").malformed);
  // Compares addresses: the label must resolve to the same spec object.
  EXPECT_EQ(lookup_label("big5-hkscs"), &big5);
}

}  // namespace big5_test
}  // namespace pilvar::text::detail
