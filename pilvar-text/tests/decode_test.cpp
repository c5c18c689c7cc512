#include "pilvar/text/decode.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace pilvar::text {
namespace decode_test {

using decode::decode_with;
using namespace std::string_literals;

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(PILVAR_TEST_DATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
  const char* name;
  std::string bytes;
  std::optional<std::string> chosen;
  std::string text;
  std::string_view encoding;
  EncodingSource source;
  std::uint64_t replaced = 0;
  std::uint64_t removed = 0;
};

class DecodeCases : public testing::TestWithParam<Case> {};

TEST_P(DecodeCases, Decodes) {
  const Case& c = GetParam();
  const Decoded d = c.chosen ? decode_with(c.bytes, std::string_view(*c.chosen))
                             : decode_with(c.bytes, std::nullopt);
  EXPECT_EQ(d.text, c.text);
  EXPECT_EQ(d.encoding, c.encoding);
  EXPECT_EQ(d.source, c.source);
  EXPECT_EQ(d.replaced, c.replaced);
  EXPECT_EQ(d.removed, c.removed);
  EXPECT_EQ(d.filtered, 0u);
}

const auto B = EncodingSource::Bom;
const auto U = EncodingSource::Utf8;
const auto G = EncodingSource::Utf16Guess;
const auto C = EncodingSource::Chosen;

INSTANTIATE_TEST_SUITE_P(
    Marks, DecodeCases,
    testing::Values(
        Case{"empty", "", {}, "", "UTF-8", U},
        Case{"utf32le_before_utf16le", "\xFF\xFE\0\0A\0\0\0"s, {}, "A", "UTF-32LE", B},
        Case{"utf32be", "\0\0\xFE\xFF\0\0\0A"s, {}, "A", "UTF-32BE", B},
        Case{"utf32_partial_unit", "\xFF\xFE\0\0A\0\0\0B\0"s, {}, "A\uFFFD", "UTF-32LE", B, 1},
        Case{"utf32_surrogate_and_too_big", "\0\0\xFE\xFF\0\0\xD8\0\0\x11\0\0"s, {},
             "\uFFFD\uFFFD", "UTF-32BE", B, 2},
        Case{"utf32_mark_alone", "\xFF\xFE\0\0"s, {}, "", "UTF-32LE", B},
        Case{"utf8_mark", "\xEF\xBB\xBF" "A", {}, "A", "UTF-8", B},
        Case{"utf8_mark_then_bad", "\xEF\xBB\xBF" "A\xFF", {}, "A\uFFFD", "UTF-8", B, 1},
        Case{"utf16le_mark", "\xFF\xFE" "A\0"s, {}, "A", "UTF-16LE", B},
        Case{"utf16be_mark", "\xFE\xFF\0A"s, {}, "A", "UTF-16BE", B},
        Case{"utf16le_mark_odd_tail", "\xFF\xFE" "A\0B"s, {}, "A\uFFFD", "UTF-16LE", B, 1},
        Case{"utf16le_mark_alone", "\xFF\xFE", {}, "", "UTF-16LE", B}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Chosen, DecodeCases,
    testing::Values(
        Case{"utf8_skips_own_mark", "\xEF\xBB\xBF" "A", "UTF-8", "A", "UTF-8", C},
        Case{"windows1252_keeps_mark", "\xEF\xBB\xBF" "A", "windows-1252", "\u00EF\u00BB\u00BF" "A",
             "windows-1252", C},
        Case{"label_case_and_space", "caf\xE9", " \tLatin1\n", "caf\u00E9", "windows-1252", C},
        Case{"utf16le_other_mark_is_data", "\xFE\xFF" "A\0"s, "utf-16le", "\uFFFE" "A", "UTF-16LE",
             C},
        Case{"utf32_label_is_no_choice", "h\xC3\xA9", "utf-32", "h\u00E9", "UTF-8", U},
        Case{"unknown_label_is_no_choice", "\xFF\xFE" "A\0"s, "klingon", "A", "UTF-16LE", B},
        Case{"chosen_beats_mark", "\xFF\xFE" "A\0"s, "windows-1251", "\u044F\u044E" "A", "windows-1251",
             C, 0, 1},
        Case{"cyrillic", "\xCF\xF0\xE8", "windows-1251", "\u041F\u0440\u0438", "windows-1251", C}),
    [](const auto& info) { return std::string(info.param.name); });

// Replacement counts: U+FFFD the input already held are not counted, and
// malformed input counts at least once. Sequences are replaced as maximal
// subparts, as the Encoding Standard's UTF-8 decoder does.
INSTANTIATE_TEST_SUITE_P(
    Replacements, DecodeCases,
    testing::Values(
        Case{"one_bad_byte", "a\xFF" "b", "utf-8", "a\uFFFD" "b", "UTF-8", C, 1},
        Case{"present_fffd_not_counted", "\xEF\xBF\xBD\xEF\xBF\xBD" "x\xFF", "utf-8",
             "\uFFFD\uFFFD" "x\uFFFD", "UTF-8", C, 1},
        Case{"valid_fffd_is_not_malformed", "\xEF\xBF\xBD", "utf-8", "\uFFFD", "UTF-8", C, 0},
        Case{"cut_sequence_is_one", "\xF0\x9F\x98" "A", "utf-8", "\uFFFD" "A", "UTF-8", C, 1},
        Case{"overlong_is_two", "\xC0\x80", "utf-8", "\uFFFD\uFFFD", "UTF-8", C, 2},
        Case{"surrogate_bytes", "\xED\xA0\x80", "utf-8", "\uFFFD\uFFFD\uFFFD", "UTF-8", C, 3},
        Case{"shift_jis_bad_lead", "\x82\xA0\xFF", "shift_jis", "\u3042\uFFFD", "Shift_JIS", C, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Where ICU's tables differ from the Encoding Standard's indexes, the
// standard is followed; these cases pin each choice.
INSTANTIATE_TEST_SUITE_P(
    StandardOverIcu, DecodeCases,
    testing::Values(
        // KOI8-U is KOI8-RU in the standard (ICU: box drawing).
        Case{"koi8u_ae", "\xAE\xBE", "koi8-u", "\u045E\u040E", "KOI8-U", C},
        // windows-1255 0xCA is holam haser for vav (ICU: unmapped).
        Case{"windows1255_ca", "\xCA", "windows-1255", "\u05BA", "windows-1255", C},
        // windows-874 bytes undefined by Windows are errors (ICU: private use).
        Case{"windows874_undefined", "\xDB\xFC", "windows-874", "\uFFFD\uFFFD", "windows-874", C, 2},
        // ISO-8859-16 has no ICU converter here; it has its own table.
        Case{"iso8859_16", "\xA4\xAA\xDE", "iso-8859-16", "\u20AC\u0218\u021A", "ISO-8859-16", C},
        // windows-1252 maps its undefined bytes to C1 controls, which
        // cleaning then removes; latin1 and ascii are windows-1252 labels.
        Case{"windows1252_c1", "a\x81" "b\x80", "iso-8859-1", "ab\u20AC", "windows-1252", C, 0, 1},
        Case{"x_user_defined", "a\x80\xFF", "x-user-defined", "a\uF780\uF7FF", "x-user-defined", C},
        Case{"replacement", "anything", "iso-2022-kr", "\uFFFD", "replacement", C, 1},
        Case{"replacement_empty", "", "replacement", "", "replacement", C},
        Case{"gbk_uses_gb18030", "\x81\x30\x81\x30", "gbk", "", "GBK", C, 0, 1},
        // gb18030 reads a lone 0x80 as the euro sign (ICU: malformed).
        Case{"gb18030_0x80", "a\x80" "b\xA2\xE3", "gb18030", "a\u20AC" "b\u20AC", "gb18030", C},
        Case{"macintosh_euro", "\xDB", "mac", "\u20AC", "macintosh", C}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Guesses, DecodeCases,
    testing::Values(
        Case{"utf8_unchanged", "h\xC3\xA9llo", {}, "h\u00E9llo", "UTF-8", U},
        Case{"utf16le_guess", "H\0i\0!\0"s, {}, "Hi!", "UTF-16LE", G},
        Case{"utf16be_guess", "\0H\0i"s, {}, "Hi", "UTF-16BE", G},
        // Mostly zero bytes at both positions: no guess, and the text is
        // UTF-8 whose zero bytes are removed.
        Case{"zeros_everywhere", "\0\0\0\0a\0"s, {}, "a", "UTF-8", U, 0, 5},
        // A guess that decodes to control characters only is dropped.
        Case{"implausible_guess", "\x01\0\x01\0\x01\0\x01\0"s, {}, "", "UTF-8", U, 0, 8},
        // Few zero bytes: UTF-8 with the zeros removed and counted.
        Case{"utf8_with_zero", "abc\0def"s + "ghij", {}, "abcdefghij", "UTF-8", U, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, OddLengthIsNeverGuessedAsUtf16) {
  const std::string even = "H\0i\0!\0\xE9\0"s;
  EXPECT_EQ(decode_with(even, std::nullopt).source, EncodingSource::Utf16Guess);
  const Decoded odd = decode_with(even + "x", std::nullopt);
  EXPECT_EQ(odd.source, EncodingSource::Detected);
}

TEST(Decode, UnifiesLineEndsAndRemovesControls) {
  const Decoded d = decode_with("A\r\nB\rC\r\r\nD", std::nullopt);
  EXPECT_EQ(d.text, "A\nB\nC\n\nD");
  const Decoded e = decode_with("A\aB\fC\tD\x7F\xC2\x85\xC2\xA0", std::nullopt);
  EXPECT_EQ(e.text, "AB\fC\tD\u00A0");
  EXPECT_EQ(e.removed, 3u);
}

TEST(Decode, FilterSeesUnifiedTextAndItsCountJoinsRemoved) {
  std::string seen;
  const TextFilter filter = [&](std::string_view text) -> std::optional<Filtered> {
    seen = text;
    return Filtered{"x\a\n", 4};
  };
  const Decoded d = decode_with("a\r\nb", std::nullopt, filter);
  EXPECT_EQ(seen, "a\nb");
  EXPECT_EQ(d.text, "x\n");
  EXPECT_EQ(d.filtered, 4u);
  EXPECT_EQ(d.removed, 5u);

  const TextFilter unchanged = [](std::string_view) { return std::optional<Filtered>(); };
  const Decoded u = decode_with("a\ab", std::nullopt, unchanged);
  EXPECT_EQ(u.text, "ab");
  EXPECT_EQ(u.filtered, 0u);
  EXPECT_EQ(u.removed, 1u);
}

TEST(Decode, DetectsLegacyEncodings) {
  struct Fixture {
    const char* file;
    std::string_view encoding;
    std::string_view starts;
  };
  for (const Fixture& f : {Fixture{"western-1252.txt", "windows-1252", "Le caf\u00E9 est"},
                           Fixture{"japanese-shift-jis.txt", "Shift_JIS", "\u65E5\u672C\u8A9E"},
                           Fixture{"russian-1251.txt", "windows-1251", "\u041F\u0440\u0438"},
                           // The detector takes the next two for ISO-8859-9 and
                           // windows-1252.
                           Fixture{"korean-johab.txt", "Johab", "대한민국의 수도는 서울입니다."},
                           Fixture{"japanese-euc-jp.txt", "EUC-JP", "The window size is 1280 x 720 ピクセル\n"}}) {
    SCOPED_TRACE(f.file);
    const Decoded d = decode_with(read_fixture(f.file), std::nullopt);
    EXPECT_EQ(d.source, EncodingSource::Detected);
    EXPECT_EQ(d.encoding, f.encoding);
    EXPECT_TRUE(d.text.starts_with(f.starts)) << d.text;
    EXPECT_EQ(d.replaced, 0u);
  }
}

const auto D = EncodingSource::Detected;

INSTANTIATE_TEST_SUITE_P(
    BeyondTheStandard, DecodeCases,
    testing::Values(
        // A DOS Cyrillic code page the detector names, decoded with ICU.
        Case{"ibm855",
             "\xDD\xE1\xB7\xEB\xA8\xE5, \xD2\xB7\xE1! \xF8\xE5\xD6 \xC6\xD6\xE1\xD6\xE5\xC6\xB7\xBD "
             "\xE5\xA8\xC6\xE3\xE5.\n",
             {}, "Привет, мир! Это короткий текст.\n", "IBM855", D},
        // 7-bit text that switches character sets by escape sequences is
        // no UTF-8, although it validates as such.
        Case{"iso2022kr", "\x1B$)C\x0E" "4Y6wAc\x0F \x0EGe\x0F.\n", {}, "다람쥐 헌.\n", "ISO-2022-KR", D},
        Case{"iso2022jp", "\x1B$BF|K\\8l$N%F%-%9%H$G$9!#\x1B(B\n", {}, "日本語のテキストです。\n", "ISO-2022-JP", D},
        // A terminal's escape codes are no such switch: they are removed.
        Case{"terminal_escapes", "\x1B[1mbold\x1B(B\x1B[m\n", {}, "[1mbold(B[m\n", "UTF-8", U, 0, 3},
        // UTF-32 without a mark keeps the characters beyond the BMP and is
        // not cleaned of its zero bytes.
        Case{"utf32be", "\0\0\0H\0\0\0i\0\0\0 \0\x01\xF6\0\0\0\0\n"s, {}, "Hi 😀\n", "UTF-32BE", D},
        Case{"utf32le_ascii", "O\0\0\0k\0\0\0\n\0\0\0"s, {}, "Ok\n", "UTF-32LE", D}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that decode to C1 controls were not written in the detected
// encoding (whichever single-byte one it is): shown as unreadable and
// counted, so that the encoding warning says so, rather than removed.
TEST(Decode, C1ControlsOfADetectedEncodingAreUnreadable) {
  const Decoded d = decode_with("caf\xE9 \x81\x8D", std::nullopt);
  EXPECT_EQ(d.source, EncodingSource::Detected);
  EXPECT_EQ(d.text, "caf\u00E9 \uFFFD\uFFFD");
  EXPECT_EQ(d.replaced, 2u);
  EXPECT_EQ(d.removed, 0u);
}

// The detector names Mac Central European for these words; windows-1252
// reads them as well, and takes the tie as it does against Mac Roman.
TEST(Decode, ShortWindows1252TextWithCurlyQuotes) {
  const Decoded d = decode_with("It\x92s finally don\x92t\n", std::nullopt);
  EXPECT_EQ(d.encoding, "windows-1252");
  EXPECT_EQ(d.text, "It’s finally don’t\n");
  EXPECT_EQ(d.replaced, 0u);
}

TEST(Decode, ValidUtf8IsReturnedWhole) {
  std::string big(300000, 'a');
  big += "\xE2\x82\xAC";
  const Decoded d = decode_with(big, std::nullopt);
  EXPECT_EQ(d.text, big);
  EXPECT_EQ(d.source, EncodingSource::Utf8);
}

// An empty source, as an empty buffer gives it, without a data pointer.
TEST(Decode, EmptyBytesWithoutStorage) {
  const Decoded d = decode_with(std::string_view(), std::nullopt);
  EXPECT_EQ(d.text, "");
  EXPECT_EQ(d.source, EncodingSource::Utf8);
  EXPECT_EQ(d.removed, 0u);
}

}  // namespace decode_test
}  // namespace pilvar::text
