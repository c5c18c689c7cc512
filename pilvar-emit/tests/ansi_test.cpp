/*
 * Checks strip_ansi against a table of inputs, comparing both the text left over and the number of
 * sequences taken out. An unfinished sequence at the end still counts as one, while an escape that
 * starts nothing stays in the text and counts as none.
 */
#include <gtest/gtest.h>

#include <string>

#include "pilvar/emit/formats/ansi.hpp"

namespace pilvar::emit::formats::ansi {
namespace ansi_test {

struct Case {
  const char* name;
  std::string in;
  std::string out;
  // Sequences removed, not bytes: "colour" loses seven and four bytes but counts 2.
  std::uint64_t count;
};

class StripAnsi : public testing::TestWithParam<Case> {};

TEST_P(StripAnsi, Strips) {
  const Stripped s = strip_ansi(GetParam().in);
  EXPECT_EQ(s.text, GetParam().out);
  EXPECT_EQ(s.count, GetParam().count);
}

// "two_char" splits its literals because a hex escape swallows every hex digit after it, so the 7
// and 8 must stand apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripAnsi,
    testing::Values(
        Case{"none", "plain [1m text", "plain [1m text", 0},
        Case{"colour", "\x1b[1;31mred\x1b[0m", "red", 2},
        Case{"title_bel", "\x1b]0;title\a", "", 1},
        Case{"title_st", "a\x1b]0;t\x1b\\b", "ab", 1},
        Case{"osc_ends_at_line_feed", "a\x1b]8;;x\nb", "a\nb", 1},
        Case{"osc_to_end", "a\x1bPq#0;2", "a", 1},
        Case{"escape_line_feed", "a\x1b\nb", "a\x1b\nb", 0},
        Case{"bare_escape_at_end", "a\x1b", "a\x1b", 0},
        Case{"params_to_end", "a\x1b[12;3", "a", 1},
        Case{"no_final_byte", "a\x1b[12\x01z", "a\x01z", 1},
        Case{"intermediates_then_final", "\x1b[1 qx", "x", 1},
        Case{"charset", "\x1b(Bx", "x", 1},
        Case{"two_char", "\x1b" "7x\x1b" "8", "x", 2},
        Case{"lone_st", "a\x1b\\b", "ab", 1},
        Case{"escape_then_high_byte", "\x1b\xC3\xA9", "\x1b\xC3\xA9", 0},
        Case{"escape_escape", "\x1b\x1b[0mx", "\x1bx", 1},
        Case{"intermediate_then_end", "\x1b(", "\x1b(", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace ansi_test
}  // namespace pilvar::emit::formats::ansi
