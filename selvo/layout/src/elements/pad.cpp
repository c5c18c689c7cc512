// Padding (the regions shrunk by the four sides, the frames grown back) and
// repeats (one piece laid out, repeated across the region's width).

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "elements/pad.hpp"
#include "flow/flow.hpp"
#include "rules/fields.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/repeat_elem.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {

using library::Point;
using library::Ratio;
using library::Rel;

namespace {

// The share stays a bare ratio because what it is taken of differs between shrinking a region and
// growing a frame; the font-relative length is settled here once.
PadSide resolve_side(const Rel& rel, Abs font_size) {
  return {rel.rel.get(), rel.abs.resolve(font_size)};
}

// What one axis loses of `whole`: the shares plus the absolute parts.
Abs shrink(Abs whole, double ratio, Abs abs) { return whole - (Ratio(ratio).apply_to(whole) + abs); }

// `x / y` as a number, zero where it is not one.
double quotient(double x, double y) {
  // Zero over zero and infinity over infinity give zero. A nonzero number over zero still comes
  // out infinite, so callers that can divide by zero must handle that.
  const double q = x / y;
  return std::isnan(q) ? 0.0 : q;
}

}  // namespace

DiagResult<Padding> resolve_padding(const Rel& left, const Rel& top, const Rel& right, const Rel& bottom,
                                    Abs font_size, Span span) {
  const Padding padding{resolve_side(left, font_size), resolve_side(top, font_size),
                        resolve_side(right, font_size), resolve_side(bottom, font_size)};
  const double rx = padding.left.ratio + padding.right.ratio;
  const double ry = padding.top.ratio + padding.bottom.ratio;
  // Growing the frames back divides by what the shares leave; with nothing
  // left the padded size would be infinite or negative.
  if (!(rx < 1.0) || !(ry < 1.0)) {
    // When both axes fail, the horizontal message wins. The negated comparisons above also catch a
    // NaN sum, which a plain `>= 1.0` would let through.
    return utils::unexpected(library::DiagList{library::SourceDiagnostic::error(
        span, rx < 1.0 ? "vertical padding adds up to 100% or more"
                       : "horizontal padding adds up to 100% or more")});
  }
  return padding;
}

// Shares are taken of the outer extent. With 10% + 5 at the top and at the bottom, a height of 200
// loses 40 + 10 and becomes 150.
Regions padded_regions(const Regions& regions, const Padding& padding, std::vector<Abs>& backlog) {
  const double rx = padding.left.ratio + padding.right.ratio;
  const double ry = padding.top.ratio + padding.bottom.ratio;
  const Abs ax = padding.left.abs + padding.right.abs;
  const Abs ay = padding.top.abs + padding.bottom.abs;
  // Emptied before `regions.backlog` is read, so this must not be the storage which that backlog
  // already views. It is filled completely before `inner` borrows it, as a later push could
  // reallocate it.
  backlog.clear();
  for (Abs height : regions.backlog) backlog.push_back(shrink(height, ry, ay));
  // The copy carries over the expansion flags and still refers to the caller's backlog until the
  // shrunk one replaces it below.
  Regions inner = regions;
  inner.size.x = shrink(regions.size.x, rx, ax);
  inner.size.y = shrink(regions.size.y, ry, ay);
  inner.full = shrink(regions.full, ry, ay);
  if (regions.last) inner.last = shrink(*regions.last, ry, ay);
  inner.with_backlog(backlog);
  return inner;
}

// Solves grown = inner + absolute parts + share of grown, which undoes the shrinking: an inner
// height of 150 with 10% + 5 on both sides gives (150 + 10) / (1 - 0.2) = 200. The shares on each
// axis must sum to less than one, as `resolve_padding` ensures.
void grow_padded(Frame& frame, const Padding& padding) {
  const double rx = padding.left.ratio + padding.right.ratio;
  const double ry = padding.top.ratio + padding.bottom.ratio;
  const Abs ax = padding.left.abs + padding.right.abs;
  const Abs ay = padding.top.abs + padding.bottom.abs;
  const Size grown{Abs::raw(quotient((frame.width() + ax).to_raw(), 1.0 - rx)),
                   Abs::raw(quotient((frame.height() + ay).to_raw(), 1.0 - ry))};
  frame.set_size(grown);
  // The near side's share is of the grown size, not of the body's: in the 200 example the content
  // moves down by 20 + 5 = 25.
  const Point offset{Ratio(padding.left.ratio).apply_to(grown.x) + padding.left.abs,
                     Ratio(padding.top.ratio).apply_to(grown.y) + padding.top.abs};
  if (offset != Point{}) frame.translate(offset);
}

