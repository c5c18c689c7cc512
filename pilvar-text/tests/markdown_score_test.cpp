/*
 * Checks two steps on short Markdown samples: counting the signals in a text, then judging from
 * those counts whether it is Markdown. The expected values pass through a small struct with named
 * fields, so a case spells out only the counts that are not zero. The verdict is tested both from
 * text and from bare counts, which pins the thresholds apart from the line scanner. The last tests
 * cover the limit on how much text is read and long lines without a break.
 */
#include <gtest/gtest.h>

#include <string>

#include "pilvar/text/markdown_score.hpp"

namespace pilvar::text::markdown_score {
namespace markdown_score_test {

// Every field defaults to zero, so a case names just what it expects. Designated initializers must
// keep the declaration order.
struct Counted {
  std::uint32_t headings = 0, list_items = 0, fence_lines = 0, table_rules = 0, bold_spans = 0, links = 0;
};

// The values are matched by position, so this order must follow the fields of MarkdownCounts.
MarkdownCounts counts(const Counted& c) {
  return {c.headings, c.list_items, c.fence_lines, c.table_rules, c.bold_spans, c.links};
}

std::string lines(std::string_view line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += line;
    out += '\n';
  }
  return out;
}

TEST(MarkdownScore, CountsEachSignal) {
  struct Case {
    std::string text;
    Counted expected;
  };
  // Many cases sit in pairs on either side of a limit: six or seven hashes, nine or ten digits,
  // three or four spaces before a heading. List items still count at four spaces.
  const Case cases[] = {
      {"# Title", {.headings = 1}},
      {"###### six", {.headings = 1}},
      {"####### seven", {}},
      {"#nospace", {}},
      {"#   ", {}},
      {"   ## indented by three", {.headings = 1}},
      {"    # indented by four", {}},
      {"\u3000# ideographic space indent", {.headings = 1}},
      {"- item\n* item\n+ item\n1. one\n123456789) nine digits", {.list_items = 5}},
      {"1234567890. ten digits", {}},
      {"-nospace\n- \n1.\n-\t tab", {}},
      {"    - indented item", {.list_items = 1}},
      {"---", {}},
      {"|---|:--:|", {.table_rules = 1}},
      {"--- | ---", {.table_rules = 1}},
      {"  | :--- | ---: |  ", {.table_rules = 1}},
      {"||", {}},
      {"| --- | x |", {}},
      {"| - - |", {}},
      {"**bold** and **more**", {.bold_spans = 2}},
      {"****", {}},
      {"** spaced** and **open", {}},
      {"a ** b ** c", {}},
      {"[a](b) [c](d)", {.links = 2}},
      {"[](x) [ ](x) [a]() [a](b c) [a](b", {}},
      {"](x) no opening bracket", {}},
      {"[outer [inner](t)", {.links = 1}},
      {"[a]b](t)", {.links = 1}},
      {"# Heading with [link](x) and **bold**", {.headings = 1, .bold_spans = 1, .links = 1}},
      {"windows line\r\n# heading\r\n", {.headings = 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown_score(c.text), counts(c.expected)) << c.text;
}

TEST(MarkdownScore, Fences) {
  EXPECT_EQ(markdown_score("```\n# not a heading\n- not an item\n[a](b)\n```\n"), counts({.fence_lines = 2}));
  // Backticks close a fence opened with tildes here, so the heading after them counts.
  EXPECT_EQ(markdown_score("~~~python\ncode\n```\n# after"), counts({.headings = 1, .fence_lines = 2}));
  // Four spaces of indent do not open a fence; the line is still read.
  EXPECT_EQ(markdown_score("    ```\n# heading"), counts({.headings = 1}));
  // Three spaces of indent still open a fence, and one left open hides everything up to the end.
  EXPECT_EQ(markdown_score("   ```\n# inside an open fence"), counts({.fence_lines = 1}));
  EXPECT_EQ(markdown_score("``` **x** [a](b)"), counts({.fence_lines = 1}));
}

TEST(MarkdownScore, Verdicts) {
  struct Case {
    std::string text;
    bool markdown;
  };
  // Repeating one weak kind is not enough: thirty list items fail, while three items and one bold
  // span pass.
  const Case cases[] = {
      {"```\ncode\n```", true},
      {"```\ncode", false},
      {lines("# heading", 10), false},
      {"# one\n# two\n- item", true},
      {"# one\n- item", false},
      {"# one\nsome **bold** text", false},
      {"[one](a)", false},
      {"[one](a) and [two](b)", true},
      {"| a | b |\n|---|---|\n| 1 | 2 |", true},
      {"---", false},
      {lines("- item", 30), false},
      {lines("**bold**", 30), false},
      {"- item\n**bold** and more\n- item", false},
      {"- item\n**bold** and more\n- item\n- item", true},
      {"", false},
      {"Just a plain letter.\n\nRegards,\nSomeone", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_markdown(c.text), c.markdown) << c.text;

  // The weights and thresholds, on counts alone.
  EXPECT_TRUE(looks_like_markdown(counts({.table_rules = 1})));
  EXPECT_TRUE(looks_like_markdown(counts({.fence_lines = 3})));
  EXPECT_FALSE(looks_like_markdown(counts({.headings = 1, .list_items = 1})));
  EXPECT_TRUE(looks_like_markdown(counts({.headings = 1, .list_items = 2})));
  EXPECT_FALSE(looks_like_markdown(counts({.links = 1})));
  // Two kinds with a score of exactly 3 still pass, by the link.
  EXPECT_TRUE(looks_like_markdown(counts({.bold_spans = 1, .links = 1})));
  EXPECT_TRUE(looks_like_markdown(counts({.list_items = 2, .links = 1})));
}

TEST(MarkdownScore, LooksOnlyAtTheFirst64KiB) {
  // 4,000 lines of 22 bytes make 88,000 bytes, so the Markdown added below lies past the sample.
  std::string text = lines("plain words on a line", 4000);
  ASSERT_GT(text.size(), kSampleBytes);
  text += "# late\n# headings\n[a](b) [c](d)\n```\ncode\n```\n";
  EXPECT_EQ(markdown_score(text), MarkdownCounts{});
  EXPECT_FALSE(looks_like_markdown(text));

  // The cut falls back to a character boundary: a heading cut inside its
  // last character still counts as a heading.
  std::string cut(kSampleBytes - 4, '\n');
  cut += "# a\u00E9";
  ASSERT_EQ(cut.size(), kSampleBytes + 1);
  EXPECT_EQ(markdown_score(cut), counts({.headings = 1}));
  // Here the cut falls one byte into the four-byte character. Dropping it leaves "# " with no
  // title, hence no heading.
  std::string wide(kSampleBytes - 3, '\n');
  wide += "# \U0001F600";
  EXPECT_EQ(markdown_score(wide), counts({}));
}

TEST(MarkdownScore, LongLinesStayFast) {
  // Quadratic scans would take far too long on these within the sample.
  std::string brackets = "[a";
  for (int i = 0; i < 20000; ++i) brackets += "](";
  EXPECT_EQ(markdown_score(brackets).links, 0u);
  std::string targets;
  // The last target is empty, as ")" follows its "(" at once. At 48,001 bytes the text fits in the
  // sample.
  for (int i = 0; i < 12000; ++i) targets += "[a](";
  targets += ")";
  // Every "](" but the last has a target up to the one ")".
  EXPECT_EQ(markdown_score(targets).links, 11999u);
  std::string bars;
  for (int i = 0; i < 30000; ++i) bars += "-|";
  EXPECT_EQ(markdown_score(bars).table_rules, 1u);
}

}  // namespace markdown_score_test
}  // namespace pilvar::text::markdown_score
