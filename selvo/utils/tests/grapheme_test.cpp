/*
 * Finds grapheme boundaries with the forward walk, the backward walk and the test at each
 * position, and requires the same answer from all of them. Boundaries are byte offsets, listed
 * from 0 up to and including the size of the text, so an empty text has the single boundary 0.
 * Tables and long runs go through expect_boundaries, which also checks the cluster count and the
 * step back from each boundary. The last test has no expected offsets and compares the walks with
 * each other.
 */
#include "selvo/utils/grapheme.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/utils/utf8.hpp"

namespace selvo::utils::grapheme {
namespace grapheme_test {

// The line number serves only to label failures. The marked text holds code points in hexadecimal,
// with '|' where a boundary falls and '+' where none does.
struct ConformanceCase {
  int line;
  const char* marked;
};

const ConformanceCase kConformance[] = {
#include "grapheme_break_cases.inc"
};

std::vector<std::size_t> forward_boundaries(std::string_view text) {
  std::vector<std::size_t> out;
  // The range is a temporary that is gone before the loop body runs, so its iterators must not
  // depend on it, only on the text.
  for (auto it = clusters(text).begin(); it != clusters(text).end(); ++it) {
    EXPECT_FALSE((*it).empty());
    out.push_back(it.offset());
  }
  // The walk yields the starts of clusters, so the closing boundary is added by hand.
  out.push_back(text.size());
  return out;
}

std::vector<std::size_t> reverse_boundaries(std::string_view text) {
  std::vector<std::size_t> out{text.size()};
  for (auto it = clusters_reversed(text).begin(); it != clusters_reversed(text).end(); ++it) {
    // The last cluster comes first, so each start goes to the front: for "ab" the list grows from
    // {2} to {1, 2} to {0, 1, 2}.
    out.insert(out.begin(), it.offset());
  }
  return out;
}

std::vector<std::size_t> boundaries_by_position(std::string_view text) {
  std::vector<std::size_t> out;
  // Steps by whole characters, so offsets inside a character are not asked about here.
  for (std::size_t pos = 0; pos < text.size(); pos += utf8::decode(text, pos).len) {
    if (is_boundary(text, pos)) out.push_back(pos);
  }
  out.push_back(text.size());
  return out;
}

// Every way of finding the boundaries gives `expected`.
void expect_boundaries(std::string_view text, const std::vector<std::size_t>& expected,
                       const std::string& label) {
  EXPECT_EQ(forward_boundaries(text), expected) << label;
  EXPECT_EQ(reverse_boundaries(text), expected) << label;
  EXPECT_EQ(boundaries_by_position(text), expected) << label;
  // Clusters lie between neighbouring boundaries, so there is one fewer of them.
  EXPECT_EQ(count(text), text.empty() ? 0 : expected.size() - 1) << label;
  for (std::size_t i = 1; i < expected.size(); ++i) {
    EXPECT_EQ(previous_start(text, expected[i]), expected[i - 1]) << label << " before " << expected[i];
  }
}

TEST(Grapheme, ConformanceFile) {
  // Guards against a table that was cut short, which would otherwise pass with fewer cases.
  ASSERT_EQ(std::size(kConformance), 1187u);
  for (const auto& c : kConformance) {
    std::string text;
    std::vector<std::size_t> expected;
    // "| 0061 + 0301 |" becomes the bytes 61 CC 81 with boundaries {0, 3}: each '|' records the
    // size of the text built so far, and '+' records nothing.
    for (const char* p = c.marked; *p != '\0';) {
      if (*p == ' ') {
        ++p;
      } else if (*p == '|' || *p == '+') {
        if (*p == '|') expected.push_back(text.size());
        ++p;
      } else {
        char* end = nullptr;
        // strtoul stops after the digits and leaves its end there. Anything but a hexadecimal
        // number here would convert nothing and keep p in place, so the loop relies on the table
        // holding only numbers, blanks and the two marks.
        utf8::append(text, static_cast<char32_t>(std::strtoul(p, &end, 16)));
        p = end;
      }
    }
    expect_boundaries(text, expected, "line " + std::to_string(c.line) + ": " + c.marked);
  }
}

struct Case {
  const char* name;
  std::string text;
  std::vector<std::size_t> boundaries;
};

const std::string kThumbsUpMedium = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // U+1F44D U+1F3FD
const std::string kKssa = "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7";         // क्ष
const std::string kFlagDe = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
const std::string kFlagFr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
const std::string kRegionalA = "\xF0\x9F\x87\xA6";
const std::string kFamily =  // man ZWJ woman ZWJ girl
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

// The table is built from the strings above at startup, in order of definition, so they must stay
// ahead of it. The "prepend" text is split in two literals because a hex escape would swallow the
// digit 1 that follows.
const Case kCases[] = {
    {"empty", "", {0}},
    {"ascii", "ab", {0, 1, 2}},
    {"crlf", "a\r\nb", {0, 1, 3, 4}},
    {"lf cr", "\n\r", {0, 1, 2}},
    {"combining acute", "e\xCC\x81x", {0, 3, 4}},
    {"skin tone", kThumbsUpMedium + "!", {0, 8, 9}},
    {"zwj family", kFamily + "a", {0, 18, 19}},
    {"devanagari conjunct", kKssa, {0, 9}},
    {"conjunct then vowel sign", kKssa + "\xE0\xA4\xBE", {0, 12}},                     // क्षा
    {"virama then zwj", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7", {0, 12}},  // क्‍ष
    {"two consonants", "\xE0\xA4\x95\xE0\xA4\xB7", {0, 3, 6}},
    {"flag pair", kFlagDe, {0, 8}},
    {"two flags", kFlagDe + kFlagFr, {0, 8, 16}},
    {"odd regional indicators", kFlagDe + kFlagFr + kRegionalA, {0, 8, 16, 20}},
    {"flag with mark", kFlagDe + "\xCC\x81" + kRegionalA, {0, 10, 14}},
    {"hangul syllable jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", {0, 9}},
    {"prepend", "\xD8\x80" "1", {0, 3}},
    // Each ill-formed sequence stands alone, even before a combining mark.
    {"stray byte then mark", "\xFF\xCC\x81", {0, 1, 3}},
    {"cut short lead", "a\xE2\x82", {0, 1, 3}},
    {"stray continuations", "\x80\x80", {0, 1, 2}},
    {"literal replacement joins", "\xEF\xBF\xBD\xCC\x81", {0, 5}},
};

TEST(Grapheme, Cases) {
  for (const auto& c : kCases) expect_boundaries(c.text, c.boundaries, c.name);
}

// The result is an offset into the whole text, not a length: from byte 1 of "xe" plus a two-byte
// mark, the cluster ends at 4.
TEST(Grapheme, NextEnd) {
  struct EndCase {
    std::string text;
    std::size_t pos, end;
  };
  const EndCase cases[] = {
      {"ab", 0, 1},
      {"ab", 1, 2},
      {"a", 0, 1},
      {"\r\n", 0, 2},
      {"a\r\n", 1, 3},
      {"e\xCC\x81x", 0, 3},
      {"xe\xCC\x81", 1, 4},
      {kThumbsUpMedium + "!", 0, 8},
      {kFlagDe, 0, 8},
      {"a" + kKssa + "a", 1, 10},
      {"\xFF\xCC\x81", 0, 1},
      {"\xFF\xCC\x81", 1, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(next_end(c.text, c.pos), c.end) << c.text << " from " << c.pos;
}

TEST(Grapheme, SingleCluster) {
  EXPECT_FALSE(is_single_cluster(""));
  EXPECT_TRUE(is_single_cluster("a"));
  EXPECT_TRUE(is_single_cluster(kKssa));
  EXPECT_TRUE(is_single_cluster(kFamily));
  EXPECT_FALSE(is_single_cluster("ab"));
  // Three regional indicators make a flag and a lone one, hence two clusters.
  EXPECT_FALSE(is_single_cluster(kFlagDe + kRegionalA));
}

TEST(Grapheme, NextEndIgnoresTextBefore) {
  // Inside a flag, the rest reads as a text of its own.
  const std::string text = kFlagDe + kFlagFr;
  // Byte 4 is the second half of the first flag. Read from there, it pairs with the first half of
  // the next flag and ends at 4 + 8 = 12, although the real boundaries are 0, 8 and 16. A walk
  // with next_end must therefore start on a boundary.
  EXPECT_EQ(next_end(text, 4), 12u);
  EXPECT_FALSE(is_boundary(text, 4));
  EXPECT_EQ(previous_start(text, 12), 8u);
}

TEST(Grapheme, LongRunsBothWays) {
  std::string flags;
  std::vector<std::size_t> flag_bounds;
  for (int i = 0; i < 1001; ++i) {
    // Indicators pair up from the start of the run, so every even one opens a cluster and the last
    // stands alone. Going backward, the pairing depends on how many come before.
    if (i % 2 == 0) flag_bounds.push_back(flags.size());
    flags += kRegionalA;
  }
  flag_bounds.push_back(flags.size());
  expect_boundaries(flags, flag_bounds, "1001 regional indicators");

  std::string marks = "a";
  for (int i = 0; i < 1000; ++i) marks += "\xCC\x81";
  // The letter and its marks form one cluster of 1 + 1000 * 2 = 2001 bytes.
  expect_boundaries(marks + "b", {0, marks.size(), marks.size() + 1}, "1000 marks");

  std::string conjuncts = "\xE0\xA4\x95";
  for (int i = 0; i < 500; ++i) conjuncts += "\xE0\xA5\x8D\xE0\xA4\xB7";
  // Each virama and consonant adds 6 bytes to the same cluster, 3003 in all.
  expect_boundaries(conjuncts + "a", {0, conjuncts.size(), conjuncts.size() + 1}, "500 conjuncts");
}

TEST(Grapheme, EveryByteStringAgreesBothWays) {
  // All strings of up to three bytes from a set that mixes ASCII, marks,
  // joiners, lead and continuation bytes: boundaries lie on character
  // boundaries, and every walk finds the same ones.
  const std::string pieces[] = {"a", "\r", "\n", "\xCC\x81", "\xE2\x80\x8D", "\xF0\x9F\x87\xA6",
                                "\xE0\xA4\x95", "\xE0\xA5\x8D", "\xF0\x9F\x98\x80", "\xFF", "\xE2\x82", "\x80"};
  // Neighbouring pieces can also join into a new character: "\xE2\x82" followed by "\x80" is a
  // single well-formed one.
  std::vector<std::string> texts{""};
  for (int round = 0; round < 3; ++round) {
    // New texts are gathered apart, since growing the list while looping over it would invalidate
    // the references in use.
    std::vector<std::string> longer;
    for (const auto& t : texts) {
      for (const auto& p : pieces) longer.push_back(t + p);
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const auto& text : texts) {
    // The forward walk is the yardstick here, so this shows agreement, while the tables above
    // settle which boundaries are right.
    const auto expected = forward_boundaries(text);
    for (std::size_t b : expected) EXPECT_TRUE(utf8::is_boundary(text, b));
    EXPECT_EQ(reverse_boundaries(text), expected);
    EXPECT_EQ(boundaries_by_position(text), expected);
  }
}

}  // namespace grapheme_test
}  // namespace selvo::utils::grapheme
