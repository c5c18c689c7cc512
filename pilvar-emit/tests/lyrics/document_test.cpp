/*
 * Checks how a lyrics file becomes one emitted body: its markup, plain text, name, language and
 * warnings. Most tests send a short sheet through body_of, which calls emit_body, and compare the
 * result with exact strings; the two whole-song tests compare with golden files instead. A few
 * tests call time_text, length_text and LyricsOptions::of directly. The tests share only
 * constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "pilvar/core/options.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/formats/lyrics/document.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::formats::lyrics {
namespace document_test {

// The fields are positional: stanza gap in seconds, timestamps, order. A gap of 0 turns off
// cutting by pauses, so stanzas here come only from labels and blank lines.
constexpr LyricsOptions kShown{0, core::LrcTimestamps::Show, core::LrcOrder::Time};
constexpr LyricsOptions kHidden{0, core::LrcTimestamps::Hide, core::LrcOrder::Time};

// The document name is padded with spaces on purpose: tests that expect "song-file" also prove
// that the fallback name is trimmed.
EmitBody body_of(std::string_view lrc, const LyricsOptions& options = kShown, std::uint32_t number = 0,
                 core::Lang lang = core::Lang::En) {
  return emit_body(lrc, " song-file ", options, number, lang);
}

// Reads the count out of the single warning a sheet may carry. No warning gives 0, and so does a
// warning of another kind, so a test that expects 1 or 2 fails in both cases. The size check does
// not stop the test; the first warning is still read.
std::uint64_t ignored_count(const EmitBody& body) {
  if (body.warnings.empty()) return 0;
  EXPECT_EQ(body.warnings.size(), 1U);
  const auto* ignored = std::get_if<core::Warning::LyricsLinesIgnored>(&body.warnings.front().kind());
  return ignored != nullptr ? ignored->count : 0;
}

TEST(LyricsDocument, SmallSheetWithTimes) {
  const EmitBody body = body_of("[ti:Song]\n[ar:Band]\n[Chorus]\n[00:12.00]Hello world\n");
  // The match is exact, down to the comma after the last item. The time loses its leading zero,
  // from 00:12.00 to 0:12.00, and the same text serves as the widest one. The label shares a
  // stanza with the line below it.
  EXPECT_EQ(body.buf.markup,
            "#pvr-lyrics(title: \"Song\", bookmark: true, meta: \"Band\", credits: none, times: true, "
            "widest: \"0:12.00\", stanzas: (((label: \"Chorus\"), (time: \"0:12.00\", text: \"Hello world\"), ), ))");
  EXPECT_EQ(body.plain, "Song\nBand\nChorus\n0:12.00 Hello world\n");
  EXPECT_EQ(body.name, "Song");
  EXPECT_EQ(body.kind, core::SourceKind::Lyrics);
  EXPECT_EQ(body.lang, core::Lang::En);
  EXPECT_TRUE(body.warnings.empty());
  EXPECT_TRUE(body.files.empty());
  EXPECT_TRUE(body.buf.formulas.empty());
  EXPECT_FALSE(body.reduction.has_value());
}

// A whole song: tags, an offset, a chorus sung three times, plain and
// unreadable lines, quotes and backslashes in the text.
constexpr std::string_view kSong =
    "[ti: Night  Drive ]\r\n"
    "[ar:The \"Lamps\"]\r\n"
    "[al:Roads\\Rivers]\r\n"
    "[length: 3:45]\r\n"
    "[au:Ana Ruiz]\r\n"
    "[lr:Leo Park]\r\n"
    "[offset:+250]\r\n"
    "[by:someone]\r\n"
    "\r\n"
    "(Intro, spoken)\r\n"
    "[Verse 1]\r\n"
    "[00:10.25]<00:10.25>Head<00:10.80>lights  on the wet road\r\n"
    "[00:14.50]Nobody knows where we go\r\n"
    "(whispered)\r\n"
    "[00:30.00]\r\n"
    "[Chorus]\r\n"
    "[00:32.10][01:20.00][02:40.00]Drive, drive \"all night\"\r\n"
    "[00:36.00][01:24.00][02:44.00]Till the morning\\light\r\n"
    "[00:40.00]\r\n"
    "[Verse 2]\r\n"
    "[00:50.00]Radio hums an old song\r\n"
    "[00:5x.00]broken stamp\r\n"
    "[00:58.00]Miles go by\r\n"
    "[01:10.00]and on\r\n"
    "[length:225000]\r\n";

TEST(LyricsDocument, WholeSongAsSung) {
  // A gap of 4 seconds is in force, and the offset of +250 ms moves times earlier: 00:10.25 is
  // shown as 0:10.00.
  const EmitBody body = body_of(kSong, {4, core::LrcTimestamps::Show, core::LrcOrder::Time});
  test::expect_golden(body.buf.markup, "lyrics/song_sung.svo");
  test::expect_golden(body.plain, "lyrics/song_sung.plain");
  // Only the ends of the title are trimmed; the double space inside it stays, unlike in lyric
  // text, where runs of spaces collapse.
  EXPECT_EQ(body.name, "Night  Drive");
  // The two are the line with the stamp 00:5x.00 and the closing length tag 225000, which has no
  // minutes and seconds. The unused "by" tag is dropped without being counted.
  EXPECT_EQ(ignored_count(body), 2U);
}

TEST(LyricsDocument, WholeSongAsWrittenWithoutTimes) {
  // The same song with the other choices: file order, no times, no gap, a part number of 2 and
  // Spanish. The ignored count must not depend on them.
  const EmitBody body = body_of(kSong, {0, core::LrcTimestamps::Hide, core::LrcOrder::File}, 2, core::Lang::Es);
  test::expect_golden(body.buf.markup, "lyrics/song_written.svo");
  test::expect_golden(body.plain, "lyrics/song_written.plain");
  EXPECT_EQ(ignored_count(body), 2U);
}

TEST(LyricsDocument, TitleFallsBackToDocumentName) {
  // Three ways to have no title: no tag, a tag of plain spaces, and a tag holding only the
  // ideographic space U+3000, which counts as white space too.
  for (const std::string_view lrc : {"[00:01.00]x", "[ti:   ]\n[00:01.00]x", "[ti:\u3000]\nx"}) {
    const EmitBody body = body_of(lrc);
    EXPECT_EQ(body.name, "song-file") << lrc;
    EXPECT_TRUE(body.buf.markup.starts_with("#pvr-lyrics(title: \"song-file\", ")) << body.buf.markup;
    EXPECT_TRUE(body.plain.starts_with("song-file\n")) << body.plain;
  }
  // With neither a title nor a document name the markup still carries an empty title, but the
  // plain text starts with the lyrics and has no empty first line.
  const EmitBody unnamed = emit_body("x", "", kShown, 0, core::Lang::En);
  EXPECT_TRUE(unnamed.buf.markup.starts_with("#pvr-lyrics(title: \"\", ")) << unnamed.buf.markup;
  EXPECT_EQ(unnamed.plain, "x\n");
}

TEST(LyricsDocument, BlankFileIsEmptyPage) {
  // The no-break space U+00A0 counts as blank here. Such a file gets no heading, not even from the
  // document name, though body.name is still set.
  for (const std::string_view lrc : {"", " \n\t\r\n\u00A0\n", "\n\n"}) {
    const EmitBody body = body_of(lrc);
    EXPECT_EQ(body.buf.markup, "#pvr-empty()");
    EXPECT_EQ(body.plain, "");
    EXPECT_EQ(body.name, "song-file");
    EXPECT_TRUE(body.warnings.empty());
    EXPECT_EQ(body.kind, core::SourceKind::Lyrics);
  }
}

TEST(LyricsDocument, OnlyTagsGiveHeadingWithoutStanzas) {
  // A tag is enough to make the page more than empty. With no timed line, widest is an empty
  // string even though times is true.
  const EmitBody body = body_of("[ti:Tune]\n[ar:A]\n");
  EXPECT_EQ(body.buf.markup,
            "#pvr-lyrics(title: \"Tune\", bookmark: true, meta: \"A\", credits: none, times: true, widest: \"\", "
            "stanzas: ())");
  EXPECT_EQ(body.plain, "Tune\nA\n");
}

TEST(LyricsDocument, HiddenTimes) {
  // Without times each line is a bare string instead of a time and text pair, and widest stays
  // empty although the sheet has timestamps.
  const EmitBody body = body_of("[00:01.00]a\n[00:02.00]b", kHidden);
  EXPECT_EQ(body.buf.markup,
            "#pvr-lyrics(title: \"song-file\", bookmark: true, meta: none, credits: none, times: false, widest: \"\", "
            "stanzas: ((\"a\", \"b\", ), ))");
  EXPECT_EQ(body.plain, "song-file\na\nb\n");
}

TEST(LyricsDocument, UntimedLineAmongTimedOnes) {
  // The untimed line stays between its neighbours as a bare string and does not split the stanza.
  const EmitBody body = body_of("[00:01.00]a\nplain\n[00:02.00]b");
  EXPECT_NE(body.buf.markup.find("(time: \"0:01.00\", text: \"a\"), \"plain\", (time: \"0:02.00\", text: \"b\"), "),
            std::string::npos)
      << body.buf.markup;
  EXPECT_EQ(body.plain, "song-file\n0:01.00 a\nplain\n0:02.00 b\n");
}

TEST(LyricsDocument, WidestIsFirstOfTheLongest) {
  // Length is counted on the shown text: 10:00.00 and 11:00.00 both have 8 characters, so the
  // earlier one wins over 9:59.00 with 7.
  EXPECT_NE(body_of("[09:59.00]a\n[10:00.00]b\n[11:00.00]c").buf.markup.find("widest: \"10:00.00\""),
            std::string::npos);
  // From one hour on the hundredths go: 60:00.00 is shown as 1:00:00, 7 characters against 8, so
  // the later time is the narrower one.
  EXPECT_NE(body_of("[59:00.00]a\n[60:00.00]b").buf.markup.find("widest: \"59:00.00\""), std::string::npos);
}

// The merge bookmarks the file; the song's title is bookmarked below it.
TEST(LyricsDocument, MergedPartBookmarksItsTitleBelowTheFile) {
  for (const std::uint32_t number : {1U, 7U}) {
    EXPECT_NE(body_of("[00:01.00]a", kShown, number).buf.markup.find("bookmark: true"), std::string::npos);
  }
}

TEST(LyricsDocument, MetaLine) {
  struct Case {
    std::string_view lrc;
    std::string_view meta;
  };
  // Meta joins artist, album and length with a middle dot and leaves out absent parts. 75:00 means
  // 75 minutes, hence 1:15:00, and 0:59.999 is cut to 0:59, not rounded up. Author and lyricist
  // belong to the credits, so they leave meta at none.
  const Case cases[] = {
      {"[length: 3:45]\nx", "meta: \"3:45\""},
      {"[length:75:00]\nx", "meta: \"1:15:00\""},
      {"[al:Album]\n[length:0:59.999]\nx", "meta: \"Album \u00B7 0:59\""},
      {"[ar:A]\n[al:B]\nx", "meta: \"A \u00B7 B\""},
      {"[au:Ann]\n[lr:Lee]\nx", "meta: none"},
  };
  for (const Case& c : cases) EXPECT_NE(body_of(c.lrc).buf.markup.find(c.meta), std::string::npos) << c.lrc;
}

TEST(LyricsDocument, UnreadableLengthIsCountedAndShown) {
  const EmitBody body = body_of("[length:225000]\n[00:01.00]x");
  EXPECT_EQ(ignored_count(body), 1U);
  EXPECT_NE(body.buf.markup.find("meta: none"), std::string::npos);
  // The rejected tag line is not lost: it appears as an untimed lyric line, brackets included.
  EXPECT_NE(body.buf.markup.find("(\"[length:225000]\", "), std::string::npos) << body.buf.markup;
  const core::WarningView view = body.warnings.front().view(core::Lang::En);
  EXPECT_EQ(view.code, "lyrics_lines_ignored");
  EXPECT_EQ(view.count, 1U);
}

TEST(LyricsDocument, CreditsInBothLanguages) {
  struct Case {
    core::Lang lang;
    std::string_view credits;
  };
  const Case cases[] = {
      {core::Lang::En, "credits: \"Written by Ann \u00B7 Lyrics by Lee\""},
      {core::Lang::Es, "credits: \"Escrita por Ann \u00B7 Letra de Lee\""},
  };
  for (const Case& c : cases) {
    const EmitBody body = body_of("[au:Ann]\n[lr:Lee]\nx", kShown, 0, c.lang);
    EXPECT_NE(body.buf.markup.find(c.credits), std::string::npos) << body.buf.markup;
    EXPECT_EQ(body.lang, c.lang);
  }
  // A lone credit stands without the separator dot.
  EXPECT_NE(body_of("[lr:Lee]\nx").buf.markup.find("credits: \"Lyrics by Lee\""), std::string::npos);
}

TEST(LyricsDocument, TimeAndLengthTexts) {
  struct Case {
    std::uint64_t ms;
    std::string_view time;
    std::string_view length;
  };
  // Below one hour time_text has hundredths and length_text whole seconds; from 3'600'000 ms on
  // the two agree. Fractions are cut, never rounded: 3'599'999 gives 59:59.99, not 1:00:00. The
  // last row is the largest 64-bit value, so the hours must not be narrowed to a smaller type.
  const Case cases[] = {
      {0, "0:00.00", "0:00"},
      {5'300, "0:05.30", "0:05"},
      {761'070, "12:41.07", "12:41"},
      {225'000, "3:45.00", "3:45"},
      {3'599'999, "59:59.99", "59:59"},
      {3'600'000, "1:00:00", "1:00:00"},
      {3'723'999, "1:02:03", "1:02:03"},
      {36'000'000, "10:00:00", "10:00:00"},
      {18'446'744'073'709'551'615ULL, "5124095576030:25:51", "5124095576030:25:51"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(time_text(c.ms), c.time) << c.ms;
    EXPECT_EQ(length_text(c.ms), c.length) << c.ms;
  }
}

TEST(LyricsDocument, OptionsFromConversionOptions) {
  core::ConvertOptions options;
  options.lrc_stanza_gap_s = 8;
  options.lrc_timestamps = core::LrcTimestamps::Show;
  options.lrc_order = core::LrcOrder::File;
  const LyricsOptions lyrics = LyricsOptions::of(options);
  EXPECT_EQ(lyrics.stanza_gap_s, 8);
  EXPECT_EQ(lyrics.timestamps, core::LrcTimestamps::Show);
  EXPECT_EQ(lyrics.order, core::LrcOrder::File);
}

}  // namespace document_test
}  // namespace pilvar::emit::formats::lyrics
