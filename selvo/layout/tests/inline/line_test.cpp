// Line building: trimming at the end, justification and dashes, hyphens
// appended and repeated, visual order, weak spacing at the edges, the
// empty-line fallback and CJK punctuation at the line end; the breakers
// over real lines; and line commit.

#include "selvo/layout/inline/line.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fixtures.hpp"

namespace selvo::layout::inline_ {
namespace line_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using line::Dash;
using line::Line;

// A paragraph at 10 pt over the given segments.
struct Par {
  TextStyles styles;
  TextStyles other;
  ParLayoutSettings settings;
  std::string text;
  std::vector<collect::Segment> segments;
  std::optional<PreparedParagraph> prepared;
  const Tracked<World> world{test_world()};

  explicit Par(std::vector<library::FontFamily> fonts = {family("alpha")}) {
    styles.fonts(fonts).size_pt(10);
    settings.font_size = Abs::pt(10);
  }
  Par& add(std::string_view piece) {
    text += piece;
    segments.push_back(collect::StyledText{piece.size(), styles.chain()});
    return *this;
  }
  Par& item(collect::Item item) {
    text += item.textual();
    segments.push_back(collect::ReadyItem{std::move(item)});
    return *this;
  }
  const PreparedParagraph& prepare() {
    prepared.emplace(inline_::prepare(world, settings, text, segments, SpanMap{}));
    return *prepared;
  }
  Line build(ByteRange range, BreakKind kind, const Line* previous = nullptr) {
    if (!prepared) prepare();
    return line::build_line(world, *prepared, range, kind, previous);
  }
};

// The items as their text ("[w]" for weak spacing, "[s]" for strong, "*"
// otherwise) with their logical indices.
std::vector<std::string> shown(const Line& line) {
  std::vector<std::string> out;
  for (const line::LineItem& item : line.items) {
    const collect::Item& it = item.entry.item();
    std::string label;
    if (const ShapedText* run = it.text()) {
      label = std::string(run->text);
    } else if (const auto* spacing = std::get_if<collect::FixedSpacing>(&it.v)) {
      label = spacing->weak ? "[w]" : "[s]";
    } else {
      label = "*";
    }
    const std::string index =
        item.index == std::numeric_limits<line::LogicalIndex>::max() ? "max" : std::to_string(item.index);
    out.push_back(label + "@" + index);
  }
  return out;
}

using S = std::vector<std::string>;

TEST(BuildLine, TrailingSpaceIsShapedButTakesNoRoom) {
  Par par;
  par.add("foo bar baz");
  const Line line = par.build({0, 8}, BreakKind::optional());
  EXPECT_EQ(shown(line), (S{"foo bar @1"}));
  EXPECT_EQ(line.width, Abs::pt(32.5));
  EXPECT_FALSE(line.dash.has_value());
  EXPECT_FALSE(line.justify);
  EXPECT_EQ(line::facts(line).width, Abs::pt(32.5));
}

TEST(BuildLine, ForcedBreaksAndJustification) {
  Par par;
  par.settings.justify = true;
  par.add("ab\ncd\u2028ef");
  const Line first = par.build({0, 3}, BreakKind::forced());
  EXPECT_EQ(shown(first), (S{"ab@1"}));
  EXPECT_EQ(first.width, Abs::pt(10));
  EXPECT_FALSE(first.justify);
  // A line separator asks for justification even before a forced break.
  EXPECT_TRUE(par.build({3, 8}, BreakKind::forced()).justify);
  EXPECT_TRUE(par.build({0, 2}, BreakKind::optional()).justify);
}

TEST(BuildLine, HyphensAndDashes) {
  Par par;
  par.add("hyphenation ab-cd en\u2013dash");
  const Line soft = par.build({0, 6}, BreakKind::hyphenation(6, 5));
  EXPECT_EQ(soft.dash, Dash::Soft);
  EXPECT_EQ(shown(soft), (S{"hyphen@1", "\u00AD@max"}));
  EXPECT_EQ(soft.width, Abs::pt(33));  // six letters and a 0.3 em hyphen
  const Line hard = par.build({12, 15}, BreakKind::optional());
  EXPECT_EQ(hard.dash, Dash::Hard);
  EXPECT_EQ(par.build({18, 23}, BreakKind::optional()).dash, Dash::Other);
  EXPECT_FALSE(par.build({0, 0}, BreakKind::forced()).dash.has_value());
}

TEST(BuildLine, HardHyphenRepeatsInPolish) {
  struct Case {
    const char* name;
    const char* lang;
    const char* text;  // "ab-" then the next line
    bool repeats;
  };
  const std::vector<Case> cases{
      {"Polish", "pl", "ab-cd", true},
      {"English", "en", "ab-cd", false},
      {"Spanish before lower case", "es", "ab-cd", true},
      {"Spanish before upper case", "es", "ab-Cd", false},
  };
  for (const Case& c : cases) {
    Par par;
    par.styles.lang(c.lang);
    par.add(c.text);
    const Line first = par.build({0, 3}, BreakKind::optional());
    const Line second = par.build({3, 5}, BreakKind::forced(), &first);
    EXPECT_EQ(shown(second).front() == "-@0", c.repeats) << c.name;
  }
}

TEST(BuildLine, WeakSpacingAtTheEdgesGoes) {
  Par par;
  par.item({collect::FixedSpacing{Abs::pt(3), true}}).add("ab").item({collect::FixedSpacing{Abs::pt(4), false}})
      .item({collect::FixedSpacing{Abs::pt(5), true}});
  const Line line = par.build({0, par.text.size()}, BreakKind::forced());
  EXPECT_EQ(shown(line), (S{"ab@2", "[s]@3"}));
  EXPECT_EQ(line.width, Abs::pt(14));
}

TEST(BuildLine, AnEmptyLineKeepsAnEmptyRunForItsHeight) {
  Par par;
  par.add("ab\n\ncd");
  const Line empty = par.build({3, 4}, BreakKind::forced());
  ASSERT_EQ(empty.items.size(), 1u);
  const ShapedText* run = empty.items[0].entry.item().text();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->glyphs.size(), 0u);
  EXPECT_EQ(empty.width, Abs::zero());
}

