// Fractions: a numerator stacked over a denominator, with a rule between
// them or without one (binomials and other stacks), and the skewed form in
// which numerator, slash and denominator sit along a diagonal.

#include <algorithm>
#include <utility>

#include "math/constructs.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::math {

// Lays out both parts as single boxes, stacks them and pushes the result as one box. With a rule,
// the gaps are computed on either side of it; without one, a single gap separates the parts.
DiagResult<void> fraction_layout(MathLayoutState& ctx, ir::FractionRecord& fraction, const Component& c,
                                 const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math fraction layout", c.props.span.number());
  SELVO_TRY(MathFragment num, ctx.collect_single(fraction.num, styles));
  SELVO_TRY(MathFragment denom, ctx.collect_single(fraction.denom, styles));
  Frame n = std::move(num).to_frame();
  Frame d = std::move(denom).to_frame();

  const library::MathConstants& k = ctx.font().math();
  const Abs s = resolved_text_size(styles);
  // The size of the fraction itself picks the display or the smaller set of font constants.
  const bool display = c.props.size == MathSize::Display;
  const Abs p = finite_abs(Em(fraction.around).at_size(s).to_raw());
  // The rule is as wide as the wider part; the padding lies outside it on both sides.
  const Abs w = std::max(n.width(), d.width());
  const Abs width = w + p * 2.0;
  const Abs n_descent = n.height() - n.baseline();
  const Abs d_ascent = d.baseline();

  Frame frame;
  if (fraction.line) {
    const Abs a = scaled(k.axis_height, s);
    const Abs t = scaled(k.fraction_rule_thickness, s);
    const Abs u = scaled(display ? k.fraction_numerator_display_style_shift_up : k.fraction_numerator_shift_up, s);
    const Abs v =
        scaled(display ? k.fraction_denominator_display_style_shift_down : k.fraction_denominator_shift_down, s);
    const Abs gn = scaled(display ? k.fraction_num_display_style_gap_min : k.fraction_numerator_gap_min, s);
    const Abs gd = scaled(display ? k.fraction_denom_display_style_gap_min : k.fraction_denominator_gap_min, s);
    // The font gives a baseline shift, so the rule's upper edge above the baseline and the
    // numerator's descent are taken off to get the visible gap. With shift 7, axis 2.5, thickness
    // 0.5 and descent 2 the gap is 2.25; a descent of 5 would give -0.75, so the minimum applies.
    const Abs num_gap = std::max(u - (a + t / 2.0) - n_descent, gn);
    const Abs denom_gap = std::max(v + (a - t / 2.0) - d_ascent, gd);
    const Abs height = n.height() + num_gap + t + denom_gap + d.height();
    // The vertical middle of the rule, not its top edge.
    const Abs rule = n.height() + num_gap + t / 2.0;
    frame = finite_soft_frame(Size{width, height}, "a fraction of infinite size");
    // Puts the baseline one axis height below the rule, so the rule lies on the math axis of the
    // surrounding line.
    frame.set_baseline(rule + a);
    const Abs nw = n.width();
    const Abs dw = d.width();
    const Abs dh = d.height();
    frame.push_frame(Point{(width - nw) / 2.0, Abs::zero()}, std::move(n));
    frame.push_frame(Point{(width - dw) / 2.0, height - dh}, std::move(d));
    push_bar(frame, Point{(width - w) / 2.0, rule}, w, t, styles, c.props.span);
  } else {
    const Abs u = scaled(display ? k.stack_top_display_style_shift_up : k.stack_top_shift_up, s);
    const Abs v = scaled(display ? k.stack_bottom_display_style_shift_down : k.stack_bottom_shift_down, s);
    const Abs g = scaled(display ? k.stack_display_style_gap_min : k.stack_gap_min, s);
    // The gap that the two shifts alone would leave; it is negative when deep or tall parts would
    // overlap.
    const Abs natural = (u - n_descent) + (v - d_ascent);
    const Abs gap = std::max(natural, g);
    // A missing gap is shared equally. With a natural gap of 1 and a minimum of 3, the numerator
    // rises by 1 and the denominator sinks by 1 relative to the baseline.
    const Abs raise = std::max(g - natural, Abs::zero()) / 2.0;
    const Abs height = n.height() + gap + d.height();
    frame = finite_soft_frame(Size{width, height}, "a stack of infinite size");
    frame.set_baseline(n.baseline() + u + raise);
    const Abs nw = n.width();
    const Abs dw = d.width();
    const Abs dh = d.height();
    frame.push_frame(Point{(width - nw) / 2.0, Abs::zero()}, std::move(n));
    frame.push_frame(Point{(width - dw) / 2.0, height - dh}, std::move(d));
  }
  ctx.push(MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame)));
  return {};
}

// The numerator and denominator have to be laid out before the slash, because their combined
// height decides how far it stretches.
DiagResult<void> skewed_fraction_layout(MathLayoutState& ctx, ir::SkewedFractionRecord& fraction,
                                        const Component& c, const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math skewed fraction layout", c.props.span.number());
  const library::MathConstants& k = ctx.font().math();
  const Abs s = resolved_text_size(styles);
  const Abs v = scaled(k.skewed_fraction_vertical_gap, s);
  const Abs g = scaled(k.skewed_fraction_horizontal_gap, s);
  const Abs a = scaled(k.axis_height, s);

  SELVO_TRY(MathFragment num, ctx.collect_single(fraction.num, styles));
  SELVO_TRY(MathFragment denom, ctx.collect_single(fraction.denom, styles));
  Frame n = std::move(num).to_frame();
  Frame d = std::move(denom).to_frame();
  const Abs natural = n.height() + v + d.height();
  // Has to be set before the slash is collected, since collecting lays it out.
  set_stretch_target(fraction.slash, true, natural);
  SELVO_TRY(MathFragment slash, ctx.collect_single(fraction.slash, styles));
  Frame sl = std::move(slash).to_frame();

  // A slash taller than the parts enlarges the frame, and half of the surplus goes above the
  // numerator.
  const Abs overflow = std::max(sl.height() - natural, Abs::zero());
  const Abs height = std::max(natural, sl.height());
  // Centres the slash in the horizontal gap. With a numerator 10 wide, a gap of 2 and a slash 6
  // wide, it starts at 8 and the denominator at 12, so it overlaps both sides.
  const Abs xs = n.width() + g / 2.0 - sl.width() / 2.0;
  const Abs xd = n.width() + g;
  const Abs w0 = std::max(xd + d.width(), xs + sl.width());
  // A slash reaching left of the numerator would start at a negative position, so everything moves
  // right by that amount. A numerator 1 wide in the same case gives -1 and a shift of 1.
  const Abs o = std::max(-xs, Abs::zero());
  Frame frame = finite_soft_frame(Size{w0 + o, height}, "a skewed fraction of infinite size");
  // Places the middle of the frame on the math axis.
  frame.set_baseline(height / 2.0 + a);
  const Abs nh = n.height();
  const Abs sh = sl.height();
  frame.push_frame(Point{o, overflow / 2.0}, std::move(n));
  frame.push_frame(Point{xd + o, nh + overflow / 2.0 + v}, std::move(d));
  frame.push_frame(Point{xs + o, height / 2.0 - sh / 2.0}, std::move(sl));
  ctx.push(MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame)));
  return {};
}

}  // namespace selvo::layout::math
