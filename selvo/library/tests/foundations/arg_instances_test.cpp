// The typed argument extractions: every instance of the table against the
// description its error must list, run end to end on an argument list, and
// the further messages of each family.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "arg_probe_headers.hpp"
#include "engine_fixture.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/version.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/grid_values.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/library/visualize/paint_cast.hpp"

namespace selvo::library {
namespace arg_instances_test {

using testing::ArgSpec;
using testing::describe;
using testing::int_value;
using testing::make_args;
using testing::str_value;
using testing::TestEngine;

enum class Method { All, Eat, Find, Named, Expect };

// What a run left: nothing, a value, or the failure as `describe` shows it.
struct Outcome {
  bool found = false;
  std::string failure;
};

template <class T>
Outcome outcome(const DiagResult<T>& result) {
  if (!result.has_value()) return {false, describe(result)};
  if constexpr (requires { result.value().has_value(); }) return {result.value().has_value(), ""};
  return {true, ""};
}

struct InstanceRow {
  std::string_view ident;
  Method method;
  std::string_view name;
  const char* expected;
  CastInfo (*info)();
  Outcome (*run)(Args& args);
};

struct WaitingRow {
  std::string_view ident;
  std::string_view type;
};

constexpr std::string_view kProbeName = "probe";

#include "arg_instances.inc"

// No instance takes a version: it shows every description in full.
Value probe_value() { return Value::from_version(Version({1, 2})); }

TEST(ArgInstances, EveryDescriptionListsItsAlternativesInOrder) {
  for (const InstanceRow& row : kInstanceRows) {
    if (row.expected == nullptr) continue;
    SCOPED_TRACE(std::string(row.ident));
    EXPECT_EQ(row.info().error(probe_value()).message,
              "expected " + std::string(row.expected) + ", found version");
  }
}

TEST(ArgInstances, ARefusedValueFailsAtItsSpan) {
  for (const InstanceRow& row : kInstanceRows) {
    SCOPED_TRACE(std::string(row.ident));
    bool named = row.method == Method::Named;
    Args args = make_args({{"other", int_value(1), 4}, {named ? row.name : "", probe_value(), 7}});
    Outcome result = row.run(args);
    if (row.expected == nullptr) continue;
    if (row.method == Method::Find) {
      // Only a value that passes the kind test is taken.
      EXPECT_FALSE(result.found);
      EXPECT_EQ(result.failure, "");
      EXPECT_EQ(args.size(), 2U);
      continue;
    }
    EXPECT_EQ(result.failure, "expected " + std::string(row.expected) + ", found version @ 7");
    ASSERT_EQ(args.size(), 1U);
    EXPECT_EQ(args.items[0].name->view(), "other");
  }
}

TEST(ArgInstances, NothingGivenIsAbsent) {
  for (const InstanceRow& row : kInstanceRows) {
    if (row.method != Method::Named && row.method != Method::Find && row.method != Method::Eat) continue;
    SCOPED_TRACE(std::string(row.ident));
    Args args = make_args({{"other", int_value(1), 4}});
    Outcome result = row.run(args);
    EXPECT_FALSE(result.found);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(args.size(), 1U);
  }
}

TEST(ArgInstances, WaitingInstancesNameTheirType) {
  for (const WaitingRow& row : kWaitingRows) {
    SCOPED_TRACE(std::string(row.ident));
    EXPECT_FALSE(row.type.empty());
    for (const InstanceRow& built : kInstanceRows) EXPECT_NE(built.ident, row.ident);
  }
}

// ---- Messages of the families ------------------------------------------------------------

struct MessageCase {
  const char* label;
  Outcome (*run)(Args& args);
  std::string_view name;
  Value value;
  std::string expected;
};

template <auto Instance>
Outcome run_named(Args& args) {
  return outcome(Instance(args));
}

// An instance whose caller passes the name: asked for `probe`.
template <auto Instance>
Outcome run_passed(Args& args) {
  return outcome(Instance(args, kProbeName));
}

template <auto Instance>
Outcome run_expect(Args& args) {
  return outcome(Instance(args, "x"));
}

Value array_of(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

Value dict_of(std::vector<std::pair<std::string_view, Value>> entries) {
  Dict dict;
  for (auto& [key, value] : entries) dict.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(dict));
}

Value length_pt(double pt) { return Value::from_length(Length::from_abs(Abs::pt(pt))); }
Value symbol(std::string_view text) { return Value::from_symbol(Symbol::plain(text)); }
Value align(Alignment alignment) { return alignment.into_value(); }

// Each case gives one argument, named `probe` for named instances, at span
// 7; "ok", "absent" or the failure as `describe` shows it.
void run_cases(std::span<const MessageCase> cases) {
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.label);
    Args args = make_args({ArgSpec{c.name, c.value, 7}});
    Outcome result = c.run(args);
    std::string shown = !result.failure.empty() ? result.failure : result.found ? "ok" : "absent";
    EXPECT_EQ(shown, c.expected);
  }
}

constexpr std::string_view P = kProbeName;

TEST(ArgInstances, PositionalCasts) {
  const MessageCase cases[] = {
      {"item number -1", &run_named<probe::find_smart_u64>, "", int_value(-1), "number must be at least zero @ 7"},
      {"item number auto", &run_named<probe::find_smart_u64>, "", Value::auto_(), "ok"},
      {"columns 0", &run_named<probe::find_nonzero_usize>, "", int_value(0), "number must be positive @ 7"},
      {"columns string", &run_named<probe::find_nonzero_usize>, "", str_value("a"), "absent"},
      {"box none", &run_named<probe::find_option_content>, "", Value(), "ok"},
      {"rgb red", &run_named<probe::find_color>, "", Value::from_color(colors::kRed), "ok"},
      {"stop string", &run_named<probe::all_spanned_gradient_stop>, "", str_value("a"),
       "expected color or array, found string @ 7"},
      {"plugin argument 1", &run_named<probe::all_bytes>, "", int_value(1), "expected bytes, found integer @ 7"},
      {"split none", &run_named<probe::eat_option_str_pattern>, "", Value(), "ok"},
      {"slice end none", &run_named<probe::eat_option_i64>, "", Value(), "ok"},
      {"slice end string", &run_named<probe::eat_option_i64>, "", str_value("a"),
       "expected integer or none, found string @ 7"},
      {"channel 256", &run_named<probe::eat_component>, "", int_value(256), "number must be between 0 and 255 @ 7"},
      {"ratio 150%", &run_named<probe::eat_ratio_component>, "", Value::from_ratio(Ratio(1.5)),
       "ratio must be between 0% and 100% @ 7"},
  };
  run_cases(cases);
}

