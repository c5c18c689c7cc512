// Accents above or below a base: the flattened form over tall bases, wide
// accents stretched to the base, the two aligned at their attachment
// points; the result keeps the base's metrics so that scripts attach to the
// accented base as to the base.

#include <algorithm>
#include <utility>

#include "math/constructs.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::math {

DiagResult<void> accent_layout(MathLayoutState& ctx, ir::AccentRecord& accent, const Component& c,
                               const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math accent layout", c.props.span.number());
  SELVO_TRY(MathFragment base, ctx.collect_single(accent.base, styles));
  const StyleChain& chain = own_styles(accent.base, styles);
  const auto [font, s] = part_font(ctx, base, chain);
  const library::MathConstants& k = font.math();
  const Abs base_point = accent.bottom ? base.bottom_attach() : base.top_attach();
  if (!accent.bottom && base.ascent() > scaled(k.flattened_accent_base_height, s)) {
    if (ir::GlyphRecord* glyph = glyph_item(accent.accent)) glyph->flac = true;
  }
  set_stretch_target(accent.accent, false, base.width(), s);
  SELVO_TRY(MathFragment mark, ctx.collect_single(accent.accent, styles));
  const Abs mark_point = mark.top_attach();
  Frame a = std::move(mark).to_frame();

  const Abs bw = base.width();
  Abs width = bw;
  Abs base_x;
  Abs mark_x = base_point - mark_point;
  if (accent.under_over) {
    const Abs left = std::max(mark_point - base_point, Abs::zero());
    const Abs right = std::max((a.width() - mark_point) - (bw - base_point), Abs::zero());
    width = left + bw + right;
    base_x = left;
    mark_x = std::max(base_point - mark_point, Abs::zero());
  }

  const Abs a_ascent = a.baseline();
  const Abs a_descent = a.height() - a_ascent;
  Abs base_y;
  Abs mark_y;
  Abs height;
  // A brace, bracket, parenthesis or shell over or under its body stands
  // clear of it by its ink, whichever side of its baseline the font draws
  // the glyph on (a short one is the font's own glyph, not an assembly).
  if (!accent.bottom) {
    Abs gap = -a_descent - std::min(base.ascent(), scaled(k.accent_base_height, s));
    if (accent.under_over) gap = std::max(gap, scaled(k.overbar_vertical_gap, s));
    base_y = a.height() + gap;
    height = base_y + base.height();
  } else {
    Abs gap = -a_ascent;
    if (accent.under_over) gap = std::max(gap, scaled(k.underbar_vertical_gap, s));
    mark_y = base.height() + gap;
    height = a.height() + gap + base.height();
  }

  // The accented base answers with the base's own metrics.
  Abs own_ascent;
  Abs own_descent;
  if (const MathBox* b = base.box()) {
    own_ascent = b->ascent;
    own_descent = b->descent;
  } else if (base.glyph() != nullptr) {
    own_ascent = base.ascent();
    own_descent = base.descent();
  }
  const KeptMetrics kept = KeptMetrics::of(base);
  const Abs base_ascent = base.ascent();

  Frame frame = finite_soft_frame(Size{width, height}, "an accent of infinite size");
  frame.set_baseline(base_y + base_ascent);
  frame.push_frame(Point{base_x, base_y}, std::move(base).to_frame());
  frame.push_frame(Point{mark_x, mark_y}, std::move(a));
  MathBox box = MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame));
  box.ascent = own_ascent;
  box.descent = own_descent;
  kept.apply_to(box);
  ctx.push(std::move(box));
  return {};
}

}  // namespace selvo::layout::math
