// Measuring, cutting, hyphenating and building shaped runs.

#include "selvo/layout/inline/text_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "selvo/layout/inline/shaping.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::inline_ {
namespace text_run_test {

using namespace testing;  // NOLINT: the fixtures of this folder

// Shapes a text against the world a test passes in, with the language fixed to English. The offset
// is where the text begins in its paragraph, and glyph ranges count from there: "ab cd" shaped at
// 10 covers the offsets 10 to 15.
ShapedText shape_in(const World& world_ref, const StyleChain& chain, std::string_view text, std::size_t offset = 0,
                    Dir dir = Dir::LTR) {
  const Tracked<World> world(world_ref);
  return range_shaping(world, offset, text, chain, dir, Lang::english(), std::nullopt);
}

// Same as shape_in but on the shared test world, for tests that need no faces beyond the common
// ones. Tests that build their own FontWorld have to call shape_in, or the families they name
// would be looked up in the wrong book.
ShapedText shape(const StyleChain& chain, std::string_view text, std::size_t offset = 0, Dir dir = Dir::LTR) {
  return shape_in(test_world(), chain, text, offset, dir);
}

// Collects the text items in frame order and skips items of other kinds, so an index here need not
// be an index into frame.items(). The pointers lead into payloads the frame holds, so the frame
// has to outlive the result.
std::vector<const TextItem*> items_of(const Frame& frame) {
  std::vector<const TextItem*> out;
  for (const auto& [pos, item] : frame.items()) {
    const auto* ref = get_if<library::TextItemRef>(&item.v);
    if (ref == nullptr) continue;
    // The cast is unchecked: it relies on each text reference in a built frame carrying a
    // TextItemPayload.
    out.push_back(&static_cast<const TextItemPayload&>(*ref->text).item());
  }
  return out;
}

TEST(SafeSplit, Table) {
  TextStyles styles;
  styles.fonts({family("alpha"), family("hebr")});
  const std::string text = "ab cd";
  // Shaped at offset 10 to tell text offsets from glyph indices: asking for 13 must answer 13 - 10
  // = 3, and the end, 15, answers 5.
  const ShapedText ltr = shape(styles.chain(), text, 10);
  const std::string hebrew = "\u05D0\u05D1\u05D2";
  // Three letters of two bytes each, with glyphs in visual order. Offset 0 therefore lies after
  // the last glyph, index 3, and offset 6 before the first, index 0. Offset 2 has one letter
  // before it in the text, which is the last glyph, so the cut falls at index 2.
  const ShapedText rtl = shape(styles.chain(), hebrew, 0, Dir::RTL);
  const struct {
    std::string_view name;
    const ShapedText* run;
    std::size_t offset;
    std::optional<std::size_t> expected;
  } cases[] = {
      {"start of a left-to-right run", &ltr, 10, 0},
      {"end of a left-to-right run", &ltr, 15, 5},
      {"inside", &ltr, 13, 3},
      {"start of a right-to-left run", &rtl, 0, 3},
      {"end of a right-to-left run", &rtl, 6, 0},
      {"inside a right-to-left run", &rtl, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_safe_glyph_split(*c.run, c.offset), c.expected);
  }
}

TEST(Reshape, BorrowsAtSafeCutsAndShapesOtherwise) {
  TextStyles styles;
  styles.fonts({family("alpha")});
  const Tracked<World> world(test_world());
  const std::string text = "ab cd";
  const ShapedText run = shape(styles.chain(), text);
  // Bytes 1 to 4 are "b c". Both ends are safe cuts, so the glyphs come from the run instead of a
  // new shaping. The piece keeps its place in the paragraph through text_offset.
  const ShapedText piece = reshape(run, world, 1, 4);
  EXPECT_TRUE(piece.glyphs.is_borrowed());
  EXPECT_EQ(piece.text, "b c");
  EXPECT_EQ(piece.text_offset, 1u);
  EXPECT_EQ(characters(piece), U"b c");
  // A range whose end lies before its start is a caller's mistake and throws; it is not taken as
  // an empty piece.
  EXPECT_THROW((void)reshape(run, world, 4, 1), utils::InternalError);
}

TEST(Reshape, WholeRightToLeftRunBorrowsEverything) {
  TextStyles styles;
  styles.fonts({family("hebr")});
  const Tracked<World> world(test_world());
  const std::string hebrew = "\u05D0\u05D1\u05D2";
  const ShapedText run = shape(styles.chain(), hebrew, 0, Dir::RTL);
  // The text's start maps to glyph index 3 and its end to 0, so the two cuts have to be put in
  // order before they can serve as a glyph range.
  const ShapedText whole = reshape(run, world, 0, hebrew.size());
  EXPECT_TRUE(whole.glyphs.is_borrowed());
  EXPECT_EQ(whole.glyphs.size(), 3u);
  // Dropping the first letter's two bytes removes the last glyph. The two left stay in visual
  // order, so the third letter comes before the second.
  const ShapedText tail = reshape(run, world, 2, hebrew.size());
  EXPECT_EQ(characters(tail), U"\u05D2\u05D1");
  EXPECT_THROW((void)reshape(run, world, 1, 4), utils::InternalError);  // inside a character
}

TEST(Reshape, InsideAnArabicJoiningSequenceShapesAgain) {
  // Joining forms come from the font's own shaping rules, so this test reads a real Arabic font
  // from disk.
  const FontWorld world_ref({read_file(PILVAR_FONT_NOTOSANSARABIC_REGULAR_TTF)});
  const Tracked<World> world(world_ref);
  TextStyles styles;
  styles.fonts({family("noto sans arabic")});
  const std::string text = "\u0633\u0644\u0627\u0645";  // four joining letters
  const ShapedText run = shape_in(world_ref, styles.chain(), text, 0, Dir::RTL);
  // Stops the test here if shaping produced nothing, since back() is called on the glyphs further
  // down.
  ASSERT_FALSE(run.glyphs.kept().empty());
  // Offset 2 is a character boundary, but the letters on either side are joined and their shapes
  // depend on each other, so there is no glyph index to cut at. That is why reshape has to shape
  // the piece anew.
  EXPECT_EQ(find_safe_glyph_split(run, 2), std::nullopt);
  const ShapedText piece = reshape(run, world, 0, 2);
  EXPECT_FALSE(piece.glyphs.is_borrowed());
  ASSERT_EQ(piece.glyphs.size(), 1u);
  // The lone letter takes its isolated form, not the joined one of the run.
  const ShapedGlyph& joined = run.glyphs.all().back();
  // In visual order the first letter of the text is the last glyph. The range confirms that the
  // glyph compared below belongs to the same letter as the piece.
  EXPECT_EQ(joined.range.start, 0u);
  EXPECT_NE(piece.glyphs.all()[0].glyph_id, joined.glyph_id);
}

TEST(Hyphen, FamiliesThenFallback) {
  TextStyles styles;
  // Gamma is listed first but has no hyphen, so the search must go on to the next listed family
  // before any fallback of the book comes into play.
  styles.fonts({family("gamma"), family("alpha")});
  const ShapedText run = shape(styles.chain(), "ab");
  const Tracked<World> world(test_world());
  // The third and fourth arguments give the run whose style is used and the text offset at which
  // the hyphen is placed.
  const std::optional<ShapedText> appended = hyphen(world, true, run, 2, HyphenMode::Append);
  ASSERT_TRUE(appended.has_value());
  EXPECT_EQ(appended->text, "\u00AD");
  ASSERT_EQ(appended->glyphs.size(), 1u);
  const ShapedGlyph& g = appended->glyphs.all()[0];
  EXPECT_EQ(family_of(g), "Alpha");
  EXPECT_DOUBLE_EQ(g.advance.get(), 0.3);
  // The soft hyphen takes two bytes in UTF-8, so its range from offset 2 ends at 4. The prepended
  // "-" below takes one byte, 5 to 6.
  EXPECT_EQ(g.range, GlyphRange::of(2, 4));
  EXPECT_EQ(g.character, char32_t{0x00AD});
  // A justifiable hyphen would take a share of the extra space at the line's end and move away
  // from the margin.
  EXPECT_FALSE(g.justifiable);

  const std::optional<ShapedText> prepended = hyphen(world, true, run, 5, HyphenMode::Prepend);
  ASSERT_TRUE(prepended.has_value());
  EXPECT_EQ(prepended->text, "-");
  EXPECT_EQ(prepended->glyphs.all()[0].range, GlyphRange::of(5, 6));

  // Only a face without "-": the book's fallback supplies it, or nothing.
  TextStyles gamma_only;
  gamma_only.fonts({family("gamma")});
  const ShapedText bare = shape(gamma_only.chain(), "ab");
  const std::optional<ShapedText> fallback = hyphen(world, true, bare, 2, HyphenMode::Append);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(family_of(fallback->glyphs.all()[0]), "Alpha");
  gamma_only.fallback(false);
  const ShapedText strict = shape(gamma_only.chain(), "ab");
  // With neither a listed family nor the fallback to supply the glyph, the result is empty, not a
  // hyphen drawn with a missing-glyph box. Callers must be ready for that.
  EXPECT_FALSE(hyphen(world, false, strict, 2, HyphenMode::Append).has_value());
}

// A face of CJK characters only, taller and deeper than the test faces.
std::vector<std::uint8_t> tall_face() {
  using selvo::library::testing::os2_table;
  FontBuilder builder = face_builder(u"Tall", 1000, uniform(U"\u65E5\u672C", 1000));
  // The cast stores -300 as an unsigned 16-bit value, 65236, which has the same bits as the signed
  // number.
  builder.table("OS/2", os2_table(96, {{0, 4}, {4, 400}, {6, 5}, {12, 600}, {16, 200}, {20, 600}, {24, 500},
                                       {68, 900}, {70, static_cast<std::uint16_t>(-300)}, {86, 450}, {88, 800}}));
  return builder.build();
}

// A run reaches as far up and down as the farthest of its glyphs, by the
// metrics of each glyph's own font, with or without the glyphs' outlines
// (which the test faces lack) on the other side.
TEST(Measure, RunsReachAsFarAsTheirFarthestGlyph) {
  using library::BottomEdgeMetric;
  using library::TopEdgeMetric;
  const struct {
    const char* name;
    library::TopEdge top;
    library::BottomEdge bottom;
  } cases[] = {
      {"cap height and baseline", TopEdgeMetric::CapHeight, BottomEdgeMetric::Baseline},
      {"ascender and descender", TopEdgeMetric::Ascender, BottomEdgeMetric::Descender},
      {"outline above, descender below", TopEdgeMetric::Bounds, BottomEdgeMetric::Descender},
      {"ascender above, outline below", TopEdgeMetric::Ascender, BottomEdgeMetric::Bounds},
  };
  const FontWorld faces({alpha_face(), tall_face()});
  const Tracked<World> world(faces);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyles styles;
    styles.fonts({family("alpha"), family("tall")}).size_pt(10).edges(c.top, c.bottom);
    // Glyphs of two faces, each face's glyphs on both sides of the other's.
    const ShapedText run = shape_in(faces, styles.chain(), "a.\u65E5\u65E5a.\u65E5");
    // The text has seven characters, so fewer glyphs would mean that some were lost in shaping and
    // the loop would not cover both faces.
    const std::size_t n = run.glyphs.all().size();
    ASSERT_GE(n, 7u);
    std::pair<Abs, Abs> farthest;
    std::vector<std::pair<Abs, Abs>> each;
    for (std::size_t i = 0; i < n; ++i) {
      ShapedText one = run;
      // Narrows a copy to a single glyph, so that measure answers for that glyph alone while the
      // run itself keeps all of them.
      one.glyphs.set_kept(i, i + 1);
      each.push_back(measure(one, world));
      farthest.first = std::max(farthest.first, each.back().first);
      farthest.second = std::max(farthest.second, each.back().second);
    }
    // The glyphs reach apart, or the case would catch nothing.
    ASSERT_TRUE(std::any_of(each.begin(), each.end(), [&](const auto& e) { return e != each.front(); }));
    // The comparison is exact: the run's extent must be one of the single extents, picked by a
    // maximum, with no arithmetic in between that could round.
    EXPECT_EQ(measure(run, world), farthest);
  }
}

