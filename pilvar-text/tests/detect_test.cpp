// The refinements applied when the detector answers windows-1252.

#include <gtest/gtest.h>

#include <string>

#include "detect.hpp"

namespace pilvar::text::detail {
namespace {

struct Case {
  const char* name;
  std::string sample;
  std::string_view expected;
};

class Refinement : public testing::TestWithParam<Case> {};

TEST_P(Refinement, Chooses) {
  EXPECT_EQ(refine_windows_1252(GetParam().sample).name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refinement,
    testing::Values(
        // Curly quotes around a word score 2 for both: a tie stays.
        Case{"quotes_tie", "a \x93word\x94 b", "windows-1252"},
        // Accented Mac letters inside words outscore windows-1252 symbols.
        Case{"mac_letters", "caf\x8E cr\x8Fme br\x9Dl\x8E" "e", "macintosh"},
        // Bytes that are C1 controls in windows-1252 and letters on a Mac.
        Case{"c1_controls_lose", "\x81\x8D", "macintosh"},
        Case{"euro_sign", "cost 5 \xA4", "ISO-8859-15"},
        Case{"half_between_digits", "1\xBD" "2", "windows-1252"},
        Case{"oe_in_word", "c\xBD" "ur", "ISO-8859-15"},
        Case{"s_caron_after_high_letter", "\xE9\xA6", "ISO-8859-15"},
        Case{"acute_is_no_clue", "a\xB4" "b\xB8" "c\xBE", "windows-1252"},
        Case{"plain_latin1", "caf\xE9 cr\xE8me", "windows-1252"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Score, FollowsTheNeighbourRules) {
  const EncodingSpec& w = encoding_named("windows-1252");
  EXPECT_EQ(score_sample(w, "a\x93word\x94"), 2);
  EXPECT_EQ(score_sample(w, "\x81"), -1);           // C1 control
  EXPECT_EQ(score_sample(w, "\xC9t\xC9"), 1);       // É then lowercase; second É has none after
  EXPECT_EQ(score_sample(w, "a\xC9t"), 0);          // É after a letter
  EXPECT_EQ(score_sample(w, "\x96 x"), 1);          // en dash at the start
  EXPECT_EQ(score_sample(w, "1\x96" "2"), 1);       // dash between digits
  EXPECT_EQ(score_sample(w, "a\x96" "b"), 0);
  EXPECT_EQ(score_sample(w, "\x85"), 0);            // ellipsis with nothing before
  EXPECT_EQ(score_sample(w, "x\x85"), 1);
  EXPECT_EQ(score_sample(encoding_named("windows-1253"), "\xD2"), -1);  // unmapped
}

}  // namespace
}  // namespace pilvar::text::detail
