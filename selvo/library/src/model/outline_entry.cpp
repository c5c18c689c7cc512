// The entries of an outline: the body, the prefix and the page of an entry
// and the line they make.

#include "selvo/library/model/outline.hpp"

#include <string>
#include <utility>
#include <vector>

#include "outline_detail.hpp"
#include "text_content.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/space.hpp"

namespace selvo::library::model {

using outline_detail::at;
using outline_detail::entry_fields;
using outline_detail::styles_of;
using outline_detail::own_or;
using outline_detail::ops_of;

namespace {

// The same lookup as outline_entry_element_location, with the failure placed at a span for callers
// that return diagnostics.
DiagResult<Location> location_of(const Content& element, Span span) {
  auto location = outline_entry_element_location(element);
  if (!location) return utils::unexpected(at(span, location.error()));
  return *location;
}

}  // namespace

}  // namespace selvo::library::model

namespace selvo::library {

CastInfo FromValue<Packed<model::OutlineEntry>>::info() { return FromValue<Content>::info(); }

// This accepts all content; whether it is an outline entry is only settled by the cast, which
// fails with its own message for other content.
bool FromValue<Packed<model::OutlineEntry>>::castable(const Value& value) { return detail::castable<Content>(value); }

utils::Expected<Packed<model::OutlineEntry>, HintedString> FromValue<Packed<model::OutlineEntry>>::cast(
    const Value& value) {
  SELVO_TRY(Content content, FromValue<Content>::cast(value));
  const auto* entry = content.to_packed<model::OutlineEntry>();
  if (entry == nullptr) return utils::unexpected(HintedString{"expected outline entry", {}});
  return *entry;
}

}  // namespace selvo::library

namespace selvo::library::model {

// The two failures differ in what helps: an outlinable element that merely lacks a location, such
// as one built by hand, comes with a hint, while for other elements the message is that they
// cannot be outlined.
utils::Expected<Location, HintedString> outline_entry_element_location(const Content& element) {
  if (element.location()) return *element.location();
  const std::string name(element.elem().name());
  if (outlinable(element) != nullptr) {
    return utils::unexpected(HintedString{
        name + " must have a location", {"try using a show rule to customize the outline.entry instead"}});
  }
  return utils::unexpected(HintedString{"cannot outline " + name, {}});
}

DiagResult<Content> outline_entry_body(const Content& entry, Span span) {
  const Content& element = entry_fields(entry).element;
  SELVO_TRY(const Outlinable* ops, ops_of(element, span));
  MessageResult<Content> body = ops->body(element);
  // The element's own operation fails with a bare message, which gets its place in the source
  // here.
  if (!body) return utils::unexpected(error_at_span(span, SharedString(body.error())));
  return std::move(body).value();
}

DiagResult<std::optional<Content>> outline_entry_prefix(const Content& entry, Engine& engine,
                                                        const Context& context, Span span) {
  const Content& element = entry_fields(entry).element;
  SELVO_TRY(const Outlinable* ops, ops_of(element, span));
  const std::optional<Numbering> numbering = ops->numbering(element);
  // An element without numbering has no prefix, which is not an error. Returning before the
  // lookups below means that such an entry needs neither a location nor styles here.
  if (!numbering) return std::optional<Content>();
  SELVO_TRY(Location location, location_of(element, span));
  SELVO_TRY(const StyleChain* styles, styles_of(context, span));
  // The counter is shown as it stood at the element's location, not at the outline's, so that the
  // entry repeats the number seen there.
  SELVO_TRY(Content numbers, ops->counter(element).display_at(engine, location, *styles, *numbering, span));
  return std::optional<Content>(ops->prefix(element, std::move(numbers)));
}

DiagResult<Content> outline_entry_page(const Content& entry, Engine& engine, const Context& context, Span span) {
  static const Numbering kArabic = Numbering::pattern("1");
  SELVO_TRY(Location location, location_of(entry_fields(entry).element, span));
  SELVO_TRY(const StyleChain* styles, styles_of(context, span));
  // The page number takes the numbering in force on the page of the element, so front matter with
  // its own numerals is listed with them. Pages without a numbering are listed in plain arabic
  // digits.
  const std::optional<Numbering> numbering = introspect(engine, PageNumberingIntrospection{location, span});
  return Counter(CounterKey::page()).display_at(engine, location, *styles, numbering ? *numbering : kArabic, span);
}

DiagResult<Content> outline_entry_inner(const Content& entry, Engine& engine, const Context& context, Span span) {
  SELVO_TRY(Content body, outline_entry_body(entry, span));
  SELVO_TRY(Content page, outline_entry_page(entry, engine, context, span));
  return outline_entry_build_inner(entry, context, span, std::move(body), std::move(page));
}

// Joins the line in reading order: the body, the fill or an empty stretch, and the page. Body and
// page are passed in, so this itself needs styles but no engine.
DiagResult<Content> outline_entry_build_inner(const Content& entry, const Context& context, Span span,
                                              Content body, Content page) {
  SELVO_TRY(const StyleChain* styles, styles_of(context, span));
  std::vector<Content> parts;
  if (resolve_text_dir(*styles) == Dir::RTL) {
    // Embedded, so that a left-to-right page number after it is not
    // reordered into the body.
    parts.push_back(text_content("\u202B"));
    // The body has to stand between the two characters: the first opens a right-to-left embedding
    // and the second closes it, before the fill and the page number.
    parts.push_back(std::move(body));
    parts.push_back(text_content("\u202C"));
  } else {
    parts.push_back(std::move(body));
  }
  const std::optional<Content> fill = own_or(entry_fields(entry).fill, &get_outline_entry_fill, *styles);
  if (fill) {
    layout::BoxElem box;
    // The fraction makes the box take the width left on the line, which pushes the page number to
    // the end. The spaces on both sides keep the fill from touching the body and the number.
    box.width.set(Sizing(Fr(1.0)));
    box.body.set(std::optional<Content>(*fill));
    parts.push_back(text::shared_space());
    parts.push_back(Content::pack(std::move(box)));
    parts.push_back(text::shared_space());
  } else {
    // Without a fill, an empty space of the same fraction does the pushing, so page numbers line
    // up either way.
    parts.push_back(Content::pack(layout::HElem{.amount = Spacing(Fr(1.0)), .weak = {}}));
  }
  // The word joiner keeps the page number from a line of its own.
  parts.push_back(text_content("\u2060"));
  parts.push_back(std::move(page));
  return Content::sequence(std::move(parts));
}

}  // namespace selvo::library::model