TEST(ArgInstances, AutoNoneOrValue) {
  const MessageCase cases[] = {
      {"level 0", &run_named<probe::named_smart_nonzero_usize>, "level", int_value(0), "number must be positive @ 7"},
      {"level auto", &run_named<probe::named_smart_nonzero_usize>, "level", Value::auto_(), "ok"},
      {"level 2", &run_named<probe::named_smart_nonzero_usize>, "level", int_value(2), "ok"},
      {"level none", &run_named<probe::named_smart_nonzero_usize>, "level", Value(),
       "expected integer or auto, found none @ 7"},
      {"cjk true", &run_named<probe::named_auto_or_none>, "cjk-latin-spacing", Value::from_bool(true),
       "expected none or auto, found boolean @ 7"},
      {"cjk none", &run_named<probe::named_auto_or_none>, "cjk-latin-spacing", Value(), "ok"},
      {"fill 5", &run_named<probe::named_smart_option_paint>, "fill", int_value(5),
       "expected color, gradient, tiling, none, or auto, found integer @ 7"},
      {"fill none", &run_named<probe::named_smart_option_paint>, "fill", Value(), "ok"},
      {"inset none", &run_named<probe::named_smart_sides_option_rel_length>, "inset", Value(),
       "expected relative length, dictionary, or auto, found none @ 7"},
      {"linebreaks fast", &run_named<probe::named_smart_linebreaks>, "linebreaks", str_value("fast"),
       "expected \"simple\", \"optimized\", or auto @ 7"},
      {"number-type Lining", &run_named<probe::named_smart_number_type>, "number-type", str_value("Lining"),
       "expected \"lining\", \"old-style\", or auto @ 7"},
      {"number-width tabular", &run_named<probe::named_smart_number_width>, "number-width", str_value("tabular"),
       "ok"},
      {"date none", &run_named<probe::named_smart_option_datetime>, "date", Value(), "ok"},
      // A value of a kind the quote cast takes gets that cast's own message.
      {"quotes a", &run_named<probe::named_smart_smart_quote_dict>, "quotes", str_value("a"),
       "expected 2 characters, found 1 character @ 7"},
      {"quotes ()", &run_named<probe::named_smart_smart_quote_dict>, "quotes", array_of({}),
       "expected 2 quotes, found 0 quote @ 7"},
      {"quotes three", &run_named<probe::named_smart_smart_quote_dict>, "quotes",
       array_of({str_value("a"), str_value("b"), str_value("c")}), "expected 2 quotes, found 3 quotes @ 7"},
      {"quotes sym.quote", &run_named<probe::named_smart_smart_quote_dict>, "quotes", symbol("\""),
       "expected 2 characters, found 1 character @ 7"},
      {"quotes symbol pair", &run_named<probe::named_smart_smart_quote_dict>, "quotes", symbol("\u00AB\u00BB"), "ok"},
      {"quotes double 1", &run_named<probe::named_smart_smart_quote_dict>, "quotes",
       dict_of({{"double", int_value(1)}}), "expected array, string, or auto, found integer @ 7"},
      {"quotes 1", &run_named<probe::named_smart_smart_quote_dict>, "quotes", int_value(1),
       "expected dictionary, array, string, or auto, found integer @ 7"},
      {"script La", &run_named<probe::named_smart_writing_script>, "script", str_value("La"),
       "expected three or four letter script code (ISO 15924 or 'math') @ 7"},
      {"script Latn", &run_named<probe::named_smart_writing_script>, "script", str_value("Latn"), "ok"},
      {"script 1", &run_named<probe::named_smart_writing_script>, "script", int_value(1),
       "expected string or auto, found integer @ 7"},
  };
  run_cases(cases);
}

TEST(ArgInstances, AutoOrValue) {
  const MessageCase cases[] = {
      {"x -1", &run_passed<probe::named_smart_usize>, P, int_value(-1), "number must be at least zero @ 7"},
      {"x as X", &run_passed<probe::named_smart_usize>, "X", int_value(1), "absent"},
      {"start -1", &run_named<probe::named_smart_u64>, "start", int_value(-1), "number must be at least zero @ 7"},
      {"hyphenate none", &run_passed<probe::named_smart_bool>, P, Value(), "expected boolean or auto, found none @ 7"},
      {"width 12", &run_passed<probe::named_smart_rel_length>, P, int_value(12),
       "expected relative length or auto, found integer @ 7"},
      {"offset ratio", &run_passed<probe::named_smart_length>, P, Value::from_ratio(Ratio(0.5)),
       "expected length or auto, found ratio @ 7"},
      {"align string", &run_named<probe::named_smart_alignment>, "align", str_value("left"),
       "expected alignment or auto, found string @ 7"},
  };
  run_cases(cases);
}

TEST(ArgInstances, NoneOrValue) {
  const MessageCase cases[] = {
      {"depth 0", &run_passed<probe::named_option_nonzero_usize>, P, int_value(0), "number must be positive @ 7"},
      {"depth 2", &run_passed<probe::named_option_nonzero_usize>, P, int_value(2), "ok"},
      {"depth none", &run_passed<probe::named_option_nonzero_usize>, P, Value(), "ok"},
      {"end dictionary", &run_named<probe::named_option_axes_rel_length>, "end", dict_of({}),
       "expected array or none, found dictionary @ 7"},
      {"fill string", &run_named<probe::named_option_paint>, "fill", str_value("red"),
       "expected color, gradient, tiling, or none, found string @ 7"},
      {"alt int", &run_passed<probe::named_option_string>, P, int_value(1), "expected string or none, found integer @ 7"},
      {"supplement none", &run_passed<probe::named_option_content>, P, Value(), "ok"},
      {"region USA", &run_named<probe::named_option_region>, "region", str_value("USA"),
       "expected two letter region code (ISO 3166-1 alpha-2) @ 7"},
      {"region symbol", &run_named<probe::named_option_region>, "region", symbol("us"), "ok"},
      {"region 1", &run_named<probe::named_option_region>, "region", int_value(1),
       "expected string or none, found integer @ 7"},
  };
  run_cases(cases);
}

