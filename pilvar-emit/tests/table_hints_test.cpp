#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pilvar/emit/table/hints.hpp"

namespace pilvar::emit::table {
namespace hints {

void PrintTo(const Hint& hint, std::ostream* os) { *os << '(' << hint.word << ", " << to_string(hint.style) << ')'; }

}  // namespace hints
namespace table_hints_test {

using hints::Hint;
using hints::Style;

std::vector<Hint> hints_of(std::initializer_list<std::pair<std::string_view, Style>> cells) {
  Hints h(1);
  for (const auto& [text, style] : cells) h.text(0, text, style);
  return h.columns()[0];
}

TEST(Hints, KeepsTheThreeWidestPiecesSplitAfterHyphens) {
  EXPECT_EQ(hints_of({{"well-known state-of-the-art", Style::Plain}}),
            (std::vector<Hint>{{"state-", Style::Plain}, {"known", Style::Plain}, {"well-", Style::Plain}}));
}

// No line breaks between a hyphen and a digit: a value of one word made of
// digits and hyphens (a date, a range, a code) is one piece, as wide as
// the column must be to hold it.
TEST(Hints, AHyphenBeforeADigitDoesNotSplit) {
  struct Case {
    std::string_view text;
    std::vector<Hint> kept;
  };
  const Case cases[] = {
      {"2010-08-01", {{"2010-08-01", Style::Plain}}},
      {"10-12 x", {{"10-12", Style::Plain}, {"x", Style::Plain}}},
      {"A-113", {{"A-113", Style::Plain}}},
      {"-5", {{"-5", Style::Plain}}},
      {"2012-01-03T10:00", {{"2012-01-03T10:00", Style::Plain}}},
      {"\u0661\u0662-\u0663", {{"\u0661\u0662-\u0663", Style::Plain}}},
      {"x-1-y", {{"x-1-", Style::Plain}, {"y", Style::Plain}}},
      {"ab-cd", {{"ab-", Style::Plain}, {"cd", Style::Plain}}},
  };
  for (const Case& c : cases) EXPECT_EQ(hints_of({{c.text, Style::Plain}}), c.kept) << c.text;
}

// An option in code is one piece: its column must hold it unbroken.
TEST(Hints, CodeIsNotSplitAfterHyphens) {
  EXPECT_EQ(hints_of({{"--allow-stage-publish", Style::Mono}, {"null", Style::Mono}}),
            (std::vector<Hint>{{"--allow-stage-publish", Style::Mono}, {"null", Style::Mono}}));
}

TEST(Hints, ResultDoesNotDependOnTheOrderOfCalls) {
  const std::vector<std::string_view> cells = {"alpha beta", "gamma-ray delta", "alpha", "epsilon zeta-eta",
                                               "  theta\u00A0iota\u2003kappa  "};
  Hints forward(1);
  Hints backward(1);
  for (std::string_view cell : cells) forward.text(0, cell, Style::Plain);
  for (auto it = cells.rbegin(); it != cells.rend(); ++it) backward.text(0, *it, Style::Plain);
  EXPECT_EQ(forward.columns(), backward.columns());
  EXPECT_EQ(forward.columns()[0],
            (std::vector<Hint>{{"epsilon", Style::Plain}, {"gamma-", Style::Plain}, {"alpha", Style::Plain}}));
}

TEST(Hints, StylesAreDistinctEntriesAndBoldIsWider) {
  EXPECT_EQ(hints_of({{"Total", Style::Plain}, {"Total", Style::Bold}, {"Total", Style::Plain}}),
            (std::vector<Hint>{{"Total", Style::Bold}, {"Total", Style::Plain}}));
  // 0.54 em per character against 0.55: mono sorts between plain and bold.
  EXPECT_EQ(hints_of({{"abcd", Style::Plain}, {"abcd", Style::Mono}, {"abcd", Style::Bold}}),
            (std::vector<Hint>{{"abcd", Style::Bold}, {"abcd", Style::Mono}, {"abcd", Style::Plain}}));
  // Equal estimated widths (11 × 0.5 and 10 × 0.55) fall back to the word.
  EXPECT_EQ(hints_of({{"bbbbbbbbbbb", Style::Plain}, {"aaaaaaaaaa", Style::Bold}}),
            (std::vector<Hint>{{"aaaaaaaaaa", Style::Bold}, {"bbbbbbbbbbb", Style::Plain}}));
}

TEST(Hints, SkipsLongPiecesAndUnspacedScripts) {
  const std::string long29(29, 'x');
  const std::string long30(30, 'y');
  EXPECT_EQ(hints_of({{long30, Style::Plain}, {long29, Style::Plain}}), (std::vector<Hint>{{long29, Style::Plain}}));
  EXPECT_TRUE(hints_of({{"\u6771\u4eac\u90fd \u3072\u3089\u304c\u306a \u0e44\u0e17\u0e22 \U00020000", Style::Plain}})
                  .empty());
  // Counted in characters, not bytes: 20 two-byte letters are kept.
  const std::string greek = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "\u03b1";
    return s;
  }();
  EXPECT_EQ(hints_of({{greek, Style::Plain}}), (std::vector<Hint>{{greek, Style::Plain}}));
  // A hyphen alone is a piece; white space alone gives none.
  EXPECT_EQ(hints_of({{" - ", Style::Plain}, {" \t\n ", Style::Plain}}), (std::vector<Hint>{{"-", Style::Plain}}));
}

TEST(Hints, WidthsCountTheBytesThatStartACharacter) {
  // A bad lead byte and a stray continuation byte are two characters for
  // the length limit but one for the width: the piece is as wide as a
  // four-letter word, and the tie goes to the smaller word.
  EXPECT_EQ(hints_of({{"\xC0\x80" "abc wxyz", Style::Plain}}),
            (std::vector<Hint>{{"wxyz", Style::Plain}, {"\xC0\x80" "abc", Style::Plain}}));
  // 28 letters and the two bytes are 30 characters: too long.
  EXPECT_TRUE(hints_of({{"\xC0\x80" + std::string(28, 'a'), Style::Plain}}).empty());
}

TEST(Hints, ColumnsOutOfRangeAreIgnored) {
  Hints h(2);
  h.text(2, "word", Style::Plain);
  h.text(1, "word", Style::Mono);
  EXPECT_TRUE(h.columns()[0].empty());
  EXPECT_EQ(h.columns()[1], (std::vector<Hint>{{"word", Style::Mono}}));
}

// Lists kept apart over parts of a column and then taken into one keep what
// one list over all the cells keeps: ties, duplicates across the parts,
// styles and a part that keeps nothing.
TEST(Hints, TakingListsKeepsWhatOneListKeeps) {
  struct Case {
    std::vector<std::pair<std::string_view, Style>> first;
    std::vector<std::pair<std::string_view, Style>> second;
  };
  const std::vector<Case> cases = {
      {{{"alpha", Style::Plain}, {"beta", Style::Plain}}, {{"gamma", Style::Plain}, {"delta", Style::Plain}}},
      {{{"same", Style::Plain}, {"word", Style::Plain}}, {{"same", Style::Plain}, {"word", Style::Plain}}},
      {{{"Total", Style::Bold}, {"Total", Style::Plain}}, {{"Total", Style::Plain}, {"Totals", Style::Plain}}},
      {{{"aaaa bbbb cccc", Style::Plain}}, {{"dddd eeee", Style::Plain}, {"aaaa", Style::Plain}}},
      {{{"bbbbbbbbbbb", Style::Plain}}, {{"aaaaaaaaaa", Style::Bold}, {"ccccc-dd", Style::Plain}}},
      {{}, {{"only here", Style::Mono}}},
      {{{"only here", Style::Mono}}, {}},
  };
  for (const Case& c : cases) {
    Hints whole(2);
    Hints first(2);
    Hints second(2);
    for (const auto& [text, style] : c.first) {
      whole.text(1, text, style);
      first.text(1, text, style);
    }
    for (const auto& [text, style] : c.second) {
      whole.text(1, text, style);
      second.text(1, text, style);
    }
    Hints joined(2);
    joined.take(first);
    joined.take(second);
    EXPECT_EQ(joined.columns(), whole.columns());
    first.take(second);
    EXPECT_EQ(first.columns(), whole.columns());
  }
}

TEST(HintsVal, ArrayPerColumnOfWordAndStylePairs) {
  Hints h(3);
  h.text(0, "Name", Style::Bold);
  h.text(0, "x \"q\"", Style::Plain);
  h.text(2, "code", Style::Mono);
  EXPECT_EQ(hints_val(h).markup,
            "(((\"Name\", \"bold\", ), (\"\\\"q\\\"\", \"plain\", ), (\"x\", \"plain\", ), ), (), "
            "((\"code\", \"mono\", ), ), )");
  EXPECT_EQ(hints_val(Hints(0)).markup, "()");
}

}  // namespace table_hints_test
}  // namespace pilvar::emit::table
