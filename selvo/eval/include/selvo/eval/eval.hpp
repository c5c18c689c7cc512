#pragma once
// The entry points of the evaluator: a source file into a module, a text
// given at run time into a value, and the routines through which the
// standard library reaches them.

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/library.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/syntax/node.hpp"
#include "selvo/syntax/source.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::eval {

using library::DiagList;
using library::DiagResult;
using library::EvalMode;
using library::FileId;
using library::Introspector;
using library::LibraryScopes;
using library::Module;
using library::RoutineTable;
using library::Scope;
using library::Sink;
using library::Span;
using library::TracedSpan;
using library::Value;
using library::World;
using utils::Tracked;
using utils::TrackedMut;

// The standard library as the evaluator sees it: the scopes that names fall
// back to, the routines handed to every engine, and the hash under which
// memoised results are keyed.
struct StdLib {
  std::optional<LibraryScopes> scopes;
  const RoutineTable* routines = nullptr;
  utils::Hash128 hash = 0;

  // Hashes the global scope once.
  static StdLib make(std::optional<LibraryScopes> scopes, const RoutineTable* routines);
  // The scopes of an assembled library, keyed by its cached hash; `library`
  // must outlive what is evaluated with it.
  static StdLib of(const utils::LazyHash<library::Library>& library, const RoutineTable* routines);
};

// Gives the nodes of an evaluated text the spans of the file it was cut
// from: a node gets the range its bytes map to.
struct SpanMapping {
  FileId id;
  syntax::SpanMapper mapper;
  // Where a mapper shorter than the text is reported.
  Span error_span;
};

// How the nodes of an evaluated text get their spans: one span for all of
// them (a detached span keeps the parser's), or a mapping.
using TextSpans = std::variant<Span, SpanMapping>;

// Evaluates a text as markup, math or code against `scope`, which is the
// only scope between the text's own bindings and the standard library, one
// level below `route`. Warnings go into `sink`. Memoised.
DiagResult<Value> eval_string(const StdLib& library, Tracked<World> world, TrackedMut<Sink> sink,
                              Tracked<library::Route> route,
                              Tracked<Introspector> introspector, const library::Context& context,
                              std::string_view text, const TextSpans& spans, EvalMode mode,
                              Scope scope);

// Evaluates a source file into a module: its top-level bindings and its
// content. `route` is the chain that led here; the file must not lie on
// it. `introspector` must know nothing: modules are evaluated before any
// layout. Memoised.
DiagResult<Module> eval(const StdLib& library, Tracked<World> world, Tracked<TracedSpan> traced,
                        TrackedMut<Sink> sink, Tracked<library::Route> route,
                        Tracked<Introspector> introspector, const syntax::Source& source);

// The string-evaluation slot of the routine table: every node of the text
// takes `span`, and names fall back to the world's standard library (to
// nothing when the world has none).
DiagResult<Value> eval_string_routine(const RoutineTable& routines, Tracked<World> world,
                                      TrackedMut<Sink> sink, Tracked<library::Route> route,
                                      Tracked<Introspector> introspector,
                                      const library::Context& context, std::string_view text,
                                      Span span, EvalMode mode, const Scope& scope);

// A routine table with the slots this evaluator and the compile driver
// serve: the show-rule map, string evaluation, closure calls and the stubs
// of the HTML target.
RoutineTable evaluator_routines();

// The show-rule map of the routine table: the library's own rules, then
// those of paged layout and of the HTML target.
library::NativeRuleMap library_rules();

// The error for a main file that cannot be read; for one that is not valid
// UTF-8, hints about its extension.
DiagList hint_invalid_main_file(Tracked<World> world, const library::FileError& error, FileId main);

// Removes diagnostics whose location and message repeat an earlier one.
DiagList deduplicate(DiagList diagnostics);

}  // namespace selvo::eval
