// Shapes and images through their paged rules: closed shapes with their
// fills, strokes, radii, insets and outsets, lines, polygons and curves,
// images in every fit, compared with golden dumps; and the errors that
// keep infinite or empty geometry out of frames.

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "pdf_builder.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/model/divider_elem.hpp"
#include "selvo/library/elements/visualize/circle_elem.hpp"
#include "selvo/library/elements/visualize/curve_close.hpp"
#include "selvo/library/elements/visualize/curve_cubic.hpp"
#include "selvo/library/elements/visualize/curve_elem.hpp"
#include "selvo/library/elements/visualize/curve_line.hpp"
#include "selvo/library/elements/visualize/curve_move.hpp"
#include "selvo/library/elements/visualize/curve_quad.hpp"
#include "selvo/library/elements/visualize/ellipse_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/elements/visualize/line_elem.hpp"
#include "selvo/library/elements/visualize/polygon_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/elements/visualize/square_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/layout/payload.hpp"
#include "support/paged_fixture.hpp"

namespace selvo::layout::testing {
namespace shape_layout_test {

namespace vis = library::visualize;
using library::Angle;
using library::Axes;
using library::Corners;
using library::Paint;
using library::SideStroke;
using library::SideStrokes;
using library::Stroke;

const Paint kRed = library::Color(library::ProcessColor::rgb(1, 0, 0));

Axes<Rel> at(double x, double y) { return {rel_pt(x), rel_pt(y)}; }
// Takes whole percentages, so 50 becomes the ratio 0.5. The result resolves against whatever
// length the layout supplies for that axis.
Rel percent(double value) { return Rel::from_ratio(Ratio(value / 100)); }

Stroke<Length> thick(double points) { return Stroke<Length>::with_thickness(pt(points)); }
// Leaves the thickness unset, so a shape stroked with this shows which default thickness is filled
// in during layout; the cases expect 1pt.
Stroke<Length> painted(Paint paint) {
  Stroke<Length> stroke;
  stroke.paint = std::move(paint);
  return stroke;
}

// Sides go in the order left, top, right, bottom. An empty optional means the side was not given,
// while an engaged but empty SideStroke() is an explicit none; the cases below use both.
Smart<SideStrokes> sides(std::optional<SideStroke> left, std::optional<SideStroke> top,
                         std::optional<SideStroke> right, std::optional<SideStroke> bottom) {
  return Smart<SideStrokes>(SideStrokes{std::move(left), std::move(top), std::move(right), std::move(bottom)});
}
Smart<SideStrokes> all_sides(Stroke<Length> stroke) {
  return Smart<SideStrokes>(SideStrokes::splat(SideStroke(std::move(stroke))));
}
Corners<std::optional<Rel>> radius(double points) { return Corners<std::optional<Rel>>::splat(rel_pt(points)); }
Sides<std::optional<Rel>> uniform(Rel value) { return Sides<std::optional<Rel>>::splat(value); }

// Takes the element by value, so passing a named element packs a copy. The local can still be
// copied or changed afterwards without touching the content already packed.
template <class E>
Content packed(E elem) {
  return Content::pack(std::move(elem));
}

// ---- Closed shapes ---------------------------------------------------------------------------

TEST(RulesGolden, ClosedShapes) {
  Paged paged;
  vis::RectElem plain{};
  vis::RectElem filled{};
  filled.fill = std::optional<Paint>(kRed);
  vis::RectElem nothing{};
  // Four explicit nones, as opposed to the untouched stroke of `plain`, which gets the default
  // outline. With no fill either, nothing is left to draw.
  nothing.stroke = sides(SideStroke(), SideStroke(), SideStroke(), SideStroke());
  vis::RectElem top_only{};
  top_only.stroke = sides({}, SideStroke(painted(kRed)), {}, {});
  vis::RectElem with_body{};
  with_body.body = std::optional<Content>(blk("b:40:10"));
  vis::RectElem rounded{};
  rounded.fill = std::optional<Paint>(kRed);
  rounded.stroke = all_sides(thick(2));
  rounded.radius = radius(5);
  rounded.body = std::optional<Content>(blk("b:40:10"));
  vis::RectElem unequal{};
  // The widths alternate 1, 4, 1, 4 around the rectangle, so each of the four rounded corners
  // joins two sides of different thickness.
  unequal.stroke = sides(SideStroke(thick(1)), SideStroke(thick(4)), SideStroke(thick(1)), SideStroke(thick(4)));
  unequal.radius = radius(8);
  unequal.width = Smart<Rel>(rel_pt(60));
  unequal.height = library::Sizing(rel_pt(30));
  vis::RectElem outset{};
  outset.fill = std::optional<Paint>(kRed);
  outset.outset = uniform(rel_pt(3));
  // A relative inset counts on both sides of an axis: 10% left and right take 20% of the width
  // together. That stays under the 100% at which ShapeErrors expects a refusal.
  outset.inset = uniform(percent(10));
  outset.body = std::optional<Content>(blk("b:40:10"));
  // Copied while it still equals `with_body`, so the two cases differ in the inset alone. The
  // default 5pt on each side turns the 40 x 10 body into 50 x 20; an explicit zero keeps 40 x 10.
  vis::RectElem zero_inset = with_body;
  zero_inset.inset = uniform(rel_pt(0));
  vis::RectElem sized{};
  sized.width = Smart<Rel>(Rel::from_length(Length::from_abs(Abs::cm(2))));

  vis::SquareElem square{};
  vis::SquareElem square_body{};
  square_body.body = std::optional<Content>(blk("b:40:10"));
  vis::SquareElem wide_square{};
  // Half of the 200pt region is 100pt. The case gives a region 200pt high, so the equally tall
  // square has room and the height does not limit it.
  wide_square.width = Smart<Rel>(percent(50));

  vis::CircleElem circle{};
  circle.fill = std::optional<Paint>(kRed);
  circle.stroke = Smart<SideStroke>(SideStroke(thick(2)));
  circle.body = std::optional<Content>(blk("b:20:10"));
  vis::EllipseElem ellipse{};
  ellipse.outset = uniform(rel_pt(5));
  vis::EllipseElem unstroked{};
  unstroked.fill = std::optional<Paint>(kRed);
  // An explicit none, needed to tell this case apart from an untouched stroke. The fill has to be
  // drawn without any outline.
  unstroked.stroke = Smart<SideStroke>(SideStroke());

  // Each case gives a title, the content, the region width and a list of region heights. The
  // second case repeats the plain rect in a 20 x 10 region, smaller than the 45 x 30 default, to
  // show that the default size yields to the space available.
  const std::vector<Case> cases = {
      {"a rect without anything: 45 x 30, outlined in black 1pt", packed(plain), 200, {100}},
      {"a rect without anything in a small region takes the region", packed(plain), 20, {10}},
      {"a filled rect is not outlined", packed(filled), 200, {100}},
      {"a rect with every side none and no fill draws nothing", packed(nothing), 200, {100}},
      {"only the top side stroked, 1pt from the default", packed(top_only), 200, {100}},
      {"a body grows by the default 5pt inset", packed(with_body), 200, {100}},
      {"zero inset leaves the body as it is", packed(zero_inset), 200, {100}},
      {"fill, 2pt stroke and 5pt radius around a body", packed(rounded), 200, {100}},
      {"unequal strokes around an 8pt radius, 60 x 30", packed(unequal), 200, {100}},
      {"an outset of 3pt and a 10% inset", packed(outset), 200, {100}},
      {"a rect 2cm wide and of automatic height", packed(sized), 200, {100}},
      {"a square without body is 30 x 30", packed(square), 200, {100}},
      {"a square around a 40 x 10 body is 50 x 50", packed(square_body), 200, {100}},
      {"a square half the width wide is as tall", packed(wide_square), 200, {200}},
      {"a filled circle with a 2pt stroke around a body", packed(circle), 200, {100}},
      {"an ellipse with a 5pt outset draws beyond its frame", packed(ellipse), 200, {100}},
      {"an ellipse with stroke none is only filled", packed(unstroked), 200, {100}},
  };
  expect_golden("rules_closed_shapes.txt", run(paged, cases));
}

// ---- Lines, polygons and curves -----------------------------------------------------------

Content curve_of(std::vector<Content> components, std::optional<Paint> fill = std::nullopt) {
  vis::CurveElem curve{};
  // Assigned only when a fill was passed, so that otherwise the field stays unset instead of being
  // set to an explicit none.
  if (fill) curve.fill = std::optional<Paint>(fill);
  curve.components = std::move(components);
  return packed(std::move(curve));
}
Content move_to(double x, double y) { return packed(vis::CurveMove{at(x, y), {}}); }
Content line_to(double x, double y, bool relative = false) {
  vis::CurveLine line{at(x, y), {}};
  // The field is touched only for relative lines; absolute ones leave it unset and so exercise the
  // default.
  if (relative) line.relative = true;
  return packed(std::move(line));
}
// `start` has three states: nullopt puts the first control at the pen, auto mirrors the previous
// segment's second control, and a point is used as given. `end` has two: without a value, the
// second control falls on the end point.
Content cubic_to(std::optional<Smart<Axes<Rel>>> start, std::optional<Axes<Rel>> end, Axes<Rel> to) {
  return packed(vis::CurveCubic{std::move(start), std::move(end), to, {}});
}
// The control can be auto, absent or a point. Absent makes the segment straight, although it still
// comes out as a cubic.
Content quad_to(Smart<std::optional<Axes<Rel>>> control, Axes<Rel> to) {
  return packed(vis::CurveQuad{std::move(control), to, {}});
}
Content close(std::optional<library::CloseMode> mode = std::nullopt) {
  vis::CurveClose elem{};
  // Without a mode the element's default applies, which the expected paths below show to be the
  // smooth close.
  if (mode) elem.mode = *mode;
  return packed(std::move(elem));
}

// Covers how open and closed paths are sized and styled. The frame sizes named in the titles
// follow from the points, so changing a coordinate here changes the golden dump as well.
TEST(RulesGolden, LinesPolygonsAndCurves) {
  Paged paged;
  vis::LineElem back{};
  back.start = at(10, 10);
  back.length = rel_pt(20);
  // From (10, 10), 20pt at 180 degrees ends at (-10, 10). The part left of x = 0 adds nothing to
  // the frame, which stays 10 x 10.
  back.angle = Angle::deg(180);
  vis::LineElem to_end{};
  to_end.end = std::optional<Axes<Rel>>(at(40, 20));
  // Far longer than the 200pt region, so the length would stand out in the dump if it were used
  // despite the end point.
  to_end.length = rel_pt(500);
  vis::LineElem half{};
  half.length = percent(50);
  // At 90 degrees the line runs vertically, so 50% is taken from the region's height of 100 and
  // gives 50pt; taken from the width it would give 100pt.
  half.angle = Angle::deg(90);
  vis::LineElem red{};
  red.stroke = painted(kRed);

  vis::PolygonElem empty{};
  vis::PolygonElem single{};
  single.vertices = {at(10, 10)};
  vis::PolygonElem filled{};
  filled.fill = std::optional<Paint>(kRed);
  filled.vertices = {at(0, 0), at(40, 0), at(20, 30)};
  vis::PolygonElem outlined = filled;
  // Replaces the copied red fill with an explicit none. An outline by default depends on there
  // being no fill, so the same triangle now gets the black stroke.
  outlined.fill = std::optional<Paint>();
  vis::PolygonElem negative = outlined;
  // The first vertex lies left of the origin and contributes only its y of 20; the second
  // contributes its x of 10. The frame is therefore 10 x 20 and the line sticks out on the left.
  negative.vertices = {at(-5, 20), at(10, 0)};
  negative.fill_rule = library::FillRule::EvenOdd;

  // Builds the same open path for both close modes, so a difference between the two dumps can come
  // only from the close.
  const auto smooth = [](std::optional<library::CloseMode> mode) {
    return curve_of({move_to(0, 50), line_to(100, 50),
                     cubic_to(std::nullopt, at(90, 0), at(50, 0)), close(mode)});
  };

  const std::vector<Case> cases = {
      {"a line without settings: 30pt across", packed(vis::LineElem{}), 200, {100}},
      {"a line drawn back from (10, 10): 10 x 10, partly outside", packed(back), 200, {100}},
      {"a line with an end ignores its length", packed(to_end), 200, {100}},
      {"a 50% line at 90 degrees resolves against the height", packed(half), 200, {100}},
      {"a line with only a paint is 1pt thick", packed(red), 200, {100}},
      {"a divider is a line from the styles", packed(library::model::DividerElem{}), 200, {100}},
      {"a polygon without vertices: empty 0 x 0", packed(empty), 200, {100}},
      {"a polygon of one vertex: a move and a close", packed(single), 200, {100}},
      {"a filled polygon is not outlined", packed(filled), 200, {100}},
      {"an unfilled polygon is outlined in black", packed(outlined), 200, {100}},
      {"a vertex left of the origin adds only its y", packed(negative), 200, {100}},
      {"a smooth close draws a cubic back to the start", smooth(std::nullopt), 200, {100}},
      {"a straight close only closes", smooth(library::CloseMode::Straight), 200, {100}},
      {"auto controls mirror the previous control; after a line the pen",
       curve_of({line_to(10, 0), cubic_to(Smart<Axes<Rel>>(), at(20, 10), at(30, 0)),
                 cubic_to(Smart<Axes<Rel>>(), std::nullopt, at(60, 0))}),
       200, {100}},
      {"a quad without control is straight",
       curve_of({move_to(0, 0), quad_to(Smart<std::optional<Axes<Rel>>>(std::nullopt), at(30, 30))}), 200,
       {100}},
      {"relative lines accumulate from the pen",
       curve_of({line_to(50, 0, true), line_to(0, 50, true)}), 200, {100}},
      {"a single move draws nothing but sizes the frame", curve_of({move_to(10, 20)}), 200, {100}},
      {"a close after a move emits nothing; the line starts with a move",
       curve_of({move_to(5, 5), close(), line_to(20, 5)}), 200, {100}},
      {"a bulging cubic widens the frame to the bulge",
       curve_of({move_to(0, 0), cubic_to(Smart<Axes<Rel>>(at(0, 100)), at(100, 100), at(100, 0))}), 200,
       {200}},
      {"a filled curve is not outlined",
       curve_of({move_to(0, 0), line_to(20, 0), line_to(20, 20), close()}, kRed), 200, {100}},
  };
  expect_golden("rules_paths.txt", run(paged, cases));
}

// The items of the curve a curve element becomes, with every point.
std::vector<library::CurveItem> curve_items(Paged& paged, const Content& curve) {
  Locator locator(3);
  // Calls the layout function directly, without going through the rules. The region is 200 x 100
  // and expands on neither axis, so the points stay those of the curve itself.
  auto frame = layout_curve(curve, paged.engine(), locator, StyleChain(paged.shared()),
                            library::LayoutRegion{Size{Abs::pt(200), Abs::pt(100)}, {false, false}});
  // A failed or empty layout gives no items, which describe_points turns into an empty string. The
  // comparison then fails with a readable difference, and the access to the first item below is
  // never reached.
  if (!frame || frame->is_empty()) return {};
  // Relies on the curve being the frame's first item and a shape. The points are returned by
  // value, since the frame ends with this function.
  const auto& item = get<library::ShapeItem>(frame->items().front().second.v);
  return std::get<library::Curve>(library::payload_as<library::Shape>(item.shape)->geometry).items;
}

std::string describe_points(const std::vector<library::CurveItem>& items) {
  std::string out;
  const auto point = [](library::Point p) {
    // Rounds to thousandths, then keeps six characters: 50 prints as 50.000, 100 as 100.00 and -10
    // as -10.00. Larger numbers thus show fewer decimals. std::lround yields an integer, so a tiny
    // negative value prints as 0.0000 and not with a minus sign.
    return "(" + std::to_string(std::lround(p.x.to_pt() * 1000) / 1000.0).substr(0, 6) + ", " +
           std::to_string(std::lround(p.y.to_pt() * 1000) / 1000.0).substr(0, 6) + ")";
  };
  // Each item ends with a space, the last one too, so the expected strings must keep their
  // trailing space.
  for (const library::CurveItem& item : items) {
    std::visit(
        [&](const auto& entry) {
          using T = std::decay_t<decltype(entry)>;
          if constexpr (std::is_same_v<T, library::CurveItem::Move>) out += "M" + point(entry.to) + " ";
          if constexpr (std::is_same_v<T, library::CurveItem::Line>) out += "L" + point(entry.to) + " ";
          if constexpr (std::is_same_v<T, library::CurveItem::Cubic>) {
            out += "C" + point(entry.control1) + point(entry.control2) + point(entry.to) + " ";
          }
          if constexpr (std::is_same_v<T, library::CurveItem::Close>) out += "Z ";
        },
        item.v);
  }
  return out;
}

// Checks exact control points, which the frame sizes alone would not reveal. The mirrored control
// is twice the joint minus the previous control, worked out for each curve below.
TEST(CurveLayout, ControlPointsOfSegmentsAndCloses) {
  Paged paged;
  const Content smooth = curve_of({move_to(0, 50), line_to(100, 50), cubic_to(std::nullopt, at(90, 0), at(50, 0)),
                                   close()});
  // The cubic has no start control, so its first control is the pen, (100, 50). The close mirrors
  // (90, 0) about (50, 0) to (10, 0). The path begins with a line, which has no control to mirror,
  // so the second control is the start point (0, 50).
  EXPECT_EQ(describe_points(curve_items(paged, smooth)),
            "M(0.0000, 50.000) L(100.00, 50.000) C(100.00, 50.000)(90.000, 0.0000)(50.000, 0.0000) "
            "C(10.000, 0.0000)(0.0000, 50.000)(0.0000, 50.000) Z ");
  const Content mirrored = curve_of({move_to(0, 0), cubic_to(Smart<Axes<Rel>>(at(0, 10)), at(10, 10), at(20, 0)),
                                     cubic_to(Smart<Axes<Rel>>(), std::nullopt, at(40, 0))});
  // The auto start mirrors (10, 10) about (20, 0): x is 40 - 10 = 30 and y is 0 - 10 = -10. With
  // no end control, the second one repeats the end point (40, 0).
  EXPECT_EQ(describe_points(curve_items(paged, mirrored)),
            "M(0.0000, 0.0000) C(0.0000, 10.000)(10.000, 10.000)(20.000, 0.0000) "
            "C(30.000, -10.00)(40.000, 0.0000)(40.000, 0.0000) ");
  const Content quad = curve_of({move_to(0, 0), quad_to(Smart<std::optional<Axes<Rel>>>(std::nullopt), at(30, 30))});
  // Raising a quadratic to a cubic moves each control two thirds of the way to the quadratic's
  // control. With that control at the end point, the first is (20, 20) and the second is (30, 30).
  EXPECT_EQ(describe_points(curve_items(paged, quad)),
            "M(0.0000, 0.0000) C(20.000, 20.000)(30.000, 30.000)(30.000, 30.000) ");
  // A smooth close after a cubic leaves along the first control's mirror.
  const Content loop = curve_of({move_to(0, 0), cubic_to(Smart<Axes<Rel>>(at(10, -10)), at(20, -10), at(30, 0)),
                                 close()});
  // Both ends are mirrored: (20, -10) about (30, 0) gives (40, 10) for leaving, and (10, -10)
  // about the origin gives (-10, 10) for arriving. The tangent is therefore continuous at the
  // start as well.
  EXPECT_EQ(describe_points(curve_items(paged, loop)),
            "M(0.0000, 0.0000) C(10.000, -10.00)(20.000, -10.00)(30.000, 0.0000) "
            "C(40.000, 10.000)(-10.00, 10.000)(0.0000, 0.0000) Z ");
}

// ---- Images ---------------------------------------------------------------------------------

// A whole number as a PDF writes it: digits only, however large.
std::string whole(double value) {
  // The largest finite double has 309 digits before the point, so 400 characters hold it with a
  // sign and the terminator. std::to_string would add six decimals.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// A PDF of one page of `width` x `height` points, as image bytes.
Value pdf_page(double width, double height) {
  // The objects refer to one another by number, and those numbers are their places in this list:
  // catalog 1, page tree 2, page 3. Reordering the list would break the references.
  const std::string pdf = library::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + whole(width) + " " + whole(height) + "] >>"});
  return Value::from_bytes(
      library::Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()}));
}

