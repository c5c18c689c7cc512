// Data sources: what the cast takes, how arrays of them are cast, their
// value forms and when two are equal.

#include "selvo/library/foundations/data_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/library/foundations/kind_casts.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"

namespace selvo::library {
namespace {

using syntax::RootedPath;
using syntax::VirtualPath;
using syntax::VirtualRoot;

Value path(std::string_view text) {
  return path_value(RootedPath(VirtualRoot::project(), *VirtualPath::create(text)));
}
Value str(std::string_view text) { return Value::from_str(Str(text)); }
Value bytes(std::string_view text) { return Value::from_bytes(Bytes(Str(text))); }
Value array(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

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
  auto source = [](const Value& value) { return FromValue<DataSource>::cast(value).value(); };
  auto hash_of = [](const DataSource& s) {
    utils::StableHasher hasher;
    hash_into(hasher, s);
    return hasher.finish128();
  };
  // A string never equals a path naming the same file, nor bytes of the same text.
  EXPECT_NE(source(str("/a.png")), source(path("/a.png")));
  EXPECT_NE(hash_of(source(str("/a.png"))), hash_of(source(path("/a.png"))));
  EXPECT_NE(source(str("ab")), source(bytes("ab")));
  EXPECT_EQ(source(path("/a.png")), source(path("/a.png")));
  EXPECT_EQ(hash_of(source(bytes("ab"))), hash_of(source(bytes("ab"))));
  EXPECT_NE(source(bytes("ab")), source(bytes("ac")));
}

}  // namespace
}  // namespace selvo::library
