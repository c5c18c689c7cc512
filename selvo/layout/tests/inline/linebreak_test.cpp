// Line breaking: the adjustment ratio and the cost of a line, the greedy
// breaker, and the optimized breaker against the greedy one on generated
// paragraphs. Lines are measured straight from the prepared glyphs.

#include "selvo/layout/inline/linebreak.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "measuring_builder.hpp"
#include "selvo/layout/inline/line.hpp"

namespace selvo::layout::inline_ {
namespace linebreak_test {

using namespace testing;  // NOLINT: the fixtures of this folder

// A paragraph of Alpha text at 10 pt (letters 5 pt, spaces 2.5 pt).
struct Par {
  TextStyles styles;
  ParLayoutSettings settings;
  std::string text;
  std::optional<PreparedParagraph> prepared;

  Par(std::string value, bool justify, std::optional<bool> hyphenate = false) : text(std::move(value)) {
    styles.fonts({family("alpha")}).size_pt(10);
    settings.font_size = Abs::pt(10);
    settings.justify = justify;
    settings.hyphenate = hyphenate;
    settings.lang = Lang::english();
    const Tracked<World> world(test_world());
    prepared.emplace(prepare(world, settings, text, {collect::StyledText{text.size(), styles.chain()}}, SpanMap{}));
  }
};

std::vector<std::string> texts(const std::string& text, const std::vector<MeasuredLine>& lines) {
  std::vector<std::string> out;
  for (const MeasuredLine& line : lines) out.push_back(text.substr(line.range.start, line.range.size()));
  return out;
}

using S = std::vector<std::string>;

TEST(AdjustmentRatio, Table) {
  ParLayoutSettings settings;
  settings.font_size = Abs::raw(100);
  struct Case {
    const char* name;
    std::size_t justifiables;
    double available, width, stretch, shrink;
    double ratio;
  };
  const std::vector<Case> cases{
      {"exact", 0, 100, 100, 10, 10, 0},
      {"within tolerance", 0, 100, 100.00005, 0, 0, 0},
      {"half stretched", 0, 100, 95, 10, 10, 0.5},
      {"half shrunk", 0, 100, 105, 10, 10, -0.5},
      {"shrink over zero", 0, 100, 105, 10, 0, -2},
      {"beyond stretch, over glyphs", 4, 200, 100, 50, 0, 1 + 50.0 / 4 / 50},
      // Very loose with few justifiable glyphs: clamped at 10.
      {"clamped", 1, 10000, 0, 1, 0, 10},
      {"no stretch at all", 0, 200, 100, 0, 0, 1 + 100.0 / 1 / 50},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(adjustment_ratio(settings, c.justifiables, Abs::raw(c.available), Abs::raw(c.width),
                                 Abs::raw(c.stretch), Abs::raw(c.shrink)),
                c.ratio, 1e-9)
        << c.name;
  }
}

TEST(CandidateCost, Table) {
  ParLayoutSettings settings;
  settings.font_size = Abs::raw(100);
  settings.justify = true;
  const BreakCostSettings costs = BreakCostSettings::of(settings);
  EXPECT_EQ(costs.hyphen_cost, 135);
  EXPECT_EQ(costs.runt_cost, 100);
  EXPECT_EQ(costs.min_ratio, -1);
  EXPECT_EQ(costs.min_approx_ratio, -0.5);
  EXPECT_NEAR(costs.hyphen_width.to_raw(), 33, 1e-9);

  LineFacts full;  // exactly as wide as the space
  full.width = Abs::raw(100);
  full.stretch = Abs::raw(10);
  full.shrink = Abs::raw(10);
  LineFacts loose = full;  // half its stretch used
  loose.width = Abs::raw(95);
  LineFacts overfull = full;
  overfull.width = Abs::raw(120);
  LineFacts dashed = full;
  dashed.dash = true;
  const auto h = [](int before, int after) {
    return BreakKind::hyphenation(static_cast<std::uint8_t>(before), static_cast<std::uint8_t>(after));
  };
  struct Case {
    const char* name;
    LineFacts line;
    BreakKind kind;
    bool single;
    bool previous_dash;
    double cost;
  };
  const std::vector<Case> cases{
      {"full line", full, BreakKind::optional(), false, false, 1},
      {"loose line", loose, BreakKind::optional(), false, false, std::pow(100 * 0.125 + 1, 2)},
      {"overfull", overfull, BreakKind::optional(), false, false, std::pow(1'000'001, 2)},
      {"last line, loose, not justified", loose, BreakKind::forced(), false, false, 1},
      {"runt", full, BreakKind::forced(), true, false, std::pow(1 + 100, 2)},
      {"comfortable hyphen", full, h(5, 6), false, false, std::pow(1 + 135, 2)},
      {"hyphen after two characters", full, h(2, 9), false, false, std::pow(1 + 135 * 1.45, 2)},
      {"hyphen leaving one and one", full, h(1, 1), false, false, std::pow(1 + 135 * 2.2, 2)},
      {"consecutive dashes", dashed, BreakKind::optional(), false, true, std::pow(1 + 135, 2)},
      {"dash after no dash", dashed, BreakKind::optional(), false, false, 1},
  };
  for (const Case& c : cases) {
    LineFacts line = c.line;
    line.justify = !c.kind.is_forced();
    const LineCost got = candidate_cost(settings, costs, c.previous_dash, line, c.kind, c.single, Abs::raw(100));
    EXPECT_NEAR(got.cost, c.cost, c.cost * 1e-12) << c.name;
  }
  // A very loose line with few justifiable glyphs is clamped at 10.
  LineFacts very_loose;
  very_loose.stretch = Abs::raw(1);
  very_loose.justifiables = 1;
  very_loose.justify = true;
  EXPECT_EQ(candidate_cost(settings, costs, false, very_loose, BreakKind::optional(), false, Abs::raw(10000)).cost,
            std::pow(100 * 1000 + 1, 2));
  // Without justification a shrunk line is overfull.
  settings.justify = false;
  const BreakCostSettings plain = BreakCostSettings::of(settings);
  LineFacts tight = full;
  tight.width = Abs::raw(101);
  EXPECT_EQ(candidate_cost(settings, plain, false, tight, BreakKind::optional(), false, Abs::raw(100)).cost,
            std::pow(1'000'001, 2));
  // Zero ratios remove the hyphenation and runt penalties.
  settings.costs.hyphenation = library::Ratio(0);
  settings.costs.runt = library::Ratio(0);
  const BreakCostSettings free = BreakCostSettings::of(settings);
  EXPECT_EQ(candidate_cost(settings, free, false, full, h(2, 2), false, Abs::raw(100)).cost, 1);
  EXPECT_EQ(candidate_cost(settings, free, false, full, BreakKind::forced(), true, Abs::raw(100)).cost, 1);
}

TEST(SimpleBreaking, Table) {
  struct Case {
    const char* name;
    std::string text;
    double width_pt;
    S lines;
  };
  const std::vector<Case> cases{
      {"fits on one line", "ab cd", 100, {"ab cd"}},
      {"fills each line", "ab cd ef gh", 27.5, {"ab cd ", "ef gh"}},
      // "ab cd" is 22.5 pt: a line exactly that wide fits.
      {"exactly as wide", "ab cd ef", 22.5, {"ab cd ", "ef"}},
      {"long first word", "abcdefgh ab", 20, {"abcdefgh ", "ab"}},
      {"long word after others", "ab abcdefgh ab", 20, {"ab ", "abcdefgh ", "ab"}},
      {"forced break", "ab\ncd ef", 100, {"ab\n", "cd ef"}},
      {"empty", "", 100, {""}},
  };
  for (const Case& c : cases) {
    Par par(c.text, false);
    MeasuringBuilder builder(*par.prepared);
    EXPECT_EQ(texts(c.text, linebreak_simple(*par.prepared, Abs::pt(c.width_pt), builder)), c.lines) << c.name;
  }
}

TEST(SimpleBreaking, SplitsAtTheLastHyphenationPointThatFits) {
  // "hy-phen-ation": with the hyphen (3.3 pt) "ab hyphen-" is 12.5 + 30 +
  // 3.3 = 45.8 pt wide.
  Par par("ab hyphenation", false, true);
  MeasuringBuilder builder(*par.prepared);
  EXPECT_EQ(texts(par.text, linebreak_simple(*par.prepared, Abs::pt(46), builder)), (S{"ab hyphen", "ation"}));
}

// The total cost of a sequence of lines, costed as the breakers do.
double total_cost(const PreparedParagraph& p, const std::vector<MeasuredLine>& lines, Abs available) {
  std::vector<std::size_t> ends;
  for_each_break_opportunity(p, [&](std::size_t end, BreakKind) { ends.push_back(end); });
  const BreakCostSettings costs = BreakCostSettings::of(*p.settings);
  double total = 0;
  bool dash = false;
  for (const MeasuredLine& line : lines) {
    const auto at = std::lower_bound(ends.begin(), ends.end(), line.range.end);
    const std::size_t prev = at == ends.begin() ? 0 : *(at - 1);
    total += candidate_cost(*p.settings, costs, dash, line.facts, line.kind, line.range.start == prev, available).cost;
    dash = line.facts.dash;
  }
  return total;
}

std::string generated_paragraph(std::mt19937& random) {
  std::uniform_int_distribution<int> words(5, 60);
  std::uniform_int_distribution<int> letters(1, 12);
  std::uniform_int_distribution<int> letter(0, 25);
  std::string out;
  for (int w = words(random); w > 0; --w) {
    if (!out.empty()) out += ' ';
    for (int l = letters(random); l > 0; --l) out += static_cast<char>('a' + letter(random));
  }
  return out;
}

// The line builder without its word on candidates that surely fit, so
// that the greedy breaker builds every one.
struct BuildingEveryCandidate {
  using Line = line::Line;
  line::Builder& inner;
  Line build(ByteRange range, BreakKind kind, const Line* previous) { return inner.build(range, kind, previous); }
  LineFacts facts(const Line& line) const { return inner.facts(line); }
  Abs width(const Line& line) const { return inner.width(line); }
};

// The greedy breaker gives the lines it gives when it builds every
// candidate, whether or not it skips those that surely fit: generated
// paragraphs with forced breaks, runs of spaces, hyphenation and a letter
// outside ASCII, at widths that often fall exactly on a line's end.
TEST(SimpleBreaking, CandidatesThatSurelyFitNeedNotBeBuilt) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> pick(0, 99);
  for (int i = 0; i < 300; ++i) {
    std::string text = generated_paragraph(random);
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (text[at] != ' ') continue;
      const int roll = pick(random);
      if (roll < 8) text[at] = '\n';
      if (roll >= 8 && roll < 12) text.insert(at, " ");
    }
    if (i % 5 == 0) text += " caf\u00E9 ab";
    Par par(text, i % 3 == 0, i % 2 == 0);
    const Tracked<World> world(test_world());
    line::Builder builder(world, *par.prepared);
    BuildingEveryCandidate every{builder};
    // Letters are 5 pt and spaces 2.5 pt: multiples of 2.5 pt end lines
    // exactly at a word.
    const Abs width = Abs::pt(i % 4 == 0 ? 2.5 * (8 + pick(random)) : 20 + pick(random) * 1.7);
    std::vector<line::Line> skipping;
    std::vector<line::Line> building;
    linebreak_simple_into(*par.prepared, width, builder, skipping);
    linebreak_simple_into(*par.prepared, width, every, building);
    ASSERT_EQ(skipping.size(), building.size()) << text << " at " << width.to_raw();
    for (std::size_t k = 0; k < skipping.size(); ++k) {
      EXPECT_EQ(skipping[k].width.to_raw(), building[k].width.to_raw()) << text << " line " << k;
      EXPECT_EQ(skipping[k].items.size(), building[k].items.size()) << text << " line " << k;
      EXPECT_EQ(skipping[k].dash, building[k].dash) << text << " line " << k;
    }
  }
}

