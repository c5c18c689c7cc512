// Accents, the under/over family (lines, braces, brackets, parentheses and
// shells) and cancel lines: constructs that put something over, under or
// across one base.

#include <unicode/uchar.h>

#include <cmath>
#include <utility>

#include "selvo/library/elements/math/accent_elem.hpp"
#include "selvo/library/elements/math/cancel_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/overbrace_elem.hpp"
#include "selvo/library/elements/math/overbracket_elem.hpp"
#include "selvo/library/elements/math/overline_elem.hpp"
#include "selvo/library/elements/math/overparen_elem.hpp"
#include "selvo/library/elements/math/overshell_elem.hpp"
#include "selvo/library/elements/math/underbrace_elem.hpp"
#include "selvo/library/elements/math/underbracket_elem.hpp"
#include "selvo/library/elements/math/underline_elem.hpp"
#include "selvo/library/elements/math/underparen_elem.hpp"
#include "selvo/library/elements/math/undershell_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/library/style/folded.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/visualize/gradient.hpp"
#include "selvo/library/visualize/tiling.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library::math::ir {
namespace {

// The brackets that sit under their base, and the marks Unicode attaches
// below (canonical combining class 220).
bool is_bottom_accent(char32_t c) {
  // The four brackets are symbols, not combining marks, so their combining class would not place
  // them below. For other characters the class decides: 0x323, a dot below, has 220, and 0x302, a
  // circumflex above, has 230.
  switch (c) {
    case 0x23B5:
    case 0x23DD:
    case 0x23DF:
    case 0x23E1: return true;
    default: return u_getCombiningClass(static_cast<UChar32>(c)) == 220;
  }
}

// A glyph that spans its base horizontally (`target` of the base's width).
void request_horizontal(MathItem& item, RelAbs target, double short_fall) {
  Component* c = item.component();
  GlyphRecord* glyph = c != nullptr ? c->glyph() : nullptr;
  // An item that is not a single glyph cannot take the request and keeps its natural width.
  if (glyph == nullptr) return;
  StretchRequest request = direct_request(1.0, short_fall);
  request.target = target;
  glyph->horizontal = request;
  glyph->horizontal_flag = true;
  // An earlier vertical request is dropped, leaving the horizontal one as the only stretch.
  glyph->vertical.reset();
  glyph->vertical_flag = true;
}

// Below: the brace under its body, the annotation under the brace.
enum class Side : bool { Over, Under };

// Attaches the stretched glyph to the body as an accent first, then, if there is an annotation,
// hangs that on the whole as a script. Exactly one item is pushed on success, and none when a step
// fails.
DiagResult<void> resolve_underover(ResolveContext& context, const StyleChain& styles, const Content& body,
                                   const std::optional<Content>& annotation, char32_t glyph, Side side,
                                   Span span) {
  SELVO_TRY(MathItem base, resolve_content(context, body, styles));
  SELVO_TRY(MathItem brace, resolve_char(context, glyph, span, styles));
  if (Component* c = brace.component()) c->props.math_class = MathClass::Diacritic;
  // The full width of the base with no shortfall, where resolve_accent allows 0.5.
  request_horizontal(brace, RelAbs{Ratio::one(), Abs::zero()}, 0.0);
  const bool under = side == Side::Under;
  MathItem accent = new_accent_item(std::move(base), std::move(brace), under, false, true, styles);
  if (!annotation) {
    context.items.push_back(std::move(accent));
    return {};
  }
  Styles script = style_for_superscript(styles);
  // Annotations on both sides start from the superscript style; those below also get the setting
  // that resolve_overline puts on its body.
  if (under) EquationElem::set_internal_8(script, true);
  // The annotation is a local of resolve_member and ends with that call, so the item is built from
  // a copy in the arena.
  SELVO_TRY(MathItem note, resolve_content(context, context.arena.store(*annotation),
                                           chain_in_arena(context, styles, std::move(script))));
  std::optional<MathItem> t;
  std::optional<MathItem> b;
  (under ? b : t) = std::move(note);
  context.items.push_back(new_scripts_item(std::move(accent), std::move(t), std::move(b), std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt, styles));
  return {};
}

// The members differ in their glyph and side only; their records share one
// shape (the body, then the annotation).
template <class E, char32_t Glyph, Side Where>
DiagResult<void> resolve_member(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const E& fields = fields_of<E>(elem);
  const std::optional<Content> annotation =
      own_or_styles<E>(fields.annotation, styles, E::kAnnotation, std::optional<Content>());
  return resolve_underover(context, styles, fields.body, annotation, Glyph, Where, elem.span());
}

struct FamilyMember {
  const ElementVtable* kind;
  ConstructResolver resolve;
};

// A new member needs a row here, or underover_resolver does not find it. The glyph and the side
// are template arguments, so each row points to its own function.
constexpr FamilyMember kFamily[] = {
    {&UnderbraceElem::kVtable, &resolve_member<UnderbraceElem, U'\u23DF', Side::Under>},
    {&OverbraceElem::kVtable, &resolve_member<OverbraceElem, U'\u23DE', Side::Over>},
    {&UnderbracketElem::kVtable, &resolve_member<UnderbracketElem, U'\u23B5', Side::Under>},
    {&OverbracketElem::kVtable, &resolve_member<OverbracketElem, U'\u23B4', Side::Over>},
    {&UnderparenElem::kVtable, &resolve_member<UnderparenElem, U'\u23DD', Side::Under>},
    {&OverparenElem::kVtable, &resolve_member<OverparenElem, U'\u23DC', Side::Over>},
    {&UndershellElem::kVtable, &resolve_member<UndershellElem, U'\u23E1', Side::Under>},
    {&OvershellElem::kVtable, &resolve_member<OvershellElem, U'\u23E0', Side::Over>},
};

// Gradients and tilings of the text fill span the box around the line,
// as for other decorations.
Paint as_decoration(const Paint& paint) {
  // Other paints, such as a solid colour, do not depend on a box and are returned as they are.
  if (const Gradient* gradient = paint.gradient()) return gradient->with_relative(RelativeTo::Parent);
  if (const Tiling* tiling = paint.tiling()) return tiling->with_relative(RelativeTo::Parent);
  return paint;
}

}  // namespace

