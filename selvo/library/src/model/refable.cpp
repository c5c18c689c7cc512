// The answers of headings, figures and equations to references, outlines
// and bookmarks: the operations of their `Refable` and `Outlinable`
// capabilities, which the generated capability tables name.

#include "selvo/library/model/refable.hpp"

#include <utility>

#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/heading.hpp"
#include "selvo/library/model/supplement.hpp"

namespace selvo::library {
namespace {

// Answers what references and outlines ask of headings, figures and equations: supplement,
// counter, numbering, level, and the parts of an outline entry. The answers come from the fields
// stored on the element, not from a caller's styles, so settings must have been written into it
// beforehand; an unset field gets a default chosen per element. `own` makes that distinction by
// returning null for unset. Figures and equations join supplement and number with `supplemented`,
// while headings pass the number on alone.
template <class T>
const T* own(const Settable<T>& field) {
  return field.is_set() ? &field.get() : nullptr;
}

// Selects by element kind, so all elements of that kind share one count.
Counter counter_of_kind(Element elem) { return Counter(CounterKey::selector(Selector::elem(elem))); }

// Recognizes only a sequence without children; other content that would show nothing, such as an
// empty text, does not count as empty.
bool is_empty_content(const Content& content) {
  const auto* sequence = content.to_packed<foundations::SequenceElem>();
  return sequence != nullptr && (*sequence)->children.empty();
}

// The supplement a synthesis stored, when it is content.
Content stored_supplement(const Settable<Smart<std::optional<Supplement>>>& field) {
  const auto* given = own(field);
  // Unset, auto and an explicit none all end as empty content. The order matters: auto must be
  // ruled out before `custom()` is dereferenced.
  if (given == nullptr || given->is_auto() || !*given->custom()) return Content::empty();
  const Content* content = (*given->custom())->as_content();
  // A supplement that is not content is not evaluated here and counts as having none.
  return content != nullptr ? *content : Content::empty();
}

// A numbering the element holds, or `fallback` when it holds none.
std::optional<Numbering> own_numbering(const Settable<std::optional<Numbering>>& field,
                                       std::optional<Numbering> fallback) {
  // The field has two layers. If it is set to none, that none is returned and hides the fallback,
  // which is how a figure can turn its default numbering off.
  const auto* numbering = own(field);
  return numbering != nullptr ? *numbering : std::move(fallback);
}

}  // namespace

// ---- Headings ----

namespace model {

Content HeadingElem::refable_supplement(const Content& e) { return stored_supplement(fields_of<HeadingElem>(e).supplement); }

Counter HeadingElem::refable_counter(const Content&) { return counter_of_kind(HeadingElem::elem()); }

std::optional<Numbering> HeadingElem::refable_numbering(const Content& e) {
  return own_numbering(fields_of<HeadingElem>(e).numbering, std::nullopt);
}

bool HeadingElem::outline_outlined(const Content& e) {
  const bool* outlined = own(fields_of<HeadingElem>(e).outlined);
  // A heading is listed unless it was told not to be.
  return outlined == nullptr || *outlined;
}

NonZeroU64 HeadingElem::outline_level(const Content& e) {
  // The empty style chain means that the level is worked out from the heading's fields without any
  // set rules.
  return resolve_heading_level(fields_of<HeadingElem>(e), StyleChain());
}

Content HeadingElem::outline_prefix(const Content&, Content numbers) { return numbers; }

MessageResult<Content> HeadingElem::outline_body(const Content& e) { return fields_of<HeadingElem>(e).body; }

// ---- Figures ----

namespace {

// Callers must test twice: the pointer is null when the caption was never set, and the optional is
// empty when it was set to none.
const std::optional<Content>* figure_caption(const Content& e) { return own(fields_of<FigureElem>(e).caption); }

}  // namespace

Content FigureElem::refable_supplement(const Content& e) { return stored_supplement(fields_of<FigureElem>(e).supplement); }

Counter FigureElem::refable_counter(const Content& e) {
  const Counter* counter = own(fields_of<FigureElem>(e).counter);
  // A counter stored on the figure goes first, which lets groups of figures count separately.
  return counter != nullptr ? *counter : counter_of_kind(FigureElem::elem());
}

std::optional<Numbering> FigureElem::refable_numbering(const Content& e) {
  // Figures are numbered "1" when the field is unset, unlike headings and equations, which then
  // have no number. The pattern is built once, on the first call.
  static const Numbering kDefault = Numbering::pattern("1");
  return own_numbering(fields_of<FigureElem>(e).numbering, kDefault);
}

bool FigureElem::outline_outlined(const Content& e) {
  const bool* outlined = own(fields_of<FigureElem>(e).outlined);
  // An explicit false beats everything else. After that, a caption or a numbering is enough: a
  // figure with neither field set is listed thanks to the default "1", while one with numbering
  // none and no caption is not.
  if (outlined != nullptr && !*outlined) return false;
  const auto* caption = figure_caption(e);
  if (caption != nullptr && caption->has_value()) return true;
  return refable_numbering(e).has_value();
}

NonZeroU64 FigureElem::outline_level(const Content&) { return NonZeroU64{1}; }

Content FigureElem::outline_prefix(const Content& e, Content numbers) {
  return supplemented(refable_supplement(e), std::move(numbers));
}

MessageResult<Content> FigureElem::outline_body(const Content& e) {
  const auto* caption = figure_caption(e);
  // A figure listed for its number alone has no caption to show, which is a valid empty body and
  // not an error.
  if (caption == nullptr || !caption->has_value()) return Content::empty();
  // Takes the text out of a caption element, so the entry does not repeat the caption's own
  // supplement and number; other content is used as it is.
  if (const auto* packed = (*caption)->to_packed<FigureCaption>()) return (*packed)->body;
  return **caption;
}

}  // namespace model

// ---- Equations ----

namespace math {

Content EquationElem::refable_supplement(const Content& e) {
  return stored_supplement(fields_of<EquationElem>(e).supplement);
}

Counter EquationElem::refable_counter(const Content&) { return counter_of_kind(EquationElem::elem()); }

std::optional<Numbering> EquationElem::refable_numbering(const Content& e) {
  return own_numbering(fields_of<EquationElem>(e).numbering, std::nullopt);
}

// Only numbered block equations are listed, as only they are counted: an
// inline formula has no number to show in an outline.
bool EquationElem::outline_outlined(const Content& e) {
  const EquationElem& fields = fields_of<EquationElem>(e);
  // An unset `block` counts as inline, so such an equation is left out even if it has a numbering.
  const bool block = fields.block.is_set() && fields.block.get();
  return block && refable_numbering(e).has_value();
}

NonZeroU64 EquationElem::outline_level(const Content&) { return NonZeroU64{1}; }

Content EquationElem::outline_prefix(const Content& e, Content numbers) {
  return model::supplemented(refable_supplement(e), std::move(numbers));
}

// An equation has no title, so its entry consists of the supplement and number from
// `outline_prefix`.
MessageResult<Content> EquationElem::outline_body(const Content&) { return Content::empty(); }

}  // namespace math

namespace model {

Content supplemented(Content supplement, Content numbers) {
  // Returning early avoids a stray space before the number when there is no supplement.
  if (is_empty_content(supplement)) return numbers;
  // The no-break space keeps both on one line: "Figure" and "2" give "Figure 2", which cannot be
  // split at the gap.
  return Content::sequence(
      {std::move(supplement), Content::pack(text::TextElem{Str("\u00A0")}), std::move(numbers)});
}

const Refable* refable(const Content& element) { return element.elem().capability<Refable>(); }

const Outlinable* outlinable(const Content& element) { return element.elem().capability<Outlinable>(); }

}  // namespace model

}  // namespace selvo::library
