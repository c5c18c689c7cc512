#include "selvo/syntax/path.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "selvo/utils/fault.hpp"

namespace selvo::syntax {
namespace path_test {

VirtualPath vp(std::string_view text) { return VirtualPath::create(text).value(); }

template <class T>
std::string debug(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

TEST(Segment, Validation) {
  EXPECT_EQ(Segment::create("a.b")->text(), "a.b");
  EXPECT_EQ(Segment::create("").error(), "");
  EXPECT_EQ(Segment::create(".").error(), ".");
  EXPECT_EQ(Segment::create("..").error(), "..");
  EXPECT_EQ(Segment::create("a/b\\c").error(), "/");
  EXPECT_EQ(Segment::create("a\\b/c").error(), "\\");
  EXPECT_TRUE(Segment::create("..."));
}

TEST(VirtualPath, Building) {
  const std::pair<const char*, const char*> ok[] = {
      {"a/b", "/a/b"}, {"/a/b", "/a/b"}, {"./a/../b/", "/b"}, {"", "/"},   {"/", "/"},
      {"./", "/"},     {"a/", "/a"},     {"a//b", "/a/b"},    {"a/..", "/"}, {"a/b/../c/./d", "/a/c/d"},
      {"a/.../b", "/a/.../b"},
  };
  for (auto [text, expected] : ok) {
    auto path = VirtualPath::create(text);
    ASSERT_TRUE(path.has_value()) << text;
    EXPECT_EQ(path->text(), expected) << text;
  }
  const std::pair<const char*, PathError> bad[] = {
      {"..", PathError::Escapes},
      {"a/../..", PathError::Escapes},
      {"a\\b", PathError::Backslash},
      {"/../a", PathError::Escapes},
  };
  for (auto [text, error] : bad) {
    auto path = VirtualPath::create(text);
    ASSERT_FALSE(path.has_value()) << text;
    EXPECT_EQ(path.error(), error) << text;
  }
  EXPECT_EQ(debug(PathError::Escapes), "Escapes");
  EXPECT_EQ(debug(PathError::Backslash), "Backslash");
  EXPECT_EQ(vp("a/b").text_without_slash(), "a/b");
  EXPECT_EQ(VirtualPath().text(), "/");
}

TEST(VirtualPath, Joining) {
  EXPECT_EQ(vp("/a/b").join("/x")->text(), "/x");
  EXPECT_EQ(vp("/a/b").join("../c")->text(), "/a/c");
  EXPECT_EQ(vp("/a/b").join("c/./d/")->text(), "/a/b/c/d");
  EXPECT_EQ(vp("/a/b").join("")->text(), "/a/b");
  EXPECT_EQ(vp("/").join("..").error(), PathError::Escapes);
  EXPECT_EQ(vp("/a").join("../..").error(), PathError::Escapes);
  EXPECT_EQ(vp("/a").join("c\\d").error(), PathError::Backslash);
}

TEST(VirtualPath, ParentStemExtension) {
  EXPECT_FALSE(vp("/").parent());
  EXPECT_EQ(vp("/a").parent()->text(), "/");
  EXPECT_EQ(vp("/a/b").parent()->text(), "/a");

  struct Case {
    const char* path;
    std::optional<std::string_view> extension, stem;
  };
  const Case cases[] = {
      {"/a/b.tar.gz", "gz", "b.tar"}, {"/a/.hidden", {}, ".hidden"}, {"/a/README", {}, "README"},
      {"/a/b.", "", "b"},             {"/", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vp(c.path).extension(), c.extension) << c.path;
    EXPECT_EQ(vp(c.path).file_stem(), c.stem) << c.path;
  }

  EXPECT_EQ(vp("/a/b.txt").with_extension("pdf").text(), "/a/b.pdf");
  EXPECT_EQ(vp("/a/b").with_extension("pdf").text(), "/a/b.pdf");
  EXPECT_EQ(vp("/").with_extension("pdf").text(), "/");
  EXPECT_EQ(vp("/a/.cfg").with_extension("x").text(), "/a/.cfg.x");
  EXPECT_EQ(vp("/b").with_extension("").text(), "/b.");
  EXPECT_THROW(vp("/a/b").with_extension("x/y"), utils::InternalError);
}

TEST(VirtualPath, RelativeFrom) {
  EXPECT_EQ(vp("/a/b/c").relative_from(vp("/a/d/e")), "../../b/c");
  EXPECT_EQ(vp("/a/b").relative_from(vp("/a")), "b");
  EXPECT_EQ(vp("/a").relative_from(vp("/a/b")), "..");
  EXPECT_EQ(vp("/a/b").relative_from(vp("/a/b")), "");
  EXPECT_EQ(vp("/x").relative_from(vp("/")), "x");
  EXPECT_EQ(vp("/").relative_from(vp("/a/b")), "../..");
}

TEST(RootedPath, DebugForms) {
  RootedPath project(VirtualRoot::project(), vp("/main.sv"));
  EXPECT_EQ(debug(project), "\"/main.sv\"");
  auto spec = PackageSpec::from_str("@local/example:0.1.0").value();
  RootedPath package(VirtualRoot::package(spec), vp("/lib.sv"));
  EXPECT_EQ(debug(package), "@local/example:0.1.0\"/lib.sv\"");
  EXPECT_EQ(debug(vp("/a\"b")), "\"/a\\\"b\"");
}

TEST(FileId, Interning) {
  RootedPath main(VirtualRoot::project(), vp("/interning/main.sv"));
  FileId first = FileId::create(main);
  EXPECT_EQ(FileId::create(main), first);
  EXPECT_EQ(first.get(), main);
  EXPECT_NE(first.raw(), 0);

  auto v1 = PackageSpec::from_str("@local/pkg:1.0.0").value();
  auto v2 = PackageSpec::from_str("@local/pkg:1.0.1").value();
  FileId in_v1 = FileId::create(RootedPath(VirtualRoot::package(v1), vp("/interning/main.sv")));
  FileId in_v2 = FileId::create(RootedPath(VirtualRoot::package(v2), vp("/interning/main.sv")));
  EXPECT_NE(in_v1, first);
  EXPECT_NE(in_v1, in_v2);
  EXPECT_EQ(in_v2.get().root().package()->version, (PackageVersion{1, 0, 1}));
  EXPECT_EQ(FileId::from_raw(first.raw()), first);
}

TEST(FileId, ConcurrentInterningAgrees) {
  std::vector<std::thread> threads;
  std::vector<std::vector<FileId>> seen(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 200; ++i) {
        auto path = VirtualPath::create("concurrent/" + std::to_string(i)).value();
        seen[t].push_back(FileId::create(RootedPath(VirtualRoot::project(), path)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[0][i].get().vpath().text(), "/concurrent/" + std::to_string(i));
}

}  // namespace path_test
}  // namespace selvo::syntax
