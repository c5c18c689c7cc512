// The metrics of math fragments, their frames and the font's MATH kerning.

#include "math/fragment.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <memory>
#include <vector>

#include "selvo/layout/inline/text_run.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/library/text/settings.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::math {

using library::Em;

namespace {

// Font units per em, the divisor that turns the font's raw values into em.
double math_upem(const library::FontInstance& font) {
  return static_cast<double>(hb_face_get_upem(hb_font_get_face(font.face())));
}

// Font units as a length at `size`; a quotient or product that is not
// finite counts as 0.
Abs units_at(const library::FontInstance& font, double units, Abs size) {
  const double em = units / math_upem(font);
  return Em(std::isfinite(em) ? em : 0.0).at_size(size);
}

}  // namespace

// Derives size, baseline, attachment points and italics correction from the current run. It also
// changes the run by adding the correction to the first advance, so a second call on the same
// glyphs would add it again.
void GlyphFragment::refresh_metrics() {
  if (run.glyphs.empty()) utils::fault("a math glyph run without glyphs");
  hb_font_t* font = run.font.face();
  hb_face_t* face = hb_font_get_face(font);
  const double upem = math_upem(run.font);
  const Abs s = run.size;
  // Ink extents and math data are taken from the first glyph only; the other glyphs contribute
  // just their advances.
  const hb_codepoint_t id = run.glyphs.front().id;

  double ic_em = 0.0;
  is_extended = false;
  const bool has_math = hb_ot_math_has_data(face) != 0;
  if (has_math) {
    is_extended = hb_ot_math_is_glyph_extended_shape(face, id) != 0;
    ic_em = hb_ot_math_get_glyph_italics_correction(font, id) / upem;
    if (!std::isfinite(ic_em)) ic_em = 0.0;
  }
  Em advance_sum;
  for (const library::Glyph& glyph : run.glyphs) advance_sum = advance_sum + glyph.x_advance;
  const Abs w0 = advance_sum.at_size(s);
  // An extended shape keeps its plain advance, but its correction is still recorded below for
  // those who place scripts around it.
  if (!is_extended) {
    library::Glyph first = run.glyphs.front();
    first.x_advance = first.x_advance + Em(ic_em);
    run.glyphs.set(0, first);
  }
  italic_correction = Em(ic_em).at_size(s);

  Abs ascent;
  Abs descent;
  // A glyph without an ink box keeps zero ascent and descent. The lower bound is negative below
  // the baseline, so it is negated to give a positive descent.
  if (const std::optional<library::GlyphBox> ink = run.font.glyph_box(static_cast<std::uint16_t>(id))) {
    ascent = units_at(run.font, ink->y_max, s);
    descent = units_at(run.font, -static_cast<double>(ink->y_min), s);
  }

  // The shaper answers half the advance for a glyph the attachment table
  // does not cover; such a glyph takes the middle of its corrected width.
  const hb_position_t attach = hb_ot_math_get_glyph_top_accent_attachment(font, id);
  const bool covered = has_math && attach != hb_font_get_glyph_h_advance(font, id) / 2;
  // Without a table entry, a width of 6 and a correction of 1 put the top attachment at 3.5 and
  // the bottom one, further down, at 2.5, which follows the slant of the glyph.
  top_attach = covered ? units_at(run.font, attach, s) : finite_abs((w0 + italic_correction).to_raw() / 2.0);

  // Summed a second time because the first advance may have grown by the correction; the earlier
  // sum stays the uncorrected width.
  Em after;
  for (const library::Glyph& glyph : run.glyphs) after = after + glyph.x_advance;
  frame_baseline = ascent;
  box_size = Size{after.at_size(s), finite_abs((ascent + descent).to_raw())};
  bottom_attach = finite_abs((w0 - italic_correction).to_raw() / 2.0);
}

