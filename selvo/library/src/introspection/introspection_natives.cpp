// The introspection scope: `here`, `query` and `locate`, the methods of
// `location`, and the types `counter` and `state` (declared in
// tools/natives/introspection.txt).

#include "selvo/library/introspection/natives.hpp"

#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/library/introspection/query.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::library {

// ---- Casts ------------------------------------------------------------------------------

CastInfo FromValue<LocatableSelector>::info() { return locatable_selector_info(); }
utils::Expected<LocatableSelector, HintedString> FromValue<LocatableSelector>::cast(const Value& value) {
  SELVO_TRY(auto selector, locatable_selector(value));
  return LocatableSelector{std::move(selector)};
}

CastInfo FromValue<CounterKey>::info() { return CastInfo::of(Kind::Str) + locatable_selector_info(); }
utils::Expected<CounterKey, HintedString> FromValue<CounterKey>::cast(const Value& value) {
  return CounterKey::cast(value);
}

CastInfo FromValue<Counter>::info() { return CastInfo::type(Type(counter_type())); }
utils::Expected<Counter, HintedString> FromValue<Counter>::cast(const Value& value) {
  if (std::optional<Counter> counter = counter_from_value(value)) return std::move(*counter);
  return utils::unexpected(info().error(value));
}

CastInfo FromValue<CounterUpdate>::info() {
  return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Array) + CastInfo::of(Kind::Func);
}
utils::Expected<CounterUpdate, HintedString> FromValue<CounterUpdate>::cast(const Value& value) {
  return CounterUpdate::cast(value);
}

namespace {

class StateBounds final : public Bounds {
 public:
  explicit StateBounds(State state) : state_(std::move(state)) {}

  const State& state() const { return state_; }

  const TypeRecord& type() const override { return state_type(); }
  std::string repr() const override { return state_.repr(); }
  std::string debug() const override { return "State(" + state_.repr() + ")"; }
  void hash(utils::StableHasher& hasher) const override {
    hash_into(hasher, std::string_view("state"));
    hash_into(hasher, state_);
  }
  bool equals(const Bounds& other) const override {
    const auto* same = dynamic_cast<const StateBounds*>(&other);
    return same != nullptr && same->state_ == state_;
  }
  std::uint32_t nesting_depth() const override { return 1 + state_.init().depth(); }

 private:
  State state_;
};

}  // namespace

const TypeRecord& state_type() {
  static constexpr TypeRecord kState{"state", "state", "State"};
  return kState;
}

Value state_value(const State& state) {
  return Value::from_dynamic(std::make_shared<const StateBounds>(state));
}

CastInfo FromValue<State>::info() { return CastInfo::type(Type(state_type())); }
utils::Expected<State, HintedString> FromValue<State>::cast(const Value& value) {
  if (value.is_dynamic()) {
    if (const auto* held = dynamic_cast<const StateBounds*>(&value.as_dynamic())) return held->state();
  }
  return utils::unexpected(info().error(value));
}

CastInfo FromValue<StateChange>::info() { return CastInfo::any(); }
utils::Expected<StateChange, HintedString> FromValue<StateChange>::cast(const Value& value) {
  if (!FromValue<Func>::castable(value)) return StateChange::set(value);
  SELVO_TRY(auto func, FromValue<Func>::cast(value));
  return StateChange::func(std::move(func));
}

