// The justification room of glyphs and the table of spacings a glyph list
// keeps it in, the CJK punctuation classes, glyph windows and the
// justifiable count of a line.

#include "selvo/layout/inline/shaped.hpp"

#include <gtest/gtest.h>
#include <unicode/uscript.h>

#include <cstdint>
#include <ios>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.hpp"
#include "selvo/layout/inline/shaping.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::inline_ {
namespace shaped_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using Convention = CjkPunctuationConvention;
using Spacing = JustificationLimits::Limits<library::Rel>;
using Tracking = JustificationLimits::Limits<library::Length>;

// The font comes from the first glyph of a one-letter run, shaped on the first call only. The
// lambda returns it by value, so the instance does not refer into the run, styles or world that
// end with the lambda, and the returned reference stays good for every later call.
const FontInstance& any_font() {
  static const FontInstance font = [] {
    const Tracked<World> world(test_world());
    TextStyles styles;
    styles.fonts({family("alpha")});
    return range_shaping(world, 0, "a", styles.chain(), Dir::LTR, Lang::english(), std::nullopt)
        .glyphs.all()[0]
        .font();
  }();
  return font;
}

// Builds a glyph by hand at 10pt, with the advance in ems. The range is one unit long whatever the
// character, so callers that put several glyphs in a list pass their own start. The justifiable
// flag is not set here; justifiable() below does that.
ShapedGlyph glyph(char32_t c, double advance, std::size_t start = 0) {
  ShapedGlyph out{any_font(), Abs::pt(10)};
  out.character = c;
  out.advance = Em(advance);
  out.script = script_of(c);
  out.range = GlyphRange::of(start, start + 1);
  return out;
}

// The expected room reads left stretch, right stretch, left shrink, right shrink, all in ems.
struct RoomCase {
  std::string_view name;
  char32_t c;
  double advance;
  Convention convention;
  JustificationLimits limits;
  bool cluster_end;
  GlyphAdjustability expected;
};

