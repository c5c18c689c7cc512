#pragma once
// Evaluates texts the way the library's `eval` does, with the standard
// library, and describes the outcome with the source text of every span.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "fake_world.hpp"
#include "selvo/eval/eval.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/library.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::eval::testing {

using namespace library;  // NOLINT: test brevity

inline FileId test_file() {
  static const FileId id = FileId::create(syntax::RootedPath(
      syntax::VirtualRoot::project(), syntax::VirtualPath::create("/test.svo").value()));
  return id;
}

// The standard library of the tests: the real one, with a module `m` of a
// few members (one of them deprecated) added to its global scope.
inline std::shared_ptr<const utils::LazyHash<Library>> test_std_library() {
  static const std::shared_ptr<const utils::LazyHash<Library>> library = [] {
    Library built = LibraryBuilder{}.build();
    Scope globals = built.global.scope();
    Scope members;
    members.bind_native_func(kTypeConstruct);
    members.define(Str("answer"), Value::from_int(42));
    Binding& old = members.define(Str("old"), Value::from_int(1));
    old.deprecation = std::make_shared<const Deprecation>(
        Deprecation{SharedString("`old` is deprecated"), SharedString("0.99")});
    globals.bind_module(Str("m"), Module::named(SharedString("m"), std::move(members)));
    built.global = Module::named(SharedString("global"), std::move(globals));
    built.std_binding = Binding::detached(Value::from_module(built.global));
    return std::make_shared<const utils::LazyHash<Library>>(std::move(built));
  }();
  return library;
}

inline StdLib test_library(const RoutineTable* routines) {
  return StdLib::of(*test_std_library(), routines);
}

// One row of a table test: a text and what evaluating it gives.
struct Case {
  std::string_view text;
  std::string_view outcome;
};

inline std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.text; }

struct Harness {
  // The library's `eval` finds the standard library through the world.
  Harness() { world.set_library(test_std_library()); }

  RoutineTable routines = evaluator_routines();
  library::testing::FakeWorld world{test_file()};
  EmptyIntrospector introspector;
  Sink sink;
  Route route;
  Context context;

  // Evaluates with every node spanned at its own bytes of `text`.
  DiagResult<Value> run(std::string_view text, EvalMode mode = EvalMode::Code, Scope scope = {}) {
    last_text = std::string(text);
    SpanMapping mapping{test_file(), syntax::SpanMapper{text.size(), {{0, 0}}}, Span::detached()};
    return eval_string(test_library(&routines), Tracked<World>(world), TrackedMut<Sink>(sink),
                       route.track(),
                       Tracked<Introspector>(introspector), context, text, TextSpans(mapping), mode,
                       std::move(scope));
  }

  // The source text a location covers, in backquotes.
  std::string at(const DiagnosticSpan& location) const {
    std::optional<ByteRange> range = location.span.range();
    if (!range || range->end > last_text.size()) return "?";
    if (std::optional<ByteRange> sub = syntax::unpack_range(location.range)) {
      range = ByteRange{range->start + sub->start, range->start + sub->end};
    }
    return "`" + last_text.substr(range->start, range->end - range->start) + "`";
  }

  // "message @ `text` | hint | hint", diagnostics joined by " ;; ".
  std::string describe(const std::vector<SourceDiagnostic>& diags) const {
    std::string out;
    for (const SourceDiagnostic& diag : diags) {
      if (!out.empty()) out += " ;; ";
      out += diag.message.str() + " @ " + at(diag.location);
      for (const library::Hint& hint : diag.hints) out += " | " + hint.text.str();
    }
    return out;
  }
  std::string describe(const DiagList& diags) const {
    return describe(std::vector<SourceDiagnostic>(diags.begin(), diags.end()));
  }

  // The value's representation, or the errors.
  std::string outcome(const DiagResult<Value>& result) const {
    if (!result) return "error: " + describe(result.error());
    return repr(*result);
  }

  std::string warnings() const { return describe(sink.warnings()); }

  std::string last_text;
};

}  // namespace selvo::eval::testing