DiagResult<Fragment> layout_pad(const Content& elem, Engine& engine, Locator& locator,
                                const StyleChain& styles, Regions regions) {
  using library::layout::PadElem;
  auto timing = utils::TimingScope::create("layout_pad", elem.span().number());
  const PadElem& pad = **elem.to_packed<PadElem>();
  SELVO_TRY(const Padding padding,
            resolve_padding(rules::field<PadElem>(pad.left, styles, 0), rules::field<PadElem>(pad.top, styles, 1),
                            rules::field<PadElem>(pad.right, styles, 2),
                            rules::field<PadElem>(pad.bottom, styles, 3), library::resolve_font_size(styles),
                            elem.span()));
  // Declared outside the call so that it outlives `inner`, which borrows it during the layout.
  std::vector<Abs> backlog;
  const Regions inner = padded_regions(regions, padding, backlog);
  SELVO_TRY(Fragment fragment, layout_fragment(engine, pad.body, locator, styles, inner));
  // Each frame gets all four sides, so a body that breaks across regions is padded at the top and
  // bottom of every piece.
  for (Frame& frame : fragment.frames_mut()) grow_padded(frame, padding);
  return fragment;
}

DiagResult<Frame> layout_repeat(const Content& elem, Engine& engine, Locator& locator,
                                const StyleChain& styles, const LayoutRegion& region) {
  using library::layout::RepeatElem;
  auto timing = utils::TimingScope::create("layout_repeat", elem.span().number());
  const RepeatElem& repeat = **elem.to_packed<RepeatElem>();
  // Laid out without expansion, so the piece keeps its natural width instead of filling the line.
  SELVO_TRY(Frame piece, layout_frame(engine, repeat.body, locator, styles,
                                      LayoutRegion{region.size, {false, false}}));
  if (!region.size.x.is_finite()) {
    return utils::unexpected(library::DiagList{
        library::SourceDiagnostic::error(elem.span(), "repeat with no size restrictions")});
  }

  const Abs piece_width = piece.width();
  Frame frame = Frame::soft(Size{region.size.x, piece.height()});
  if (piece.has_baseline()) frame.set_baseline(piece.baseline());

  Abs gap = rules::field<RepeatElem>(repeat.gap, styles, 1).resolve(library::resolve_font_size(styles));
  const bool justify = rules::field<RepeatElem>(repeat.justify, styles, 2);
  // n pieces have only n - 1 gaps between them, so one extra gap is added to the width before
  // dividing by the period. Width 100, piece 18 and gap 4 give 104 / 22, so 4 pieces, with 16 left
  // over.
  const Abs fill = region.size.x + gap;
  const Abs period = piece_width + gap;
  const double count = std::max(0.0, std::floor(quotient(fill.to_raw(), period.to_raw())));
  const Abs remaining = Abs::raw(std::isfinite(std::fmod(fill.to_raw(), period.to_raw()))
                                     ? std::fmod(fill.to_raw(), period.to_raw())
                                     : 0.0);
  // Spreads the leftover over the gaps between pieces: 16 over 3 gaps adds about 5.33 to each. It
  // must follow the count, which is worked out with the unstretched gap. A single piece would
  // divide by zero, so the result is made finite.
  if (justify) gap += flow::finite_or_zero(Abs::raw(quotient(remaining.to_raw(), count - 1.0)));

  Abs offset;
  // Justified pieces already use up the leftover in their gaps. A lone piece has no gap to
  // stretch, so it is aligned even when justified.
  if (!justify || count == 1.0) {
    offset = flow::aligned(flow::alignment_in(styles).x, remaining, Abs::zero());
  }
  if (piece_width > Abs::zero()) {
    // The cap comes before the cast because a negative gap can cancel the piece's width and make
    // the count infinite, which has no integer value.
    const auto pieces = static_cast<std::uint64_t>(std::min(count, double(kMaxRepeatPieces)));
    for (std::uint64_t i = 0; i < pieces; ++i) {
      frame.push_frame(Point{offset, Abs::zero()}, piece);
      offset += piece_width + gap;
    }
  }
  return frame;
}

}  // namespace selvo::layout