TEST(Adjustability, Table) {
  const JustificationLimits none;
  JustificationLimits tracking;
  // One limit is in ems and the other in points, so the result depends on the font size: at 10pt,
  // 0.5pt becomes 0.05em of stretch, and the lower limit of -0.02em becomes 0.02em of shrink.
  tracking.tracking = Tracking{library::Length::from_em(Em(-0.02)), library::Length::from_abs(Abs::pt(0.5))};
  JustificationLimits squeeze;
  // Spaces may go from nothing up to their own width. A 0.25em space therefore gets no stretch,
  // and its shrink stops at three quarters, 0.1875em, rather than the full 0.25em.
  squeeze.spacing = Spacing{library::Rel::from_ratio(library::Ratio(0.0)), library::Rel::from_ratio(library::Ratio(1.0))};
  // Full-width marks give up half an em on their blank side, or a quarter on each side when
  // centred. With the default limits a space stretches by half its width and shrinks by a third:
  // 0.125em and 0.25 / 3 em for a space of 0.25em.
  const RoomCase cases[] = {
      {"full-width closing quote in Japanese", 0x201D, 1.0, Convention::Japanese, none, true,
       {Em(0), Em(0), Em(0), Em(0.5)}},
      {"ideographic stop, mainland", 0x3002, 1.0, Convention::Mainland, none, true, {Em(0), Em(0), Em(0), Em(0.5)}},
      {"ideographic stop, traditional: centred", 0x3002, 1.0, Convention::Traditional, none, true,
       {Em(0), Em(0), Em(0.25), Em(0.25)}},
      {"opening bracket", 0x300C, 1.0, Convention::Japanese, none, true, {Em(0), Em(0), Em(0.5), Em(0)}},
      {"middle dot", 0x30FB, 1.0, Convention::Japanese, none, true, {Em(0), Em(0), Em(0.25), Em(0.25)}},
      {"full-width exclamation under the Japanese rules takes tracking room", 0xFF01, 1.0, Convention::Japanese,
       tracking, true, {Em(0), Em(0.05), Em(0), Em(0.02)}},
      {"space with the default limits", U' ', 0.25, Convention::Mainland, none, true,
       {Em(0), Em(0.125), Em(0), Em(0.25 / 3)}},
      {"space that may shrink to nothing keeps a quarter", U' ', 0.25, Convention::Mainland, squeeze, false,
       {Em(0), Em(0), Em(0), Em(0.1875)}},
      {"letter inside a cluster", U'a', 0.5, Convention::Mainland, tracking, false, {}},
      {"letter ending a cluster", U'a', 0.5, Convention::Mainland, tracking, true, {Em(0), Em(0.05), Em(0), Em(0.02)}},
      {"accented letter ending a cluster", 0x00E9, 0.5, Convention::Mainland, tracking, true,
       {Em(0), Em(0.05), Em(0), Em(0.02)}},
      {"Latin middle dot: centred", 0x00B7, 1.0, Convention::Mainland, none, true, {Em(0), Em(0), Em(0.25), Em(0.25)}},
      {"no-break space", 0x00A0, 0.25, Convention::Mainland, none, true, {Em(0), Em(0.125), Em(0), Em(0.25 / 3)}},
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The size passed here matches the 10pt of glyph(); it is what turns the absolute tracking
    // limit into ems.
    const GlyphAdjustability got = glyph(c.c, c.advance).base_adjustability(c.convention, c.limits, c.cluster_end,
                                                                           Abs::pt(10));
    // Values such as 0.25 / 3 have no exact binary form, hence a tolerance instead of equality.
    EXPECT_NEAR(got.left_stretch.get(), c.expected.left_stretch.get(), 1e-12);
    EXPECT_NEAR(got.right_stretch.get(), c.expected.right_stretch.get(), 1e-12);
    EXPECT_NEAR(got.left_shrink.get(), c.expected.left_shrink.get(), 1e-12);
    EXPECT_NEAR(got.right_shrink.get(), c.expected.right_shrink.get(), 1e-12);
  }
}

