// The answers of headings, figures and equations to references, outlines
// and bookmarks: one table of operations per kind, found by the kind.

#include "selvo/library/model/refable.hpp"

#include <array>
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

namespace selvo::library::model {
namespace {

template <class T>
const T* own(const Settable<T>& field) {
  return field.is_set() ? &field.get() : nullptr;
}

Counter counter_of_kind(Element elem) { return Counter(CounterKey::selector(Selector::elem(elem))); }

bool is_empty_content(const Content& content) {
  const auto* sequence = content.to_packed<foundations::SequenceElem>();
  return sequence != nullptr && (*sequence)->children.empty();
}

// The supplement a synthesis stored, when it is content.
Content stored_supplement(const Settable<Smart<std::optional<Supplement>>>& field) {
  const auto* given = own(field);
  if (given == nullptr || given->is_auto() || !*given->custom()) return Content::empty();
  const Content* content = (*given->custom())->as_content();
  return content != nullptr ? *content : Content::empty();
}

// The supplement, a no-break space and the numbers; the numbers alone when
// the supplement is empty.
// ---- Headings ----

const OutlinableOps kHeading{
    .supplement = [](const Content& e) { return stored_supplement(fields_of<HeadingElem>(e).supplement); },
    .counter = [](const Content&) { return counter_of_kind(HeadingElem::elem()); },
    .numbering = [](const Content& e) -> std::optional<Numbering> {
      const auto* numbering = own(fields_of<HeadingElem>(e).numbering);
      return numbering != nullptr ? *numbering : std::nullopt;
    },
    .outlined = [](const Content& e) {
      const bool* outlined = own(fields_of<HeadingElem>(e).outlined);
      return outlined == nullptr || *outlined;
    },
    .level = [](const Content& e) { return resolve_heading_level(fields_of<HeadingElem>(e), StyleChain()); },
    .prefix = [](const Content&, Content numbers) { return numbers; },
    .body = [](const Content& e) -> MessageResult<Content> {
      return fields_of<HeadingElem>(e).body;
    },
};

// ---- Figures ----

std::optional<Numbering> figure_numbering(const Content& e) {
  static const Numbering kDefault = Numbering::pattern("1");
  const auto* numbering = own(fields_of<FigureElem>(e).numbering);
  return numbering != nullptr ? *numbering : std::optional<Numbering>(kDefault);
}

Content figure_supplement(const Content& e) { return stored_supplement(fields_of<FigureElem>(e).supplement); }

const std::optional<Content>* figure_caption(const Content& e) { return own(fields_of<FigureElem>(e).caption); }

const OutlinableOps kFigure{
    .supplement = &figure_supplement,
    .counter = [](const Content& e) {
      const Counter* counter = own(fields_of<FigureElem>(e).counter);
      return counter != nullptr ? *counter : counter_of_kind(FigureElem::elem());
    },
    .numbering = &figure_numbering,
    .outlined = [](const Content& e) {
      const bool* outlined = own(fields_of<FigureElem>(e).outlined);
      if (outlined != nullptr && !*outlined) return false;
      const auto* caption = figure_caption(e);
      if (caption != nullptr && caption->has_value()) return true;
      return figure_numbering(e).has_value();
    },
    .level = [](const Content&) { return NonZeroU64{1}; },
    .prefix = [](const Content& e, Content numbers) {
      return supplemented(figure_supplement(e), std::move(numbers));
    },
    .body = [](const Content& e) -> MessageResult<Content> {
      const auto* caption = figure_caption(e);
      if (caption == nullptr || !caption->has_value()) return Content::empty();
      if (const auto* packed = (*caption)->to_packed<FigureCaption>()) return (*packed)->body;
      return **caption;
    },
};

// ---- Equations ----

Content equation_supplement(const Content& e) {
  return stored_supplement(fields_of<math::EquationElem>(e).supplement);
}

const OutlinableOps kEquation{
    .supplement = &equation_supplement,
    .counter = [](const Content&) { return counter_of_kind(math::EquationElem::elem()); },
    .numbering = [](const Content& e) -> std::optional<Numbering> {
      const auto* numbering = own(fields_of<math::EquationElem>(e).numbering);
      return numbering != nullptr ? *numbering : std::nullopt;
    },
    // An equation has no field of its own to leave outlines with: an
    // outline that targets equations lists them all.
    .outlined = [](const Content&) { return true; },
    .level = [](const Content&) { return NonZeroU64{1}; },
    .prefix = [](const Content& e, Content numbers) {
      return supplemented(equation_supplement(e), std::move(numbers));
    },
    .body = [](const Content&) -> MessageResult<Content> { return Content::empty(); },
};

struct Entry {
  const ElementVtable* kind;
  const OutlinableOps* ops;
};

const std::array<Entry, 3> kEntries{{
    {&HeadingElem::kVtable, &kHeading},
    {&FigureElem::kVtable, &kFigure},
    {&math::EquationElem::kVtable, &kEquation},
}};

}  // namespace

Content supplemented(Content supplement, Content numbers) {
  if (is_empty_content(supplement)) return numbers;
  return Content::sequence(
      {std::move(supplement), Content::pack(text::TextElem{Str("\u00A0")}), std::move(numbers)});
}

const OutlinableOps* refable(const Content& element) {
  for (const Entry& entry : kEntries) {
    if (&element.vtable() == entry.kind) return entry.ops;
  }
  return nullptr;
}

const OutlinableOps* outlinable(const Content& element) { return refable(element); }

}  // namespace selvo::library::model
