// Attachments: limits above and below a base and scripts at its four
// corners, shifted by the font's MATH constants and kerned against the base
// with its corner kerning; and rows of primes.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "math/constructs.hpp"
#include "math/glyph.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::math {

namespace {

using library::math::EquationElem;

// Gives the corner diagonally opposite. A script at the base's top right meets it with its own
// bottom left, so corner_kern reads the script's kern at the opposite corner.
Corner facing_corner(Corner corner) {
  switch (corner) {
    case Corner::TopLeft: return Corner::BottomRight;
    case Corner::TopRight: return Corner::BottomLeft;
    case Corner::BottomRight: return Corner::TopLeft;
    case Corner::BottomLeft: return Corner::TopRight;
  }
  return corner;
}

// The kerning of a script against the base at a corner: the sum of the two
// glyphs' kerns at two correction heights, the smaller amount of the two
// so that the script never comes closer than either height allows.
Abs corner_kern(Abs shift, const MathFragment& base, const MathFragment& script, Corner corner) {
  // For a top corner, h1 is the base's top edge seen from the script's baseline and h2 the
  // script's bottom edge seen from the base's baseline; for a bottom corner the two edges swap
  // roles. With a base ascent of 7, a shift of 5 and a script descent of 1, h1 is 2 and h2 is 4.
  const bool top = corner == Corner::TopLeft || corner == Corner::TopRight;
  const Abs h1 = top ? base.ascent() - shift : script.ascent() - shift;
  const Abs h2 = top ? shift - script.descent() : shift - base.descent();
  const auto sum = [&](Abs h) { return base.kern_at(corner, h) + script.kern_at(facing_corner(corner), h); };
  // Kerns that pull the script in are negative, so the larger sum is the gentler pull: of -3 and
  // -1 the result is -1.
  return std::max(sum(h1), sum(h2));
}

// A missing item is a success without a fragment, which keeps it apart from a layout that failed
// and returned diagnostics.
DiagResult<std::optional<MathFragment>> lay_out_attachment(MathLayoutState& ctx, std::optional<MathItem>& item,
                                                           const StyleChain& styles) {
  if (!item) return std::optional<MathFragment>();
  SELVO_TRY(MathFragment f, ctx.collect_single(*item, styles));
  return std::optional<MathFragment>(std::move(f));
}

// The three helpers read zero for an absent attachment, so the maxima in scripts_layout need no
// separate case for it.
Abs ascent_of(const std::optional<MathFragment>& f) { return f ? f->ascent() : Abs::zero(); }
Abs descent_of(const std::optional<MathFragment>& f) { return f ? f->descent() : Abs::zero(); }
Abs width_of(const std::optional<MathFragment>& f) { return f ? f->width() : Abs::zero(); }

// Both distances are counted away from the baseline, up for superscripts and down for subscripts.
// The left and right scripts share them and so stay level with each other.
struct ScriptShifts {
  Abs up;
  Abs down;
};

// The shifts of the scripts from the base's baseline, with the gap between
// a superscript and a subscript on one side widened to the minimum.
ScriptShifts script_shifts(const library::MathConstants& k, Abs s, bool cramped, const MathFragment& base,
                           const std::optional<MathFragment>& tl, const std::optional<MathFragment>& tr,
                           const std::optional<MathFragment>& bl, const std::optional<MathFragment>& br) {
  ScriptShifts out;
  if (!tl && !tr && !bl && !br) return out;
  const MathBox* boxed = base.box();
  const Abs base_ascent = boxed != nullptr ? boxed->ascent : base.ascent();
  const Abs base_descent = boxed != nullptr ? boxed->descent : base.descent();
  const bool text_like = base.counts_as_text();
  const Abs sup = scaled(cramped ? k.superscript_shift_up_cramped : k.superscript_shift_up, s);
  const Abs sup_bottom_min = scaled(k.superscript_bottom_min, s);
  const Abs sup_bottom_max = scaled(k.superscript_bottom_max_with_subscript, s);
  const Abs sup_drop_max = scaled(k.superscript_baseline_drop_max, s);
  const Abs gap_min = scaled(k.sub_superscript_gap_min, s);
  const Abs sub = scaled(k.subscript_shift_down, s);
  const Abs sub_top_max = scaled(k.subscript_top_max, s);
  const Abs sub_drop_min = scaled(k.subscript_baseline_drop_min, s);
  if (tl || tr) {
    out.up = std::max(Abs::zero(), sup);
    // A base that counts as text leaves the shift to the constants and the script. Other bases
    // also lift the superscript until its baseline is at most sup_drop_max below their top: an
    // ascent of 20 and a drop of 4 ask for at least 16.
    if (!text_like) out.up = std::max(out.up, base_ascent - sup_drop_max);
    // Keeps the script's bottom edge at least sup_bottom_min above the base's baseline. A deep
    // descent on one side raises both sides, as they share the shift.
    if (tl) out.up = std::max(out.up, sup_bottom_min + tl->descent());
    if (tr) out.up = std::max(out.up, sup_bottom_min + tr->descent());
  }
  if (bl || br) {
    out.down = std::max(Abs::zero(), sub);
    if (!text_like) out.down = std::max(out.down, base_descent + sub_drop_min);
    // Stops a tall subscript from reaching more than sub_top_max above the baseline: an ascent of
    // 6 with a limit of 4 needs a shift of at least 2.
    if (bl) out.down = std::max(out.down, bl->ascent() - sub_top_max);
    if (br) out.down = std::max(out.down, br->ascent() - sub_top_max);
  }
  // Raises the superscript alone until its bottom reaches sup_bottom_max, then splits the
  // remaining increase between both scripts. With a superscript bottom at 3, a subscript top at 2,
  // a minimum gap of 4 and a bottom limit of 4, the gap is 1 and the increase 3; sup_only is 1 and
  // rest 1, so up grows by 2 and down by 1.
  const auto widen = [&](const std::optional<MathFragment>& top, const std::optional<MathFragment>& bottom) {
    if (!top || !bottom) return;
    const Abs sup_bottom = out.up - top->descent();
    const Abs sub_top = bottom->ascent() - out.down;
    const Abs gap = sup_bottom - sub_top;
    if (!(gap < gap_min)) return;
    const Abs increase = gap_min - gap;
    const Abs sup_only = std::clamp(sup_bottom_max - sup_bottom, Abs::zero(), increase);
    const Abs rest = (increase - sup_only) / 2.0;
    out.up += sup_only + rest;
    out.down += rest;
  };
  // The right pair is judged with the shifts the left pair may have enlarged. Shifts never shrink
  // here, so the left gap stays wide enough.
  widen(tl, bl);
  widen(tr, br);
  return out;
}

}  // namespace

