// Radicals: the sign stretched over the radicand, the bar over it, and an
// index tucked into the sign's crook, all by the font's radical constants.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "math/constructs.hpp"
#include "selvo/layout/shapes.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::math {

namespace {

// Lays out a root by stretching its sign to the height of the radicand and then placing index,
// sign, bar and radicand in one frame. The radicand comes first because its height sets the
// stretch target. The sign is laid out twice, once to learn its font's constants and once at the
// target height. Vertical positions are first worked out as distances from the baseline, then
// turned into offsets from the frame's top once the final ascent is known.
struct RadicalMetrics {
  Abs thickness;
  Abs gap;
  Abs extra_ascender;
  Abs kern_before;
  Abs kern_after;
  double raise = 0.0;
};

RadicalMetrics radical_metrics(const MathLayoutState& ctx, const MathFragment& sign, const StyleChain& chain) {
  const auto [font, s] = part_font(ctx, sign, chain);
  const library::MathConstants& k = font.math();
  RadicalMetrics m;
  m.thickness = scaled(k.radical_rule_thickness, s);
  // Display style has a gap constant of its own.
  m.gap = scaled(is_display(chain) ? k.radical_display_style_vertical_gap : k.radical_vertical_gap, s);
  m.extra_ascender = scaled(k.radical_extra_ascender, s);
  m.kern_before = scaled(k.radical_kern_before_degree, s);
  m.kern_after = scaled(k.radical_kern_after_degree, s);
  // A plain factor applied to a height, not a length, so it is not scaled by the font size.
  m.raise = std::isfinite(k.radical_degree_bottom_raise_percent) ? k.radical_degree_bottom_raise_percent : 0.0;
  return m;
}

// The bar over the radicand, its centre line at `y`: a stroked line, or
// with a stroked sign a filled rectangle stroked on all sides but the one
// that meets the sign, so that bar and sign join without a seam.
void push_radical_bar(Frame& frame, Point at, Abs length, Abs thickness, const library::Paint& paint,
                      const std::optional<library::FixedStroke>& outline, library::Span span) {
  if (!outline) {
    library::FixedStroke stroke;
    stroke.paint = paint;
    stroke.thickness = thickness;
    frame.push(at, line_item(Point{length, Abs::zero()}, stroke, span));
    return;
  }
  FixedSideStrokes sides;
  sides.top = outline;
  sides.right = outline;
  sides.bottom = outline;
  for (library::Shape& shape : styled_rect(Size{length, thickness}, ResolvedCorners{}, paint, sides)) {
    // `at` lies on the bar's centre line while a rectangle is placed by its top: with thickness 2
    // and y 10 the bar covers 9 to 11.
    frame.push(Point{at.x, at.y - thickness / 2.0}, library::shape_item(std::move(shape), span));
  }
}

}  // namespace

DiagResult<void> radical_layout(MathLayoutState& ctx, ir::RadicalRecord& radical, const Component& c,
                                const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math radical layout", c.props.span.number());
  SELVO_TRY(MathFragment radicand, ctx.collect_single(radical.radicand, styles));
  Frame r = std::move(radicand).to_frame();
  const StyleChain& sign_styles = own_styles(radical.sign, styles);
  {
    // This first pass only serves to read the thickness and gap. Its result is dropped at the end
    // of the block, before the sign is collected again.
    SELVO_TRY(MathFragment measured, ctx.collect_single(radical.sign, styles));
    const RadicalMetrics m0 = radical_metrics(ctx, measured, sign_styles);
    // A radicand 20 high with thickness 1 and gap 2 asks for a sign of 23.
    set_stretch_target(radical.sign, true, r.height() + m0.thickness + m0.gap);
  }
  SELVO_TRY(MathFragment sign, ctx.collect_single(radical.sign, styles));
  // Read again from the stretched sign, since that is the one being placed.
  const RadicalMetrics m = radical_metrics(ctx, sign, sign_styles);
  library::Paint paint = library::get_text_fill(sign_styles);
  std::optional<library::FixedStroke> outline;
  // Fill and stroke are copied before the sign is moved into its frame, so that the bar matches
  // it. A sign that is not a glyph leaves the text fill and no outline.
  if (const GlyphFragment* g = sign.glyph()) {
    paint = g->run.fill;
    outline = g->run.stroke;
  }
  Frame sf = std::move(sign).to_frame();
  std::optional<Frame> index;
  if (radical.index) {
    SELVO_TRY(MathFragment laid, ctx.collect_single(*radical.index, styles));
    index = std::move(laid).to_frame();
  }

  const Abs t = m.thickness;
  // A sign taller than needed shares its excess between top and bottom. With sign 27, thickness 1,
  // radicand 20 and gap 2, the result is (27 - 1 - 20 + 2) / 2 = 4: 2 more above and 2 left below.
  // The font's gap is the lower bound.
  const Abs gap = std::max(m.gap, (sf.height() - t - r.height() + m.gap) / 2.0);
  const Abs sign_ascent = r.baseline() + gap + t;
  const Abs descent = sf.height() - sign_ascent;
  Abs ascent = sign_ascent + m.extra_ascender;
  Abs raise;
  Abs sign_x;
  Abs index_x;
  if (index) {
    const Abs i_ascent = index->baseline();
    const Abs i_descent = index->height() - i_ascent;
    // Height of the index's baseline above the radical's. Adding the index's descent makes the
    // factor apply to its bottom edge: ascent 21, descent 7, factor 0.5 and index descent 1 give
    // 8.
    raise = finite_abs(((ascent - descent) * m.raise + i_descent).to_raw());
    ascent = std::max(ascent, raise + i_ascent);
    // A negative kern after the index pulls the sign back under it. Kerns 3 and -6 with an index 5
    // wide give offset 2: sign at 2, index at 3. With an index 1 wide the offset is -2, so the
    // sign stays at 0 and the index moves to 5, which keeps their distance.
    const Abs offset = m.kern_before + index->width() + m.kern_after;
    sign_x = std::max(offset, Abs::zero());
    index_x = m.kern_before - std::min(offset, Abs::zero());
  }
  const Abs radicand_x = sign_x + sf.width();
  const Abs radicand_y = ascent - r.baseline();
  const Abs radicand_width = r.width();
  // Half a thickness below the sign's top, so the bar's upper edge is level with it.
  const Abs bar_y = radicand_y - gap - t / 2.0;
  Frame frame = finite_soft_frame(Size{radicand_x + radicand_width, ascent + descent}, "a radical of infinite size");
  frame.set_baseline(ascent);
  if (index) {
    const Abs i_ascent = index->baseline();
    frame.push_frame(Point{index_x, ascent - i_ascent - raise}, std::move(*index));
  }
  frame.push_frame(Point{sign_x, radicand_y - gap - t}, std::move(sf));
  push_radical_bar(frame, Point{radicand_x, bar_y}, radicand_width, t, paint, outline, c.props.span);
  frame.push_frame(Point{radicand_x, radicand_y}, std::move(r));
  ctx.push(MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame)));
  return {};
}

}  // namespace selvo::layout::math