TEST(Measure, EmptyAndTrimmedRuns) {
  TextStyles styles;
  styles.fonts({family("alpha")}).size_pt(10);
  const Tracked<World> world(test_world());
  // A run without text has no glyph to measure, so its height comes from the style's font: 0.7 em
  // at 10pt is 7pt. An empty line thus keeps its height.
  const ShapedText empty = shape(styles.chain(), "");
  const auto [top, bottom] = measure(empty, world);
  EXPECT_NEAR(top.to_pt(), 7.0, 1e-9);  // cap height 0.7
  EXPECT_NEAR(bottom.to_pt(), 0.0, 1e-9);

  ShapedText trimmed = shape(styles.chain(), "ab");
  // Keeps none of the two glyphs. Unlike the run without text, this one measures zero on both
  // sides.
  trimmed.glyphs.set_kept(1, 1);
  EXPECT_EQ(measure(trimmed, world), (std::pair<Abs, Abs>{}));
  const SpanMap spans;
  const Frame frame = build(trimmed, world, spans, 0.0, Abs::zero());
  const auto items = items_of(frame);
  ASSERT_EQ(items.size(), 1u);
  // Trimmed glyphs stay in the item with an advance of zero, so the text remains whole while the
  // frame has no width.
  ASSERT_EQ(items[0]->glyphs.size(), 2u);
  EXPECT_EQ(items[0]->glyphs[0].x_advance, Em(0));
  EXPECT_EQ(frame.width(), Abs::zero());
}