MathItem new_accent_item(MathItem base, MathItem accent, bool bottom, bool dotless, bool under_over,
                         const StyleChain& styles) {
  // Read before base is moved into the record, since nothing useful could be read from it after
  // that.
  const std::optional<MathClass> math_class = wrapping_class(base);
  auto record = std::make_unique<AccentRecord>(
      AccentRecord{std::move(base), std::move(accent), bottom, dotless, under_over});
  return make_component(styles, math_class, Span::detached(), std::move(record));
}

// Kinds are compared by the address of their vtable. Null means the element is not of this family,
// so the result must be tested before it is called.
ConstructResolver underover_resolver(const Content& elem) {
  for (const FamilyMember& member : kFamily) {
    if (&elem.vtable() == member.kind) return member.resolve;
  }
  return nullptr;
}

DiagResult<void> resolve_accent(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& accent = fields_of<AccentElem>(elem);
  const char32_t c = accent.accent.c;
  const bool bottom = is_bottom_accent(c);
  const bool dotless = own_or_styles<AccentElem>(accent.dotless, styles, AccentElem::kDotless, true);
  const StyleChain* base_styles = &styles;
  // Only a mark on top changes the base's styles; with a mark below, the base is resolved as it
  // stands.
  if (!bottom) {
    Styles top;
    EquationElem::set_internal_8(top, true);
    if (dotless) {
      // The OpenType feature dtls swaps in dotless forms, so an i under a circumflex loses its
      // dot.
      text::TextElem::set_features(top, FontFeatures{{{Tag::from_bytes("dtls"), 1}}});
    }
    // The chain goes into the arena because top ends with this block, while base_styles is used
    // after it.
    base_styles = &chain_in_arena(context, styles, std::move(top));
  }
  SELVO_TRY(MathItem base, resolve_content(context, accent.base, *base_styles));
  // Resolved with the outer styles, so the changes made for the base do not reach the mark.
  SELVO_TRY(MathItem mark, resolve_char(context, c, elem.span(), styles));
  if (Component* component = mark.component()) component->props.math_class = MathClass::Diacritic;
  const Rel size = own_or_styles<AccentElem>(accent.size, styles, AccentElem::kSize,
                                             Rel{Ratio::one(), Length::zero()});
  if (std::isnan(size.abs.em.get())) utils::fault("float is NaN");
  // The default size gives a ratio of one and no absolute part, which is the full width of the
  // base. A set size can mix both, and the mark stretches towards their sum.
  request_horizontal(mark, RelAbs{size.rel, resolve_size_abs(size, styles)}, 0.5);
  context.items.push_back(new_accent_item(std::move(base), std::move(mark), bottom, dotless, false, styles));
  return {};
}

