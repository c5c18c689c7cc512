// The refinements applied when the detector answers windows-1252.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detect.hpp"

namespace pilvar::text::detail {
namespace detect_test {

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
        // Quotes and a closed-up em dash: Mac letters would read as well
        // only without the dash.
        Case{"closed_em_dash", "Use \x91single\x92 quotes\x97here.", "windows-1252"},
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
  EXPECT_EQ(score_sample(w, "a\x97" "b"), 1);       // em dash closed up between words
  EXPECT_EQ(score_sample(w, "\x85"), 0);            // ellipsis with nothing before
  EXPECT_EQ(score_sample(w, "x\x85"), 1);
  EXPECT_EQ(score_sample(encoding_named("windows-1253"), "\xD2"), -1);  // unmapped
}

// A detector that answers from a script and records what it was told.
struct Script {
  struct Call {
    std::size_t fed = 0;
    bool ended = false;
  };
  // Answers per detector made: before the end and after it.
  std::vector<std::pair<std::string, std::string>> answers;
  std::vector<Call> calls;
};

class FakeDetector final : public CharsetDetector {
 public:
  FakeDetector(Script& script, std::size_t number) : script_(script), number_(number) {
    script_.calls.emplace_back();
  }
  void feed(std::string_view bytes) override { script_.calls[number_].fed += bytes.size(); }
  void end() override { script_.calls[number_].ended = true; }
  std::string guess() override {
    if (number_ >= script_.answers.size()) return {};
    return script_.calls[number_].ended ? script_.answers[number_].second : script_.answers[number_].first;
  }

