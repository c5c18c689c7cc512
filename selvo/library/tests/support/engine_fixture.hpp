#pragma once
// An engine for calling functions in tests: a real sink and route, a
// routine table the test fills, a fake world the test may fill, and an
// introspector that knows no elements.

#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/routines.hpp"
#include "fake_world.hpp"

namespace selvo::library::testing {

// The engine over an introspector of the test's own (one that knows a
// finished document), else over one that knows nothing.
template <class I>
struct TestEngineOver {
  RoutineTable routines{};
  FakeWorld world{FileId::from_raw(1).value()};
  I introspector;
  TracedSpan traced;
  Sink sink;
  Engine engine{&routines,
                Tracked<World>(world),
                Tracked<Introspector>(introspector),
                Tracked<TracedSpan>(traced),
                TrackedMut<Sink>(sink),
                Route()};
  Context context;
};
using TestEngine = TestEngineOver<EmptyIntrospector>;

inline Span span(std::uint64_t number) {
  return Span::from_number(FileId::from_raw(1).value(), number).value();
}

inline Value int_value(std::int64_t n) { return Value::from_int(n); }
inline Value str_value(std::string_view text) { return Value::from_str(Str(text)); }

// An argument list written as (name or "", value, value span); each
// argument's own span is its value span plus 1000.
struct ArgSpec {
  std::string_view name;
  Value value;
  std::uint64_t at;
};

// As make_args, with every span in the given file.
inline Args make_args_in(FileId file, std::vector<ArgSpec> specs, std::uint64_t list_span = 3) {
  const auto at = [&](std::uint64_t number) { return Span::from_number(file, number).value(); };
  std::vector<Arg> items;
  for (ArgSpec& spec : specs) {
    std::optional<Str> name;
    if (!spec.name.empty()) name = Str(spec.name);
    items.push_back(Arg{at(spec.at + 1000), std::move(name), {std::move(spec.value), at(spec.at)}});
  }
  return Args(at(list_span), std::move(items));
}

inline Args make_args(std::vector<ArgSpec> specs, std::uint64_t list_span = 3) {
  return make_args_in(FileId::from_raw(1).value(), std::move(specs), list_span);
}

// The diagnostics of a failure, as "message @ span number | hint | hint",
// several joined by " ;; ".
inline std::string describe_diagnostics(const DiagList& diagnostics) {
  std::string out;
  for (const SourceDiagnostic& diag : diagnostics) {
    if (!out.empty()) out += " ;; ";
    out += diag.message.str() + " @ " + std::to_string(diag.location.span.number());
    for (const Hint& hint : diag.hints) out += " | " + hint.text.str();
  }
  return out;
}

// "ok", or the failure as `describe_diagnostics` writes it.
template <class T>
std::string describe(const DiagResult<T>& result) {
  return result.has_value() ? "ok" : describe_diagnostics(result.error());
}

// "repr of the result" or the failure as `describe` writes it.
inline std::string outcome(const DiagResult<Value>& result) {
  if (!result) return describe(result);
  return repr(*result);
}

// Calls a native function through the real call path, in a fresh engine.
inline DiagResult<Value> call_native(const NativeFuncData& data, std::vector<ArgSpec> args) {
  TestEngine t;
  return Func(data).call_impl(t.engine, t.context, make_args(std::move(args)));
}

}  // namespace selvo::library::testing
