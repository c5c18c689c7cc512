// Colours, gradients and strokes through the whole standard library: the
// constructors, methods and fields as a document reaches them.

#include <gtest/gtest.h>

#include <memory>

#include "harness.hpp"
#include "selvo/library/library.hpp"

namespace selvo::eval::testing {
namespace visualize_test {

// Each case pairs a code snippet with the exact string its evaluation must print. The suites below
// all feed the one test body, so a new check needs only a new case in a suite.
class VisualizeTest : public ::testing::TestWithParam<Case> {};

// Evaluates the snippet as code, not markup, with an empty scope, so names such as red or gradient
// have to come from the standard library. Success and failure are compared through the same
// string: a value shows as its representation, a failure as "error: ", the message, and the source
// excerpt after the @.
TEST_P(VisualizeTest, GivesItsOutcome) {
  // The library keeps the routine table it was built with, so both outlive
  // every case.
  static const RoutineTable routines = evaluator_routines();
  // Holds the address of the table above, so it must be declared after it. Statics are destroyed
  // in reverse order, which keeps the table alive until the library is gone.
  static const utils::LazyHash<Library> library{LibraryBuilder{.routines = &routines}.build()};
  // Built anew for each case, so the sink, route and context of one snippet cannot affect the
  // next.
  Harness harness;
  const std::string_view text = GetParam().text;
  // The outcome call below receives only the value, while the expected errors quote the source, so
  // the harness needs the text beforehand.
  harness.last_text = std::string(text);
  SpanMapping mapping{test_file(), syntax::SpanMapper{text.size(), {{0, 0}}}, Span::detached()};
  DiagResult<Value> value =
      eval_string(StdLib::of(library, &routines), Tracked<World>(harness.world),
                  TrackedMut<Sink>(harness.sink), harness.route.track(),
                  Tracked<Introspector>(harness.introspector),
                  harness.context, text, TextSpans(mapping), EvalMode::Code, Scope());
  EXPECT_EQ(harness.outcome(value), GetParam().outcome);
}

// Equality covers the colour space and alpha, so black in RGB differs from black in luma. The hex
// form follows from the channels: 255, 65, 54 is ff, 41, 36. Lightening by 50% halves each CMYK
// component, 100% to 50%, and darkening by 100% takes each from 0% to 100%.
INSTANTIATE_TEST_SUITE_P(
    Colors, VisualizeTest,
    ::testing::Values(
        Case{"rgb(255, 65, 54) == red", "true"}, Case{"luma(40%)", "luma(40%)"},
        Case{"luma(\"x\")", "error: expected integer or ratio, found string @ `\"x\"`"},
        Case{"luma(50%) == luma(50%, 20%)", "false"},
        Case{"rgb(0, 0, 0) == luma(0)", "false"},
        Case{"red.space() == rgb", "true"}, Case{"luma(0).space() == luma", "true"},
        Case{"cmyk(10%, 20%, 30%, 40%).components(alpha: false)", "(10%, 20%, 30%, 40%)"},
        Case{"luma(50%).components(alpha: false)", "(50%,)"},
        Case{"rgb(\"#ff4136\").to-hex()", "\"#ff4136\""},
        Case{"cmyk(100%, 0%, 0%, 100%).lighten(50%)", "cmyk(50%, 0%, 0%, 50%)"},
        Case{"cmyk(0%, 0%, 0%, 0%).darken(100%)", "cmyk(100%, 100%, 100%, 100%)"},
        Case{"luma(50%).saturate(10%)",
             "error: cannot saturate grayscale color @ `luma(50%).saturate(10%)` | try "
             "converting your color to RGB first"},
        Case{"rgb(255, 0, 0).negate(space: rgb)", "rgb(\"#00ffff\")"}));

// Stops given without offsets spread over the full range, here 0% and 100%. The space defaults to
// oklab, so cases that compare exact RGB stops or samples pass the space explicitly.
INSTANTIATE_TEST_SUITE_P(
    Gradients, VisualizeTest,
    ::testing::Values(
        Case{"gradient.linear(red, blue).kind() == gradient.linear", "true"},
        Case{"gradient.linear(red, blue, space: rgb).stops()",
             "((rgb(\"#ff4136\"), 0%), (rgb(\"#0074d9\"), 100%))"},
        Case{"gradient.linear(red, blue, space: rgb).sample(100%) == blue", "true"},
        Case{"gradient.linear(red, blue).space() == oklab", "true"},
        // A gradient equals nothing, not even itself.
        Case{"{ let g = gradient.linear(red, blue); (g == g, g != g, (g,) == (g,), g in (g,)) }",
             "(false, true, false, false)"},
        Case{"gradient.linear(red, blue) == gradient.linear(red, blue)", "false"}));

// A stroke field that was not set reads as auto, whereas an element field that was not set is an
// error. Partial strokes stay partial: a box given only a colour returns just that colour, with no
// thickness filled in. Input is normalised too, as a bare dash array gains a phase of 0pt and the
// integer 2 becomes 2.0.
INSTANTIATE_TEST_SUITE_P(
    Strokes, VisualizeTest,
    ::testing::Values(
        Case{"stroke().paint", "auto"}, Case{"stroke().miter-limit", "auto"},
        Case{"stroke(2pt).thickness", "2pt"}, Case{"stroke(red).paint == red", "true"},
        Case{"(2pt + red).thickness", "2pt"},
        Case{"stroke(cap: \"round\").cap", "\"round\""},
        Case{"stroke(join: \"bevel\").join", "\"bevel\""},
        Case{"stroke(dash: none).dash", "none"},
        Case{"stroke(dash: (\"dot\", 3pt)).dash", "(array: (\"dot\", 3pt), phase: 0pt)"},
        Case{"stroke(miter-limit: 2).miter-limit", "2.0"},
        Case{"stroke(thickness: 1pt, thickness: 3pt).thickness",
             "error: duplicate argument: thickness @ `thickness`"},
        Case{"stroke(2pt).color", "error: stroke does not contain field \"color\" @ `color`"},
        Case{"stroke(dash: ()).dash", "(array: (), phase: 0pt)"},
        Case{"rect(stroke: 2pt + red).stroke", "2pt + rgb(\"#ff4136\")"},
        Case{"rect().stroke", "error: field \"stroke\" in rect is not known at this point @ `stroke`"},
        Case{"box(stroke: red).stroke", "rgb(\"#ff4136\")"},
        Case{"box(stroke: (top: 1pt)).stroke", "(top: 1pt)"}));

// The arguments are checked before the body is laid out; the layout engine
// is not part of these tests, so a well-formed call ends at the layout.
INSTANTIATE_TEST_SUITE_P(
    Tilings, VisualizeTest,
    ::testing::Values(
        Case{"tiling(size: (-5pt, 5pt))[x]", "error: tile size must be positive @ `(-5pt, 5pt)`"},
        Case{"tiling(spacing: (0pt, -1pt))[x]",
             "error: tile spacing must not be negative @ `(0pt, -1pt)`"},
        Case{"tiling(size: (1em, 5pt))[x]", "error: tile size must be absolute @ `(1em, 5pt)`"},
        Case{"tiling(offset: (1em, 0%))[x]",
             "error: tile offset must not be font-relative @ `(1em, 0%)`"},
        Case{"tiling()", "error: missing argument: body @ `tiling()`"},
        Case{"tiling(size: (5pt, 5pt))[x]",
             "error: cannot lay out the body of a tiling: no layout engine is available @ "
             "`tiling(size: (5pt, 5pt))[x]`"}));

}  // namespace visualize_test
}  // namespace selvo::eval::testing
