#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/text/json_stream.hpp"

namespace pilvar::text::json {
namespace json_stream_test {

using events::Events;
using K = EventKind;

constexpr JsonError syntax(std::uint64_t line) { return {JsonError::Kind::Syntax, line}; }
constexpr JsonError limit() { return {JsonError::Kind::Limit, 0}; }

// Every event up to the end or the first error, the error last.
struct ReadOut {
  std::vector<Event> events;
  std::optional<JsonError> error;
};

ReadOut run(std::string_view text, std::uint64_t max_depth = 512) {
  Events reader(text, max_depth);
  ReadOut result;
  for (;;) {
    events::Next next = reader.next_event();
    if (!next) {
      result.error = next.error();
      return result;
    }
    if (!next.value()) return result;
    result.events.push_back(*next.value());
  }
}

Event scalar(ScalarKind kind, std::string_view raw) { return {K::Scalar, kind, raw}; }
Event key(std::string_view raw) { return {K::Key, ScalarKind::Null, raw}; }
Event mark(K kind) { return {kind, ScalarKind::Null, {}}; }

std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + "1" + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonEvents, EventsAreSlicesOfTheSource) {
  const std::string text = " {\"a\\n\" : [1, -0.5E+3, \"x\\\"y\", true, false, null, {}]}\n";
  const ReadOut result = run(text);
  ASSERT_FALSE(result.error);
  const std::vector<Event> expected = {
      mark(K::ObjectStart), key("\"a\\n\""), mark(K::ArrayStart),
      scalar(ScalarKind::Number, "1"), scalar(ScalarKind::Number, "-0.5E+3"),
      scalar(ScalarKind::String, "\"x\\\"y\""), scalar(ScalarKind::Bool, "true"),
      scalar(ScalarKind::Bool, "false"), scalar(ScalarKind::Null, "null"),
      mark(K::ObjectStart), mark(K::ObjectEnd), mark(K::ArrayEnd), mark(K::ObjectEnd)};
  EXPECT_EQ(result.events, expected);
  // Slices point into the source, not into copies.
  EXPECT_EQ(result.events[1].raw.data(), text.data() + 2);
}

TEST(JsonEvents, EmptyContainersIgnoreTheDepthLimit) {
  EXPECT_EQ(run("[]", 0).events, (std::vector<Event>{mark(K::ArrayStart), mark(K::ArrayEnd)}));
  EXPECT_FALSE(run("[ \n ]", 0).error);
  EXPECT_EQ(run("[1]", 0).error, limit());
  EXPECT_EQ(run("{\"a\":1}", 0).error, limit());
  EXPECT_FALSE(run("[[]]", 1).error);
  EXPECT_EQ(run("[[1]]", 1).error, limit());
}

TEST(JsonEvents, EndAndErrorsRepeat) {
  Events done("1", 4);
  ASSERT_TRUE(done.next_event().has_value());
  for (int i = 0; i < 2; ++i) {
    events::Next next = done.next_event();
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next.value());
  }
  Events broken("[1,]", 4);
  (void)broken.next_event();
  (void)broken.next_event();
  EXPECT_EQ(broken.next_event().error(), syntax(1));
  EXPECT_EQ(broken.next_event().error(), syntax(1));
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::size_t events_before;  // events read before the error
  JsonError error;
};

class JsonErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(JsonErrors, StopAtTheFirstProblem) {
  const ReadOut result = run(GetParam().text);
  EXPECT_EQ(result.events.size(), GetParam().events_before);
  EXPECT_EQ(result.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonErrors,
    testing::Values(
        ErrorCase{"empty", "", 0, syntax(1)},
        ErrorCase{"blank", " \n\t\r\n", 0, syntax(3)},
        ErrorCase{"object_trailing_comma", "{\"a\":1,}", 3, syntax(1)},
        ErrorCase{"array_trailing_comma", "[1,]", 2, syntax(1)},
        ErrorCase{"two_numbers", "1 2", 1, syntax(1)},
        ErrorCase{"point_without_digits", "1.", 0, syntax(1)},
        ErrorCase{"exponent_without_digits", "1e", 0, syntax(1)},
        ErrorCase{"signed_exponent_without_digits", "1e+", 0, syntax(1)},
        ErrorCase{"lone_minus", "-", 0, syntax(1)},
        ErrorCase{"leading_zero", "01", 1, syntax(1)},
        ErrorCase{"raw_tab_in_string", "\"a\tb\"", 0, syntax(1)},
        ErrorCase{"short_unicode_escape", "\"\\u12g4\"", 0, syntax(1)},
        ErrorCase{"bad_escape", "\"\\x\"", 0, syntax(1)},
        ErrorCase{"unclosed_string", "\"abc", 0, syntax(1)},
        ErrorCase{"backslash_at_end", "\"abc\\", 0, syntax(1)},
        ErrorCase{"third_line", "{\n  \"a\": 1,\n  \"b\" 2\n}", 3, syntax(3)},
        ErrorCase{"mismatched_closer", "[1}", 2, syntax(1)},
        ErrorCase{"unclosed_array", "[1,\n2", 3, syntax(2)},
        ErrorCase{"key_not_string", "{1:2}", 1, syntax(1)},
        ErrorCase{"missing_colon", "{\"a\" 1}", 1, syntax(1)},
        ErrorCase{"bad_literal", "[tru]", 1, syntax(1)},
        ErrorCase{"stray_byte", "?", 0, syntax(1)},
        ErrorCase{"missing_comma", "[1 2]", 2, syntax(1)},
        ErrorCase{"closer_at_top", "1]", 1, syntax(1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonEvents, ValidEscapesAndNumbers) {
  for (const char* text : {"\"\\u00e9\\uD83D\\uDE00\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "0", "-0", "0.25",
                           "12e5", "1E-2", "\"\xC3\xA9\""}) {
    const ReadOut result = run(text);
    EXPECT_FALSE(result.error) << text;
    ASSERT_EQ(result.events.size(), 1u) << text;
    EXPECT_EQ(result.events[0].raw, text);
  }
}

TEST(JsonCount, CountsStartsAndScalars) {
  EXPECT_EQ(events::try_count_values("{\"a\": [1, 2, {}]}", 512).value(), 5u);
  EXPECT_EQ(events::try_count_values("\"only\"", 512).value(), 1u);
  EXPECT_EQ(events::try_count_values("[[1]]", 1).error(), limit());
  EXPECT_EQ(events::try_count_values("[1,\n\n x]", 512).error(), syntax(3));
}

TEST(JsonReindent, LaysOutOneMemberPerLine) {
  EXPECT_EQ(reindent("{\"a\":[1,{}],\"b\":[]}").value(),
            "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": []\n}");
  EXPECT_EQ(reindent(" [ ] ").value(), "[]");
  EXPECT_EQ(reindent("\n 1.50e+2 \n").value(), "1.50e+2");
  EXPECT_EQ(reindent("{\"k\\u0041\" : {\"x\":null}}").value(),
            "{\n  \"k\\u0041\": {\n    \"x\": null\n  }\n}");
  EXPECT_EQ(reindent("[[[]],\"s\"]").value(), "[\n  [\n    []\n  ],\n  \"s\"\n]");
}

TEST(JsonReindent, DepthAndErrors) {
  EXPECT_TRUE(reindent(nested_arrays(256)).has_value());
  EXPECT_EQ(reindent(nested_arrays(257)).error(), limit());
  EXPECT_EQ(reindent("{\n\"a\": 1,\n}").error(), syntax(3));
}

TEST(JsonReindent, OutputIsCapped) {
  // Each short element becomes a line with its indentation, so this input
  // grows past the cap when laid out.
  std::string text = "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[";
  const std::size_t elements = kReindentMaxBytes / 32;
  text.reserve(text.size() + elements * 2 + 64);
  for (std::size_t i = 0; i < elements; ++i) text += "1,";
  text += "1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]";
  EXPECT_EQ(reindent(text).error(), limit());
}

TEST(JsonMinified, LineCountAndWidth) {
  const std::string wide501(501, 'x');
  EXPECT_TRUE(looks_minified("{\n" + wide501 + "\n}"));
  EXPECT_FALSE(looks_minified("a\nb\nc\n" + std::string(10000, 'x') + "\ne"));
  EXPECT_FALSE(looks_minified(std::string(500, 'x')));
  EXPECT_TRUE(looks_minified(wide501));
  // Characters, not bytes: 300 two-byte characters are 300.
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
  EXPECT_FALSE(looks_minified(accented));
  // A final line feed adds no line; carriage returns before it are not counted.
  EXPECT_TRUE(looks_minified("1\n2\n3\n" + wide501 + "\n"));
  EXPECT_FALSE(looks_minified("1\n2\n3\n" + wide501 + "\n\n"));
  EXPECT_FALSE(looks_minified(std::string(500, 'x') + "\r\n"));
  EXPECT_FALSE(looks_minified(""));
}

TEST(JsonUnescape, DecodesOneStringLiteral) {
  struct Case {
    std::string raw;
    std::string decoded;
  };
  const std::vector<Case> cases = {
      {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
      {"\"\\uD83D\"", "\xEF\xBF\xBD"},
      {"\"\\uDE00x\"", "\xEF\xBF\xBDx"},
      {"\"\\uD83D\\u0041\"", "\xEF\xBF\xBD" "A"},
      {"a\\qb", "aqb"},
      {"\"plain\"", "plain"},
      {"\"", "\""},
      {"\"\"", ""},
      {"\"\\\\\\\"\\/\"", "\\\"/"},
      {"\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
      {"\\u00e9\\u00C9", "\xC3\xA9\xC3\x89"},
      {"x\\", "x"},
      {"\\u12", "\xEF\xBF\xBD"},
      {"\\u12zz!", "\xEF\xBF\xBD!"},
      {"\\u\xC3\xA9" "abc", "\xEF\xBF\xBD"},
      {"\\\xC3\xA9", "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(unescape::unescape(c.raw), c.decoded) << c.raw;
}

}  // namespace json_stream_test
}  // namespace pilvar::text::json
