// Underlines, strike-throughs, overlines and highlights drawn beside the
// text items of shaped runs, and the glyph outline crossings that make an
// evading line leave gaps.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fixtures.hpp"
#include "inline/decorate.hpp"
#include "inline/glyph_path.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/layout/inline/shaping.hpp"
#include "selvo/layout/inline/text_run.hpp"
#include "selvo/layout/style.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/realize/realize.hpp"
#include "support/golden.hpp"

namespace selvo::layout::inline_ {
namespace decorate_test {

using namespace testing;  // NOLINT: the fixtures of this folder
using library::Decoration;
using library::Point;
using library::Shape;
using library::testing::Buf;

// ---- Faces with outlines ------------------------------------------------------------------

struct OutlinePoint {
  std::int16_t x;
  std::int16_t y;
  bool on = true;
};
using Contour = std::vector<OutlinePoint>;

struct OutlineGlyph {
  char32_t c;
  std::vector<Contour> contours;
};

// A simple `glyf` glyph: its box, the contour ends, no instructions, one
// flag per point and 16-bit coordinate deltas.
std::vector<std::uint8_t> simple_glyph(const std::vector<Contour>& contours) {
  Buf out;
  if (contours.empty()) return {};
  std::int16_t x_min = INT16_MAX, y_min = INT16_MAX, x_max = INT16_MIN, y_max = INT16_MIN;
  for (const Contour& contour : contours) {
    for (const OutlinePoint& p : contour) {
      x_min = std::min(x_min, p.x);
      y_min = std::min(y_min, p.y);
      x_max = std::max(x_max, p.x);
      y_max = std::max(y_max, p.y);
    }
  }
  out.i16(static_cast<std::int16_t>(contours.size())).i16(x_min).i16(y_min).i16(x_max).i16(y_max);
  std::uint16_t end = 0;
  for (const Contour& contour : contours) {
    end = static_cast<std::uint16_t>(end + contour.size());
    out.u16(static_cast<std::uint16_t>(end - 1));
  }
  out.u16(0);
  for (const Contour& contour : contours) {
    for (const OutlinePoint& p : contour) out.u8(p.on ? 1 : 0);
  }
  std::int16_t last = 0;
  for (const Contour& contour : contours) {
    for (const OutlinePoint& p : contour) out.i16(static_cast<std::int16_t>(p.x - std::exchange(last, p.x)));
  }
  last = 0;
  for (const Contour& contour : contours) {
    for (const OutlinePoint& p : contour) out.i16(static_cast<std::int16_t>(p.y - std::exchange(last, p.y)));
  }
  std::vector<std::uint8_t> bytes = out.data();
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  return bytes;
}

Contour box(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1, bool clockwise = true) {
  if (clockwise) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// "Ink": every glyph 0.5 em wide at 1000 units per em, with outlines.
// - a, o and א: a bowl on the baseline, 0.5 em high (o with a counter);
// - g: a bowl reaching 0.25 em below the baseline, its lower corners
//   rounded by quadratic curves, with a counter;
// - p and ק: a stem 0.1 em wide from 0.25 em below the baseline up, and a
//   bowl beside it;
// - space: no outline, 0.25 em.
// Underline 0.1 em below the baseline, 0.05 em thick; strike-through
// 0.3 em up, 0.05 em thick; cap height 0.7 em.
std::vector<OutlineGlyph> ink_glyphs() {
  const Contour g_outer{{50, 500},   {450, 500},  {450, -50},         {450, -250, false},
                        {250, -250}, {50, -250, false}, {50, -50}};
  const Contour p_stem = box(50, -250, 150, 500);
  return {
      {U'a', {box(50, 0, 450, 500)}},
      {U'o', {box(50, 0, 450, 500), box(150, 100, 350, 400, false)}},
      {U'g', {g_outer, box(150, -150, 350, 400, false)}},
      {U'p', {p_stem, box(150, 0, 450, 500)}},
      {U' ', {}},
      {U'\u05D0', {box(50, 0, 450, 500)}},
      {U'\u05E7', {p_stem, box(150, 0, 450, 500)}},
  };
}

std::vector<std::uint8_t> ink_face() {
  using selvo::library::testing::os2_table;
  const std::vector<OutlineGlyph> glyphs = ink_glyphs();
  // The left side bearing is the outline's left edge, as the shaper
  // places outlines by it.
  std::vector<GlyphSpec> specs;
  for (const OutlineGlyph& g : glyphs) {
    std::int16_t left = g.contours.empty() ? 0 : INT16_MAX;
    for (const Contour& contour : g.contours) {
      for (const OutlinePoint& p : contour) left = std::min(left, p.x);
    }
    specs.push_back({g.c, static_cast<std::uint16_t>(g.c == U' ' ? 250 : 500), left});
  }
  FontBuilder builder = face_builder(u"Ink", 500, specs);
  Buf glyf;
  Buf loca;
  loca.u16(0);  // notdef: no outline
  loca.u16(0);
  for (const OutlineGlyph& g : glyphs) {
    glyf.bytes(simple_glyph(g.contours));
    loca.u16(static_cast<std::uint16_t>(glyf.size() / 2));
  }
  builder.table("glyf", glyf.data());
  builder.table("loca", loca.data());
  builder.table("OS/2", os2_table(96, {{0, 4}, {4, 400}, {26, 50}, {28, 300}, {68, 800},
                                       {70, static_cast<std::uint16_t>(-200)}, {86, 500}, {88, 700}}));
  Buf post;
  post.u32(0x00030000).u32(0).i16(-100).i16(50).zeros(20);
  builder.table("post", post.data());
  return builder.build();
}

// "Bare": "a" 0.5 em wide, and neither `OS/2` nor `post`, so
// every decoration metric is a fallback; ascender 0.8 em.
std::vector<std::uint8_t> bare_face() { return face_builder(u"Bare", 500, {{U'a', 500}}).build(); }

const FontWorld& deco_world() {
  static const FontWorld world({ink_face(), bare_face()});
  return world;
}

// ---- Reading frames back -----------------------------------------------------------------

constexpr double kTolerance = 1e-3;

// A drawn line: its ends and height in points, and where it lies among the
// frame's items.
struct DrawnLine {
  double from;
  double to;
  double y;
  double thickness;
  std::size_t layer;
};

std::vector<DrawnLine> lines_of(const library::Frame& frame) {
  std::vector<DrawnLine> out;
  for (std::size_t i = 0; i < frame.item_count(); ++i) {
    const auto& [pos, item] = frame.items()[i];
    const auto* drawn = get_if<library::ShapeItem>(&item.v);
    if (drawn == nullptr) continue;
    const Shape* shape = library::payload_as<Shape>(drawn->shape);
    const auto* line = shape != nullptr ? std::get_if<library::LineGeometry>(&shape->geometry) : nullptr;
    if (line == nullptr) continue;
    out.push_back({pos.x.to_pt(), (pos.x + line->end.x).to_pt(), pos.y.to_pt(), shape->stroke->thickness.to_pt(), i});
  }
  return out;
}

std::size_t text_layer(const library::Frame& frame) {
  for (std::size_t i = 0; i < frame.item_count(); ++i) {
    if (holds_alternative<library::TextItemRef>(frame.items()[i].second.v)) return i;
  }
  return frame.item_count();
}

// The frame of one run of `text` under the styles.
library::Frame build_run(std::string_view text, const TextStyles& styles, Dir dir = Dir::LTR) {
  const Tracked<World> world(deco_world());
  const ShapedText run = range_shaping(world, 0, text, styles.chain(), dir, Lang::english(), std::nullopt);
  return build(run, world, SpanMap{}, 0, Abs::zero());
}

Decoration underline(bool evade, double extent_pt = 0, bool background = false) {
  library::Underline line;
  line.evade = evade;
  line.background = background;
  return Decoration{line, Abs::pt(extent_pt)};
}

// ---- Crossings ---------------------------------------------------------------------------

// Paths are drawn through the builder in units of the raw length (one unit
// per em at size 1), so y is negated: the cases give y upwards, as fonts do.
struct CrossingCase {
  std::string_view name;
  void (*draw)(BezPathBuilder&);
  double y;
  double x0;
  double x1;
  std::vector<double> expected;
};

TEST(GlyphPath, CrossingsOfEverySegmentKind) {
  const double cubic_x = 30 * 0.2113249 * 0.2113249 - 20 * 0.2113249 * 0.2113249 * 0.2113249;
  const CrossingCase cases[] = {
      {"line", [](BezPathBuilder& b) { b.move_to(0, 0), b.line_to(10, 10); }, 4, -100, 100, {4}},
      {"line parallel to the decoration", [](BezPathBuilder& b) { b.move_to(0, 4), b.line_to(10, 4); }, 4, -100,
       100, {}},
      {"crossing left of the decoration's start", [](BezPathBuilder& b) { b.move_to(0, 0), b.line_to(10, 10); }, 4,
       5, 100, {}},
      {"quadratic crossed twice", [](BezPathBuilder& b) { b.move_to(0, 0), b.quad_to(5, 10, 10, 0); }, 2.5, -100,
       100, {1.4644661, 8.5355339}},
      {"quadratic touching at its top", [](BezPathBuilder& b) { b.move_to(0, 0), b.quad_to(5, 10, 10, 0); }, 5,
       -100, 100, {5}},
      {"cubic crossed twice", [](BezPathBuilder& b) { b.move_to(0, 0), b.curve_to(0, 10, 10, 10, 10, 0); }, 5,
       -100, 100, {cubic_x, 10 - cubic_x}},
      {"cubic with an inflection crossed three times",
       [](BezPathBuilder& b) { b.move_to(0, 0), b.curve_to(0, 30, 10, -30, 10, 0); }, 0, -100, 100, {0, 5, 10}},
      {"closing line of a subpath",
       [](BezPathBuilder& b) { b.move_to(0, 0), b.line_to(10, 0), b.line_to(10, 10), b.close(); }, 5, -100, 100,
       {10, 5}},
      {"a closed subpath ending at its start adds no line",
       [](BezPathBuilder& b) { b.move_to(0, 0), b.line_to(0, 10), b.line_to(0, 0), b.close(); }, 5, -100, 100,
       {0, 0}},
  };
  for (const CrossingCase& c : cases) {
    SCOPED_TRACE(c.name);
    BezPathBuilder builder(1, Abs::raw(1), Abs::zero());
    c.draw(builder);
    std::vector<double> got;
    horizontal_crossings(builder.path(), Abs::raw(-c.y), Abs::raw(c.x0), Abs::raw(c.x1), got);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6);
  }
}

Point raw_point(double x, double y) { return {Abs::raw(x), Abs::raw(y)}; }

TEST(GlyphPath, BuilderScalesFlipsAndZeroesWhatIsNotFinite) {
  BezPathBuilder builder(1000, Abs::raw(10), Abs::raw(3));
  builder.move_to(100, 200);
  builder.quad_to(0, -500, 1000, 0);
  builder.close();
  // The quadratic from (4, -2) over (3, 5) to (13, 0) as a cubic.
  const std::vector<library::CurveItem>& items = builder.path().items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], library::CurveItem(library::CurveItem::Move{raw_point(4, -2)}));
  const auto& cubic = std::get<library::CurveItem::Cubic>(items[1].v);
  EXPECT_NEAR(cubic.control1.x.to_raw(), 4 - 2.0 / 3, 1e-9);
  EXPECT_NEAR(cubic.control1.y.to_raw(), -2 + 14.0 / 3, 1e-9);
  EXPECT_NEAR(cubic.control2.x.to_raw(), 13 - 20.0 / 3, 1e-9);
  EXPECT_NEAR(cubic.control2.y.to_raw(), 10.0 / 3, 1e-9);
  EXPECT_EQ(cubic.to, raw_point(13, 0));
  EXPECT_EQ(items[2], library::CurveItem(library::CurveItem::Close{}));

