#pragma once
// How links find what they point to: labels resolved before layout, the
// destination described in words, the links between the documents of a
// bundle, and the recorded question of a destination's anchor.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/model/link.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {

struct Engine;
class StyleChain;

// Before layout: a destination as it is, a label as the location of the one
// element carrying it (a recorded question; its failure at `span`).
DiagResult<Destination> resolve_link_target(const LinkTarget& target, Engine& engine, Span span);

// The destination in words, for readers that cannot follow the link: a
// contact URL as its localized scheme term and the rest, other URLs as
// they are, a position as "page" and its number, a location as the
// referable element there ("Section 2.1", or "Section, page 3" when it is
// not numbered) or else the page it lies on.
DiagResult<Str> alt_text(const Destination& destination, Engine& engine, const StyleChain& styles, Span span);

// Where a link between the documents of a bundle leads: an anchor in the
// same document, or an anchor in another document.
class ResolvedLink final {
 public:
  struct Anchor {
    Str anchor;
    friend bool operator==(const Anchor&, const Anchor&) = default;
  };
  struct Relative {
    syntax::VirtualPath from;
    syntax::VirtualPath to;
    Str anchor;
    friend bool operator==(const Relative&, const Relative&) = default;
  };
  using Variant = std::variant<Anchor, Relative>;

  ResolvedLink(Anchor anchor) : value_(std::move(anchor)) {}        // NOLINT: one kind
  ResolvedLink(Relative relative) : value_(std::move(relative)) {}  // NOLINT: the other

  const Variant& variant() const { return value_; }

  // "#anchor", or the path of `to` relative to the folder of `from`,
  // percent-encoded, then "#anchor" unless the anchor is empty;
  // "containing document has invalid path" when `from` has no folder.
  utils::Expected<std::string, std::string_view> into_relative_uri() const;

  friend bool operator==(const ResolvedLink&, const ResolvedLink&) = default;

 private:
  Variant value_;
};

// The anchor that layout assigned to a destination; recorded, so that the
// passes of layout can be checked to agree on it.
struct LinkAnchorIntrospection : LocationQuestion {
  using LocationQuestion::LocationQuestion;
  static constexpr std::string_view kName = "LinkAnchorIntrospection";
  using Output = std::optional<Str>;
  Output introspect(Engine& engine) const;
  SourceDiagnostic diagnose(const Observations<Output>& observed) const;
};

// Before export, for targets with named anchors: the link at `own` to the
// destination at `destination`, through recorded questions.
utils::Expected<ResolvedLink, std::string_view> resolve_link_early(Engine& engine, Location own,
                                                                  Location destination, Span span);

// At export, from what the finished document knows: nothing when the
// destination has no anchor or lies where no relative link can point.
std::optional<ResolvedLink> resolve_link_late(const Introspector& introspector,
                                              const std::optional<syntax::VirtualPath>& current,
                                              Location destination);

}  // namespace selvo::library