// Moves the baseline so that equal parts of the box lie above and below the math axis. A box 10
// high with an axis of 2.5 gets its baseline at 7.5. If the ascent was 8, the ink shift grows by
// 0.5, so the ink keeps its place inside the box.
void GlyphFragment::center_on_axis() {
  const Abs axis = run.font.math().axis_height.at_size(run.size);
  // Read before the baseline is replaced, as the ink shift needs the old value.
  const Abs old_ascent = ascent();
  const Abs baseline = finite_abs((box_size.y + axis * 2.0).to_raw() / 2.0);
  ink_shift = finite_abs((ink_shift + old_ascent - baseline).to_raw());
  frame_baseline = baseline;
}

// Wraps a finished frame with the data that spacing and script placement ask for. Both attachment
// points start at the middle of the width, and a missing class counts as normal.
MathBox MathBox::from_frame(MathSize size, std::optional<MathClass> math_class,
                            const StyleChain& styles, Frame frame) {
  MathBox box;
  box.ascent = frame.baseline();
  box.descent = frame.height() - box.ascent;
  modify(frame, FrameMarkers::get_in(styles));
  box.font_size = library::get_text_size(styles).resolve(styles);
  box.top_attach = finite_abs(frame.width().to_raw() / 2.0);
  box.bottom_attach = box.top_attach;
  box.style_level = size;
  box.math_class = math_class.value_or(MathClass::Normal);
  // Moved last, because the values above are read from the frame.
  box.frame = std::move(frame);
  return box;
}

// The accessors from here on answer for each kind of fragment; a marker takes no space and gives
// zero.
Abs MathFragment::width() const {
  if (const auto* g = glyph()) return g->box_size.x;
  if (const auto* b = box()) return b->frame.width();
  if (const auto* a = gap()) return a->amount;
  return Abs::zero();
}

Abs MathFragment::ascent() const {
  if (const auto* g = glyph()) return g->ascent();
  // Read from the frame instead of the stored ascent, so a baseline changed after the box was made
  // is respected.
  if (const auto* b = box()) return b->frame.baseline();
  return Abs::zero();
}

Abs MathFragment::descent() const {
  if (const auto* g = glyph()) return g->descent();
  if (const auto* b = box()) return b->frame.height() - b->frame.baseline();
  return Abs::zero();
}

MathClass MathFragment::math_class() const {
  if (const auto* g = glyph()) return g->math_class;
  if (const auto* b = box()) return b->math_class;
  if (gap() != nullptr) return MathClass::Space;
  return MathClass::Special;
}

Abs MathFragment::italic_correction() const {
  if (const auto* g = glyph()) return g->italic_correction;
  if (const auto* b = box()) return b->italic_correction;
  return Abs::zero();
}

Abs MathFragment::top_attach() const {
  if (const auto* g = glyph()) return g->top_attach;
  if (const auto* b = box()) return b->top_attach;
  // A gap has both attachment points at its middle.
  if (const auto* a = gap()) return a->amount / 2.0;
  return Abs::zero();
}

Abs MathFragment::bottom_attach() const {
  if (const auto* g = glyph()) return g->bottom_attach;
  if (const auto* b = box()) return b->bottom_attach;
  if (const auto* a = gap()) return a->amount / 2.0;
  return Abs::zero();
}

std::optional<Abs> MathFragment::text_size() const {
  if (const auto* g = glyph()) return g->run.size;
  if (const auto* b = box()) return b->font_size;
  // Gaps and markers have no text size, and callers have to handle the empty result.
  return std::nullopt;
}

std::optional<MathSize> MathFragment::style_level() const {
  if (const auto* g = glyph()) return g->style_level;
  if (const auto* b = box()) return b->style_level;
  return std::nullopt;
}

bool MathFragment::counts_as_text() const {
  if (const auto* g = glyph()) return !g->is_extended;
  if (const auto* b = box()) return b->counts_as_text;
  return false;
}