struct JustifyCase {
  std::string_view name;
  // Positive values use up the space's stretch and negative ones its shrink: 0.5 adds half of
  // 0.125 em, so the space goes from 0.25 to 0.3125 em.
  double ratio;
  // Added in full to a justifiable glyph, independently of the ratio: 3pt at size 10pt is 0.3 em,
  // which takes the space from 0.25 to 0.55 em.
  double extra_pt;
  double space_advance;  // em, after justification
  double frame_pt;
};

TEST(Build, Justification) {
  // "a b" at 10pt: 0.5 + 0.25 + 0.5 em; the space may stretch by 0.125 em
  // and shrink by a third of its advance.
  const JustifyCase cases[] = {
      {"natural", 0.0, 0.0, 0.25, 12.5},
      {"half the stretch", 0.5, 0.0, 0.3125, 13.125},
      {"full shrink", -1.0, 0.0, 0.25 - 0.25 / 3, 12.5 - 2.5 / 3},
      {"extra space on justifiable glyphs", 0.0, 3.0, 0.55, 15.5},
  };
  TextStyles styles;
  styles.fonts({family("alpha")}).size_pt(10);
  const Tracked<World> world(test_world());
  const ShapedText run = shape(styles.chain(), "a b");
  for (const JustifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame frame = build(run, world, SpanMap{}, c.ratio, Abs::pt(c.extra_pt));
    const auto items = items_of(frame);
    ASSERT_EQ(items.size(), 1u);
    // Glyph 1 is the space. It alone may change; the letter checked next keeps its 0.5 em in every
    // case.
    EXPECT_NEAR(items[0]->glyphs[1].x_advance.get(), c.space_advance, 1e-9);
    EXPECT_NEAR(items[0]->glyphs[0].x_advance.get(), 0.5, 1e-9);
    EXPECT_NEAR(frame.width().to_pt(), c.frame_pt, 1e-9);
    // The frame and the item compute their widths separately and must agree, or whatever follows
    // the item would be misplaced.
    EXPECT_NEAR(items[0]->width().to_pt(), c.frame_pt, 1e-9);
  }
}

