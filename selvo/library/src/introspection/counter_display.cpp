// Displaying a counter: its numbering, chosen from the counted element's
// own field or the styles when none is given.
#include "selvo/library/introspection/counter.hpp"

#include "selvo/library/elements/introspection/counter_display_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/introspection/query.hpp"
#include "selvo/library/style/getters.hpp"

namespace selvo::library {

// ---- Displaying ------------------------------------------------------------------------------

namespace {

// The numbering an element of a numbered kind holds itself, if any.
std::optional<Numbering> own_numbering(const Content& element) {
  // For headings, figures and equations, an unset field and an explicit none both come back as
  // nullopt, so chosen_numbering goes on to ask the styles in either case.
  if (const auto* heading = element.to_packed<model::HeadingElem>()) {
    if ((*heading)->numbering.is_set()) return (*heading)->numbering.get();
  } else if (const auto* figure = element.to_packed<model::FigureElem>()) {
    if ((*figure)->numbering.is_set()) return (*figure)->numbering.get();
  } else if (const auto* equation = element.to_packed<math::EquationElem>()) {
    if ((*equation)->numbering.is_set()) return (*equation)->numbering.get();
  } else if (const auto* footnote = element.to_packed<model::FootnoteElem>()) {
    if ((*footnote)->numbering.is_set()) return (*footnote)->numbering.get();
  }
  return std::nullopt;
}

// The numbering the styles give elements of a numbered kind; none for the
// others.
std::optional<Numbering> styled_numbering(Element kind, const StyleChain& styles) {
  if (kind == model::HeadingElem::elem()) return get_heading_numbering(styles);
  if (kind == model::FigureElem::elem()) return get_figure_numbering(styles);
  if (kind == math::EquationElem::elem()) return get_equation_numbering(styles);
  if (kind == model::FootnoteElem::elem()) return get_footnote_numbering(styles);
  return std::nullopt;
}

bool numbered_kind(Element kind) {
  // These are the kinds that own_numbering and styled_numbering handle. A kind added there but not
  // here would never reach them from chosen_numbering.
  return kind == model::HeadingElem::elem() || kind == model::FigureElem::elem() ||
         kind == math::EquationElem::elem() || kind == model::FootnoteElem::elem();
}

// The numbering of an auto `display`.
Numbering chosen_numbering(Engine& engine, const Context& context, const CounterKey& key,
                           Location location, Span span) {
  static const Numbering kFallback = Numbering::pattern("1.1");
  // The styles are dereferenced further down, so a context without them gets the fallback at once.
  if (context.styles == nullptr) return kFallback;
  std::optional<Numbering> chosen;
  if (key.is_page()) {
    chosen = introspect(engine, PageNumberingIntrospection{location, span});
  } else if (const Selector* selector = key.as_selector()) {
    // Only a plain element selector names a kind whose numbering can be looked up. Other
    // selectors, like string keys, leave chosen empty and end at the fallback.
    if (const Selector::Elem* elem = selector->as_elem()) {
      std::optional<Content> found =
          introspect(engine, QueryFirstIntrospection{Selector::location(location), span});
      if (numbered_kind(elem->element)) {
        // The element's own numbering counts only if it is of the counted kind. A heading counter
        // shown from inside a figure finds a figure at the location and so takes the heading
        // numbering from the styles.
        if (found && found->elem() == elem->element) chosen = own_numbering(*found);
        if (!chosen) chosen = styled_numbering(elem->element, *context.styles);
      }
    }
  }
  return chosen ? std::move(*chosen) : kFallback;
}

}  // namespace

DiagResult<Value> Counter::display(Engine& engine, const Context& context, std::optional<Location> at,
                                   const Smart<Numbering>& numbering, bool both, Span span) const {
  // An explicit location wins over the context's. If neither gives one, the error returns before
  // any counter is read.
  SELVO_TRY(Location where, at ? DiagResult<Location>(*at) : context_location(context, span));
  const Location location = where;
  // With both set, the state has two numbers, the current value and the total, so a numbering can
  // show something like "3 of 12". Otherwise it holds all levels at the location.
  SELVO_TRY(CounterState state,
      both ? introspect(engine, CounterBothIntrospection{key_, location, span})
           : introspect(engine, CounterAtIntrospection{key_, location, span}));
  // A numbering given by the caller skips the automatic choice and its queries.
  const Numbering used = numbering.custom() ? *numbering.custom()
                                            : chosen_numbering(engine, context, key_, location, span);
  // A numbering function asked about another place sees that place.
  const Context applied = at ? Context{location, context.styles} : context;
  return used.apply(engine, applied, span, state.numbers());
}

// Serves callers that already have a location and a numbering. There is no automatic choice here,
// and the context is built from the given location and styles, so a numbering function sees that
// place.
DiagResult<Content> Counter::display_at(Engine& engine, Location location, const StyleChain& styles,
                                        const Numbering& numbering, Span span) const {
  SELVO_TRY(CounterState state, introspect(engine, CounterAtIntrospection{key_, location, span}));
  const Context context{location, &styles};
  SELVO_TRY(Value value, numbering.apply(engine, context, span, state.numbers()));
  return display_content(value);
}

DiagResult<Content> counter_display_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const auto& display = fields_of<introspection::CounterDisplayElem>(content);
  // The element's own location becomes the context's. As display is called without an explicit
  // location, that is where the counter is read.
  const Context context{content.location(), &styles};
  SELVO_TRY(Value value,
      display.counter.display(engine, context, std::nullopt, display.numbering, display.both, content.span()));
  return display_content(value);
}

}  // namespace selvo::library
