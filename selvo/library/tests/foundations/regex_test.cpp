#include "selvo/library/foundations/regex.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace selvo::library {
namespace regex_test {

Regex compiled(std::string_view pattern) { return Regex::compile(pattern).value(); }

std::vector<MatchSpan> whole_spans(const std::vector<RegexCaptures>& all) {
  std::vector<MatchSpan> out;
  for (const RegexCaptures& groups : all) out.push_back(*groups[0]);
  return out;
}

// The walk written the plain way: search again from where the last match
// ended, and step over an empty match found right there to the next code
// point boundary.
std::vector<RegexCaptures> walked_plainly(const Regex& regex, std::string_view text) {
  std::vector<RegexCaptures> out;
  std::size_t from = 0;
  std::optional<std::size_t> last_end;
  while (from <= text.size()) {
    std::optional<RegexCaptures> found = regex.captures_at(text, from);
    if (!found) break;
    const MatchSpan whole = *(*found)[0];
    if (whole.start == whole.end && last_end == whole.start) {
      if (whole.start == text.size()) break;
      from = whole.start + 1;
      while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
      continue;
    }
    last_end = whole.end;
    from = whole.end;
    out.push_back(std::move(*found));
  }
  return out;
}

TEST(RegexAllCaptures, EmptyMatchesAdvanceByWholeCodePoints) {
  struct Case {
    const char* pattern;
    const char* text;
    std::vector<MatchSpan> spans;
  };
  const Case cases[] = {
      {"", "", {{0, 0}}},
      {"", "ab", {{0, 0}, {1, 1}, {2, 2}}},
      // é is 2 bytes, € 3 and the emoji 4.
      {"", "a\u00e9\u20ac\U0001F600", {{0, 0}, {1, 1}, {3, 3}, {6, 6}, {10, 10}}},
      {"a*", "aab", {{0, 2}, {3, 3}}},
      {"x*", "xaxx", {{0, 1}, {2, 4}}},
      {"x*", "\u00e9x\u00e9", {{0, 0}, {2, 3}, {5, 5}}},
      {"\\b", "ab cd", {{0, 0}, {2, 2}, {3, 3}, {5, 5}}},
      // Word boundaries are judged on bytes, so these match inside the
      // two-byte é as well; after each, the walk goes on from the next
      // character.
      {"\\B", "\u00e9\u00e9", {{0, 0}, {2, 2}, {4, 4}}},
      {"\\B", "a\u00e9", {{2, 2}, {3, 3}}},
      {"^", "ab", {{0, 0}}},
      {"$", "ab", {{2, 2}}},
      {"a|", "bab", {{0, 0}, {1, 2}, {3, 3}}},
      {"b", "abcb", {{1, 2}, {3, 4}}},
      {"z", "abc", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    EXPECT_EQ(whole_spans(compiled(c.pattern).all_captures(c.text)), c.spans);
  }
}

TEST(RegexAllCaptures, AgreesWithThePlainWalk) {
  const char* patterns[] = {"", "()", "a*", "(a)|", "(a*)(b)?", "\\b", "\\B", "(?m)^", "(?m)$",
                            "[^a]*", "\u00e9*", ".", "(.)\\s*", "(x)?"};
  const char* texts[] = {"", "a", "aab", "baab a\nb", "\u00e9a\u00e9\u00e9 b\u20ac",
                         "\U0001F600 x\n\n", "  a  "};
  for (const char* pattern : patterns) {
    const Regex regex = compiled(pattern);
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(pattern) + " in " + text);
      EXPECT_EQ(regex.all_captures(text), walked_plainly(regex, text));
    }
  }
}

// An empty pattern over a large text matches at every code point boundary
// and at the end, each once; the text mixes sequences of every length.
TEST(RegexAllCaptures, EmptyPatternOverALargeText) {
  const std::string_view pieces[] = {"a", "\u00e9", "\u20ac", "\U0001F600", " "};
  std::string text;
  std::vector<MatchSpan> expected;
  for (std::size_t i = 0; text.size() < (std::size_t{1} << 18); ++i) {
    expected.push_back({text.size(), text.size()});
    text += pieces[i % std::size(pieces)];
  }
  expected.push_back({text.size(), text.size()});
  EXPECT_EQ(whole_spans(compiled("").all_captures(text)), expected);

  const std::vector<RegexCaptures> grouped = compiled("()").all_captures(text);
  ASSERT_EQ(grouped.size(), expected.size());
  for (std::size_t i = 0; i < grouped.size(); ++i) {
    ASSERT_EQ(grouped[i].size(), 2u);
    ASSERT_EQ(grouped[i][1], expected[i]);
  }
}