TEST(Build, ItemsPerFontAndSize) {
  TextStyles styles;
  styles.fonts({family("alpha"), family("beta")}).size_pt(10);
  const Tracked<World> world(test_world());
  // Starting at 4, "a" and "b" take bytes 4 and 5, the three-byte character 6 to 8 and "c" byte 9.
  // Alpha lacks the middle character, so the run falls into three items.
  const ShapedText run = shape(styles.chain(), "ab日c", 4);
  SpanMap spans;
  // Each entry gives the offset at which its span ends, so the spans meet at 6 and the second
  // reaches past the text.
  spans.entries = {{6, syntax::Span::from_raw(7)}, {100, syntax::Span::from_raw(9)}};
  const Frame frame = build(run, world, spans, 0.0, Abs::zero());
  ASSERT_EQ(frame.item_count(), 3u);
  const auto items = items_of(frame);
  EXPECT_EQ(items[0]->text, "ab");
  EXPECT_EQ(items[1]->text, "日");
  EXPECT_EQ(items[2]->text, "c");
  // Ranges in an item count from the item's own text: the character at 6 in the paragraph becomes
  // 0 to 3 here.
  EXPECT_EQ(items[1]->glyphs[0].range, (library::GlyphRange{0, 3}));
  // Offsets 4 and 5 lie in the first span, 6 onwards in the second.
  EXPECT_EQ(items[0]->glyphs[1].span, syntax::Span::from_raw(7));
  // Counted from the start of the span, which is 0 for the first and 6 for the second; the
  // character at 6 thus has span offset 0.
  EXPECT_EQ(items[0]->glyphs[1].span_offset, 5u);
  EXPECT_EQ(items[1]->glyphs[0].span, syntax::Span::from_raw(9));
  EXPECT_EQ(items[1]->glyphs[0].span_offset, 0u);
  EXPECT_EQ(frame.items()[1].first.x.to_pt(), 10.0);
  EXPECT_EQ(frame.items()[2].first.x.to_pt(), 20.0);
  // Each item starts where the one before it ends, to the bit.
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_EQ(frame.items()[i].first.x.to_raw(), (frame.items()[i - 1].first.x + items[i - 1]->width()).to_raw());
  }
  EXPECT_NEAR(frame.height().to_pt(), 7.0, 1e-9);
  EXPECT_NEAR(frame.baseline().to_pt(), 7.0, 1e-9);
}

