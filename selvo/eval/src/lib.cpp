// The entry points: evaluating a source file into a module and a text into
// a value, both memoised; and the clean-up of reported diagnostics.

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rules.hpp"
#include "selvo/eval/eval.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/retained.hpp"
#include "selvo/syntax/parser.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::eval {
namespace {

using library::DiagnosticSpan;
using library::Route;

// The traced record of evaluated strings: nothing is traced inside them.
const TracedSpan& no_trace() {
  // A function-local static gives one shared instance that outlives each call, so the tracked
  // handle built from it in eval_string_body never points at a dead object.
  static const TracedSpan traced;
  return traced;
}

// The context of module evaluation: neither location nor styles.
const library::Context& no_context() {
  static const library::Context context;
  return context;
}

// Any severity other than Error becomes a warning. Each hint keeps a location of its own, which
// may differ from that of the diagnostic it belongs to.
SourceDiagnostic to_source(const syntax::SyntaxDiagnostic& diag) {
  SourceDiagnostic out;
  out.level = diag.severity == syntax::Severity::Error ? library::DiagnosticLevel::Error
                                                       : library::DiagnosticLevel::Warning;
  out.location = DiagnosticSpan{diag.span, diag.range};
  out.message = diag.message;
  for (const syntax::DiagnosticHint& hint : diag.hints) {
    out.hints.push_back(library::Hint{DiagnosticSpan{hint.span, hint.range}, hint.text});
  }
  return out;
}

// Reports the tree's warnings; returns its errors, in tree order.
std::vector<SourceDiagnostic> check_syntax(const syntax::SyntaxNode& root,
                                           TrackedMut<Sink> sink) {
  std::vector<syntax::SyntaxDiagnostic> errors;
  std::vector<syntax::SyntaxDiagnostic> warnings;
  root.diagnostics(errors, warnings);
  // Warnings go to the sink before the caller looks at the errors, so a tree that fails to compile
  // still reports them. Errors are handed back instead, which lets the caller fail with the
  // complete list.
  for (const syntax::SyntaxDiagnostic& warning : warnings) sink.warn(to_source(warning));
  std::vector<SourceDiagnostic> out;
  out.reserve(errors.size());
  for (const syntax::SyntaxDiagnostic& error : errors) out.push_back(to_source(error));
  return out;
}

void hash_spans(utils::StableHasher& hasher, const TextSpans& spans) {
  // The index of the alternative goes in first, so a plain span and a mapping cannot feed the
  // hasher the same sequence of values.
  hasher.write_usize(spans.index());
  if (const Span* span = std::get_if<Span>(&spans)) {
    hash_into(hasher, *span);
    return;
  }
  const SpanMapping& mapping = std::get<SpanMapping>(spans);
  utils::hash_fields(hasher, mapping.id, mapping.error_span);
  // The length belongs in the key because eval_string_body compares the text against it: the same
  // text with the same pairs can fail under one length and pass under another.
  hasher.write_usize(mapping.mapper.len);
  // Writing the count ahead of the pairs marks where the list ends in the hashed stream.
  hasher.write_usize(mapping.mapper.pairs.size());
  for (auto [from, to] : mapping.mapper.pairs) {
    hasher.write_usize(from);
    hasher.write_usize(to);
  }
}

syntax::SyntaxNode parse_in(std::string_view text, EvalMode mode) {
  switch (mode) {
    case EvalMode::Markup: return syntax::parse(text);
    case EvalMode::Math: return syntax::parse_math(text);
    case EvalMode::Code: return syntax::parse_code(text);
  }
  // Reached only for a value outside the three enumerators, which is then parsed as code.
  return syntax::parse_code(text);
}

// Parses the text, gives its nodes spans, stops on syntax errors, and then evaluates in a fresh
// Vm. The scope is taken by value because it is moved onto the Vm's scope stack.
DiagResult<Value> eval_string_body(const StdLib& library, Tracked<World> world,
                                   TrackedMut<Sink> sink, Tracked<Route> route,
                                   Tracked<Introspector> introspector,
                                   const library::Context& context, std::string_view text,
                                   const TextSpans& spans, EvalMode mode, Scope scope) {
  syntax::SyntaxNode root = parse_in(text, mode);
  if (const auto* mapping = std::get_if<SpanMapping>(&spans)) {
    // Text beyond the mapper's length would have no position to map to. With a text of 12 bytes
    // and a mapper length of 10, the call ends here with "text length (12) is greater than mapper
    // length (10)", placed at the mapping's error span.
    if (text.size() > mapping->mapper.len) {
      return utils::unexpected(error_at(
          mapping->error_span, "text length (" + std::to_string(text.size()) +
                                   ") is greater than mapper length (" +
                                   std::to_string(mapping->mapper.len) + ")"));
    }
    utils::MessageResult<void> mapped = root.synthesize_mapped(mapping->id, mapping->mapper);
    if (!mapped) return utils::unexpected(error_at(mapping->error_span, mapped.error()));
  } else if (Span span = std::get<Span>(spans); !span.is_detached()) {
    // Every node gets the same span, so problems inside the string point at the place that
    // supplied it. A detached span skips this step. Either way spans are settled before
    // check_syntax, which copies them into the diagnostics.
    root.synthesize(span);
  }

  std::vector<SourceDiagnostic> errors = check_syntax(root, sink);
  if (!errors.empty()) return utils::unexpected(DiagList(std::move(errors)));

  // The route is extended without a file id, unlike in eval_body: a string is not a source file
  // and adds nothing for the cycle check in eval to find.
  Engine engine{library.routines, world, introspector, Tracked<TracedSpan>(no_trace()), sink,
                Route::extend(route)};
  Scopes scopes(library.scopes);
  scopes.scopes.push_back(std::move(scope));
  Vm vm(std::move(engine), context, std::move(scopes), root.span());
  // Only a pointer is stored, so the library has to outlive this Vm.
  vm.library = &library;

  DiagResult<Value> output;
  switch (mode) {
    case EvalMode::Code: {
      // The conversion is dereferenced unchecked, here and in the markup case. That relies on
      // parse_in having been given the same mode, so that the root is of the matching kind.
      ast::Exprs exprs = ast::Code::from_untyped(root)->exprs();
      CodeCursor cursor{exprs.begin(), exprs.end()};
      output = eval_code(vm, cursor);
      break;
    }
    case EvalMode::Markup: {
      SELVO_TRY(Content content, eval_markup_body(vm, *ast::Markup::from_untyped(root)));
      output = Value::from_content(std::move(content));
      break;
    }
    case EvalMode::Math: {
      SELVO_TRY(Content content, eval_math_body(vm, root));
      output = Value::from_content(std::move(content));
      break;
    }
  }
  // An evaluation error takes precedence over a pending flow event. An event still set after
  // success was consumed by no construct inside the text, so the value is dropped and the event
  // reported as forbidden.
  if (!output) return output;
  if (vm.flow) return utils::unexpected(DiagList{vm.flow->forbidden()});
  return output;
}

// Turns one source into a module: its top-level scope supplies the definitions and its markup the
// content. The caller must have checked the route for this source already, as eval does.
DiagResult<Module> eval_body(const StdLib& library, Tracked<World> world, Tracked<TracedSpan> traced,
                             TrackedMut<Sink> sink, Tracked<Route> route,
                             Tracked<Introspector> introspector, const syntax::Source& source) {
  const syntax::SyntaxNode& root = source.root();
  // Adding the source's id to the route is what lets a nested eval of the same file notice the
  // cycle.
  Engine engine{library.routines, world,  introspector,
                traced,           sink,   Route::extend(route).with_id(source.id())};
  Vm vm(std::move(engine), no_context(), Scopes(library.scopes), root.span());
  vm.library = &library;

  // An erroneous tree is never walked, traced span or not: no tooling here
  // needs values from a tree that cannot be compiled.
  std::vector<SourceDiagnostic> errors = check_syntax(root, sink);
  if (!errors.empty()) return utils::unexpected(DiagList(std::move(errors)));

  // This has to run before the module is built, since evaluating the markup is what fills
  // vm.scopes.top with the file's definitions.
  SELVO_TRY(Content content, eval_markup_body(vm, *ast::Markup::from_untyped(root)));
  if (vm.flow) return utils::unexpected(DiagList{vm.flow->forbidden()});

  std::optional<library::SharedString> name;
  // A path ending in `intro.txt` names the module `intro`. Without a stem the name is set but
  // empty, so it is never absent.
  if (std::optional<std::string_view> stem = source.id().get().vpath().file_stem()) {
    name = library::SharedString(*stem);
  } else {
    name = library::SharedString();
  }
  return Module::from_file(std::move(name), std::move(vm.scopes.top),
                           Value::from_content(std::move(content)), source.id());
}

}  // namespace

