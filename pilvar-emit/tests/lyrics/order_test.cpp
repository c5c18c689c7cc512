/*
 * Checks how a parsed sheet is put in order and cut into stanzas. Most cases are rows of one
 * table: the text goes through the real parser, then arrange builds the stanzas as sung, as
 * written or both, and the whole result is compared. The remaining tests look at the steps below
 * that: the offset applied to a time, the flat sequences before cutting, and the size bound that
 * makes arrange give up sung order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/lyrics/order.hpp"
#include "pilvar/emit/formats/lyrics/parse.hpp"

namespace pilvar::emit::formats::lyrics::order {
namespace order_test {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// These helpers build the expected items. The time given to line is the shown one, with the offset
// already applied; plain leaves the time unset, which differs from a time of 0.
Item label(std::string text) { return {Item::Label{std::move(text)}}; }
Item line(std::uint64_t ms, std::string text) { return {Item::Line{ms, std::move(text)}}; }
Item plain(std::string text) { return {Item::Line{std::nullopt, std::move(text)}}; }

// Both means the two orders must give the same stanzas, so the row is run twice.
enum class Order { Sung, Written, Both };

// One row of the table. The name becomes part of the test name, so it must be unique and hold only
// letters and digits. The outer level of stanzas is the cut, the inner one the lines.
struct Case {
  std::string_view name;
  std::string_view lrc;
  Order order;
  std::uint8_t gap_s;
  std::vector<Stanza> stanzas;
};

class LyricOrder : public testing::TestWithParam<Case> {};

TEST_P(LyricOrder, Arranges) {
  const Case& c = GetParam();
  const LrcSheet sheet = parse::parse(c.lrc);
  // Each condition excludes only the opposite order, which lets Both pass through the two checks.
  if (c.order != Order::Written) {
    EXPECT_EQ(arrange(sheet, false, c.gap_s), c.stanzas) << "as sung";
  }
  if (c.order != Order::Sung) {
    EXPECT_EQ(arrange(sheet, true, c.gap_s), c.stanzas) << "as written";
  }
}

// Sung order repeats a line for each timestamp; written order shows it once, at its earliest.
// Untimed lines follow the earliest performance of the line above, and equal times keep file
// order. A pause cuts when it reaches the gap: with 4 seconds, 12'000 to 16'000 cuts, 12'000 to
// 15'900 does not. The pause runs from the previous timed line, even across untimed ones. A label
// opens a stanza and stays with its line, however long the pause. A timed blank is sorted by its
// time, so at 45 seconds it parts lines at 10 and 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, LyricOrder,
    testing::Values(
        Case{"RepeatsPerTimestamp", "[00:30.00]B\n[00:10.00][01:10.00]A", Order::Sung, 0,
             {{line(10'000, "A"), line(30'000, "B"), line(70'000, "A")}}},
        Case{"WrittenShowsEarliestTime", "[00:30.00]B\n[01:10.00][00:10.00]A", Order::Written, 0,
             {{line(30'000, "B"), line(10'000, "A")}}},
        Case{"UntimedFollowsFirstPerformance", "[00:10.00][01:10.00]A\nplain\n[00:30.00]B", Order::Sung, 0,
             {{line(10'000, "A"), plain("plain"), line(30'000, "B"), line(70'000, "A")}}},
        Case{"UntimedFollowsEarliestNotFirstWritten", "[01:10.00][00:10.00]A\nplain", Order::Sung, 0,
             {{line(10'000, "A"), plain("plain"), line(70'000, "A")}}},
        Case{"EqualTimesKeepTheirOrder", "[00:20.00][00:20.00]A\nf\n[00:10.00]x\n[00:20.00]B", Order::Sung, 0,
             {{line(10'000, "x"), line(20'000, "A"), plain("f"), line(20'000, "A"), line(20'000, "B")}}},
        Case{"HeadLinesComeFirst", "Intro\n[Verse]\n[00:05.00]x\n[00:01.00]y", Order::Sung, 0,
             {{plain("Intro")}, {label("Verse"), line(1'000, "y"), line(5'000, "x")}}},
        Case{"HeadLinesComeFirstAsWritten", "Intro\n[Verse]\n[00:05.00]x\n[00:01.00]y", Order::Written, 0,
             {{plain("Intro")}, {label("Verse"), line(5'000, "x"), line(1'000, "y")}}},
        Case{"PositiveOffsetHeldAtZero", "[offset:500]\n[00:00.20]x", Order::Both, 0, {{line(0, "x")}}},
        Case{"NegativeOffsetShowsLater", "[offset:-500]\n[00:00.20]x", Order::Both, 0, {{line(700, "x")}}},
        Case{"GapStartsStanza", "[00:10.00]a\n[00:12.00]b\n[00:16.00]c", Order::Both, 4,
             {{line(10'000, "a"), line(12'000, "b")}, {line(16'000, "c")}}},
        Case{"ShorterPauseStays", "[00:10.00]a\n[00:12.00]b\n[00:15.90]c", Order::Both, 4,
             {{line(10'000, "a"), line(12'000, "b"), line(15'900, "c")}}},
        Case{"GapOff", "[00:10.00]a\n[05:00.00]b", Order::Both, 0, {{line(10'000, "a"), line(300'000, "b")}}},
        Case{"EarlierTimeNeverCuts", "[00:30.00]a\n[00:10.00]b", Order::Written, 2,
             {{line(30'000, "a"), line(10'000, "b")}}},
        Case{"LabelKeepsItsLine", "[00:10.00]a\n[Chorus]\n[00:30.00]b", Order::Both, 4,
             {{line(10'000, "a")}, {label("Chorus"), line(30'000, "b")}}},
        Case{"UntimedLineCountsAsContent", "[00:01.00]x\n\nplain\n[00:20.00]y", Order::Both, 4,
             {{line(1'000, "x")}, {plain("plain")}, {line(20'000, "y")}}},
        Case{"GapMeasuredFromPreviousTimedLine", "[00:10.00]a\n\n[00:12.00]b\nc\n[00:15.00]d\n[00:19.00]e",
             Order::Both, 4, {{line(10'000, "a")}, {line(12'000, "b"), plain("c"), line(15'000, "d")}, {line(19'000, "e")}}},
        Case{"TwoLabelsInARow", "[A]\n[B]\n[00:01.00]x", Order::Both, 0, {{label("A")}, {label("B"), line(1'000, "x")}}},
        Case{"OnlyBlanksAndTags", "[ti:x]\n\n[ar:y]\n\n", Order::Both, 4, {}},
        Case{"TimedBlankEndsStanza", "[00:10.00]a\n[00:45.00]\n[00:50.00]b", Order::Both, 0,
             {{line(10'000, "a")}, {line(50'000, "b")}}},
        Case{"TimedBlankEndsStanzaInSungOrder", "[00:50.00]b\n[00:45.00]\n[00:10.00]a", Order::Sung, 0,
             {{line(10'000, "a")}, {line(50'000, "b")}}},
        Case{"TimedBlankEndsStanzaInWrittenOrder", "[00:50.00]b\n[00:45.00]\n[00:10.00]a", Order::Written, 0,
             {{line(50'000, "b")}, {line(10'000, "a")}}},
        Case{"IgnoredLineStaysInPlace", "[00:01.00]a\n[00:02.00][1:99]bad\n[00:03.00]c", Order::Sung, 0,
             {{line(1'000, "a"), plain("[00:02.00][1:99]bad"), line(3'000, "c")}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The shown time is the time minus the offset, held between 0 and the 64-bit maximum instead of
// wrapping.
TEST(LyricOrder, ShownTimeHeldToRange) {
  struct Case {
    std::uint64_t time;
    std::int64_t offset;
    std::uint64_t shown;
  };
  // A positive offset shows lines earlier: 200 - 500 stops at 0. A negative one shows them later:
  // 200 + 500 is 700. INT64_MIN has no positive counterpart in its own type, so its size of 2^63
  // has to be reached in unsigned arithmetic.
  const Case cases[] = {
      {200, 500, 0},
      {200, -500, 700},
      {500, 500, 0},
      {0, INT64_MAX, 0},
      {5, INT64_MIN, 5 + (std::uint64_t{1} << 63)},
      {kMax, -1, kMax},
      {kMax, INT64_MIN, kMax},
      {kMax, INT64_MAX, kMax - static_cast<std::uint64_t>(INT64_MAX)},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_time(c.time, c.offset), c.shown) << c.time << " " << c.offset;
}

TEST(LyricOrder, GapSumHeldAtMaximum) {
  // A wrapped sum would make the earlier line b start a stanza.
  LrcSheet sheet;
  // Built by hand, because times this large cannot be written as timestamps: the parser takes at
  // most six digits of minutes.
  sheet.lines = {{parse::RawLine::Lyric{{kMax - 1000}, "a"}},
                 {parse::RawLine::Lyric{{kMax - 1500}, "b"}},
                 {parse::RawLine::Lyric{{kMax}, "c"}}};
  // For line b the limit is kMax - 1000 + 2000, which would wrap to 999; held at kMax, it lies
  // above b and nothing is cut. For line c the limit is again kMax, and c reaches it exactly, so
  // it starts a stanza.
  EXPECT_EQ(arrange(sheet, true, 2),
            (std::vector<Stanza>{{line(kMax - 1000, "a"), line(kMax - 1500, "b")}, {line(kMax, "c")}}));
}

TEST(LyricOrder, SequencesKeepKindsAndTimes) {
  const LrcSheet sheet = parse::parse("x\n[00:02.00][00:01.00]a\n[L]\n\n[00:03.00]");
  // The flat sequence before stanzas are cut. The line with two stamps appears once, at 1'000, and
  // both the empty line and the timed blank become a Break with time 0.
  EXPECT_EQ(as_written(sheet), (std::vector<Flat>{{FlatKind::Untimed, 0, "x"},
                                                  {FlatKind::Timed, 1'000, "a"},
                                                  {FlatKind::Label, 0, "L"},
                                                  {FlatKind::Break, 0, ""},
                                                  {FlatKind::Break, 0, ""}}));
  // The label and the empty line stay behind the first performance at 1'000, so the repeat at
  // 2'000 comes after them. The timed blank is placed by its 3'000, though its Break does not
  // carry that time.
  EXPECT_EQ(as_sung(sheet), (std::vector<Flat>{{FlatKind::Untimed, 0, "x"},
                                               {FlatKind::Timed, 1'000, "a"},
                                               {FlatKind::Label, 0, "L"},
                                               {FlatKind::Break, 0, ""},
                                               {FlatKind::Timed, 2'000, "a"},
                                               {FlatKind::Break, 0, ""}}));
}

// A long line with thousands of timestamps would be copied once per
// timestamp; past the bound the sheet is shown in the order written.
TEST(LyricOrder, HugeRepetitionFallsBackToWrittenOrder) {
  std::string lrc;
  for (int i = 0; i < 1000; ++i) lrc += "[00:0" + std::to_string(i % 10) + ".00]";
  // Sung order would need 1000 copies of 20'000 bytes, about 20 million bytes from a file of about
  // 30'000.
  const std::string words(20'000, 'w');
  lrc += words;
  lrc += "\n[00:00.50]first";
  const LrcSheet sheet = parse::parse(lrc);
  EXPECT_FALSE(sung_order_fits(sheet));
  // Sung order was asked for, yet the long line appears once, at its earliest time 0. In sung
  // order, copies at 1 to 9 seconds would follow the line at 500.
  EXPECT_EQ(arrange(sheet, false, 0), (std::vector<Stanza>{{line(0, words), line(500, "first")}}));

  // An ordinary chorus sung many times fits.
  std::string chorus;
  // Fifty stamps on a 37-byte line make under 2'000 bytes of copies. The minutes run from 0 to 9,
  // so each time occurs five times.
  for (int i = 0; i < 50; ++i) chorus += "[0" + std::to_string(i % 10) + ":00.00]";
  chorus += "Sing along with the chorus once again";
  EXPECT_TRUE(sung_order_fits(parse::parse(chorus)));
  // Repeats with equal times are not merged, and with the gap off the 50 lines form a single
  // stanza.
  EXPECT_EQ(arrange(parse::parse(chorus), false, 0).front().size(), 50U);
}

}  // namespace order_test
}  // namespace pilvar::emit::formats::lyrics::order