  // No units per em: every scaled coordinate is infinite and becomes 0
  // before the offset is added.
  BezPathBuilder broken(0, Abs::raw(10), Abs::raw(3));
  broken.line_to(100, -200);
  EXPECT_EQ(broken.path().items, (std::vector<library::CurveItem>{library::CurveItem::Line{raw_point(3, 0)}}));
}

TEST(GlyphPath, OutlinesOfAFaceComeInFrameCoordinates) {
  const Tracked<World> world(deco_world());
  TextStyles styles;
  styles.fonts({family("ink")}).size_pt(10);
  const ShapedText run = range_shaping(world, 0, "p", styles.chain(), Dir::LTR, Lang::english(), std::nullopt);
  const ShapedGlyph& p = run.glyphs.all()[0];
  const Curve path = glyph_outline(p.font(), p.glyph_id, Abs::pt(10), Abs::pt(20));
  // The stem's left and right sides, 1 pt below the baseline.
  std::vector<double> got;
  horizontal_crossings(path, Abs::pt(1), -Abs::inf(), Abs::inf(), got);
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(Abs::raw(got[0]).to_pt(), 20.5, kTolerance);
  EXPECT_NEAR(Abs::raw(got[1]).to_pt(), 21.5, kTolerance);
}

// ---- Lines -------------------------------------------------------------------------------

