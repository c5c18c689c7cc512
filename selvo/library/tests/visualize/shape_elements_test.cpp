// The drawing elements as documents call them: line, curve and its
// components, rect, square, ellipse, circle and polygon with
// `polygon.regular`; their defaults, shorthands, casts and folds.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/visualize/circle_elem.hpp"
#include "selvo/library/elements/visualize/curve_close.hpp"
#include "selvo/library/elements/visualize/curve_cubic.hpp"
#include "selvo/library/elements/visualize/curve_elem.hpp"
#include "selvo/library/elements/visualize/curve_line.hpp"
#include "selvo/library/elements/visualize/curve_move.hpp"
#include "selvo/library/elements/visualize/curve_quad.hpp"
#include "selvo/library/elements/visualize/ellipse_elem.hpp"
#include "selvo/library/elements/visualize/line_elem.hpp"
#include "selvo/library/elements/visualize/polygon_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/elements/visualize/square_elem.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/visualize/color.hpp"

namespace selvo::library {
namespace shape_elements_test {

using testing::ArgSpec;
using testing::int_value;
using testing::make_args;
using testing::str_value;
using testing::TestEngine;
using namespace visualize;

// Builds elements through the same callable path a document uses and compares the printed result,
// or the printed failure, with an expected string. The small value helpers make arguments,
// `construct` and `call` turn one call into text, and `made` with `set_rule` supply the element
// and the styles that `read` then resolves through a chain. Most tests are tables of cases, each
// run under its own trace, so one mismatch doesn't stop the rest. Numbers after the values in the
// argument lists are positions, and they come back after `@` in the expected failures.
Value length(double points) { return Value::from_length(Length::from_abs(Abs::pt(points))); }
Value em(double ems) { return Value::from_length(Length::from_em(Em(ems))); }
Value array(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }
// The shape that point arguments are cast from: an array of exactly two lengths, X first. Three
// items or a bare length are refused, which the tables below rely on for their failing cases.
Value point(double x, double y) { return array({length(x), length(y)}); }
Value red() { return Value::from_color(Color(colors::kRed)); }
Value content(Content c) { return Value::from_content(std::move(c)); }
Value dict(std::vector<std::pair<const char*, Value>> entries) {
  Dict out;
  // The list was taken by value and is bound by non-const reference, so each value can be moved
  // out of it.
  for (auto& [key, value] : entries) out.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(out));
}

// Calls a function with the arguments; the result's representation or its
// failure.
std::string call(const Func& func, std::vector<ArgSpec> args) {
  // The engine is a local, so each call starts with its own. In the text that comes back, `@ 4` is
  // the number given with a value, while `@ 1004`, that number plus 1000, appears when the
  // argument as a whole is unexpected. `@ 3` appears for a missing argument, which has no value to
  // point at. A hint follows `|`, and several failures are joined by `;;`.
  TestEngine test;
  DiagResult<Value> result = func.call_impl(test.engine, test.context, make_args(std::move(args)));
  return testing::outcome(result);
}

// Wraps the element's table as a function, so construction runs through `call` like any other
// function, including the check for leftover arguments.
std::string construct(const ElementVtable& elem, std::vector<ArgSpec> args) {
  return call(Func::element(Element(elem)), std::move(args));
}

// Unlike `construct`, this keeps the element itself, for tests that read its fields or nest it in
// another call.
Content made(const ElementVtable& elem, std::vector<ArgSpec> args) {
  TestEngine test;
  DiagResult<Value> result =
      Func::element(Element(elem)).call_impl(test.engine, test.context, make_args(std::move(args)));
  // A non-fatal check, since this function returns a value. On failure the reason is recorded
  // here, empty content is returned and the calling test goes on.
  EXPECT_TRUE(result.has_value()) << testing::describe(result);
  return result ? result->as_content() : Content::empty();
}

// Runs the element's set rule rather than its constructor. A shorthand may therefore yield more
// than one property, and nothing is built until `made` is called separately.
Styles set_rule(const ElementVtable& elem, std::vector<ArgSpec> args) {
  TestEngine test;
  // Named because `set` is handed the list itself, not a temporary made in the call.
  Args list = make_args(std::move(args));
  DiagResult<Styles> styles = elem.set(test.engine, list);
  EXPECT_TRUE(styles.has_value()) << testing::describe(styles);
  return styles ? *styles : Styles();
}

// The field read through the chain, in its language form.
std::string read(const Content& elem, std::string_view field, const StyleChain& chain = StyleChain()) {
  // Fields are looked up by their hyphenated language name. The two fallback texts differ on
  // purpose: `(no field)` means the table doesn't list the name, `(nothing)` means it does but the
  // field gave no value. The latter is what `size` on a square and `radius` on a circle return, as
  // they are only shorthands for width and height.
  for (const ElementField& f : elem.vtable().fields) {
    if (f.name != field) continue;
    // The element's own value and the chain are resolved together here, with defaults and folding
    // applied, so the text is the effective value and not just what was written on the element.
    std::optional<Value> value = f.get_with_styles(elem, chain);
    return value ? repr(*value) : "(nothing)";
  }
  return "(no field)";
}

// Every element built without arguments reads its defaults from an empty
// chain.
TEST(ShapeElements, DefaultsWithAnEmptyChain) {
  struct Case {
    const ElementVtable& elem;
    std::vector<std::pair<std::string_view, std::string>> fields;
  };
  // Defaults differ between kinds that look alike: a line's stroke is already `1pt + black`, while
  // the closed shapes and the curve report `auto`. `(:)` is an empty dictionary, meaning no side
  // or corner is set, whereas the inset default is one length for all sides and so prints as `0% +
  // 5pt`.
  const Case cases[] = {
      {LineElem::kVtable,
       {{"start", "(0% + 0pt, 0% + 0pt)"}, {"end", "none"}, {"length", "0% + 30pt"}, {"angle", "0deg"}, {"stroke", "1pt + black"}}},
      {CurveElem::kVtable, {{"fill", "none"}, {"fill-rule", "\"non-zero\""}, {"stroke", "auto"}, {"components", "()"}}},
      {CurveClose::kVtable, {{"mode", "\"smooth\""}}},
      {RectElem::kVtable,
       {{"width", "auto"},
        {"height", "auto"},
        {"fill", "none"},
        {"stroke", "auto"},
        {"radius", "(:)"},
        {"inset", "0% + 5pt"},
        {"outset", "(:)"},
        {"body", "none"}}},
      {SquareElem::kVtable, {{"width", "auto"}, {"height", "auto"}, {"inset", "0% + 5pt"}, {"size", "(nothing)"}}},
      {EllipseElem::kVtable,
       {{"width", "auto"}, {"fill", "none"}, {"stroke", "auto"}, {"inset", "0% + 5pt"}, {"outset", "(:)"}, {"body", "none"}}},
      {CircleElem::kVtable, {{"width", "auto"}, {"stroke", "auto"}, {"inset", "0% + 5pt"}, {"radius", "(nothing)"}}},
      {PolygonElem::kVtable, {{"fill", "none"}, {"fill-rule", "\"non-zero\""}, {"stroke", "auto"}, {"vertices", "()"}}},
  };
  for (const Case& c : cases) {
    // Names the element in a failure, since the field names repeat across the table.
    SCOPED_TRACE(c.elem.name);
    // No arguments are given, so whatever `read` finds comes from the defaults.
    const Content elem = made(c.elem, {});
    for (const auto& [field, expected] : c.fields) EXPECT_EQ(read(elem, field), expected) << field;
  }
}

TEST(ShapeElements, Constructors) {
  struct Case {
    const char* label;
    const ElementVtable& elem;
    std::vector<ArgSpec> args;
    std::string expected;
  };
  // Only fields that were given appear in the printed element, so these strings also show which
  // fields a call sets. Plain lengths are widened to relative ones: 1pt prints as `0% + 1pt`. For
  // the circle, a radius of 10pt sets width and height to 20pt each, 1em gives 2em, and `auto`
  // passes through undoubled. Once `size` or `radius` is taken, a width or height given beside it
  // is never read and ends up as an unexpected argument, hence positions such as `@ 1005`.
  const Case cases[] = {
      {"line", LineElem::kVtable, {{"start", point(1, 2), 4}, {"end", Value(), 5}},
       "line(start: (0% + 1pt, 0% + 2pt), end: none)"},
      {"line start as a length", LineElem::kVtable, {{"start", length(1), 4}}, "expected array, found length @ 4"},
      {"line start of three", LineElem::kVtable, {{"start", array({length(1), length(2), length(3)}), 4}},
       "array must contain exactly two items @ 4 | the first item determines the value for the X axis "
       "and the second item the value for the Y axis"},
      {"line takes no positional", LineElem::kVtable, {{"", length(1), 4}}, "unexpected argument @ 1004"},
      // Square: the size stands for width and height, which it leaves for the
      // caller to refuse.
      {"square size", SquareElem::kVtable, {{"size", length(20), 4}},
       "square(width: 0% + 20pt, height: 0% + 20pt)"},
      {"square size auto", SquareElem::kVtable, {{"size", Value::auto_(), 4}}, "square(width: auto, height: auto)"},
      {"square size and height", SquareElem::kVtable, {{"size", length(10), 4}, {"height", length(10), 5}},
       "unexpected argument: height @ 1005"},
      {"square width and height", SquareElem::kVtable, {{"width", length(10), 4}, {"height", length(20), 5}},
       "square(width: 0% + 10pt, height: 0% + 20pt)"},
      {"square body", SquareElem::kVtable, {{"", str_value("a"), 4}}, "square(body: [a])"},
      {"square size refused", SquareElem::kVtable, {{"size", int_value(1), 4}},
       "expected length or auto, found integer @ 4 | a length needs a unit - did you mean 1pt?"},
      // Circle: the radius is half of both.
      {"circle radius", CircleElem::kVtable, {{"radius", length(10), 4}}, "circle(width: 0% + 20pt, height: 0% + 20pt)"},
      {"circle radius in em", CircleElem::kVtable, {{"radius", em(1), 4}}, "circle(width: 0% + 2em, height: 0% + 2em)"},
      {"circle radius auto", CircleElem::kVtable, {{"radius", Value::auto_(), 4}},
       "circle(width: auto, height: auto)"},
      {"circle radius and width", CircleElem::kVtable, {{"radius", length(5), 4}, {"width", length(10), 5}},
       "unexpected argument: width @ 1005"},
      {"ellipse stroke dictionary of sides", EllipseElem::kVtable,
       {{"stroke", dict({{"left", length(1)}}), 4}},
       "unexpected key \"left\", valid keys are \"paint\", \"thickness\", \"cap\", \"join\", \"dash\", and "
       "\"miter-limit\" @ 4"},
      {"rect positional length", RectElem::kVtable, {{"", length(1), 4}}, "unexpected argument @ 1004"},
      // Polygon: named arguments anywhere, every bad vertex reported.
      {"polygon", PolygonElem::kVtable,
       {{"", point(0, 0), 4}, {"fill", red(), 5}, {"", point(1, 0), 6}, {"", point(0, 1), 7}},
       "polygon(\n  fill: rgb(\"#ff4136\"),\n  vertices: (\n    (0% + 0pt, 0% + 0pt),\n    (0% + 1pt, 0% + 0pt),\n"
       "    (0% + 0pt, 0% + 1pt),\n  ),\n)"},
      {"polygon bad vertices", PolygonElem::kVtable,
       {{"", array({length(1), length(2), length(3)}), 4}, {"", length(1), 5}},
       "array must contain exactly two items @ 4 | the first item determines the value for the X axis and "
       "the second item the value for the Y axis ;; expected array, found length @ 5"},
      {"polygon fill rule", PolygonElem::kVtable, {{"fill-rule", str_value("Even-Odd"), 4}},
       "expected \"non-zero\" or \"even-odd\" @ 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases are const, so the arguments are copied here and the call consumes its own copy.
    EXPECT_EQ(construct(c.elem, c.args), c.expected);
  }
}

TEST(ShapeElements, CurveComponents) {
  // A valid component, used both alone and between two bad ones. It prints as `line(end: ...)`,
  // the same name the line element uses, though it is a different element.
  const Value line = content(made(CurveLine::kVtable, {{"", point(1, 2), 4}}));
  // Real content that is no curve component, to separate the content cast from the component
  // check.
  const Value rect = content(made(RectElem::kVtable, {}));
  struct Case {
    const char* label;
    const ElementVtable& elem;
    std::vector<ArgSpec> args;
    std::string expected;
  };
  // Components go through two steps, which explains the two messages. A value is first cast to
  // content: a string or none passes that and then fails as `expecting a curve element`, while an
  // integer fails at once with `expected content`. In the case of three components the bad ones at
  // 4 and 6 are both reported although 5 is good. Positional points are taken in order, so a cubic
  // with one argument fills its first control and misses `control-end`. `auto` is accepted for the
  // first control but not for the second.
  const Case cases[] = {
      {"components", CurveElem::kVtable, {{"", line, 4}, {"fill", red(), 5}},
       "curve(\n  fill: rgb(\"#ff4136\"),\n  components: (line(end: (0% + 1pt, 0% + 2pt)),),\n)"},
      {"a string", CurveElem::kVtable, {{"", str_value("abc"), 4}}, "expecting a curve element @ 4"},
      {"an integer", CurveElem::kVtable, {{"", int_value(1), 4}}, "expected content, found integer @ 4"},
      {"another element", CurveElem::kVtable, {{"", rect, 4}}, "expecting a curve element @ 4"},
      {"every bad component", CurveElem::kVtable, {{"", Value(), 4}, {"", line, 5}, {"", int_value(1), 6}},
       "expecting a curve element @ 4 ;; expected content, found integer @ 6"},
      {"move without start", CurveMove::kVtable, {}, "missing argument: start @ 3"},
      {"quad with auto", CurveQuad::kVtable, {{"", Value::auto_(), 4}, {"", point(1, 1), 5}},
       "quad(control: auto, end: (0% + 1pt, 0% + 1pt))"},
      {"quad with a length", CurveQuad::kVtable, {{"", length(1), 4}, {"", point(1, 1), 5}},
       "expected array, none, or auto, found length @ 4"},
      {"cubic with one point", CurveCubic::kVtable, {{"", Value(), 4}}, "missing argument: control-end @ 3"},
      {"cubic start refused", CurveCubic::kVtable, {{"", length(1), 4}},
       "expected array, auto, or none, found length @ 4"},
      {"cubic end refused", CurveCubic::kVtable, {{"", Value(), 4}, {"", Value::auto_(), 5}},
       "expected array or none, found auto @ 5"},
      {"close mode", CurveClose::kVtable, {{"mode", str_value("straight"), 4}}, "close(mode: \"straight\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(construct(c.elem, c.args), c.expected);
  }
}

// Set rules meet the element's own values: newest wins, a folding field's
// own value folds over the set rules' (what it leaves open comes from them),
// and a shorthand sets two fields.
TEST(ShapeElements, SetRulesAndFolds) {
  // `set` goes into a style rule and `own` into the constructor; `field` is then read with both in
  // play. Positions start at 4 for the rule and 5 for the element.
  struct Case {
    const char* label;
    const ElementVtable& elem;
    std::vector<ArgSpec> set;
    std::vector<ArgSpec> own;
    std::string_view field;
    std::string expected;
  };
  // The folded stroke expected wherever the rule gives 2pt and the element gives red: thickness
  // comes from the rule, paint from the element.
  const std::string two_red = "2pt + rgb(\"#ff4136\")";
  // Folding works part by part. For the rect inset, the element gives top 2pt, the rule gives left
  // 1pt, and right and bottom fall back to the default 5pt. For the ellipse outset the default is
  // empty, so bottom stays out: `x` gives left and right 1pt, and top is 2pt. For the rect stroke,
  // 2pt from the rule covers four sides and only top gains red. Explicit `none` and `auto` are
  // complete values: they replace the rule's stroke instead of folding with it, as does a `none`
  // dash within the stroke.
  const Case cases[] = {
      {"line dash none hides the set rule's", LineElem::kVtable,
       {{"stroke", dict({{"dash", str_value("dashed")}}), 4}}, {{"stroke", dict({{"dash", Value()}}), 5}},
       "stroke", "(dash: none)"},
      {"line end none is its own", LineElem::kVtable, {{"end", point(1, 1), 4}}, {{"end", Value(), 5}}, "end",
       "none"},
      {"ellipse stroke none", EllipseElem::kVtable, {{"stroke", red(), 4}}, {{"stroke", Value(), 5}}, "stroke",
       "none"},
      {"ellipse stroke auto", EllipseElem::kVtable, {{"stroke", red(), 4}}, {{"stroke", Value::auto_(), 5}},
       "stroke", "auto"},
      {"polygon stroke none", PolygonElem::kVtable, {{"stroke", red(), 4}}, {{"stroke", Value(), 5}}, "stroke",
       "none"},
      {"curve stroke none", CurveElem::kVtable, {{"stroke", length(2), 4}}, {{"stroke", Value(), 5}}, "stroke",
       "none"},
      {"rect stroke none", RectElem::kVtable, {{"stroke", red(), 4}}, {{"stroke", Value(), 5}}, "stroke", "none"},
      {"square size in a set rule", SquareElem::kVtable, {{"size", length(10), 4}}, {}, "height", "0% + 10pt"},
      {"circle radius in a set rule", CircleElem::kVtable, {{"radius", length(3), 4}}, {}, "width", "0% + 6pt"},
      {"square own auto hides the set size", SquareElem::kVtable, {{"size", length(10), 4}},
       {{"size", Value::auto_(), 5}}, "width", "auto"},
      {"close mode", CurveClose::kVtable, {{"mode", str_value("straight"), 4}}, {}, "mode", "\"straight\""},
      {"line relative", CurveLine::kVtable, {{"relative", Value::from_bool(true), 4}}, {{"", point(0, 0), 5}},
       "relative", "true"},
      {"line own relative", CurveLine::kVtable, {{"relative", Value::from_bool(true), 4}},
       {{"", point(0, 0), 5}, {"relative", Value::from_bool(false), 6}}, "relative", "false"},
      {"line stroke", LineElem::kVtable, {{"stroke", length(2), 4}}, {{"stroke", red(), 5}}, "stroke", two_red},
      {"curve stroke", CurveElem::kVtable, {{"stroke", length(2), 4}}, {{"stroke", red(), 5}}, "stroke", two_red},
      {"ellipse stroke", EllipseElem::kVtable, {{"stroke", length(2), 4}}, {{"stroke", red(), 5}}, "stroke",
       two_red},
      {"circle stroke", CircleElem::kVtable, {{"stroke", length(2), 4}}, {{"stroke", red(), 5}}, "stroke",
       two_red},
      {"polygon stroke", PolygonElem::kVtable, {{"stroke", length(2), 4}}, {{"stroke", red(), 5}}, "stroke",
       two_red},
      {"rect stroke side by side", RectElem::kVtable, {{"stroke", length(2), 4}},
       {{"stroke", dict({{"top", red()}}), 5}}, "stroke",
       "(\n  left: 2pt,\n  top: " + two_red + ",\n  right: 2pt,\n  bottom: 2pt,\n)"},
      {"rect inset", RectElem::kVtable, {{"inset", dict({{"left", length(1)}}), 4}},
       {{"inset", dict({{"top", length(2)}}), 5}}, "inset",
       "(\n  left: 0% + 1pt,\n  top: 0% + 2pt,\n  right: 0% + 5pt,\n  bottom: 0% + 5pt,\n)"},
      {"ellipse outset", EllipseElem::kVtable, {{"outset", dict({{"x", length(1)}}), 4}},
       {{"outset", dict({{"top", length(2)}}), 5}}, "outset", "(left: 0% + 1pt, top: 0% + 2pt, right: 0% + 1pt)"},
      {"rect radius", RectElem::kVtable, {{"radius", dict({{"top-left", length(1)}}), 4}},
       {{"radius", dict({{"bottom-right", length(2)}}), 5}}, "radius",
       "(top-left: 0% + 1pt, bottom-right: 0% + 2pt)"},
      {"rect fill stays whole", RectElem::kVtable, {{"fill", red(), 4}},
       {{"fill", Value::from_color(Color(colors::kBlue)), 5}}, "fill", "rgb(\"#0074d9\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Held in a local so the styles stay alive while the chain made from them is read.
    const Styles styles = set_rule(c.elem, c.set);
    const Content elem = made(c.elem, c.own);
    EXPECT_EQ(read(elem, c.field, StyleChain(styles)), c.expected);
  }
  // A set rule of the square's size gives two properties, width then height.
  EXPECT_EQ(debug(set_rule(SquareElem::kVtable, {{"size", length(1), 4}})),
            "Styles [Set(square.width: Custom(1.0pt)), Set(square.height: 1.0pt)]");
}

// Two set rules fold their strokes, the inner one's parts first.
TEST(ShapeElements, StrokesOfNestedSetRulesFold) {
  // Pointers, because an array can't hold references. The rect is included although its stroke is
  // kept per side: with four equal sides it reads back as a single stroke, so one expected string
  // serves every kind.
  const ElementVtable* kinds[] = {&LineElem::kVtable, &CurveElem::kVtable, &EllipseElem::kVtable,
                                  &CircleElem::kVtable, &PolygonElem::kVtable, &RectElem::kVtable};
  for (const ElementVtable* kind : kinds) {
    SCOPED_TRACE(kind->name);
    // Gives only the thickness; the paint is left open for the inner rule to fill.
    const Styles outer = set_rule(*kind, {{"stroke", length(2), 4}});
    const Styles inner = set_rule(*kind, {{"stroke", red(), 5}});
    const StyleChain outer_chain(outer);
    // The inner rule is linked in front of the outer chain. Both style lists and the outer chain
    // are named locals that live as long as this one.
    const StyleChain chain = outer_chain.chain(inner);
    // The element has no stroke of its own, so both parts must come from the chain. The result has
    // neither the 1pt nor the black of the line's default.
    EXPECT_EQ(read(made(*kind, {}), "stroke", chain), "2pt + rgb(\"#ff4136\")");
  }
}

TEST(ShapeElements, PolygonFieldsAndEquality) {
  const Content plain = made(PolygonElem::kVtable, {{"", point(0, 0), 4}});
  const Content nonzero = made(PolygonElem::kVtable, {{"", point(0, 0), 4}, {"fill-rule", str_value("non-zero"), 5}});
  // Writing a field's default explicitly isn't the same as leaving it out. Both polygons read
  // `non-zero`, but only one has the field set, and equality and the hash tell them apart.
  EXPECT_FALSE(plain == nonzero);
  EXPECT_NE(plain.field_hash(), nonzero.field_hash());
  EXPECT_EQ(PolygonElem::kVtable.field_id("fill-rule"), 1);
  // Ids are found by the hyphenated spelling only; the underscore form isn't an alias.
  EXPECT_EQ(PolygonElem::kVtable.field_id("fill_rule"), std::nullopt);
  // Shorthands have no id, even though `read` finds them among the table's fields.
  EXPECT_EQ(SquareElem::kVtable.field_id("size"), std::nullopt);
  EXPECT_EQ(CircleElem::kVtable.field_id("radius"), std::nullopt);
}

// `polygon.regular`, through the polygon's scope.
TEST(ShapeElements, RegularPolygons) {
  const Scope scope = PolygonElem::kVtable.scope();
  // Points at the binding found in the local scope, which therefore has to stay alive. The fatal
  // check that follows ends the test before a null binding could be dereferenced.
  const Binding* binding = scope.get("regular");
  ASSERT_NE(binding, nullptr);
  const Func regular = binding->value.as_func();
  struct Case {
    const char* label;
    std::vector<ArgSpec> args;
    std::string expected;
  };
  // The first point is repeated at the end, so n vertices give n + 1 points: 3 gives four, 1 gives
  // two, and 0 still gives one. The points are shifted so the smallest X and Y are zero. With no
  // size given the triangle comes out in em: its corners lie 0.5em from the center, which makes it
  // 0.87em wide and 0.75em high with the apex at X 0.43em. A float is refused even when whole, as
  // 3.0 is, and 2 to the power of 40 exceeds the limit of 65536.
  const Case cases[] = {
      // A triangle √3/2 em wide and 0.75em high, apex up.
      {"triangle", {},
       "polygon(\n  vertices: (\n    (0% + 0.87em, 0% + 0.75em),\n    (0% + 0pt, 0% + 0.75em),\n"
       "    (0% + 0.43em, 0% + 0pt),\n    (0% + 0.87em, 0% + 0.75em),\n  ),\n)"},
      // An axis-aligned square of side 100pt/√2.
      {"square", {{"size", length(100), 4}, {"vertices", int_value(4), 5}},
       "polygon(\n  vertices: (\n    (0% + 70.71pt, 0% + 70.71pt),\n    (0% + 0pt, 0% + 70.71pt),\n"
       "    (0% + 0pt, 0% + 0pt),\n    (0% + 70.71pt, 0% + 0pt),\n    (0% + 70.71pt, 0% + 70.71pt),\n  ),\n)"},
      {"two", {{"size", length(10), 4}, {"vertices", int_value(2), 5}},
       "polygon(\n  vertices: (\n    (0% + 10pt, 0% + 0pt),\n    (0% + 0pt, 0% + 0pt),\n"
       "    (0% + 10pt, 0% + 0pt),\n  ),\n)"},
      {"one", {{"size", length(10), 4}, {"vertices", int_value(1), 5}},
       "polygon(\n  vertices: ((0% + 0pt, 0% + 0pt), (0% + 0pt, 0% + 0pt)),\n)"},
      {"none", {{"size", length(10), 4}, {"vertices", int_value(0), 5}},
       "polygon(vertices: ((0% + 0pt, 0% + 0pt),))"},
      {"fill none is set", {{"fill", Value(), 4}, {"vertices", int_value(0), 5}},
       "polygon(fill: none, vertices: ((0% + 0pt, 0% + 0pt),))"},
      {"negative", {{"vertices", int_value(-1), 5}}, "number must be at least zero @ 5"},
      {"float", {{"vertices", Value::from_float(3.0), 5}}, "expected integer, found float @ 5"},
      {"too many", {{"vertices", int_value(std::int64_t{1} << 40), 5}},
       "a regular polygon can have at most 65536 vertices @ 5"},
      {"leftover", {{"sides", int_value(3), 5}}, "unexpected argument: sides @ 1005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // `regular` is already a function, so it goes to `call` directly and not through `construct`.
    EXPECT_EQ(call(regular, c.args), c.expected);
  }
}

}  // namespace shape_elements_test
}  // namespace selvo::library