DiagResult<void> scripts_layout(MathLayoutState& ctx, ir::ScriptsRecord& scripts, const Component& c,
                                const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math scripts layout", c.props.span.number());
  SELVO_TRY(std::optional<MathFragment> top, lay_out_attachment(ctx, scripts.t, styles));
  SELVO_TRY(std::optional<MathFragment> bottom, lay_out_attachment(ctx, scripts.b, styles));
  // The limits are laid out before the base because the wider one is the width a stretchable base
  // has to reach. The target must be set before collect_single lays the base out.
  set_stretch_target(scripts.base, false, std::max(width_of(top), width_of(bottom)));
  SELVO_TRY(MathFragment base, ctx.collect_single(scripts.base, styles));
  SELVO_TRY(std::optional<MathFragment> tl, lay_out_attachment(ctx, scripts.tl, styles));
  SELVO_TRY(std::optional<MathFragment> tr, lay_out_attachment(ctx, scripts.tr, styles));
  SELVO_TRY(std::optional<MathFragment> bl, lay_out_attachment(ctx, scripts.bl, styles));
  SELVO_TRY(std::optional<MathFragment> br, lay_out_attachment(ctx, scripts.br, styles));

  const StyleChain& chain = own_styles(scripts.base, styles);
  const auto [font, s] = part_font(ctx, base, chain);
  const library::MathConstants& k = font.math();
  // This is the property that table_layout sets to true for its cells. An unset one counts as not
  // cramped.
  const auto* cramped_flag = chain.find_as<bool>(EquationElem::elem(), EquationElem::kInternal8);
  const bool cramped = cramped_flag != nullptr && *cramped_flag;

  const ScriptShifts shifts = script_shifts(k, s, cramped, base, tl, tr, bl, br);
  const Abs u = shifts.up;
  const Abs d = shifts.down;
  Abs t_shift;
  if (top) {
    // Distance from the base's baseline to the limit's. The minimum rise holds unless the gap and
    // the limit's descent need more: a rise of 3 against a gap of 2 and a descent of 2 gives 4
    // above the base's top.
    t_shift = base.ascent() +
              std::max(scaled(k.upper_limit_baseline_rise_min, s), scaled(k.upper_limit_gap_min, s) + top->descent());
  }
  Abs l_shift;
  if (bottom) {
    l_shift = base.descent() + std::max(scaled(k.lower_limit_baseline_drop_min, s),
                                        scaled(k.lower_limit_gap_min, s) + bottom->ascent());
  }
  const Abs ascent = std::max({base.ascent(), u + ascent_of(tr), u + ascent_of(tl), t_shift + ascent_of(top)});
  const Abs descent =
      std::max({base.descent(), d + descent_of(br), d + descent_of(bl), l_shift + descent_of(bottom)});

  // Limits: the top one half the italic correction right of centre, the
  // bottom one as far left.
  const Abs delta = base.italic_correction() / 2.0;
  Abs top_before;
  Abs top_after;
  if (top) {
    // The before and after values say how far a limit sticks out of the base on either side,
    // negative for a narrower limit. For a base of 10, limits of 16 and an italic correction of 2,
    // h is 3 and delta 1: the top limit sticks out 2 to the left and 4 to the right, the bottom
    // one 4 and 2.
    const Abs h = (top->width() - base.width()) / 2.0;
    top_before = h - delta;
    top_after = h + delta;
  }
  Abs bottom_before;
  Abs bottom_after;
  if (bottom) {
    const Abs h = (bottom->width() - base.width()) / 2.0;
    bottom_before = h + delta;
    bottom_after = h - delta;
  }

  const Abs space = scaled(k.space_after_script, s);
  Abs tl_before;
  Abs bl_before;
  Abs tr_after;
  Abs tr_kern;
  Abs br_after;
  Abs br_kern;
  if (tl) tl_before = space + tl->width() + corner_kern(u, base, *tl, Corner::TopLeft);
  if (bl) bl_before = space + bl->width() + corner_kern(d, base, *bl, Corner::BottomLeft);
  if (tr) {
    tr_kern = corner_kern(u, base, *tr, Corner::TopRight);
    tr_after = space + tr->width() + tr_kern;
  }
  if (br) {
    // The lower right script moves back by the italic correction and the upper right one does not,
    // since a slanted base leans away from its lower right corner.
    br_kern = corner_kern(d, base, *br, Corner::BottomRight) - base.italic_correction();
    br_after = space + br->width() + br_kern;
  }

  const Abs before = std::max({top_before, bottom_before, tl_before, bl_before});
  const Abs after = std::max({top_after, bottom_after, tr_after, br_after});
  // Read before the base is moved into its frame. The ascent needs its own variable because C++
  // leaves the evaluation order of a call's arguments open.
  const Abs base_width = base.width();
  const Abs base_ascent = base.ascent();
  Frame frame = finite_soft_frame(Size{before + base_width + after, ascent + descent}, "attachments of infinite size");
  frame.set_baseline(ascent);
  frame.push_frame(Point{before, ascent - base_ascent}, std::move(base).to_frame());
  const auto place = [&](std::optional<MathFragment>& f, Abs x, Abs y) {
    if (!f) return;
    const Abs a = f->ascent();
    frame.push_frame(Point{x, y - a}, std::move(*f).to_frame());
  };
  // Adding the space back leaves it on the script's outer side. With before at 10, a space of 1, a
  // width of 4 and a kern of -1, tl_before is 4 and x is 7; the script ends at 11, one unit inside
  // the base.
  place(tl, before - tl_before + space, ascent - u);
  place(bl, before - bl_before + space, ascent + d);
  place(tr, before + base_width + tr_kern, ascent - u);
  place(br, before + base_width + br_kern, ascent + d);
  place(top, before - top_before, ascent - t_shift);
  place(bottom, before - bottom_before, ascent + l_shift);
  ctx.push(MathBox::from_frame(c.props.size, c.props.math_class, chain, std::move(frame)));
  return {};
}

