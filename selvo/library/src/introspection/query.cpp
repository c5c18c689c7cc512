/*
 * Answers queries about the laid-out document: which elements a selector finds, where a single one
 * of them is, and which page, position or page numbering belongs to a location. Functions that
 * take a Context ask it for permission, then hand a request object to introspect and wrap the
 * reply as a language value. resolve_unique turns a selector into one location, and locate builds
 * on it. Failures leave as diagnostics tied to the caller's span. position_value and
 * position_from_value convert a page position in both directions and must agree on the same three
 * keys.
 */
#include "selvo/library/introspection/query.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

// The context reports its refusal without a place in the source, so the span is attached here.
DiagResult<Location> context_location(const Context& context, Span span) {
  utils::Expected<Location, HintedString> location = context.location_or_error();
  if (!location) return utils::unexpected(error_at_span(span, location.error()));
  return *location;
}

DiagResult<Location> resolve_unique(Engine& engine, const Context& context,
                                    const Selector& selector, Span span) {
  // A selector that already is a location needs no search. This comes before the context check, so
  // it succeeds even where the context refuses introspection.
  if (std::optional<Location> location = selector.as_location()) return *location;
  if (utils::Expected<void, HintedString> known = context.introspect(); !known) {
    return utils::unexpected(error_at_span(span, known.error()));
  }
  ElementOrError found = introspect(engine, QueryUniqueIntrospection{selector, span});
  if (!found.has_value()) return utils::unexpected(error_at_span(span, found.error()));
  std::optional<Location> location = found->location();
  // A found element is expected to carry its location, so a missing one is a broken internal rule
  // and raises a fault, not a diagnostic for the user.
  if (!location) utils::fault("queried element without a location");
  return *location;
}

namespace {

// Text (and regular-expression) and capability selectors match pieces of
// text and kinds of elements while show rules apply; the laid-out document
// records neither, so a query by them finds nothing.
bool matches_only_in_rules(const Selector& selector) {
  return std::visit(
      [](const auto& node) -> bool {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, Selector::Text> || std::is_same_v<Node, Selector::Can>) {
          return true;
        } else if constexpr (std::is_same_v<Node, Selector::Or> || std::is_same_v<Node, Selector::And>) {
          // One such child marks the whole list, even for an Or whose other children could find
          // elements. The answer is therefore only meaningful once the result is known to be
          // empty.
          return std::any_of(node.children.begin(), node.children.end(), matches_only_in_rules);
        } else if constexpr (std::is_same_v<Node, Selector::Before>) {
          // The bound counts as well as the selector, since either may hold a text or capability
          // node.
          return matches_only_in_rules(node.selector) || matches_only_in_rules(node.end);
        } else if constexpr (std::is_same_v<Node, Selector::After>) {
          return matches_only_in_rules(node.selector) || matches_only_in_rules(node.start);
        } else if constexpr (std::is_same_v<Node, Selector::Within>) {
          return matches_only_in_rules(node.selector) || matches_only_in_rules(node.ancestor);
        } else {
          return false;
        }
      },
      selector.variant());
}

}  // namespace

DiagResult<Value> query(Engine& engine, const Context& context, const Selector& target, Span span) {
  // Only the check matters here: the location is dropped, but a context without one ends the query
  // with an error.
  SELVO_CHECK(context_location(context, span));
  ContentList found = introspect(engine, QueryIntrospection{target, span});
  // Emptiness is tested first because an Or of a text and an element may still find the element,
  // and then there is nothing to warn about. The query itself still succeeds with an empty array.
  if (found.empty() && matches_only_in_rules(target)) {
    engine.sink.warn(
        SourceDiagnostic::warning(span, "this query finds nothing: text, regular expression and "
                                        "`can` selectors are not recorded in the document")
            .with_hint("such selectors work in show rules only"));
  }
  std::vector<Value> items;
  items.reserve(found.size());
  for (const Content& element : found) items.push_back(Value::from_content(element));
  return Value::from_array(Array(std::move(items)));
}

DiagResult<Value> locate(Engine& engine, const Context& context, const Selector& selector,
                         Span span) {
  SELVO_TRY(Location location, resolve_unique(engine, context, selector, span));
  return location_value(location);
}

DiagResult<Value> here(const Context& context, Span span) {
  SELVO_TRY(Location location, context_location(context, span));
  return location_value(location);
}

Value location_page(Engine& engine, Location location, Span span) {
  return field_value(introspect(engine, PageIntrospection{location, span}));
}

Value location_position(Engine& engine, Location location, Span span) {
  return position_value(introspect(engine, PositionIntrospection{location, span}));
}

Value location_page_numbering(Engine& engine, Location location, Span span) {
  // A page without a numbering gives a default Value instead of an error.
  std::optional<Numbering> numbering = introspect(engine, PageNumberingIntrospection{location, span});
  return numbering ? numbering->into_value() : Value();
}

// Native counterpart of MetadataElem::construct, which takes its value from call arguments and
// sets no span itself.
Content metadata(Value value, Span span) {
  return Content::pack(introspection::MetadataElem{std::move(value)}).spanned(span);
}

namespace introspection {

DiagResult<Content> MetadataElem::construct(Engine&, Args& args) {
  SELVO_TRY(auto value, args.expect<Value>("value"));
  return Content::pack(MetadataElem{std::move(value)});
}

}  // namespace introspection

// The coordinates become purely absolute lengths. The key names have to match kKeys in
// position_from_value, or a position would not survive the way there and back.
Value position_value(const PagedPosition& position) {
  Dict dict;
  dict.insert(Str("page"), field_value(position.page));
  dict.insert(Str("x"), Value::from_length(Length::from_abs(position.point.x)));
  dict.insert(Str("y"), Value::from_length(Length::from_abs(position.point.y)));
  return Value::from_dict(std::move(dict));
}

utils::Expected<PagedPosition, HintedString> position_from_value(const Value& value) {
  if (!value.is(Kind::Dict)) return utils::unexpected(CastInfo::of(Kind::Dict).error(value));
  static constexpr std::string_view kKeys[] = {"page", "x", "y"};
  // The lookups work on this local Dict, which finish receives at the end together with the known
  // keys.
  Dict dict = value.as_dict();
  PagedPosition position;
  MessageResult<Value> page = dict::take(dict, "page");
  if (!page) return utils::unexpected(unhinted(page.error().str()));
  SELVO_TRY(auto number, FromValue<std::int64_t>::cast(*page));
  // Pages count from one. The test must precede the cast to unsigned, where -1 would turn into
  // 18446744073709551615.
  if (number <= 0) return utils::unexpected(HintedString{"number must be positive", {}});
  position.page = static_cast<std::uint64_t>(number);
  // Both coordinates share the same steps through a pointer into position. A problem with x is
  // reported before y is looked at.
  for (auto [key, coordinate] : {std::pair{"x", &position.point.x}, std::pair{"y", &position.point.y}}) {
    MessageResult<Value> found = dict::take(dict, key);
    if (!found) return utils::unexpected(unhinted(found.error().str()));
    SELVO_TRY(auto length, FromValue<Length>::cast(*found));
    *coordinate = length.abs;
  }
  MessageResult<void> finished = dict::finish(dict, kKeys);
  if (!finished) return utils::unexpected(unhinted(finished.error().str()));
  return position;
}

}  // namespace selvo::library