TEST(Build, LongLinesKeepExactGlyphMapping) {
  TextStyles styles;
  styles.fonts({family("alpha")});
  const Tracked<World> world(test_world());
  // More glyphs than 16 bits can count. Were a range or span offset cut to 16 bits, 69999 would
  // turn into 4463 and the last glyph would point at the wrong text.
  const std::string text(70000, 'a');
  const ShapedText run = shape(styles.chain(), text);
  SpanMap spans;
  spans.entries = {{text.size(), syntax::Span::from_raw(3)}};
  const Frame frame = build(run, world, spans, 0.0, Abs::zero());
  const auto items = items_of(frame);
  ASSERT_EQ(items.size(), 1u);
  const library::Glyph& last = items[0]->glyphs.back();
  EXPECT_EQ(last.range, (library::GlyphRange{69999, 70000}));
  EXPECT_EQ(last.span_offset, 69999u);
  EXPECT_EQ(items[0]->text_of(last), "a");
}

// The payload of each text item in the frame.
std::vector<const library::ItemPayload*> payloads_of(const Frame& frame) {
  // These pointers serve to compare identity. Frames being compared must be alive together, since
  // a freed payload's address could be used again for another one.
  std::vector<const library::ItemPayload*> out;
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* ref = get_if<library::TextItemRef>(&item.v)) out.push_back(ref->text.get());
  }
  return out;
}

