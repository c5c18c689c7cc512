// Evaluating source files into modules: name, scope, content, syntax
// diagnostics, flow events and memoised reuse.

#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"

namespace selvo::eval::testing {
namespace module_test {

// The path must be one that `VirtualPath` accepts, because the result is unwrapped without a
// check. Equal paths have to give equal ids: the file stem test builds the id twice and compares.
FileId file_at(std::string_view path) {
  return FileId::create(syntax::RootedPath(syntax::VirtualRoot::project(),
                                           syntax::VirtualPath::create(path).value()));
}

// Keeps together what `eval` receives by tracked reference, so it must stay alive for the whole
// evaluation. Set `traced` before calling `run`; afterwards warnings and traced values are read
// from the harness's sink, and errors from the returned result.
struct ModuleRun {
  Harness harness;
  TracedSpan traced;
  Route route;

  DiagResult<Module> run(const syntax::Source& source) {
    return eval(test_library(&harness.routines), Tracked<World>(harness.world),
                Tracked<TracedSpan>(traced), TrackedMut<Sink>(harness.sink), route.track(),
                Tracked<Introspector>(harness.introspector), source);
  }
  // Only for a failed result, since it reads the error side. Streaming it after
  // `ASSERT_TRUE(module.has_value())` keeps to that, because gtest evaluates the streamed part
  // only when the assertion fails. Each message ends in a semicolon, so expected strings do too.
  std::string messages(const DiagResult<Module>& result) const {
    std::string out;
    for (const SourceDiagnostic& diag : result.error()) out += diag.message.str() + ";";
    return out;
  }
  // Warnings travel through the sink and not the result, so they can be read after a success and
  // after a failure alike.
  std::string warnings() const {
    std::string out;
    for (const SourceDiagnostic& diag : harness.sink.warnings()) out += diag.message.str() + ";";
    return out;
  }
};

// The name drops both directories and extension, so `/a/b.svo` becomes `b`.
TEST(Module, NamedAfterTheFileStem) {
  for (auto [path, name] : {std::pair{"/chapter.svo", "chapter"}, std::pair{"/a/b.svo", "b"}}) {
    ModuleRun run;
    DiagResult<Module> module = run.run(syntax::Source::create(file_at(path), "Hi"));
    ASSERT_TRUE(module.has_value()) << path;
    EXPECT_EQ(module->name()->str(), name);
    EXPECT_EQ(module->file(), std::optional<FileId>(file_at(path)));
  }
}

// `y` is bound inside a code block and goes away with it, leaving `x` and `z`, hence a size of 2.
// `z` is computed from `x` as 1 + 1, which shows that later lines see earlier bindings.
TEST(Module, ScopeHoldsOnlyTopLevelBindings) {
  ModuleRun run;
  DiagResult<Module> module = run.run(syntax::Source::create(
      file_at("/scope.svo"), "#let x = 1\n#{ let y = 2 }\n#let z = x + 1"));
  ASSERT_TRUE(module.has_value()) << run.messages(module);
  EXPECT_EQ(module->scope().size(), 2u);
  EXPECT_EQ(module->scope().get("z")->value, Value::from_int(2));
  EXPECT_EQ(module->scope().get("y"), nullptr);
}

TEST(Module, SyntaxWarningsComeFirstAndErrorsFail) {
  ModuleRun run;
  DiagResult<Module> module =
      run.run(syntax::Source::create(file_at("/bad.svo"), "```rust``` #(1 + ) #{ 1 +"));
  ASSERT_FALSE(module.has_value());
  // A lower bound, because two constructs are broken, the sum without a right side and the
  // unclosed block, and the parser may report more than one error for either.
  EXPECT_GE(module.error().size(), 2u);
  // The warning about the raw text must reach the sink even though the evaluation fails.
  EXPECT_EQ(run.warnings(), "empty raw text;");
}

// A flow event that nothing consumed by the end of the file becomes exactly one error. The last
// row has text on both sides of `continue`, so the event is also caught in the middle of markup.
TEST(Module, TopLevelFlowEventsFail) {
  for (auto [text, message] :
       {std::pair{"#return", "cannot return outside of function;"},
        std::pair{"#break", "cannot break outside of loop;"},
        std::pair{"a #continue b", "cannot continue outside of loop;"}}) {
    ModuleRun run;
    DiagResult<Module> module = run.run(syntax::Source::create(file_at("/flow.svo"), text));
    ASSERT_FALSE(module.has_value()) << text;
    EXPECT_EQ(run.messages(module), message);
  }
}

TEST(Module, ReuseReplaysWarnings) {
  const syntax::Source source =
      syntax::Source::create(file_at("/again.svo"), "<lonely> #let is = 1\ntext");
  ModuleRun first;
  ASSERT_TRUE(first.run(source).has_value());
  // The second run has its own sink. If a reused result did not replay its warnings, this sink
  // would stay empty while the first one held two.
  ModuleRun second;
  ASSERT_TRUE(second.run(source).has_value());
  EXPECT_EQ(second.warnings(), first.warnings());
  // Comparing the runs with each other would also pass if both were empty, so the text itself is
  // pinned as well.
  EXPECT_EQ(first.warnings(),
            "label `<lonely>` is not attached to anything;`is` will likely become a keyword in "
            "future versions and will not be allowed as an identifier;");
}

TEST(Module, CyclicEvaluationIsAnInternalFault) {
  ModuleRun run;
  const syntax::Source source = syntax::Source::create(file_at("/cycle.svo"), "x");
  // The route already contains the source's id, as if the file were being evaluated further up.
  // `eval` is then called directly, since `ModuleRun::run` would pass the plain route. The cycle
  // must throw and not come back as a diagnostic.
  Route inner = Route::extend(run.route.track()).with_id(source.id());
  EXPECT_THROW(
      (void)eval(test_library(&run.harness.routines), Tracked<World>(run.harness.world),
                 Tracked<TracedSpan>(run.traced), TrackedMut<Sink>(run.harness.sink), inner.track(),
                 Tracked<Introspector>(run.harness.introspector), source),
      utils::InternalError);
}

TEST(Deduplicate, KeepsTheFirstOfEachLocationAndMessage) {
  const Span a = Span::from_number(test_file(), 10).value();
  const Span b = Span::from_number(test_file(), 11).value();
  SourceDiagnostic first = SourceDiagnostic::error(a, "x");
  // Same location and message as `first`, but another severity and an extra hint. It is still
  // dropped, so neither of those is part of the key.
  SourceDiagnostic repeat = SourceDiagnostic::warning(a, "x");
  repeat.hint("different");
  DiagList list{first, SourceDiagnostic::error(b, "x"), repeat, SourceDiagnostic::error(a, "y")};
  DiagList kept = deduplicate(list);
  // Four entries go in, (a, x), (b, x), (a, x) and (a, y). The third repeats the first, and the
  // remaining three keep their order.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0], first);
  EXPECT_EQ(kept[1].location.span, b);
  EXPECT_EQ(kept[2].message.str(), "y");
  EXPECT_EQ(deduplicate(DiagList{}).size(), 0u);
}

}  // namespace module_test
}  // namespace selvo::eval::testing