TEST(ArgInstances, NamedChoices) {
  const MessageCase cases[] = {
      {"format PDF", &run_named<probe::named_smart_document_format>, "format", str_value("PDF"),
       "expected \"pdf\", \"png\", \"svg\", \"html\", or auto @ 7"},
      {"format symbol", &run_named<probe::named_smart_document_format>, "format", symbol("pdf"),
       "expected \"pdf\", \"png\", \"svg\", \"html\", or auto, found symbol @ 7"},
      {"format pdf", &run_named<probe::named_smart_document_format>, "format", str_value("pdf"), "ok"},
      {"scaling pixelated", &run_named<probe::named_smart_image_scaling>, "scaling", str_value("pixelated"), "ok"},
      {"relative this", &run_named<probe::named_smart_relative_to>, "relative", str_value("this"),
       "expected \"self\", \"parent\", or auto @ 7"},
      {"relative self", &run_named<probe::named_smart_relative_to>, "relative", str_value("self"), "ok"},
      {"relationship none", &run_named<probe::named_option_attached_file_relationship>, "relationship", Value(), "ok"},
      {"form 1", &run_named<probe::named_option_citation_form>, "form", int_value(1),
       "expected \"normal\", \"prose\", \"full\", \"author\", \"year\", or none, found integer @ 7"},
      {"to none", &run_named<probe::named_option_parity>, "to", Value(), "ok"},
      {"to even", &run_named<probe::named_option_parity>, "to", str_value("even"), "ok"},
      {"to left", &run_named<probe::named_option_parity>, "to", str_value("left"), "expected \"even\", \"odd\", or none @ 7"},
  };
  run_cases(cases);
}

TEST(ArgInstances, SourcesAndLists) {
  const MessageCase cases[] = {
      {"author one", &run_passed<probe::named_one_or_multiple_string>, P, str_value("A"), "ok"},
      {"author two", &run_passed<probe::named_one_or_multiple_string>, P, array_of({str_value("A"), str_value("B")}), "ok"},
      {"keywords empty", &run_passed<probe::named_one_or_multiple_string>, P, array_of({}), "ok"},
      {"author with int", &run_passed<probe::named_one_or_multiple_string>, P, array_of({str_value("A"), int_value(1)}),
       "expected string, found integer @ 7"},
      {"author int", &run_passed<probe::named_one_or_multiple_string>, P, int_value(1),
       "expected string or array, found integer @ 7"},
      {"group none", &run_named<probe::named_smart_option_string>, "group", Value(), "ok"},
      {"group int", &run_named<probe::named_smart_option_string>, "group", int_value(1),
       "expected string, none, or auto, found integer @ 7"},
      // A style source has no kind test: its cast judges every value.
      {"style my-style", &run_named<probe::named_smart_csl_source>, "style", str_value("my-style"),
       "unknown style: my-style @ 7"},
      {"style ieee", &run_named<probe::named_smart_csl_source>, "style", str_value("ieee"), "ok"},
      {"style auto", &run_named<probe::named_smart_csl_source>, "style", Value::auto_(), "ok"},
      {"bibliography style my-style", &run_named<probe::named_csl_source>, "style", str_value("my-style"),
       "unknown style: my-style @ 7"},
      {"placement auto", &run_named<probe::named_option_smart_valignment>, "placement", Value::auto_(), "ok"},
      {"placement top", &run_named<probe::named_option_smart_valignment>, "placement", align(Alignment(VAlignment::Top)), "ok"},
      {"placement left", &run_named<probe::named_option_smart_valignment>, "placement",
       align(Alignment(HAlignment::Left)), "expected `top`, `horizon`, or `bottom`, found left @ 7"},
  };
  run_cases(cases);
}

TEST(ArgInstances, NumbersStringsFunctionsAndContent) {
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
  run_cases(cases);
}

TEST(ArgInstances, AxesSidesAndCorners) {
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
  run_cases(cases);
}

TEST(ArgInstances, AlignmentsAndDirections) {
  const MessageCase cases[] = {
      {"align string", &run_named<probe::named_halignment>, "align", str_value("left"),
       "expected alignment, found string @ 7"},
      {"align left", &run_named<probe::named_halignment>, "align", align(Alignment(HAlignment::Left)), "ok"},
      {"position top", &run_named<probe::named_outer_valignment>, "position", align(Alignment(VAlignment::Top)), "ok"},
      {"dir string", &run_named<probe::named_dir>, "dir", str_value("ltr"), "expected direction, found string @ 7"},
  };
  run_cases(cases);
}

TEST(ArgInstances, ModelOptions) {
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
  run_cases(cases);
}

TEST(ArgInstances, LengthsShapesFlagsAndIntegers) {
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
  run_cases(cases);
}

TEST(ArgInstances, OneOrMultipleKeepsTheOrder) {
  Args args = make_args({{"author", array_of({str_value("A"), str_value("B")}), 7}});
  auto authors = probe::named_one_or_multiple_string(args, "author");
  ASSERT_TRUE(authors.has_value());
  ASSERT_TRUE(authors.value().has_value());
  ASSERT_EQ(authors.value()->items.size(), 2U);
  EXPECT_EQ(authors.value()->items[0].view(), "A");
  EXPECT_EQ(authors.value()->items[1].view(), "B");
}

TEST(ArgInstances, SmartOptionKeepsNoneApartFromAuto) {
  Args none = make_args({{"title", Value(), 7}});
  auto title = probe::named_smart_option_content(none, "title");
  ASSERT_TRUE(title.has_value() && title.value().has_value());
  ASSERT_FALSE(title.value()->is_auto());
  EXPECT_FALSE(title.value()->custom()->has_value());
  Args automatic = make_args({{"title", Value::auto_(), 7}});
  auto smart = probe::named_smart_option_content(automatic, "title");
  ASSERT_TRUE(smart.has_value() && smart.value().has_value());
  EXPECT_TRUE(smart.value()->is_auto());
}

