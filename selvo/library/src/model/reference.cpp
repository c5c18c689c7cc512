// References to labelled elements: what synthesis records for show rules
// (the citation the label would stand for, and the element carrying it)
// and what the reference shows, with its errors.

#include "selvo/library/model/reference.hpp"

#include <optional>
#include <string>
#include <utility>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/ref_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/model/supplement.hpp"
#include "selvo/library/model/works.hpp"

namespace selvo::library::model {
namespace {

using RefSupplement = Smart<std::optional<Supplement>>;

// The reference's own supplement, else the innermost one of the styles,
// else auto.
RefSupplement resolved_ref_supplement(const RefElem& reference, const StyleChain& styles) {
  return own_or_styles<RefElem>(reference.supplement, styles, RefElem::kSupplement, RefSupplement());
}

// The message and the optional hint become one diagnostic at `span`; a caller with nothing to
// suggest leaves the hint out, and the error then carries an empty hint list.
DiagResult<Content> ref_error(Span span, std::string message, std::optional<std::string> hint = {}) {
  HintedString error{std::move(message), {}};
  if (hint) error.hints.emplace_back(std::move(*hint));
  return utils::unexpected(error_at_span(span, error));
}

// The content with `span` when its own is detached.
Content with_span_if_detached(Content content, Span span) {
  if (content.span().is_detached()) content.set_span(span);
  return content;
}

// A footnote that shows the number of the referenced note: its numbering
// field as that note holds it, its body the label.
Content footnote_for(const Content& note, Label target, Span span) {
  FootnoteElem footnote{.numbering = fields_of<FootnoteElem>(note).numbering, .body = FootnoteBody(target)};
  return Content::pack(std::move(footnote)).spanned(span);
}

}  // namespace

// Serves two callers: synthesize stores the result for show rules, and ref_realize returns it when
// the label turns out to be a bibliography key. The label itself becomes the citation's key,
// unchecked here, so synthesis can build a citation even for a label that names an element.
Content ref_make_citation(const Content& reference, Engine& engine, const StyleChain& styles) {
  const RefElem& fields = fields_of<RefElem>(reference);
  const RefSupplement supplement = resolved_ref_supplement(fields, styles);
  std::optional<Content> given;
  // Auto and an explicit none both leave `given` empty, and so does a supplement for which
  // as_content() yields nothing, because no element is at hand to resolve it against.
  if (!supplement.is_auto() && *supplement.custom()) {
    if (const Content* content = (**supplement.custom()).as_content()) given = *content;
  }
  CiteElem cite{.key = fields.target, .supplement = {}, .form = {}, .style = {}, .lang = {}, .region = {}};
  // Set even when `given` is empty, so that the field counts as set, unlike the ones left unset
  // above.
  cite.supplement.set(std::move(given));
  Content citation = Content::pack(std::move(cite));
  // Synthesis of a citation only reads the styles; it cannot fail.
  (void)CiteElem::synthesize(citation, engine, styles);
  return citation;
}

// Reports no failure of its own lookups: a bibliography lookup that fails counts as "not in a
// bibliography", and a label query that fails leaves the element empty. ref_realize asks both
// questions again and turns the failures into errors there.
DiagResult<void> RefElem::synthesize(Content& content, Engine& engine, const StyleChain& styles) {
  Content citation = ref_make_citation(content, engine, styles);
  const RefElem& fields = fields_of<RefElem>(content);
  std::optional<Content> element;
  const DiagResult<bool> in_bibliography = bibliography_has(engine, fields.target, content.span());
  if (!in_bibliography.value_or(false)) {
    ElementOrError found = introspect(engine, QueryLabelIntrospection{fields.target, content.span()});
    if (found.has_value()) element = std::move(found).value();
  }
  // The reads through `fields` are finished before the content is opened for writing; keep them
  // above this line, since `fields` refers into the same content.
  RefElem& mut = content.to_packed_mut<RefElem>()->fields_mut();
  mut.citation.set(std::optional<Content>(std::move(citation)));
  mut.element.set(std::move(element));
  return {};
}

// The common end of page references and references to numbered elements. The caller chooses the
// counter, the numbering and a default supplement; the number is the counter's value at the
// element's location, not at the reference.
DiagResult<Content> ref_numbered_link(const Content& reference, Engine& engine, const StyleChain& styles,
                                      const Counter& counter, const Numbering& numbering,
                                      Content supplement, const Content& element) {
  const Span span = reference.span();
  const std::optional<Location> location = element.location();
  // The label query only answers located elements.
  if (!location) utils::fault("a referenced element has no location");
  SELVO_TRY(Content number, counter.display_at(engine, *location, styles, numbering, span));

  // Auto keeps the caller's supplement, none replaces it with empty content so that just the
  // number is shown, and anything else is resolved against the element.
  const RefSupplement given = resolved_ref_supplement(fields_of<RefElem>(reference), styles);
  if (!given.is_auto()) {
    if (!*given.custom()) {
      supplement = Content::empty();
    } else {
      SELVO_TRY(supplement, (**given.custom()).resolve(engine, styles, element));
    }
  }

  // Taken before the next statement moves supplement and number into the body. A supplement
  // "Figure" and a number "3" give the alternative text "Figure 3".
  std::string alt = supplement.plain_text();
  alt += ' ';
  alt += number.plain_text();
  Content body = with_span_if_detached(supplemented(std::move(supplement), std::move(number)), span);
  return Content::pack(DirectLinkElem{.loc = *location, .body = std::move(body), .alt = Str(alt)}).spanned(span);
}

// Cases are tried in a fixed order: the page form, a bibliography key, a footnote, then elements
// that offer reference operations.
DiagResult<Content> ref_realize(const Content& reference, Engine& engine, const StyleChain& styles) {
  const RefElem& fields = fields_of<RefElem>(reference);
  const Span span = reference.span();
  // A failure is kept in `found` and not returned at once, because a label without an element may
  // still be a bibliography key.
  ElementOrError found = introspect(engine, QueryLabelIntrospection{fields.target, span});
  const RefForm form = own_or_styles<RefElem>(fields.form, styles, RefElem::kForm, RefForm::Normal);

  // The page form needs an element and does not consult the bibliographies, so a label that is
  // just a bibliography key ends in the label query's error here.
  if (form == RefForm::Page) {
    if (!found.has_value()) return ref_error(span, std::string(found.error().view()));
    const Content& element = *found;
    const std::optional<Location> location = element.location();
    if (!location) utils::fault("a referenced element has no location");
    // Asked at the element's location: the numbering of the target's page counts, not that of the
    // page holding the reference.
    const std::optional<Numbering> numbering = introspect(engine, PageNumberingIntrospection(*location, span));
    if (!numbering) {
      return ref_error(span, "cannot reference without page numbering",
                       "you can enable page numbering with `#set page(numbering: \"1\")`");
    }
    Content supplement = introspect(engine, PageSupplementIntrospection(*location, span));
    return ref_numbered_link(reference, engine, styles, Counter(CounterKey::page()), *numbering,
                             std::move(supplement), element);
  }

  SELVO_TRY(const bool in_bibliography, bibliography_has(engine, fields.target, span));
  if (in_bibliography) {
    // Whatever the reason the label query failed, the key then stands for a citation; an element
    // found as well makes the label ambiguous.
    if (!found.has_value()) {
      return with_span_if_detached(ref_make_citation(reference, engine, styles), span);
    }
    return ref_error(span, "label `" + repr(fields.target) + "` occurs both in the document and a bibliography",
                     "change either the " + std::string(found->elem().name()) +
                         "'s label or the bibliography key to resolve the ambiguity");
  }
  if (!found.has_value()) return ref_error(span, std::string(found.error().view()));
  const Content& element = *found;
  const std::string name(element.elem().name());

  // Comes before the reference operations, so a reference to a note becomes a further note with
  // the same number source instead of a link.
  if (element.is<FootnoteElem>()) return footnote_for(element, fields.target, span);

  const Refable* refable_ops = refable(element);
  if (refable_ops == nullptr) {
    if (element.elem().capability<AutoFigureKind>() != nullptr) {
      return ref_error(span, "cannot reference " + name + " directly, try putting it into a figure");
    }
    return ref_error(span, "cannot reference " + name);
  }
  const std::optional<Numbering> numbering = refable_ops->numbering(element);
  if (!numbering) {
    // The equation's set rule needs its module path, giving `#set math.equation(numbering: "1.")`;
    // an element named heading gives `#set heading(numbering: "1.")`.
    const std::string set_name = element.is<math::EquationElem>() ? "math.equation" : name;
    return ref_error(span, "cannot reference " + name + " without numbering",
                     "you can enable " + name + " numbering with `#set " + set_name + "(numbering: \"1.\")`");
  }
  return ref_numbered_link(reference, engine, styles, refable_ops->counter(element), *numbering,
                           refable_ops->supplement(element), element);
}

}  // namespace selvo::library::model
