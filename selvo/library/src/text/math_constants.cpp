// Math constants from the `MATH` table, or derived from the ordinary metrics.

#include "selvo/library/text/math_constants.hpp"

#include <hb.h>

#include <algorithm>

#include "selvo/library/text/instance.hpp"
#include "sfnt.hpp"

namespace selvo::library {

namespace {

// How a field is read from a `MathValueRecord` (its byte offset in the
// `MathConstants` subtable) and derived without one, as a linear mix of the
// x-height, cap height and underline thickness plus a constant.
struct MathField {
  Em MathConstants::*field;
  std::size_t offset;
  double x = 0;
  double cap = 0;
  double thickness = 0;
  double constant = 0;
};

using M = MathConstants;
constexpr MathField kMathFields[] = {
    {&M::axis_height, 12, 0.5},
    {&M::accent_base_height, 16, 1},
    {&M::flattened_accent_base_height, 20, 0, 1},
    {&M::subscript_shift_down, 24},  // derived from the script metrics
    {&M::subscript_top_max, 28, 0.8},
    {&M::subscript_baseline_drop_min, 32},
    {&M::superscript_shift_up, 36},  // derived from the script metrics
    {&M::superscript_shift_up_cramped, 40},
    {&M::superscript_bottom_min, 44, 0.25},
    {&M::superscript_baseline_drop_max, 48},
    {&M::sub_superscript_gap_min, 52, 0, 0, 4},
    {&M::superscript_bottom_max_with_subscript, 56, 0.8},
    {&M::space_after_script, 60, 0, 0, 0, 1.0 / 24},
    {&M::upper_limit_gap_min, 64},
    {&M::upper_limit_baseline_rise_min, 68},
    {&M::lower_limit_gap_min, 72},
    {&M::lower_limit_baseline_drop_min, 76},
    {&M::stack_top_shift_up, 80},
    {&M::stack_top_display_style_shift_up, 84},
    {&M::stack_bottom_shift_down, 88},
    {&M::stack_bottom_display_style_shift_down, 92},
    {&M::stack_gap_min, 96, 0, 0, 3},
    {&M::stack_display_style_gap_min, 100, 0, 0, 7},
    // 104 to 116: the stretch-stack constants, not kept.
    {&M::fraction_numerator_shift_up, 120},
    {&M::fraction_numerator_display_style_shift_up, 124},
    {&M::fraction_denominator_shift_down, 128},
    {&M::fraction_denominator_display_style_shift_down, 132},
    {&M::fraction_numerator_gap_min, 136, 0, 0, 1},
    {&M::fraction_num_display_style_gap_min, 140, 0, 0, 3},
    {&M::fraction_rule_thickness, 144, 0, 0, 1},
    {&M::fraction_denominator_gap_min, 148, 0, 0, 1},
    {&M::fraction_denom_display_style_gap_min, 152, 0, 0, 3},
    {&M::skewed_fraction_horizontal_gap, 156, 0, 0, 0, 0.5},
    {&M::skewed_fraction_vertical_gap, 160},
    {&M::overbar_vertical_gap, 164, 0, 0, 3},
    {&M::overbar_rule_thickness, 168, 0, 0, 1},
    {&M::overbar_extra_ascender, 172, 0, 0, 1},
    {&M::underbar_vertical_gap, 176, 0, 0, 3},
    {&M::underbar_rule_thickness, 180, 0, 0, 1},
    {&M::underbar_extra_descender, 184, 0, 0, 1},
    {&M::radical_vertical_gap, 188, 0, 0, 1.25},
    {&M::radical_display_style_vertical_gap, 192, 0.25, 0, 1},
    {&M::radical_rule_thickness, 196, 0, 0, 1},
    {&M::radical_extra_ascender, 200, 0, 0, 1},
    {&M::radical_kern_before_degree, 204, 0, 0, 0, 5.0 / 18},
    {&M::radical_kern_after_degree, 208, 0, 0, 0, -10.0 / 18},
};

// The `MathConstants` subtable: from its offset to the next subtable of the
// `MATH` table or the table's end, whichever comes first.
std::optional<sfnt::View> constants_subtable(const sfnt::View& math) {
  auto offset = math.u16(4);
  if (!offset || *offset == 0) return std::nullopt;
  std::size_t end = math.size();
  for (std::size_t at : {6, 8}) {
    auto other = math.u16(at);
    if (other && *other > *offset) end = std::min<std::size_t>(end, *other);
  }
  if (*offset >= end) return std::nullopt;
  return math.slice(*offset, end - *offset);
}

}  // namespace

MathConstants MathConstants::make(const FontInstance& instance) {
  const FontMetrics& metrics = instance.metrics();
  hb_font_t* font = instance.face();
  hb_face_t* face = hb_font_get_face(font);
  MathConstants c;

  c.space_width = Em(5.0 / 18);
  hb_codepoint_t space = 0;
  if (hb_font_get_nominal_glyph(font, 0x20, &space) &&
      sfnt::has_table(face, Tag::from_bytes("hmtx"))) {
    c.space_width = metrics.to_em(hb_font_get_glyph_h_advance(font, space));
  }

  const std::optional<sfnt::View> table = constants_subtable(sfnt::table(face, Tag::from_bytes("MATH")));
  if (!table) {
    const double x = metrics.x_height.get();
    const double cap = metrics.cap_height.get();
    const double t = metrics.underline.thickness.get();
    for (const MathField& field : kMathFields) {
      c.*field.field = Em(field.x * x + field.cap * cap + field.thickness * t + field.constant);
    }
    c.subscript_shift_down =
        metrics.subscript ? metrics.subscript->vertical_offset : Em(-0.2);
    c.superscript_shift_up =
        metrics.superscript ? metrics.superscript->vertical_offset : Em(0.5);
    c.radical_degree_bottom_raise_percent = 0.6;
    c.script_percent_scale_down = 70;
    c.script_script_percent_scale_down = 50;
    return c;
  }

  // A value that does not lie wholly inside a truncated subtable reads as 0.
  c.script_percent_scale_down = table->i16(0).value_or(0);
  c.script_script_percent_scale_down = table->i16(2).value_or(0);
  const bool cambria = lookup_name(face, 6) == "CambriaMath";
  c.display_operator_min_height = metrics.to_em(table->u16(cambria ? 4 : 6).value_or(0));
  for (const MathField& field : kMathFields) {
    c.*field.field = metrics.to_em(table->i16(field.offset).value_or(0));
  }
  c.radical_degree_bottom_raise_percent = table->i16(212).value_or(0) / 100.0;
  return c;
}

}  // namespace selvo::library
