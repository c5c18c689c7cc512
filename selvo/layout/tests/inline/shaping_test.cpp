// Shaping runs with font fallback, notdef glyphs, spacing, tracking and CJK
// punctuation compression, the shared shaper plans and the kept glyphs of
// short texts.

#include "selvo/layout/inline/shaping.hpp"

#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::layout::inline_ {
namespace shaping_test {

using namespace testing;  // NOLINT: the fixtures of this folder

ShapedText shape(const TextStyles& styles, std::string_view text, Dir dir = Dir::LTR,
                 std::optional<std::string_view> lang = std::nullopt,
                 std::optional<std::string_view> region = std::nullopt) {
  const Tracked<World> world(test_world());
  const StyleChain chain = styles.chain();
  return range_shaping(world, 0, text, chain, dir, lang ? *Lang::from_code(*lang) : Lang::english(),
                       region ? Region::from_code(*region) : std::nullopt);
}

std::vector<double> advances(const ShapedText& run) {
  std::vector<double> out;
  for (const ShapedGlyph& glyph : run.glyphs.all()) out.push_back(glyph.advance.get());
  return out;
}

std::vector<std::string> families(const ShapedText& run) {
  std::vector<std::string> out;
  for (const ShapedGlyph& glyph : run.glyphs.all()) out.push_back(family_of(glyph));
  return out;
}

std::vector<ByteRange> ranges(const ShapedText& run) {
  std::vector<ByteRange> out;
  for (const ShapedGlyph& glyph : run.glyphs.all()) out.push_back({glyph.range.start, glyph.range.end});
  return out;
}

TEST(Shaping, TrackingGoesBetweenClustersOnly) {
  TextStyles styles;
  styles.fonts({family("alpha")}).tracking(library::Length::from_em(Em(0.1)));
  const ShapedText run = shape(styles, "abc");
  EXPECT_EQ(advances(run), (std::vector<double>{0.6, 0.6, 0.5}));
}

TEST(Shaping, NoBreakSpaceIsAsWideAsTheSpace) {
  TextStyles styles;
  styles.fonts({family("alpha")});
  const ShapedText run = shape(styles, "a\u00A0b c");
  ASSERT_EQ(characters(run), U"a\u00A0b c");
  EXPECT_DOUBLE_EQ(run.glyphs.all()[1].advance.get(), 0.25);
  EXPECT_DOUBLE_EQ(run.glyphs.all()[3].advance.get(), 0.25);
}

TEST(Shaping, InvisibleSegmentsYieldNoGlyphs) {
  TextStyles styles;
  styles.fonts({family("alpha")});
  for (std::string_view text : {"\n", "\t", "\u200B", "\t\n\u200B"}) {
    EXPECT_EQ(shape(styles, text).glyphs.size(), 0u) << text;
  }
}

// The runs of one paragraph keep what they read from their styles: a run
// gets its own chain's settings whether they are read anew, kept from
// before, or read again after other chains took every place, and a chain
// of one more link over another is not taken for it.
TEST(Shaping, KeptRunSetupsFollowEachChain) {
  TextStyles base;
  base.fonts({family("alpha")});
  const StyleChain outer = base.chain();
  std::deque<TextStyles> tracked;
  std::vector<StyleChain> chains = {outer};
  for (int i = 1; i <= 20; ++i) {
    tracked.emplace_back().tracking(library::Length::from_abs(Abs::pt(0.5 * i)));
    chains.push_back(tracked.back().chain_over(outer));
  }
  const Tracked<World> world(test_world());
  std::vector<std::vector<double>> fresh;
  for (const StyleChain& chain : chains) {
    fresh.push_back(advances(range_shaping(world, 0, "abc", chain, Dir::LTR, Lang::english(), std::nullopt)));
  }
  ASSERT_NE(fresh[0], fresh[1]);
  ASSERT_NE(fresh[1], fresh[2]);
  TextStyles red;
  red.fill(library::Paint(library::colors::kRed));
  RunSetups setups;
  for (const std::size_t round : {0u, 1u}) {
    for (std::size_t i = 0; i < chains.size(); ++i) {
      const ShapedText run = range_shaping(world, 0, "abc", chains[i], Dir::LTR, Lang::english(), std::nullopt,
                                           kShapingWindowBytes, &setups);
      EXPECT_EQ(advances(run), fresh[i]) << "round " << round << ", chain " << i;
    }
    // The outer chain alone after the others: kept apart from theirs.
    const ShapedText again = range_shaping(world, 0, "abc", outer, Dir::LTR, Lang::english(), std::nullopt,
                                           kShapingWindowBytes, &setups);
    EXPECT_EQ(advances(again), fresh[0]) << "round " << round;
    // A coloured link, which the setup passes over, takes the settings of
    // the chain under it.
    for (const std::size_t under : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
      const StyleChain coloured = red.chain_over(chains[under]);
      const ShapedText run = range_shaping(world, 0, "abc", coloured, Dir::LTR, Lang::english(), std::nullopt,
                                           kShapingWindowBytes, &setups);
      EXPECT_EQ(advances(run), fresh[under]) << "round " << round << ", under " << under;
    }
  }
}

// Paragraphs one after the other, each with run setups of its own, under
// lists made anew for each (often where the last one lay): equal entries
// give the setup read before, other entries their own.
TEST(Shaping, RunSetupsOfEarlierParagraphsFollowTheEntries) {
  TextStyles base;
  base.fonts({family("alpha")});
  const StyleChain outer = base.chain();
  const Tracked<World> world(test_world());
  const auto shape = [&](double tracking_pt, bool kept) {
    TextStyles own;
    own.tracking(library::Length::from_abs(Abs::pt(tracking_pt)));
    const StyleChain chain = own.chain_over(outer);
    RunSetups setups;
    return advances(range_shaping(world, 0, "abc", chain, Dir::LTR, Lang::english(), std::nullopt,
                                  kShapingWindowBytes, kept ? &setups : nullptr));
  };
  for (const double tracking : {0.0, 1.0, 0.0, 2.5, 2.5, 1.0}) {
    EXPECT_EQ(shape(tracking, true), shape(tracking, false)) << tracking;
  }
  EXPECT_NE(shape(1.0, true), shape(2.0, true));
}

struct FallbackCase {
  std::string_view name;
  std::vector<library::FontFamily> families;
  bool fallback;
  std::string_view text;
  std::vector<std::string> fonts;
  std::vector<ByteRange> ranges;
  std::vector<std::uint16_t> notdef;  // indices of notdef glyphs
};

TEST(Shaping, FallbackTable) {
  const FallbackCase cases[] = {
      {"second family takes what the first lacks", {family("alpha"), family("beta")}, true, "ab日本c",
       {"Alpha", "Alpha", "Beta", "Beta", "Alpha"}, {{0, 1}, {1, 2}, {2, 5}, {5, 8}, {8, 9}}, {}},
      {"the book's fallback font when no family has it", {family("alpha")}, true, "a日",
       {"Alpha", "Beta"}, {{0, 1}, {1, 4}}, {}},
      {"notdef of the first font with fallback off", {family("alpha")}, false, "a日b",
       {"Alpha", "Alpha", "Alpha"}, {{0, 1}, {1, 4}, {4, 5}}, {1}},
      {"notdef for what no face has", {family("alpha"), family("beta")}, true, "a\u05E9b",
       {"Alpha", "Alpha", "Alpha"}, {{0, 1}, {1, 3}, {3, 4}}, {1}},
      {"a restricted family serves only what it admits", {family("gamma", "[a-c]"), family("alpha")}, true,
       "abd", {"Gamma", "Gamma", "Alpha"}, {{0, 1}, {1, 2}, {2, 3}}, {}},
      {"a restricted family passed on the way leaves the notdef font in place",
       {family("alpha"), family("gamma", "[a-z]")}, false, "a日b日", {"Alpha", "Alpha", "Alpha", "Alpha"},
       {{0, 1}, {1, 4}, {4, 5}, {5, 8}}, {1, 3}},
      {"Latin from a Latin-only family, CJK from the next", {family("gamma", "[a-z]"), family("beta")}, true,
       "a中b", {"Gamma", "Beta", "Gamma"}, {{0, 1}, {1, 4}, {4, 5}}, {}},
  };
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyles styles;
    styles.fonts(c.families).fallback(c.fallback);
    const ShapedText run = shape(styles, c.text);
    EXPECT_EQ(families(run), c.fonts);
    EXPECT_EQ(ranges(run), c.ranges);
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
      const bool notdef = std::find(c.notdef.begin(), c.notdef.end(), i) != c.notdef.end();
      EXPECT_EQ(run.glyphs.all()[i].glyph_id == 0, notdef) << i;
      if (notdef) EXPECT_DOUBLE_EQ(run.glyphs.all()[i].advance.get(), 0.6) << i;
    }
  }
}

