#pragma once
// Where a link points: a destination (a URL, a place on a page, or the
// location of an element) or the label of the one element to point to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// A non-empty text of at most kMaxLength bytes; the scheme is not checked.
class Url final {
 public:
  static constexpr std::size_t kMaxLength = 8000;

  // The text as a URL, or "URL is too long" / "URL must not be empty".
  static utils::Expected<Url, std::string_view> from_str(Str text);

  const Str& text() const { return text_; }

  friend bool operator==(const Url&, const Url&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Url& url) { hash_into(hasher, url.text_); }

 private:
  explicit Url(Str text) : text_(std::move(text)) {}

  Str text_;
};

// The two schemes whose URLs name a contact rather than a page.
enum class UrlContactScheme : std::uint8_t { Mail, Telephone };

struct ContactUrl {
  UrlContactScheme scheme;
  // The URL after the scheme's prefix.
  std::string_view rest;
};

// The contact scheme a URL starts with ("mailto:" for URLs longer than 6
// bytes, then "tel:"), compared byte for byte.
std::optional<ContactUrl> contact_scheme_of(std::string_view url);

// The text content shown for a URL link without a body: the URL without a
// leading contact-scheme prefix.
Content body_from_url(const Url& url);

// A resolved link destination.
class Destination final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<Url, PagedPosition, Location>;

  Destination(Url url) : value_(std::move(url)) {}                      // NOLINT: a URL is one
  Destination(PagedPosition position) : value_(position) {}              // NOLINT: so is a position
  Destination(Location location) : value_(location) {}                  // NOLINT: and a location

  const Variant& variant() const { return value_; }
  const Url* as_url() const { return std::get_if<Url>(&value_); }
  const PagedPosition* as_position() const { return std::get_if<PagedPosition>(&value_); }
  const Location* as_location() const { return std::get_if<Location>(&value_); }

  // The URL as a string, the position as a dictionary of page, x and y, the
  // location as a location value.
  Value into_value() const;
  // "Url(\"...\")", "Position(page, x, y)", "Location(n)".
  std::string debug() const;

  friend bool operator==(const Destination&, const Destination&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Destination& destination);

 private:
  Variant value_;
};

// What the `dest` of a link names.
class LinkTarget final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<Destination, Label>;

  LinkTarget(Destination destination) : value_(std::move(destination)) {}  // NOLINT: one kind
  LinkTarget(Label label) : value_(label) {}                               // NOLINT: the other

  const Variant& variant() const { return value_; }
  const Destination* as_destination() const { return std::get_if<Destination>(&value_); }
  const Label* as_label() const { return std::get_if<Label>(&value_); }

  Value into_value() const;
  std::string debug() const;

  friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
  friend void hash_into(utils::StableHasher& hasher, const LinkTarget& target);

 private:
  Variant value_;
};

// The content as a link to the destination: a link marker around it (with
// its span and the alternative text), styled with the destination as the
// link in force, which layout reads to lay a link area over the frames.
Content linked(Content content, Destination destination, std::optional<Str> alt);

inline Value field_value(const Destination& destination) { return destination.into_value(); }
inline Value field_value(const LinkTarget& target) { return target.into_value(); }

// A string or symbol, then the two length checks.
template <>
struct FromValue<Url> {
  static CastInfo info();
  static utils::Expected<Url, HintedString> cast(const Value& value);
};

// A string or symbol (a URL), a dictionary with page, x and y (a position)
// or a location.
template <>
struct FromValue<Destination> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Destination, HintedString> cast(const Value& value);
};

// A destination, or a label.
template <>
struct FromValue<LinkTarget> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<LinkTarget, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
