/*
 * Shows subscript, superscript and small-caps elements by returning their body with one internal
 * style property attached; no glyph is moved or scaled here. For scripts, `show_script` lets the
 * element's own fields override the style chain, and `shift_settings` reduces the result to em
 * values, leaving unset whatever is automatic. `script_metrics` and `synthesize` are the second
 * half: given those settings and a font's metrics, they fill the unset values in.
 */
#include "selvo/library/text/shift.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "selvo/library/elements/text/smallcaps_elem.hpp"
#include "selvo/library/elements/text/sub_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/internal_fields.hpp"

namespace selvo::library::text {

namespace {

// A length in em of the text size; a quotient that is not finite is 0.
Em in_em(const Length& length, Abs text_size) {
  // Text size can be zero, so the quotient is checked before use. With 3pt + 0.5em at a 12pt text
  // size the result is 0.25 + 0.5 = 0.75em.
  double ratio = length.abs.to_raw() / text_size.to_raw();
  if (!std::isfinite(ratio)) ratio = 0.0;
  return Em(ratio + length.em.get());
}

template <class T>
T own_or(const Settable<T>& own, T from_styles) {
  return own.is_set() ? own.get() : std::move(from_styles);
}

template <class Elem>
Content styled_body(const Content& content, InternalField field, auto value) {
  // The content is const, so the body is copied and the style goes on the copy; the element itself
  // stays as it was.
  Content body = fields_of<Elem>(content).body;
  return std::move(body).styled(internal_property(field, std::move(value)));
}

// The two script elements differ only in their kind and their getters.
template <class Elem>
DiagResult<Content> show_script(const Content& content, const StyleChain& styles, ScriptKind kind,
                                bool (*typographic)(const StyleChain&),
                                Smart<Length> (*baseline)(const StyleChain&),
                                Smart<TextSize> (*size)(const StyleChain&)) {
  const Elem& elem = fields_of<Elem>(content);
  const ShiftSettings settings =
      shift_settings(kind, own_or(elem.typographic, typographic(styles)), own_or(elem.baseline, baseline(styles)),
                     own_or(elem.size, size(styles)), resolve_font_size(styles));
  return styled_body<Elem>(content, InternalField::ScriptShift, std::optional<ShiftSettings>(settings));
}

}  // namespace

ShiftSettings shift_settings(ScriptKind kind, bool typographic, const Smart<Length>& baseline,
                             const Smart<TextSize>& size, Abs text_size) {
  ShiftSettings out;
  out.typographic = typographic;
  out.kind = kind;
  // A baseline counts downwards while the stored shift counts upwards, hence the minus: a baseline
  // of 0.2em becomes a shift of -0.2em. Automatic values stay unset for `synthesize` to fill.
  if (const auto& down = baseline.custom()) out.shift = -in_em(*down, text_size);
  if (const auto& given = size.custom()) out.size = in_em(given->length, text_size);
  return out;
}

const ScriptMetrics& script_metrics(const FontMetrics& metrics, ScriptKind kind) {
  // The result can refer into `metrics`, so it must not be kept longer than they are.
  const std::optional<ScriptMetrics>& own = kind == ScriptKind::Sub ? metrics.subscript : metrics.superscript;
  if (own) return *own;
  return kind == ScriptKind::Sub ? kDefaultSubscriptMetrics : kDefaultSuperscriptMetrics;
}

SyntheticScript synthesize(const ShiftSettings& settings, const ScriptMetrics& metrics) {
  // Shift and size fall back separately: a given size still takes the font's vertical offset.
  return {settings.shift.value_or(metrics.vertical_offset), settings.size.value_or(metrics.height)};
}

DiagResult<Content> show_smallcaps(const Content& content, Engine&, const StyleChain& styles) {
  const bool all = own_or(fields_of<SmallcapsElem>(content).all, get_smallcaps_all(styles));
  return styled_body<SmallcapsElem>(content, InternalField::SmallcapsMode,
                                    std::optional<Smallcaps>(all ? Smallcaps::All : Smallcaps::Minuscules));
}

DiagResult<Content> show_sub(const Content& content, Engine&, const StyleChain& styles) {
  return show_script<SubElem>(content, styles, ScriptKind::Sub, &get_sub_typographic, &get_sub_baseline,
                              &get_sub_size);
}

DiagResult<Content> show_super(const Content& content, Engine&, const StyleChain& styles) {
  return show_script<SuperElem>(content, styles, ScriptKind::Super, &get_super_typographic, &get_super_baseline,
                                &get_super_size);
}

}  // namespace selvo::library::text
