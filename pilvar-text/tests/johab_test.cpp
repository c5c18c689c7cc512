// Johab decoding: Hangul by its letter code, symbols and Hanja through
// their KS X 1001 rows.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "encoding_standard.hpp"

namespace pilvar::text::detail {
namespace johab_test {

struct Case {
  const char* name;
  std::string bytes;
  std::string text;
  bool malformed = false;
};

class JohabCases : public testing::TestWithParam<Case> {};

TEST_P(JohabCases, Decodes) {
  const Replaced decoded = decode_replacing(encoding_named("Johab"), GetParam().bytes);
  EXPECT_EQ(decoded.text, GetParam().text);
  EXPECT_EQ(decoded.malformed, GetParam().malformed);
  EXPECT_EQ(decode_strict(encoding_named("Johab"), GetParam().bytes).has_value(), !GetParam().malformed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JohabCases,
    testing::Values(
        // Initial, vowel and final letter: 1 00010 00011 00001 is 가.
        Case{"syllable", "\x88\x61", "가"},
        Case{"last_syllable", "\xD3\xBD" "A", "힣A"},  // ㅎ ㅣ ㅎ, then ASCII
        // Letters alone are compatibility letters; no letter is the filler.
        Case{"initial_alone", "\x88\x41", "ㄱ"},
        Case{"vowel_alone", "\x84\x61", "ㅏ"},
        Case{"final_alone", "\x84\x44", "ㄳ"},
        Case{"filler", "\x84\x41", "\u3164"},
        // An initial and a final without a vowel make no character; the
        // trail byte, being ASCII, is then read on its own.
        Case{"no_vowel", "\x88\x42", "\uFFFDB", true},
        // Five-bit values that are no letter: vowel 30, final 18.
        Case{"bad_vowel", "\x8B\xC1" "x", "\uFFFDx", true},
        Case{"bad_final", "\x88\x72", "\uFFFDr", true},
        // Rows 1 and 2 of KS X 1001 share lead 0xD9; the second row starts
        // at trail 0xA1, the first continues past 0x7E at 0x91.
        Case{"symbol_row_1", "\xD9\x31", "\u3000"},
        Case{"symbol_row_1_high", "\xD9\x91", "\u223D"},
        Case{"symbol_row_2", "\xD9\xA1", "\u21D2"},
        Case{"hanja", "\xE0\x31\xF9\xFE", "伽詰"},
        // Row 4's modern letters live in the Hangul area only.
        Case{"modern_letter_in_symbol_area", "\xDA\xA1", "\uFFFD", true},
        Case{"old_letter_in_symbol_area", "\xDA\xD5", "\u3165"},
        Case{"user_defined_lead", "\xD8\x31", "\uFFFD1", true},
        Case{"bad_lead", "\x80\xDF" "a", "\uFFFD\uFFFDa", true},
        // A trail byte that is ASCII is read again on its own.
        Case{"ascii_byte_as_trail", "\x88" "a", "가"},
        Case{"ascii_trail_out_of_range", "\xE0" "!", "\uFFFD!", true},
        Case{"cut_at_end", "a\x88", "a\uFFFD", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace johab_test
}  // namespace pilvar::text::detail
