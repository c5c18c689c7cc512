#pragma once
// The document-facing questions apart from counters and states: all
// elements matching a selector, the location of the one element a selector
// matches, the location of the current context, and where a location lies.
// Every answer but `here` (and `locate` given a location) is a recorded
// introspection.

#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/introspector.hpp"

namespace selvo::library {

// The location of the call's context, or the context error at the span.
DiagResult<Location> context_location(const Context& context, Span span);

// The location of the one element the selector matches: a location
// selector is its own answer (no context needed); any other needs a context
// and asks the introspector's unique query, recorded.
DiagResult<Location> resolve_unique(Engine& engine, const Context& context,
                                    const Selector& selector, Span span);

// `query`: the matching elements as content values, in document order.
DiagResult<Value> query(Engine& engine, const Context& context, const Selector& target, Span span);
// `locate`: the location of the one matching element.
DiagResult<Value> locate(Engine& engine, const Context& context, const Selector& selector,
                         Span span);
// `here`: the location of the context.
DiagResult<Value> here(const Context& context, Span span);

// The methods of location values; they need no context. An unknown location
// is on page 1 at the origin.
Value location_page(Engine& engine, Location location, Span span);
Value location_position(Engine& engine, Location location, Span span);
Value location_page_numbering(Engine& engine, Location location, Span span);

// `metadata`: content holding the value, found again by queries.
Content metadata(Value value, Span span);

// A position as a dictionary with the keys "page", "x" and "y", and back.
Value position_value(const PagedPosition& position);
utils::Expected<PagedPosition, HintedString> position_from_value(const Value& value);

}  // namespace selvo::library
