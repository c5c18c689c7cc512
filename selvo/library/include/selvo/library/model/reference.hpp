#pragma once
// What references show: the supplement and number of the labelled element
// (or of the page it stands on) as a link to it, a footnote that shows the
// number of the referenced note, or, for a bibliography key that no element
// of the document carries, the citation of that key.

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/model/numbering.hpp"

namespace selvo::library {
struct Engine;
class StyleChain;
}  // namespace selvo::library

namespace selvo::library::model {

// The citation a reference to a bibliography key stands for: the target as
// key, the reference's supplement when it resolves to content (else none),
// with a detached span, synthesized under `styles`.
Content ref_make_citation(const Content& reference, Engine& engine, const StyleChain& styles);

// The reference's output: a link with the supplement and number of the
// element (normal form) or of its page (page form), a footnote, or a
// citation; the errors stand at the reference's span.
DiagResult<Content> ref_realize(const Content& reference, Engine& engine, const StyleChain& styles);

// The shared tail of both forms: the number of `counter` at the element's
// location written with `numbering`, after the reference's supplement (auto
// gives `supplement`), linked to the element.
DiagResult<Content> ref_numbered_link(const Content& reference, Engine& engine, const StyleChain& styles,
                                      const Counter& counter, const Numbering& numbering,
                                      Content supplement, const Content& element);

}  // namespace selvo::library::model
