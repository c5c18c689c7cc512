// Links: their targets and destinations with the casts, the body shown for
// a bare URL, the link element's constructor, and content made a link.

#include "selvo/library/model/link.hpp"

#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/library/introspection/query.hpp"
#include "selvo/utils/link_scheme.hpp"

namespace selvo::library {

// ---- URLs -------------------------------------------------------------------------------

// Links kept from outside documents must be URLs the link element accepts.
static_assert(Url::kMaxLength == utils::kMaxLinkTargetLength);

// Length and emptiness are the checks made here, and no scheme is asked for, so a plain `a`
// passes. A text of exactly `kMaxLength` is accepted; one more is refused.
utils::Expected<Url, std::string_view> Url::from_str(Str text) {
  if (text.size() > kMaxLength) return utils::unexpected(std::string_view("URL is too long"));
  if (text.empty()) return utils::unexpected(std::string_view("URL must not be empty"));
  return Url(std::move(text));
}

// The prefix must match exactly, lower case included: `tel:123` gives Telephone with the rest
// `123`, `TEL:123` gives nothing, and `tel:` alone gives an empty rest. The rest is cut out of
// `url` without copying, so the text behind `url` must outlive the result.
std::optional<ContactUrl> contact_scheme_of(std::string_view url) {
  static constexpr std::pair<UrlContactScheme, std::string_view> kSchemes[] = {
      {UrlContactScheme::Mail, "mailto:"},
      {UrlContactScheme::Telephone, "tel:"},
  };
  for (const auto& [scheme, prefix] : kSchemes) {
    if (url.starts_with(prefix)) return ContactUrl{scheme, url.substr(prefix.size())};
  }
  return std::nullopt;
}

Content body_from_url(const Url& url) {
  std::string_view shown = url.text().view();
  // A contact URL is shown without its scheme, so `tel:123` reads `123`. The view still points
  // into the text of `url`, which lives until the `Str` is built from it.
  if (std::optional<ContactUrl> contact = contact_scheme_of(shown)) shown = contact->rest;
  return Content::pack(text::TextElem{Str(shown)});
}

CastInfo FromValue<Url>::info() { return CastInfo::of(Kind::Str); }

utils::Expected<Url, HintedString> FromValue<Url>::cast(const Value& value) {
  // Symbols pass as well, though `info` names strings alone, so the error for other kinds mentions
  // just strings.
  if (!value.is(Kind::Str) && !value.is(Kind::Symbol)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto text, FromValue<Str>::cast(value));
  auto url = Url::from_str(std::move(text));
  // `from_str` reports a bare message; it is wrapped here with no hints to fit the error type of
  // casts.
  if (!url.has_value()) return utils::unexpected(HintedString{std::string(url.error()), {}});
  return std::move(url).value();
}

// ---- Destinations and targets -------------------------------------------------------------

Value Destination::into_value() const {
  if (const Url* url = as_url()) return Value::from_str(url->text());
  if (const PagedPosition* position = as_position()) return position_value(*position);
  // With URL and position ruled out, the location is what is left, which is why it is dereferenced
  // without a check.
  return location_value(*as_location());
}

std::string Destination::debug() const {
  if (const Url* url = as_url()) return "Url(" + library::debug(Value::from_str(url->text())) + ")";
  if (const PagedPosition* position = as_position()) {
    return "Position(" + std::to_string(position->page) + ", " + library::debug(position->point.x) +
           ", " + library::debug(position->point.y) + ")";
  }
  return as_location()->debug();
}

void hash_into(utils::StableHasher& hasher, const Destination& destination) {
  // The index goes in first, so that two alternatives whose contents feed the hasher the same
  // bytes still hash differently.
  hasher.write_usize(destination.value_.index());
  std::visit([&](const auto& held) { hash_into(hasher, held); }, destination.value_);
}

Value LinkTarget::into_value() const {
  if (const Label* label = as_label()) return Value::from_label(*label);
  // A target that is no label holds a destination, so the pointer is not tested.
  return as_destination()->into_value();
}

std::string LinkTarget::debug() const {
  if (const Label* label = as_label()) return "Label(" + repr(*label) + ")";
  return "Dest(" + as_destination()->debug() + ")";
}

void hash_into(utils::StableHasher& hasher, const LinkTarget& target) {
  hasher.write_usize(target.value_.index());
  std::visit([&](const auto& held) { hash_into(hasher, held); }, target.value_);
}

CastInfo FromValue<Destination>::info() {
  return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Dict) + FromValue<Location>::info();
}