TEST(RegexFind, SearchesFromAnOffsetWithTheTextBeforeItInView) {
  const Regex word_start = compiled("\\b\\w");
  EXPECT_EQ(word_start.find_at("ab cd", 1), (MatchSpan{3, 4}));
  EXPECT_EQ(compiled("^a").find_at("aa", 1), std::nullopt);
  EXPECT_EQ(compiled("a").find_at("a", 2), std::nullopt);
  EXPECT_EQ(compiled("").find_at("ab", 2), (MatchSpan{2, 2}));
  const std::optional<RegexCaptures> groups = compiled("(x)?(b)").captures_at("abab", 2);
  ASSERT_TRUE(groups);
  EXPECT_EQ(*groups, (RegexCaptures{MatchSpan{3, 4}, std::nullopt, MatchSpan{3, 4}}));
}

// Whether a pattern matches is answered without a search where no text of
// ASCII alone can hold a match; these are the patterns where that could go
// wrong: case folding that reaches ASCII from other letters, classes and
// alternatives that let ASCII through, and optional non-ASCII parts.
TEST(RegexIsMatch, ShortcutForAsciiTextGivesNoWrongAnswer) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      // The long s folds to s, the Kelvin sign to k.
      {"(?i)\u017f", "S", true},
      {"(?i)\u017f", "s", true},
      {"(?i)\u212a", "k", true},
      {"(?i)x\u212ay", "aXKYb", true},
      {"(?i)[\u017f\u212a]", "K", true},
      {"(?i)\u00e9", "E", false},
      {"\u00e9|e", "e", true},
      {"e\u00e9?", "e", true},
      {"(?:\u00e9)*", "", true},
      {"(?:\u00e9)*", "abc", true},
      {"[^\u00e9]", "a", true},
      {"\\P{Greek}", "a", true},
      {"\\p{Greek}", "abc", false},
      {"\\p{Greek}", "a\u03b1", true},
      {".", "a", true},
      {"\u20ac", "EUR 10", false},
      {"\u20ac", "10 \u20ac", true},
      {"\\x{20AC}|\\d", "7", true},
      {"\\x{20AC}\\d", "77", false},
      // The emoji presentation rule of the document theme.
      {".\ufe0f(?:\u20e3|(?:\u200d.\ufe0f?)+)?", "Dev Patel,Tampere,75904.88", false},
      {".\ufe0f(?:\u20e3|(?:\u200d.\ufe0f?)+)?", "a\u2764\ufe0f b", true},
      {".\ufe0f(?:\u20e3|(?:\u200d.\ufe0f?)+)?", "1\ufe0f\u20e3", true},
      {".\ufe0f(?:\u20e3|(?:\u200d.\ufe0f?)+)?", "\u00e9t\u00e9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    const Regex regex = compiled(c.pattern);
    EXPECT_EQ(regex.is_match(c.text), c.matches);
    EXPECT_EQ(regex.all_captures(c.text).empty(), !c.matches);
    // A second question of the same compiled pattern takes the same way.
    EXPECT_EQ(regex.is_match(c.text), c.matches);
  }
}

// Whether a pattern matches is answered without a search for texts shorter
// than any match, read from the pattern; these are the forms the reading
// has to count right, at the length where a match begins to fit.
TEST(RegexIsMatch, ShortcutForShortTextGivesNoWrongAnswer) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const std::string long_run(30, 'x');
  const std::string short_run(29, 'x');
  const char* run = "(?:[\\p{Latin}\\p{Greek}]|[^\\s\\p{Z}\\P{Common}]){30,}";
  const Case cases[] = {
      {run, long_run.c_str(), true},
      {run, short_run.c_str(), false},
      {"a{3}", "aa", false},
      {"a{3}", "aaa", true},
      {"a{2,}b?", "aa", true},
      {"a{2,4}?", "aa", true},
      {"(?:ab|c){2,}", "cc", true},
      {"(?:ab|c){2,}", "c", false},
      {"(?P<n>ab)+", "ab", true},
      {"(?P<n>ab)+", "a", false},
      {"a|bcd", "a", true},
      {"(?i)(?:a)b", "AB", true},
      {"(?i:k){2}", "\u212a\u212a", true},
      {"[]a]{2}", "]a", true},
      {"[^]a]{2}", "bc", true},
      {"[\\]x]{2}", "]x", true},
      {"[[:alpha:]]{3}", "abc", true},
      {"[[:alpha:]]{3}", "ab", false},
      {"\\x41{2}", "AA", true},
      {"\\x{41}\\pL\\p{L}", "AbC", true},
      {"\\p{Greek}{2}", "\u03b1\u03b2", true},
      {"\\bab\\b", "ab", true},
      {"^$", "", true},
      {"a*", "", true},
      {"(?:)", "", true},
      {"\\.{2}", "..", true},
      {"\\C{2}", "\u00e9", true},
      {"(?U)a+b{2}", "abb", true},
      {"(?s).{2}", "\n\n", true},
      {"\\Qab\\E{2}", "abb", true},
      {"a{,2}", "a{,2}", true},
      {"(?:x{2}){3}|z", "z", true},
      {"(?:x{2}){3}", "xxxxx", false},
      {"(?:x{2}){3}", "xxxxxx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    MessageResult<Regex> regex = Regex::compile(c.pattern);
    ASSERT_TRUE(regex);
    EXPECT_EQ(regex->is_match(c.text), c.matches);
    EXPECT_EQ(regex->all_captures(c.text).empty(), !c.matches);
  }
}

