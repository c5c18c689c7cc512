/*
 * Computes the values that a state takes as its updates are applied in turn, and words the warning
 * for values that do not settle. sequence replays the updates through compute_sequence and
 * memoises the list; at picks an entry by counting the updates before a location, and final_ takes
 * the last one. These counts and lists fit together only because both use the selector from
 * updates, which finds update elements by the state's key.
 */
#include "selvo/library/introspection/state.hpp"

#include "selvo/library/elements/introspection/state_update_elem.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

std::string StateChange::debug() const {
  if (const Value* value = std::get_if<Value>(&value_)) return "Set(" + library::debug(*value) + ")";
  return "Func(" + std::get<Func>(value_).repr() + ")";
}

bool operator==(const StateChange& a, const StateChange& b) { return a.value_ == b.value_; }

void hash_into(utils::StableHasher& hasher, const StateChange& change) {
  // The index keeps a plain value apart from a function.
  hasher.write_usize(change.value_.index());
  if (const Value* value = std::get_if<Value>(&change.value_)) {
    hash_into(hasher, *value);
  } else {
    const Func& func = std::get<Func>(change.value_);
    hash_into(hasher, func);
    // The span is added so that the hash also reflects where the function stands in the source.
    hash_into(hasher, func.span());
  }
}

std::string State::repr() const {
  return "state(" + string_literal(key_.view()) + ", " + library::repr(init_) + ")";
}

std::string debug_field(const State& state) { return state.repr(); }

Content State::update(StateChange change, Span span) const {
  return Content::pack(introspection::StateUpdateElem{key_, std::move(change)}).spanned(span);
}

Selector State::updates() const {
  // Field 0 is the key that update stores first in the element. The initial value plays no part,
  // so two states with one key see the same updates.
  return Selector::elem(introspection::StateUpdateElem::elem(),
                        std::vector<FieldFilter>{FieldFilter{0, Value::from_str(key_)}});
}

namespace {

DiagResult<SharedVec<Value>> compute_sequence(const State& state, Engine& engine) {
  Value current = state.init();
  // The list starts with the initial value, so it is never empty. Starting at 1, an update that
  // sets 5 and one that doubles give 1, 5, 10.
  std::vector<Value> values{current};
  ContentList updates = tracked::query(engine.introspector, state.updates());
  for (const Content& element : updates) {
    const auto* update = element.to_packed<introspection::StateUpdateElem>();
    if (update == nullptr) continue;
    if (const Value* set = std::get_if<Value>(&(*update)->update.variant())) {
      current = *set;
    } else {
      const Func& func = std::get<Func>((*update)->update.variant());
      // The function receives the current value as its only argument and an empty context. If it
      // fails, the whole sequence fails, including the values before it.
      SELVO_TRY(Value result, func.call(engine, Context{}, std::span<const Value>(&current, 1)));
      current = std::move(result);
    }
    values.push_back(current);
  }
  return SharedVec<Value>(std::move(values));
}

}  // namespace

DiagResult<SharedVec<Value>> State::sequence(Engine& engine) const {
  using Views = utils::MemoCache<DiagResult<SharedVec<Value>>, Tracked<World>, Tracked<Introspector>,
                                 Tracked<TracedSpan>, TrackedMut<Sink>, Tracked<Route>>;
  // Allocated once and never freed, so the cache cannot be destroyed at exit while something still
  // uses it.
  static auto& cache = *new Views;
  const RoutineTable* routines = engine.routines;
  return cache.call(
      utils::memo_key(*this, reinterpret_cast<std::uintptr_t>(routines)),
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route) {
        // Built from the tracked handles that the cache passes in. Using the outer engine here
        // would hide its reads from the cache. The route is extended by one step for the nested
        // work.
        Engine inner{routines, world, introspector, traced, sink, Route::extend(route)};
        return compute_sequence(*this, inner);
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track());
}

DiagResult<Value> State::at(Engine& engine, Location location) const {
  SELVO_TRY(SharedVec<Value> values, sequence(engine));
  // The count serves directly as an index because entry 0 is the initial value: with two updates
  // before the location, entry 2 holds the result of the second.
  std::uint64_t index = tracked::query_count_before(engine.introspector, updates(), location);
  // The count and the list come from the same introspector and selector.
  if (index >= values.size()) utils::fault("state update count beyond its sequence");
  return (values)[index];
}

DiagResult<Value> State::final_(Engine& engine) const {
  SELVO_TRY(SharedVec<Value> values, sequence(engine));
  // The initial value is always present, so back is valid even without updates.
  return values.back();
}

SourceDiagnostic diagnose_state(Span span, const State& state,
                                const Observations<DiagResult<Value>>& observed) {
  SourceDiagnostic warning = SourceDiagnostic::warning(
      span, "value of `state(" + string_literal(state.key().view()) + ")` did not converge");
  std::array<std::string, 6> values;
  // Expects six observations, one for each slot of the array. A failed one is shown as "(errored)"
  // so that the rest keep their places.
  for (std::size_t i = 0; i < 6; ++i) {
    const DiagResult<Value>& output = observed[i].output;
    values[i] = output.has_value() ? "`" + repr(output.value()) + "`" : "(errored)";
  }
  warning.hints.push_back(values_hint("values", values));
  warning.hint("see " + std::string(kStateHelp) + " for help");
  return warning;
}

SourceDiagnostic StateAtIntrospection::diagnose(const Observations<Output>& observed) const {
  return diagnose_state(span, state, observed);
}

SourceDiagnostic StateFinalIntrospection::diagnose(const Observations<Output>& observed) const {
  return diagnose_state(span, state, observed);
}

}  // namespace selvo::library