// Whether scopes were given is hashed before their content, so no scopes and scopes with a null
// global get different hashes. The result stands for the library in the memo keys below.
StdLib StdLib::make(std::optional<LibraryScopes> scopes, const RoutineTable* routines) {
  utils::StableHasher hasher;
  hasher.write_usize(scopes.has_value());
  if (scopes && scopes->global != nullptr) hash_into(hasher, *scopes->global);
  return StdLib{scopes, routines, hasher.finish128()};
}

StdLib StdLib::of(const utils::LazyHash<library::Library>& library,
                  const RoutineTable* routines) {
  // Takes over the hash the library already carries. The scopes point into the library, so it must
  // stay alive as long as the returned value is used.
  return StdLib{library->scopes(), routines, library.hash()};
}

DiagResult<Value> eval_string(const StdLib& library, Tracked<World> world, TrackedMut<Sink> sink,
                              Tracked<Route> route, Tracked<Introspector> introspector, const library::Context& context,
                              std::string_view text, const TextSpans& spans, EvalMode mode,
                              Scope scope) {
  // The context cannot be hashed while styles are opaque; a context that
  // knows a location or styles is evaluated afresh every time.
  if (context.location || context.styles) {
    return eval_string_body(library, world, sink, route, introspector, context, text, spans,
                            mode, std::move(scope));
  }
  // Allocated once and never freed, so no destructor runs at program exit while other static
  // objects are being torn down.
  static auto& cache = *new utils::MemoCache<DiagResult<Value>, Tracked<World>, TrackedMut<Sink>, Tracked<Route>>(
      &library::retained_bytes);
  utils::StableHasher hasher;
  // The key covers inputs passed by value or content. World, sink and route are left out because
  // the cache receives them as tracked arguments.
  utils::hash_fields(hasher, library.hash, text, static_cast<std::uint8_t>(mode), scope);
  hash_spans(hasher, spans);
  return cache.call(
      hasher.finish128(),
      [&](Tracked<World> world, TrackedMut<Sink> sink, Tracked<Route> route) {
        // The lambda's parameters shadow the outer handles, so evaluation goes through the ones
        // the cache passes in. The scope is copied, not moved, because it is captured by reference
        // and not owned here.
        return eval_string_body(library, world, sink, route, introspector, context, text, spans,
                                mode, scope);
      },
      world, sink, route);
}