TEST(OptimizedBreaking, NeverCostsMoreThanGreedy) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> widths(60, 200);
  for (int i = 0; i < 200; ++i) {
    Par par(generated_paragraph(random), true, i % 2 == 0);
    const Abs width = Abs::pt(widths(random));
    MeasuringBuilder builder(*par.prepared);
    const auto greedy = linebreak_simple(*par.prepared, width, builder);
    const auto optimized = linebreak_optimized(*par.prepared, width, builder);
    ASSERT_FALSE(optimized.empty());
    EXPECT_EQ(optimized.back().range.end, par.text.size());
    for (std::size_t k = 1; k < optimized.size(); ++k) EXPECT_EQ(optimized[k].range.start, optimized[k - 1].range.end);
    const double g = total_cost(*par.prepared, greedy, width);
    const double o = total_cost(*par.prepared, optimized, width);
    EXPECT_LE(o, g + kCostTolerance) << par.text << " at " << width.to_raw();
  }
}

TEST(OptimizedBreaking, PrefersPullingAWordDownToARunt) {
  // Greedy leaves "ef" alone on the last line; the optimum moves "cd" down.
  Par par("ab cd ef gh ij kl mn op ab cd ef", true);
  MeasuringBuilder builder(*par.prepared);
  const Abs width = Abs::pt(72.5);
  const auto optimized = linebreak_optimized(*par.prepared, width, builder);
  const auto greedy = linebreak_simple(*par.prepared, width, builder);
  EXPECT_LE(total_cost(*par.prepared, optimized, width), total_cost(*par.prepared, greedy, width));
  EXPECT_NE(texts(par.text, optimized).back(), "ef");
}