namespace selvo::eval::testing {
namespace module_test {

TEST(MainFile, InvalidUtf8HintsAboutTheExtension) {
  struct Row {
    std::string_view path;
    bool svo_exists;
    std::string_view hints;
  };
  // The hint about `.svo` needs two things: another extension on the main file and an existing
  // sibling with the same stem. `/main.svo` gets no hint although the file exists, and `.SVO`
  // counts as a different extension, so the comparison is case-sensitive.
  for (const Row& row : {
           Row{"/notes.txt", true,
               "a file with the `.txt` extension is not usually a Selvo file|check if you meant "
               "to use the `.svo` extension instead|"},
           Row{"/notes.txt", false, "a file with the `.txt` extension is not usually a Selvo file|"},
           Row{"/README", true,
               "a file without an extension is not usually a Selvo file|check if you meant to use "
               "the `.svo` extension instead|"},
           Row{"/main.svo", true, ""},
           Row{"/main.SVO", false, "a file with the `.SVO` extension is not usually a Selvo file|"},
       }) {
    const FileId main = file_at(row.path);
    library::testing::FakeWorld world(main);
    if (row.svo_exists) {
      // Swaps or adds the extension: `/notes.txt` leads to `/notes.svo` and `/README` to
      // `/README.svo`.
      const FileId svo = FileId::create(syntax::RootedPath(
          syntax::VirtualRoot::project(), main.get().vpath().with_extension("svo")));
      world.set_source(svo, syntax::Source::create(svo, "x"));
    }
    DiagList diags = hint_invalid_main_file(Tracked<World>(world), FileError::InvalidUtf8{}, main);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0].message.str(), "file is not valid UTF-8");
    std::string hints;
    // Every hint is followed by a bar, so the expected strings show both the number of hints and
    // their order.
    for (const library::Hint& hint : diags[0].hints) hints += hint.text.str() + "|";
    EXPECT_EQ(hints, row.hints) << row.path;
  }
}