 private:
  Script& script_;
  std::size_t number_;
};

DetectorMaker maker(Script& script) {
  return [&script] { return std::make_unique<FakeDetector>(script, script.calls.size()); };
}

TEST(Detect, TellsTheEndOnlyForInputsOfAtMostTheSample) {
  Script script{{{"", "windows-1251"}}, {}};
  EXPECT_EQ(detect(std::string(kDetectSample, '\xE9'), maker(script)).name, "windows-1251");
  ASSERT_EQ(script.calls.size(), 1U);
  EXPECT_TRUE(script.calls[0].ended);

  // A longer input: the detector sees the sample and is not told the end
  // until it has no answer without it.
  script = Script{{{"", "windows-1251"}}, {}};
  EXPECT_EQ(detect(std::string(kDetectSample + 1, '\xE9'), maker(script)).name, "windows-1251");
  ASSERT_EQ(script.calls.size(), 1U);
  EXPECT_EQ(script.calls[0].fed, kDetectSample);

  script = Script{{{"KOI8-R", "windows-1251"}}, {}};
  EXPECT_EQ(detect(std::string(kDetectSample + 1, '\xE9'), maker(script)).name, "KOI8-R");
}

TEST(Detect, TakesTheNextGuessOverTheBytesThatAreNotUtf8) {
  // The sample is valid UTF-8 or plain ASCII; the bytes that make the
  // input not UTF-8 come later, on their own line.
  for (const std::string_view answer : {"UTF-8", "ASCII", "UTF-16", ""}) {
    SCOPED_TRACE(answer);
    std::string input(kDetectSample + 10, 'a');
    input += "\nline \xE9\xE8";
    Script script{{{"", std::string(answer)}, {"", "ISO-8859-7"}}, {}};
    EXPECT_EQ(detect(input, maker(script)).name, "ISO-8859-7");
    ASSERT_EQ(script.calls.size(), 2U);
    EXPECT_EQ(script.calls[1].fed, 7U);  // from the start of the line
    EXPECT_TRUE(script.calls[1].ended);
  }
}

TEST(Detect, FallsToWindows1252WhenNoGuessNamesAnEncoding) {
  Script script{{{"", "UTF-8"}}, {}};
  EXPECT_EQ(detect("caf\xE9", maker(script)).name, "windows-1252");
  EXPECT_EQ(script.calls.size(), 1U);  // the same bytes are not asked about twice
  script = Script{{{"", "x-unknown"}}, {}};
  EXPECT_EQ(detect("cost 5 \xA4", maker(script)).name, "ISO-8859-15");
}

TEST(Detect, NamesBeyondTheStandardAreDecodedWithIcuOrReportedUnknown) {
  struct Answer {
    std::string said;
    std::string_view expected;
    bool unknown;
  };
  // Cyrillic bytes of a DOS code page (no C1 controls in any reading).
  const std::string cyrillic = "\xE1\xD6\xE5\xB7";
  for (const Answer& a : {Answer{"IBM855", "IBM855", false}, Answer{"ISO-2022-KR", "ISO-2022-KR", false},
                          Answer{"UHC", "EUC-KR", false}, Answer{"JOHAB", "Johab", false},
                          Answer{"VISCII", "windows-1252", true}, Answer{"", "windows-1252", false}}) {
    SCOPED_TRACE(a.said);
    Script script{{{"", a.said}}, {}};
    bool unknown = false;
    EXPECT_EQ(detect(cyrillic, maker(script), &unknown).name, a.expected);
    EXPECT_EQ(unknown, a.unknown);
  }
}

// Curly quotes and a dash that the detector took for another code page,
// where they are C1 controls: such an answer falls to the Windows code page
// of its letters, or to windows-1252. Any other answer stands, however a
// count of likely neighbours reads the text.
TEST(Detect, AnAnswerReadingQuotesAsControlsFalls) {
  struct Case {
    std::string_view said;
    std::string bytes;
    std::string_view expected;
  };
  const std::string western = "It\x92s \x93" "done\x94 \x96 finally.";
  const Case cases[] = {
      {"ISO-8859-3", western, "windows-1252"},
      {"ISO-8859-2", western, "windows-1250"},
      // „Ştiinţa” in Romanian: the letters stand, the quotes are Windows ones.
      {"ISO-8859-16", "\x84\xAA" "tiin\xFE" "a\x94 e bun\xE3.", "windows-1250"},
      // A code page that sets letters there: the answer stands.
      {"IBM852", western, "IBM852"},
      // Text of the answer's own stands.
      {"windows-1250", "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2", "windows-1250"},
      // A byte that is no quote in windows-1252 either: the answer stands.
      {"ISO-8859-2", "Ko\xB3o \x9A", "ISO-8859-2"},
      // A stray Latin letter beside a Cyrillic one does not decide.
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4\x9A" "vim", "KOI8-R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Script script{{{"", std::string(c.said)}}, {}};
    EXPECT_EQ(detect(c.bytes, maker(script)).name, c.expected);
  }
}

// KOI8-U sets Ukrainian letters where KOI8-R has box drawing: one of them
// between two Cyrillic letters makes a KOI8-R answer KOI8-U; box drawing
// beside a word, or Russian text, stays KOI8-R.
TEST(Detect, UkrainianLettersMakeKoi8U) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view expected;
  };
  const Case cases[] = {
      // "відкрити файл": і between в and д.
      {"word", "\xD7\xA6\xC4\xCB\xD2\xC9\xD4\xC9 \xC6\xC1\xCA\xCC", "KOI8-U"},
      // "її" alone between spaces, then "Україна".
      {"capital_inside", "\xA7\xA7 \xF5\xCB\xD2\xC1\xA7\xCE\xC1", "KOI8-U"},
      // A frame drawn beside Russian words: "║Имя║ ╓".
      {"frame", "\xA1\xE9\xCD\xD1\xA1 \xA4\xA6\xA7\n\xB4\xC9\xCD \xB6", "KOI8-R"},
      {"russian", "\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2", "KOI8-R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script{{{"", "KOI8-R"}}, {}};
    EXPECT_EQ(detect(c.bytes, maker(script)).name, c.expected);
  }
}

