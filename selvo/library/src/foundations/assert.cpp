// The functions with which a document checks itself, stops, or evaluates a
// string: `assert` (with `assert.eq` and `assert.ne`), `panic` and `eval`,
// declared in tools/natives/assert.txt.

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

#include "assert_natives.inc"

namespace {

// The failures of assert, its two comparisons and panic all end here, as a list with a single
// error at the call's span.
DiagResult<Value> fail(const CallSite& call, std::string message) {
  return utils::unexpected(DiagList{SourceDiagnostic::error(call.span, std::string_view(message))});
}

// ---- assert ---------------------------------------------------------------------------

DiagResult<Value> assert_condition(const CallSite& call, bool condition, std::optional<Str> message) {
  // A message is looked at only after the condition has failed. With the message "x is zero" the
  // error reads "assertion failed: x is zero".
  if (condition) return Value();
  if (message) return fail(call, "assertion failed: " + message->str());
  return fail(call, "assertion failed");
}

// `assert.eq` when `want_equal`, `assert.ne` otherwise.
DiagResult<Value> compare(const CallSite& call, const Value& left, const Value& right,
                          const std::optional<Str>& message, bool want_equal) {
  // One test serves both functions, since it passes when the equality found is the equality
  // wanted. For assert.ne with 1 and 2, equal gives false, which matches want_equal, so it passes;
  // with 1 and 1 it gives true and the error says "value 1 was equal to 1".
  if (ops::equal(left, right) == want_equal) return Value();
  std::string prefix = want_equal ? "equality assertion failed: " : "inequality assertion failed: ";
  // A custom message replaces the description of the two values, so they are turned into text only
  // when there is none.
  if (message) return fail(call, prefix + message->str());
  return fail(call, prefix + "value " + repr(left) + (want_equal ? " was not equal to " : " was equal to ") +
                        repr(right));
}

DiagResult<Value> assert_eq(const CallSite& call, Value left, Value right, std::optional<Str> message) {
  return compare(call, left, right, message, true);
}

DiagResult<Value> assert_ne(const CallSite& call, Value left, Value right, std::optional<Str> message) {
  return compare(call, left, right, message, false);
}

// ---- panic ----------------------------------------------------------------------------

DiagResult<Value> panic(const CallSite& call, std::vector<Value> values) {
  // There is no successful path. No values give "panicked", while the string a and the number 1
  // give "panicked with: a, 1".
  std::string message = "panicked";
  for (std::size_t i = 0; i < values.size(); ++i) {
    message += i == 0 ? " with: " : ", ";
    // Strings are added as they are, so a message does not appear in its repr form; other kinds go
    // through repr.
    message += values[i].is(Kind::Str) ? values[i].as_str().str() : repr(values[i]);
  }
  return fail(call, std::move(message));
}

// ---- eval -----------------------------------------------------------------------------

DiagResult<Value> eval(const CallSite& call, Spanned<Str> source, EvalMode mode, Dict definitions) {
  // The definitions are the names that the string can use, copied into a fresh scope for this one
  // evaluation.
  Scope scope;
  for (const auto& [name, value] : definitions) {
    Binding binding;
    binding.value = value;
    // A dictionary entry has no span of its own here, so each binding takes that of the source
    // string.
    binding.span = source.span;
    scope.bind(name, std::move(binding));
  }
  Engine& engine = call.engine;
  // Both pointers are followed just below, so they are checked first. A missing routine is an
  // error in how the engine was set up and not in the document, hence a fault and no diagnostic.
  if (engine.routines == nullptr || engine.routines->eval_string == nullptr) {
    utils::fault("eval without a string-evaluation routine");
  }
  // The string sees neither the styles nor the introspection results of
  // the calling document.
  static const Context no_context;
  return engine.routines->eval_string(*engine.routines, engine.world, engine.sink,
                                      engine.route.track(),
                                      utils::Tracked<Introspector>(EmptyIntrospector::get()),
                                      no_context, source.v, source.span, mode, scope);
}

}  // namespace

// ---- The mode of eval -------------------------------------------------------------------

namespace {

struct ModeName {
  std::string_view name;
  std::string_view docs;
  EvalMode mode;
};

// Both info and cast read this table, so a new mode needs only an entry here to be listed and
// accepted. It must keep at least one entry, because info starts from the first.
constexpr ModeName kModes[] = {
    {"markup", "Evaluate as markup, as in a Selvo file.", EvalMode::Markup},
    {"math", "Evaluate as math, as in an equation.", EvalMode::Math},
    {"code", "Evaluate as code, as after a hash.", EvalMode::Code},
};

}  // namespace

CastInfo FromValue<EvalMode>::info() {
  CastInfo info = CastInfo::value(Value::from_str(Str(kModes[0].name)), kModes[0].docs);
  // Starts at 1 because entry 0 already began the sum.
  for (std::size_t i = 1; i < std::size(kModes); ++i) {
    info = std::move(info) + CastInfo::value(Value::from_str(Str(kModes[i].name)), kModes[i].docs);
  }
  return info;
}

// Names must match exactly, so "math" is accepted and "Math" is not. An unknown string and a value
// of another kind end in the same error, built from the list in info.
utils::Expected<EvalMode, HintedString> FromValue<EvalMode>::cast(const Value& value) {
  if (value.is(Kind::Str)) {
    for (const ModeName& mode : kModes) {
      if (value.as_str().view() == mode.name) return mode.mode;
    }
  }
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