TEST(BuildLine, VisualOrder) {
  // A right-to-left paragraph without mixed directions: items reversed.
  Par rtl({family("hebr"), family("alpha")});
  rtl.settings.dir = Dir::RTL;
  rtl.add("\u05D0\u05D1").item({collect::FixedSpacing{Abs::pt(2), false}}).add("\u05D2");
  EXPECT_EQ(shown(rtl.build({0, rtl.text.size()}, BreakKind::forced())), (S{"\u05D2@3", "[s]@2", "\u05D0\u05D1@1"}));
  // Latin inside a right-to-left paragraph comes first, on the left.
  Par mixed({family("hebr"), family("alpha")});
  mixed.settings.dir = Dir::RTL;
  mixed.add("\u05D0\u05D1 ab");
  EXPECT_EQ(shown(mixed.build({0, mixed.text.size()}, BreakKind::forced())), (S{"ab@2", "\u05D0\u05D1 @1"}));
  // Hebrew inside a left-to-right paragraph keeps its place.
  Par ltr({family("alpha"), family("hebr")});
  ltr.add("ab \u05D0\u05D1 cd");
  EXPECT_EQ(shown(ltr.build({0, ltr.text.size()}, BreakKind::forced())),
            (S{"ab @1", "\u05D0\u05D1@2", " cd@3"}));
}

TEST(BuildLine, ClosingCjkPunctuationLosesItsRoomAtTheEnd) {
  Par par({family("beta")});
  par.styles.lang("zh");
  par.add("中。中");
  const Line line = par.build({0, 6}, BreakKind::optional());
  EXPECT_EQ(line.width, Abs::pt(15));  // the full stop keeps half its em
  const Line inner = par.build({0, 9}, BreakKind::forced());
  EXPECT_EQ(inner.width, Abs::pt(30));
}

TEST(BuildLine, BreakersOverRealLines) {
  Par par;
  par.styles.lang("pl");
  par.settings.lang = *Lang::from_code("pl");
  par.add("ab-cd ef");
  const PreparedParagraph& p = par.prepare();
  line::Builder builder(par.world, p);
  // "ab-" is 13 pt: the Polish hyphen comes again at the start of the next
  // line, "-cd" (13 pt), and "ef" is left for the last.
  const std::vector<Line> lines = linebreak_simple(p, Abs::pt(14), builder);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(shown(lines[0]), (S{"ab-@1"}));
  EXPECT_EQ(shown(lines[1]), (S{"-@0", "cd @1"}));
  EXPECT_EQ(lines[1].width, Abs::pt(13));
  par.settings.justify = true;
  EXPECT_EQ(linebreak_optimized(p, Abs::pt(14), builder).size(), 3u);
}

}  // namespace line_test
}  // namespace selvo::layout::inline_

