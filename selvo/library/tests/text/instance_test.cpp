/*
 * Checks what an instantiated font reports: vertical metrics, math constants, variation
 * coordinates, text edges, advances and glyph boxes. text_face builds a small face with round
 * numbers, so each expected value is a table entry divided by 1000, a fallback or a simple
 * derivation from either. Tests swap or drop single tables to reach the fallbacks, while others
 * load real font files and compare results with HarfBuzz or inspect actual glyphs. The usual path
 * is builder or file to Font, then plain or instantiate to FontInstance.
 */
#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font_builder.hpp"
#include "selvo/library/text/instance.hpp"

namespace selvo::library {
namespace instance_test {

using testing::Buf;
using testing::FontBuilder;

// A file that cannot be opened yields an empty vector, because the stream iterator is at its end
// from the start; nothing is reported here.
std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Font load(const char* path) {
  std::optional<Font> font = Font::make(Bytes(read_file(path)), 0);
  EXPECT_TRUE(font.has_value()) << path;
  return *font;
}

Font make(const FontBuilder& builder) {
  std::optional<Font> font = Font::make(Bytes(builder.build()), 0);
  EXPECT_TRUE(font.has_value());
  return *font;
}

// An empty variation list leaves each axis at its default.
FontInstance plain(const Font& font) { return FontInstance::build(font, {}); }

// A text face at 1000 units per em: x-height 500, cap height 700, subscript
// offset 150, superscript offset 350, strikeout 250/50, underline -100/50.
FontBuilder text_face(bool with_os2 = true, bool with_post = true) {
  FontBuilder builder = FontBuilder::named(u"Text");
  if (with_os2) {
    // Pairs of byte offset and value. Offsets 68 and 70 are the typographic ascender and
    // descender, 86 the x-height and 88 the cap height. Negative numbers are stored as their
    // 16-bit two's complement, hence the cast.
    builder.table("OS/2", testing::os2_table(96, {{0, 4}, {16, 150}, {24, 350}, {26, 50}, {28, 250},
                                                  {68, 800}, {70, static_cast<std::uint16_t>(-200)},
                                                  {86, 500}, {88, 700}}));
  }
  if (with_post) {
    Buf post;
    post.zeros(32);
    post.put16(8, static_cast<std::uint16_t>(-100)).put16(10, 50);
    builder.table("post", post.data());
  }
  Buf hhea;
  hhea.zeros(36);
  // These values differ from the 800 and -200 in OS/2, so a test can tell which table a metric
  // came from.
  hhea.put16(4, 900).put16(6, static_cast<std::uint16_t>(-300));
  builder.table("hhea", hhea.data());
  return builder;
}

TEST(FontMetrics, FromTables) {
  const FontMetrics& m = plain(make(text_face())).metrics();
  EXPECT_DOUBLE_EQ(m.units_per_em, 1000);
  EXPECT_DOUBLE_EQ(m.ascender.get(), 0.8);
  EXPECT_DOUBLE_EQ(m.cap_height.get(), 0.7);
  EXPECT_DOUBLE_EQ(m.x_height.get(), 0.5);
  EXPECT_DOUBLE_EQ(m.descender.get(), -0.2);
  // OS/2 stores the subscript offset as a positive distance downwards, so 150 turns into -0.15
  // here, while the superscript offset keeps its sign.
  EXPECT_DOUBLE_EQ(m.subscript->vertical_offset.get(), -0.15);
  EXPECT_DOUBLE_EQ(m.superscript->vertical_offset.get(), 0.35);
  EXPECT_EQ(m.underline, (LineMetrics{Em(-0.1), Em(0.05)}));
  // The value fits cap height plus 0.1 em, 0.7 + 0.1. That sum is not exact in binary floating
  // point, hence the tolerance. The thickness equals that of the underline.
  EXPECT_NEAR(m.overline.position.get(), 0.8, 1e-12);
  EXPECT_EQ(m.overline.thickness, Em(0.05));
  EXPECT_EQ(m.strikethrough, (LineMetrics{Em(0.25), Em(0.05)}));
}

TEST(FontMetrics, Fallbacks) {
  // Neither OS/2 nor post: the hhea values and fixed lines.
  const FontMetrics& bare = plain(make(text_face(false, false))).metrics();
  EXPECT_DOUBLE_EQ(bare.ascender.get(), 0.9);
  EXPECT_DOUBLE_EQ(bare.descender.get(), -0.3);
  EXPECT_EQ(bare.underline, (LineMetrics{Em(-0.2), Em(0.06)}));
  EXPECT_EQ(bare.strikethrough, (LineMetrics{Em(0.25), Em(0.06)}));
  // Without OS/2 the cap height falls back to the ascender, so the overline lands at 0.9 + 0.1 =
  // 1.0.
  EXPECT_EQ(bare.overline, (LineMetrics{Em(1.0), Em(0.06)}));
  EXPECT_FALSE(bare.subscript.has_value());

  // Version 1: cap height and x-height are the ascender.
  FontBuilder v1 = text_face();
  // Offsets 86 and 88 are filled in, but those fields belong to the table only from version 2 on,
  // so the 500 and 700 are ignored.
  v1.table("OS/2", testing::os2_table(96, {{0, 1}, {68, 800}, {86, 500}, {88, 700}}));
  const FontMetrics& old = plain(make(v1)).metrics();
  EXPECT_DOUBLE_EQ(old.cap_height.get(), 0.8);
  EXPECT_DOUBLE_EQ(old.x_height.get(), 0.8);

  // A table too short for the ascender and descender reads them as 0.
  FontBuilder short_table = text_face();
  // The ascender takes bytes 68 and 69, and 69 bytes end in the middle of it. Since the table
  // exists, the 900 in hhea is not used instead.
  short_table.table("OS/2", testing::os2_table(69, {{0, 4}}));
  EXPECT_DOUBLE_EQ(plain(make(short_table)).metrics().ascender.get(), 0);
}

TEST(MathConstants, DerivedWithoutMathTable) {
  const MathConstants& c = plain(make(text_face())).math();
  EXPECT_DOUBLE_EQ(c.axis_height.get(), 0.25);
  EXPECT_DOUBLE_EQ(c.accent_base_height.get(), 0.5);
  EXPECT_DOUBLE_EQ(c.flattened_accent_base_height.get(), 0.7);
  EXPECT_DOUBLE_EQ(c.subscript_shift_down.get(), -0.15);
  // With x-height 0.5 and rule thickness 0.05, the expected numbers work out as 4/5 and 1/4 of the
  // x-height (0.4, 0.125), then 4, 3, 7 and 1.25 times the thickness (0.2, 0.15, 0.35, 0.0625),
  // and finally the thickness plus 1/4 of the x-height (0.175).
  EXPECT_DOUBLE_EQ(c.subscript_top_max.get(), 0.4);
  EXPECT_DOUBLE_EQ(c.superscript_bottom_min.get(), 0.125);
  EXPECT_DOUBLE_EQ(c.sub_superscript_gap_min.get(), 0.2);
  EXPECT_DOUBLE_EQ(c.stack_gap_min.get(), 0.15);
  EXPECT_DOUBLE_EQ(c.stack_display_style_gap_min.get(), 0.35);
  EXPECT_DOUBLE_EQ(c.radical_vertical_gap.get(), 0.0625);
  EXPECT_DOUBLE_EQ(c.radical_display_style_vertical_gap.get(), 0.175);
  EXPECT_EQ(c.script_percent_scale_down, 70);
  EXPECT_EQ(c.script_script_percent_scale_down, 50);
  EXPECT_DOUBLE_EQ(c.space_width.get(), 5.0 / 18);  // no glyph for U+0020

  // Without OS/2 there are no subscript or superscript metrics to borrow, so fixed shifts apply.
  const MathConstants& no_os2 = plain(make(text_face(false))).math();
  EXPECT_DOUBLE_EQ(no_os2.subscript_shift_down.get(), -0.2);
  EXPECT_DOUBLE_EQ(no_os2.superscript_shift_up.get(), 0.5);
}

std::vector<std::uint8_t> math_table(std::size_t constants_length, const char16_t* postscript = nullptr) {
  (void)postscript;
  Buf constants;
  // A full constants table is 214 bytes: four 16-bit numbers, 51 records of 4 bytes from offset 8,
  // and a final 16-bit percentage at 212.
  constants.zeros(214);
  // In order: the two script percentages, the minimum height of a delimited sub-formula and the
  // minimum height of a display operator.
  constants.put16(0, 80).put16(2, 60).put16(4, 1500).put16(6, 1300);
  constants.put16(12, 250);  // axisHeight
  constants.put16(96, 120);  // stackGapMin
  constants.put16(100, 300);  // stackDisplayStyleGapMin
  constants.put16(212, 60);
  std::vector<std::uint8_t> bytes = constants.data();
  // A smaller length cuts the table off at the end, which lets a test end it between two chosen
  // fields.
  bytes.resize(constants_length);
  Buf math;
  // The header is 10 bytes, so the constants start at offset 10; the zero offsets mean the other
  // two subtables are absent.
  math.u32(0x00010000).u16(10).u16(0).u16(0).bytes(bytes);
  return math.data();
}

TEST(MathConstants, ReadFromTheMathTable) {
  FontBuilder builder = text_face();
  builder.table("MATH", math_table(214));
  const MathConstants& c = plain(make(builder)).math();
  EXPECT_DOUBLE_EQ(c.axis_height.get(), 0.25);
  // The stored 60 becomes the fraction 0.6, whereas the script percentages stay whole numbers.
  EXPECT_DOUBLE_EQ(c.radical_degree_bottom_raise_percent, 0.6);
  EXPECT_DOUBLE_EQ(c.display_operator_min_height.get(), 1.3);
  EXPECT_EQ(c.script_percent_scale_down, 80);
  EXPECT_DOUBLE_EQ(c.stack_display_style_gap_min.get(), 0.3);
  EXPECT_DOUBLE_EQ(c.subscript_top_max.get(), 0);  // 0 in the table, not derived

  // A 100-byte subtable ends after stackGapMin.
  builder.table("MATH", math_table(100));
  const MathConstants& cut = plain(make(builder)).math();
  EXPECT_DOUBLE_EQ(cut.stack_gap_min.get(), 0.12);
  // A constant past the end reads as 0. It is not derived from other metrics, which would give
  // 0.35 for this face.
  EXPECT_DOUBLE_EQ(cut.stack_display_style_gap_min.get(), 0);
  EXPECT_DOUBLE_EQ(cut.radical_degree_bottom_raise_percent, 0);
}

TEST(MathConstants, CambriaMathUsesDelimitedSubFormulaHeight) {
  // For the exact PostScript name "CambriaMath" the operator height comes from the sub-formula
  // field, 1500, instead of 1300. The "-Bold" name shows that a matching prefix is not enough.
  for (auto [name, expected] : {std::pair{u"CambriaMath", 1.5}, std::pair{u"CambriaMath-Bold", 1.3}}) {
    FontBuilder builder = text_face();
    builder.table("name", testing::name_table({testing::win_name(1, u"Cambria Math"),
                                               testing::win_name(6, name)}));
    builder.table("MATH", math_table(214));
    EXPECT_DOUBLE_EQ(plain(make(builder)).math().display_operator_min_height.get(), expected);
  }
}

TEST(MathConstants, FormulaFontAgreesWithTheShaper) {
  const FontInstance instance = plain(load(PILVAR_FONT_STIXMATH_REGULAR_OTF));
  const MathConstants& c = instance.math();
  hb_font_t* font = instance.face();
  const double upem = instance.metrics().units_per_em;
  EXPECT_EQ(c.script_percent_scale_down,
            hb_ot_math_get_constant(font, HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN));
  const std::pair<Em, hb_ot_math_constant_t> lengths[] = {
      {c.axis_height, HB_OT_MATH_CONSTANT_AXIS_HEIGHT},
      {c.fraction_rule_thickness, HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS},
      {c.stack_gap_min, HB_OT_MATH_CONSTANT_STACK_GAP_MIN},
      {c.radical_kern_after_degree, HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE},
      {c.skewed_fraction_horizontal_gap, HB_OT_MATH_CONSTANT_SKEWED_FRACTION_HORIZONTAL_GAP},
      {c.underbar_extra_descender, HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER},
  };
  for (auto [value, constant] : lengths) {
    // HarfBuzz returns lengths in the font's scale. Dividing by units per em gives em values only
    // while that scale equals the units per em.
    EXPECT_DOUBLE_EQ(value.get(), hb_ot_math_get_constant(font, constant) / upem) << constant;
  }
  // Percentages are not scaled with the font, so this one is divided by 100 alone.
  EXPECT_DOUBLE_EQ(c.radical_degree_bottom_raise_percent,
                   hb_ot_math_get_constant(font, HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) / 100.0);
  EXPECT_GT(c.space_width.get(), 0);
  EXPECT_TRUE(instance.font().info().flags.has(FontFlags::kMath));
}

TEST(FontInstance, CoordinatesAndSharing) {
  const Font mono = load(PILVAR_FONT_JETBRAINSMONO_REGULAR_TTF);
  const FontVariant regular{};
  const FontInstance a = instantiate(mono, regular, {}, Abs::pt(10));
  const FontInstance b = instantiate(mono, regular, {}, Abs::pt(12));
  // The sizes 10 pt and 12 pt lead to equal instances because neither adds a coordinate for this
  // font, so one instance can serve both sizes.
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.coordinates().empty());
  const FontInstance bold = instantiate(mono, regular, {{Tag::from_bytes("wght"), 700}}, Abs::pt(10));
  EXPECT_EQ(bold.coordinates(), (FontVariations{{Tag::from_bytes("wght"), 700}}));
  EXPECT_FALSE(bold == a);
  EXPECT_EQ(bold.metrics().ascender, a.metrics().ascender);
  // When a tag is given twice the last value wins and one entry remains: 80 and then 90 leaves 90.
  const FontInstance last = instantiate(
      mono, regular, {{Tag::from_bytes("wdth"), 80}, {Tag::from_bytes("wdth"), 90}}, Abs::pt(10));
  EXPECT_EQ(last.coordinates(), (FontVariations{{Tag::from_bytes("wdth"), 90}}));
}

TEST(FontInstance, Edges) {
  const FontInstance instance = plain(make(text_face()));
  const Abs size = Abs::pt(10);
  using P = std::pair<Abs, Abs>;
  // With neither a glyph nor a frame to measure, bounds collapse to zero.
  EXPECT_EQ(instance.edges(TopEdgeMetric::Bounds, BottomEdgeMetric::Bounds, size, std::monostate{}),
            P(Abs::zero(), Abs::zero()));
  // The bottom edge is a distance below the baseline, so the descender of -0.2 em at 10 pt comes
  // back as a positive 2 pt.
  EXPECT_EQ(instance.edges(TopEdgeMetric::Ascender, BottomEdgeMetric::Descender, size, {}),
            P(Em(0.8).at_size(size), Abs::pt(2)));
  // A frame without a baseline sits wholly above it: top 20 pt, bottom 0.
  EXPECT_EQ(instance.edges(TopEdgeMetric::Bounds, BottomEdgeMetric::Bounds, size,
                           EdgeFrame{Abs::pt(20), std::nullopt}),
            P(Abs::pt(20), Abs::zero()));
  // With a baseline 15 pt from the top of a 20 pt frame, 15 pt lie above it and 5 pt below.
  EXPECT_EQ(instance.edges(TopEdgeMetric::Bounds, BottomEdgeMetric::Bounds, size,
                           EdgeFrame{Abs::pt(20), Abs::pt(15)}),
            P(Abs::pt(15), Abs::pt(5)));
  // An explicit length has its sign flipped too: -0.25 em at 8 pt is -2 pt, returned as 2 pt below
  // the baseline.
  EXPECT_EQ(instance.edges(TopEdgeMetric::Baseline, Length::from_em(Em(-0.25)), Abs::pt(8), {}).second,
            Abs::pt(2));
  // A face without glyph outlines has no box for any glyph.
  EXPECT_EQ(instance.edges(TopEdgeMetric::Bounds, BottomEdgeMetric::Bounds, size, std::uint16_t{0}),
            P(Abs::zero(), Abs::zero()));
}

TEST(FontInstance, VerticalAdvanceNeedsVmtx) {
  const FontInstance instance = plain(load(PILVAR_FONT_JETBRAINSMONO_REGULAR_TTF));
  EXPECT_EQ(instance.y_advance(1), std::nullopt);
  // The built face has no vmtx table either, so glyph 0 also reports no advance, not a made-up
  // one.
  EXPECT_EQ(plain(make(text_face())).y_advance(0), std::nullopt);
}

TEST(FontInstance, GlyphBoxOfEmptyGlyphIsNone) {
  const FontInstance instance = plain(load(PILVAR_FONT_JETBRAINSMONO_REGULAR_TTF));
  hb_codepoint_t space = 0;
  hb_codepoint_t letter = 0;
  // Glyph IDs depend on the font file, so they are looked up by character. The asserts stop the
  // test before an ID that was not found is used.
  ASSERT_TRUE(hb_font_get_nominal_glyph(instance.face(), ' ', &space));
  ASSERT_TRUE(hb_font_get_nominal_glyph(instance.face(), 'H', &letter));
  // The space has a glyph but no contours, and that is reported as no box instead of a box of zero
  // size.
  EXPECT_EQ(instance.glyph_box(static_cast<std::uint16_t>(space)), std::nullopt);
  const std::optional<GlyphBox> box = instance.glyph_box(static_cast<std::uint16_t>(letter));
  ASSERT_TRUE(box.has_value());
  EXPECT_GT(box->y_max, 0);
  // An 'H' stands on the baseline, so its lowest point is exactly 0.
  EXPECT_EQ(box->y_min, 0);
}

// A subset made at test time keeps exactly the characters asked for.
TEST(FontInfo, SubsetFixtureCoverage) {
  const std::vector<std::uint8_t> data = read_file(PILVAR_FONT_SOURCESANS3_REGULAR_TTF);
  // The blob borrows the bytes in data, which therefore has to stay alive until the blob and the
  // face using it are released.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()),
                                   static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  for (hb_codepoint_t c : {0x41u, 0x42u, 0x7Au, 0xE9u}) hb_set_add(hb_subset_input_unicode_set(input), c);
  hb_face_t* subset = hb_subset_or_fail(face, input);
  ASSERT_NE(subset, nullptr);
  hb_blob_t* out = hb_face_reference_blob(subset);
  unsigned length = 0;
  // The pointer belongs to the output blob and is valid only while that blob lives, so the font is
  // made from a copy before the blob is released below.
  const char* bytes = hb_blob_get_data(out, &length);
  std::optional<Font> font =
      Font::make(Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(bytes), length}), 0);
  hb_blob_destroy(out);
  hb_face_destroy(subset);
  hb_subset_input_destroy(input);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  ASSERT_TRUE(font.has_value());
  // Comparing whole coverages, not single characters, also proves that no other character of the
  // full font was kept.
  EXPECT_EQ(font->info().coverage, Coverage::from_vec({'A', 'B', 'z', 0x00E9}));
  EXPECT_EQ(font->info().family, "Source Sans 3");
  EXPECT_EQ(font->info().variant.weight.number, 400);
}

}  // namespace instance_test
}  // namespace selvo::library
