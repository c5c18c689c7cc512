// Data sources: what the cast takes, how arrays of them are cast, their
// value forms and when two are equal.

#include "selvo/library/foundations/data_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"

namespace selvo::library {
namespace data_source_test {

using syntax::RootedPath;
using syntax::VirtualPath;
using syntax::VirtualRoot;

// The created path is dereferenced without a check, so the text must be one that
// VirtualPath::create accepts. Relative texts belong in str(), which leaves resolving them to the
// load.
Value path(std::string_view text) {
  return path_value(RootedPath(VirtualRoot::project(), *VirtualPath::create(text)));
}
Value str(std::string_view text) { return Value::from_str(Str(text)); }
Value bytes(std::string_view text) { return Value::from_bytes(Bytes(Str(text))); }
Value array(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

// The value is cast to T and turned back into a value before it is printed, so one string covers
// both directions. A cast that fails gives its bare message, without hints.
template <class T>
std::string cast_outcome(const Value& value) {
  auto cast = FromValue<T>::cast(value);
  return cast ? repr(field_value(*cast)) : cast.error().message;
}

TEST(DataSource, CastsAndReadsBack) {
  struct Case {
    const char* name;
    Value value;
    const char* outcome;
  };
  // The representation of bytes shows only their length, so "ab" prints as bytes(2). A string is
  // not turned into a path by the cast; it has no file to be relative to until it is loaded.
  const Case cases[] = {
      {"a path value", path("/data.csv"), "path(\"/data.csv\")"},
      {"a string stays a string", str("data.csv"), "\"data.csv\""},
      {"bytes", bytes("ab"), "bytes(2)"},
      {"an int", Value::from_int(1), "expected path, string, or bytes, found integer"},
  };
  for (const Case& c : cases) EXPECT_EQ(cast_outcome<DataSource>(c.value), c.outcome) << c.name;
}

// An array is cast item by item; the first item that fails ends the cast
// with its error, so later items are never looked at.
TEST(DataSource, OneOrMultiple) {
  struct Case {
    const char* name;
    Value value;
    const char* outcome;
  };
  // A lone source reads back as an array of one, which the trailing comma in ("a.bib",) marks. In
  // the failing array the message names the integer in second place; had the cast gone on to the
  // third item, a boolean would be mentioned. The last row shows "array" added to the types a
  // single source takes.
  const Case cases[] = {
      {"one source reads back as an array of one", str("a.bib"), "(\"a.bib\",)"},
      {"an array keeps its order", array({str("b.bib"), path("/a.bib")}),
       "(\"b.bib\", path(\"/a.bib\"))"},
      {"the second item fails", array({str("a"), Value::from_int(2), Value::from_bool(true)}),
       "expected path, string, or bytes, found integer"},
      {"neither", Value::from_int(1), "expected path, string, bytes, or array, found integer"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cast_outcome<OneOrMultiple<DataSource>>(c.value), c.outcome) << c.name;
  }
}

TEST(DataSource, EqualityByKindAndSource) {
  // The cast result is unwrapped at once, so this helper is only for values that are valid
  // sources.
  auto source = [](const Value& value) { return FromValue<DataSource>::cast(value).value(); };
  auto hash_of = [](const DataSource& s) {
    utils::StableHasher hasher;
    hash_into(hasher, s);
    return hasher.finish128();
  };
  // A string never equals a path naming the same file, nor bytes of the same text.
  EXPECT_NE(source(str("/a.png")), source(path("/a.png")));
  // The hash has to tell the kinds apart as well as the text, or a string and a path with the same
  // spelling would share one hash.
  EXPECT_NE(hash_of(source(str("/a.png"))), hash_of(source(path("/a.png"))));
  EXPECT_NE(source(str("ab")), source(bytes("ab")));
  EXPECT_EQ(source(path("/a.png")), source(path("/a.png")));
  // The two byte sources are built separately, so equality and hash follow the contents and not
  // the buffer.
  EXPECT_EQ(hash_of(source(bytes("ab"))), hash_of(source(bytes("ab"))));
  EXPECT_NE(source(bytes("ab")), source(bytes("ac")));
}

// Files of a project with the calling document at /docs/main.svo.
struct Project {
  testing::TestEngine t;
  // Only the id of this file is needed, to resolve relative paths against /docs; the constructor
  // gives the world no contents for it.
  FileId main = FileId::create(RootedPath(VirtualRoot::project(), *VirtualPath::create("/docs/main.svo")));

  Project() {
    put("/docs/data.txt", "beside");
    put("/top.txt", "at the root");
  }
  void put(std::string_view at, std::string_view text) {
    t.world.set_file(FileId::create(RootedPath(VirtualRoot::project(), *VirtualPath::create(at))),
                     Bytes(Str(text)));
  }
  // The span carries the id of the main file along with the number, and the loader finds the
  // calling file through it. The number comes back in the outcomes as "span 9" or "@ 9".
  Span at(std::uint64_t number) const { return Span::from_number(main, number).value(); }
};

// "text @ file" for each loaded record, or the failure as `describe` writes it.
std::string load_outcome(const DiagResult<std::vector<Loaded>>& result) {
  if (!result) return testing::describe(result);
  std::string out;
  // Records are joined with "; " in load order, so the string checks the order too. An empty list
  // gives an empty string.
  for (const Loaded& loaded : *result) {
    if (!out.empty()) out += "; ";
    out += std::string(loaded.text()) + " @ ";
    // Inline bytes carry no file id, so the word "bytes" takes the place of the path.
    out += loaded.source.file ? std::string(loaded.source.file->get().vpath().text()) : "bytes";
    out += " span " + std::to_string(loaded.source.span.number());
  }
  return out;
}

TEST(DataSourceLoad, ReadsPathsThroughTheWorldAndTakesBytesAsTheyAre) {
  struct Case {
    const char* name;
    Value value;
    bool detached;
    const char* outcome;
  };
  // A relative string starts from the folder of the calling file, so data.txt becomes
  // /docs/data.txt, and the second ".." of ../../x.txt steps above the root. With a detached span,
  // printed as number 1, bytes still load, but strings and path values fail even when they start
  // at the root. A web address is treated as a relative path whose double slash collapses to one;
  // the network hint is added only for the lower-case prefix. In the list with two missing files
  // only the first is reported.
  const Case cases[] = {
      {"a string beside the calling file", str("data.txt"), false, "beside @ /docs/data.txt span 9"},
      {"a string from the root", str("/top.txt"), false, "at the root @ /top.txt span 9"},
      {"a path value", path("/docs/data.txt"), false, "beside @ /docs/data.txt span 9"},
      {"bytes", bytes("inline"), false, "inline @ bytes span 9"},
      {"bytes need no file", bytes("inline"), true, "inline @ bytes span 1"},
      {"a list keeps its order and the list's span", array({str("data.txt"), bytes("b")}), false,
       "beside @ /docs/data.txt span 9; b @ bytes span 9"},
      {"an empty list", array({}), false, ""},
      {"a missing file", str("gone.txt"), false, "file not found (searched at /docs/gone.txt) @ 9"},
      {"the second item fails alone", array({bytes("a"), str("gone.txt"), str("/none.txt")}), false,
       "file not found (searched at /docs/gone.txt) @ 9"},
      {"a string without a file", str("data.txt"), true, "cannot access file system from here @ 1"},
      {"a path value without a file", path("/top.txt"), true, "cannot access file system from here @ 1"},
      {"outside the project", str("../../x.txt"), false,
       "path `\"../../x.txt\"` would escape the project root @ 9 | cannot access files outside of the project sandbox"},
      {"a web address", str("https://example.com/a.txt"), false,
       "file not found (searched at /docs/https:/example.com/a.txt) @ 9 | network access is not supported"},
      {"only in lower case", str("HTTP://example.com/a.txt"), false,
       "file not found (searched at /docs/HTTP:/example.com/a.txt) @ 9"},
  };
  for (const Case& c : cases) {
    // Each case gets its own project, so nothing loaded for one row can affect the next.
    Project project;
    const Span span = c.detached ? Span::detached() : project.at(9);
    auto sources = FromValue<OneOrMultiple<DataSource>>::cast(c.value);
    // The cast must have worked before *sources is read below. A failure here ends the whole test,
    // so the remaining rows are not run.
    ASSERT_TRUE(sources) << c.name;
    // Single sources also go through the list form here; the overload for one source is covered by
    // the next test.
    EXPECT_EQ(load_outcome(load(Spanned<OneOrMultiple<DataSource>>{*sources, span}, project.t.engine.world)),
              c.outcome)
        << c.name;
  }
}

TEST(DataSourceLoad, OneSourceSharesInlineBytesAndInternsFilesOnce) {
  Project project;
  const Bytes given(Str("shared"));
  auto inline_load = load(Spanned<DataSource>{DataSource(given), project.at(3)}, project.t.engine.world);
  ASSERT_TRUE(inline_load);
  // This asks for the same buffer, which is stricter than equal contents: loading inline bytes
  // must not copy them.
  EXPECT_TRUE(inline_load->data.same_buffer(given));
  const DataSource file(PathOrStr(std::string("data.txt")));
  auto first = load(Spanned<DataSource>{file, project.at(3)}, project.t.engine.world);
  // The second load differs only in its span number, which must not lead to a different file id.
  // The data is compared by contents only.
  auto second = load(Spanned<DataSource>{file, project.at(4)}, project.t.engine.world);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->source.file, second->source.file);
  EXPECT_EQ(first->data, second->data);
}

}  // namespace data_source_test
}  // namespace selvo::library
