#pragma once
// The evaluation machine: the engine, the context, the scopes in force, the
// pending control-flow event and the span whose values are traced. One
// machine serves one evaluated file or string (and one closure call).

#include <optional>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/syntax/ast.hpp"

namespace selvo::eval {

struct StdLib;

using library::Binding;
using library::Content;
using library::Context;
using library::DiagList;
using library::DiagResult;
using library::Engine;
using library::HintedString;
using library::Scope;
using library::Scopes;
using library::SourceDiagnostic;
using library::Value;
using syntax::Span;
namespace ast = syntax::ast;

// A `break`, `continue` or `return` on its way to the construct that takes
// it. Events travel beside the evaluation, never as values or errors.
struct FlowEvent {
  enum class Kind : std::uint8_t { Break, Continue, Return };

  Kind kind = Kind::Break;
  Span span;
  // The returned value; only a `return` with an expression has one.
  std::optional<Value> value;
  // Set once the event has passed an `if` or a loop.
  bool conditional = false;

  // The error for an event that reached a place where it is not allowed.
  SourceDiagnostic forbidden() const;
};

class Vm final {
 public:
  // `target` is the span of the tree about to be evaluated; when it lies in
  // a file, the engine's traced span in that file becomes `inspected`.
  Vm(Engine engine, const Context& context, Scopes scopes, Span target);
  // With a `caller` whose engine records its reads where this one's does
  // (a call that runs in its caller's record): when both lie in the same
  // file, the caller's inspected span is taken rather than read again.
  Vm(Engine engine, const Context& context, Scopes scopes, Span target, const Vm* caller);
  // A call's machine: no scopes of its own yet, `captured` below them.
  // Builds the scopes in place rather than moving them in.
  Vm(Engine&& engine, const Context& context, const library::Scope& captured, Span target,
     const Vm* caller);
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  Engine engine;
  const Context* context;
  std::optional<FlowEvent> flow;
  Scopes scopes;
  std::optional<Span> inspected;
  // The file of the tree being evaluated, whose traced span `inspected` is.
  std::optional<library::FileId> file;
  // The standard library that imported files are evaluated against; set by
  // the entry points and carried into closures. Null where nothing can be
  // imported.
  const StdLib* library = nullptr;
  // The arrays and dictionaries that the last place (`access`) went
  // through, outermost first: a write into the place makes them deeper.
  std::vector<Value*> place_path;
  // The span of the join `x + e` in an assignment `x = x + e` being
  // evaluated: once both sides are known, `x` lets go of its value.
  std::optional<Span> self_join;
  // Whether the engine's route was found within the call depth limit. The
  // route never changes and the test reads the same inputs each time, so
  // one success serves every call the machine makes.
  bool within_call_depth = false;

  // Binds a new variable in the innermost scope.
  void bind(ast::Ident ident, Binding&& binding);
  // What binding `ident` to `value` entails beside the binding itself: the
  // trace at the inspected span and the warning for a reserved name.
  void note_bound(ast::Ident ident, const Value& value);
  // Records a value produced at the inspected span.
  void trace(const Value& value);
  // Reports a warning through the engine's sink.
  void warn(SourceDiagnostic warning);

 private:
  // Finds `inspected` in `file`, from the `caller` when it can.
  void find_inspected(const Vm* caller);
};

// Adds the hint to reach a shadowed library name when `callee` is a plain
// identifier that a local binding takes from the standard library.
HintedString hint_if_shadowed_std(const Vm& vm, ast::Expr callee, HintedString message);

}  // namespace selvo::eval
