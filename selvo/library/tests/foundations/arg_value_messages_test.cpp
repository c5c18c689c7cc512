// The messages of the typed argument extractions of numbers, strings,
// functions, content, axes, sides, corners, alignments, directions, model
// options, lengths, shapes, flags and integers.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arg_cases.hpp"

namespace selvo::library::arg_instances_test {

// Checks the exact messages of named arguments that take neither auto nor, in most rows, none.
// Each test is an array of cases handed to run_cases, grouped by the kind of target. Rows come
// close to a limit where there is one, so that a value just inside and one just outside get
// different results. The messages tell apart a wrong kind, which names what was found, and a right
// kind with unfit content, which does not.
TEST(ArgInstances, NumbersStringsFunctionsAndContent) {
  // The header level fits 32 unsigned bits: 4294967295 is the largest accepted value and
  // 4294967296 is too large. A colspan of -1 "must be positive" instead of "at least zero",
  // because this target excludes zero as well.
  const MessageCase cases[] = {
      {"header level 0", &run_named<probe::named_nonzero_u32>, "level", int_value(0), "number must be positive @ 7"},
      {"header level 2^32", &run_named<probe::named_nonzero_u32>, "level", int_value(4294967296), "number too large @ 7"},
      {"header level 2^32-1", &run_named<probe::named_nonzero_u32>, "level", int_value(4294967295), "ok"},
      {"colspan -1", &run_passed<probe::named_nonzero_usize>, P, int_value(-1), "number must be positive @ 7"},
      {"colspan 2.0", &run_passed<probe::named_nonzero_usize>, P, Value::from_float(2.0),
       "expected integer, found float @ 7"},
      {"endian middle", &run_named<probe::named_endianness>, "endian", str_value("middle"),
       "expected \"big\" or \"little\" @ 7"},
      {"endian 1", &run_named<probe::named_endianness>, "endian", int_value(1),
       "expected \"big\" or \"little\", found integer @ 7"},
      {"base 2", &run_passed<probe::named_f64>, P, int_value(2), "ok"},
      {"base decimal", &run_passed<probe::named_f64>, P, Value::from_decimal(Decimal::from_i64(2)),
       "expected float, found decimal @ 7 | if loss of precision is acceptable, explicitly cast the decimal to a "
       "float with `float(value)`"},
      {"smoothness 5", &run_passed<probe::named_ratio>, P, int_value(5), "expected ratio, found integer @ 7"},
      {"key string", &run_passed<probe::named_func>, P, str_value("a"), "expected function, found string @ 7"},
      {"default symbol", &run_named<probe::named_str>, "default", symbol("x"), "ok"},
      {"separator none", &run_named<probe::named_content>, "separator", Value(), "ok"},
  };
  // Numbers convert in one direction: the integer 2 is accepted as a float, but 2.0 is refused as
  // an integer even though nothing would be lost. A decimal is refused with a hint, because the
  // conversion could lose precision and has to be asked for.
  run_cases(cases);
}

// An axes target takes an array, here of two lengths; a single number is not spread over both
// axes.
TEST(ArgInstances, AxesSidesAndCorners) {
  // For sides, one length or a dictionary with some of the keys is enough. One unknown key fails
  // the whole value even when the others are good, and the message lists all seven valid keys.
  const MessageCase cases[] = {
      {"start pair", &run_named<probe::named_axes_rel_length>, "start", array_of({length_pt(1), length_pt(2)}), "ok"},
      {"center int", &run_named<probe::named_axes_ratio>, "center", int_value(1), "expected array, found integer @ 7"},
      {"inset 5pt", &run_passed<probe::named_sides_option_rel_length>, P, length_pt(5), "ok"},
      {"inset x", &run_passed<probe::named_sides_option_rel_length>, P, dict_of({{"x", length_pt(5)}}), "ok"},
      {"inset int", &run_passed<probe::named_sides_option_rel_length>, P, int_value(5),
       "expected relative length or dictionary, found integer @ 7"},
      {"inset pt int", &run_passed<probe::named_sides_option_rel_length>, P, dict_of({{"x", length_pt(5)}, {"foo", length_pt(1)}}),
       "unexpected key \"foo\", valid keys are \"left\", \"top\", \"right\", \"bottom\", \"x\", \"y\", and \"rest\" @ 7"},
      {"offset 12", &run_passed<probe::named_smart_length>, P, int_value(12),
       "expected length or auto, found integer @ 7 | a length needs a unit - did you mean 12pt?"},
      {"radius top", &run_named<probe::named_corners_option_rel_length>, "radius", dict_of({{"top", length_pt(5)}}), "ok"},
      {"radius string", &run_named<probe::named_corners_option_rel_length>, "radius", str_value("a"),
       "expected relative length or dictionary, found string @ 7"},
  };
  // The hint about a missing unit is built from the value, so 12 suggests 12pt. The inset given as
  // 5 gets no such hint, since its target is a relative length.
  run_cases(cases);
}

// Alignments and directions are values of their own, so the strings "left" and "ltr" are refused
// by kind and not looked up as names.
TEST(ArgInstances, AlignmentsAndDirections) {
  // The narrower targets are fed general alignments: one holding just a horizontal part fits the
  // first target, one holding just a vertical part the second.
  const MessageCase cases[] = {
      {"align string", &run_named<probe::named_halignment>, "align", str_value("left"),
       "expected alignment, found string @ 7"},
      {"align left", &run_named<probe::named_halignment>, "align", align(Alignment(HAlignment::Left)), "ok"},
      {"position top", &run_named<probe::named_outer_valignment>, "position", align(Alignment(VAlignment::Top)), "ok"},
      {"dir string", &run_named<probe::named_dir>, "dir", str_value("ltr"), "expected direction, found string @ 7"},
  };
  run_cases(cases);
}

// These targets are closed sets of words. A string outside the set gets the list alone; a value of
// another kind gets the same list and what was found.
TEST(ArgInstances, ModelOptions) {
  // The artifact row pins the full list in its order, so adding, removing or moving a word changes
  // this text.
  const MessageCase cases[] = {
      {"target pdf", &run_named<probe::named_target>, "target", str_value("pdf"),
       "expected \"paged\", \"html\", or \"bundle\" @ 7"},
      {"target html", &run_named<probe::named_target>, "target", str_value("html"), "ok"},
      {"kind pagination-other", &run_named<probe::named_artifact_kind>, "kind", str_value("pagination-other"), "ok"},
      {"kind 1", &run_named<probe::named_artifact_kind>, "kind", int_value(1),
       "expected \"header\", \"footer\", \"watermark\", \"page-number\", \"line-number\", \"redaction\", \"bates\", "
       "\"page\", \"pagination-other\", \"layout\", \"background\", or \"other\", found integer @ 7"},
      {"form page", &run_named<probe::named_ref_form>, "form", str_value("page"), "ok"},
      {"form full", &run_named<probe::named_ref_form>, "form", str_value("full"), "expected \"normal\" or \"page\" @ 7"},
      {"style skewed", &run_named<probe::named_frac_style>, "style", str_value("skewed"), "ok"},
  };
  // A word can be valid for one target and not for another: "page" is both a form and an artifact
  // kind, but "full" is no form.
  run_cases(cases);
}

// The two ends of an integer range have their own messages. For a day, 256 is one above the 255
// that fit in eight bits and is "too large", while -1 must be "at least zero".
TEST(ArgInstances, LengthsShapesFlagsAndIntegers) {
  // Zero is accepted for the tab size, in contrast to the colspan above, whose target excludes it.
  const MessageCase cases[] = {
      {"day 256", &run_passed<probe::named_u8>, P, int_value(256), "number too large @ 7"},
      {"day -1", &run_passed<probe::named_u8>, P, int_value(-1), "number must be at least zero @ 7"},
      {"day 31.0", &run_passed<probe::named_u8>, P, Value::from_float(31.0), "expected integer, found float @ 7"},
      {"tab-size -2", &run_passed<probe::named_usize>, P, int_value(-2), "number must be at least zero @ 7"},
      {"tab-size 0", &run_passed<probe::named_usize>, P, int_value(0), "ok"},
      {"count float", &run_passed<probe::named_i64>, P, Value::from_float(1.0), "expected integer, found float @ 7"},
      {"tracking 50%", &run_passed<probe::named_length>, P, Value::from_ratio(Ratio(0.5)),
       "expected length, found ratio @ 7"},
      {"scope other", &run_named<probe::named_placement_scope>, "scope", str_value("page"),
       "expected \"column\" or \"parent\" @ 7"},
      {"scope 5", &run_named<probe::named_placement_scope>, "scope", int_value(5),
       "expected \"column\" or \"parent\", found integer @ 7"},
      {"fill-rule even-odd", &run_named<probe::named_fill_rule>, "fill-rule", str_value("even-odd"), "ok"},
      {"fit other", &run_named<probe::named_image_fit>, "fit", str_value("fill"),
       "expected \"cover\", \"contain\", or \"stretch\" @ 7"},
      {"mode straight", &run_named<probe::named_close_mode>, "mode", str_value("straight"), "ok"},
      {"flag none", &run_passed<probe::named_bool>, P, Value(), "expected boolean, found none @ 7"},
      {"angle int", &run_passed<probe::named_angle>, P, int_value(1), "expected angle, found integer @ 7"},
      {"origin string", &run_passed<probe::named_alignment>, P, str_value("left"), "expected alignment, found string @ 7"},
  };
  // No value is read as another kind here: 31.0 is no integer, 1 is no angle without a unit, and
  // none does not count as false for a flag.
  run_cases(cases);
}

}  // namespace selvo::library::arg_instances_test