// Has to accept the same kinds as `cast`, but it looks at the kind alone for strings and
// dictionaries. An empty string is therefore castable and still fails in `cast`, when the URL is
// built.
bool FromValue<Destination>::castable(const Value& value) {
  return value.is(Kind::Str) || value.is(Kind::Symbol) || value.is(Kind::Dict) ||
         location_from_value(value).has_value();
}

utils::Expected<Destination, HintedString> FromValue<Destination>::cast(const Value& value) {
  if (value.is(Kind::Str) || value.is(Kind::Symbol)) {
    SELVO_TRY(auto url, FromValue<Url>::cast(value));
    return Destination(std::move(url));
  }
  if (value.is(Kind::Dict)) {
    // A dictionary can only mean a position here; if it does not convert, that error is returned
    // and no other reading is tried.
    SELVO_TRY(auto position, position_from_value(value));
    return Destination(position);
  }
  if (std::optional<Location> location = location_from_value(value)) return Destination(*location);
  return utils::unexpected(info().error(value));
}

CastInfo FromValue<LinkTarget>::info() {
  return FromValue<Destination>::info() + CastInfo::of(Kind::Label);
}

bool FromValue<LinkTarget>::castable(const Value& value) {
  return FromValue<Destination>::castable(value) || value.is(Kind::Label);
}

utils::Expected<LinkTarget, HintedString> FromValue<LinkTarget>::cast(const Value& value) {
  if (value.is(Kind::Label)) return LinkTarget(value.as_label());
  // Tested before the destination cast so that the message comes from this `info`, which lists
  // labels too. The error of the destination cast would leave them out.
  if (!FromValue<Destination>::castable(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto destination, FromValue<Destination>::cast(value));
  return LinkTarget(std::move(destination));
}

// ---- The link element -------------------------------------------------------------------

namespace model {

DiagResult<Content> LinkElem::construct(Engine&, Args& args) {
  SELVO_TRY(LinkTarget dest, args.expect<LinkTarget>("destination"));
  const Destination* destination = dest.as_destination();
  // `url` points into `dest`, so it may be used only until `dest` is moved into the element.
  const Url* url = destination != nullptr ? destination->as_url() : nullptr;
  if (url == nullptr) {
    // A label, position or location has no text of its own to show, so the body is required.
    SELVO_TRY(Content body, args.expect<Content>("body"));
    return Content::pack(LinkElem{std::move(dest), std::move(body)});
  }
  // A URL shows itself when no body is given.
  SELVO_TRY(std::optional<Content> body, args.eat<Content>());
  // Runs before `dest` is moved in the next statement, because `url` still refers to it.
  Content shown = body ? std::move(*body) : body_from_url(*url);
  return Content::pack(LinkElem{std::move(dest), std::move(shown)});
}

}  // namespace model

// ---- Linked content ---------------------------------------------------------------------

Content linked(Content content, Destination destination, std::optional<Str> alt) {
  // Read first, since `content` is moved into the marker on the next line and the marker should
  // carry the same span.
  const Span span = content.span();
  Content marker = Content::pack(model::LinkMarker{std::move(content), std::move(alt)}).spanned(span);
  Styles current;
  // The destination is not a field of the marker: it is set as a style of the link element and
  // wrapped around the marker.
  model::LinkElem::set_internal_2(current, std::move(destination));
  return std::move(marker).styled_with_map(std::move(current));
}

}  // namespace selvo::library
