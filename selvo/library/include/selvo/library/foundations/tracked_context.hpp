#pragma once
// The tracked form of a context: its three questions asked through a view
// that, inside a memoised call, records each question with the hash of its
// answer, so that a cached result is reused only for a context that answers
// alike.

#include "selvo/library/foundations/context.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {

// The answers' hashes, as recorded: an error by its message and hints; a
// location by its 128 bits; a chain link by link from the newest outward,
// each link as its length and its entries' hashes; introspection as empty.
struct ContextAnswerHash {
  utils::Hash128 operator()(const utils::Expected<Location, HintedString>& answer) const;
  utils::Hash128 operator()(const utils::Expected<const StyleChain*, HintedString>& answer) const;
  utils::Hash128 operator()(const utils::Expected<void, HintedString>& answer) const;
};

}  // namespace selvo::library

namespace selvo::utils {

template <>
class Tracked<library::Context> final : public TrackedBase<library::Context> {
 public:
  using TrackedBase::TrackedBase;
  using Context = library::Context;
  using Query = library::ContextQuery;

  Expected<library::Location, library::HintedString> location() const {
    return call(call_id(static_cast<std::uint64_t>(Query::Location)),
                [](const Context& context) { return context.location_or_error(); },
                library::ContextAnswerHash{});
  }
  Expected<const library::StyleChain*, library::HintedString> styles() const {
    return call(call_id(static_cast<std::uint64_t>(Query::Styles)),
                [](const Context& context) { return context.styles_or_error(); },
                library::ContextAnswerHash{});
  }
  Expected<void, library::HintedString> introspect() const {
    return call(call_id(static_cast<std::uint64_t>(Query::Introspect)),
                [](const Context& context) { return context.introspect(); },
                library::ContextAnswerHash{});
  }
};

}  // namespace selvo::utils

namespace selvo::library {
using TrackedContext = utils::Tracked<Context>;
}  // namespace selvo::library
