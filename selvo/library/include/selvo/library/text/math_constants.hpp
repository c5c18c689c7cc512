#pragma once
// The font-wide values that math layout reads from a font instance, in em:
// from the OpenType `MATH` table, or derived from the ordinary metrics for a
// font without one.

#include <cstdint>

#include "selvo/library/layout/em.hpp"

namespace selvo::library {

class FontInstance;

struct MathConstants {
  Em space_width;
  Em display_operator_min_height;
  Em axis_height;
  Em accent_base_height;
  Em flattened_accent_base_height;
  Em subscript_shift_down;
  Em subscript_top_max;
  Em subscript_baseline_drop_min;
  Em superscript_shift_up;
  Em superscript_shift_up_cramped;
  Em superscript_bottom_min;
  Em superscript_baseline_drop_max;
  Em sub_superscript_gap_min;
  Em superscript_bottom_max_with_subscript;
  Em space_after_script;
  Em upper_limit_gap_min;
  Em upper_limit_baseline_rise_min;
  Em lower_limit_gap_min;
  Em lower_limit_baseline_drop_min;
  Em stack_top_shift_up;
  Em stack_top_display_style_shift_up;
  Em stack_bottom_shift_down;
  Em stack_bottom_display_style_shift_down;
  Em stack_gap_min;
  Em stack_display_style_gap_min;
  Em fraction_numerator_shift_up;
  Em fraction_numerator_display_style_shift_up;
  Em fraction_denominator_shift_down;
  Em fraction_denominator_display_style_shift_down;
  Em fraction_numerator_gap_min;
  Em fraction_num_display_style_gap_min;
  Em fraction_rule_thickness;
  Em fraction_denominator_gap_min;
  Em fraction_denom_display_style_gap_min;
  Em skewed_fraction_vertical_gap;
  Em skewed_fraction_horizontal_gap;
  Em overbar_vertical_gap;
  Em overbar_rule_thickness;
  Em overbar_extra_ascender;
  Em underbar_vertical_gap;
  Em underbar_rule_thickness;
  Em underbar_extra_descender;
  Em radical_vertical_gap;
  Em radical_display_style_vertical_gap;
  Em radical_rule_thickness;
  Em radical_extra_ascender;
  Em radical_kern_before_degree;
  Em radical_kern_after_degree;
  double radical_degree_bottom_raise_percent = 0;  // a ratio: 60 % is 0.6
  std::int16_t script_percent_scale_down = 0;
  std::int16_t script_script_percent_scale_down = 0;

  // The constants of an instance; only `FontInstance::math` calls it, once.
  static MathConstants make(const FontInstance& instance);

  friend bool operator==(const MathConstants&, const MathConstants&) = default;
};

}  // namespace selvo::library
