/*
 * Checks the JSON reader, its line-by-line variant and the one-line writer against expectations
 * written out by hand. Most tests are tables: a text goes through json::parse or
 * json::parse_lines, and the outcome is compared as a tree built with `scalar`, as a problem with
 * its line and kind, or as the string node::compact gives back. `parsed` serves inputs that must
 * succeed, while tests of errors and of the duplicate flag look at the parse result themselves.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/data/json.hpp"
#include "pilvar/emit/formats/data/tree.hpp"

namespace json_test {

using namespace pilvar::emit::formats::data;
using json::DataProblem;
using json::ProblemKind;

// Takes the decoded text before the source spelling. For strings the two differ: the raw form
// keeps the quotes and escapes, so a one-letter string has a raw form of at least three
// characters.
DataNode scalar(ScalarKind kind, std::string text, std::string raw) {
  return DataNode{DataNode::Scalar{std::move(text), std::move(raw), kind}};
}

// A failed parse is recorded without stopping the test, and an empty node is returned so that a
// table can go on to its next row. The ASSERT macros cannot be used here because they need a
// function that returns void.
DataNode parsed(std::string_view text) {
  auto result = json::parse(text);
  EXPECT_TRUE(result.has_value()) << text;
  return result.has_value() ? std::move(result.value().root) : DataNode{};
}

// The depth counts bracket pairs, whatever is inside: nested(2, "1") is "[[1]]" and nested(2) is
// "[[]]", where the inner pair is itself an empty container.
std::string nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(JsonParse, ScalarsKeepTheirSpellingAndDecodeStrings) {
  struct Case {
    std::string_view text;
    DataNode expected;
  };
  const std::vector<Case> cases = {
      {"1.50", scalar(ScalarKind::Number, "1.50", "1.50")},
      {"1e3", scalar(ScalarKind::Number, "1e3", "1e3")},
      {" -0 ", scalar(ScalarKind::Number, "-0", "-0")},
      {"true", scalar(ScalarKind::Bool, "true", "true")},
      {"false", scalar(ScalarKind::Bool, "false", "false")},
      {"null", scalar(ScalarKind::Null, "null", "null")},
      {R"("caf\u00e9")", scalar(ScalarKind::String, "caf\u00e9", R"("caf\u00e9")")},
      {R"("a\"b\\c\/d\n")", scalar(ScalarKind::String, "a\"b\\c/d\n", R"("a\"b\\c\/d\n")")},
      {R"("")", scalar(ScalarKind::String, "", R"("")")},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

TEST(JsonParse, ContainersKeepSourceOrder) {
  // "b" stands before "a" on purpose: a tree that sorted its keys would fail the comparison.
  const DataNode root = parsed(R"({"b": [1, {}, []], "a": {"x": null}})");
  const DataNode expected{DataNode::Object{{
      {Key{"b", R"("b")"},
       DataNode{DataNode::Array{{scalar(ScalarKind::Number, "1", "1"), DataNode{DataNode::Object{}},
                                 DataNode{DataNode::Array{}}}}}},
      {Key{"a", R"("a")"},
       DataNode{DataNode::Object{{{Key{"x", R"("x")"}, scalar(ScalarKind::Null, "null", "null")}}}}},
  }}};
  EXPECT_EQ(root, expected);
}

TEST(JsonParse, DuplicateKeysAreKeptAndFlagged) {
  struct Case {
    std::string_view text;
    bool duplicate;
  };
  const std::vector<Case> cases = {
      {R"({"a": 1, "a": 2})", true},
      {R"({"a": 1, "\u0061": 2})", true},
      {R"([{"a": 1}, {"a": 2}])", false},
      {R"({"a": {"b": 1, "b": 1}, "c": 2})", true},
      {R"({"a": 1, "b": {"a": 2}})", false},
      {R"({"A": 1, "a": 2})", false},
  };
  for (const auto& c : cases) {
    const auto result = json::parse(c.text);
    ASSERT_TRUE(result.has_value()) << c.text;
    EXPECT_EQ(result.value().duplicate_keys, c.duplicate) << c.text;
  }

  // Neither entry replaces the other: both keys have the text a, each keeps its own raw spelling,
  // and the values 1 and 2 stay in source order.
  const auto escaped = json::parse(R"({"a": 1, "\u0061": 2})");
  ASSERT_TRUE(escaped.has_value());
  const auto& entries = std::get<DataNode::Object>(escaped.value().root.value).entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, (Key{"a", R"("a")"}));
  EXPECT_EQ(entries[1].key, (Key{"a", R"("\u0061")"}));
  EXPECT_EQ(entries[0].value, scalar(ScalarKind::Number, "1", "1"));
  EXPECT_EQ(entries[1].value, scalar(ScalarKind::Number, "2", "2"));
}

TEST(JsonParse, NestingUpToTheLimitParses) {
  // The limit of 512 counts containers only, so a number inside the innermost array does not add a
  // level.
  EXPECT_TRUE(json::parse(nested(512)).has_value());
  EXPECT_TRUE(json::parse(nested(512, "1")).has_value());
  std::string objects;
  // 511 opened objects plus the final {} make exactly 512 levels. The {} closes itself, which is
  // why only 511 braces follow.
  for (int i = 0; i < 511; ++i) objects += R"({"k":)";
  objects += "{}" + std::string(511, '}');
  EXPECT_TRUE(json::parse(objects).has_value());
}

TEST(JsonParse, Problems) {
  struct Case {
    std::string text;
    DataProblem expected;
  };
  const std::vector<Case> cases = {
      {"[1,2]\nx", {2, ProblemKind::JsonSyntax}},
      {"", {1, ProblemKind::JsonSyntax}},
      {"   \n  ", {2, ProblemKind::JsonSyntax}},
      {"{\n\"a\" 1}", {2, ProblemKind::JsonSyntax}},
      {"[1,]", {1, ProblemKind::JsonSyntax}},
      {"{'a': 1}", {1, ProblemKind::JsonSyntax}},
      {"01", {1, ProblemKind::JsonSyntax}},
      {"\"open", {1, ProblemKind::JsonSyntax}},
      {"[1]\n[2]", {2, ProblemKind::JsonSyntax}},
      {"NaN", {1, ProblemKind::JsonSyntax}},
      // The innermost container is empty: it still counts as the 513th.
      {nested(513), {1, ProblemKind::JsonTooDeep}},
      {nested(513, "1"), {1, ProblemKind::JsonTooDeep}},
      {std::string(1000, '['), {1, ProblemKind::JsonTooDeep}},
      // The line is the 513th opening bracket's, not where the reader stopped.
      {std::string(512, '[') + "\n\n[\n\n1", {3, ProblemKind::JsonTooDeep}},
      {std::string(512, '[') + "\n\n[\n\n]", {3, ProblemKind::JsonTooDeep}},
      {std::string(511, '[') + "\n{\"a\":\n{ \n}", {3, ProblemKind::JsonTooDeep}},
  };
  // Messages show just the first 40 characters, since some rows are hundreds of brackets long.
  for (const auto& c : cases) {
    const auto result = json::parse(c.text);
    ASSERT_FALSE(result.has_value()) << c.text.substr(0, 40);
    EXPECT_EQ(result.error(), c.expected) << c.text.substr(0, 40);
  }
}

TEST(JsonLines, GoodBadAndBlankLines) {
  const json::JsonLines lines = json::parse_lines("{\"a\": 1}\n\n{bad}\n[2]\n");
  ASSERT_EQ(lines.values.size(), 2u);
  EXPECT_EQ(node::compact(lines.values[0]), R"({"a": 1})");
  EXPECT_EQ(node::compact(lines.values[1]), "[2]");
  EXPECT_EQ(lines.bad_lines, (std::vector<json::BadLine>{{3, "{bad}"}}));
  EXPECT_FALSE(lines.duplicate_keys);
}

TEST(JsonLines, Cases) {
  struct Case {
    std::string_view text;
    std::vector<std::string> values;  // one-line forms
    std::vector<json::BadLine> bad;
    bool duplicate;
  };
  // The no-break space literals are split before the 1 because a hex escape takes every hex digit
  // that follows: \xA01 would be read as one escape. The duplicate flag covers the whole text, so
  // one line with a repeated key is enough to set it.
  const std::vector<Case> cases = {
      {"", {}, {}, false},
      {"\n", {}, {}, false},
      {"1", {"1"}, {}, false},
      // Blank lines count; a line of spaces and tabs is blank.
      {" \t \n2\n", {"2"}, {}, false},
      {"\n\n\nx", {}, {{4, "x"}}, false},
      // The carriage return before a line feed belongs to the line end.
      {"{bad}\r\n3\r\n", {"3"}, {{1, "{bad}"}}, false},
      // A no-break space is blank alone but not as padding of a value.
      {"\xC2\xA0\n\xC2\xA0" "1\n1 \t\r", {"1"}, {{2, "\xC2\xA0" "1"}}, false},
      {"{\"a\":1,\"a\":2}\n[]", {R"({"a": 1, "a": 2})", "[]"}, {}, true},
      // A value may not span lines.
      {"[1,\n2]", {}, {{1, "[1,"}, {2, "2]"}}, false},
      {"1 2", {}, {{1, "1 2"}}, false},
  };
  for (const auto& c : cases) {
    const json::JsonLines lines = json::parse_lines(c.text);
    std::vector<std::string> values;
    for (const auto& value : lines.values) values.push_back(node::compact(value));
    EXPECT_EQ(values, c.values) << c.text;
    EXPECT_EQ(lines.bad_lines, c.bad) << c.text;
    EXPECT_EQ(lines.duplicate_keys, c.duplicate) << c.text;
  }
}

TEST(JsonLines, TooDeepLineIsBad) {
  const std::string deep = nested(513);
  // Depth is judged for each line by itself. The middle line, at 513, is kept whole as a bad line,
  // while the 1 before it and the 512 levels after it both become values.
  const json::JsonLines lines = json::parse_lines("1\n" + deep + "\n" + nested(512));
  EXPECT_EQ(lines.values.size(), 2u);
  EXPECT_EQ(lines.bad_lines, (std::vector<json::BadLine>{{2, deep}}));
}

TEST(NodeCompact, OneLineForms) {
  struct Case {
    std::string_view text;
    std::string_view compact;
  };
  const std::vector<Case> cases = {
      {"[{}]", "[{}]"},
      {"{}", "{}"},
      {"[]", "[]"},
      {R"( "a\u00e9" )", R"("a\u00e9")"},
      {"[ 1 ,\n 1.50 , -0,true,null ]", "[1, 1.50, -0, true, null]"},
      {R"({ "k\"" :{"x":[ ]} , "y" : "z" })", R"({"k\"": {"x": []}, "y": "z"})"},
      {R"([[[1],[2,[3]]]])", "[[[1], [2, [3]]]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(node::compact(parsed(c.text)), c.compact) << c.text;
}

TEST(NodeCompact, DeepTreeNeedsNoRecursion) {
  // Deeper than any parser yields, built by hand.
  DataNode node = scalar(ScalarKind::Number, "0", "0");
  // Each round moves the current node into a new array and then makes that array the current node,
  // so the 0 ends up inside 2000 arrays.
  for (int i = 0; i < 2000; ++i) {
    DataNode::Array array;
    array.items.push_back(std::move(node));
    node = DataNode{std::move(array)};
  }
  const std::string expected = nested(2000, "0");
  EXPECT_EQ(node::compact(node), expected);
  // Unwind by hand so the test does not depend on recursive destruction.
  while (auto* array = std::get_if<DataNode::Array>(&node.value)) {
    // The child has to be moved into a local first. Assigning it straight to `node` would replace
    // the array that still owns it in the middle of the move.
    DataNode inner = std::move(array->items.front());
    node = std::move(inner);
  }
}

}  // namespace json_test
