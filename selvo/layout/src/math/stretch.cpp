// Stretching of math glyphs: the decision per axis, the plainer forms
// tried when the styled one cannot grow, variants and assemblies, and the
// centring on the math axis.

#include "math/glyph.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/style/chain_hash.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/library/text/settings.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::layout::math {

using library::Em;
using library::FontInstance;
using library::Tracked;
using library::World;
using library::math::ir::StretchMode;

namespace {

// Where a stretch hint sends the reader.
constexpr std::string_view kIssueHint = "please file an issue at https://pilvar.app/issues";

// HarfBuzz reports advances in the font's scale, so the divisions by this value give em only while
// that scale equals the units per em, which is HarfBuzz's default.
double units_per_em_of(const FontInstance& font) {
  return static_cast<double>(hb_face_get_upem(hb_font_get_face(font.face())));
}

// Turns an infinity or NaN from a division or an overflow into zero, so that it cannot spread
// through later sums and comparisons.
double finite_em(double value) { return std::isfinite(value) ? value : 0.0; }

// ---- Stretch planning ------------------------------------------------------------------

enum class Axis : std::uint8_t { Horizontal, Vertical };

// Bottom to top matches the order in which the MATH table lists the parts of a vertical assembly,
// and use_assembly stacks them in that order.
hb_direction_t hb_axis(Axis axis) { return axis == Axis::Horizontal ? HB_DIRECTION_LTR : HB_DIRECTION_BTT; }

// What one axis asks for, before stretch_decision weighs it against the other. The lengths carry
// values for Stretch and TooSmall and are zero for None.
struct Need {
  enum Kind : std::uint8_t { None, Stretch, TooSmall } kind = None;
  Abs goal;
  Abs short_fall;
};

// The verdict over both axes. Conflict means that both could be stretched, which leaves the glyph
// as it is with a warning; Impossible means too small without a construction, which makes
// plan_uncached try plainer forms. Axis, goal and short_fall have a meaning for Stretch alone.
struct Decision {
  enum Kind : std::uint8_t { Keep, Stretch, Conflict, Impossible } kind = Keep;
  Axis axis = Axis::Vertical;
  Abs goal;
  Abs short_fall;
};

// The value kept in the cache of plan_glyph: the shaped glyph before any stretching, with the
// verdict that glyph_stretch carries out.
struct PlannedGlyph {
  GlyphFragment glyph;
  Decision decision;
};

// Given null buffers, HarfBuzz writes nothing and returns the number of entries, which is enough
// here. The run's first glyph stands for the run.
bool has_construction(const GlyphFragment& g, Axis axis) {
  hb_font_t* font = g.run.font.face();
  if (hb_ot_math_has_data(hb_font_get_face(font)) == 0) return false;
  const hb_codepoint_t id = g.run.glyphs.front().id;
  const hb_direction_t dir = hb_axis(axis);
  return hb_ot_math_get_glyph_variants(font, id, dir, 0, nullptr, nullptr) > 0 ||
         hb_ot_math_get_glyph_assembly(font, id, dir, 0, nullptr, nullptr, nullptr) > 0;
}

// A shaped glyph's box includes its italic correction, which is no part of the length to compare.
// An assembly's box is set from the plan's length without it, so nothing is taken off once
// is_extended is set.
Abs size_on(const GlyphFragment& g, Axis axis) {
  if (axis == Axis::Vertical) return g.box_size.y;
  return g.is_extended ? g.box_size.x : g.box_size.x - g.italic_correction;
}

// Turns a request into a goal length and tells whether the glyph has to grow to reach it. The
// construction flag comes from the caller and concerns the same axis.
Need axis_need(const GlyphFragment& g, const std::optional<StretchRequest>& request, Axis axis,
               bool construction) {
  if (!request) return {Need::None, Abs(), Abs()};
  const StretchRequest& r = *request;
  const Abs s = g.run.size;
  double p = r.target.ratio.get();
  double q = r.target.abs.to_raw();
  // Applies the outer length to the result of the target. A target of 50% + 2 under an outer
  // length of 200% + 1 gives a ratio of 0.5 * 2 = 1 and an absolute part of 2 * 2 + 1 = 5. With an
  // explicit relative_to, the outer length is used alone and the target is left out.
  if (r.mode == StretchMode::Scaled) {
    const double big_p = r.outer.ratio.get();
    const double big_q = r.outer.abs.to_raw();
    if (r.relative_to) {
      p = big_p;
      q = big_q;
    } else {
      p = finite_em(p * big_p);
      q = finite_em(q * big_p + big_q);
    }
  }
  Abs base;
  // The ratio's base is the given length if there is one. Otherwise a large operator in display
  // style is measured vertically against the font's minimum operator height, and other glyphs
  // against their own box.
  if (r.relative_to) {
    base = *r.relative_to;
  } else if (axis == Axis::Vertical && g.math_class == MathClass::Large && g.style_level == MathSize::Display) {
    base = g.run.font.math().display_operator_min_height.at_size(s);
  } else {
    base = axis == Axis::Horizontal ? g.box_size.x : g.box_size.y;
  }
  const Abs goal = finite_abs(base.to_raw() * p + q);
  // The amount by which the result may miss the goal, in em of the given font size or, without
  // one, of the glyph's own.
  const Abs short_fall = Em(r.short_fall).at_size(r.short_fall_font_size.value_or(s));
  // Returns without measuring, so that stretch_decision learns of constructions on both axes even
  // for a glyph that is already large enough. stretch_on makes the size comparison later.
  if (construction) return {Need::Stretch, goal, short_fall};
  Abs measured = size_on(g, axis);
  // The ink may reach beyond the advance box, and the larger of the two counts, so a glyph that
  // already looks big enough is not reported as too small.
  if (const std::optional<library::GlyphBox> ink = g.run.font.glyph_box(g.run.glyphs.front().id)) {
    const double extent = axis == Axis::Horizontal ? static_cast<double>(ink->x_max) - ink->x_min
                                                   : static_cast<double>(ink->y_max) - ink->y_min;
    measured = std::max(measured, Em(finite_em(extent / units_per_em_of(g.run.font))).at_size(s));
  }
  // The bound itself passes: with a goal of 10 and a short fall of 1, a glyph measuring 9 is kept.
  if (measured < goal - short_fall) return {Need::TooSmall, goal, short_fall};
  return {Need::None, Abs(), Abs()};
}

Decision stretch_decision(const GlyphFragment& g, const std::optional<StretchRequest>& horizontal,
                          const std::optional<StretchRequest>& vertical) {
  const Need h = axis_need(g, horizontal, Axis::Horizontal, has_construction(g, Axis::Horizontal));
  const Need v = axis_need(g, vertical, Axis::Vertical, has_construction(g, Axis::Vertical));
  // The order matters. A conflict has to be ruled out before either axis is chosen, and a
  // construction on one axis outweighs a glyph that is too small on the other.
  if (h.kind == Need::Stretch && v.kind == Need::Stretch) return {Decision::Conflict, Axis::Vertical, Abs(), Abs()};
  if (h.kind == Need::Stretch) return {Decision::Stretch, Axis::Horizontal, h.goal, h.short_fall};
  if (v.kind == Need::Stretch) return {Decision::Stretch, Axis::Vertical, v.goal, v.short_fall};
  if (h.kind == Need::TooSmall || v.kind == Need::TooSmall) return {Decision::Impossible, Axis::Vertical, Abs(), Abs()};
  return {Decision::Keep, Axis::Vertical, Abs(), Abs()};
}

// Presence is hashed beside the value, so that an absent optional and one holding zero give
// different keys. A new field of StretchRequest that affects planning has to be added here, or
// requests that differ in it would share a cached plan.
void hash_request(utils::StableHasher& hasher, const std::optional<StretchRequest>& request) {
  hash_into(hasher, request.has_value());
  if (!request) return;
  const StretchRequest& r = *request;
  utils::hash_fields(hasher, static_cast<std::uint8_t>(r.mode), r.outer.ratio.get(), r.outer.abs.to_raw(),
                     r.target.ratio.get(), r.target.abs.to_raw(), r.short_fall, r.relative_to.has_value(),
                     r.relative_to.value_or(Abs::zero()).to_raw(), r.short_fall_font_size.has_value(),
                     r.short_fall_font_size.value_or(Abs::zero()).to_raw());
}

constexpr std::uint32_t kFlac = HB_TAG('f', 'l', 'a', 'c');
constexpr std::uint32_t kSsty = HB_TAG('s', 's', 't', 'y');

std::optional<PlannedGlyph> plan_uncached(const Tracked<World>& world, std::string_view text,
                                          std::span<const ShapingFeature> extra,
                                          const std::optional<StretchRequest>& horizontal,
                                          const std::optional<StretchRequest>& vertical,
                                          const StyleChain& styles, MathSize size, MathClass math_class) {
  // The caller's extra features follow those of the styles, and the loop below lets the last
  // setting of a tag win.
  std::vector<ShapingFeature> features = library::text::features(styles);
  features.insert(features.end(), extra.begin(), extra.end());
  std::optional<GlyphFragment> g = shape_glyph_in(world, styles, features, text, math_class, size);
  if (!g) return std::nullopt;
  const Decision first = stretch_decision(*g, horizontal, vertical);
  if (first.kind != Decision::Impossible) return PlannedGlyph{std::move(*g), first};

  // Plainer forms may have the constructions the styled one lacks.
  bool flac = false;
  std::uint32_t ssty = 0;
  std::vector<ShapingFeature> rest;
  // Separates the two features that select styled forms from the rest, which stay in force in the
  // attempts below.
  for (const ShapingFeature& f : features) {
    if (f.tag == kFlac) {
      flac = f.value != 0;
    } else if (f.tag == kSsty) {
      ssty = f.value;
    } else {
      rest.push_back(f);
    }
  }
  // Ordered from the most styled form to the plainest, so that the first success changes the
  // glyph's look as little as possible.
  const std::pair<bool, std::uint32_t> settings[] = {{true, 2}, {true, 1}, {true, 0},
                                                     {false, 2}, {false, 1}, {false, 0}};
  for (const auto& [on, level] : settings) {
    // Skips settings that would add a feature the styles did not turn on, and the setting already
    // tried. With flac on and ssty at 2, the five others remain; with flac off and ssty at 1, just
    // the last one does.
    if ((on && !flac) || level > ssty || (on == flac && level == ssty)) continue;
    std::vector<ShapingFeature> tried = rest;
    if (on) tried.push_back({kFlac, 1});
    if (level != 0) tried.push_back({kSsty, level});
    std::optional<GlyphFragment> other = shape_glyph_in(world, styles, tried, text, math_class, size);
    if (!other) continue;
    const Decision decision = stretch_decision(*other, horizontal, vertical);
    // A form that can be stretched is accepted, and so is one that is already large enough.
    if (decision.kind == Decision::Impossible) continue;
    return PlannedGlyph{std::move(*other), decision};
  }
  // No form helped, so the styled glyph is returned with its verdict of Impossible, and
  // glyph_stretch hands it on at its natural size.
  return PlannedGlyph{std::move(*g), first};
}

// Caches the plan under a hash of the inputs that plan_uncached reads, apart from the world, which
// is passed through the cache as a tracked argument. The span is neither taken nor hashed, so
// equal glyphs at different places in a document share one plan.
std::optional<PlannedGlyph> plan_glyph(Engine& engine, std::string_view text,
                                       std::span<const ShapingFeature> extra,
                                       const std::optional<StretchRequest>& horizontal,
                                       const std::optional<StretchRequest>& vertical, const StyleChain& styles,
                                       MathSize size, MathClass math_class) {
  // Allocated once and never freed, so no destructor runs at program exit while the cache might
  // still be in use.
  static auto& cache = *new utils::MemoCache<std::optional<PlannedGlyph>, Tracked<World>>;
  utils::StableHasher hasher;
  utils::hash_fields(hasher, std::string(text), library::chain_hash(styles), static_cast<std::uint8_t>(size),
                     static_cast<std::uint8_t>(math_class));
  hash_request(hasher, horizontal);
  hash_request(hasher, vertical);
  hash_shaping_features(hasher, extra);
  return cache.call(
      hasher.finish128(),
      [&](Tracked<World> world) {
        return plan_uncached(world, text, extra, horizontal, vertical, styles, size, math_class);
      },
      engine.world);
}

// Replaces the run by one glyph of the font.
void use_variant(GlyphFragment& g, std::uint16_t id) {
  // Copied before the glyph list is replaced, because the new glyph takes over the span and text
  // range of the old one.
  const library::Glyph first = g.run.glyphs.front();
  library::Glyph glyph;
  glyph.id = id;
  glyph.span = first.span;
  glyph.span_offset = first.span_offset;
  glyph.range = first.range;
  const double upem = units_per_em_of(g.run.font);
  glyph.x_advance = Em(finite_em(hb_font_get_glyph_h_advance(g.run.font.face(), id) / upem));
  glyph.y_advance = g.run.font.y_advance(id).value_or(Em::zero());
  g.run.glyphs = {glyph};
  // Has to follow the replacement, so that the metrics are those of the new glyph and not of the
  // one it replaced.
  g.refresh_metrics();
}

// Replaces the run by the parts of a plan and sets the box by hand, since the size belongs to the
// parts together. The parts all take the span and range of the first original glyph, so they still
// lead back to the same source text.
void use_assembly(GlyphFragment& g, const AssemblyPlan& plan, double italics, Axis axis) {
  const library::Glyph first = g.run.glyphs.front();
  const FontInstance& font = g.run.font;
  const double upem = units_per_em_of(font);
  const Abs s = g.run.size;
  std::vector<library::Glyph> glyphs;
  glyphs.reserve(plan.glyphs.size());
  double ascent = 0;
  double descent = 0;
  double widest = 0;
  // The export moves no pen vertically: a vertical part carries its whole
  // rise above the run's baseline in its offset.
  double rise = 0;
  for (const auto& [id, advance] : plan.glyphs) {
    library::Glyph glyph;
    glyph.id = id;
    glyph.span = first.span;
    glyph.span_offset = first.span_offset;
    glyph.range = first.range;
    const std::optional<library::GlyphBox> ink = font.glyph_box(id);
    if (axis == Axis::Horizontal) {
      glyph.x_advance = Em(advance);
      if (ink) {
        ascent = std::max(ascent, ink->y_max / upem);
        descent = std::max(descent, -static_cast<double>(ink->y_min) / upem);
      }
    } else {
      glyph.y_advance = Em(advance);
      // Places the bottom of the part's ink at the current rise, which is why the rise is
      // increased afterwards. With the ink starting at -0.2 em and a rise of 1.5 em, the offset is
      // 1.7 em and the ink begins at 1.5 em.
      glyph.y_offset = Em(finite_em(rise + (ink ? -static_cast<double>(ink->y_min) / upem : 0.0)));
      rise += advance;
      widest = std::max(widest, hb_font_get_glyph_h_advance(font.face(), id) / upem);
    }
    glyphs.push_back(glyph);
  }
  g.run.glyphs = std::move(glyphs);
  const Abs length = Em(plan.length).at_size(s);
  // A horizontal assembly keeps its parts on the text baseline, so the baseline comes from the
  // tallest ink and accents attach at the middle. A vertical one gets no baseline here;
  // glyph_stretch centres it on the math axis afterwards.
  if (axis == Axis::Horizontal) {
    g.frame_baseline = Em(ascent).at_size(s);
    g.box_size = Size{length, Em(ascent + descent).at_size(s)};
    g.top_attach = length / 2.0;
    g.bottom_attach = length / 2.0;
  } else {
    g.frame_baseline.reset();
    g.box_size = Size{Em(finite_em(widest)).at_size(s), length};
  }
  g.italic_correction = Em(finite_em(italics / upem)).at_size(s);
  g.is_extended = true;
}

void warn_at(Engine& engine, Span span, std::string_view message, std::string_view hint) {
  engine.sink.warn(library::SourceDiagnostic::warning(span, message).with_hint(hint).with_hint(kIssueHint));
}

// Grows the glyph along one axis: the first variant that is long enough wins, and an assembly of
// parts is built when no variant is. The glyph stays as it is when it already suffices or the font
// offers neither.
void stretch_on(Engine& engine, GlyphFragment& g, const Decision& d, Span span) {
  const Abs current = size_on(g, d.axis);
  const Abs wanted = d.goal - d.short_fall;
  if (current >= wanted) return;
  hb_font_t* font = g.run.font.face();
  if (hb_ot_math_has_data(hb_font_get_face(font)) == 0) return;
  const hb_codepoint_t id = g.run.glyphs.front().id;
  const hb_direction_t dir = hb_axis(d.axis);
  const double upem = units_per_em_of(g.run.font);
  const Abs s = g.run.size;

  // Each list is asked for twice, first for its length and then for its entries. HarfBuzz writes
  // the number of entries it stored back into the count, hence the resize after the second call.
  unsigned variant_count = hb_ot_math_get_glyph_variants(font, id, dir, 0, nullptr, nullptr);
  std::vector<hb_ot_math_glyph_variant_t> variants(variant_count);
  hb_ot_math_get_glyph_variants(font, id, dir, 0, &variant_count, variants.data());
  variants.resize(variant_count);
  unsigned part_count = hb_ot_math_get_glyph_assembly(font, id, dir, 0, nullptr, nullptr, nullptr);
  std::vector<hb_ot_math_glyph_part_t> parts(part_count);
  hb_position_t italics = 0;
  hb_ot_math_get_glyph_assembly(font, id, dir, 0, &part_count, parts.data(), &italics);
  parts.resize(part_count);
  if (variants.empty() && parts.empty()) return;

  std::optional<std::uint16_t> candidate;
  Abs candidate_size = current;
  // The MATH table lists variants by increasing size, so the first one that reaches the wanted
  // length is the smallest that does. For 2.0 wanted and variants of 1.3, 1.9 and 2.4, the loop
  // stops at 2.4. If none reaches it, the last and longest remains the candidate.
  for (const hb_ot_math_glyph_variant_t& variant : variants) {
    candidate = static_cast<std::uint16_t>(variant.glyph);
    candidate_size = Em(finite_em(variant.advance / upem)).at_size(s);
    if (candidate_size >= wanted) break;
  }
  // Without parts, the longest variant is used even though it falls short.
  if (candidate_size >= wanted || parts.empty()) {
    if (candidate) use_variant(g, *candidate);
    return;
  }

  std::vector<AssemblyPart> converted;
  converted.reserve(parts.size());
  for (const hb_ot_math_glyph_part_t& part : parts) {
    converted.push_back({static_cast<std::uint16_t>(part.glyph), part.start_connector_length / upem,
                         part.end_connector_length / upem, part.full_advance / upem,
                         (part.flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0});
  }
  const double min_overlap = finite_em(hb_ot_math_get_min_connector_overlap(font, dir) / upem);
  // The assembly aims at the full goal in em. The short fall is a tolerance for ready-made glyphs,
  // while an assembly can be adjusted through its overlaps.
  const double goal = finite_em(d.goal.to_raw() / s.to_raw());
  const std::optional<AssemblyPlan> plan = plan_assembly(converted, min_overlap, goal);
  if (!plan) return;
  if (plan->thin_overlap) {
    warn_at(engine, span, "glyph has assembly parts with overlap less than minConnectorOverlap",
            "its rendering may appear broken - this is probably a font bug");
  }
  use_assembly(g, *plan, italics, d.axis);
}


}  // namespace

std::optional<GlyphFragment> glyph_stretch(Engine& engine, std::string_view text,
                                           std::span<const ShapingFeature> extra,
                                           const std::optional<StretchRequest>& horizontal,
                                           const std::optional<StretchRequest>& vertical,
                                           const StyleChain& styles, Span span, MathSize size,
                                           MathClass math_class) {
  // Shaping and the choice of axis come from the cache, but the warnings are issued outside it, so
  // they appear for each occurrence and not just for the first.
  std::optional<PlannedGlyph> planned = plan_glyph(engine, text, extra, horizontal, vertical, styles, size, math_class);
  if (!planned) return std::nullopt;
  GlyphFragment g = std::move(planned->glyph);
  // The planned glyph knows nothing of this place in the document. The span has to be set before
  // stretch_on, which copies it from the first glyph to the variant or the parts.
  g.run.glyphs.update([span](library::Glyph& glyph) {
    glyph.span = span;
    glyph.span_offset = 0;
  });
  const Decision& d = planned->decision;
  if (d.kind == Decision::Conflict) {
    warn_at(engine, span, "glyph has both vertical and horizontal constructions", "this is probably a font bug");
  }
  if (d.kind != Decision::Stretch) return g;
  stretch_on(engine, g, d, span);
  // Runs even when stretch_on left the glyph alone, so that a delimiter that was already large
  // enough is centred like its stretched neighbours.
  if (d.axis == Axis::Vertical) g.center_on_axis();
  return g;
}

// Finds the smallest number of extender repeats whose parts reach the goal, then spreads the
// joints evenly. Take three parts 1.0 long with connectors of 0.4, the middle one an extender, a
// minimum overlap of 0.1 and a goal of 3.25. One repeat reaches 2.8 at most; two give a full
// length of 2.8 and a slack of 0.9, so the ratio is 0.5, and three advances of 0.75 plus the last
// 1.0 make 3.25.
std::optional<AssemblyPlan> plan_assembly(std::span<const AssemblyPart> parts, double min_overlap, double goal) {
  if (parts.empty()) return std::nullopt;
  // The list points into the caller's parts and must not outlive them. With zero repeats the
  // extenders are left out altogether.
  const auto emitted = [&](std::size_t repeats) {
    std::vector<const AssemblyPart*> out;
    for (const AssemblyPart& part : parts) {
      const std::size_t times = part.extender ? repeats : 1;
      for (std::size_t i = 0; i < times; ++i) out.push_back(&part);
    }
    return out;
  };
  // Two parts can overlap no further than the shorter of the two connectors that meet at the
  // joint.
  const auto max_overlap = [](const AssemblyPart& p, const AssemblyPart& q) {
    return std::min(p.end_connector, q.start_connector);
  };
  // full is the length with the joints overlapping as far as they can, slack what can be gained by
  // loosening them to the minimum overlap, and ratio the share of the slack in use, from 0 to 1.
  struct Measure {
    double full = 0;
    double slack = 0;
    double ratio = 0;
    double length = 0;
    bool thin = false;
  };
  const auto measure = [&](const std::vector<const AssemblyPart*>& list) {
    Measure m;
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
      const double overlap = max_overlap(*list[i], *list[i + 1]);
      if (overlap < min_overlap) m.thin = true;
      m.slack += std::max(0.0, overlap - min_overlap);
      m.full += list[i]->full_advance - overlap;
    }
    if (!list.empty()) m.full += list.back()->full_advance;
    if (m.full >= goal) {
      m.ratio = 0;
    } else {
      // Without slack the division yields infinity, which becomes a ratio of 1 and adds nothing to
      // the length.
      const double ratio = (goal - m.full) / m.slack;
      m.ratio = std::isfinite(ratio) ? std::min(1.0, ratio) : 1.0;
    }
    m.length = finite_em(m.full + m.slack * m.ratio);
    return m;
  };

  std::size_t repeats = 0;
  std::vector<const AssemblyPart*> list = emitted(0);
  Measure m = measure(list);
  // The cap also ends the loop when the list has no extender, as more repeats then leave the
  // length unchanged.
  while (m.length < goal && repeats < kMaxAssemblyRepeats) {
    ++repeats;
    list = emitted(repeats);
    m = measure(list);
  }

  AssemblyPlan plan;
  plan.repeats = repeats;
  plan.length = m.length;
  plan.thin_overlap = m.thin;
  plan.glyphs.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    double advance = list[i]->full_advance;
    if (i + 1 < list.size()) {
      const double overlap = max_overlap(*list[i], *list[i + 1]);
      // At a ratio of 0 the joint overlaps as far as its connectors allow, at 1 by min_overlap.
      // The last part has no joint and keeps its full advance.
      advance = list[i]->full_advance - overlap + (overlap - min_overlap) * m.ratio;
    }
    plan.glyphs.emplace_back(list[i]->glyph, finite_em(advance));
  }
  return plan;
}


}  // namespace selvo::layout::math