TEST(ArgInstances, FindTakesTheFirstFittingValue) {
  Args args = make_args({{"", str_value("body"), 5}, {"", Value::from_angle(Angle::deg(90)), 7}});
  auto angle = probe::find_angle(args);
  ASSERT_TRUE(angle.has_value() && angle.value().has_value());
  ASSERT_EQ(args.size(), 1U);
  EXPECT_TRUE(args.items[0].value.v.is(Kind::Str));
}

TEST(ArgInstances, FindOptionContentKeepsNone) {
  Args args = make_args({{"", Value(), 5}});
  auto body = probe::find_option_content(args);
  ASSERT_TRUE(body.has_value() && body.value().has_value());
  EXPECT_FALSE(body.value()->has_value());
}

TEST(ArgInstances, AllReportsEveryFailureInOrder) {
  Args args = make_args({{"", Value::from_bytes(Bytes()), 4}, {"x", int_value(2), 5},
                         {"", int_value(1), 6}, {"", str_value("s"), 7}});
  EXPECT_EQ(describe(probe::all_bytes(args)),
            "expected bytes, found integer @ 6 ;; expected bytes, found string @ 7");
  ASSERT_EQ(args.size(), 1U);
  EXPECT_EQ(args.items[0].name->view(), "x");
}

TEST(ArgInstances, SpannedExtractionsKeepTheValueSpan) {
  Args args = make_args({{"", int_value(1), 4}, {"", str_value("s"), 6}});
  auto values = probe::all_spanned_value(args);
  ASSERT_TRUE(values.has_value());
  ASSERT_EQ(values.value().size(), 2U);
  EXPECT_EQ(values.value()[1].span, testing::span(6));
  Args named = make_args({{"base", int_value(1), 4}, {"base", int_value(3), 6}});
  auto base = named.named_spanned<double>("base");
  ASSERT_TRUE(base.has_value() && base.value().has_value());
  EXPECT_EQ(base.value()->v, 3.0);
  EXPECT_EQ(base.value()->span, testing::span(6));
}

TEST(ArgInstances, RequiredPositionalMessages) {
  Args none = make_args({});
  EXPECT_EQ(describe(probe::expect_func(none, "self")), "missing argument: self @ 3");
  Args named = make_args({{"exponent", int_value(2), 7}});
  EXPECT_EQ(describe(probe::expect_spanned_num(named, "exponent")),
            "the argument `exponent` is positional @ 1007 | try removing `exponent:`");
  EXPECT_EQ(named.size(), 1U);
  Args negative = make_args({{"", int_value(-1), 7}});
  EXPECT_EQ(describe(probe::expect_usize(negative, "words")), "number must be at least zero @ 7");
  Args zero = make_args({{"", int_value(0), 7}});
  EXPECT_EQ(describe(probe::expect_nonzero_usize(zero, "chunk-size")), "number must be positive @ 7");
  Args large = make_args({{"", int_value(4294967296), 7}});
  EXPECT_EQ(describe(probe::expect_u32(large, "value")), "number too large @ 7");
  Args items = make_args({{"", array_of({str_value("a"), int_value(1)}), 7}});
  EXPECT_EQ(describe(probe::expect_vec_content(items, "children")), "expected content, found integer @ 7");
}

// The names of the string instances are the caller's, of any length.
TEST(ArgInstances, NamedStringTakesTheWholeName) {
  for (std::string_view name : {"message", "summary", "m", "a-longer-name"}) {
    SCOPED_TRACE(std::string(name));
    Args args = make_args({{name, str_value("first"), 5},
                           {"other", str_value("x"), 6},
                           {name, Value::from_symbol(Symbol::plain("second")), 7}});
    auto text = probe::named_string(args, name);
    ASSERT_TRUE(text.has_value() && text.value().has_value());
    EXPECT_EQ(text.value()->view(), "second");
    EXPECT_EQ(args.size(), 1U);
  }
}

// A name that only begins with the one asked for is another name.
TEST(ArgInstances, NamedStringComparesTheWholeName) {
  Args args = make_args({{"messages", str_value("a"), 5}, {"messag", str_value("b"), 6}});
  auto text = probe::named_string(args, "message");
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text.value().has_value());
  EXPECT_EQ(args.size(), 2U);
}

// ---- Calls with native arguments --------------------------------------------------------

// Hands its arguments back as an `arguments` value.
DiagResult<Value> echo_call(Engine&, const Context&, Args& args) { return Value::from_args(args.take()); }

constinit const NativeFuncData kEcho{.call = &echo_call, .name = "echo", .title = "Echo", .docs = "Echo.",
                                     .path = "echo"};

Args echoed(const DiagResult<Value>& result) {
  EXPECT_TRUE(result.has_value());
  if (!result.has_value()) return Args();
  auto args = FromValue<Args>::cast(result.value());
  EXPECT_TRUE(args.has_value());
  return args.has_value() ? args.value() : Args();
}

std::string shown(const Args& args) {
  std::string out;
  for (const Arg& arg : args.items) {
    if (!out.empty()) out += " ";
    out += arg.repr();
    if (arg.name || arg.span != testing::span(9) || arg.value.span != testing::span(9)) out += "?";
  }
  return out;
}

TEST(FuncCallWith, NativeArgumentsArePositionalAtTheFunctionsSpan) {
  TestEngine test;
  Func echo(kEcho, testing::span(9));
  const std::uint64_t kBeyond = std::uint64_t{1} << 63;
  EXPECT_EQ(shown(echoed(echo.call_with_value(test.engine, test.context, int_value(1)))), "1");
  EXPECT_EQ(shown(echoed(echo.call_with_two_values(test.engine, test.context, int_value(1), str_value("b")))),
            "1 \"b\"");
  EXPECT_EQ(shown(echoed(echo.call_with_int(test.engine, test.context, 3))), "3");
  EXPECT_EQ(shown(echoed(echo.call_with_int(test.engine, test.context, kBeyond))), "9.223372036854776e18");
  EXPECT_EQ(shown(echoed(echo.call_with_cell_position(test.engine, test.context, 2, kBeyond - 1))),
            "2 9223372036854775807");
  const std::uint64_t numbers[] = {1, 2, kBeyond};
  EXPECT_EQ(shown(echoed(echo.call_with_numbers(test.engine, test.context, numbers))),
            "1 2 9.223372036854776e18");
  EXPECT_EQ(shown(echoed(echo.call_with_numbers(test.engine, test.context, {}))), "");
  Args content = echoed(echo.call_with_content(test.engine, test.context, Content::empty()));
  ASSERT_EQ(content.size(), 1U);
  EXPECT_TRUE(content.items[0].value.v.is(Kind::Content));
}