struct LineCase {
  std::string_view name;
  std::string_view text;
  std::string_view face;
  std::vector<Decoration> decorations;
  double baseline_shift_pt;
  // Each line as (from, to, y, thickness) in points.
  std::vector<std::array<double, 4>> expected;
};

Decoration with_offset(Decoration decoration, double pt) {
  std::visit(
      [&](auto& kind) {
        if constexpr (std::is_base_of_v<library::LineDecoration, std::decay_t<decltype(kind)>>) {
          kind.offset = Abs::pt(pt);
        }
      },
      decoration.line);
  return decoration;
}

TEST(Decorations, LinesTable) {
  // Ink at 10 pt: letters 5 pt wide, baseline 7 pt down (the cap height).
  // In "agpa" the underline 1 pt below the baseline meets g's rounded
  // outer corners at 5.536 and 9.464 pt and its counter at 6.5 and 8.5 pt,
  // p's stem at 10.5 and 11.5 pt.
  const Decoration strike{library::Strikethrough{}, Abs::zero()};
  const Decoration overline{library::Overline{}, Abs::zero()};
  const LineCase cases[] = {
      {"underline evading g and p: gaps 0.8 pt beyond the crossings, short pieces dropped",
       "agpa", "ink", {underline(true)}, 0, {{0, 4.736, 8, 0.5}, {12.3, 20, 8, 0.5}}},
      {"underline without evade", "agpa", "ink", {underline(false)}, 0, {{0, 20, 8, 0.5}}},
      {"extent reaches beyond the item on both sides", "agpa", "ink", {underline(false, 1)}, 0,
       {{-1, 21, 8, 0.5}}},
      {"evading with an extent keeps the gaps", "agpa", "ink", {underline(true, 1)}, 0,
       {{-1, 4.736, 8, 0.5}, {12.3, 21, 8, 0.5}}},
      {"nothing to evade above the descenders", "aoa", "ink", {underline(true)}, 0, {{0, 15, 8, 0.5}}},
      {"strike-through from the font, never evading", "agpa", "ink", {strike}, 0, {{0, 20, 4, 0.5}}},
      {"overline from the cap height, above every glyph", "agpa", "ink", {overline}, 0, {{0, 20, -1, 0.5}}},
      {"overline evading the glyphs it would cross: only the space between them is long enough", "o o",
       "ink", {with_offset(overline, -3)}, 0, {{5.3, 7.2, 4, 0.5}}},
      {"an explicit offset of 2 pt lies 2 pt below the baseline", "aoa", "ink", {with_offset(underline(true), 2)}, 0,
       {{0, 15, 9, 0.5}}},
      {"a baseline shift moves the text, not the line", "aoa", "ink", {underline(false)}, 3, {{0, 15, 8, 0.5}}},
      {"fallback metrics without OS/2 and post: underline", "aa", "bare", {underline(false)}, 0,
       {{0, 10, 10, 0.6}}},
      {"fallback metrics: strike-through", "aa", "bare", {strike}, 0, {{0, 10, 5.5, 0.6}}},
      {"fallback metrics: overline above the ascender", "aa", "bare", {overline}, 0, {{0, 10, -1, 0.6}}},
      {"every decoration of the list, in order", "aoa", "ink", {underline(false), strike}, 0,
       {{0, 15, 8, 0.5}, {0, 15, 4, 0.5}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyles styles;
    styles.fonts({family(c.face)}).size_pt(10).decorate(c.decorations);
    if (c.baseline_shift_pt != 0) styles.baseline(library::Length::from_abs(Abs::pt(c.baseline_shift_pt)));
    const library::Frame frame = build_run(c.text, styles);
    const std::vector<DrawnLine> got = lines_of(frame);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].from, c.expected[i][0], kTolerance) << i;
      EXPECT_NEAR(got[i].to, c.expected[i][1], kTolerance) << i;
      EXPECT_NEAR(got[i].y, c.expected[i][2], kTolerance) << i;
      EXPECT_NEAR(got[i].thickness, c.expected[i][3], kTolerance) << i;
      EXPECT_GT(got[i].layer, text_layer(frame)) << "drawn over the text";
    }
  }
}