TEST(MainFile, OtherErrorsHaveNoHints) {
  // The `.txt` extension would earn a hint for invalid UTF-8, so the empty list shows that the
  // kind of error decides.
  const FileId main = file_at("/gone.txt");
  library::testing::FakeWorld world(main);
  DiagList diags = hint_invalid_main_file(Tracked<World>(world), FileError::AccessDenied{}, main);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_TRUE(diags[0].hints.empty());
}

}  // namespace module_test
}  // namespace selvo::eval::testing

namespace selvo::eval::testing {
namespace module_test {

// Searches depth first, testing a node before its children, so the result is the earliest match in
// the text. It is null when nothing matches, and it points into the tree, so the source must stay
// alive.
const syntax::SyntaxNode* first_of_kind(const syntax::SyntaxNode& node, syntax::SyntaxKind kind) {
  if (node.kind() == kind) return &node;
  for (const syntax::SyntaxNode& child : node.children()) {
    if (const syntax::SyntaxNode* found = first_of_kind(child, kind)) return found;
  }
  return nullptr;
}

TEST(Tracing, TracedBindingIsObserved) {
  const syntax::Source source = syntax::Source::create(file_at("/traced.svo"), "#let x = 1 + 1");
  ModuleRun run;
  // The first identifier is the `x` being bound. Tracing its span should record the bound value, 1
  // + 1 = 2, exactly once.
  run.traced = TracedSpan(first_of_kind(source.root(), syntax::SyntaxKind::Ident)->span());
  DiagResult<Module> module = run.run(source);
  ASSERT_TRUE(module.has_value()) << run.messages(module);
  ASSERT_EQ(run.harness.sink.values().size(), 1u);
  EXPECT_EQ(*run.harness.sink.values()[0].value, Value::from_int(2));
}

TEST(Tracing, SyntaxErrorsFailEvenWithATracedSpan) {
  const syntax::Source source = syntax::Source::create(file_at("/broken.svo"), "#let x = 1\n#(");
  ModuleRun run;
  run.traced = TracedSpan(first_of_kind(source.root(), syntax::SyntaxKind::Ident)->span());
  DiagResult<Module> module = run.run(source);
  ASSERT_FALSE(module.has_value());
  // The `let` line is valid and traced, yet no value arrives: the unclosed parenthesis on the next
  // line fails the file before its bindings are observed.
  EXPECT_EQ(run.harness.sink.values().size(), 0u);
}

TEST(Tracing, TracedSpanElsewhereTracesNothing) {
  const syntax::Source other = syntax::Source::create(file_at("/other.svo"), "#let y = 3");
  const syntax::Source source = syntax::Source::create(file_at("/here.svo"), "#let x = 1");
  ModuleRun run;
  // Both texts have the same shape, so the identifiers sit at the same place in their trees and
  // the file is what tells the spans apart.
  run.traced = TracedSpan(first_of_kind(other.root(), syntax::SyntaxKind::Ident)->span());
  ASSERT_TRUE(run.run(source).has_value());
  EXPECT_EQ(run.harness.sink.values().size(), 0u);
}

}  // namespace module_test
}  // namespace selvo::eval::testing
