// The typed argument extractions of per-cell properties and track sizes:
// their messages and the forms they take.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arg_cases.hpp"
#include "selvo/library/layout/grid_values.hpp"

namespace selvo::library::arg_instances_test {

// Pins down how per-cell properties and track sizes are read from an argument list, from two
// angles. The message tests feed tables of one-argument cases to run_cases, which compares either
// ok or the failure text with its span and hint. The forms tests call the same probes directly,
// unwrap the result through given, and compare the value that came out. Extraction removes what it
// reads from the list, so the forms tests build a fresh Args for each call, and two of them check
// how many arguments remain.
TEST(ArgInstances, PerCellMessages) {
  // An array element is checked against the inner type alone, so its message drops array and
  // function: a bare 5 for fill is offered both, a 5 inside an array neither. Element failures
  // still report span 7, the one given to the whole argument.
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
  // The text after the bar is compared too, so rewording the unit hint of the stroke 5 case fails
  // here.
  run_cases(cases);
}

TEST(ArgInstances, TrackSizeMessages) {
  // An integer asks for that many automatic tracks, so it must be above zero and is capped at
  // 1048576. The cap has to be tested before the list is built, as 1 << 60 entries could not be
  // allocated. The cast to int64_t keeps that shift from overflowing a 32-bit int. An empty array
  // passes although the count 0 is refused.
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

// Unwraps both layers of a probe's result, the failure and the absence, and counts either one as a
// test failure. T must be default-constructible for the fallback return.
template <class T>
T given(DiagResult<std::optional<T>> result) {
  // EXPECT rather than ASSERT, because the fatal form returns without a value and does not compile
  // in a function that returns T.
  EXPECT_TRUE(result.has_value() && result.value().has_value()) << describe(result);
  // The expectation above does not stop the function, so this check keeps the last line from
  // unwrapping an empty result.
  if (!result.has_value() || !result.value().has_value()) return T{};
  return std::move(*result.value());
}

// A plain 5pt length is read as a relative length by both the inset and the track probes, so the
// expected values are built as Rel, not Length.
const Rel kFivePt = Rel::from_length(Length::from_abs(Abs::pt(5)));

// Each form is reached through a pointer from items, single or func. The pointer is asserted
// non-null before it is dereferenced, so a value read in the wrong form ends the test instead of
// crashing the whole run.
TEST(ArgInstances, PerCellForms) {
  Args fills = make_args({{"fill", array_of({color(colors::kRed), Value(), color(colors::kBlue)}), 7}});
  const auto three = given(probe::named_celled_option_paint(fills));
  ASSERT_NE(three.items(), nullptr);
  ASSERT_EQ(three.items()->size(), 3U);
  EXPECT_EQ((*three.items())[0], std::optional<Paint>(Paint(colors::kRed)));
  // A none inside the array keeps its place as an empty optional, so the later colors do not shift
  // to other cells.
  EXPECT_EQ((*three.items())[1], std::nullopt);
  EXPECT_EQ((*three.items())[2], std::optional<Paint>(Paint(colors::kBlue)));

  Args empty = make_args({{"fill", array_of({}), 7}});
  const auto none = given(probe::named_celled_option_paint(empty));
  // An empty array stays an array form with no items; it does not turn into a single none.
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
  // Sides are listed as left, top, right, bottom. The key x sets the first and third, and the
  // sides not named stay empty rather than zero.
  EXPECT_EQ(*sides.single(), (Sides<std::optional<Rel>>{kFivePt, std::nullopt, kFivePt, std::nullopt}));

  Args all = make_args({{"inset", length_pt(5), 7}});
  const auto splat = given(probe::named_celled_sides_rel_length(all));
  ASSERT_NE(splat.single(), nullptr);
  EXPECT_EQ(*splat.single(), Sides<std::optional<Rel>>::splat(kFivePt));

  // Only paint and thickness are set; the fields left at their defaults must match those the
  // dictionary did not mention.
  Stroke<Length> red_2pt;
  red_2pt.paint = Paint(colors::kRed);
  red_2pt.thickness = Length::from_abs(Abs::pt(2));
  Args stroke = make_args(
      {{"stroke", dict_of({{"paint", color(colors::kRed)}, {"thickness", length_pt(2)}}), 7}});
  const auto one_stroke = given(probe::named_celled_sides_shared_stroke(stroke));
  ASSERT_NE(one_stroke.single(), nullptr);
  // A dictionary with stroke keys such as paint describes one stroke, which then applies to all
  // four sides.
  EXPECT_EQ(*one_stroke.single(), SideStrokes::splat(SideStroke(red_2pt)));

  Stroke<Length> red;
  red.paint = Paint(colors::kRed);
  // The same argument type with a side key is read as sides instead: left gets a stroke made from
  // the bare color, and the other three stay empty.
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
  // Of three arguments both fills are gone, the overridden one included, and only the one named
  // other remains.
  EXPECT_EQ(two.size(), 1U);

  // After a failing fill, a later fill stays.
  Args failing = make_args({{"fill", int_value(5), 5}, {"fill", color(colors::kBlue), 7}});
  EXPECT_FALSE(probe::named_celled_option_paint(failing).has_value());
  // Reading stops at the first failure: the bad fill has been removed, and the blue one is still
  // in the list.
  ASSERT_EQ(failing.size(), 1U);
}

TEST(ArgInstances, TrackSizeForms) {
  Args three = make_args({{"columns", int_value(3), 7}});
  // The count 3 becomes three default sizings, and a default Sizing is the automatic one, as the
  // listed case below shows.
  EXPECT_EQ(given(probe::named_track_sizings(three, "columns")), (TrackSizings{std::vector<Sizing>(3)}));
  Args listed = make_args({{"columns", array_of({fr(1), fr(2), Value::auto_()}), 7}});
  EXPECT_EQ(given(probe::named_track_sizings(listed, "columns")),
            (TrackSizings{{Sizing(Fr(1)), Sizing(Fr(2)), Sizing()}}));
  Args one = make_args({{"rows", length_pt(5), 7}});
  // A single size is wrapped into a list of one track. The caller passes the name, so one probe
  // serves both columns and rows.
  EXPECT_EQ(given(probe::named_track_sizings(one, "rows")), (TrackSizings{{Sizing(kFivePt)}}));
}

}  // namespace selvo::library::arg_instances_test