TEST(Decorations, BackgroundLinesGoBeneathTheText) {
  TextStyles styles;
  styles.fonts({family("ink")}).size_pt(10).decorate({underline(false, 0, true), underline(false)});
  const library::Frame frame = build_run("aoa", styles);
  const std::vector<DrawnLine> got = lines_of(frame);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].layer, 0u);
  EXPECT_EQ(text_layer(frame), 1u);
  EXPECT_EQ(got[1].layer, 2u);
}

TEST(Decorations, GradientTextDrawsItsLinesRelativeToTheParent) {
  library::LinearGradient kind;
  const library::Gradient gradient{library::GradientKind(kind)};
  TextStyles styles;
  styles.fonts({family("ink")}).size_pt(10).fill(gradient).decorate({underline(false)});
  const library::Frame frame = build_run("a", styles);
  const auto& item = get<library::ShapeItem>(frame.items().back().second.v);
  const library::Paint& paint = library::payload_as<Shape>(item.shape)->stroke->paint;
  ASSERT_NE(paint.gradient(), nullptr);
  EXPECT_EQ(paint.gradient()->relative(), library::RelativeTo::Parent);
}

TEST(Decorations, DecoratedRightToLeftTextEvadesItsDescender) {
  // Right to left, the first character (qof) is drawn on the right.
  TextStyles styles;
  styles.fonts({family("ink")}).size_pt(10).decorate({underline(true)});
  const library::Frame frame = build_run("\u05E7\u05D0", styles, Dir::RTL);
  const std::vector<DrawnLine> got = lines_of(frame);
  // Alef on the left (0 to 5 pt), qof on the right with its stem at 5.5
  // to 6.5 pt: one piece before the stem, one after it.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0].from, 0, kTolerance);
  EXPECT_NEAR(got[0].to, 4.7, kTolerance);
  EXPECT_NEAR(got[1].from, 7.3, kTolerance);
  EXPECT_NEAR(got[1].to, 10, kTolerance);
}