// ---- Per-cell properties and track sizes ------------------------------------------------

Value color(ProcessColor c) { return Value::from_color(Color(c)); }
Value fr(double shares) { return Value::from_fr(Fr(shares)); }
Value echo_func() { return Value::from_func(Func(kEcho, testing::span(9))); }

TEST(ArgInstances, PerCellMessages) {
  const MessageCase cases[] = {
      {"fill 5", &run_named<probe::named_celled_option_paint>, "fill", int_value(5),
       "expected color, gradient, tiling, none, array, or function, found integer @ 7"},
      {"fill array with a number", &run_named<probe::named_celled_option_paint>, "fill",
       array_of({color(colors::kRed), int_value(5)}),
       "expected color, gradient, tiling, or none, found integer @ 7"},
      {"fill none", &run_named<probe::named_celled_option_paint>, "fill", Value(), "ok"},
      {"fill function", &run_named<probe::named_celled_option_paint>, "fill", echo_func(), "ok"},
      {"fill ()", &run_named<probe::named_celled_option_paint>, "fill", array_of({}), "ok"},
      {"align string", &run_named<probe::named_celled_smart_alignment>, "align", str_value("left"),
       "expected alignment, auto, array, or function, found string @ 7"},
      {"align array with a string", &run_named<probe::named_celled_smart_alignment>, "align",
       array_of({str_value("left"), align(Alignment(HAlignment::Right))}),
       "expected alignment or auto, found string @ 7"},
      {"align auto", &run_named<probe::named_celled_smart_alignment>, "align", Value::auto_(), "ok"},
      {"inset 5", &run_named<probe::named_celled_sides_rel_length>, "inset", int_value(5),
       "expected relative length, dictionary, array, or function, found integer @ 7"},
      {"inset unknown key", &run_named<probe::named_celled_sides_rel_length>, "inset",
       dict_of({{"x", length_pt(5)}, {"foo", length_pt(1)}}),
       "unexpected key \"foo\", valid keys are \"left\", \"top\", \"right\", \"bottom\", \"x\", \"y\", and "
       "\"rest\" @ 7"},
      {"inset array of 5pt", &run_named<probe::named_celled_sides_rel_length>, "inset",
       array_of({length_pt(5), dict_of({{"x", length_pt(1)}})}), "ok"},
      {"stroke 5", &run_named<probe::named_celled_sides_shared_stroke>, "stroke", int_value(5),
       "expected length, color, gradient, tiling, dictionary, stroke, none, array, or function, found integer @ 7 "
       "| a length needs a unit - did you mean 5pt?"},
      {"stroke none", &run_named<probe::named_celled_sides_shared_stroke>, "stroke", Value(), "ok"},
      {"stroke function", &run_named<probe::named_celled_sides_shared_stroke>, "stroke", echo_func(), "ok"},
      {"stroke array with a string", &run_named<probe::named_celled_sides_shared_stroke>, "stroke",
       array_of({str_value("red")}),
       "expected length, color, gradient, tiling, dictionary, stroke, or none, found string @ 7"},
  };
  run_cases(cases);
}

