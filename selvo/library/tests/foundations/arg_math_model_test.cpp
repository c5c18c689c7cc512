// The typed argument extractions of math and model values: cancel angles,
// delimiters, augmentations, attributions, figure kinds, first-line indents
// and justification limits.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arg_cases.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"

namespace selvo::library::arg_instances_test {

// Puts single values through the extractions of math and model parameters and compares each
// outcome with one line of text. A case gives a label, the function to run, the argument's name,
// its value and the expected text, and each test hands its array to run_cases. The text "ok" means
// the value was accepted; otherwise it is the message, then the span after the @ sign, then a hint
// if there is one. The small builders that come first keep the values in the arrays short.
Value em_value(double ems) { return Value::from_length(Length::from_em(Em(ems))); }
// The ratio is a fraction, so 0.9 stands for 90%, and the length is added to it.
Value rel_value(double ratio, Length length) { return Value::from_rel(Rel{Ratio(ratio), length}); }
// Takes percent, unlike the builder above: 150 gives the ratio 1.5.
Value percent_value(double percent) { return Value::from_ratio(Ratio(percent / 100)); }
Value label_value(std::string_view name) { return Value::from_label(Label(utils::PicoStr::intern(name))); }

// A delimiter pair comes from one delimiter or from an array of exactly two, and none is allowed
// in either place. For a string the number of characters is checked first: "((" fails on its
// length, while "a" has the right length and fails as a delimiter.
TEST(ArgInstances, MathValues) {
  // A function is accepted as a cancel angle by its kind; the extraction does not need to call it.
  const Value echo = Value::from_func(Func(kEcho));
  // The alternatives named depend on the depth at which the cast fails. A plain integer given as
  // delim could have been an array, so the message lists array; an integer inside the array could
  // not, so there the list starts with none.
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
  // The augment rows show that an unrelated key is ignored, while a known key is cast strictly. A
  // line entry takes an integer, which may be negative, or an array of integers, so 1.5 inside the
  // array is refused. A bad stroke reports what a stroke accepts, not what augment accepts.
  run_cases(cases);
}

// A string is accepted as an attribution although the message names only content, label and none,
// because it casts to content; an integer does not.
TEST(ArgInstances, ModelValues) {
  // The kind must be the function of an element, so a real one is needed for the accepted case.
  const Value heading = Value::from_func(Func::element(model::HeadingElem::elem()));
  // Has the right kind of value but belongs to no element. It passes the kind test and fails
  // afterwards, which is why its message has no "found" part.
  const Value echo = Value::from_func(Func(kEcho));
  // For the indent, a bare length and a dictionary are both accepted. Both keys are optional, as
  // the empty dictionary shows, but an unknown key is refused with the list of valid ones, unlike
  // in augment.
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
  // A failing entry names its own target: a ratio as amount gives "expected length", without the
  // dictionary alternative. The unit hint repeats the given number, so 1 suggests 1pt.
  run_cases(cases);
}

// Each bound has a sign rule. A minimum may not add length and a maximum may not remove it, and
// the minimum of spacing also needs a ratio above zero. The two bounds are not compared with each
// other, so 90% to 80% is accepted.
TEST(ArgInstances, JustificationLimits) {
  // Scaled below to get small font-relative lengths: em * -0.01 is -0.01em.
  const Length em = Length::from_em(Em(1));
  // The written-out parameter type lets the braced lists below convert; an auto parameter could
  // not be deduced from them.
  auto limits = [](std::vector<std::pair<std::string_view, Value>> entries) { return dict_of(std::move(entries)); };
  // Gives both keys, which each entry requires; cases with a missing or extra key build their
  // dictionary directly.
  auto bounds = [](Value min, Value max) { return dict_of({{"min", std::move(min)}, {"max", std::move(max)}}); };
  constexpr std::string_view N = "justification-limits";
  // The ratio is checked before the length. A minimum of 1pt is 0% + 1pt and breaks both rules,
  // but the message is about the ratio; with 100% + 1pt the ratio passes and the length is
  // reported.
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
  // A failure inside a bound is wrapped with the names of the bound and its entry, as in "`min`
  // value of `spacing`". A missing or unknown key is reported without that wrapping, since no
  // bound value is at fault.
  run_cases(cases);
}

}  // namespace selvo::library::arg_instances_test
