// Break opportunities: the Unicode rules, forced breaks, URLs and their
// long pieces, Chinese and Japanese words, combining marks before objects,
// and hyphenation points from the embedded patterns.

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "inline/hyphenate.hpp"
#include "selvo/layout/inline/linebreak.hpp"

namespace selvo::layout::inline_ {
namespace breaks_test {

using namespace testing;  // NOLINT: the fixtures of this folder

// One opportunity as "offset" for optional ones, "offset!" for forced
// ones and "offset-before/after" for hyphenation points.
std::string show(std::size_t end, BreakKind kind) {
  std::string out = std::to_string(end);
  if (kind.is_forced()) out += "!";
  if (kind.is_hyphenation()) out += "-" + std::to_string(kind.before) + "/" + std::to_string(kind.after);
  return out;
}

struct Paragraph {
  TextStyles styles;
  ParLayoutSettings settings;
  std::string text;
  std::vector<collect::Segment> segments;

  PreparedParagraph prepare() {
    const Tracked<World> world(test_world());
    return inline_::prepare(world, settings, text, segments, SpanMap{});
  }
};

std::vector<std::string> opportunities(Paragraph& par) {
  const PreparedParagraph p = par.prepare();
  std::vector<std::string> out;
  for_each_break_opportunity(p, [&](std::size_t end, BreakKind kind) { out.push_back(show(end, kind)); });
  return out;
}

// A paragraph of one text segment in the Alpha face; `lang` shared by all
// of it, hyphenation as given.
std::vector<std::string> opportunities(const std::string& text, std::optional<bool> hyphenate = false,
                                       std::string_view lang = "en") {
  Paragraph par;
  par.styles.fonts({family("alpha")}).lang(lang);
  par.settings.lang = *Lang::from_code(lang);
  par.settings.hyphenate = hyphenate;
  par.text = text;
  par.segments = {collect::StyledText{text.size(), par.styles.chain()}};
  return opportunities(par);
}

using V = std::vector<std::string>;

struct Case {
  const char* name;
  std::string text;
  V expected;
};

TEST(BreakOpportunities, Table) {
  const std::vector<Case> cases{
      {"space", "a b", {"2", "3!"}},
      {"line feed", "a\nb", {"2!", "3!"}},
      {"line separator", "a\u2028b", {"4!", "5!"}},
      {"next line", "a\u0085b", {"3!", "4!"}},
      {"empty", "", {"0!"}},
      {"trailing spaces", "ab  ", {"4!"}},
      {"soft hyphen", "ab\u00ADcd", {"4", "6!"}},
      // After "://" the URL rule breaks after punctuation and between letters
      // and digits, never right after "(".
      {"url", "x https://ab.cd/e1(f)", {"2", "10", "13", "16", "17", "18", "21!"}},
      {"www", "www.ab.c", {"4", "7", "8!"}},
  };
  for (const Case& c : cases) EXPECT_EQ(opportunities(c.text), c.expected) << c.name;
}

TEST(BreakOpportunities, LongUrlPiecesBreakAfterEveryCharacter) {
  // Twenty letters then "/": the piece is longer than 16 bytes, so every
  // character boundary in it becomes an opportunity.
  const std::string letters = "abcdefghijklmnopqrst";
  const std::string text = "http://" + letters + "/x";
  V expected{"7"};
  for (std::size_t i = 1; i <= letters.size(); ++i) expected.push_back(std::to_string(7 + i));
  expected.push_back(std::to_string(text.size() - 1));  // before "x", after "/"
  expected.push_back(std::to_string(text.size()) + "!");
  EXPECT_EQ(opportunities(text), expected);
}

TEST(BreakOpportunities, ALongLastUrlPieceBreaksAfterEveryCharacter) {
  // No break follows the last piece inside the URL: it ran past the edge
  // of the page when it was long.
  const std::string letters = "abcdefghijklmnopqrst";
  const std::string text = "http://a.b/" + letters;
  V expected{"7", "9", "11"};
  for (std::size_t i = 1; i < letters.size(); ++i) expected.push_back(std::to_string(11 + i));
  expected.push_back(std::to_string(text.size()) + "!");
  EXPECT_EQ(opportunities(text), expected);
  // A short last piece keeps its characters together.
  EXPECT_EQ(opportunities("http://a.b/abcdef"), (V{"7", "9", "11", "17!"}));
}

TEST(BreakOpportunities, CombiningMarkAloneBeforeAnObjectIsNoBreak) {
  Paragraph par;
  par.styles.fonts({family("alpha")});
  // "a " then a lone combining acute, then an inline frame.
  par.text = "a \u0301\uFFFC";
  par.segments = {collect::StyledText{4, par.styles.chain()},
                  collect::ReadyItem{{collect::InlineFrame{library::Frame::soft({Abs::pt(5), Abs::pt(5)})}}}};
  // The break before the mark (a space before it makes it a letter) stays.
  EXPECT_EQ(opportunities(par), (V{"2", "7!"}));
}

TEST(BreakOpportunities, JapaneseKeepsDictionaryWords) {
  Paragraph par;
  par.styles.fonts({family("beta")}).lang("ja");
  // "日本語の文章" is "日本語" "の" "文章": the dictionary keeps each word whole.
  par.text = "日本語の文章";
  par.segments = {collect::StyledText{par.text.size(), par.styles.chain()}};
  par.settings.hyphenate = false;
  par.settings.lang = *Lang::from_code("ja");
  const V japanese = opportunities(par);
  EXPECT_EQ(japanese, (V{"9", "12", "18!"}));
  // Without a shared language every ideograph may end a line.
  par.settings.lang.reset();
  EXPECT_EQ(opportunities(par), (V{"3", "6", "9", "12", "15", "18!"}));
}

TEST(BreakOpportunities, HyphenationInEnglish) {
  const V out = opportunities("hyphenation", true);
  EXPECT_EQ(out, (V{"2-2/9", "6-6/5", "11!"}));
  // Hyphenation off: only the end.
  EXPECT_EQ(opportunities("hyphenation", false), (V{"11!"}));
  // A word with a digit is not hyphenated.
  EXPECT_EQ(opportunities("hyphenation2", true), (V{"12!"}));
}

TEST(BreakOpportunities, HyphenationDecidedPerPosition) {
  // The paragraph leaves hyphenation to each text: the first word's text
  // turns it off, the second's leaves it to the justification, which is on.
  Paragraph par;
  par.styles.fonts({family("alpha")}).lang("en");
  TextStyles off;
  off.fonts({family("alpha")}).lang("en").hyphenate(false);
  par.settings.lang = Lang::english();
  par.settings.justify = true;
  par.text = "hyphenation hyphenation";
  par.segments = {collect::StyledText{12, off.chain()}, collect::StyledText{11, par.styles.chain()}};
  EXPECT_EQ(opportunities(par), (V{"12", "14-2/9", "18-6/5", "23!"}));
}

TEST(BreakOpportunities, PolishHardHyphenAndPatterns) {
  // A hard hyphen is an opportunity after it; the Polish patterns, stored
  // in another character set, find points in a word with Polish letters.
  EXPECT_EQ(opportunities("a-b", false, "pl"), (V{"2", "3!"}));
  const V out = opportunities("gżegżółka", true, "pl");
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.back(), std::to_string(std::string("gżegżółka").size()) + "!");
  for (std::size_t i = 0; i + 1 < out.size(); ++i) EXPECT_NE(out[i].find('-'), std::string::npos) << out[i];
}

TEST(Hyphenation, MinimumLengthsPerLanguage) {
  // English leaves at least two characters before and three after a point.
  for (const std::size_t point : hyphenation_points("en", "academy")) {
    EXPECT_GE(point, 2u);
    EXPECT_LE(point, 4u);
  }
  EXPECT_TRUE(has_hyphenation_patterns("de"));
  EXPECT_FALSE(has_hyphenation_patterns("xx"));
  EXPECT_TRUE(hyphenation_points("xx", "hyphenation").empty());
  // Upper case is hyphenated like lower case; points stay at byte offsets
  // of the word as written.
  EXPECT_EQ(hyphenation_points("en", "HYPHENATION"), hyphenation_points("en", "hyphenation"));
  EXPECT_EQ(hyphenation_points("de", "Silbentrennung"), (std::vector<std::size_t>{3, 6, 10}));
  EXPECT_TRUE(hyphenation_points("en", std::string(kMaxHyphenatedWordChars + 1, 'a')).empty());
}

// The boundaries of ICU's line rules over the text, as the stream shows
// them: every one after the start, the last forced.
V icu_lines(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> lines(ubrk_open(UBRK_LINE, "", nullptr, 0, &status),
                                                                        &ubrk_close);
  const std::unique_ptr<UText, UText* (*)(UText*)> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
  ubrk_setUText(lines.get(), utext.get(), &status);
  EXPECT_TRUE(U_SUCCESS(status));
  V out;
  for (int32_t at = ubrk_next(lines.get()); at != UBRK_DONE; at = ubrk_next(lines.get())) {
    const bool last = static_cast<std::size_t>(at) == text.size();
    out.push_back(show(static_cast<std::size_t>(at), last ? BreakKind::forced() : BreakKind::optional()));
  }
  return out;
}

TEST(BreakOpportunities, ShortTextsFollowTheUnicodeRules) {
  // Every text of up to four characters of letters, digits, the
  // punctuation of numbers and dates, hyphens and spaces: words that break
  // only at their end are found without the segmenter, the rest with one
  // segmenter kept from text to text; both must agree with the rules.
  const std::string alphabet = "aZ09.,:- ";
  ParLayoutSettings settings;
  settings.hyphenate = false;
  std::vector<std::size_t> digits;
  while (digits.size() <= 4) {
    std::string text;
    for (const std::size_t d : digits) text += alphabet[d];
    if (!text.empty()) {
      PreparedParagraph p;
      p.text = text;
      p.settings = &settings;
      V out;
      for_each_break_opportunity(p, [&](std::size_t end, BreakKind kind) { out.push_back(show(end, kind)); });
      ASSERT_EQ(out, icu_lines(text)) << '"' << text << '"';
    }
    // The next text, as a number in base nine.
    std::size_t k = 0;
    for (; k < digits.size() && ++digits[k] == alphabet.size(); ++k) digits[k] = 0;
    if (k == digits.size()) digits.push_back(0);
  }
}

TEST(BreakOpportunities, ManyThreadsSeeTheSameStream) {
  const std::string text = "hyphenation of the text https://example.com/path and more";
  const V expected = opportunities(text, true);
  std::vector<V> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] { seen[i] = opportunities(text, true); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const V& out : seen) EXPECT_EQ(out, expected);
}

}  // namespace breaks_test
}  // namespace selvo::layout::inline_