struct RealFaceCase {
  std::string_view name;
  const char* path;
  std::string_view family;
};

// Real faces: one with quadratic outlines, one with cubic ones. Every piece
// of an evading underline keeps the gap clear of every outline crossing.
TEST(Decorations, UnderlinesEvadeTheDescendersOfRealFaces) {
  const RealFaceCase cases[] = {
      {"quadratic outlines", PILVAR_FONT_SOURCESERIF4_REGULAR_TTF, "source serif 4"},
      {"cubic outlines", PILVAR_FONT_STIXMATH_REGULAR_OTF, "stix math"},
  };
  for (const RealFaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FontWorld world({read_file(c.path)});
    const Tracked<World> tracked(world);
    for (const bool evade : {true, false}) {
      TextStyles styles;
      styles.fonts({family(c.family)}).size_pt(10).decorate({underline(evade)});
      const ShapedText run =
          range_shaping(tracked, 0, "xxgxpxx", styles.chain(), Dir::LTR, Lang::english(), std::nullopt);
      ASSERT_EQ(run.glyphs.size(), 7u);
      const library::Frame frame = build(run, tracked, SpanMap{}, 0, Abs::zero());
      const std::vector<DrawnLine> got = lines_of(frame);
      if (!evade) {
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(got[0].to - got[0].from, run.width().to_pt(), kTolerance);
        continue;
      }
      // The crossings of g and p with the line, in points.
      const auto& text_item = get<library::TextItemRef>(frame.items()[0].second.v);
      const auto& item = static_cast<const TextItemPayload&>(*text_item.text).item();
      const double y = got.at(0).y - frame.baseline().to_pt();
      std::vector<double> crossings;
      Abs pen;
      for (const library::Glyph& glyph : item.glyphs) {
        horizontal_crossings(glyph_outline(item.font, glyph.id, item.size, pen), Abs::pt(y), -Abs::inf(), Abs::inf(),
                             crossings);
        pen += glyph.x_advance.at_size(item.size);
      }
      ASSERT_GE(crossings.size(), 4u) << "both descenders cross the line";
      // At least the pieces before g, between g and p and after p (a wide
      // descender loop may hold one more).
      ASSERT_GE(got.size(), 3u);
      for (const DrawnLine& line : got) {
        for (double raw : crossings) {
          const double x = Abs::raw(raw).to_pt();
          EXPECT_FALSE(x > line.from - 0.8 + kTolerance && x < line.to + 0.8 - kTolerance)
              << "crossing at " << x << " within 0.8 pt of the piece " << line.from << " to " << line.to;
        }
      }
    }
  }
}

