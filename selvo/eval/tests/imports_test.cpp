// Imports and includes against files of a stand-in world.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>

#include "harness.hpp"

namespace selvo::eval::testing {
namespace imports_test {

// Evaluates import and include statements against sources placed in a fake world, and compares the
// resulting representation, error, trace or warnings with what is expected. ImportHarness stores
// the project files before a test runs a text, and PackageHarness adds a package's manifest and
// entrypoint to them. The file id helpers serve both sides: they key the stored files and name the
// files that error spans are checked against. Each case builds its own harness, so a file replaced
// in one world does not show up in another.
FileId project_file(std::string_view path) {
  return FileId::create(syntax::RootedPath(syntax::VirtualRoot::project(),
                                           syntax::VirtualPath::create(path).value()));
}

struct ImportHarness : Harness {
  ImportHarness() {
    // `f` captures `x`, so `f(1)` after a wildcard import gives 1 + 1 = 2. The trailing `A` is
    // markup for an include to yield.
    add("/a.svo", "#let x = 1\n#let f(y) = y + x\nA");
    add("/lib/b.svo", "#let b = 2");
    add("/my file.svo", "#let z = 3");
    add("/self.svo", "#import \"self.svo\"");
    // These two import each other: entering at ping loads pong, whose import of ping closes the
    // cycle.
    add("/ping.svo", "#import \"pong.svo\"");
    add("/pong.svo", "#import \"ping.svo\"");
    add("/err.svo", "#let y = 1 / 0");
  }
  // Adding a path again replaces its source, and a later run on the same harness must see the new
  // text.
  void add(std::string_view path, std::string_view text) {
    world.set_source(project_file(path), syntax::Source::create(project_file(path), std::string(text)));
  }
};

class ImportTest : public ::testing::TestWithParam<Case> {};

TEST_P(ImportTest, GivesItsOutcome) {
  // `run` stores the text from which `outcome` cuts the quoted spans. As the argument it finishes
  // first; an error described after a further run would be quoted from the wrong text.
  ImportHarness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

// The texts belong to `/test.svo`, so `a.svo` resolves to `/a.svo`. The errors expected here all
// lie in the row's own text, because the harness quotes a span by its byte range without looking
// at its file.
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
        Case{R"(include 5)", "error: expected path or module, found integer @ `5`"},
        // A closure imports against the library of the code that made it.
        Case{R"(let f() = { import "a.svo": x; x }; f())", "1"},
        Case{R"(let f() = { import "a.svo": *; x }; f())", "1"}));

TEST(Import, BareIdentifierAndSameNameWarn) {
  ImportHarness harness;
  // `m` is the module the test library adds to its global scope, so the name resolves even though
  // neither import binds anything new.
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
  // Indexing below is valid only once the sizes are known; a failed ASSERT leaves the test first.
  ASSERT_EQ(result.error().size(), 1u);
  const SourceDiagnostic& error = result.error()[0];
  EXPECT_EQ(error.message.str(), "cannot divide by zero");
  ASSERT_EQ(error.trace.size(), 1u);
  // The trace point holds the path as the import wrote it, without the leading slash of the stored
  // file.
  EXPECT_EQ(error.trace[0].point, TracePoint::import(SharedString("err.svo")));
}

TEST(Import, ASelfImportIsACycle) {
  ImportHarness harness;
  DiagResult<Value> result = harness.run(R"(import "self.svo")");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error()[0].message.str(), "cyclic import");
  // The error lies in self.svo and not in the test's text: the first import enters the file, and
  // the file's own import is refused.
  EXPECT_EQ(result.error()[0].location.span.id(), std::optional<FileId>(project_file("/self.svo")));
}

TEST(Import, ACycleFailsAtTheImportThatClosesIt) {
  ImportHarness harness;
  DiagResult<Value> result = harness.run(R"(import "ping.svo")");
  ASSERT_FALSE(result.has_value());
  const SourceDiagnostic& error = result.error()[0];
  EXPECT_EQ(error.message.str(), "cyclic import");
  EXPECT_EQ(error.location.span.id(), std::optional<FileId>(project_file("/pong.svo")));
  // Guards the index below, since `size() - 1` on an empty trace would wrap around.
  ASSERT_GE(error.trace.size(), 1u);
  EXPECT_EQ(error.trace[error.trace.size() - 1].point, TracePoint::import(SharedString("ping.svo")));
}

TEST(Import, AChangedFileIsEvaluatedAgain) {
  ImportHarness harness;
  EXPECT_EQ(harness.outcome(harness.run(R"(import "/lib/b.svo"; b.b)")), "2");
  harness.add("/lib/b.svo", "#let b = 7");
  // Text and harness are the same as before, so a cached result that ignored the file's content
  // would give 2 again.
  EXPECT_EQ(harness.outcome(harness.run(R"(import "/lib/b.svo"; b.b)")), "7");
}

