#pragma once
// States: a named value that a document changes at places in its content
// and reads back anywhere. Its value at a place is computed from the
// introspector of the previous layout pass by folding, in document order,
// every update with the state's key over the initial value.

#include <optional>
#include <string>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// The change an update element carries: a new value, or a function from
// the previous value to the new one.
class StateChange final {
 public:
  // In this order (the variant index of hashing): Set, then Func.
  using Variant = std::variant<Value, Func>;

  static StateChange set(Value value) { return StateChange(std::move(value)); }
  static StateChange func(Func func) { return StateChange(std::move(func)); }

  const Variant& variant() const { return value_; }

  // "Set(..)" or "Func(..)".
  std::string debug() const;

  friend bool operator==(const StateChange& a, const StateChange& b);
  // The variant index as a word; then the value, or the function's hash and
  // its span.
  friend void hash_into(utils::StableHasher& hasher, const StateChange& change);

 private:
  explicit StateChange(Variant value) : value_(std::move(value)) {}
  Variant value_;
};

class State final {
 public:
  State(Str key, Value init) : key_(std::move(key)), init_(std::move(init)) {}

  const Str& key() const { return key_; }
  const Value& init() const { return init_; }

  // "state(" key ", " init ")" in their representations.
  std::string repr() const;

  // The content that changes the state where it is placed.
  Content update(StateChange change, Span span) const;

  // The initial value, then the value after each update in document order.
  // Memoised per state over the engine's tracked inputs; an update function
  // that fails makes the whole sequence fail.
  DiagResult<SharedVec<Value>> sequence(Engine& engine) const;
  // The value after the updates up to and including the location (all of
  // them for a location the introspector does not know).
  DiagResult<Value> at(Engine& engine, Location location) const;
  DiagResult<Value> final_(Engine& engine) const;

  // The selector of the state's update elements.
  Selector updates() const;

  friend bool operator==(const State& a, const State& b) {
    return a.key_ == b.key_ && a.init_ == b.init_;
  }
  friend void hash_into(utils::StableHasher& hasher, const State& state) {
    utils::hash_fields(hasher, state.key_, state.init_);
  }

 private:
  Str key_;
  Value init_;
};

std::string debug_field(const State& state);

struct StateAtIntrospection {
  static constexpr std::string_view kName = "StateAtIntrospection";
  using Output = DiagResult<Value>;
  State state;
  Location location;
  Span span;

  auto fields() const { return std::tie(state, location, span); }
  Output introspect(Engine& engine) const { return state.at(engine, location); }
  SourceDiagnostic diagnose(const Observations<Output>& observed) const;
};

struct StateFinalIntrospection {
  static constexpr std::string_view kName = "StateFinalIntrospection";
  using Output = DiagResult<Value>;
  State state;
  Span span;

  auto fields() const { return std::tie(state, span); }
  Output introspect(Engine& engine) const { return state.final_(engine); }
  SourceDiagnostic diagnose(const Observations<Output>& observed) const;
};

// The warnings of unstable states and counters: the values of every pass,
// "(errored)" for a pass whose answer was an error.
SourceDiagnostic diagnose_state(Span span, const State& state,
                                const Observations<DiagResult<Value>>& observed);

}  // namespace selvo::library