namespace selvo::layout::inline_ {
namespace line_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using line::Line;

// The x positions of the items of a committed line frame, in order.
std::vector<double> xs(const library::Frame& frame) {
  std::vector<double> out;
  for (const auto& [pos, item] : frame.items()) out.push_back(pos.x.to_pt());
  return out;
}

struct Committing : ::testing::Test {
  FontEngine test;
  library::Locator root;
};

library::Frame commit_one(FontEngine& test, library::Locator& root, const PreparedParagraph& p, Abs width,
                          const Line& line) {
  library::SplitLocator locator = root.split();
  auto frame = line::commit(test.engine, p, width, Abs::pt(100), locator, line);
  if (!frame) throw std::runtime_error("commit failed");
  return *frame;
}

TEST_F(Committing, AlignmentAndHangingPunctuation) {
  struct Case {
    const char* name;
    const char* text;
    library::SettledAlignment align;
    double x;
  };
  using A = library::SettledAlignment;
  const std::vector<Case> cases{
      {"start", "ab", A::Start, 0},
      {"center", "ab", A::Center, 15},
      {"end", "ab", A::End, 30},
      // The full stop hangs 0.8 of its 2.5 pt into the right margin.
      {"end with a full stop", "ab.", A::End, 27.5 + 2},
      {"a lone full stop does not hang", ".", A::End, 37.5},
  };
  for (const Case& c : cases) {
    Par par;
    par.settings.align = c.align;
    par.add(c.text);
    const Line line = par.build({0, par.text.size()}, BreakKind::forced());
    const library::Frame frame = commit_one(test, root, *par.prepared, Abs::pt(40), line);
    ASSERT_FALSE(xs(frame).empty()) << c.name;
    EXPECT_NEAR(xs(frame).front(), c.x, 1e-9) << c.name;
    EXPECT_EQ(frame.width(), Abs::pt(40)) << c.name;
  }
}

TEST_F(Committing, FractionsShareWhatIsLeft) {
  Par par;
  par.settings.align = library::SettledAlignment::Center;
  par.add("a").item({collect::FractionSpacing{library::Fr(1), std::nullopt}}).add("b")
      .item({collect::FractionSpacing{library::Fr(2), std::nullopt}}).add("c");
  const Line line = par.build({0, par.text.size()}, BreakKind::forced());
  // 45 pt less three letters leaves 30 pt: 10 and 20.
  EXPECT_EQ(xs(commit_one(test, root, *par.prepared, Abs::pt(45), line)), (std::vector<double>{0, 15, 40}));
}

TEST_F(Committing, HangingIndentAndLogicalOrder) {
  Par ltr;
  ltr.settings.hanging_indent = Abs::pt(12);
  ltr.add("ab");
  const Line line = ltr.build({0, 2}, BreakKind::forced());
  EXPECT_EQ(xs(commit_one(test, root, *ltr.prepared, Abs::pt(50), line)), (std::vector<double>{12}));
  // Right to left: the indent comes from the shorter line; the runs' frames
  // come in logical order, the first on the right.
  Par rtl({family("hebr"), family("alpha")});
  rtl.settings.dir = Dir::RTL;
  rtl.settings.align = library::SettledAlignment::End;
  rtl.settings.hanging_indent = Abs::pt(12);
  rtl.add("\u05D0").item({collect::FixedSpacing{Abs::pt(2), false}}).add("\u05D1");
  const Line rtl_line = rtl.build({0, rtl.text.size()}, BreakKind::forced());
  // 50 - 11 - 12 = 27 pt left: "ב" at 27, the spacing, "א" at 33.5.
  EXPECT_EQ(xs(commit_one(test, root, *rtl.prepared, Abs::pt(50), rtl_line)), (std::vector<double>{33.5, 27}));
}

TEST_F(Committing, JustificationStretchesThenShrinks) {
  Par par;
  par.settings.justify = true;
  par.add("ab cd ef gh");
  const Line line = par.build({0, 8}, BreakKind::optional());
  ASSERT_TRUE(line.justify);
  const LineFacts facts = line::facts(line);
  ASSERT_GT(facts.stretch.to_raw(), 0);
  // Half the stretchability used: the line fills the width exactly.
  const Abs width = line.width + facts.stretch * 0.5;
  const auto text_width = [&](Abs at) {
    const library::Frame frame = commit_one(test, root, *par.prepared, at, line);
    EXPECT_EQ(frame.width(), at);
    double total = 0;
    for (const auto& [pos, item] : frame.items()) {
      if (const auto* text = get_if<library::TextItemRef>(&item.v)) {
        total += static_cast<const TextItemPayload&>(*text->text).item().width().to_raw();
      }
    }
    return total;
  };
  // The text grows by what it was given; a line too wide by half its
  // shrinkability shrinks by that.
  EXPECT_NEAR(text_width(width) - text_width(line.width), facts.stretch.to_raw() * 0.5, 1e-6);
  EXPECT_NEAR(text_width(line.width) - text_width(line.width - facts.shrink * 0.5), facts.shrink.to_raw() * 0.5,
              1e-6);
}

}  // namespace line_test
}  // namespace selvo::layout::inline_