TEST(Import, PathsAndPackagesThatCannotBeRead) {
  // The raw string keeps both backslashes, so the evaluated literal escapes them to a single one
  // in the path. The package is absent because a plain ImportHarness stores none.
  for (std::string_view text : {R"(import "../x.svo")", R"(import "sub\\x.svo")",
                                R"(import "missing.svo")", R"(import "@ns/pkg:1.0.0")"}) {
    ImportHarness harness;
    DiagResult<Value> result = harness.run(text);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(result.error().size(), 1u) << text;
    // The import itself fails before any file is entered, so there is no trace entry, unlike with
    // err.svo.
    EXPECT_TRUE(result.error()[0].trace.empty()) << text;
  }
}

// The root is part of the id, so a package file and a project file with the same path stay
// distinct.
FileId package_file(std::string_view path) {
  syntax::PackageSpec spec = syntax::PackageSpec::from_str("@ns/pkg:1.0.0").value();
  return FileId::create(syntax::RootedPath(syntax::VirtualRoot::package(std::move(spec)),
                                           syntax::VirtualPath::create(path).value()));
}

// A harness whose world holds the package @ns/pkg:1.0.0 with this manifest.
struct PackageHarness : ImportHarness {
  explicit PackageHarness(std::string_view manifest) {
    // Views the manifest's characters as bytes without owning them. Callers may pass a temporary
    // string that dies once construction ends, so the world needs its own copy.
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(manifest.data()),
                                        manifest.size());
    world.set_file(package_file("/selvo.toml"), Bytes::copy_from(bytes));
    world.set_source(package_file("/src/lib.svo"),
                     syntax::Source::create(package_file("/src/lib.svo"), "#let v = 9"));
  }
};

// Ends inside the `[package]` table and with a newline, so that keys appended by a test, such as
// `version`, land in that table.
constexpr std::string_view kPackage = "[package]\nname = \"pkg\"\nentrypoint = \"src/lib.svo\"\n";

TEST(Package, ImportsTheEntrypointUnderThePackageName) {
  // Compiler 0.15 is satisfied by the current 0.15.1, and the extra tables must not make the
  // manifest fail.
  PackageHarness harness(std::string(kPackage) + "version = \"1.0.0\"\ncompiler = \"0.15\"\n"
                         "[tool.x]\nanything = 1\n[other]\nkept = true\n");
  EXPECT_EQ(harness.outcome(harness.run(R"(import "@ns/pkg:1.0.0"; pkg.v)")), "9");
  DiagResult<Value> module = harness.run(R"(import "@ns/pkg:1.0.0" as p; p)");
  ASSERT_TRUE(module.has_value()) << harness.outcome(module);
  // `as p` changes only the name bound in the text; the module keeps the manifest's name.
  EXPECT_EQ(module->as_module().name()->str(), "pkg");
}

TEST(Package, ManifestFailures) {
  const std::string version = "version = \"1.0.0\"\n";
  // The pairs spell out std::string because a braced list in a range-for needs elements of one
  // type. The mismatch row appends 1.0.1 alone, as a second `version` key would be a different
  // error.
  for (auto [manifest, message] : {
           std::pair{std::string("[tool]\nx = 1\n"),
                     std::string("package manifest is malformed (invalid type: integer `1`, "
                                 "expected a map)")},
           std::pair{std::string("title = 1\n"),
                     std::string("package manifest is malformed (missing field `package`)")},
           std::pair{std::string("[package]\nentrypoint = \"a\"\n"),
                     std::string("package manifest is malformed (missing field `name`)")},
           std::pair{std::string(kPackage) + version + "authors = \"me\"\n",
                     std::string("package manifest is malformed (invalid type: string \"me\", "
                                 "expected a sequence)")},
           std::pair{std::string(kPackage) + "version = \"1.0.1\"\n",
                     std::string("package manifest contains mismatched version 1.0.1")},
           std::pair{std::string(kPackage) + version + "compiler = \"0.16\"\n",
                     std::string("package requires Selvo 0.16 or newer (current version is "
                                 "0.15.1)")},
       }) {
    PackageHarness harness(manifest);
    DiagResult<Value> result = harness.run(R"(import "@ns/pkg:1.0.0")");
    ASSERT_FALSE(result.has_value()) << manifest;
    EXPECT_EQ(result.error()[0].message.str(), message) << manifest;
  }
}

}  // namespace imports_test
}  // namespace selvo::eval::testing