// ---- Highlights --------------------------------------------------------------------------

struct HighlightCase {
  std::string_view name;
  std::string_view text;
  double extent_pt;
  library::TopEdge top;
  library::BottomEdge bottom;
  // The rectangle's origin and size in points.
  std::array<double, 4> expected;
};

TEST(Decorations, HighlightsTable) {
  using library::BottomEdgeMetric;
  using library::TopEdgeMetric;
  const HighlightCase cases[] = {
      {"ascender to descender", "aoa", 0, TopEdgeMetric::Ascender, BottomEdgeMetric::Descender, {0, -1, 15, 10}},
      {"extent of 1 pt over 20 pt of text: 22 pt wide, 1 pt to the left", "agpa", 1, TopEdgeMetric::Ascender,
       BottomEdgeMetric::Descender, {-1, -1, 22, 10}},
      {"glyph bounds", "ag", 0, TopEdgeMetric::Bounds, BottomEdgeMetric::Bounds, {0, 2, 10, 7.5}},
      {"fixed lengths", "a", 0, library::Length::from_abs(Abs::pt(3)), library::Length::from_abs(Abs::pt(-1)),
       {0, 4, 5, 4}},
  };
  for (const HighlightCase& c : cases) {
    SCOPED_TRACE(c.name);
    library::HighlightDecoration highlight;
    highlight.fill = library::Paint(library::colors::kBlack);
    highlight.top_edge = c.top;
    highlight.bottom_edge = c.bottom;
    TextStyles styles;
    styles.fonts({family("ink")}).size_pt(10).decorate({Decoration{highlight, Abs::pt(c.extent_pt)}});
    const library::Frame frame = build_run(c.text, styles);
    ASSERT_EQ(frame.item_count(), 2u);
    const auto& [pos, item] = frame.items()[0];
    const Shape* shape = library::payload_as<Shape>(get<library::ShapeItem>(item.v).shape);
    ASSERT_NE(shape, nullptr);
    const auto& rect = std::get<library::RectGeometry>(shape->geometry);
    EXPECT_NEAR(pos.x.to_pt(), c.expected[0], kTolerance);
    EXPECT_NEAR(pos.y.to_pt(), c.expected[1], kTolerance);
    EXPECT_NEAR(rect.size.x.to_pt(), c.expected[2], kTolerance);
    EXPECT_NEAR(rect.size.y.to_pt(), c.expected[3], kTolerance);
  }
}

