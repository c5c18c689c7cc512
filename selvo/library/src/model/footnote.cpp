// Footnote marks and entries: the location that numbers a footnote, the
// mark that links to the entry and the entry's number that links back.

#include "selvo/library/model/footnote.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/model/given_fields.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/terms.hpp"

namespace selvo::library::model {
namespace {

const Numbering& arabic() {
  static const Numbering kArabic = Numbering::pattern("1");
  return kArabic;
}

Counter footnote_counter() { return Counter(CounterKey::selector(Selector::elem(FootnoteElem::elem()))); }

DiagList fail(Span span, std::string_view message) { return error_at_span(span, SharedString(message)); }

// The note of an entry as a footnote: a footnote stays itself, other
// content becomes the body of a new footnote (which has no location).
Content as_footnote(const Content& note) {
  if (note.is<FootnoteElem>()) return note;
  return Content::pack(FootnoteElem{.numbering = {}, .body = FootnoteBody(note)}).spanned(note.span());
}

// The number as a link to the location, with the alternative text.
Content linked_number(Location to, Content number, Str alt, Span span) {
  return Content::pack(DirectLinkElem{.loc = to, .body = std::move(number), .alt = std::move(alt)}).spanned(span);
}

}  // namespace

DiagResult<Location> footnote_declaration_location(const Content& footnote, Engine& engine) {
  const Span span = footnote.span();
  // The footnotes passed on the way: a chain of labels can only end in a
  // note or come back to one of them.
  std::vector<Location> passed;
  Content current = footnote;
  while (true) {
    const FootnoteElem& fields = fields_of<FootnoteElem>(current);
    const std::optional<Label> label = fields.body.as_label();
    if (!label) {
      if (!current.location()) return utils::unexpected(fail(span, "footnote must have a location"));
      return *current.location();
    }
    if (current.location()) passed.push_back(*current.location());
    ElementOrError found = introspect(engine, QueryLabelIntrospection{*label, span});
    if (!found.has_value()) return utils::unexpected(fail(span, found.error().view()));
    if (!found->is<FootnoteElem>()) {
      return utils::unexpected(fail(span, "referenced element should be a footnote"));
    }
    const std::optional<Location> at = found->location();
    if (at && current.location() && *at == *current.location()) {
      return utils::unexpected(fail(span, "footnote cannot reference itself"));
    }
    if (at && std::find(passed.begin(), passed.end(), *at) != passed.end()) {
      return utils::unexpected(error_at_span(
          span, HintedString{"footnote references form a cycle",
                             {"one of the footnotes that refer to each other must hold the note"}}));
    }
    current = std::move(found).value();
  }
}

Str footnote_alt_text(const StyleChain& styles, std::string_view number) {
  return Str(std::string(localized_str(get_text_lang(styles), get_text_region(styles), "footnote")) + " " +
             std::string(number));
}

DiagResult<Content> footnote_realize(const Content& footnote, Engine& engine, const StyleChain& styles) {
  SELVO_TRY(Location declared, footnote_declaration_location(footnote, engine));
  const Settable<Numbering>& own = fields_of<FootnoteElem>(footnote).numbering;
  const Numbering numbering = own.is_set() ? own.get() : get_footnote_numbering(styles);
  SELVO_TRY(Content number, footnote_counter().display_at(engine, declared, styles, numbering, footnote.span()));
  Str alt = footnote_alt_text(styles, number.plain_text());
  return linked_number(declared.variant(1), std::move(number), std::move(alt), footnote.span());
}

DiagResult<Content> FootnoteEntry::construct(Engine& engine, Args& args) {
  SELVO_TRY(Content note, args.expect<Content>("note"));
  SELVO_TRY(Styles given, kVtable.set(engine, args));
  Content entry = Content::pack(FootnoteEntry{.note = as_footnote(note)});
  store_given(entry, given);
  return entry;
}

DiagResult<std::pair<Content, Content>> footnote_entry_realize(const Content& entry, Engine& engine,
                                                                const StyleChain& styles) {
  const Span span = entry.span();
  const Content note = as_footnote(fields_of<FootnoteEntry>(entry).note);
  const FootnoteElem& fields = fields_of<FootnoteElem>(note);
  // The numbering in force where the footnote stands, which realization
  // stored in it; the styles at the entry do not count.
  const Numbering& numbering = fields.numbering.is_set() ? fields.numbering.get() : arabic();
  if (!note.location()) {
    return utils::unexpected(error_at_span(
        span, HintedString{"footnote entry must have a location",
                           {"try using a query or a show rule to customize the footnote instead"}}));
  }
  const Content* body = fields.body.as_content();
  if (body == nullptr) {
    // The flow gives such a footnote no entry; one built by hand has
    // nothing to show.
    return utils::unexpected(fail(span, "footnote entry must show a footnote with content, not a reference"));
  }
  SELVO_TRY(Content number, footnote_counter().display_at(engine, *note.location(), styles, numbering, span));
  Str alt(number.plain_text());
  Content link = linked_number(*note.location(), std::move(number), std::move(alt), span);
  Content mark = Content::pack(text::SuperElem{.body = std::move(link)}).spanned(span);
  return std::pair<Content, Content>(std::move(mark), *body);
}

}  // namespace selvo::library::model
