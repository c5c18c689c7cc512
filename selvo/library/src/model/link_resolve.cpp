// Resolving links: labels before layout, destinations in words, links
// between the documents of a bundle, and the anchors layout assigns.

#include "selvo/library/model/link_resolve.hpp"

#include <array>

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/terms.hpp"

namespace selvo::library {

namespace {

std::string term(const StyleChain& styles, std::string_view key) {
  return std::string(localized_str(get_text_lang(styles), get_text_region(styles), key));
}

// Every scheme other than Mail gets the telephone key, so a scheme added to the enum needs its own
// case here.
std::string_view contact_term_key(UrlContactScheme scheme) {
  return scheme == UrlContactScheme::Mail ? "email" : "telephone";
}

// "page" and the number of the page that holds the location, written in
// the page numbering in force there ("1" where none is).
DiagResult<std::string> page_text(Location location, Engine& engine, const StyleChain& styles, Span span) {
  // Static, so the fallback pattern is built on the first call and reused.
  static const Numbering kArabic = Numbering::pattern("1");
  const std::optional<Numbering> numbering = introspect(engine, PageNumberingIntrospection{location, span});
  // The page counter is read at the linked location, not where the link stands, while the language
  // of the result comes from the link's `styles`. Page 3 under a roman numbering `i` reads as the
  // page term followed by `iii`.
  SELVO_TRY(Content number, Counter(CounterKey::page())
                                .display_at(engine, location, styles, numbering ? *numbering : kArabic, span));
  return term(styles, "page") + " " + number.plain_text();
}

// Describes a location by the best words at hand. A numbered element that can be referenced gives
// its supplement and number, such as `Section 2`; one without numbering gives the supplement and
// page, such as `Figure, page 4`; anything else gives the page alone.
DiagResult<std::string> location_text(Location location, Engine& engine, const StyleChain& styles, Span span) {
  const std::optional<Content> element =
      introspect(engine, QueryFirstIntrospection{Selector::location(location), span});
  // Null both when no element is found at the location and when the one found cannot be
  // referenced; both cases fall back to the page.
  const Refable* ops = element ? model::refable(*element) : nullptr;
  if (ops == nullptr) return page_text(location, engine, styles, span);
  const std::string supplement = ops->supplement(*element).plain_text();
  if (const std::optional<Numbering> numbering = ops->numbering(*element)) {
    SELVO_TRY(Content number, ops->counter(*element).display_at(engine, location, styles, numbering->trim(), span));
    return supplement + " " + number.plain_text();
  }
  SELVO_TRY(std::string page, page_text(location, engine, styles, span));
  return supplement + ", " + page;
}

// The slash counts as unreserved because whole paths are encoded at once and their separators must
// survive.
bool is_unreserved(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '/' || byte == '_' || byte == '~';
}

std::string percent_encoded(std::string_view path) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // Plain `char` may be signed; without the cast, a byte from 0x80 up could turn negative and
    // index outside `kHex`.
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      out += c;
    } else {
      out += '%';
      // High half first, then low: a space, 0x20, becomes `%20`. A UTF-8 character of several
      // bytes gives one escape for each byte.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// A missing text and a text that is no valid path both end as nullopt, so callers cannot tell the
// two apart.
std::optional<syntax::VirtualPath> as_path(const std::optional<Str>& text) {
  if (!text) return std::nullopt;
  auto path = syntax::VirtualPath::create(text->view());
  if (!path.has_value()) return std::nullopt;
  return std::move(path).value();
}

}  // namespace

DiagResult<Destination> resolve_link_target(const LinkTarget& target, Engine& engine, Span span) {
  // A target that is already a destination needs no lookup. Past this line the target must be a
  // label, which is why `as_label` is dereferenced unchecked.
  if (const Destination* destination = target.as_destination()) return *destination;
  ElementOrError found = introspect(engine, QueryLabelIntrospection{*target.as_label(), span});
  if (!found.has_value()) return utils::unexpected(error_at_span(span, SharedString(found.error().view())));
  // Elements the introspector knows have been located.
  return Destination(*found->location());
}

DiagResult<Str> alt_text(const Destination& destination, Engine& engine, const StyleChain& styles, Span span) {
  if (const Url* url = destination.as_url()) {
    const std::optional<ContactUrl> contact = contact_scheme_of(url->text().view());
    if (!contact) return url->text();
    // The scheme is replaced by a word in the language of the text: `tel:123` becomes the
    // telephone term followed by `123`.
    return Str(term(styles, contact_term_key(contact->scheme)) + " " + std::string(contact->rest));
  }
  if (const PagedPosition* position = destination.as_position()) {
    // A position prints its page number as it is, without the page numbering that a location goes
    // through.
    return Str(term(styles, "page") + " " + std::to_string(position->page));
  }
  SELVO_TRY(std::string text, location_text(*destination.as_location(), engine, styles, span));
  return Str(text);
}

utils::Expected<std::string, std::string_view> ResolvedLink::into_relative_uri() const {
  if (const auto* anchor = std::get_if<Anchor>(&value_)) return "#" + std::string(anchor->anchor.view());
  const auto& relative = std::get<Relative>(value_);
  const std::optional<syntax::VirtualPath> folder = relative.from.parent();
  // The target is written relative to the folder of the linking document, so a path without a
  // parent cannot give a URI.
  if (!folder) return utils::unexpected(std::string_view("containing document has invalid path"));
  // Only the path is encoded; the anchor is appended unchanged. From `a/x.html` to `a/y.html` with
  // the anchor `s`, the result is `y.html#s`.
  std::string uri = percent_encoded(relative.to.relative_from(*folder));
  // With an empty anchor the `#` is left out too, and the link leads to the document itself.
  if (!relative.anchor.empty()) uri += "#" + std::string(relative.anchor.view());
  return uri;
}

LinkAnchorIntrospection::Output LinkAnchorIntrospection::introspect(Engine& engine) const {
  return tracked::link_anchor(engine.introspector, location);
}

SourceDiagnostic LinkAnchorIntrospection::diagnose(const Observations<Output>& observed) const {
  // One value for each observation. The size must stay in step with the index 5 below, which picks
  // the introspector of the last one.
  std::array<std::string, 6> values;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Output& anchor = observed[i].output;
    values[i] = anchor ? std::string(anchor->view()) : "(no anchor)";
  }
  return diagnose_location(span, location, *observed[5].introspector,
                           "link anchor assigned to the destination {}", "anchors", values);
}