// Builds the image through the element's own constructor, with the source as the one positional
// argument and the rest named. Argument parsing is thereby part of what the cases test, unlike for
// the shapes, whose fields are set directly.
Content image(Paged& paged, Value source, std::vector<std::pair<const char*, Value>> named = {}) {
  const Span span = Span::detached();
  std::vector<library::Arg> items = {library::Arg{span, std::nullopt, {std::move(source), span}}};
  for (auto& [name, value] : named) items.push_back(library::Arg{span, Str(name), {std::move(value), span}});
  library::Args args(span, std::move(items));
  auto content = vis::ImageElem::kVtable.construct(paged.engine(), args);
  // ADD_FAILURE records the failure and carries on. A fatal ASSERT would not compile here, because
  // it returns without a value from a function that must return content; empty content stands in
  // instead.
  if (!content) ADD_FAILURE() << "the image was not built";
  return content ? *content : Content::empty();
}

Value length(double points) { return Value::from_length(pt(points)); }
Value fit(const char* name) { return Value::from_str(Str(name)); }

TEST(RulesGolden, Images) {
  Paged paged;
  // Twice as wide as high, so in a square box the three fit modes must give three different
  // results.
  const Value wide = pdf_page(200, 100);
  // Cover scales the 200 x 100 page by 1 and loses 50pt at the left and at the right. Contain
  // scales it by 0.5 to 100 x 50, leaving 25pt above and below. Stretch gives 100 x 100 and gives
  // up the aspect ratio.
  const auto box = [&](const char* mode) {
    return image(paged, wide, {{"width", length(100)}, {"height", length(100)}, {"fit", fit(mode)}});
  };
  const std::vector<Case> cases = {
      {"a 200 x 100 page at its natural size", image(paged, wide), 300, {300}},
      {"shrunk to a narrower region with its aspect ratio kept", image(paged, wide), 100, {300}},
      {"cover in a 100 x 100 box: scaled to the height, centred, clipped", box("cover"), 300, {300}},
      {"contain in a 100 x 100 box: scaled to the width, centred", box("contain"), 300, {300}},
      {"stretch in a 100 x 100 box: exactly the box", box("stretch"), 300, {300}},
      {"only a width of 50pt: the height follows", image(paged, wide, {{"width", length(50)}}), 300, {300}},
  };
  expect_golden("rules_images.txt", run(paged, cases));
}

