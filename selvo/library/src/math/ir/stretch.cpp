// The stretch element: writes or composes the glyph's requests in both
// directions.

#include <cmath>
#include <utility>

#include "selvo/library/elements/math/stretch_elem.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library::math::ir {
namespace {

double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// `a` × `b`, 0 when not finite.
double product(double a, double b) { return finite_or_zero(a * b); }

// The old size scaled by the new ratio plus the new size.
Rel compose(const Rel& old, const Rel& fresh) {
  // The new ratio scales all parts of the old size, and the new length is added on top. For
  // example, 200% + 4pt followed by 50% + 1pt gives 100% + 3pt.
  const double ratio = fresh.rel.get();
  const auto sum = [](double a, double b) {
    const double s = a + b;
    return std::isnan(s) ? 0.0 : s;
  };
  Rel out;
  out.rel = Ratio(sum(product(old.rel.get(), ratio), 0.0));
  out.abs.abs = Abs::raw(sum(product(old.abs.abs.to_raw(), ratio), fresh.abs.abs.to_raw()));
  out.abs.em = Em(sum(product(old.abs.em.get(), ratio), fresh.abs.em.get()));
  return out;
}

// Adds one stretch to a request. The first sets target and outer alike, the second only replaces
// outer, and from the third on the former outer is first folded into target.
void update(std::optional<StretchRequest>& request, const Rel& size, bool custom, const RelAbs& value) {
  if (!request) {
    StretchRequest fresh;
    fresh.mode = StretchMode::Direct;
    fresh.target = value;
    fresh.outer = value;
    if (custom) fresh.size = size;
    request = fresh;
  } else {
    // In Direct mode outer merely repeats target, so folding it would apply the same size twice.
    if (request->mode == StretchMode::Scaled) {
      const RelAbs& outer = request->outer;
      double abs = product(request->target.abs.to_raw(), outer.ratio.get()) + outer.abs.to_raw();
      if (std::isnan(abs)) abs = 0.0;
      request->target = RelAbs{Ratio(product(request->target.ratio.get(), outer.ratio.get())), Abs::raw(abs)};
    }
    request->mode = StretchMode::Scaled;
    request->outer = value;
    // The size stays unset while all stretches so far are exactly full.
    if (custom) request->size = request->size ? compose(*request->size, size) : size;
  }
  request->short_fall = 0.0;
}

}  // namespace

DiagResult<void> resolve_stretch(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& stretch = fields_of<StretchElem>(elem);
  SELVO_TRY(MathItem item, resolve_content(context, stretch.body, styles));
  const Rel size =
      own_or_styles<StretchElem>(stretch.size, styles, StretchElem::kSize, Rel{Ratio::one(), Length::zero()});
  // Checked before any arithmetic, because product would quietly turn a NaN into 0 in a nested
  // stretch.
  if (std::isnan(size.rel.get())) utils::fault("float is NaN");
  const bool custom = !is_exactly_full(size);
  const RelAbs value{size.rel, resolve_size_abs(size, styles)};
  if (Component* c = item.component()) {
    if (GlyphRecord* glyph = c->glyph()) {
      update(glyph->horizontal, size, custom, value);
      glyph->horizontal_flag = true;
      update(glyph->vertical, size, custom, value);
      glyph->vertical_flag = true;
    }
  }
  context.items.push_back(std::move(item));
  return {};
}

}  // namespace selvo::library::math::ir
