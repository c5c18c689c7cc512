#pragma once
// The context of a call: where it happens and the styles in force, for the
// few functions that depend on them. Calls pass it on unchanged. The
// tracked form that memoised functions read it through is in
// tracked_context.hpp.

#include <optional>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {

class StyleChain;

// The failure of a function that needs to know where it runs when the call
// does not know it. The caller attaches it to the call's span.
HintedString context_error();

// The three questions a context answers, in the order of their numbers.
enum class ContextQuery : std::uint8_t { Location = 0, Styles = 1, Introspect = 2 };

struct Context {
  // The location of the element whose show rule or context expression is
  // being evaluated; absent outside of realization.
  std::optional<Location> location;
  // The styles in force there, borrowed from whoever built the context,
  // which outlives it; null when unknown.
  const StyleChain* styles = nullptr;
  // Whether a closure called here goes through the memo though it sees a
  // location or styles, keyed by them too: set by a caller that calls one
  // function with the same arguments more than once (a layout function,
  // called where its block is laid out ahead and again where the block is
  // placed). The calls the closure makes in turn run as usual.
  bool memoise = false;

  utils::Expected<Location, HintedString> location_or_error() const;
  // The style chain (never null), or the context error.
  utils::Expected<const StyleChain*, HintedString> styles_or_error() const;
  // Whether the document may be looked at from here: a location or a style
  // chain is known.
  utils::Expected<void, HintedString> introspect() const;
};

}  // namespace selvo::library