// ---- Errors ---------------------------------------------------------------------------------

std::string error_of(Paged& paged, const Content& content) {
  RegionList regions(200, {100});
  // If the layout succeeds, this returns the dump of the frames instead, which then fails the
  // comparison in the caller and shows what was laid out.
  return describe(paged.layout(content, regions.regions));
}

// Expected texts are compared whole: the message, any hint after a bar, and the final newline.
// Changing the wording of an error means changing it here too.
TEST(ShapeErrors, InfiniteOrEmptyGeometryIsRefused) {
  Paged paged;
  const double inf = std::numeric_limits<double>::infinity();
  vis::RectElem wide{};
  // 60% left and 40% right make exactly 100%, the smallest sum that is refused. The size is the
  // body divided by what remains, and nothing remains.
  wide.inset = Sides<std::optional<Rel>>{percent(60), {}, percent(40), {}};
  wide.body = std::optional<Content>(blk("b:10:10"));
  vis::EllipseElem ellipse{};
  // The inset alone is 80%, which a rect would accept. The ellipse adds about 14.6% at the top and
  // at the bottom, some 29.3% together, so the sum passes 100% and the hint explains why.
  ellipse.inset = Sides<std::optional<Rel>>{{}, percent(40), {}, percent(40)};
  ellipse.body = std::optional<Content>(blk("b:10:10"));
  vis::LineElem line{};
  line.length = rel_pt(inf);
  vis::LineElem from_far{};
  // Here the length is the default and finite; the start alone is infinite. Checking the length by
  // itself would miss it.
  from_far.start = at(-inf, 0);
  vis::PolygonElem polygon{};
  polygon.vertices = {at(0, 0), at(inf, 10)};
  vis::PolygonElem far_left{};
  // Points left of the origin do not widen the frame, so a vertex at minus infinity leaves the
  // size finite. It has to be refused for its own coordinate and not through the frame size.
  far_left.vertices = {at(0, 0), at(-inf, 10)};

  const std::vector<std::pair<std::string, Content>> cases = {
      {"error: relative inset of the left and right sides must sum to less than 100%\n", packed(wide)},
      {"error: relative inset of the top and bottom sides must sum to less than 100% | circles and "
       "ellipses add about 14.6% on each side to keep the body inside the curve\n",
       packed(ellipse)},
      {"error: cannot create line with infinite length\n", packed(line)},
      {"error: cannot create line with infinite length\n", packed(from_far)},
      {"error: cannot create polygon with infinite size\n", packed(polygon)},
      {"error: cannot create polygon with infinite size\n", packed(far_left)},
      {"error: cannot create curve with infinite size\n", curve_of({move_to(0, 0), line_to(inf, 0)})},
      {"error: cannot create curve with infinite size\n", curve_of({move_to(inf, 0)})},
      {"error: cannot create curve with infinite size\n",
       curve_of({move_to(0, 0), cubic_to(Smart<Axes<Rel>>(at(-inf, 0)), std::nullopt, at(10, 0))})},
  };
  for (const auto& [expected, content] : cases) EXPECT_EQ(error_of(paged, content), expected);
}