DiagResult<void> resolve_underline(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  SELVO_TRY(MathItem body, resolve_content(context, fields_of<UnderlineElem>(elem).body, styles));
  // The number tells the sides apart: 1 here for a line under the body, 0 in resolve_overline.
  context.items.push_back(MathItem::line(std::move(body), 1, styles, elem.span()));
  return {};
}

DiagResult<void> resolve_overline(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  Styles cramped;
  EquationElem::set_internal_8(cramped, true);
  SELVO_TRY(MathItem body, resolve_content(context, fields_of<OverlineElem>(elem).body,
                                           chain_in_arena(context, styles, std::move(cramped))));
  context.items.push_back(MathItem::line(std::move(body), 0, styles, elem.span()));
  return {};
}

DiagResult<void> resolve_cancel(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& cancel = fields_of<CancelElem>(elem);
  SELVO_TRY(MathItem body, resolve_content(context, cancel.body, styles));
  // By default the line has the full relative length plus 0.3em, so a 10pt font adds 3pt.
  const Rel length = own_or_styles<CancelElem>(cancel.length, styles, CancelElem::kLength,
                                               Rel{Ratio::one(), Length::from_em(Em(0.3))});
  Stroke<Length> stroke = get_folded_stroke(styles, CancelElem::elem(), CancelElem::kStroke,
                                            Stroke<Length>::with_thickness(Length::from_em(Em(0.05))));
  // The element's own stroke is folded over the one from the styles, so setting only a colour
  // keeps the thickness found there or the default of 0.05em.
  if (cancel.stroke.is_set()) stroke = cancel.stroke.get().fold(stroke);
  FixedStroke fallback;
  // Used for what the stroke leaves open: without a paint of its own the line takes the text's
  // fill.
  fallback.paint = as_decoration(get_text_fill(styles));
  auto record = std::make_unique<CancelRecord>(CancelRecord{
      .body = std::move(body),
      .length = RelAbs{length.rel, resolve_size_abs(length, styles)},
      .stroke = unwrap_or(resolve(stroke, resolve_font_size(styles)), std::move(fallback)),
      .angle = (cancel.angle.is_set() ? cancel.angle.get() : get_cancel_angle(styles)).custom(),
      .cross = own_or_styles<CancelElem>(cancel.cross, styles, CancelElem::kCross, false),
      .inverted = own_or_styles<CancelElem>(cancel.inverted, styles, CancelElem::kInverted, false),
  });
  // A cross draws both diagonals, so inverting has no meaning and is switched off.
  if (record->cross) record->inverted = false;
  // The body has been moved into the record, so its class is read from there.
  const std::optional<MathClass> math_class = wrapping_class(record->body);
  context.items.push_back(make_component(styles, math_class, elem.span(), std::move(record)));
  return {};
}

}  // namespace selvo::library::math::ir