TEST(OptimizedBreaking, TooTightABoundIsRetriedWithoutOne) {
  Par par("ab cd ef gh ij kl mn op qr st uv", true);
  const Abs width = Abs::pt(50);
  const BreakCostSettings costs = BreakCostSettings::of(par.settings);
  MeasuringBuilder builder(*par.prepared);
  const auto unbounded =
      linebreak_optimized_bounded(*par.prepared, costs, width, std::numeric_limits<double>::infinity(), builder);
  const auto tight = linebreak_optimized_bounded(*par.prepared, costs, width, 0.5, builder);
  EXPECT_EQ(texts(par.text, tight), texts(par.text, unbounded));
  // An overfull word: the bound is infinite and the exact pass still ends.
  Par wide("abcdefghijklmnop ab", true);
  MeasuringBuilder wide_builder(*wide.prepared);
  EXPECT_EQ(texts(wide.text, linebreak_optimized(*wide.prepared, Abs::pt(20), wide_builder)),
            (S{"abcdefghijklmnop ", "ab"}));
}

TEST(OptimizedBreaking, EstimateFindsTheEnd) {
  Par par("ab cd ef gh ij kl", true);
  const std::vector<EstimatedBreak> estimate =
      linebreak_optimized_approximate(*par.prepared, BreakCostSettings::of(par.settings), Abs::pt(40));
  ASSERT_FALSE(estimate.empty());
  EXPECT_EQ(estimate.back().end, par.text.size());
  EXPECT_TRUE(estimate.back().kind.is_forced());
}

}  // namespace linebreak_test
}  // namespace selvo::layout::inline_
