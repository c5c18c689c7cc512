#pragma once
// What footnotes show: the mark in the running text, which links to the
// note's entry, and the entry's number, which links back to the mark. A
// footnote whose body is a label shows the number of the footnote that
// holds the content.

#include <utility>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/introspection/location.hpp"

namespace selvo::library {
struct Engine;
class StyleChain;
}  // namespace selvo::library

namespace selvo::library::model {

// The location of the footnote that holds the note's content: the
// footnote's own for a note, else that of the footnote its label names,
// followed through further labels. A label naming no footnote, the
// footnote itself, or a chain of labels that comes back to a footnote
// already passed fails at the footnote's span.
DiagResult<Location> footnote_declaration_location(const Content& footnote, Engine& engine);

// The mark: the footnote counter at the declaration location, written by
// the footnote's numbering, as a link to the entry (variant 1 of that
// location) with the alternative text below.
DiagResult<Content> footnote_realize(const Content& footnote, Engine& engine, const StyleChain& styles);

// The localized word for "footnote", a space and the number.
Str footnote_alt_text(const StyleChain& styles, std::string_view number);

// The entry's parts: its number in superscript, linked back to the mark,
// and the note's body.
DiagResult<std::pair<Content, Content>> footnote_entry_realize(const Content& entry, Engine& engine,
                                                                const StyleChain& styles);

}  // namespace selvo::library::model
