#pragma once
// Evaluates texts the way the library's `eval` does, with a small standard
// library, and describes the outcome with the source text of every span.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "selvo/eval/eval.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/fault.hpp"
#include "support/fake_world.hpp"

namespace selvo::eval::testing {

using namespace library;  // NOLINT: test brevity

inline FileId test_file() {
  static const FileId id = FileId::create(syntax::RootedPath(
      syntax::VirtualRoot::project(), syntax::VirtualPath::create("/test.svo").value()));
  return id;
}

// The global scope of the tests: a few functions, types, elements, a
// module and a deprecated binding.
inline const Scope& test_globals() {
  static const Scope* globals = [] {
    auto* scope = new Scope(Scope::library());
    scope->bind_native_func(kTypeConstruct);
    scope->bind_native_func(kAssert);
    scope->bind_native_func(kPanic);
    scope->bind_native_func(kArgumentsConstruct);
    scope->bind_native_type(Type::of(Kind::Str));
    scope->bind_native_type(Type::of(Kind::Array));
    scope->bind_native_type(Type::of(Kind::Dict));
    scope->bind_native_type(Type::of(Kind::Label));
    scope->bind_native_type(Type::of(Kind::Version));
    scope->define(Str("text"), Value::from_func(Func::element(text::TextElem::elem())));
    scope->define(Str("heading"), Value::from_func(Func::element(model::HeadingElem::elem())));
    Scope members;
    members.bind_native_func(kTypeConstruct);
    members.define(Str("answer"), Value::from_int(42));
    Binding& old = members.define(Str("old"), Value::from_int(1));
    old.deprecation = std::make_shared<const Deprecation>(
        Deprecation{SharedString("`old` is deprecated"), SharedString("0.99")});
    scope->bind_module(Str("m"), Module::named(SharedString("m"), std::move(members)));
    return scope;
  }();
  return *globals;
}

inline StdLib test_library(const RoutineTable* routines) {
  static const Binding std_binding =
      Binding::detached(Value::from_module(Module::named(SharedString("std"), test_globals())));
  return StdLib::make(LibraryScopes{&test_globals(), &test_globals(), &std_binding}, routines);
}

// One row of a table test: a text and what evaluating it gives.
struct Case {
  std::string_view text;
  std::string_view outcome;
};

inline std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.text; }

struct Harness {
  RoutineTable routines = evaluator_routines();
  library::testing::FakeWorld world{test_file()};
  EmptyIntrospector introspector;
  Sink sink;
  Context context;

  // Evaluates with every node spanned at its own bytes of `text`.
  DiagResult<Value> run(std::string_view text, EvalMode mode = EvalMode::Code, Scope scope = {}) {
    last_text = std::string(text);
    SpanMapping mapping{test_file(), syntax::SpanMapper{text.size(), {{0, 0}}}, Span::detached()};
    return eval_string(test_library(&routines), Tracked<World>(world), TrackedMut<Sink>(sink),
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