TEST(ArgInstances, TrackSizeMessages) {
  const MessageCase cases[] = {
      {"columns 3", &run_passed<probe::named_track_sizings>, P, int_value(3), "ok"},
      {"columns 0", &run_passed<probe::named_track_sizings>, P, int_value(0), "number must be positive @ 7"},
      {"columns -2", &run_passed<probe::named_track_sizings>, P, int_value(-2), "number must be positive @ 7"},
      {"columns beyond memory", &run_passed<probe::named_track_sizings>, P, int_value(std::int64_t{1} << 60),
       "cannot make 1152921504606846976 automatic tracks @ 7 | a grid or table has at most 1048576 rows"},
      {"rows: 1000000000", &run_passed<probe::named_track_sizings>, P, int_value(1'000'000'000),
       "cannot make 1000000000 automatic tracks @ 7 | a grid or table has at most 1048576 rows"},
      {"columns (1fr, \"x\")", &run_passed<probe::named_track_sizings>, P, array_of({fr(1), str_value("x")}),
       "expected auto, relative length, or fraction, found string @ 7"},
      {"columns string", &run_passed<probe::named_track_sizings>, P, str_value("x"),
       "expected auto, relative length, fraction, integer, or array, found string @ 7"},
      {"columns auto", &run_passed<probe::named_track_sizings>, P, Value::auto_(), "ok"},
      {"columns 50%", &run_passed<probe::named_track_sizings>, P, Value::from_ratio(Ratio(0.5)), "ok"},
      {"columns 1fr", &run_passed<probe::named_track_sizings>, P, fr(1), "ok"},
      {"columns ()", &run_passed<probe::named_track_sizings>, P, array_of({}), "ok"},
  };
  run_cases(cases);
}

template <class T>
T given(DiagResult<std::optional<T>> result) {
  EXPECT_TRUE(result.has_value() && result.value().has_value()) << describe(result);
  if (!result.has_value() || !result.value().has_value()) return T{};
  return std::move(*result.value());
}

const Rel kFivePt = Rel::from_length(Length::from_abs(Abs::pt(5)));

TEST(ArgInstances, PerCellForms) {
  Args fills = make_args({{"fill", array_of({color(colors::kRed), Value(), color(colors::kBlue)}), 7}});
  const auto three = given(probe::named_celled_option_paint(fills));
  ASSERT_NE(three.items(), nullptr);
  ASSERT_EQ(three.items()->size(), 3U);
  EXPECT_EQ((*three.items())[0], std::optional<Paint>(Paint(colors::kRed)));
  EXPECT_EQ((*three.items())[1], std::nullopt);
  EXPECT_EQ((*three.items())[2], std::optional<Paint>(Paint(colors::kBlue)));

  Args empty = make_args({{"fill", array_of({}), 7}});
  const auto none = given(probe::named_celled_option_paint(empty));
  ASSERT_NE(none.items(), nullptr);
  EXPECT_TRUE(none.items()->empty());

  // A function is kept, not called.
  Args function = make_args({{"fill", echo_func(), 7}});
  const auto kept = given(probe::named_celled_option_paint(function));
  ASSERT_NE(kept.func(), nullptr);
  EXPECT_EQ(*kept.func(), echo_func().as_func());

  Args x = make_args({{"inset", dict_of({{"x", length_pt(5)}}), 7}});
  const auto sides = given(probe::named_celled_sides_rel_length(x));
  ASSERT_NE(sides.single(), nullptr);
  EXPECT_EQ(*sides.single(), (Sides<std::optional<Rel>>{kFivePt, std::nullopt, kFivePt, std::nullopt}));

  Args all = make_args({{"inset", length_pt(5), 7}});
  const auto splat = given(probe::named_celled_sides_rel_length(all));
  ASSERT_NE(splat.single(), nullptr);
  EXPECT_EQ(*splat.single(), Sides<std::optional<Rel>>::splat(kFivePt));

  Stroke<Length> red_2pt;
  red_2pt.paint = Paint(colors::kRed);
  red_2pt.thickness = Length::from_abs(Abs::pt(2));
  Args stroke = make_args(
      {{"stroke", dict_of({{"paint", color(colors::kRed)}, {"thickness", length_pt(2)}}), 7}});
  const auto one_stroke = given(probe::named_celled_sides_shared_stroke(stroke));
  ASSERT_NE(one_stroke.single(), nullptr);
  EXPECT_EQ(*one_stroke.single(), SideStrokes::splat(SideStroke(red_2pt)));

  Stroke<Length> red;
  red.paint = Paint(colors::kRed);
  Args left = make_args({{"stroke", dict_of({{"left", color(colors::kRed)}}), 7}});
  const auto left_only = given(probe::named_celled_sides_shared_stroke(left));
  ASSERT_NE(left_only.single(), nullptr);
  EXPECT_EQ(*left_only.single(), (SideStrokes{SideStroke(red), std::nullopt, std::nullopt, std::nullopt}));

  Args automatic = make_args({{"align", Value::auto_(), 7}});
  const auto align_auto = given(probe::named_celled_smart_alignment(automatic));
  ASSERT_NE(align_auto.single(), nullptr);
  EXPECT_TRUE(align_auto.single()->is_auto());

  // Every fill is taken; the last wins.
  Args two = make_args({{"fill", color(colors::kRed), 5}, {"other", int_value(1), 6},
                        {"fill", color(colors::kBlue), 7}});
  const auto blue = given(probe::named_celled_option_paint(two));
  ASSERT_NE(blue.single(), nullptr);
  EXPECT_EQ(*blue.single(), std::optional<Paint>(Paint(colors::kBlue)));
  EXPECT_EQ(two.size(), 1U);

  // After a failing fill, a later fill stays.
  Args failing = make_args({{"fill", int_value(5), 5}, {"fill", color(colors::kBlue), 7}});
  EXPECT_FALSE(probe::named_celled_option_paint(failing).has_value());
  ASSERT_EQ(failing.size(), 1U);
}

TEST(ArgInstances, TrackSizeForms) {
  Args three = make_args({{"columns", int_value(3), 7}});
  EXPECT_EQ(given(probe::named_track_sizings(three, "columns")), (TrackSizings{std::vector<Sizing>(3)}));
  Args listed = make_args({{"columns", array_of({fr(1), fr(2), Value::auto_()}), 7}});
  EXPECT_EQ(given(probe::named_track_sizings(listed, "columns")),
            (TrackSizings{{Sizing(Fr(1)), Sizing(Fr(2)), Sizing()}}));
  Args one = make_args({{"rows", length_pt(5), 7}});
  EXPECT_EQ(given(probe::named_track_sizings(one, "rows")), (TrackSizings{{Sizing(kFivePt)}}));
}

}  // namespace arg_instances_test
}  // namespace selvo::library

namespace selvo::library {
namespace arg_instances_test {

// ---- Math classes, syntax modes and wrapped types --------------------------------------

template <class T>
std::string cast_shown(const Value& value) {
  auto cast = FromValue<T>::cast(value);
  return cast.has_value() ? "ok" : cast.error().message;
}

TEST(WrappedCasts, MathClassByName) {
  constexpr std::string_view kNames =
      "expected \"normal\", \"punctuation\", \"opening\", \"closing\", \"fence\", \"large\", \"relation\", "
      "\"unary\", \"binary\", or \"vary\"";
  auto large = FromValue<utils::MathClass>::cast(str_value("large"));
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(large.value(), utils::MathClass::Large);
  EXPECT_EQ(cast_shown<utils::MathClass>(str_value("alphabetic")), kNames);
  EXPECT_EQ(cast_shown<utils::MathClass>(str_value("Normal")), kNames);
  EXPECT_EQ(cast_shown<utils::MathClass>(symbol("normal")), std::string(kNames) + ", found symbol");
  EXPECT_EQ(cast_shown<utils::MathClass>(int_value(1)), std::string(kNames) + ", found integer");
  CastInfo info = FromValue<utils::MathClass>::info();
  ASSERT_EQ(info.members().size(), 10U);
  EXPECT_EQ(info.members()[5],
            CastInfo::value(str_value("large"),
                            "A large operator like `sum`.\n\nIf the body is a single glyph, this class vertically "
                            "centers it on the\nmath axis (where the fraction line sits) and stretches it "
                            "vertically\nwhen in @math.display[`display`] style."));
  EXPECT_EQ(info.members()[0], CastInfo::value(str_value("normal"), "The default class for non-special things."));
}

TEST(WrappedCasts, SyntaxMode) {
  EXPECT_EQ(cast_shown<EvalMode>(str_value("math")), "ok");
  EXPECT_EQ(cast_shown<EvalMode>(str_value("text")), "expected \"markup\", \"math\", or \"code\"");
  EXPECT_EQ(cast_shown<EvalMode>(int_value(1)), "expected \"markup\", \"math\", or \"code\", found integer");
}

TEST(WrappedCasts, Wrappers) {
  struct Row {
    const char* label;
    CastInfo (*info)();
    std::string expected;
  };
  const Row rows[] = {
      {"option content", &FromValue<std::optional<Content>>::info, "content or none"},
      {"option paint", &FromValue<std::optional<Paint>>::info, "color, gradient, tiling, or none"},
      {"smart relative", &FromValue<Smart<Rel>>::info, "relative length or auto"},
      {"smart vertical alignment", &FromValue<Smart<VAlignment>>::info, "alignment or auto"},
      {"smart option content", &FromValue<Smart<std::optional<Content>>>::info, "content, none, or auto"},
      {"option smart content", &FromValue<std::optional<Smart<Content>>>::info, "content, auto, or none"},
      {"auto or none", &FromValue<AutoOrNone>::info, "none or auto"},
      {"array of content", &FromValue<std::vector<Content>>::info, "array"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.info().error(probe_value()).message, "expected " + row.expected + ", found version");
  }
  // An array's first refused item ends the cast with that item's failure.
  auto items = FromValue<std::vector<std::optional<Paint>>>::cast(array_of({Value(), int_value(1), str_value("a")}));
  ASSERT_FALSE(items.has_value());
  EXPECT_EQ(items.error().message, "expected color, gradient, tiling, or none, found integer");
}

}  // namespace arg_instances_test
}  // namespace selvo::library

