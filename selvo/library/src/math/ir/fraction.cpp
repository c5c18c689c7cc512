// Fractions (stacked, skewed or inline), binomials and roots.

#include <utility>
#include <vector>

#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/math/binom_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/frac_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/elements/math/root_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/library/style/getters.hpp"

namespace selvo::library::math::ir {
namespace {

// The slash of a skewed fraction and the parentheses of a binomial grow
// with what they stand beside.
StretchRequest fraction_glyph_request() { return direct_request(1.0, 0.1); }

// Both pointers refer to chains kept in the context's arena, so copies of this struct are cheap
// and own nothing.
struct FractionChains {
  const StyleChain* num;
  const StyleChain* denom;
};

// One size level down for both parts; the denominator is cramped too.
FractionChains fraction_chains(ResolveContext& context, const StyleChain& styles) {
  const StyleChain& num = chain_in_arena(context, styles, style_for_numerator(styles));
  Styles cramped;
  EquationElem::set_internal_8(cramped, true);
  // The denominator's chain is built on the numerator's, so it inherits the reduced size and adds
  // only the cramped flag. In display size both parts are set in text size; in text size both are
  // set in script size.
  return {&num, &chain_in_arena(context, num, std::move(cramped))};
}

// The numerator and the denominator contents as items, a fraction bar
// between them unless it is a binomial, which is fenced by parentheses.
DiagResult<void> build_frac_parts(ResolveContext& context, const StyleChain& styles, const Content& num,
                                  const std::vector<Content>& denom, bool binom, Span span) {
  const FractionChains chains = fraction_chains(context, styles);
  SELVO_TRY(MathItem num_item, resolve_content(context, num, *chains.num));
  // With no denominator contents at all, this empty content is what gets resolved, so the record
  // still has a denominator item.
  Content joined = Content::empty();
  if (denom.size() == 1) {
    // A single part is used as it is, without a sequence around it. Plain fractions take this
    // path.
    joined = denom.front();
  } else if (!denom.empty()) {
    std::vector<Content> parts;
    for (const Content& part : denom) {
      // Testing the output list puts a comma before each part but the first: lower parts a, b and
      // c become a sequence of five, a , b , c.
      if (!parts.empty()) {
        Content comma = Content::pack(foundations::SymbolElem{Str(",")});
        // The comma is created here, so it is given the span of the whole element.
        comma.set_span(span);
        parts.push_back(std::move(comma));
      }
      parts.push_back(part);
    }
    joined = Content::sequence(std::move(parts));
  }
  // The joined content is a local, and a resolved item may keep the address of its content, so it
  // is stored in the arena first. The numerator needs no copy because it already belongs to the
  // element.
  SELVO_TRY(MathItem denom_item, resolve_content(context, context.arena.store(std::move(joined)), *chains.denom));
  auto record = std::make_unique<FractionRecord>(
      FractionRecord{std::move(num_item), std::move(denom_item), 0.1, !binom});
  MathItem fraction = make_component(styles, std::nullopt, span, std::move(record));
  // A fraction is complete at this point. A binomial uses the same record without its line and
  // goes on to be wrapped in parentheses.
  if (!binom) {
    context.items.push_back(std::move(fraction));
    return {};
  }
  // The parentheses are resolved with the surrounding chain, not the reduced one of the parts they
  // enclose.
  SELVO_TRY(MathItem open, resolve_char(context, U'(', span, styles));
  SELVO_TRY(MathItem close, resolve_char(context, U')', span, styles));
  // The requests must be made before the glyphs are moved into the fenced record. An item that is
  // not a glyph is left unchanged by the call.
  request_vertical(open, fraction_glyph_request(), true);
  request_vertical(close, fraction_glyph_request(), true);
  context.items.push_back(
      new_three_part_item(std::move(open), std::move(close), std::move(fraction), false, styles, span));
  return {};
}

// The three items are pushed as one component, and only after all of them have resolved. The parts
// use the same reduced chains as a stacked fraction, while the slash keeps the surrounding size.
DiagResult<void> resolve_skewed(ResolveContext& context, const FracElem& frac, const StyleChain& styles,
                                Span span) {
  const FractionChains chains = fraction_chains(context, styles);
  SELVO_TRY(MathItem num, resolve_content(context, frac.num, *chains.num));
  SELVO_TRY(MathItem denom, resolve_content(context, frac.denom, *chains.denom));
  SELVO_TRY(MathItem slash, resolve_char(context, U'\u2044', span, styles));
  request_vertical(slash, fraction_glyph_request(), true);
  auto record = std::make_unique<SkewedFractionRecord>(
      SkewedFractionRecord{std::move(num), std::move(denom), std::move(slash)});
  context.items.push_back(make_component(styles, std::nullopt, span, std::move(record)));
  return {};
}

// One side of an inline fraction, in the parentheses the slash syntax
// removed from it.
DiagResult<void> push_inline_side(ResolveContext& context, const Content& side, bool deparenthesized,
                                  const StyleChain& styles) {
  // The pointer refers either to the caller's content or to an arena copy, so it remains valid
  // after the block that builds the parentheses ends.
  const Content* body = &side;
  if (deparenthesized) {
    // The parentheses and the side become the body of one lr element, so they are resolved
    // together instead of as loose symbols in the row.
    LrElem lr;
    lr.body = Content::sequence({Content::pack(foundations::SymbolElem{Str("(")}), side,
                                 Content::pack(foundations::SymbolElem{Str(")")})});
    body = &context.arena.store(Content::pack(std::move(lr)));
  }
  SELVO_TRY(MathItem item, resolve_content(context, *body, styles));
  context.items.push_back(std::move(item));
  return {};
}

// Numerator, slash and denominator side by side in the enclosing row.
DiagResult<void> resolve_horizontal(ResolveContext& context, const FracElem& frac, const StyleChain& styles,
                                    Span span) {
  const Element elem = FracElem::elem();
  // Either the flag on the element or the value from the chain is enough to bring the parentheses
  // back. The denominator is handled alike, with field 4 in place of 3.
  const bool num_parens = frac.num_deparenthesized || styles.get<bool>(elem, 3, false);
  // The pushes follow reading order, because the row shows items in the order they are added. Both
  // sides keep the surrounding styles, so nothing shrinks as it does in the other two forms.
  SELVO_CHECK(push_inline_side(context, frac.num, num_parens, styles));
  SELVO_TRY(MathItem slash, resolve_char(context, U'/', span, styles));
  if (Component* c = slash.component()) {
    // The slash is made binary whatever class its character resolved to. Zero is filled in only
    // where leading or trailing is unset, so a value that resolve_char supplied stands.
    c->props.math_class = MathClass::Binary;
    if (!c->props.leading) c->props.leading = 0.0;
    if (!c->props.trailing) c->props.trailing = 0.0;
  }
  context.items.push_back(std::move(slash));
  const bool denom_parens = frac.denom_deparenthesized || styles.get<bool>(elem, 4, false);
  return push_inline_side(context, frac.denom, denom_parens, styles);
}

}  // namespace

DiagResult<void> resolve_frac(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& frac = fields_of<FracElem>(elem);
  // The style on the element comes first, then the one from the chain, and Vertical if neither is
  // set. Vertical leaves the switch for the shared builder, which gets the denominator as a list
  // of one.
  switch (own_or_styles<FracElem>(frac.style, styles, FracElem::kStyle, FracStyle::Vertical)) {
    case FracStyle::Skewed: return resolve_skewed(context, frac, styles, elem.span());
    case FracStyle::Horizontal: return resolve_horizontal(context, frac, styles, elem.span());
    case FracStyle::Vertical: break;
  }
  return build_frac_parts(context, styles, frac.num, {frac.denom}, false, elem.span());
}

DiagResult<void> resolve_binom(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& binom = fields_of<BinomElem>(elem);
  // The lower contents are passed as a list for the builder to join with commas, so a lower list
  // of k and m reads as k , m in one denominator.
  return build_frac_parts(context, styles, binom.upper, binom.lower, true, elem.span());
}

DiagResult<void> resolve_root(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& root = fields_of<RootElem>(elem);
  Styles cramped;
  // The radicand is cramped but keeps its size, unlike the parts of a fraction.
  EquationElem::set_internal_8(cramped, true);
  SELVO_TRY(MathItem radicand,
            resolve_content(context, root.radicand, chain_in_arena(context, styles, std::move(cramped))));
  std::optional<MathItem> index;
  // An index explicitly set to none on the element stays absent; the chain is asked only when the
  // field is unset.
  const std::optional<Content> index_content = root.index.is_set() ? root.index.get() : get_root_index(styles);
  if (index_content) {
    Styles smallest;
    // The index gets the smallest size directly, whatever the surrounding size, where a
    // superscript in display or text size would only drop to script size.
    EquationElem::set_internal_6(smallest, MathSize::ScriptScript);
    // The index content is a local copy, so it has to be in the arena before an item may refer to
    // it.
    SELVO_TRY(MathItem item, resolve_content(context, context.arena.store(*index_content),
                                             chain_in_arena(context, styles, std::move(smallest))));
    index = std::move(item);
  }
  SELVO_TRY(MathItem sign, resolve_char(context, U'\u221A', elem.span(), styles));
  // The sign asks for the full height with no shortfall, while the slash and the parentheses of
  // fractions allow 0.1. The request precedes the move into the record.
  request_vertical(sign, direct_request(1.0, 0.0), true);
  auto record = std::make_unique<RadicalRecord>(
      RadicalRecord{std::move(radicand), std::move(sign), std::move(index)});
  context.items.push_back(make_component(styles, std::nullopt, elem.span(), std::move(record)));
  return {};
}

}  // namespace selvo::library::math::ir