TEST(Detect, AMacAnswerTiedWithWindows1252Falls) {
  // The quotes score 1 each as windows-1252 and as Mac letters (í).
  const std::string western = "It\x92s finally don\x92t\n";
  Script script{{{"", "MAC-CENTRALEUROPE"}}, {}};
  EXPECT_EQ(detect(western, maker(script)).name, "windows-1252");
  // Mac letters inside words read better than windows-1252 symbols.
  script = Script{{{"", "MAC-CENTRALEUROPE"}}, {}};
  EXPECT_EQ(detect("P\xDE\x92li\xE4 \xEClu\xE9ou\x8Bk\xF9", maker(script)).name, "x-mac-centraleurroman");
  // Other code pages keep a tie: Czech reads the same as either.
  script = Script{{{"", "windows-1250"}}, {}};
  EXPECT_EQ(detect("It\x92s finally don\x92t\n", maker(script)).name, "windows-1250");
}

// Korean text in Johab, which the detector does not know, under whatever
// it answers; Korean text in EUC-KR is no Johab.
TEST(Detect, RecognisesJohab) {
  // "대한민국의 수도는 서울입니다." in Johab.
  const std::string johab = "\x94\x81\xD0\x65\xA3\xA5\x8A\x82\xB7\x81 \xAE\x81\x95\xA1\x93\x65 "
                            "\xAC\xE1\xB6\x89\xB7\xB3\x93\xA1\x94\x61.";
  for (const std::string_view said : {"GB18030", "ISO-8859-9", "MAC-CENTRALEUROPE", "", "VISCII"}) {
    SCOPED_TRACE(said);
    Script script{{{"", std::string(said)}}, {}};
    bool unknown = true;
    EXPECT_EQ(detect(johab, maker(script), &unknown).name, "Johab");
    EXPECT_FALSE(unknown);  // found, whatever the detector named
  }
  // "대한민국의 수도는 서울입니다." in EUC-KR.
  Script script{{{"", "EUC-KR"}}, {}};
  EXPECT_EQ(detect("\xB4\xEB\xC7\xD1\xB9\xCE\xB1\xB9\xC0\xC7 \xBC\xF6\xB5\xB5\xB4\xC2 "
                   "\xBC\xAD\xBF\xEF\xC0\xD4\xB4\xCF\xB4\xD9.",
                   maker(script))
                .name,
            "EUC-KR");
  // Too few syllables to tell.
  script = Script{{{"", "windows-1252"}}, {}};
  EXPECT_EQ(detect("\x94\x81\xD0\x65", maker(script)).name, "windows-1252");
}

// Short Japanese text with some ASCII, taken for a single-byte code page.
TEST(Detect, RecognisesShortJapaneseText) {
  struct Sample {
    std::string bytes;
    std::string_view expected;
  };
  // "Size: 1024 x 768 ピクセル" in EUC-JP and in Shift_JIS.
  const Sample euc{"Size: 1024 x 768 \xA5\xD4\xA5\xAF\xA5\xBB\xA5\xEB\n", "EUC-JP"};
  const Sample sjis{"Size: 1024 x 768 \x83\x73\x83\x4E\x83\x5A\x83\x8B\n", "Shift_JIS"};
  for (const Sample& sample : {euc, sjis}) {
    for (const std::string_view said : {"WINDOWS-1252", "ISO-8859-7", "IBM866", ""}) {
      SCOPED_TRACE(std::string(sample.expected) + " / " + std::string(said));
      Script script{{{"", std::string(said)}}, {}};
      EXPECT_EQ(detect(sample.bytes, maker(script)).name, sample.expected);
    }
  }
  // A multi-byte answer stands.
  Script script{{{"", "GB18030"}}, {}};
  EXPECT_EQ(detect(euc.bytes, maker(script)).name, "gb18030");
  // Kanji alone may be Chinese as well: the answer stands.
  script = Script{{{"", "ISO-8859-7"}}, {}};
  EXPECT_EQ(detect("Tokyo \xC5\xEC\xB5\xFE\n", maker(script)).name, "ISO-8859-7");
}

TEST(Detect, RealDetectorFindsTheEncodingPastAnAsciiSample) {
  std::string input;
  while (input.size() <= kDetectSample) input += "plain ascii line\n";
  // "Привет мир " in windows-1251.
  for (int i = 0; i < 20; ++i) input += "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0 ";
  EXPECT_EQ(detect(input).name, "windows-1251");
}

}  // namespace detect_test
}  // namespace pilvar::text::detail
