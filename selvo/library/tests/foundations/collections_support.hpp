#pragma once
// Calling the methods of strings, arrays and dictionaries as a document
// would, and document functions stood in for by native ones whose behaviour
// each test chooses.

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/foundations/value_bridge.hpp"

namespace selvo::library::testing {

// The function a type binds under `name`.
inline Func method(Type type, std::string_view name) {
  const Binding* binding = type_scope(type).get(name);
  if (binding == nullptr) throw std::runtime_error("no method " + std::string(name));
  return *value_as_func(binding->value);
}

// The result as its representation, or the failure as `describe` writes it.
inline std::string show(const DiagResult<Value>& result) {
  if (!result.has_value()) return describe(result);
  return repr(result.value());
}

// Calls `name` of `type` with `self` (at span 5) and further arguments.
inline DiagResult<Value> call_method(Type type, std::string_view name, Value self,
                                     std::vector<ArgSpec> rest = {}) {
  std::vector<ArgSpec> specs;
  specs.push_back({"", std::move(self), 5});
  for (ArgSpec& spec : rest) specs.push_back(std::move(spec));
  TestEngine test;
  return method(type, name).call_impl(test.engine, test.context, make_args(std::move(specs)));
}

// Calls a function that takes no `self` (a constructor, `range`).
inline DiagResult<Value> call_plain(const Func& func, std::vector<ArgSpec> specs) {
  TestEngine test;
  return func.call_impl(test.engine, test.context, make_args(std::move(specs)));
}

inline Value array_of(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }
inline Value ints(std::initializer_list<std::int64_t> items) {
  std::vector<Value> values;
  for (std::int64_t item : items) values.push_back(Value::from_int(item));
  return array_of(std::move(values));
}
inline Value strs(std::initializer_list<std::string_view> items) {
  std::vector<Value> values;
  for (std::string_view item : items) values.push_back(Value::from_str(Str(item)));
  return array_of(std::move(values));
}

// A document function stood in for by a native one: it takes `arity`
// positional arguments (rejecting more, as a closure would) or all of them
// when arity is negative, counts its calls and answers with `body`.
struct Callback {
  using Body = std::function<DiagResult<Value>(std::vector<Value>)>;
  int arity = -1;
  Body body;
  int calls = 0;
};

namespace detail {
inline std::array<Callback, 4>& callback_slots() {
  static std::array<Callback, 4> slots;
  return slots;
}

template <int I>
DiagResult<Value> callback_trampoline(Engine&, const Context&, Args& args) {
  Callback& callback = callback_slots()[I];
  std::vector<Value> values;
  if (callback.arity < 0) {
    SELVO_TRY(values, args.all<Value>());
  } else {
    for (int i = 0; i < callback.arity; ++i) {
      SELVO_TRY(Value value, args.expect<Value>("value"));
      values.push_back(std::move(value));
    }
  }
  SELVO_CHECK(args.take().finish());
  ++callback.calls;
  return callback.body(std::move(values));
}

template <int I>
constinit const NativeFuncData kCallbackData{.call = &callback_trampoline<I>, .name = "callback"};
}  // namespace detail

// Installs a callback in slot I and returns its function value at `at`.
template <int I = 0>
Func callback(Callback::Body body, int arity = -1, std::uint64_t at = 50) {
  detail::callback_slots()[I] = Callback{arity, std::move(body), 0};
  return Func(detail::kCallbackData<I>, span(at));
}

template <int I = 0>
int callback_calls() {
  return detail::callback_slots()[I].calls;
}

inline Value fv(Func func) { return func_value(std::move(func)); }

}  // namespace selvo::library::testing