namespace selvo::library {
namespace arg_instances_test {

// ---- Math and model values: cancel angles, delimiters, augmentations, ------------------
// ---- attributions, figure kinds, first-line indents and justification limits -----------

Value em_value(double ems) { return Value::from_length(Length::from_em(Em(ems))); }
Value rel_value(double ratio, Length length) { return Value::from_rel(Rel{Ratio(ratio), length}); }
Value percent_value(double percent) { return Value::from_ratio(Ratio(percent / 100)); }
Value label_value(std::string_view name) { return Value::from_label(Label(utils::PicoStr::intern(name))); }

TEST(ArgInstances, MathValues) {
  const Value echo = Value::from_func(Func(kEcho));
  const MessageCase cases[] = {
      {"angle 45deg", &run_named<probe::named_smart_cancel_angle>, "angle", Value::from_angle(Angle::deg(45)), "ok"},
      {"angle auto", &run_named<probe::named_smart_cancel_angle>, "angle", Value::auto_(), "ok"},
      {"angle function", &run_named<probe::named_smart_cancel_angle>, "angle", echo, "ok"},
      {"angle 45", &run_named<probe::named_smart_cancel_angle>, "angle", int_value(45),
       "expected angle, function, or auto, found integer @ 7"},
      {"delim pair", &run_named<probe::named_delimiter_pair>, "delim", array_of({str_value("["), str_value("]")}), "ok"},
      {"delim one", &run_named<probe::named_delimiter_pair>, "delim", str_value("("), "ok"},
      {"delim none", &run_named<probe::named_delimiter_pair>, "delim", Value(), "ok"},
      {"delim opening and none", &run_named<probe::named_delimiter_pair>, "delim", array_of({str_value("("), Value()}),
       "ok"},
      {"delim three", &run_named<probe::named_delimiter_pair>, "delim",
       array_of({str_value("("), str_value(")"), str_value("|")}), "expected 2 delimiters, found 3 @ 7"},
      {"delim one item", &run_named<probe::named_delimiter_pair>, "delim", array_of({str_value("(")}),
       "expected 2 delimiters, found 1 @ 7"},
      {"delim letter", &run_named<probe::named_delimiter_pair>, "delim", str_value("a"),
       "invalid delimiter: \"a\" @ 7"},
      {"delim colon", &run_named<probe::named_delimiter_pair>, "delim", str_value(":"),
       "invalid delimiter: \":\" @ 7"},
      {"delim two characters", &run_named<probe::named_delimiter_pair>, "delim", str_value("(("),
       "expected exactly one character @ 7"},
      {"delim long symbol", &run_named<probe::named_delimiter_pair>, "delim", symbol("()"),
       "expected a single-codepoint symbol @ 7"},
      {"delim bad item", &run_named<probe::named_delimiter_pair>, "delim", array_of({str_value("("), int_value(1)}),
       "expected none, symbol, or string, found integer @ 7"},
      {"delim 1", &run_named<probe::named_delimiter_pair>, "delim", int_value(1),
       "expected array, none, symbol, or string, found integer @ 7"},
      {"augment 2", &run_named<probe::named_option_augment>, "augment", int_value(2), "ok"},
      {"augment none", &run_named<probe::named_option_augment>, "augment", Value(), "ok"},
      {"augment unrelated key", &run_named<probe::named_option_augment>, "augment", dict_of({{"x", int_value(1)}}),
       "ok"},
      {"augment lines", &run_named<probe::named_option_augment>, "augment",
       dict_of({{"hline", array_of({int_value(1), int_value(-1)})}, {"vline", int_value(1)}}), "ok"},
      {"augment string", &run_named<probe::named_option_augment>, "augment", str_value("1"),
       "expected integer, dictionary, or none, found string @ 7"},
      {"augment hline string", &run_named<probe::named_option_augment>, "augment",
       dict_of({{"hline", str_value("1")}}), "expected integer or array, found string @ 7"},
      {"augment vline item", &run_named<probe::named_option_augment>, "augment",
       dict_of({{"vline", array_of({int_value(1), Value::from_float(1.5)})}}), "expected integer, found float @ 7"},
      {"augment stroke auto", &run_named<probe::named_option_augment>, "augment",
       dict_of({{"stroke", Value::auto_()}}),
       "expected length, color, gradient, tiling, dictionary, or stroke, found auto @ 7"},
  };
  run_cases(cases);
}

TEST(ArgInstances, ModelValues) {
  const Value heading = Value::from_func(Func::element(model::HeadingElem::elem()));
  const Value echo = Value::from_func(Func(kEcho));
  const MessageCase cases[] = {
      {"attribution label", &run_named<probe::named_option_attribution>, "attribution", label_value("a"), "ok"},
      {"attribution string", &run_named<probe::named_option_attribution>, "attribution", str_value("A"), "ok"},
      {"attribution none", &run_named<probe::named_option_attribution>, "attribution", Value(), "ok"},
      {"attribution 1", &run_named<probe::named_option_attribution>, "attribution", int_value(1),
       "expected content, label, or none, found integer @ 7"},
      {"kind heading", &run_named<probe::named_smart_figure_kind>, "kind", heading, "ok"},
      {"kind name", &run_named<probe::named_smart_figure_kind>, "kind", str_value("algorithm"), "ok"},
      {"kind auto", &run_named<probe::named_smart_figure_kind>, "kind", Value::auto_(), "ok"},
      {"kind of no element", &run_named<probe::named_smart_figure_kind>, "kind", echo, "expected element @ 7"},
      {"kind 1", &run_named<probe::named_smart_figure_kind>, "kind", int_value(1),
       "expected function, string, or auto, found integer @ 7"},
      {"indent 1em", &run_named<probe::named_first_line_indent>, "first-line-indent", em_value(1), "ok"},
      {"indent both", &run_named<probe::named_first_line_indent>, "first-line-indent",
       dict_of({{"amount", em_value(1)}, {"all", Value::from_bool(true)}}), "ok"},
      {"indent empty", &run_named<probe::named_first_line_indent>, "first-line-indent", dict_of({}), "ok"},
      {"indent every", &run_named<probe::named_first_line_indent>, "first-line-indent",
       dict_of({{"amount", em_value(1)}, {"every", Value::from_bool(true)}}),
       "unexpected key \"every\", valid keys are \"amount\" and \"all\" @ 7"},
      {"indent amount ratio", &run_named<probe::named_first_line_indent>, "first-line-indent",
       dict_of({{"amount", percent_value(50)}}), "expected length, found ratio @ 7"},
      {"indent all 1", &run_named<probe::named_first_line_indent>, "first-line-indent",
       dict_of({{"all", int_value(1)}}), "expected boolean, found integer @ 7"},
      {"indent 1", &run_named<probe::named_first_line_indent>, "first-line-indent", int_value(1),
       "expected length or dictionary, found integer @ 7 | a length needs a unit - did you mean 1pt?"},
  };
  run_cases(cases);
}

TEST(ArgInstances, JustificationLimits) {
  const Length em = Length::from_em(Em(1));
  auto limits = [](std::vector<std::pair<std::string_view, Value>> entries) { return dict_of(std::move(entries)); };
  auto bounds = [](Value min, Value max) { return dict_of({{"min", std::move(min)}, {"max", std::move(max)}}); };
  constexpr std::string_view N = "justification-limits";
  const MessageCase cases[] = {
      {"spacing and tracking", &run_named<probe::named_justification_limits>, N,
       limits({{"spacing", bounds(rel_value(0.9, em * -0.01), rel_value(1.0, em * 0.02))},
               {"tracking", bounds(em_value(-0.01), em_value(0.02))}}),
       "ok"},
      {"empty", &run_named<probe::named_justification_limits>, N, limits({}), "ok"},
      {"minimum above the maximum", &run_named<probe::named_justification_limits>, N,
       limits({{"spacing", bounds(percent_value(90), percent_value(80))}}), "ok"},
      {"spacing min 1pt", &run_named<probe::named_justification_limits>, N,
       limits({{"spacing", bounds(length_pt(1), percent_value(150))}}),
       "`min` value of `spacing` is invalid (ratio must be positive) @ 7"},
      {"spacing min 0%", &run_named<probe::named_justification_limits>, N,
       limits({{"spacing", bounds(percent_value(0), percent_value(150))}}),
       "`min` value of `spacing` is invalid (ratio must be positive) @ 7"},
      {"spacing min 100% + 1pt", &run_named<probe::named_justification_limits>, N,
       limits({{"spacing", bounds(rel_value(1.0, Length::from_abs(Abs::pt(1))), percent_value(150))}}),
       "`min` value of `spacing` is invalid (length must be negative or zero) @ 7"},
      {"spacing max 150% - 1pt", &run_named<probe::named_justification_limits>, N,
       limits({{"spacing", bounds(percent_value(80), rel_value(1.5, Length::from_abs(Abs::pt(-1))))}}),
       "`max` value of `spacing` is invalid (length must be positive or zero) @ 7"},
      {"spacing min integer", &run_named<probe::named_justification_limits>, N,
       limits({{"spacing", bounds(int_value(1), percent_value(150))}}),
       "`min` value of `spacing` is invalid (expected relative length, found integer) @ 7"},
      {"tracking below zero", &run_named<probe::named_justification_limits>, N,
       limits({{"tracking", bounds(em_value(-0.01), em_value(-0.01))}}),
       "`max` value of `tracking` is invalid (length must be positive or zero) @ 7"},
      {"tracking min first", &run_named<probe::named_justification_limits>, N,
       limits({{"tracking", bounds(em_value(0.01), em_value(0.02))}}),
       "`min` value of `tracking` is invalid (length must be negative or zero) @ 7"},
      {"tracking without max", &run_named<probe::named_justification_limits>, N,
       limits({{"tracking", dict_of({{"min", em_value(0)}})}}), "dictionary does not contain key \"max\" @ 7"},
      {"spacing with mid", &run_named<probe::named_justification_limits>, N,
       limits({{"spacing", dict_of({{"min", percent_value(90)}, {"max", percent_value(110)},
                                    {"mid", percent_value(100)}})}}),
       "unexpected key \"mid\", valid keys are \"min\" and \"max\" @ 7"},
      {"another entry", &run_named<probe::named_justification_limits>, N, limits({{"words", dict_of({})}}),
       "unexpected key \"words\", valid keys are \"spacing\" and \"tracking\" @ 7"},
      {"spacing a length", &run_named<probe::named_justification_limits>, N, limits({{"spacing", length_pt(1)}}),
       "expected dictionary, found length @ 7"},
      {"a length", &run_named<probe::named_justification_limits>, N, length_pt(1),
       "expected dictionary, found length @ 7"},
  };
  run_cases(cases);
}

}  // namespace arg_instances_test
}  // namespace selvo::library