DiagResult<Module> eval(const StdLib& library, Tracked<World> world, Tracked<TracedSpan> traced,
                        TrackedMut<Sink> sink, Tracked<Route> route,
                        Tracked<Introspector> introspector, const syntax::Source& source) {
  // Runs on every call, ahead of the cache. If a evaluates b and b evaluates a again, the route
  // already holds a. This is a fault and not a diagnostic, so callers that want a proper error
  // must test for the cycle first.
  if (route.contains(source.id())) {
    utils::fault("Tried to cyclicly evaluate " +
                 library::string_literal(source.id().get().vpath().text()));
  }
  static auto& cache =
      *new utils::MemoCache<DiagResult<Module>, Tracked<World>, Tracked<TracedSpan>, TrackedMut<Sink>, Tracked<Route>>;
  return cache.call(
      utils::memo_key(library.hash, source),
      [&](Tracked<World> world, Tracked<TracedSpan> traced, TrackedMut<Sink> sink,
          Tracked<Route> route) {
        return eval_body(library, world, traced, sink, route, introspector, source);
      },
      world, traced, sink, route);
}

DiagResult<Value> eval_string_routine(const RoutineTable& routines, Tracked<World> world,
                                      TrackedMut<Sink> sink, Tracked<Route> route,
                                      Tracked<Introspector> introspector,
                                      const library::Context& context, std::string_view text,
                                      Span span, EvalMode mode, const Scope& scope) {
  // Held for the call: the scopes of the library point into it.
  const std::shared_ptr<const utils::LazyHash<library::Library>> library = world.library();
  // A world without a library still evaluates, just with no library scopes.
  const StdLib std_lib =
      library ? StdLib::of(*library, &routines) : StdLib::make(std::nullopt, &routines);
  return eval_string(std_lib, world, sink, route, introspector, context, text, TextSpans(span),
                     mode, scope);
}

RoutineTable evaluator_routines() {
  RoutineTable table;
  fill_driver_routines(table);
  // These three are assigned after fill_driver_routines, so they replace whatever it may have put
  // in the same slots.
  table.eval_closure = &call_closure;
  table.eval_closure_with_values = &call_closure_with_values;
  table.eval_string = &eval_string_routine;
  return table;
}

// Keeps the first of several diagnostics with equal span, range and message, in the original
// order. Level and hints are not compared, so a later duplicate loses its hints even if they
// differ.
DiagList deduplicate(DiagList diagnostics) {
  std::unordered_set<utils::Hash128, utils::Hash128Bucket> seen;
  std::vector<SourceDiagnostic> kept;
  kept.reserve(diagnostics.size());
  for (const SourceDiagnostic& diag : diagnostics) {
    utils::StableHasher hasher;
    hasher.write_usize(diag.location.span.raw());
    hasher.write_usize(diag.location.range);
    hasher.write(diag.message.view().data(), diag.message.view().size());
    if (seen.insert(hasher.finish128()).second) kept.push_back(diag);
  }
  // Equal sizes mean nothing was dropped. The loop only copied, so the original list is still
  // intact and can be returned as it is.
  if (kept.size() == diagnostics.size()) return diagnostics;
  return DiagList(std::move(kept));
}

}  // namespace selvo::eval
