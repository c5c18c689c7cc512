// The messages of the typed argument extractions' families: positional
// casts, and auto, none or a value.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arg_cases.hpp"

namespace selvo::library::arg_instances_test {

// Checks what an extraction says when a value has the wrong kind, and when its kind fits but its
// content does not. The first test covers positional arguments and leaves the name empty; the
// others cover named ones that also accept auto, none or both. Each array is handed to run_cases,
// which compares the outcome with "ok", "absent" or the message and its span. A wrong kind gives
// the list of alternatives and what was found, while wrong content gives the message of the cast
// itself.
TEST(ArgInstances, PositionalCasts) {
  // Finding works in two steps. The kind test decides whether a value is taken at all, so a string
  // given for columns is "absent"; then the cast runs, so 0 has the right kind and fails as a
  // number that must be positive.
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
  // The eat and all rows differ from find: a string as slice end or a 1 as plugin argument is an
  // error, not an absence. The channel and ratio rows lie beyond the upper limit of their range,
  // 256 against 255 and 1.5 against 100%.
  run_cases(cases);
}

// Auto is accepted next to the plain type and is listed last in the messages. None passes only
// where the target has a place for it: fill and date take it, while level and inset refuse it.
TEST(ArgInstances, AutoNoneOrValue) {
  // Names are compared exactly, so "Lining" with a capital is refused. As the value already is a
  // string, the message lists the accepted words and leaves out what was found.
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
  // Quotes are counted in characters, not bytes: the pair of guillemets takes four bytes in UTF-8
  // but counts as two. Inside the dictionary the list of alternatives no longer offers a
  // dictionary. A script of two letters gets the rule for codes, while an integer never reaches
  // that rule and gets the list of kinds.
  run_cases(cases);
}

// Only auto is added to the plain type here, so none is refused for hyphenate. No conversion
// between related kinds is made either: a ratio is no length, although a relative length could
// hold one.
TEST(ArgInstances, AutoOrValue) {
  // The row labelled "x as X" gives a fitting number under a name that differs from the one asked
  // for. That is no error: the argument is simply not found.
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
  // The two negative numbers give the same text for both integer targets, since their kind fits
  // and only the range fails; auto is not mentioned then.
  run_cases(cases);
}

// None is a value of its own here and gives "ok", not "absent". It does not loosen the range: a
// depth of 0 still has to be positive.
TEST(ArgInstances, NoneOrValue) {
  // Strings are not read as other types, so "red" is no paint, and an integer is not turned into a
  // string for alt.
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
  // The region rows show both stages again: a symbol passes as a string and "us" has two letters,
  // "USA" fails on its length, and an integer is refused by kind before any letters are counted.
  run_cases(cases);
}

}  // namespace selvo::library::arg_instances_test
