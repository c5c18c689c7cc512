/*
 * Checks how LRC text is read into a sheet of tags, raw lines and a count of ignored lines. Two
 * tests cover the building blocks, time_ms for one timestamp and strip_word_times for the stamps
 * inside a line. The table cases then run parse on whole texts and compare the complete sheet, so
 * an unexpected tag, line or count also fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/lyrics/parse.hpp"

namespace pilvar::emit::formats::lyrics::parse {
namespace parse_test {

RawLine lyric(std::vector<std::uint64_t> times, std::string text) {
  return {RawLine::Lyric{std::move(times), std::move(text)}};
}
// A pause is a line with timestamps but no text. It is a different kind from blank, which has no
// time at all.
RawLine pause(std::vector<std::uint64_t> times) { return {RawLine::TimedBlank{std::move(times)}}; }
RawLine label(std::string text) { return {RawLine::Label{std::move(text)}}; }
RawLine text(std::string text) { return {RawLine::Text{std::move(text)}}; }
RawLine blank() { return {RawLine::Blank{}}; }

TEST(LrcTime, ReadsExactlyMinutesSecondsAndFraction) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> ms;
  };
  // Minutes take one to six digits, seconds one or two and at most 59, the fraction one to three
  // after a dot or a colon. The fraction is read by place: .5 is 500 ms and .05 is 50 ms, so
  // 01:02.5 gives 62'500. Signs, spaces and leftovers reject the whole text instead of being
  // skipped.
  const Case cases[] = {
      {"01:02.5", 62'500},
      {"1:02.05", 62'050},
      {"1:02:345", 62'345},
      {"1:02.123", 62'123},
      {"123456:00", 7'407'360'000},
      {"999999:59.999", 59'999'999'999},
      {"0:00", 0},
      {"1:5", 65'000},
      {"00:59", 59'000},
      {"1234567:00", std::nullopt},
      {"1:60", std::nullopt},
      {"1:5.1234", std::nullopt},
      {"1:05.", std::nullopt},
      {"1:05:", std::nullopt},
      {"+1:05", std::nullopt},
      {"-1:05", std::nullopt},
      {"1 :05", std::nullopt},
      {"1: 05", std::nullopt},
      {"1:05 ", std::nullopt},
      {"1:005", std::nullopt},
      {"1:05.1.2", std::nullopt},
      {"1:05.a", std::nullopt},
      {"a:05", std::nullopt},
      {"1-05", std::nullopt},
      {":05", std::nullopt},
      {"1:", std::nullopt},
      {"", std::nullopt},
      {"\xd9\xa1:05", std::nullopt},  // a non-ASCII digit
  };
  for (const Case& c : cases) EXPECT_EQ(time_ms(c.text), c.ms) << c.text;
}

TEST(LrcWordTimes, DropsTimestampsAndCollapsesSpaces) {
  struct Case {
    std::string_view text;
    std::string_view stripped;
  };
  // Only a valid time between the brackets is removed, so <b> and <1:00 > stay. In <<00:01>x the
  // first bracket opens no time and is kept, while the search goes on at the second. Collapsing
  // and trimming touch plain spaces only, which is why the row with tabs comes back unchanged.
  const Case cases[] = {
      {"<00:12.10>Hel<00:12.40>lo", "Hello"},
      {"a <b> c", "a <b> c"},
      {"<00:01.00> word <00:02.00>", "word"},
      {"  a   b  ", "a b"},
      {"a\tb \t", "a\tb \t"},
      {"<", "<"},
      {"<<00:01>x", "<x"},
      {"a <1:00", "a <1:00"},
      {"x > y", "x > y"},
      {"<1:00>>", ">"},
      {"<123456:59.999>x", "x"},     // the ">" 14 bytes after the "<"
      {"<1234567:59.999>x", "<1234567:59.999>x"},  // one byte too far
      {"<1:00 >x", "<1:00 >x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_word_times(c.text), c.stripped) << c.text;
}

// Fields not named in the expected sheet keep their defaults, so a row also states that other tags
// are absent and that nothing was ignored.
struct SheetCase {
  std::string_view text;
  LrcSheet sheet;
};

class LrcParse : public testing::TestWithParam<SheetCase> {};

TEST_P(LrcParse, Reads) {
  const SheetCase& c = GetParam();
  EXPECT_EQ(parse(c.text), c.sheet) << c.text;
}

// Keys are matched without regard to case or surrounding spaces, and a recognised tag leaves no
// line behind. An unreadable length or offset is kept as text and counted; an empty length is
// accepted, an empty offset is not. An offset may have one extra plus before its number, so ++7 is
// 7 and +-5 is -5, but --5 fails. 9223372036854775808 is one above the largest signed 64-bit
// value. A bracket with an unknown key, such as xyz, becomes a label.
INSTANTIATE_TEST_SUITE_P(
    Tags, LrcParse,
    testing::Values(
        // A later tag of the same key replaces the earlier one, even empty.
        SheetCase{"[ti: Song ]\n[TI:]\n[ar:Band]", {.artist = "Band"}},
        SheetCase{"[ti:Song]\n[al:Album]\n[au:Ann]\n[lr:Lee]",
                  {.title = "Song", .album = "Album", .author = "Ann", .lyricist = "Lee"}},
        SheetCase{"  [ AR :  Band  ]  ", {.artist = "Band"}},
        SheetCase{"[ti:A]B]", {.title = "A]B"}},
        SheetCase{"[length: 3:45]", {.length = 225'000}},
        SheetCase{"[length:abc]", {.lines = {text("[length:abc]")}, .ignored = 1}},
        SheetCase{"[length:225000]", {.lines = {text("[length:225000]")}, .ignored = 1}},
        SheetCase{"[length:]", {}},
        SheetCase{"[offset:+250]", {.offset = 250}},
        SheetCase{"[offset:++7]", {.offset = 7}},
        SheetCase{"[offset:+-5]", {.offset = -5}},
        SheetCase{"[offset:-1500]", {.offset = -1500}},
        SheetCase{"[offset:-9223372036854775808]", {.offset = INT64_MIN}},
        SheetCase{"[offset:]", {.lines = {text("[offset:]")}, .ignored = 1}},
        SheetCase{"[offset:1.5]", {.lines = {text("[offset:1.5]")}, .ignored = 1}},
        SheetCase{"[offset:--5]", {.lines = {text("[offset:--5]")}, .ignored = 1}},
        SheetCase{"[offset:9223372036854775808]", {.lines = {text("[offset:9223372036854775808]")}, .ignored = 1}},
        SheetCase{"[by:someone]\n[#:comment]\n[Language:en]\n[re:tool]\n[ve:1]\n[id:x]\n[qq:1]\n[la:en]\n"
                  "[tool:t]\n[hash:h]\n[sign:s]\n[kana:k]\n[total:3]",
                  {}},
        SheetCase{"[xyz:abc]", {.lines = {label("xyz:abc")}}},
        SheetCase{"[:]", {.lines = {label(":")}}}));

// Nested, mismatched or empty brackets are text, not labels. Timestamps keep their written order
// here; sorting comes later. Word times are removed before the line is judged, so stamps followed
// only by a word time make a pause, yet a lone word time gives empty text, not a blank. An
// unreadable line keeps its stamps, word times and double spaces. A final newline adds one blank
// line: a followed by a newline gives two lines, and empty input gives one.
INSTANTIATE_TEST_SUITE_P(
    Lines, LrcParse,
    testing::Values(
        SheetCase{"[Chorus]\n(Bridge)\n[ Verse 2 ]", {.lines = {label("Chorus"), label("Bridge"), label("Verse 2")}}},
        SheetCase{"[[x]]\n(a (b))\n[x)\n[]\n( )",
                  {.lines = {text("[[x]]"), text("(a (b))"), text("[x)"), text("[]"), text("( )")}}},
        // Labels keep their word timestamps; text lines lose them.
        SheetCase{"[<00:01.00>Intro]\nHello <00:01.00>world",
                  {.lines = {label("<00:01.00>Intro"), text("Hello world")}}},
        SheetCase{"[00:12.00][00:45.50]Hello  world", {.lines = {lyric({12'000, 45'500}, "Hello world")}}},
        SheetCase{"[00:45.50] [00:12.00]\tx", {.lines = {lyric({45'500, 12'000}, "x")}}},
        SheetCase{"[00:12.00]<00:12.10>Hel<00:12.40>lo", {.lines = {lyric({12'000}, "Hello")}}},
        SheetCase{"[00:12.00]a <b> c", {.lines = {lyric({12'000}, "a <b> c")}}},
        SheetCase{"[00:12.00]", {.lines = {pause({12'000})}}},
        SheetCase{"[1:00][2:00]<00:02.00>", {.lines = {pause({60'000, 120'000})}}},
        // A bracket without a colon ends the timestamps and starts the text.
        SheetCase{"[00:01.00][3] x", {.lines = {lyric({1'000}, "[3] x")}}},
        SheetCase{"[12 o'clock]", {.lines = {label("12 o'clock")}}},
        SheetCase{"[12 broken", {.lines = {text("[12 broken")}}},
        // A malformed timestamp makes the whole line unreadable.
        SheetCase{"[00:12.00][1:99.00]Text", {.lines = {text("[00:12.00][1:99.00]Text")}, .ignored = 1}},
        SheetCase{"[00:01.00 broken", {.lines = {text("[00:01.00 broken")}, .ignored = 1}},
        SheetCase{"[00:01.00][2:xx] <00:01.00>a  b", {.lines = {text("[00:01.00][2:xx] <00:01.00>a  b")}, .ignored = 1}},
        SheetCase{"<00:01.00>", {.lines = {text("")}}},
        // Unicode white space is trimmed; the carriage return of CR LF goes too.
        SheetCase{"[00:01.00]\u00A0x\u3000\r\n", {.lines = {lyric({1'000}, "x"), blank()}}},
        SheetCase{"a\n", {.lines = {text("a"), blank()}}},
        SheetCase{"", {.lines = {blank()}}},
        SheetCase{"\n \n[ti:T]\n", {.title = "T", .lines = {blank(), blank(), blank()}}}));

TEST(LrcParse, InvalidUtf8StaysAsWritten) {
  // The stray byte before the first bracket makes that line plain text, since timestamps must open
  // the line. In the second, the two spaces collapse while the invalid bytes around them pass
  // through untouched.
  const LrcSheet sheet = parse("\xff[00:01.00]x\n[00:01.00]\xfe  \xfd");
  EXPECT_EQ(sheet.lines, (std::vector<RawLine>{text("\xff[00:01.00]x"), lyric({1'000}, "\xfe \xfd")}));
}

}  // namespace parse_test
}  // namespace pilvar::emit::formats::lyrics::parse