// A face of `face_builder` with outlines: a triangle for each glyph whose
// character is in `inked`, an empty glyph for the others.
std::vector<std::uint8_t> outlined_face(std::u16string_view family, const std::vector<GlyphSpec>& glyphs,
                                        std::u32string_view inked) {
  using selvo::library::testing::os2_table;
  FontBuilder builder = face_builder(family, 1000, glyphs);
  Buf glyf;
  Buf loca;  // short offsets: halves
  loca.u16(0).u16(0);  // notdef, empty
  for (const GlyphSpec& g : glyphs) {
    if (inked.find(g.c) != std::u32string_view::npos) {
      glyf.i16(1).i16(0).i16(0).i16(500).i16(500).u16(2).u16(0);
      glyf.u8(1).u8(1).u8(1).i16(0).i16(500).i16(-250).i16(0).i16(0).i16(500).u8(0);
    }
    loca.u16(static_cast<std::uint16_t>(glyf.size() / 2));
  }
  if (glyf.size() == 0) glyf.zeros(2);
  builder.table("glyf", glyf.data());
  builder.table("loca", loca.data());
  builder.table("OS/2", os2_table(96, {{0, 4}, {4, 400}, {6, 5}, {68, 800}, {70, static_cast<std::uint16_t>(-200)}}));
  return builder.build();
}

