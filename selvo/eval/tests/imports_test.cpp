// Imports and includes against files of a stand-in world.

#include <gtest/gtest.h>

#include <string>

#include "harness.hpp"

namespace selvo::eval::testing {
namespace {

FileId project_file(std::string_view path) {
  return FileId::create(syntax::RootedPath(syntax::VirtualRoot::project(),
                                           syntax::VirtualPath::create(path).value()));
}

struct ImportHarness : Harness {
  ImportHarness() {
    add("/a.svo", "#let x = 1\n#let f(y) = y + x\nA");
    add("/lib/b.svo", "#let b = 2");
    add("/my file.svo", "#let z = 3");
    add("/self.svo", "#import \"self.svo\"");
    add("/ping.svo", "#import \"pong.svo\"");
    add("/pong.svo", "#import \"ping.svo\"");
    add("/err.svo", "#let y = 1 / 0");
  }
  void add(std::string_view path, std::string_view text) {
    world.set_source(project_file(path), syntax::Source::create(project_file(path), std::string(text)));
  }
};

class ImportTest : public ::testing::TestWithParam<Case> {};

TEST_P(ImportTest, GivesItsOutcome) {
  ImportHarness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Imports, ImportTest,
    ::testing::Values(
        Case{R"(import "a.svo"; a.x)", "1"}, Case{R"(import "/lib/b.svo"; b.b)", "2"},
        Case{R"(import "a.svo": x; x)", "1"}, Case{R"(import "a.svo": x as y; y)", "1"},
        Case{R"(import "a.svo": *; f(1))", "2"},
        Case{R"(import "a.svo" as m: x; (m.x, x))", "(1, 1)"},
        Case{R"(import "a.svo": x, nope, f)", "error: unresolved import @ `nope`"},
        Case{R"(import "a.svo": x.y)",
             "error: expected module, function, or type, found integer @ `x`"},
        Case{R"(import "a.svo": f.y)", "error: cannot import from user-defined functions @ `f`"},
        Case{R"(import m: answer, nope, old; answer)", "error: unresolved import @ `nope`"},
        Case{R"(import m: answer; answer)", "42"},
        Case{R"(let p = "a.svo"; import p)",
             "error: dynamic import requires an explicit name @ `p` | you can name the import "
             "with `as`"},
        Case{R"(let p = "a.svo"; import p as q; q.x)", "1"},
        Case{R"(let p = "a.svo"; import p: x; x)", "1"},
        Case{R"(import "my file.svo")",
             "error: module name would not be a valid identifier @ `\"my file.svo\"` | you can "
             "rename the import with `as`"},
        Case{R"(import "my file.svo" as mf; mf.z)", "3"},
        Case{R"(import 5)", "error: expected path, module, function, or type, found integer @ `5`"},
        Case{R"(let f(x) = x; import f)",
             "error: cannot import from user-defined functions @ `f`"},
        Case{R"(import str: *; 1)", "1"},
        Case{R"(include 5)", "error: expected path or module, found integer @ `5`"}));

TEST(Import, BareIdentifierAndSameNameWarn) {
  ImportHarness harness;
  EXPECT_EQ(harness.outcome(harness.run("import m; import m as m; m.answer")), "42");
  EXPECT_EQ(harness.warnings(),
            "this import has no effect @ `m` ;; unnecessary import rename to same name @ `m`");
}

TEST(Import, IncludeYieldsTheContent) {
  ImportHarness harness;
  DiagResult<Value> result = harness.run(R"(include "a.svo")");
  ASSERT_TRUE(result.has_value()) << harness.outcome(result);
  EXPECT_TRUE(result->is_content());
}

TEST(Import, ErrorsInsideTheFileCarryTheImportTrace) {
  ImportHarness harness;
  DiagResult<Value> result = harness.run(R"(import "err.svo")");
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().size(), 1u);
  const SourceDiagnostic& error = result.error()[0];
  EXPECT_EQ(error.message.str(), "cannot divide by zero");
  ASSERT_EQ(error.trace.size(), 1u);
  EXPECT_EQ(error.trace[0].point, TracePoint::import(SharedString("err.svo")));
}

TEST(Import, ASelfImportIsACycle) {
  ImportHarness harness;
  DiagResult<Value> result = harness.run(R"(import "self.svo")");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error()[0].message.str(), "cyclic import");
  EXPECT_EQ(result.error()[0].location.span.id(), std::optional<FileId>(project_file("/self.svo")));
}

TEST(Import, ACycleFailsAtTheImportThatClosesIt) {
  ImportHarness harness;
  DiagResult<Value> result = harness.run(R"(import "ping.svo")");
  ASSERT_FALSE(result.has_value());
  const SourceDiagnostic& error = result.error()[0];
  EXPECT_EQ(error.message.str(), "cyclic import");
  EXPECT_EQ(error.location.span.id(), std::optional<FileId>(project_file("/pong.svo")));
  ASSERT_GE(error.trace.size(), 1u);
  EXPECT_EQ(error.trace[error.trace.size() - 1].point, TracePoint::import(SharedString("ping.svo")));
}

TEST(Import, AChangedFileIsEvaluatedAgain) {
  ImportHarness harness;
  EXPECT_EQ(harness.outcome(harness.run(R"(import "/lib/b.svo"; b.b)")), "2");
  harness.add("/lib/b.svo", "#let b = 7");
  EXPECT_EQ(harness.outcome(harness.run(R"(import "/lib/b.svo"; b.b)")), "7");
}

TEST(Import, PathsAndPackagesThatCannotBeRead) {
  for (std::string_view text : {R"(import "../x.svo")", R"(import "sub\\x.svo")",
                                R"(import "missing.svo")", R"(import "@ns/pkg:1.0.0")"}) {
    ImportHarness harness;
    DiagResult<Value> result = harness.run(text);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().size(), 1u) << text;
    EXPECT_TRUE(result.error()[0].trace.empty()) << text;
  }
}

}  // namespace
}  // namespace selvo::eval::testing
