#pragma once
// The introspection scope of the language and the native parts of the types
// `location`, `counter` and `state`.

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/introspection/state.hpp"

namespace selvo::library {

class Scope;

// A selector whose matches can be located: a label, a location, an element
// function of a locatable element, or such a selector; "{} is not
// locatable" for other elements and "text is not locatable" for a regular
// expression.
struct LocatableSelector {
  Selector selector;

  friend bool operator==(const LocatableSelector&, const LocatableSelector&) = default;
  friend void hash_into(utils::StableHasher& hasher, const LocatableSelector& target) {
    hash_into(hasher, target.selector);
  }
};

inline Value field_value(const LocatableSelector& target) { return field_value(target.selector); }

template <>
struct FromValue<LocatableSelector> {
  static CastInfo info();
  // Whether the value names a selector (which may still be refused).
  static bool castable(const Value& value) { return is_selector_like(value); }
  static utils::Expected<LocatableSelector, HintedString> cast(const Value& value);
};
template <>
struct FromValue<CounterKey> {
  static CastInfo info();
  static utils::Expected<CounterKey, HintedString> cast(const Value& value);
};
template <>
struct FromValue<Counter> {
  static CastInfo info();
  static utils::Expected<Counter, HintedString> cast(const Value& value);
};
template <>
struct FromValue<CounterUpdate> {
  static CastInfo info();
  static utils::Expected<CounterUpdate, HintedString> cast(const Value& value);
};
template <>
struct FromValue<State> {
  static CastInfo info();
  static utils::Expected<State, HintedString> cast(const Value& value);
};
template <>
struct FromValue<StateChange> {
  static CastInfo info();
  static utils::Expected<StateChange, HintedString> cast(const Value& value);
};

const TypeRecord& state_type();
Value state_value(const State& state);

extern const NativeTypeData kLocationType;
extern const NativeTypeData kCounterType;
extern const NativeTypeData kStateType;

namespace introspection {
// Binds, under the introspection category: the types location, counter and
// state, the element function metadata, and here, query and locate.
void define(Scope& global);
}  // namespace introspection

}  // namespace selvo::library
