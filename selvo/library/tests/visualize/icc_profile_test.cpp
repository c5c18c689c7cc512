// An image's ICC profile: loaded at once by the set rule, read back as its
// source, and auto without a rule.

#include "selvo/library/visualize/icc_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/style/getters.hpp"

namespace selvo::library {
namespace icc_profile_test {

using syntax::RootedPath;
using syntax::VirtualPath;
using syntax::VirtualRoot;
using visualize::ImageElem;

TEST(IccProfile, TheSetRuleLoadsTheProfile) {
  struct Case {
    const char* name;
    Value given;
    const char* read_back;  // or the failure
    const char* bytes;      // what was loaded
  };
  // A relative path is looked up beside the main document, so none.icc is searched at
  // /img/none.icc. Bytes read back as their length, six for "inline", while a path reads back as
  // the string given and not as the file's content.
  const Case cases[] = {
      {"bytes", Value::from_bytes(Bytes(Str("inline"))), "bytes(6)", "inline"},
      {"a path beside the document", Value::from_str(Str("srgb.icc")), "\"srgb.icc\"", "profile"},
      {"auto", Value::auto_(), "auto", ""},
      {"a missing file", Value::from_str(Str("none.icc")), "file not found (searched at /img/none.icc) @ 7", ""},
      {"not a source", Value::from_int(1), "expected path, string, bytes, or auto, found integer @ 7", ""},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    const FileId main = FileId::create(RootedPath(VirtualRoot::project(), *VirtualPath::create("/img/main.svo")));
    t.world.set_file(FileId::create(RootedPath(VirtualRoot::project(), *VirtualPath::create("/img/srgb.icc"))),
                     Bytes(Str("profile")));
    const Span at = Span::from_number(main, 7).value();
    Args args(at, {Arg{at, Str("icc"), {c.given, at}}});
    // Loading is part of running the set rule, so a missing file fails here at the argument's
    // span, 7, before any image exists.
    auto styles = ImageElem::kVtable.set(t.engine, args);
    if (!styles) {
      EXPECT_EQ(testing::describe(styles), c.read_back) << c.name;
      continue;
    }
    // The value is read through the style chain, the way an element would see it. For auto there
    // is nothing loaded to compare.
    const Smart<IccProfile> icc = get_image_icc(StyleChain(*styles));
    EXPECT_EQ(repr(field_value(icc)), c.read_back) << c.name;
    if (!icc.is_auto()) {
      EXPECT_EQ(icc.custom()->derived, Bytes(Str(c.bytes))) << c.name;
    }
  }
  // Without a rule the chain must still give a value, and that value is auto.
  EXPECT_TRUE(get_image_icc(StyleChain()).is_auto());
}

}  // namespace icc_profile_test
}  // namespace selvo::library