// A face may map a character to a glyph that draws nothing: the glyph does
// not stand for the character, which goes to a later family or to the
// fallback that draws it, or is a notdef glyph where no face draws it.
// Spaces need no ink and stay with the face.
TEST(Shaping, GlyphsThatDrawNothingLeaveTheirCharacters) {
  // "Hang" lists 中 and 丁 but draws only Hangul; "HanFull" draws 中.
  const std::vector<std::uint8_t> hang =
      outlined_face(u"Hang", uniform(U"\uD55C\uAD6D\u4E2D\u4E01 \u3000", 1000), U"\uD55C\uAD6D");
  const std::vector<std::uint8_t> han_full = outlined_face(u"HanFull", uniform(U"\u4E2D\uD55C", 1000), U"\u4E2D\uD55C");
  const FontWorld world({alpha_face(), hang, han_full});
  const Tracked<World> tracked(world);
  struct Case {
    std::string_view name;
    std::vector<library::FontFamily> families;
    std::string_view text;
    std::vector<std::string> fonts;
    std::vector<std::uint16_t> notdef;  // indices of notdef glyphs
  };
  const Case cases[] = {
      {"the fallback that draws the character, not the shorter name that lists it", {family("alpha")},
       "a\u4E2D", {"Alpha", "HanFull"}, {}},
      {"a listed family's blank glyph goes to the fallback", {family("hang")}, "\uD55C\u4E2D\uAD6D",
       {"Hang", "HanFull", "Hang"}, {}},
      {"a later family draws it", {family("hang"), family("hanfull")}, "\u4E2D", {"HanFull"}, {}},
      {"nothing draws it: a notdef glyph", {family("hang")}, "\uD55C\u4E01", {"Hang", "Hang"}, {1}},
      {"nothing draws it, by fallback: the first font's notdef", {family("alpha")}, "a\u4E01", {"Alpha", "Alpha"},
       {1}},
      {"spaces need no ink", {family("hang")}, "\uD55C \u3000\uAD6D",
       {"Hang", "Hang", "Hang", "Hang"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyles styles;
    styles.fonts(c.families).fallback(true);
    const StyleChain chain = styles.chain();
    const ShapedText run = range_shaping(tracked, 0, c.text, chain, Dir::LTR, Lang::english(), std::nullopt);
    EXPECT_EQ(families(run), c.fonts);
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
      const bool notdef = std::find(c.notdef.begin(), c.notdef.end(), i) != c.notdef.end();
      EXPECT_EQ(run.glyphs.all()[i].glyph_id == 0, notdef) << i;
    }
  }
}

// A letter with a combining mark its font lacks: a font that has both
// shapes the two, else the mark comes from a font of its own and sits over
// the letter without an advance.
TEST(Shaping, CombiningMarksTheFontLacks) {
  const std::vector<std::uint8_t> with_marks =
      make_face(u"Delta", 700, concat(uniform(U"abcdefghijklmnopqrstuvwxyz", 520), {{0x0305, 0}}));
  const std::vector<std::uint8_t> marks_only = make_face(u"Marks", 700, {{0x0305, 300}});
  struct Case {
    std::string_view name;
    std::vector<std::vector<std::uint8_t>> faces;
    std::vector<std::string> fonts;
    std::vector<ByteRange> ranges;
    std::vector<double> advances;
  };
  const Case cases[] = {
      {"a face with the letter and the mark takes both", {alpha_face(), gamma_face(), with_marks},
       {"Delta", "Delta", "Alpha"}, {{0, 3}, {0, 3}, {3, 4}}, {0.52, 0.0, 0.5}},
      {"the mark alone from another face, over the letter", {alpha_face(), gamma_face(), marks_only},
       {"Alpha", "Marks", "Alpha"}, {{0, 1}, {1, 3}, {3, 4}}, {0.5, 0.0, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FontWorld world(c.faces);
    const Tracked<World> tracked(world);
    TextStyles styles;
    styles.fonts({family("alpha")});
    const StyleChain chain = styles.chain();
    const ShapedText run = range_shaping(tracked, 0, "i\u0305v", chain, Dir::LTR, Lang::english(), std::nullopt);
    EXPECT_EQ(families(run), c.fonts);
    EXPECT_EQ(ranges(run), c.ranges);
    EXPECT_EQ(advances(run), c.advances);
    for (const ShapedGlyph& glyph : run.glyphs.all()) EXPECT_NE(glyph.glyph_id, 0);
    if (c.fonts[1] == "Marks") {
      // No glyph has ink here and the shaper leaves a mark no advance: the
      // mark's origin moves back to the middle of the letter's advance.
      EXPECT_DOUBLE_EQ(run.glyphs.offset_x(run.glyphs.all()[1]).get(), 0.25 - 0.5);
    }
  }
}

// Roman numerals from 4000 up carry a combining overline, which the serif
// text face lacks: each letter and its line come from the sans face.
TEST(Shaping, OverlinedNumeralsTakeAFaceWithTheLine) {
  const FontWorld world({read_file(PILVAR_FONT_SOURCESERIF4_REGULAR_TTF), read_file(PILVAR_FONT_SOURCESANS3_REGULAR_TTF)});
  const Tracked<World> tracked(world);
  TextStyles styles;
  styles.fonts({family("source serif 4")});
  const StyleChain chain = styles.chain();
  const ShapedText run = range_shaping(tracked, 0, "I\u0305V\u0305", chain, Dir::LTR, Lang::english(), std::nullopt);
  ASSERT_FALSE(run.glyphs.all().empty());
  for (const ShapedGlyph& glyph : run.glyphs.all()) {
    EXPECT_NE(glyph.glyph_id, 0);
    EXPECT_EQ(family_of(glyph), "Source Sans 3");
  }
}

TEST(Shaping, RightToLeftKeepsLogicalRangesOfTheMissingStretch) {
  TextStyles styles;
  styles.fonts({family("hebr"), family("beta")});
  // א 日 ב: the stretch the Hebrew face lacks is shaped right to left with
  // the next family, in visual order between its neighbours.
  const ShapedText run = shape(styles, "\u05D0\u65E5\u05D1", Dir::RTL, "he");
  EXPECT_EQ(characters(run), U"\u05D1\u65E5\u05D0");
  EXPECT_EQ(families(run), (std::vector<std::string>{"Hebr", "Beta", "Hebr"}));
  EXPECT_EQ(ranges(run), (std::vector<ByteRange>{{5, 7}, {2, 5}, {0, 2}}));
}

TEST(Shaping, RightToLeftNotdefRunsInVisualOrder) {
  TextStyles styles;
  styles.fonts({family("hebr")}).fallback(false);
  const ShapedText run = shape(styles, "\u05D0xy", Dir::RTL, "he");
  EXPECT_EQ(ranges(run), (std::vector<ByteRange>{{3, 4}, {2, 3}, {0, 2}}));
  EXPECT_EQ(run.glyphs.all()[0].glyph_id, 0);
  EXPECT_EQ(run.glyphs.all()[1].glyph_id, 0);
}

struct CompressionCase {
  std::string_view lang;
  std::optional<std::string_view> region;
  std::vector<double> advances;
};

TEST(Shaping, CjkPunctuationCompression) {
  // 「日」。: the closing bracket gives up its blank right half before the
  // stop, except under the traditional convention.
  const CompressionCase cases[] = {
      {"zh", std::nullopt, {1.0, 1.0, 0.5, 1.0}},
      {"ja", std::nullopt, {1.0, 1.0, 0.5, 1.0}},
      {"zh", "TW", {1.0, 1.0, 1.0, 1.0}},
  };
  for (const CompressionCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + std::string(c.region.value_or("")));
    TextStyles styles;
    styles.fonts({family("beta")});
    const ShapedText run = shape(styles, "「日」。", Dir::LTR, c.lang, c.region);
    EXPECT_EQ(advances(run), c.advances);
  }
}

TEST(Shaping, CompressionOfAnOpeningAfterAClosingMark) {
  TextStyles styles;
  styles.fonts({family("beta")});
  // 」「: the first has half an em of room on the right: all of the half
  // comes from there.
  const ShapedText run = shape(styles, "」「", Dir::LTR, "zh");
  EXPECT_EQ(advances(run), (std::vector<double>{0.5, 1.0}));
  EXPECT_DOUBLE_EQ(run.glyphs.adjust(run.glyphs.all()[0]).right_shrink.get(), 0.0);
  EXPECT_DOUBLE_EQ(run.glyphs.adjust(run.glyphs.all()[1]).left_shrink.get(), 0.5);
}

TEST(Shaping, SynthesizedSuperscript) {
  TextStyles styles;
  styles.fonts({family("alpha")}).size_pt(10).script({true, std::nullopt, std::nullopt, ScriptKind::Super});
  const ShapedText run = shape(styles, "ab");
  ASSERT_EQ(run.glyphs.size(), 2u);
  for (const ShapedGlyph& glyph : run.glyphs.all()) {
    EXPECT_NEAR(glyph.font_size().to_pt(), 6.0, 1e-9);
    EXPECT_DOUBLE_EQ(glyph.offset_y().get(), 0.5);
  }
}

TEST(Shaping, JustifiableAtCreation) {
  TextStyles styles;
  styles.fonts({family("alpha"), family("beta")});
  const ShapedText run = shape(styles, "a b日\u201D", Dir::LTR, "ja");
  std::vector<bool> flags;
  for (const ShapedGlyph& glyph : run.glyphs.all()) flags.push_back(glyph.justifiable);
  // The full-width quotation mark is CJK punctuation; letters are not.
  EXPECT_EQ(flags, (std::vector<bool>{false, true, false, true, true}));
}

TEST(Shaping, LongLinesKeepExactRanges) {
  TextStyles styles;
  styles.fonts({family("alpha")});
  const std::string text(70000, 'a');
  const ShapedText run = shape(styles, text);
  ASSERT_EQ(run.glyphs.size(), text.size());
  EXPECT_EQ(run.glyphs.all().back().range, GlyphRange::of(69999, 70000));
}

TEST(Shaping, ManyMarksOnOneLetterAreShapedInPiecesInTextOrder) {
  struct Case {
    std::string_view base;
    std::string_view mark;
    Dir dir;
    std::string_view lang;
    library::FontFamily font;
  };
  const Case cases[] = {
      {"a", "\u0301", Dir::LTR, "en", family("alpha")},
      {"\u05D0", "\u05B8", Dir::RTL, "he", family("hebr")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    TextStyles styles;
    styles.fonts({c.font});
    std::string text(c.base);
    for (int i = 0; i < 100; ++i) text += c.mark;
    const ShapedText run = shape(styles, text, c.dir, c.lang);
    ASSERT_GT(run.glyphs.size(), 0u);
    std::vector<ByteRange> seen = ranges(run);
    if (!c.dir.is_positive()) std::reverse(seen.begin(), seen.end());
    // Every glyph keeps a range of the text, in text order, up to its end;
    // the 33rd mark starts a piece of its own.
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_LT(seen[i].start, seen[i].end) << i;
      EXPECT_LE(seen[i].end, text.size()) << i;
      if (i > 0) EXPECT_LE(seen[i - 1].start, seen[i].start) << i;
    }
    EXPECT_EQ(seen.front().start, 0u);
    EXPECT_EQ(seen.back().end, text.size());
    const std::size_t piece = c.base.size() + 32 * c.mark.size();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const ByteRange& r) { return r.start == piece; }));
  }
}

