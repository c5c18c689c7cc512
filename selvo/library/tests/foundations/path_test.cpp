/*
 * Checks how path text becomes a path with a root, for project files, package files and the
 * bundle. The helpers build a file id from a root and a virtual path; the tests resolve a
 * PathOrStr against that file and compare the path, or the message and hints of the error. Text
 * starts from the directory of the file, while a path that already has a root ignores which file
 * it is given. BundlePath takes no file and normalizes text under a root of its own.
 */
#include "selvo/library/foundations/path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/syntax/package.hpp"

namespace selvo::library {
namespace path_test {

using syntax::FileId;
using syntax::RootedPath;
using syntax::VirtualPath;
using syntax::VirtualRoot;

// The result is dereferenced without a check, so the text must be one that VirtualPath::create
// accepts.
VirtualPath vpath(std::string_view text) { return *VirtualPath::create(text); }

FileId project_file(std::string_view text) {
  return FileId::create(RootedPath(VirtualRoot::project(), vpath(text)));
}

VirtualRoot package_root() {
  return VirtualRoot::package(*syntax::PackageSpec::from_str("@preview/example:1.2.3"));
}

FileId package_file(std::string_view text) {
  return FileId::create(RootedPath(package_root(), vpath(text)));
}

// Folds both outcomes into one string, so a row that fails to resolve shows its message in the
// mismatch and the loop goes on.
std::string resolved(const PathOrStr& path, FileId file) {
  auto result = path.resolve(file);
  if (!result) return "error: " + result.error().message;
  return repr(*result);
}

TEST(PathValue, ResolvesAgainstTheCurrentFile) {
  const FileId file = project_file("/chapters/one.svo");
  struct Case {
    const char* text;
    const char* expected;
  };
  // The file name is dropped first: from `/chapters/one.svo`, `../main.svo` starts at `/chapters`,
  // steps up to `/` and gives `/main.svo`. Empty text names the directory, not the file. In
  // `a//b/./c/..` the empty and `.` segments vanish and `..` takes `c` away.
  const Case cases[] = {
      {"img/a.png", "path(\"/chapters/img/a.png\")"},
      {"./img/a.png", "path(\"/chapters/img/a.png\")"},
      {"/assets/a.png", "path(\"/assets/a.png\")"},
      {"../main.svo", "path(\"/main.svo\")"},
      {"", "path(\"/chapters\")"},
      {".", "path(\"/chapters\")"},
      {"a//b/./c/..", "path(\"/chapters/a/b\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(PathOrStr(std::string(c.text)), file), c.expected);

  auto a = PathOrStr(std::string("a.png")).resolve(file);
  auto b = PathOrStr(std::string("./a.png")).resolve(file);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_TRUE(a->root().is_project());
  // A file at the root resolves against the root.
  EXPECT_EQ(resolved(PathOrStr(std::string("x")), project_file("/main.svo")), "path(\"/x\")");
}

TEST(PathValue, RefusesEscapesAndBackslashes) {
  const FileId file = project_file("/chapters/one.svo");
  // From `/chapters` the first `..` reaches the root and the second would leave it.
  auto escape = PathOrStr(std::string("../../x")).resolve(file);
  ASSERT_FALSE(escape.has_value());
  EXPECT_EQ(escape.error(),
            (HintedString{"path `\"../../x\"` would escape the project root",
                          {"cannot access files outside of the project sandbox"}}));

  auto backslash = PathOrStr(std::string("img\\a.png")).resolve(file);
  ASSERT_FALSE(backslash.has_value());
  EXPECT_EQ(backslash.error(),
            (HintedString{"path must not contain a backslash",
                          {"use forward slashes instead: `\"img/a.png\"`",
                           "in earlier Selvo versions, backslashes indicated path separators on "
                           "Windows",
                           "this behavior is no longer supported as it is not portable"}}));
  // The first failing piece decides.
  EXPECT_EQ(PathOrStr(std::string("../../a\\b")).resolve(file).error().message,
            "path `\"../../a\\\\b\"` would escape the project root");
}

TEST(PathValue, PackagesKeepTheirRoot) {
  const FileId file = package_file("/src/lib.svo");
  // One `..` from `/src` reaches `/`, which is still inside the package, so the result keeps the
  // package as its root.
  auto inside = PathOrStr(std::string("../data/x.json")).resolve(file);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(inside->root(), package_root());
  EXPECT_EQ(inside->vpath().text(), "/data/x.json");

  auto escape = PathOrStr(std::string("../../x")).resolve(file);
  ASSERT_FALSE(escape.has_value());
  EXPECT_EQ(escape.error(),
            (HintedString{"path `\"../../x\"` would escape the package root",
                          {"cannot access files outside of the package sandbox"}}));
}

TEST(PathValue, RootedPathsPassUnchanged) {
  const RootedPath made(VirtualRoot::project(), vpath("/chapters/img/a.png"));
  const PathOrStr path(made);
  EXPECT_EQ(*path.resolve(project_file("/elsewhere/two.svo")), made);
  // The file lies in a package, yet the path keeps the project root it was made with.
  EXPECT_EQ(*path.resolve(package_file("/src/lib.svo")), made);
  EXPECT_EQ(*path.resolve_if_some(project_file("/main.svo")), made);
}

TEST(PathValue, DetachedCallsCannotResolve) {
  for (const PathOrStr& path :
       {PathOrStr(std::string("a.png")),
        PathOrStr(RootedPath(VirtualRoot::project(), vpath("/a.png")))}) {
    // The rooted path needs no file to resolve, but without one it is refused just as the text is.
    auto result = path.resolve_if_some(std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (HintedString{"cannot access file system from here", {}}));
  }
}

TEST(PathValue, FieldEquality) {
  const RootedPath rooted(VirtualRoot::project(), vpath("/a.png"));
  EXPECT_EQ(PathOrStr(std::string("a.png")), PathOrStr(std::string("a.png")));
  // Unresolved text is compared as written, so these differ although both resolve to the same
  // path.
  EXPECT_NE(PathOrStr(std::string("a.png")), PathOrStr(std::string("./a.png")));
  EXPECT_EQ(PathOrStr(rooted), PathOrStr(rooted));
  EXPECT_NE(PathOrStr(std::string("/a.png")), PathOrStr(rooted));
}

TEST(PathValue, Representation) {
  EXPECT_EQ(repr(RootedPath(VirtualRoot::project(), vpath("/a \"b\".png"))),
            "path(\"/a \\\"b\\\".png\")");
  // The root is not written: a package path and a project path with the same virtual path look
  // alike.
  EXPECT_EQ(repr(RootedPath(package_root(), VirtualPath())), "path(\"/\")");
}

TEST(BundlePath, FromText) {
  struct Case {
    const char* text;
    // Set for rows that must succeed; their `error` is then not compared.
    std::optional<std::string> path;
    HintedString error;
  };
  const std::vector<Case> cases = {
      {"index.html", "/index.html", {}},
      {"/assets/./style.css", "/assets/style.css", {}},
      {"a/b/../c", "/a/c", {}},
      {"", std::nullopt, {"path must have at least one component", {}}},
      {"a/..", std::nullopt, {"path must have at least one component", {}}},
      {"/./", std::nullopt, {"path must have at least one component", {}}},
      {"..", std::nullopt, {"path `\"..\"` would escape the bundle root", {}}},
      {"a\\b",
       std::nullopt,
       {"path must not contain a backslash", {"use forward slashes instead: `\"a/b\"`"}}},
  };
  for (const Case& c : cases) {
    auto result = BundlePath::from_text(c.text);
    if (c.path) {
      ASSERT_TRUE(result.has_value()) << c.text;
      EXPECT_EQ(result->vpath().text(), *c.path);
    } else {
      ASSERT_FALSE(result.has_value()) << c.text;
      EXPECT_EQ(result.error(), c.error) << c.text;
    }
  }
  // A default virtual path has no components, so it is refused just as the text `a/..` is.
  EXPECT_FALSE(BundlePath::create(VirtualPath()).has_value());
}

}  // namespace path_test
}  // namespace selvo::library