// Consumes the fragment: the glyph run or the box's frame is moved out, so its metrics have to be
// read beforehand.
Frame MathFragment::to_frame() && {
  if (auto* g = glyph()) {
    if (!g->box_size.x.is_finite() || !g->box_size.y.is_finite()) {
      utils::fault("a math glyph with an infinite box");
    }
    Frame frame = Frame::soft(g->box_size);
    // Without a recorded baseline, the bottom edge of the box serves as one.
    const Abs baseline = g->frame_baseline.value_or(g->box_size.y);
    frame.set_baseline(baseline);
    // Positive shifts move the ink down from the baseline, while the frame's own baseline stays
    // where it was.
    const Abs y = finite_abs((baseline + g->baseline_shift + g->ink_shift).to_raw());
    const FrameMarkers markers = g->markers;
    frame.push(Point{Abs::zero(), y},
               library::TextItemRef{std::make_shared<const inline_::TextItemPayload>(std::move(g->run))});
    modify(frame, markers);
    return frame;
  }
  if (auto* b = std::get_if<MathBox>(&v_)) return std::move(b->frame);
  if (const auto* a = gap()) return Frame::soft(Size{a->amount, Abs::zero()});
  // A marker becomes a frame of zero size that carries its tag, so the tag survives without
  // affecting layout.
  Frame frame = Frame::soft(Size{});
  frame.push(Point{}, std::move(std::get<MathMarker>(v_).tag));
  return frame;
}

// Looks up the kerning at one corner of a glyph for a given attachment height. Boxes, gaps,
// markers and fonts without math data give zero.
Abs MathFragment::kern_at(Corner corner, Abs height) const {
  const GlyphFragment* g = glyph();
  if (g == nullptr || g->run.glyphs.empty()) return Abs::zero();
  const library::GlyphList& glyphs = g->run.glyphs;
  // A run counts as a vertical assembly only if each glyph has a vertical advance. Its first glyph
  // is then the bottom piece and its last the top one; otherwise they are the left and right ends,
  // and the corner picks between them.
  bool vertical = true;
  for (const library::Glyph& glyph : glyphs) vertical = vertical && glyph.y_advance.get() != 0.0;
  const bool left = corner == Corner::TopLeft || corner == Corner::BottomLeft;
  const bool top = corner == Corner::TopLeft || corner == Corner::TopRight;
  const library::Glyph chosen = vertical ? (top ? glyphs.back() : glyphs.front())
                                          : (left ? glyphs.front() : glyphs.back());
  const Abs s = g->run.size;
  double h = height.to_raw() / s.to_raw();
  // A text size of zero gives no usable quotient, so the height counts as zero.
  if (!std::isfinite(h)) h = 0.0;

  hb_ot_math_kern_t kern = HB_OT_MATH_KERN_TOP_RIGHT;
  switch (corner) {
    case Corner::TopLeft: kern = HB_OT_MATH_KERN_TOP_LEFT; break;
    case Corner::TopRight: kern = HB_OT_MATH_KERN_TOP_RIGHT; break;
    case Corner::BottomRight: kern = HB_OT_MATH_KERN_BOTTOM_RIGHT; break;
    case Corner::BottomLeft: kern = HB_OT_MATH_KERN_BOTTOM_LEFT; break;
  }
  hb_font_t* font = g->run.font.face();
  if (hb_ot_math_has_data(hb_font_get_face(font)) == 0) return Abs::zero();
  // Without an output buffer the call only reports the number of entries; the second call fills a
  // vector of that size.
  const unsigned total = hb_ot_math_get_glyph_kernings(font, chosen.id, kern, 0, nullptr, nullptr);
  if (total == 0) return Abs::zero();
  std::vector<hb_ot_math_kern_entry_t> entries(total);
  unsigned count = total;
  hb_ot_math_get_glyph_kernings(font, chosen.id, kern, 0, &count, entries.data());
  const double upem = math_upem(g->run.font);
  // The last entry stands for every height above the last correction
  // height: the first correction height at or above `h` picks its value.
  std::size_t index = count - 1;
  // With correction heights of 0.2 and 0.5 em and three values, a height of 0.3 or 0.5 takes the
  // second value and 0.6 takes the third. The last entry is left out of the search because it is
  // the default.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    double at = entries[i].max_correction_height / upem;
    if (!std::isfinite(at)) at = 0.0;
    if (at >= h) {
      index = i;
      break;
    }
  }
  return units_at(g->run.font, entries[index].kern_value, s);
}

}  // namespace selvo::layout::math