// Short items equal in every field (glyph spans included) made one after
// the other share one payload; longer ones, and items that differ in
// anything, get their own.
TEST(Build, ShortItemsOfEqualValueShareOnePayload) {
  TextStyles styles;
  styles.fonts({family("alpha")}).size_pt(10);
  const Tracked<World> world(test_world());
  const ShapedText run = shape(styles.chain(), "a b");
  SpanMap spans;
  spans.entries = {{3, syntax::Span::from_raw(7)}};
  const Frame first = build(run, world, spans, 0.0, Abs::zero());
  const Frame again = build(run, world, spans, 0.0, Abs::zero());
  ASSERT_EQ(payloads_of(first).size(), 1u);
  EXPECT_EQ(payloads_of(first), payloads_of(again));

  SpanMap elsewhere;
  elsewhere.entries = {{3, syntax::Span::from_raw(9)}};
  const Frame moved = build(run, world, elsewhere, 0.0, Abs::zero());
  EXPECT_NE(payloads_of(moved), payloads_of(first));
  // One extra point widens the space's advance, so text, font and size agree and only a glyph
  // differs.
  const Frame justified = build(run, world, spans, 0.0, Abs::pt(1));
  EXPECT_NE(payloads_of(justified), payloads_of(first));
  TextStyles larger;
  larger.fonts({family("alpha")}).size_pt(12);
  const Frame resized = build(shape(larger.chain(), "a b"), world, spans, 0.0, Abs::zero());
  EXPECT_NE(payloads_of(resized), payloads_of(first));

  // One glyph over the limit for sharing, so two equal builds must yield two payloads.
  const std::string text(kMaxSharedGlyphs + 1, 'a');
  const ShapedText long_run = shape(styles.chain(), text);
  EXPECT_NE(payloads_of(build(long_run, world, spans, 0.0, Abs::zero())),
            payloads_of(build(long_run, world, spans, 0.0, Abs::zero())));

  // Once the kept items are let go, an equal item gets a payload of its
  // own, with the same value.
  const TextItem copy = *items_of(first)[0];
  // The payload of the first frame is still found by value, although other items were made since.
  EXPECT_EQ(share_text_item(copy).get(), payloads_of(first)[0]);
  forget_shared_text_items();
  const std::shared_ptr<const TextItemPayload> fresh = share_text_item(copy);
  // The first frame still holds its payload, so the new one can't have landed at the same address
  // by chance.
  EXPECT_NE(fresh.get(), payloads_of(first)[0]);
  EXPECT_EQ(fresh->item(), copy);
}

// Items of the same text, size and glyphs that differ in another field (the
// font, a paint, the language or region) take no payload of one another,
// made in either order.
TEST(Build, ItemsThatDifferInOneFieldKeepTheirOwnPayloads) {
  // A difference enters either through the style, before shaping, or through the finished run,
  // after it. The second way is for fields the text style doesn't set.
  struct Case {
    const char* name;
    std::function<void(TextStyles&)> style;
    std::function<void(ShapedText&)> run = [](ShapedText&) {};
  };
  const std::vector<Case> cases{
      {"font", [](TextStyles& s) { s.fonts({family("gamma")}); }},
      {"fill", [](TextStyles& s) { s.fill(library::Paint(library::colors::kRed)); }},
      {"stroke", [](TextStyles& s) { s.stroke(library::Stroke<library::Length>{}); }},
      // A run's language and region are its paragraph's.
      {"language", [](TextStyles&) {}, [](ShapedText& run) { run.lang = *Lang::from_code("de"); }},
      {"region", [](TextStyles&) {}, [](ShapedText& run) { run.region = Region::from_code("GB"); }},
  };
  const Tracked<World> world(test_world());
  SpanMap spans;
  spans.entries = {{2, syntax::Span::from_raw(7)}};
  for (const Case& c : cases) {
    TextStyles plain;
    plain.fonts({family("alpha")}).size_pt(10);
    TextStyles other;
    other.fonts({family("alpha")}).size_pt(10);
    c.style(other);
    const ShapedText plain_run = shape(plain.chain(), "ab");
    ShapedText other_run = shape(other.chain(), "ab");
    c.run(other_run);
    // Both orders are tried because a comparison that overlooks a field would hand the first
    // item's payload to the second, whichever came first.
    for (const bool plain_first : {true, false}) {
      // Without this, items left from the previous round could be found and hide which of the two
      // builds made the payload.
      forget_shared_text_items();
      const Frame first = build(plain_first ? plain_run : other_run, world, spans, 0.0, Abs::zero());
      const Frame second = build(plain_first ? other_run : plain_run, world, spans, 0.0, Abs::zero());
      ASSERT_EQ(items_of(first).size(), 1u) << c.name;
      ASSERT_EQ(items_of(second).size(), 1u) << c.name;
      EXPECT_NE(payloads_of(first), payloads_of(second)) << c.name;
      // Checks the values too, so that the payloads are known to differ because the field reached
      // the item.
      EXPECT_NE(*items_of(first)[0], *items_of(second)[0]) << c.name;
      // The same item again finds the one made last.
      const Frame again = build(plain_first ? other_run : plain_run, world, spans, 0.0, Abs::zero());
      EXPECT_EQ(payloads_of(again), payloads_of(second)) << c.name;
    }
  }
}

}  // namespace text_run_test
}  // namespace selvo::layout::inline_