// All three facts are asked for before any branch. Neither end in a document gives a bare anchor,
// as does the same document for both; two documents give a relative link; one end without a
// document is an error.
utils::Expected<ResolvedLink, std::string_view> resolve_link_early(Engine& engine, Location own,
                                                                  Location destination, Span span) {
  const std::optional<Str> source = introspect(engine, PathIntrospection{own, span});
  const std::optional<Str> target = introspect(engine, PathIntrospection{destination, span});
  const std::optional<Str> anchor = introspect(engine, LinkAnchorIntrospection{destination, span});
  if (!anchor) return utils::unexpected(std::string_view("failed to determine link anchor"));
  if (!source) {
    if (!target) return ResolvedLink(ResolvedLink::Anchor{*anchor});
    return utils::unexpected(std::string_view("failed to resolve cross-link"));
  }
  if (!target) return utils::unexpected(std::string_view("link destination is not within a document"));
  // Compared as text before either path is parsed, so a link within one document does not depend
  // on its path being valid.
  if (source->view() == target->view()) return ResolvedLink(ResolvedLink::Anchor{*anchor});
  const std::optional<syntax::VirtualPath> from = as_path(source);
  const std::optional<syntax::VirtualPath> to = as_path(target);
  if (!from || !to) return utils::unexpected(std::string_view("containing document has invalid path"));
  return ResolvedLink(ResolvedLink::Relative{*from, *to, *anchor});
}

// Follows the same cases as `resolve_link_early`, but asks the introspector directly, takes the
// current document from the caller and answers nullopt where the other returns a message.
std::optional<ResolvedLink> resolve_link_late(const Introspector& introspector,
                                              const std::optional<syntax::VirtualPath>& current,
                                              Location destination) {
  const std::optional<Str> anchor = introspector.link_anchor(destination);
  if (!anchor) return std::nullopt;
  const std::optional<Str> target = introspector.document_path(destination);
  if (!current) {
    if (target) return std::nullopt;
    return ResolvedLink(ResolvedLink::Anchor{*anchor});
  }
  const std::optional<syntax::VirtualPath> to = as_path(target);
  // Covers a destination outside every document as well as one whose path does not parse.
  if (!to) return std::nullopt;
  if (*to == *current) return ResolvedLink(ResolvedLink::Anchor{*anchor});
  return ResolvedLink(ResolvedLink::Relative{*current, *to, *anchor});
}

}  // namespace selvo::library