TEST(Decorations, RoundedStrokedHighlightsKeepTheirShapesInOrderBeneathTheText) {
  library::HighlightDecoration highlight;
  highlight.fill = library::Paint(library::colors::kBlack);
  highlight.top_edge = library::TopEdgeMetric::Ascender;
  highlight.bottom_edge = library::BottomEdgeMetric::Descender;
  highlight.radius =
      library::Corners<library::Rel>::splat(library::Rel::from_length(library::Length::from_abs(Abs::pt(2))));
  library::FixedStroke stroke;
  stroke.thickness = Abs::pt(0.5);
  highlight.stroke = library::Sides<std::optional<library::FixedStroke>>::splat(stroke);
  TextStyles styles;
  styles.fonts({family("ink")}).size_pt(10).decorate({Decoration{highlight, Abs::zero()}});
  const library::Frame frame = build_run("aoa", styles);
  ASSERT_EQ(frame.item_count(), 3u);
  const Shape* fill = library::payload_as<Shape>(get<library::ShapeItem>(frame.items()[0].second.v).shape);
  const Shape* outline = library::payload_as<Shape>(get<library::ShapeItem>(frame.items()[1].second.v).shape);
  ASSERT_TRUE(fill != nullptr && outline != nullptr);
  EXPECT_TRUE(fill->fill.has_value() && !fill->stroke.has_value());
  EXPECT_TRUE(outline->stroke.has_value() && !outline->fill.has_value());
  EXPECT_EQ(frame.items()[0].first, (Point{Abs::zero(), Abs::pt(-1)}));
  EXPECT_EQ(text_layer(frame), 2u);
}

// ---- Paragraphs --------------------------------------------------------------------------

library::DiagResult<std::vector<library::Pair>> realize_plain(library::RealizeMode mode, library::Engine& engine,
                                                             library::SplitLocator& locator, library::Arenas& arenas,
                                                             const library::Content& content, StyleChain styles) {
  static const library::NativeRuleMap kNoRules;
  return realize::realize(mode, engine, locator, arenas, content, styles, kNoRules);
}

library::Content text(std::string_view value) { return library::Content::pack(TextElem{library::Str(value)}); }

// A paragraph of plain text around a decorated middle, laid out `width`
// points wide.
std::string paragraph(std::string_view before, std::string_view middle, std::string_view after,
                      std::vector<Decoration> decorations, const TextStyles& styles, double width) {
  FontEngine test(deco_world());
  test.routines.realize = &realize_plain;
  library::model::ParElem par{};
  par.body = library::Content::sequence(
      {text(before), styled_with_text_deco(text(middle), std::move(decorations)), text(after)});
  library::Locator locator;
  const library::Regions regions = library::Regions::one({Abs::pt(width), Abs::pt(500)}, {true, false});
  const std::string dump = layout::testing::describe(
      layout_fragment(test.engine, library::Content::pack(std::move(par)), locator, styles.chain(), regions));
  // Location numbers hash element addresses, which move between processes.
  return layout::testing::replace_locations(dump, [](std::string_view) { return "Location(_)"; });
}

TEST(Decorations, ParagraphsMatchTheirGoldenDumps) {
  library::HighlightDecoration highlight;
  highlight.fill = library::Paint(library::colors::kBlack);
  highlight.top_edge = library::TopEdgeMetric::Ascender;
  highlight.bottom_edge = library::BottomEdgeMetric::Descender;
  {
    // The highlighted run breaks after "ga ": each line's piece gets its
    // own rectangle, reaching 1 pt beyond the piece on both sides.
    TextStyles styles;
    styles.fonts({family("ink")}).size_pt(10);
    layout::testing::expect_golden(
        "deco_highlight_two_lines.txt",
        paragraph("aa ", "oa ga pa", " aa", {Decoration{highlight, Abs::pt(1)}}, styles, 40));
  }
  {
    // Right-to-left: an underline evading qof's stem, and a strike-through.
    TextStyles styles;
    styles.fonts({family("ink")}).size_pt(10).dir(Dir::RTL);
    layout::testing::expect_golden(
        "deco_rtl.txt",
        paragraph("\u05D0 ", "\u05E7\u05D0 \u05D0\u05E7", " \u05D0",
                  {underline(true), Decoration{library::Strikethrough{}, Abs::zero()}}, styles, 100));
  }
}

}  // namespace decorate_test
}  // namespace selvo::layout::inline_