// Against a search that always runs, over patterns of every shape and texts
// with and without characters past ASCII.
TEST(RegexIsMatch, AgreesWithASearch) {
  const char* patterns[] = {"",          "a",          "(?i)A",      "\u00e9",    "(?i)\u00c9", "[\u00e0-\u00ff]",
                            "[^a-z]",    "\\W",        "\\s",        "\\b\u00e9", "(?i)\u017ft",
                            "\u017ft",   "(?i)\u212a", "x|\u20ac",   "\u20ac+",   "^\u00e9$",
                            "\\x{FE0F}", "(?i)\u0130", "(?i)\u0131", "a\u00e9?b", "(?:\U0001F600)?z",
                            "a{2}",      "(?:ab|\u00e9){2,3}", "[]a]{2}",  "\\pL{3}", "(?i:s){2}", ".{3,}"};
  const char* texts[] = {"",      "a",           "A",           "ab",     "azb",         "st",
                         "ST",    "k K",         "\u00e9",      "\u00c9", "caf\u00e9",   "\u017ft",
                         "i I",   "\u0130\u0131", "10 \u20ac",  "z",      "\U0001F600z", "\u2764\ufe0f"};
  for (const char* pattern : patterns) {
    const Regex regex = compiled(pattern);
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(pattern) + " in " + text);
      EXPECT_EQ(regex.is_match(text), regex.find_at(text, 0).has_value());
    }
  }
}

// Threads that search with a pattern many times do so with compilations of
// their own: the answers stay those of the first searches, for patterns
// that take turns in a thread's places for them and for threads at once.
TEST(RegexIsMatch, ManySearchesFromManyThreadsKeepTheirAnswers) {
  const char* patterns[] = {"a",        "(?i)A",    "^ab",        "b$",         "(?s)a.b",     "\\bcd",
                            "[0-9]{3}", "x*",       "(a)(b)?",    "\u00e9",     "(?i)\u017f", "\\S{30,}",
                            "(?m)^c",   "a|b|\\d",  "(?U)a+",     "\\p{Greek}", "[^a-z]",     "z"};
  const char* texts[] = {"ab", "AB", "cab", "a\nb", "cd ab", "a1234", "\u00c9t\u00e9", "\u03b1 s",
                         "ssssssssssssssssssssssssssssssssss", "b\nc", ""};
  std::vector<Regex> regexes;
  for (const char* pattern : patterns) regexes.push_back(compiled(pattern));
  const auto answers = [&](const Regex& regex) {
    std::vector<std::optional<MatchSpan>> out;
    for (const char* text : texts) out.push_back(regex.find_at(text, 0));
    return out;
  };
  std::vector<std::vector<std::optional<MatchSpan>>> first;
  for (const Regex& regex : regexes) first.push_back(answers(regex));

  const auto search_often = [&](std::vector<std::string>& wrong) {
    // Each pattern searched with long enough in a row to be copied, then
    // all of them in turns, twice over.
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < regexes.size(); ++i) {
        for (int n = 0; n < 5000; ++n) {
          const char* text = texts[n % std::size(texts)];
          if (regexes[i].is_match(text) != first[i][n % std::size(texts)].has_value()) {
            wrong.push_back(std::string(patterns[i]) + " in " + text);
          }
        }
        if (answers(regexes[i]) != first[i]) wrong.push_back(std::string(patterns[i]) + " found");
      }
      for (int n = 0; n < 200; ++n) {
        for (std::size_t i = 0; i < regexes.size(); ++i) {
          if (answers(regexes[i]) != first[i]) wrong.push_back(std::string(patterns[i]) + " in turns");
        }
      }
    }
  };
  std::vector<std::vector<std::string>> wrong(4);
  std::vector<std::thread> threads;
  for (std::vector<std::string>& list : wrong) threads.emplace_back(search_often, std::ref(list));
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<std::string>& list : wrong) {
    EXPECT_TRUE(list.empty()) << list.size() << " wrong, the first: " << list.front();
  }
}

}  // namespace regex_test
}  // namespace selvo::library