// Tests the size calculation without decoding an image, which allows pixel sizes and resolutions
// that are awkward to put in a real file.
TEST(ImageSizes, NaturalSizesAndTheirFaults) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Unbounded in height, so shrinking is decided by the 500pt width alone.
  const library::LayoutRegion roomy{Size{Abs::pt(500), Abs::inf()}, {false, false}};
  struct Case {
    std::string name;
    double width, height, dpi;
    std::string expected;
  };
  // The natural size is pixels * 72 / dpi: 960 at 96 dpi is 720pt, over the limit, so the size
  // becomes 500 and 500 / 2 = 250. 96 pixels at 96 dpi are 72pt and fit. A resolution of zero
  // gives infinity and an infinite one gives zero; both are refused.
  const std::vector<Case> cases = {
      {"960 x 480 pixels at 96 dpi: 720pt natural, shrunk to 500 x 250", 960, 480, 96, "500 x 250"},
      {"the same at 72 dpi", 960, 480, 72, "500 x 250"},
      {"a small image keeps its natural size", 96, 96, 96, "72 x 72"},
      {"zero width", 0, 480, 72, "error"},
      {"zero height: an infinite aspect ratio", 960, 0, 72, "error"},
      {"a resolution of zero: an infinite natural size", 960, 480, 0, "error"},
      {"an infinite resolution: a natural size of zero", 960, 480, inf, "error"},
      {"a width that is not a number", nan, 480, 72, "error"},
      {"an infinite width", inf, 480, 72, "error"},
  };
  for (const Case& c : cases) {
    const auto sizes = image_sizes(c.width, c.height, c.dpi, roomy, library::ImageFit::Cover, Span::detached());
    // Starts as the error text, so successes and failures go through the same comparison at the
    // end of the loop; an unexpected error shows up as a mismatch too.
    std::string got = "error";
    if (sizes) {
      got = std::to_string(std::lround(sizes->fitted.x.to_pt())) + " x " +
            std::to_string(std::lround(sizes->fitted.y.to_pt()));
    } else {
      EXPECT_EQ(sizes.error().front().message.str(),
                "image has no usable size: its natural width and height must be finite and above zero");
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ShapeErrors, AShapeCannotTakeAnUnboundedAxisWhole) {
  Paged paged;
  Locator locator(3);
  // Infinite in width and told to fill it, which would make the frame itself infinite. The height
  // is finite and not expanded, so the width alone has to cause the error.
  const library::LayoutRegion unbounded{Size{Abs::inf(), Abs::pt(50)}, {true, false}};
  auto frame = layout_rect(packed(vis::RectElem{}), paged.engine(), locator, StyleChain(paged.shared()),
                           unbounded);
  // Must be fatal: the next line reads the error, which exists only when the layout failed.
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(frame.error().front().message.str(), "cannot create shape with infinite size");
}

// The body's region is first reduced to the inscribed square less the insets, 70.71 - 10 = 60.71.
// Growing back gives (60.71 + 10) / 0.7071 = 100, the region again.
TEST(ClosedShapes, ACircleThatFillsItsRegionGrowsBackToIt) {
  Paged paged;
  vis::CircleElem circle{};
  circle.body = std::optional<Content>(blk("b:10:10"));
  Locator locator(3);
  auto frame = layout_circle(packed(circle), paged.engine(), locator, StyleChain(paged.shared()),
                             library::LayoutRegion{Size{Abs::pt(100), Abs::pt(100)}, {true, true}});
  ASSERT_TRUE(frame.has_value());
  // Compared with a tolerance, since reducing and growing back goes through irrational factors and
  // need not return exactly 100.
  EXPECT_NEAR(frame->width().to_pt(), 100, 1e-9);
  EXPECT_NEAR(frame->height().to_pt(), 100, 1e-9);
  // The body sits inside the rectangle inscribed in the circle, 5pt in.
  const library::Point body = frame->items().back().first;
  // The factor is (1 - sqrt(2) / 2) / 2, the gap between the circle's bounding box and the
  // inscribed square on one side. For 100pt that is about 14.64, and with the default inset 19.64.
  EXPECT_NEAR(body.x.to_pt(), 0.1464466094067262 * 100 + 5, 1e-9);
  EXPECT_NEAR(body.y.to_pt(), 0.1464466094067262 * 100 + 5, 1e-9);
}

// ---- The rules ------------------------------------------------------------------------------

TEST(ShapeRules, SizedBlocksTakeTheElementsSizeAndNeverBreak) {
  Paged paged;
  vis::RectElem rect{};
  rect.width = Smart<Rel>(Rel::from_length(Length::from_abs(Abs::cm(2))));
  auto block = paged.apply(packed(rect));
  ASSERT_TRUE(block);
  const auto& fields = **block->to_packed<el::BlockElem>();
  EXPECT_EQ(fields.width.get(), Smart<Rel>(Rel::from_length(Length::from_abs(Abs::cm(2)))));
  // Set and auto is not the same as unset: an unset field would leave the height to the styles,
  // whereas here the rect's own automatic height is fixed on the block.
  EXPECT_TRUE(fields.height.is_set());
  EXPECT_TRUE(fields.height.get().is_auto());
  EXPECT_FALSE(fields.breakable.get());

  auto line = paged.apply(packed(vis::LineElem{}));
  ASSERT_TRUE(line);
  // A line has no width field to pass on, so the block's width stays unset. Breaking is still
  // ruled out explicitly.
  EXPECT_FALSE((**line->to_packed<el::BlockElem>()).width.is_set());
  EXPECT_FALSE((**line->to_packed<el::BlockElem>()).breakable.get());
}

}  // namespace shape_layout_test
}  // namespace selvo::layout::testing