namespace {

CastInfo returns_location() { return CastInfo::type(Type(location_type())); }
CastInfo returns_counter() { return CastInfo::type(Type(counter_type())); }
CastInfo returns_state() { return CastInfo::type(Type(state_type())); }

template <class T>
DiagResult<Value> state_value_of(DiagResult<T> result, Value (*into)(const T&)) {
  if (!result.has_value()) return utils::unexpected(std::move(result).error());
  return into(*result);
}

Value counter_numbers(const CounterState& state) { return state.into_value(); }
Value same(const Value& value) { return value; }

// ---- The functions of the scope --------------------------------------------------------

DiagResult<Value> native_here(const CallSite& call) { return here(call.context, call.span); }

DiagResult<Value> native_query(const CallSite& call, LocatableSelector target) {
  return query(call.engine, call.context, target.selector, call.span);
}

DiagResult<Value> native_locate(const CallSite& call, LocatableSelector selector) {
  return locate(call.engine, call.context, selector.selector, call.span);
}

// ---- location -----------------------------------------------------------------------------

DiagResult<Value> location_page(const CallSite& call, Location self) {
  return library::location_page(call.engine, self, call.span);
}

DiagResult<Value> location_position(const CallSite& call, Location self) {
  return library::location_position(call.engine, self, call.span);
}

DiagResult<Value> location_page_numbering(const CallSite& call, Location self) {
  return library::location_page_numbering(call.engine, self, call.span);
}

// ---- counter ------------------------------------------------------------------------------

DiagResult<Value> counter_construct(const CallSite&, CounterKey key) {
  return field_value(Counter(std::move(key)));
}

DiagResult<Value> counter_read_at(const CallSite& call, const Counter& self, Location location) {
  return state_value_of(introspect(call.engine, CounterAtIntrospection{self.key(), location, call.span}),
                        &counter_numbers);
}

DiagResult<Value> counter_get(const CallSite& call, Counter self) {
  SELVO_TRY(Location location, context_location(call.context, call.span));
  return counter_read_at(call, self, location);
}

DiagResult<Value> counter_at(const CallSite& call, Counter self, LocatableSelector selector) {
  SELVO_TRY(Location location, resolve_unique(call.engine, call.context, selector.selector, call.span));
  return counter_read_at(call, self, location);
}

DiagResult<Value> counter_final(const CallSite& call, Counter self) {
  SELVO_TRY(Location location, context_location(call.context, call.span));
  return state_value_of(
      introspect(call.engine, CounterFinalIntrospection{self.key(), location, call.span}),
      &counter_numbers);
}

DiagResult<Value> counter_display(const CallSite& call, Counter self, Smart<Numbering> numbering,
                                  Smart<LocatableSelector> at, bool both) {
  std::optional<Location> location;
  if (const auto& selector = at.custom()) {
    SELVO_TRY(Location resolved, resolve_unique(call.engine, call.context, selector->selector, call.span));
    location = resolved;
  }
  return self.display(call.engine, call.context, location, numbering, both, call.span);
}

DiagResult<Value> counter_step(const CallSite& call, Counter self, NonZeroU64 level) {
  return Value::from_content(self.step(level.get, call.span));
}

DiagResult<Value> counter_update(const CallSite& call, Counter self, CounterUpdate update) {
  return Value::from_content(self.update(std::move(update), call.span));
}

// ---- state ----------------------------------------------------------------------------------

DiagResult<Value> state_construct(const CallSite&, Str key, Value init) {
  return state_value(State(std::move(key), std::move(init)));
}

DiagResult<Value> state_read_at(const CallSite& call, const State& self, Location location) {
  return state_value_of(introspect(call.engine, StateAtIntrospection{self, location, call.span}), &same);
}

DiagResult<Value> state_get(const CallSite& call, State self) {
  auto timing = utils::TimingScope::create("state.get");
  SELVO_TRY(Location location, context_location(call.context, call.span));
  return state_read_at(call, self, location);
}

DiagResult<Value> state_at(const CallSite& call, State self, LocatableSelector selector) {
  auto timing = utils::TimingScope::create("state.at");
  SELVO_TRY(Location location, resolve_unique(call.engine, call.context, selector.selector, call.span));
  return state_read_at(call, self, location);
}

DiagResult<Value> state_final(const CallSite& call, State self) {
  SELVO_TRY(Location location, context_location(call.context, call.span));
  (void)location;
  return state_value_of(introspect(call.engine, StateFinalIntrospection{self, call.span}), &same);
}

DiagResult<Value> state_update(const CallSite& call, State self, StateChange update) {
  return Value::from_content(self.update(std::move(update), call.span));
}

}  // namespace

#include "introspection_natives.inc"

namespace {

const NativeFuncData* counter_constructor() { return &kCounterConstruct; }
const NativeFuncData* state_constructor() { return &kStateConstruct; }

}  // namespace

constinit const NativeTypeData kLocationType{
    .type = [] { return Type(location_type()); },
    .docs = "Identifies an element in the document.",
    .source_file = "introspection/location_value.cpp",
    .path = "Location",
    .define_scope = &bind_location_natives,
};

constinit const NativeTypeData kCounterType{
    .type = [] { return Type(counter_type()); },
    .docs = "Counts through pages, elements, and more.",
    .source_file = "introspection/counter.cpp",
    .path = "Counter",
    .constructor = &counter_constructor,
    .define_scope = &bind_counter_natives,
};

constinit const NativeTypeData kStateType{
    .type = [] { return Type(state_type()); },
    .docs = "Manages stateful parts of your document.",
    .source_file = "introspection/state.cpp",
    .path = "State",
    .constructor = &state_constructor,
    .define_scope = &bind_state_natives,
};

namespace introspection {

void define(Scope& global) {
  global.set_category(BindingCategory::Introspection);
  global.bind_native_type(Type(location_type()));
  global.bind_native_type(Type(counter_type()));
  global.bind_native_type(Type(state_type()));
  global.define(Str("metadata"), Value::from_func(Func::element(MetadataElem::elem())));
  bind_introspection_natives(global);
  global.set_category(std::nullopt);
}

}  // namespace introspection

}  // namespace selvo::library
