// The messages of the typed argument extractions of named choices, sources
// and lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arg_cases.hpp"

namespace selvo::library::arg_instances_test {

// Checks what is reported when an argument must be one of a fixed set of names, a style source, a
// string or list of strings, or a vertical alignment. Each case is a single argument run through
// run_cases, which compares ok or the full failure text. Most probes look up their own argument
// name, while the string list probe is handed the shared probe name through run_passed.
TEST(ArgInstances, NamedChoices) {
  // Names match by exact case, so PDF is refused while pdf passes. A string outside the set gets
  // the list of choices without a found part; a value of another kind, such as the symbol pdf, has
  // its type named. An explicit none shows ok, not absent, because the argument was given.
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
  // An ok says only that some value was read, not which choice it became.
  run_cases(cases);
}

TEST(ArgInstances, SourcesAndLists) {
  // A lone string and an array of strings are both taken, and an empty array counts as given.
  // Inside the array only strings are allowed, so the message for an element no longer offers
  // array. The placement left case has the right type but the wrong axis, so its message names the
  // value left instead of a type.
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
  // The order of choices and the backticks around the alignment names are part of the compared
  // text.
  run_cases(cases);
}

}  // namespace selvo::library::arg_instances_test