DiagResult<void> primes_layout(MathLayoutState& ctx, const ir::PrimesRecord& primes, const Component& c,
                               const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math primes layout", c.props.span.number());
  // Checked first, as the count bounds the loop that pushes one frame for each prime.
  if (primes.count > kMaxPrimes) {
    return utils::unexpected(library::DiagList{library::SourceDiagnostic::error(
        c.props.span, "too many primes: at most " + std::to_string(kMaxPrimes) + " can be drawn")});
  }
  std::optional<GlyphFragment> prime = glyph_for_char(ctx.engine(), styles, U'\u2032', c.props.span);
  if (!prime) return {};
  const Frame glyph = MathFragment(std::move(*prime)).to_frame();
  const Abs w = glyph.width();
  const double n = static_cast<double>(primes.count);
  // Neighbouring primes overlap by half a glyph. With a width of 6 and a count of 3 they start at
  // 0, 3 and 6, and the last ends at 12, which is 6 * 4 / 2.
  Frame frame = finite_soft_frame(Size{w * (n + 1.0) / 2.0, glyph.height()}, "primes of infinite size");
  frame.set_baseline(glyph.baseline());
  for (std::uint64_t i = 0; i < primes.count; ++i) {
    frame.push_frame(Point{w * static_cast<double>(i) / 2.0, Abs::zero()}, glyph);
  }
  MathBox box = MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame));
  // script_shifts asks its base the same question, and for a base that counts as text it drops the
  // terms tied to the base's height.
  box.counts_as_text = true;
  ctx.push(std::move(box));
  return {};
}

}  // namespace selvo::layout::math
