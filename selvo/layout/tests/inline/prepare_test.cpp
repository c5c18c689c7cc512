// Preparing collected paragraphs: bidirectional levels and runs, the item
// table and the spacing between CJK characters and Latin letters.

#include "selvo/layout/inline/prepare.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/introspection/location.hpp"

namespace selvo::layout::inline_ {
namespace prepare_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using collect::Segment;

// The length counts bytes, not characters: a Han character takes 3. Together with the bytes of the
// ready items, the lengths have to cover the paragraph's text.
collect::Segment styled(std::size_t length, const StyleChain& styles) { return collect::StyledText{length, styles}; }

collect::Segment ready(collect::Item item) { return collect::ReadyItem{std::move(item)}; }

// An item that takes up no bytes of the text, so its range in the item table is empty.
collect::Item tag() {
  return {collect::IntroTag{library::ElementTag::end(library::Location(7), 0, {})}};
}

// A frame stands for the three bytes of U+FFFC, which the text must contain at its place.
collect::Item frame() { return {collect::InlineFrame{library::Frame::soft({Abs::pt(5), Abs::pt(5)})}}; }

// Takes plain references and wraps the world for `prepare`. Callers keep the settings and the text
// in variables that live as long as the result.
PreparedParagraph prepare_in(const World& world_ref, const ParLayoutSettings& settings, std::string_view text,
                             std::vector<Segment> segments) {
  const Tracked<World> world(world_ref);
  return prepare(world, settings, text, std::move(segments), SpanMap{});
}

// The runs as (text, direction) in logical order; other items as "*".
std::vector<std::pair<std::string, Dir::Code>> runs(const PreparedParagraph& p) {
  std::vector<std::pair<std::string, Dir::Code>> out;
  for (const ItemEntry& entry : p.items) {
    if (const ShapedText* run = entry.item.text()) {
      // The text is copied into a string, so the list can be compared without relying on the
      // paragraph's storage.
      out.emplace_back(std::string(run->text), run->dir.code());
    } else {
      // The direction here is only a filler that lets other items be compared as pairs.
      out.emplace_back("*", Dir::LTR);
    }
  }
  return out;
}

// Built on first use and then shared, so the Arabic font file is read once. The Latin test face is
// there for the embedded "abc".
const FontWorld& arabic_world() {
  static const FontWorld world({alpha_face(), read_file(PILVAR_FONT_NOTOSANSARABIC_REGULAR_TTF)});
  return world;
}

TEST(Prepare, HebrewEmbeddingInLatin) {
  TextStyles styles;
  styles.fonts({family("alpha"), family("hebr")});
  ParLayoutSettings settings;
  const std::string text = "ab \u05D0\u05D1 cd";
  const PreparedParagraph p = prepare_in(test_world(), settings, text, {styled(text.size(), styles.chain())});
  using R = std::pair<std::string, Dir::Code>;
  EXPECT_EQ(runs(p), (std::vector<R>{{"ab ", Dir::LTR}, {"\u05D0\u05D1", Dir::RTL}, {" cd", Dir::LTR}}));
  ASSERT_TRUE(p.bidi.has_value());
  // Levels are stored by byte: the first Hebrew letter takes bytes 3 and 4, and both have level 1.
  // Byte 2 is the space before it and stays at the paragraph's level 0.
  EXPECT_EQ(p.bidi->levels[3], 1);
  EXPECT_EQ(p.bidi->levels[4], 1);
  EXPECT_EQ(p.bidi->levels[2], 0);
  // Byte 4 is inside a letter, yet still leads to the Hebrew run, item 1.
  EXPECT_EQ(p.index_at(4), 1u);
  // The Hebrew run's glyphs come right to left.
  const ShapedText& hebrew = *p.items[1].item.text();
  EXPECT_EQ(characters(hebrew), U"\u05D1\u05D0");
}

TEST(Prepare, ArabicParagraphWithLatinEmbedding) {
  TextStyles styles;
  styles.fonts({family("noto sans arabic"), family("alpha")});
  ParLayoutSettings settings;
  settings.dir = Dir::RTL;
  const std::string text = "\u0633\u0644\u0627\u0645 abc \u0645";
  const PreparedParagraph p = prepare_in(arabic_world(), settings, text, {styled(text.size(), styles.chain())});
  using R = std::pair<std::string, Dir::Code>;
  // The spaces on both sides of "abc" lie between opposite directions, so they take the
  // paragraph's level 1 and go with the Arabic runs. In the Hebrew test above, the same rule gives
  // them to the Latin runs.
  EXPECT_EQ(runs(p), (std::vector<R>{{"\u0633\u0644\u0627\u0645 ", Dir::RTL}, {"abc", Dir::LTR},
                                     {" \u0645", Dir::RTL}}));
  ASSERT_TRUE(p.bidi.has_value());
  ASSERT_EQ(p.bidi->paragraphs.size(), 1u);
  EXPECT_EQ(p.bidi->paragraphs[0].level, 1);
  EXPECT_EQ(p.bidi->paragraphs[0].range, (ByteRange{0, text.size()}));
}

TEST(Prepare, LeftToRightTextRaisedByNumbersAndControls) {
  // Without a right-to-left letter, an Arabic digit still stands two levels
  // up and an embedding raises what it holds: each splits the runs.
  TextStyles styles;
  styles.fonts({family("alpha")});
  ParLayoutSettings settings;
  using R = std::pair<std::string, Dir::Code>;
  struct Case {
    const char* name;
    std::string text;
    std::vector<R> runs;
  };
  // Runs split where the level changes, even if the direction does not: "a", the Arabic digit and
  // "b" have levels 0, 2 and 0, and all three read left to right. An isolate's opening and closing
  // controls keep the outer level, so the opening one stays with "a ". European digits after a
  // Latin letter count as Latin, which leaves the last case whole.
  const std::vector<Case> cases{
      {"arabic digit", "a\u0661b", {{"a", Dir::LTR}, {"\u0661", Dir::LTR}, {"b", Dir::LTR}}},
      {"embedding", "a\u202Bb\u202Cc", {{"a", Dir::LTR}, {"\u202Bb", Dir::LTR}, {"\u202Cc", Dir::LTR}}},
      {"isolate", "a \u2067b\u2069", {{"a \u2067", Dir::LTR}, {"b", Dir::LTR}, {"\u2069", Dir::LTR}}},
      {"european digits and signs", "a 1.5% -2", {{"a 1.5% -2", Dir::LTR}}},
  };
  for (const Case& c : cases) {
    const PreparedParagraph p = prepare_in(test_world(), settings, c.text, {styled(c.text.size(), styles.chain())});
    EXPECT_EQ(runs(p), c.runs) << c.name;
  }
}

TEST(Prepare, BidiAnalysisKeptOnlyWhenDirectionsMix) {
  TextStyles styles;
  styles.fonts({family("alpha")});
  const std::string text = "abc def";
  ParLayoutSettings ltr;
  EXPECT_FALSE(prepare_in(test_world(), ltr, text, {styled(text.size(), styles.chain())}).bidi.has_value());
  ParLayoutSettings rtl;
  rtl.dir = Dir::RTL;
  const PreparedParagraph p = prepare_in(test_world(), rtl, text, {styled(text.size(), styles.chain())});
  // The letters stand at level 2 over a paragraph level of 1, so the analysis is needed although
  // the text has a single direction.
  EXPECT_TRUE(p.bidi.has_value());
  // Latin in a right-to-left paragraph is shaped left to right, as one run.
  EXPECT_EQ(runs(p), (std::vector<std::pair<std::string, Dir::Code>>{{"abc def", Dir::LTR}}));
}

TEST(Prepare, ItemsAndTable) {
  TextStyles styles;
  styles.fonts({family("alpha")});
  ParLayoutSettings settings;
  // "ab" [frame] "" [tag] "c"
  const std::string text = "ab\uFFFCc";
  // The segment lengths 2, 0 and 1 plus the frame's 3 bytes make up the 6 bytes of the text.
  const PreparedParagraph p = prepare_in(
      test_world(), settings, text,
      {styled(2, styles.chain()), ready(frame()), styled(0, styles.chain()), ready(tag()), styled(1, styles.chain())});
  using R = std::pair<std::string, Dir::Code>;
  EXPECT_EQ(runs(p), (std::vector<R>{{"ab", Dir::LTR}, {"*", Dir::LTR}, {"", Dir::LTR}, {"*", Dir::LTR},
                                     {"c", Dir::LTR}}));
  EXPECT_EQ(p.items[1].range, (ByteRange{2, 5}));
  EXPECT_EQ(p.items[2].range, (ByteRange{5, 5}));
  EXPECT_EQ(p.items[3].range, (ByteRange{5, 5}));
  std::vector<std::size_t> table;
  for (std::size_t at = 0; at < text.size(); ++at) table.push_back(p.index_at(at));
  // Bytes 0 and 1 belong to "ab", 2 to 4 to the frame and 5 to "c". Items 2 and 3 are empty and
  // own no byte, so the table never leads to them.
  EXPECT_EQ(table, (std::vector<std::size_t>{0, 0, 1, 1, 1, 4}));
  // At or past the end: the first item.
  EXPECT_EQ(p.index_at(text.size()), 0u);
  EXPECT_EQ(p.index_at(text.size() + 10), 0u);
  EXPECT_EQ(p.index_at(5), 4u);
  // A line over the frame takes the empty items at its end with it.
  EXPECT_EQ(p.items_in({2, 5}), (std::pair<std::size_t, std::size_t>{1, 4}));
  EXPECT_EQ(p.items_in({0, 6}), (std::pair<std::size_t, std::size_t>{0, 5}));
}

TEST(Prepare, ExplicitScriptKeepsMixedLettersInOneRun) {
  Styles styles;
  library::text::TextElem::set_font(styles, library::FontList{{family("alpha")}});
  library::text::TextElem::set_script(styles, *library::WritingScript::from_code("latn"));
  ParLayoutSettings settings;
  const std::string text = "ab\u03B1\u03B2";
  const PreparedParagraph explicit_script = prepare_in(test_world(), settings, text, {styled(text.size(), StyleChain(styles))});
  // With the script set to Latin, the Greek letters do not start a new run. The same text without
  // it, checked below, gives two.
  EXPECT_EQ(explicit_script.items.size(), 1u);
  TextStyles plain;
  plain.fonts({family("alpha")});
  EXPECT_EQ(prepare_in(test_world(), settings, text, {styled(text.size(), plain.chain())}).items.size(), 2u);
}

struct SpacingCase {
  std::string_view name;
  std::string text;
  std::vector<std::size_t> lengths;  // of the text segments, 0 for the item between them
  std::vector<int> items;  // 0: text, 1: frame, 2: tag
  // In em, one entry for each glyph over the text runs in item order. Frames and tags add no
  // entry.
  std::vector<double> advances;
  std::vector<double> offsets;
};

TEST(Prepare, CjkLatinSpacing) {
  TextStyles styles;
  styles.fonts({family("alpha"), family("beta")});
  // The gap of 0.25 em goes to the Han glyph beside the letter. After "本" it only widens the
  // advance to 1.25, while before "日" it also shifts the glyph by 0.25, so that the space falls on
  // its left.
  const SpacingCase cases[] = {
      {"日本a", "日本a", {7}, {0}, {1.0, 1.25, 0.5}, {0, 0, 0}},
      {"a日本", "a日本", {7}, {0}, {0.5, 1.25, 1.0}, {0, 0.25, 0}},
      {"a digit after a Han character", "中3", {4}, {0}, {1.25, 0.5}, {0, 0}},
      {"a full stop does not count", "日.", {4}, {0}, {1.0, 0.25}, {0, 0}},
      {"a tag between does not prevent it", "日a", {3, 1}, {0, 2, 0}, {1.25, 0.5}, {0, 0}},
      {"a frame between does", "日\uFFFCa", {3, 1}, {0, 1, 0}, {1.0, 0.5}, {0, 0}},
  };
  for (const SpacingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Segment> segments;
    std::size_t next = 0;
    for (int kind : c.items) {
      // Only text segments use up a length. In the frame case, the 3 bytes of the placeholder
      // therefore appear in the text but not in `lengths`.
      if (kind == 0) segments.push_back(styled(c.lengths[next++], styles.chain()));
      if (kind == 1) segments.push_back(ready(frame()));
      if (kind == 2) segments.push_back(ready(tag()));
    }
    ParLayoutSettings settings;
    const PreparedParagraph p = prepare_in(test_world(), settings, c.text, std::move(segments));
    std::vector<double> advances;
    std::vector<double> offsets;
    for (const ItemEntry& entry : p.items) {
      if (const ShapedText* run = entry.item.text()) {
        for (const ShapedGlyph& glyph : run->glyphs.all()) {
          advances.push_back(glyph.advance.get());
          offsets.push_back(run->glyphs.offset_x(glyph).get());
        }
      }
    }
    EXPECT_EQ(advances, c.advances);
    EXPECT_EQ(offsets, c.offsets);
  }
}

TEST(Prepare, CjkLatinSpacingDetails) {
  TextStyles styles;
  styles.fonts({family("alpha"), family("beta")});
  ParLayoutSettings settings;
  const std::string text = "a日";
  const PreparedParagraph p = prepare_in(test_world(), settings, text, {styled(text.size(), styles.chain())});
  // The Latin letter and the Han character are runs of their own.
  ASSERT_EQ(p.items.size(), 2u);
  EXPECT_TRUE(p.items[0].item.text()->glyphs.all()[0].justifiable);
  const GlyphWindow& han = p.items[1].item.text()->glyphs;
  // Half of the 0.25 em gap may be taken back when a line is shrunk, and on the left, where the
  // gap was added.
  EXPECT_DOUBLE_EQ(han.adjust(han.all()[0]).left_shrink.get(), 0.125);

  // Switched off, or across a superscript: nothing.
  settings.cjk_latin_spacing = false;
  const PreparedParagraph off = prepare_in(test_world(), settings, text, {styled(text.size(), styles.chain())});
  // Back to the plain advance of 1 em, without the 0.25.
  EXPECT_DOUBLE_EQ(off.items[1].item.text()->glyphs.all()[0].advance.get(), 1.0);
  settings.cjk_latin_spacing = true;
  TextStyles super;
  super.fonts({family("alpha"), family("beta")}).script({true, std::nullopt, std::nullopt, ScriptKind::Super});
  const std::string han_then_super = "日a";
  // The same "日a" gives 1.25 in the table above when both characters share their styles. Here the
  // letter is a superscript, and the Han glyph stays at 1.
  const PreparedParagraph mixed =
      prepare_in(test_world(), settings, han_then_super, {styled(3, styles.chain()), styled(1, super.chain())});
  EXPECT_DOUBLE_EQ(mixed.items[0].item.text()->glyphs.all()[0].advance.get(), 1.0);
}

}  // namespace prepare_test
}  // namespace selvo::layout::inline_