// Scripts as the Unicode services tell them, ASCII (read from a table of
// its own) and beyond.
TEST(ScriptOf, AsTheUnicodeServicesTellIt) {
  std::vector<char32_t> characters;
  // Going on to 0xFF crosses the end of ASCII at 0x7F, so both ways of looking up a script are met
  // on either side of the edge.
  for (char32_t c = 0; c < 0x100; ++c) characters.push_back(c);
  // A few scripts further up, a character beyond the 16-bit range, and the highest code point
  // there is.
  for (const char32_t c : {char32_t{0x0410}, char32_t{0x05D0}, char32_t{0x0627}, char32_t{0x3042}, char32_t{0x4E00},
                           char32_t{0x1F600}, char32_t{0x10FFFF}}) {
    characters.push_back(c);
  }
  for (const char32_t c : characters) {
    // ICU calls do nothing when handed a status that already holds a failure, so it starts afresh
    // for each character.
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode expected = uscript_getScript(static_cast<UChar32>(c), &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // The cast holds only while Script numbers its values as ICU does. The character is printed as
    // an integer because C++20 streams refuse char32_t.
    EXPECT_EQ(script_of(c), static_cast<Script>(expected)) << std::hex << static_cast<std::uint32_t>(c);
  }
}

// Only the space is justifiable at creation among ASCII and the Latin
// letters; the ideographs and the middle dots are too.
TEST(Justifiable, AtCreationByCharacter) {
  const struct {
    char32_t c;
    bool justifiable;
  } cases[] = {{U' ', true}, {U'a', false}, {U'.', false}, {0x00A0, true},  {0x00B7, true},
               {0x00E9, false}, {0x3000, true}, {0x4E00, true}, {0x30FC, true}, {0x3002, true}};
  for (const auto& c : cases) {
    // Every character gets a full em, so the width cannot be what rules out the letters and the
    // full stop.
    EXPECT_EQ(glyph(c.c, 1.0).initially_justifiable(), c.justifiable) << std::hex << static_cast<std::uint32_t>(c.c);
  }
}

// Latin and CJK text share the code points of the curly quotes, so only the advance tells them
// apart: one em counts as CJK punctuation, 0.4em as a Latin mark.
TEST(Adjustability, QuotationMarksCountOnlyAtFullWidth) {
  EXPECT_TRUE(glyph(0x201D, 1.0).is_cjk_punctuation({}));
  EXPECT_TRUE(glyph(0x201D, 1.0).initially_justifiable());
  EXPECT_FALSE(glyph(0x201D, 0.4).is_cjk_punctuation({}));
  EXPECT_FALSE(glyph(0x201D, 0.4).initially_justifiable());
  EXPECT_TRUE(cjk_punct_ink_right(0x201C, Em(1.0)));
  EXPECT_FALSE(cjk_punct_ink_right(0x201C, Em(0.4)));
}

// The full-width exclamation mark has its ink on the left under the mainland convention but falls
// in none of the three classes under the Japanese one. That is why its row in the table above gets
// tracking room and no half em of shrink.
TEST(Adjustability, ExclamationClassesByConvention) {
  EXPECT_TRUE(cjk_punct_ink_left(0xFF01, Convention::Mainland, Em(1.0), Em(0)));
  EXPECT_FALSE(cjk_punct_ink_left(0xFF01, Convention::Japanese, Em(1.0), Em(0)));
  EXPECT_FALSE(cjk_punct_ink_right(0xFF01, Em(1.0)));
  EXPECT_FALSE(cjk_punct_centered(0xFF01, Convention::Japanese));
  // The region chooses between the Chinese conventions, with mainland when none is given. Japanese
  // keeps its own convention even with a region that would matter for Chinese.
  EXPECT_EQ(punctuation_convention(*Lang::from_code("zh"), Region::from_code("HK")), Convention::Traditional);
  EXPECT_EQ(punctuation_convention(*Lang::from_code("zh"), std::nullopt), Convention::Mainland);
  EXPECT_EQ(punctuation_convention(*Lang::from_code("ja"), Region::from_code("TW")), Convention::Japanese);
}

ShapedText run_of(std::vector<ShapedGlyph> glyphs) {
  ShapedText run;
  run.glyphs = GlyphWindow(std::move(glyphs));
  return run;
}

// Sets the flag from the character and the advance, so both must be in place before
// initially_justifiable() is asked.
ShapedGlyph justifiable(char32_t c, double advance) {
  ShapedGlyph out = glyph(c, advance);
  out.justifiable = out.initially_justifiable();
  return out;
}

// The Han run holds three justifiable glyphs: the space and two ideographs. When the last
// ideograph ends the line it is not counted, leaving 2; a frame after it brings it back, giving 3.
// With the Latin run behind it, its three and the one Latin space make 4, and the final letter
// takes nothing off.
TEST(JustifiableCount, LineEnds) {
  ShapedText han = run_of({justifiable(U' ', 0.25), justifiable(0x65E5, 1.0), justifiable(0x672C, 1.0)});
  ShapedText latin = run_of({justifiable(U'a', 0.5), justifiable(U' ', 0.25), justifiable(U'b', 0.5)});
  // The items point at the runs rather than holding them, so the trimming of the Han run further
  // down must wait until these cases have been checked.
  const struct {
    std::string_view name;
    std::vector<ItemGlyphs> items;
    std::size_t expected;
  } cases[] = {
      {"ends on a Han character", {{ItemRole::Text, &han}}, 2},
      {"ends on an inline frame", {{ItemRole::Text, &han}, {ItemRole::Other, nullptr}}, 3},
      {"a trailing tag is passed over", {{ItemRole::Text, &han}, {ItemRole::Tag, nullptr}}, 2},
      {"ends on a Latin letter", {{ItemRole::Text, &han}, {ItemRole::Text, &latin}}, 4},
      {"empty line", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_justifiable_count(c.items), c.expected);
  }
  // Trimmed glyphs do not count.
  han.glyphs.set_kept(0, 1);
  const ItemGlyphs trimmed[] = {{ItemRole::Text, &han}};
  // Only the leading space is kept. It counts although it now ends the line, unlike an ideograph
  // in that place.
  EXPECT_EQ(line_justifiable_count(trimmed), 1u);
}

TEST(GlyphWindow, BorrowedSlicesCopyOnFirstChange) {
  ShapedText whole = run_of({glyph(U'a', 0.5, 0), glyph(U'b', 0.5, 1), glyph(U'c', 0.5, 2)});
  // The bounds are half-open: 1 to 3 takes b and c.
  GlyphWindow piece = whole.glyphs.borrow(1, 3);
  EXPECT_TRUE(piece.is_borrowed());
  ASSERT_EQ(piece.kept().size(), 2u);
  EXPECT_EQ(piece.kept()[0].character, U'b');
  // Indices count from the start of the slice, so 0 is b here, which is glyph 1 of the whole list.
  // The copy made by this call holds the new advance, and the whole list keeps 0.5.
  piece.make_mut()[0].advance = Em(2.0);
  EXPECT_FALSE(piece.is_borrowed());
  EXPECT_DOUBLE_EQ(piece.all()[0].advance.get(), 2.0);
  EXPECT_DOUBLE_EQ(whole.glyphs.all()[1].advance.get(), 0.5);
  // A copy of a run shares its list until either changes it.
  ShapedText copy = whole;
  copy.glyphs.make_mut()[0].advance = Em(3.0);
  EXPECT_DOUBLE_EQ(whole.glyphs.all()[0].advance.get(), 0.5);
  // Kept ranges must not run backwards, nor reach past the three glyphs of the list.
  EXPECT_THROW(whole.glyphs.set_kept(2, 1), utils::InternalError);
  EXPECT_THROW(whole.glyphs.set_kept(0, 4), utils::InternalError);
}

// A spacing is a horizontal offset followed by the adjustability; this one has no offset and no
// stretch.
GlyphSpacing shrink_by(double left, double right) { return {Em(0), {Em(0), Em(0), Em(left), Em(right)}}; }

TEST(GlyphSpacings, EqualSpacingsShareAnEntryAndZerosKeepTheirSign) {
  GlyphSpacings spacings;
  // The all-zero spacing is entry 0.
  EXPECT_EQ(spacings.entry_for({}), 0u);
  const std::uint32_t letter = spacings.entry_for(shrink_by(0, -0.0));
  EXPECT_NE(letter, 0u);  // -0 is not +0: justification's sums keep the sign
  const std::uint32_t space = spacings.entry_for(shrink_by(0, 0.25));
  const std::uint32_t mark = spacings.entry_for({Em(-0.25), {}});
  EXPECT_EQ(spacings.entry_for(shrink_by(0, -0.0)), letter);
  EXPECT_EQ(spacings.entry_for(shrink_by(0, 0.25)), space);
  EXPECT_EQ(spacings.entry_for({Em(-0.25), {}}), mark);
  // The zero spacing, the negative zero, the 0.25em shrink and the offset make four; the repeated
  // requests added none.
  EXPECT_EQ(spacings.size(), 4u);
}

// A list of many spacings, a glyph each.
ShapedText roomy_run(std::size_t count) {
  std::vector<ShapedGlyph> glyphs;
  GlyphSpacings spacings;
  for (std::size_t i = 0; i < count; ++i) {
    ShapedGlyph g = glyph(U'a', 0.5, i);
    // Counting from i + 1 gives even the first glyph a spacing other than zero, so no glyph falls
    // back on entry 0 and each has a value of its own: 0.01em, 0.02em and so on.
    g.spacing = spacings.entry_for(shrink_by(0, 0.01 * static_cast<double>(i + 1)));
    glyphs.push_back(std::move(g));
  }
  ShapedText run;
  // A glyph stores only the number of its entry, so the table must travel with the glyphs it was
  // filled for.
  run.glyphs = GlyphWindow(std::move(glyphs), std::move(spacings));
  return run;
}

TEST(GlyphWindow, CopiedSlicesKeepTheirGlyphsSpacings) {
  const ShapedText whole = roomy_run(8);
  const struct {
    std::string_view name;
    std::size_t from, to;
  } cases[] = {{"a slice of fewer glyphs than the list has spacings", 2, 5}, {"the whole list", 0, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphWindow piece = whole.glyphs.borrow(c.from, c.to);
    const std::span<ShapedGlyph> glyphs = piece.make_mut();
    ASSERT_EQ(glyphs.size(), c.to - c.from);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      // Compares the spacings themselves and not the entry numbers, since a copied slice is free
      // to number its entries differently.
      EXPECT_EQ(piece.spacing(glyphs[i]), whole.glyphs.spacing(whole.glyphs.all()[c.from + i])) << i;
    }
    // The copy changes its own spacings only.
    piece.set_spacing(glyphs[0], shrink_by(1, 1));
    EXPECT_EQ(piece.spacing(glyphs[0]), shrink_by(1, 1));
    EXPECT_EQ(whole.glyphs.spacing(whole.glyphs.all()[c.from]), shrink_by(0, 0.01 * static_cast<double>(c.from + 1)));
  }
}

TEST(GlyphWindow, SpacingsChangeOnlyInAChangeableList) {
  ShapedText whole = roomy_run(3);
  GlyphWindow piece = whole.glyphs.borrow(0, 2);
  ShapedGlyph outside = glyph(U'b', 0.5);
  // A borrowed list, and a glyph of no list, are not changed.
  EXPECT_THROW(piece.set_spacing(const_cast<ShapedGlyph&>(piece.all()[0]), {}), utils::InternalError);  // NOLINT
  // From here the piece has a list of its own, and the glyphs in this span belong to it, which is
  // what set_spacing() asks for.
  const std::span<ShapedGlyph> glyphs = piece.make_mut();
  EXPECT_THROW(piece.set_spacing(outside, {}), utils::InternalError);
  piece.set_spacing(glyphs[1], {Em(0.5), {}});
  EXPECT_EQ(piece.offset_x(glyphs[1]), Em(0.5));
  // Setting a spacing replaces all of it: the 0.02em of shrink this glyph came with is gone, not
  // kept beside the new offset.
  EXPECT_EQ(piece.adjust(glyphs[1]), GlyphAdjustability{});
}

// Trimming leaves only b of the first run. The tag gives no call at all, the other item gives one
// call with a null glyph, written as a bar, and c arrives with the superscript kind of its run's
// styles, written as a caret.
TEST(GlyphWalk, BreaksAndScriptKinds) {
  TextStyles super;
  super.script({true, std::nullopt, std::nullopt, ScriptKind::Super});
  ShapedText plain = run_of({glyph(U'a', 0.5), glyph(U'b', 0.5)});
  ShapedText raised = run_of({glyph(U'c', 0.5)});
  raised.styles = super.chain();
  plain.glyphs.set_kept(1, 2);
  const ItemGlyphs items[] = {{ItemRole::Text, &plain}, {ItemRole::Tag, nullptr}, {ItemRole::Other, nullptr},
                              {ItemRole::Text, &raised}};
  std::u32string seen;
  walk_item_glyphs_mut(items, [&](ShapedGlyph* g, GlyphWindow* /*list*/, std::optional<ScriptKind> kind) {
    if (g == nullptr) {
      seen += U'|';
      return;
    }
    seen += g->character;
    if (kind == ScriptKind::Super) seen += U'^';
  });
  EXPECT_EQ(seen, U"b|c^");
}

}  // namespace shaped_test
}  // namespace selvo::layout::inline_
