// Joining cast descriptions: which members a union keeps, in what order, and
// the error messages the joined descriptions give.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/natives.hpp"

namespace selvo::library {
namespace cast_info_test {

using testing::int_value;
using testing::str_value;

CastInfo of(Kind kind) { return CastInfo::of(kind); }
// With docs left empty, two calls with the same text build equal descriptions. A case that needs
// the same value under different docs has to pass docs itself.
CastInfo val(std::string_view text, std::string_view docs = "") {
  return CastInfo::value(str_value(text), docs);
}

// The text each member contributes to an error message, in order; a single
// description is its own only member.
std::vector<std::string> texts(const CastInfo& info) {
  // Bytes are the probe because no table in this file describes bytes, whether as a kind or as the
  // type of a value. A value description leaves out the "found" part when the type already
  // matches, and then the suffix cut below would eat into the member's own text.
  const Value found = Value::from_bytes(Bytes());
  std::vector<std::string> out;
  auto text = [&](const CastInfo& member) {
    std::string message = member.error(found).message;
    // Both cuts go by length alone, so they rely on the exact wording of the message. "expected
    // length, found bytes" loses 9 characters in front and 13 at the back, which leaves "length".
    message.erase(0, std::string_view("expected ").size());
    message.erase(message.size() - std::string_view(", found bytes").size());
    return message;
  };
  // A single description is handled before the loop, so members() is asked only of a union.
  if (!info.is_union()) return {text(info)};
  for (const CastInfo& member : info.members()) out.push_back(text(member));
  return out;
}

struct JoinCase {
  const char* label;
  CastInfo info;
  std::vector<std::string> members;
};

TEST(CastInfoJoin, KeepsOrderAndDropsWhatAUnionAlreadyHolds) {
  // These two unions are built once and reused as operands, so the cases below can tell "union
  // plus single" from "single plus union".
  const CastInfo length_auto = of(Kind::Length) + of(Kind::Auto);
  const CastInfo content_auto = of(Kind::Content) + of(Kind::Auto);
  // Two singles are joined without comparing them, so auto plus auto keeps both; a member is
  // compared only once a union is involved. In the nested case, str + str gives two strings, float
  // goes in front of them, and joining that to integer and float drops the second float and the
  // second string, leaving integer, float, string. Values count as the same only if their docs
  // match too, so "a" with docs "one" and "two" stays twice, while 1 and 1.0 with equal docs leave
  // one member.
  const JoinCase cases[] = {
      {"two singles", of(Kind::Length) + of(Kind::Auto), {"length", "auto"}},
      {"union then a member it holds", length_auto + of(Kind::Auto), {"length", "auto"}},
      {"two equal singles are both kept", of(Kind::Auto) + of(Kind::Auto), {"auto", "auto"}},
      {"single before a union goes to the front", of(Kind::None) + content_auto,
       {"none", "content", "auto"}},
      {"single already in the union", of(Kind::Auto) + content_auto, {"content", "auto"}},
      {"union joined with union", (of(Kind::Int) + of(Kind::Float)) + (of(Kind::Float) + (of(Kind::Str) + of(Kind::Str))),
       {"integer", "float", "string"}},
      {"same value, other docs", (CastInfo::empty_union() + val("a", "one")) + val("a", "two"),
       {"\"a\"", "\"a\""}},
      {"same value, same docs", (CastInfo::empty_union() + val("a", "one")) + val("a", "one"), {"\"a\""}},
      {"equal numbers count as equal",
       (CastInfo::empty_union() + CastInfo::value(int_value(1), "")) + CastInfo::value(Value::from_float(1.0), ""),
       {"1"}},
      {"empty union grows from the back", CastInfo::empty_union() + of(Kind::None) + of(Kind::Auto),
       {"none", "auto"}},
      {"an outer auto is not repeated", of(Kind::Relative) + of(Kind::Auto) + of(Kind::Dict) + of(Kind::Auto),
       {"relative length", "auto", "dictionary"}},
      {"optional smart", of(Kind::Length) + of(Kind::Auto) + of(Kind::None), {"length", "auto", "none"}},
      {"empty union alone", CastInfo::empty_union(), {}},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row must yield a union, even the empty one. Without this check a lone description would
    // pass through texts() as a list of one and look like a joined result.
    EXPECT_TRUE(c.info.is_union());
    EXPECT_EQ(texts(c.info), c.members);
  }
}

// Descriptions are compared by kind, by value together with docs, and member by member in order.
// Since + binds tighter than ==, the lines without parentheses compare whole unions.
TEST(CastInfoJoin, Equality) {
  EXPECT_TRUE(CastInfo::any() == CastInfo::any());
  EXPECT_TRUE(of(Kind::Int) == of(Kind::Int));
  EXPECT_FALSE(of(Kind::Int) == of(Kind::Float));
  EXPECT_FALSE(of(Kind::Int) == CastInfo::any());
  EXPECT_TRUE(val("a", "x") == val("a", "x"));
  EXPECT_FALSE(val("a", "x") == val("a", "y"));
  EXPECT_FALSE(val("a", "x") == val("b", "x"));
  // Value equality follows the language's numbers, so 2 and 2.0 match although one is an integer
  // and the other a float. The join relies on the same rule when it drops 1.0 after 1.
  EXPECT_TRUE(CastInfo::value(int_value(2), "") == CastInfo::value(Value::from_float(2.0), ""));
  EXPECT_TRUE(of(Kind::Int) + of(Kind::Str) == of(Kind::Int) + of(Kind::Str));
  // Order is part of equality because it decides the order of the names in an error message.
  EXPECT_FALSE(of(Kind::Int) + of(Kind::Str) == of(Kind::Str) + of(Kind::Int));
  EXPECT_FALSE(of(Kind::Int) + of(Kind::Str) == of(Kind::Int) + of(Kind::Str) + of(Kind::None));
  EXPECT_TRUE(CastInfo::empty_union() == CastInfo::empty_union());
  // A union that holds nothing and a description that takes anything are different things, though
  // neither names a type.
  EXPECT_FALSE(CastInfo::empty_union() == CastInfo::any());
}

// The hints are compared as a whole list, so an empty list in a row asserts that no hint is given.
struct ErrorCase {
  const char* label;
  CastInfo info;
  Value found;
  std::string message;
  std::vector<std::string> hints;
};

TEST(CastInfoJoin, ErrorsOfJoinedDescriptions) {
  // Two members are joined by "or" alone, three take commas with one before "or", and none leaves
  // the gap in "expected , found integer". In the joined length, the second auto is dropped
  // because its left side is already a union. The unit hint is built from the found integer, 12
  // giving 12pt, and survives when length is only one member of several. When the found value has
  // the type of a listed value, as "c" has for "a" or "b", the "found" part is left out, since
  // "found string" would explain nothing.
  const ErrorCase cases[] = {
      {"integer for a length", of(Kind::Length), int_value(12), "expected length, found integer",
       {"a length needs a unit - did you mean 12pt?"}},
      {"integer for a joined length", of(Kind::Length) + of(Kind::Auto) + of(Kind::Auto), int_value(3),
       "expected length or auto, found integer", {"a length needs a unit - did you mean 3pt?"}},
      {"three types", of(Kind::Int) + of(Kind::Float) + of(Kind::Ratio), Value::from_bool(true),
       "expected integer, float, or ratio, found boolean", {}},
      {"deduplicated union", of(Kind::Auto) + (of(Kind::Content) + of(Kind::Auto)), int_value(1),
       "expected content or auto, found integer", {}},
      {"none in front", of(Kind::None) + (of(Kind::Content) + of(Kind::Auto)), int_value(1),
       "expected none, content, or auto, found integer", {}},
      {"value of the right type", val("a") + val("b"), str_value("c"), "expected \"a\" or \"b\"", {}},
      {"values and a type", val("lining") + val("old-style") + of(Kind::Auto), str_value("x"),
       "expected \"lining\", \"old-style\", or auto", {}},
      {"empty union", CastInfo::empty_union(), int_value(1), "expected , found integer", {}},
      {"empty union grown", CastInfo::empty_union() + of(Kind::None) + of(Kind::Auto), int_value(1),
       "expected none or auto, found integer", {}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    HintedString error = c.info.error(c.found);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.hints, c.hints);
  }
}

TEST(CastInfoJoin, PanicReturnsTheEmptyUnion) {
  // A function that never returns has no possible result, which is expressed as a union without
  // members. The message below pins what that union reports when a value is held against it.
  EXPECT_TRUE(kPanic.return_info() == CastInfo::empty_union());
  EXPECT_EQ(kPanic.return_info().error(int_value(1)).message, "expected , found integer");
}

}  // namespace cast_info_test
}  // namespace selvo::library