// Every field of a glyph that shaping sets, for comparing runs.
std::string describe(const GlyphWindow& list, const ShapedGlyph& g) {
  const GlyphAdjustability& room = list.adjust(g);
  return family_of(g) + " gid " + std::to_string(g.glyph_id) + " U+" + std::to_string(g.character) + " [" +
         std::to_string(g.range.start) + ", " + std::to_string(g.range.end) + ") adv " +
         std::to_string(g.advance.get()) + " dx " + std::to_string(list.offset_x(g).get()) + " dy " +
         std::to_string(g.offset_y().get()) + " size " + std::to_string(g.font_size().to_raw()) + " safe " +
         std::to_string(g.break_safe) + " just " + std::to_string(g.justifiable) + " room " +
         std::to_string(room.left_stretch.get()) + "/" + std::to_string(room.right_stretch.get()) + "/" +
         std::to_string(room.left_shrink.get()) + "/" + std::to_string(room.right_shrink.get());
}

// A long segment shaped in windows gives the glyphs one shaping of it
// gives: ligatures, kerning, Arabic joining, marks, fallback fonts and
// notdef runs across the windows' edges, in both directions.
TEST(Shaping, WindowsGiveTheGlyphsOfOneShaping) {
  const FontWorld world({read_file(PILVAR_FONT_SOURCESERIF4_REGULAR_TTF), read_file(PILVAR_FONT_NANUMSQUARER_TTF),
                         read_file(PILVAR_FONT_NOTOSANSARABIC_REGULAR_TTF), alpha_face()});
  const Tracked<World> tracked(world);
  struct Case {
    std::string_view name;
    std::string_view family;
    bool fallback;
    std::string_view unit;  // repeated to a few windows
    Dir dir;
  };
  const Case cases[] = {
      {"ligatures and kerning", "source serif 4", true, "office affluent AVATAR fjord Wave, \"To\" fi ", Dir::LTR},
      {"one word broken by zero-width spaces", "source serif 4", true,
       "f\u200Bf\u200Bi\u200BA\u200BV\u200Bo\u200B", Dir::LTR},
      {"marks and fallback", "source serif 4", true, "e\u0301a\u0308 \uD55C\uAD6D\uC5B4 q\u0323\u0307", Dir::LTR},
      {"Arabic joining without spaces", "noto sans arabic", true, "\u0633\u0644\u0627\u0645\u0639\u0644\u064A", Dir::RTL},
      {"Arabic words with Latin", "noto sans arabic", true, "\u0633\u0644\u0627\u0645 abc \u0639\u0644\u064A\u0643\u0645 ",
       Dir::RTL},
      {"nothing the font has", "alpha", false, "\u05D0\u05D1\u05D2", Dir::LTR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyles styles;
    styles.fonts({family(c.family)}).fallback(c.fallback);
    const StyleChain chain = styles.chain();
    std::string text;
    while (text.size() < 6000) text += c.unit;
    const ShapedText whole =
        range_shaping(tracked, 7, text, chain, c.dir, Lang::english(), std::nullopt, text.size());
    ASSERT_GT(whole.glyphs.size(), 0u);
    for (const std::size_t window : {std::size_t{64}, std::size_t{500}, std::size_t{2048}}) {
      SCOPED_TRACE(window);
      const ShapedText pieces = range_shaping(tracked, 7, text, chain, c.dir, Lang::english(), std::nullopt, window);
      ASSERT_EQ(pieces.glyphs.size(), whole.glyphs.size());
      for (std::size_t i = 0; i < whole.glyphs.size(); ++i) {
        ASSERT_EQ(describe(pieces.glyphs, pieces.glyphs.all()[i]), describe(whole.glyphs, whole.glyphs.all()[i])) << i;
      }
    }
  }
}

// Every glyph of a run described, with its range from the run's start.
std::vector<std::string> describe_all(const ShapedText& run) {
  std::vector<std::string> out;
  for (const ShapedGlyph& g : run.glyphs.all()) {
    ShapedGlyph local = g;
    local.range = GlyphRange::of(g.range.start - run.text_offset, g.range.end - run.text_offset);
    out.push_back(describe(run.glyphs, local));
  }
  return out;
}

// A short text met again takes the glyphs kept from its first shaping,
// which must be the glyphs a fresh shaping gives with its own settings and
// fonts: the same text shaped two ways, each way first with every cache
// empty (fresh), then twice again at another offset (the text is kept from
// its second meeting).
TEST(Shaping, KeptShortTextsGiveTheGlyphsOfAFreshShaping) {
  const FontWorld serif({read_file(PILVAR_FONT_SOURCESERIF4_REGULAR_TTF), alpha_face(), beta_face()});
  const FontWorld bare({alpha_face(), beta_face()});
  struct Way {
    const FontWorld* world;
    std::string_view family;
    Dir dir = Dir::LTR;
    bool ligatures = true;
    bool kerning = true;
    double size_pt = 11;
  };
  struct Case {
    std::string_view name;
    std::string_view text;
    Way a;
    Way b;
  };
  const Case cases[] = {
      {"two fonts", "ab c", {&serif, "alpha"}, {&serif, "beta"}},
      {"two directions", "abc", {&serif, "alpha", Dir::LTR}, {&serif, "alpha", Dir::RTL}},
      {"with and without ligatures", "office", {&serif, "source serif 4"}, {&serif, "source serif 4", Dir::LTR, false}},
      {"with and without kerning", "AVATAR", {&serif, "source serif 4"},
       {&serif, "source serif 4", Dir::LTR, true, false}},
      {"two sizes", "ab", {&serif, "alpha"}, {&serif, "alpha", Dir::LTR, true, true, 20}},
      {"a world without the family", "office", {&serif, "source serif 4"}, {&bare, "source serif 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.text.size(), kCachedShapingBytes);
    const auto shape_way = [&](const Way& way, std::size_t offset) {
      TextStyles styles;
      styles.fonts({family(way.family)}).fallback(false).ligatures(way.ligatures).kerning(way.kerning);
      styles.size_pt(way.size_pt);
      const Tracked<World> tracked(*way.world);
      return describe_all(
          range_shaping(tracked, offset, c.text, styles.chain(), way.dir, Lang::english(), std::nullopt));
    };
    utils::evict(0);
    const auto fresh_a = shape_way(c.a, 0);
    const auto fresh_b = shape_way(c.b, 0);
    // The two ways differ, so a glyph list kept for one would be wrong for
    // the other.
    EXPECT_NE(fresh_a, fresh_b);
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(shape_way(c.a, 9), fresh_a);
      EXPECT_EQ(shape_way(c.b, 9), fresh_b);
    }
  }
}

TEST(ShapePlans, EqualInputsShareOnePlan) {
  const Tracked<World> world(test_world());
  TextStyles styles;
  styles.fonts({family("alpha")});
  const ShapedText run = shape(styles, "a");
  const FontInstance& font = run.glyphs.all()[0].font();
  const library::text::ShapingFeature kern{HB_TAG('k', 'e', 'r', 'n'), 0};
  const auto a = shape_plan_for(font, Dir::LTR, library::Tag::from_bytes("Latn"), "en", {});
  const auto b = shape_plan_for(font, Dir::LTR, library::Tag::from_bytes("Latn"), "en", {});
  const auto c = shape_plan_for(font, Dir::LTR, library::Tag::from_bytes("Latn"), "en", {&kern, 1});
  const auto d = shape_plan_for(font, Dir::RTL, library::Tag::from_bytes("Latn"), "en", {});
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_NE(a.get(), d.get());
}

// The faces the templates set text in, with the family they are asked by.
struct TemplateFace {
  const char* path;
  std::string_view family;
};
constexpr TemplateFace kTemplateFaces[] = {{PILVAR_FONT_SOURCESANS3_REGULAR_TTF, "source sans 3"},
                                           {PILVAR_FONT_SOURCESANS3_BOLD_TTF, "source sans 3"},
                                           {PILVAR_FONT_SOURCESERIF4_REGULAR_TTF, "source serif 4"},
                                           {PILVAR_FONT_JETBRAINSMONO_REGULAR_TTF, "jetbrains mono"}};

// A text a plan maps directly gets the glyphs the shaper gives it, in the
// faces the templates set text in: each glyph the nominal one of its
// character at the font's advance changed by its pair's kerning, with no
// offset and a cluster of its own, flagged unsafe to break before only
// where the pair before it is kerned; and a table's numbers and dates are
// such texts in the sans face, which kerns some pairs of punctuation.
TEST(ShapePlans, DirectlyMappedTextsGiveTheShapersGlyphs) {
  std::size_t compared = 0;
  for (const TemplateFace& face : kTemplateFaces) {
    const FontWorld world({read_file(face.path)});
    const Tracked<World> tracked(world);
    TextStyles styles;
    styles.fonts({family(face.family)});
    const StyleChain chain = styles.chain();
    const ShapedText run = range_shaping(tracked, 0, "a", chain, Dir::LTR, Lang::english(), std::nullopt);
    ASSERT_EQ(run.glyphs.size(), 1u) << face.path;
    const FontInstance& font = run.glyphs.all()[0].font();
    for (const library::Tag script : {library::Tag::from_bytes("Zzzz"), library::Tag::from_bytes("Latn")}) {
      const auto plan = shape_plan_for(font, Dir::LTR, script, "en", {});
      std::string admitted;
      for (char c = 0x20; c < 0x7F; ++c) {
        if (plan->maps_directly(std::string_view(&c, 1))) admitted.push_back(c);
      }
      std::vector<std::string> texts{"75904.88", "2023-05-14", "-1,00", "\"12\".", "(3.5)*,"};
      if (face.family == "source sans 3") {
        for (const std::string& text : texts) EXPECT_TRUE(plan->maps_directly(text)) << face.path << " " << text;
        EXPECT_TRUE(plan->maps_directly("0123456789")) << face.path;
      }
      std::erase_if(texts, [&](const std::string& text) { return !plan->maps_directly(text); });
      std::size_t kerned = 0;
      for (const char a : admitted) {
        for (const char b : admitted) {
          texts.push_back(std::string{a, b});
          kerned += plan->pair_adjustment(a, b).advance != 0 ? 1 : 0;
        }
      }
      if (face.family == "source sans 3") EXPECT_GT(kerned, 0u) << face.path;
      // Longer texts of the admitted characters, drawn alike on every run.
      std::uint32_t state = 12345;
      for (int k = 0; k < 300 && !admitted.empty(); ++k) {
        std::string text;
        const std::size_t length = 3 + k % 18;
        for (std::size_t i = 0; i < length; ++i) {
          state = state * 1103515245u + 12345u;
          text.push_back(admitted[(state >> 16) % admitted.size()]);
        }
        texts.push_back(std::move(text));
      }
      for (const std::string& text : texts) {
        ASSERT_TRUE(plan->maps_directly(text));
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, hb_script_from_iso15924_tag(script.to_u32()));
        hb_buffer_set_language(buffer, hb_language_from_string("en", 2));
        hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
        hb_shape_plan_execute(plan->get(), font.face(), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
        ASSERT_EQ(count, text.size()) << face.path << " " << text;
        for (unsigned i = 0; i < count; ++i) {
          const bool unsafe = i > 0 && plan->pair_adjustment(text[i - 1], text[i]).unsafe;
          const std::int32_t kerning = i + 1 < count ? plan->pair_adjustment(text[i], text[i + 1]).advance : 0;
          EXPECT_EQ(infos[i].codepoint, plan->direct_glyph(text[i])) << face.path << " " << text;
          EXPECT_EQ(infos[i].cluster, i) << face.path << " " << text;
          EXPECT_EQ((hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0, unsafe)
              << face.path << " " << text << " " << i;
          EXPECT_EQ(positions[i].x_advance, plan->direct_advance(text[i]) + kerning) << face.path << " " << text;
          EXPECT_EQ(positions[i].x_offset, 0) << text;
          EXPECT_EQ(positions[i].y_offset, 0) << text;
          EXPECT_EQ(positions[i].y_advance, 0) << text;
        }
        // A run of such a text, which has no letter and so no script, takes
        // the same glyphs without the shaper.
        const bool letters = std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(c) != 0; });
        if (script == library::Tag::from_bytes("Zzzz") && !letters) {
          const ShapedText shaped = range_shaping(tracked, 0, text, chain, Dir::LTR, Lang::english(), std::nullopt);
          const std::span<const ShapedGlyph> glyphs = shaped.glyphs.all();
          ASSERT_EQ(glyphs.size(), count) << face.path << " " << text;
          const double upem = hb_face_get_upem(hb_font_get_face(font.face()));
          for (unsigned i = 0; i < count; ++i) {
            EXPECT_EQ(glyphs[i].glyph_id, infos[i].codepoint) << face.path << " " << text;
            EXPECT_EQ(glyphs[i].advance.get(), positions[i].x_advance / upem) << face.path << " " << text;
            EXPECT_EQ(glyphs[i].break_safe,
                      (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) == 0)
                << face.path << " " << text << " " << i;
          }
        }
        hb_buffer_destroy(buffer);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0u);
}

// A plan for right-to-left text, for a script of its own rules, or whose
// features ask for fraction forms everywhere maps nothing directly.
TEST(ShapePlans, OtherPlansMapNothingDirectly) {
  const FontWorld world({read_file(PILVAR_FONT_SOURCESANS3_REGULAR_TTF)});
  const Tracked<World> tracked(world);
  TextStyles styles;
  styles.fonts({family("source sans 3")});
  const StyleChain chain = styles.chain();
  const ShapedText run = range_shaping(tracked, 0, "a", chain, Dir::LTR, Lang::english(), std::nullopt);
  ASSERT_EQ(run.glyphs.size(), 1u);
  const FontInstance& font = run.glyphs.all()[0].font();
  const library::text::ShapingFeature frac{HB_TAG('f', 'r', 'a', 'c'), 1};
  EXPECT_TRUE(shape_plan_for(font, Dir::LTR, library::Tag::from_bytes("Zzzz"), "en", {})->maps_directly("42"));
  EXPECT_FALSE(shape_plan_for(font, Dir::RTL, library::Tag::from_bytes("Zzzz"), "en", {})->maps_directly("4"));
  EXPECT_FALSE(shape_plan_for(font, Dir::LTR, library::Tag::from_bytes("Arab"), "en", {})->maps_directly("4"));
  EXPECT_FALSE(
      shape_plan_for(font, Dir::LTR, library::Tag::from_bytes("Zzzz"), "en", {&frac, 1})->maps_directly("4"));
  // Nothing outside printable ASCII, and nothing a substitution or a
  // positioning other than pair kerning reads (letters take marks); a
  // kerned pair, but not when a feature holds for a part of the text only.
  const auto latin = shape_plan_for(font, Dir::LTR, library::Tag::from_bytes("Latn"), "en", {});
  EXPECT_FALSE(latin->maps_directly("\n"));
  EXPECT_FALSE(latin->maps_directly("AV"));
  EXPECT_TRUE(latin->maps_directly("\"."));
  EXPECT_LT(latin->pair_adjustment('"', '.').advance, 0);
  const library::text::ShapingFeature ranged{HB_TAG('k', 'e', 'r', 'n'), 1, 0, 1};
  EXPECT_FALSE(shape_plan_for(font, Dir::LTR, library::Tag::from_bytes("Latn"), "en", {&ranged, 1})
                   ->maps_directly("\"."));
}

// Long ASCII text gets the glyphs one shaping of the whole text gives, in
// the faces the templates set text in, whether the plan lets it be shaped
// word by word from the words a thread kept or not: ligatures, kerning and
// the contextual forms of the monospaced face inside words, with runs of
// spaces and line feeds between them, each word met several times.
TEST(ShapePlans, WordsShapedApartGiveTheGlyphsOfOneShaping) {
  const char* const words[] = {"office", "affluent", "AVATAR", "Wave,", "\"To\"", "fjord", "T.", "-->", "!=",
                               "www", "1/2", "75904.88", "(fi)", "Yo-yo", "ffi", "LT", "a", "::", "|>"};
  std::string text;
  std::uint32_t state = 99;
  while (text.size() < 5000) {
    state = state * 1103515245u + 12345u;
    text += words[(state >> 16) % std::size(words)];
    const unsigned gap = (state >> 8) % 9;
    text += gap == 0 ? "\n" : gap == 1 ? "  " : gap == 2 ? " \n\n " : " ";
  }
  std::size_t apart = 0;
  for (const TemplateFace& face : kTemplateFaces) {
    SCOPED_TRACE(face.path);
    const FontWorld world({read_file(face.path)});
    const Tracked<World> tracked(world);
    TextStyles styles;
    styles.fonts({family(face.family)});
    const StyleChain chain = styles.chain();
    const ShapedText first = range_shaping(tracked, 0, "a", chain, Dir::LTR, Lang::english(), std::nullopt);
    ASSERT_EQ(first.glyphs.size(), 1u);
    const FontInstance& font = first.glyphs.all()[0].font();
    const auto plan = shape_plan_for(font, Dir::LTR, library::Tag::from_bytes("Latn"), "en", {});
    // The sans face's lookups that read the space are those of fraction
    // forms alone; the serif face kerns the space.
    if (face.family == "source sans 3") EXPECT_TRUE(plan->shapes_words_apart());
    if (face.family == "source serif 4") EXPECT_FALSE(plan->shapes_words_apart());
    apart += plan->shapes_words_apart() ? 1 : 0;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
    hb_buffer_set_language(buffer, hb_language_from_string("en", 2));
    hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_shape_plan_execute(plan->get(), font.face(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    const double upem = hb_face_get_upem(hb_font_get_face(font.face()));
    std::vector<std::string> expected;
    for (unsigned i = 0; i < count; ++i) {
      if (text[infos[i].cluster] == '\n') continue;  // a run draws no line feed
      expected.push_back(std::to_string(infos[i].codepoint) + "@" + std::to_string(infos[i].cluster) + " " +
                         std::to_string(positions[i].x_advance / upem) + " " + std::to_string(positions[i].y_offset) +
                         ((hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0 ? " unsafe"
                                                                                                          : ""));
    }
    hb_buffer_destroy(buffer);
    // Twice: the second time every word comes from what the thread kept.
    for (int round = 0; round < 2; ++round) {
      const ShapedText run = range_shaping(tracked, 0, text, chain, Dir::LTR, Lang::english(), std::nullopt);
      std::vector<std::string> got;
      for (const ShapedGlyph& g : run.glyphs.all()) {
        got.push_back(std::to_string(g.glyph_id) + "@" + std::to_string(g.range.start) + " " +
                      std::to_string(g.advance.get()) + " " + std::to_string(g.offset_y_units) +
                      (g.break_safe ? "" : " unsafe"));
      }
      EXPECT_EQ(got, expected);
    }
  }
  EXPECT_GT(apart, 0u);
}

TEST(ShapePlans, ThreadsShapeAlike) {
  TextStyles styles;
  styles.fonts({family("alpha"), family("beta")});
  const std::string text = "ab日 cd「」。 efg";
  const ShapedText expected = shape(styles, text);
  std::vector<std::thread> threads;
  std::vector<int> same(8, 0);
  for (std::size_t t = 0; t < same.size(); ++t) {
    threads.emplace_back([&, t] {
      int ok = 1;
      for (int round = 0; round < 50; ++round) {
        const ShapedText run = shape(styles, text);
        ok &= advances(run) == advances(expected) && ranges(run) == ranges(expected) ? 1 : 0;
      }
      same[t] = ok;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(same, std::vector<int>(8, 1));
}

}  // namespace shaping_test
}  // namespace selvo::layout::inline_

