// Inline boxes: content laid out into a frame of its own that sits on a
// line of text, and the shift every inline frame takes from the text's
// baseline and script settings.

#include <cmath>
#include <optional>
#include <utility>

#include "blocks/decoration.hpp"
#include "flow/flow.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/shaping.hpp"
#include "selvo/library/text/shift.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {
namespace {

using library::BaselinePos;
using library::Rel;
using library::Sizing;
using library::layout::BoxElem;

// Script shifts when no font of the families can be loaded, in em.
constexpr double kSuperscriptRise = 0.5;
// Negative because offsets here count upward: at a 10pt size this fallback lowers a subscript by
// 2pt.
constexpr double kSubscriptRise = -0.2;

// An offset that is not finite counts as no offset, so it cannot reach the frame's translation.
Abs finite_or_zero(Abs value) { return value.is_finite() ? value : Abs::zero(); }

// The vertical and horizontal offsets of the script in force, in em; a
// positive vertical offset moves up.
std::pair<library::Em, library::Em> script_offsets(library::Engine& engine,
                                                   const library::ShiftSettings& shift,
                                                   const StyleChain& chain, Abs size) {
  std::optional<library::ScriptMetrics> metrics;
  // Families are tried in their order of preference. One that the book lacks or whose font does
  // not load is passed over, and the first that loads decides alone. If none does, `metrics` stays
  // empty and the constants above apply.
  if (const auto book = engine.world.font_book()) {
    const library::FontVariant variant = library::text::variant(chain);
    for (const library::FontFamily& family : library::text::families(chain)) {
      const std::optional<std::size_t> index = book->get().select(family.name.view(), variant);
      if (!index) continue;
      const std::optional<library::Font> font = engine.world.font(*index);
      if (!font) continue;
      const library::FontInstance instance =
          library::instantiate(*font, variant, library::get_text_variations(chain), size);
      metrics = library::text::script_metrics(instance.metrics(), shift.kind);
      break;
    }
  }
  library::Em vertical = metrics ? metrics->vertical_offset
                                 : library::Em(shift.kind == library::ScriptKind::Super
                                                   ? kSuperscriptRise
                                                   : kSubscriptRise);
  const library::Em horizontal = metrics ? metrics->horizontal_offset : library::Em::zero();
  // A shift set explicitly replaces the vertical offset from the font or the fallback, but the
  // horizontal one stays as found.
  if (shift.shift) vertical = *shift.shift;
  return {vertical, horizontal};
}

}  // namespace

// The steps build on each other: the body is laid out in the region left inside the inset, the
// frame is then grown by the inset, decorated at that full size, and only then given its baseline,
// which is measured on the final height.
library::DiagResult<Frame> inline_box_layout(library::Engine& engine, const library::Content& box,
                                             library::Locator locator, const StyleChain& chain,
                                             Size region) {
  auto timing = utils::TimingScope::create("box", box.span().number());
  const auto& elem = library::fields_of<BoxElem>(box);
  const Sizing width = library::own_or_styles<BoxElem>(elem.width, chain, BoxElem::kWidth, Sizing());
  const library::Smart<Rel> height =
      library::own_or_styles<BoxElem>(elem.height, chain, BoxElem::kHeight, library::Smart<Rel>());
  const ResolvedSides inset = blocks::read_inset<BoxElem>(elem, chain);
  // The region's size already has the inset taken off. With a width of 100pt and 10pt of inset at
  // the left and right, the body gets 80pt, and growing the frame by the inset later brings it
  // back to 100pt.
  const library::LayoutRegion pod = resolve_sized_region(
      width, height.custom() ? Sizing(*height.custom()) : Sizing(), inset, chain, region);

  Frame frame;
  const std::optional<library::Content> body =
      library::own_or_styles<BoxElem>(elem.body, chain, BoxElem::kBody, std::optional<library::Content>());
  if (body) {
    // A box of text is cheap to lay out again and is found again only where
    // its paragraph is (see layout_frame_unmemoized).
    if (flow::styled_text(*body)) {
      SELVO_TRY(frame, flow::layout_frame_unmemoized(engine, *body, locator, chain, pod));
    } else {
      SELVO_TRY(frame, layout_frame(engine, *body, locator, chain, pod));
    }
  }
  frame.set_kind(library::FrameKind::Hard);
  // Only an axis with a finite size of its own is forced; the other keeps the body's extent. This
  // also gives a box without a body its size.
  if (pod.expand.x) frame.set_size({pod.size.x, frame.height()});
  if (pod.expand.y) frame.set_size({frame.width(), pod.size.y});
  if (!all_zero(inset)) {
    SELVO_CHECK(grow_by_inset(frame, inset, box.span()));
  }

  // Read after the inset is added, so that clipping and background cover the padded box. The
  // decoration keeps references into `elem` for its outset and radius, so it must not outlive the
  // box's fields.
  blocks::Decoration decoration = blocks::Decoration::read<BoxElem>(elem, chain, BoxElem::kClip);
  decoration.apply(frame, box.span(), true);
  if (const auto label = box.label()) frame.label(*label);

  const BaselinePos baseline =
      library::own_or_styles<BoxElem>(elem.baseline, chain, BoxElem::kBaseline, BaselinePos::standard());
  // The baseline is a distance from the frame's top, hence zero for top and the full height for
  // bottom. Without an alignment the frame keeps the baseline it has.
  if (baseline.at && baseline.at->align) {
    switch (*baseline.at->align) {
      case library::VAlignment::Top: frame.set_baseline(Abs::zero()); break;
      case library::VAlignment::Horizon: frame.set_baseline(frame.height() / 2.0); break;
      case library::VAlignment::Bottom: frame.set_baseline(frame.height()); break;
    }
  }
  // A ratio refers to the full height, inset included. A positive shift sinks the box: at 20pt
  // high with the baseline at the bottom, 25% moves the baseline from 20pt to 15pt, leaving 5pt
  // below the line.
  if (baseline.shift) {
    const Abs shift = resolve_rel(*baseline.shift, chain).of(frame.height());
    if (!shift.is_zero()) frame.set_baseline(frame.baseline() - shift);
  }
  return frame;
}

void shift_inline_frame(library::Engine& engine, Frame& frame, const StyleChain& chain) {
  const library::Length baseline = library::get_text_baseline(chain);
  const Abs size = library::resolve_font_size(chain);
  Abs b = baseline.abs;
  if (!baseline.em.is_zero()) b = b + finite_or_zero(baseline.em.at_size(size));

  Abs v;
  Abs h;
  // Null when the chain sets no script shift, while a value that is set may still hold none; both
  // leave `v` and `h` at zero.
  const auto* shift = chain.find_as<std::optional<library::ShiftSettings>>(
      library::text::TextElem::elem(),
      static_cast<std::uint8_t>(library::text::InternalField::ScriptShift));
  if (shift != nullptr && shift->has_value()) {
    const auto [vertical, horizontal] = script_offsets(engine, **shift, chain, size);
    v = finite_or_zero(vertical.at_size(size));
    h = finite_or_zero(horizontal.at_size(size));
  }
  // Frame coordinates grow downward, while the script offset counts upward, so it is subtracted.
  // With a zero text baseline, a 0.5em rise at 10pt gives y = -5pt, and a positive text baseline
  // lowers the frame.
  const library::Point offset{h, b - v};
  if (offset.x.is_zero() && offset.y.is_zero()) return;
  frame.translate(offset);
}

}  // namespace selvo::layout
