// The data readers and encoders: what each reader makes of its format, the
// limits and budgets that end hostile input with an error, the encoders'
// exact bytes, and round trips of generated values.

#include "selvo/library/loading/loading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/library.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace loading_test {

using loading::RowType;
using Reader = utils::Expected<Value, LoadError> (*)(std::string_view);

// Brings both outcomes into one string so that a table needs a single expected column. A string
// value is quoted by repr, so it cannot be mistaken for the "error: " form.
std::string shown(const utils::Expected<Value, LoadError>& result) {
  return result ? repr(*result) : "error: " + result.error().message.str();
}

Value str(std::string_view text) { return Value::from_str(Str(text)); }
Value array(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }
// Pairs are inserted in the order given. The encoders' tables depend on this, since keys are
// written in the dictionary's order.
Value dict(std::vector<std::pair<std::string, Value>> entries) {
  Dict out;
  for (auto& [key, value] : entries) out.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(out));
}

// The readers are data-loading bindings; the four structured ones carry
// their encoder, and nothing else, in their scope.
TEST(Bindings, ReadersAndTheirEncoders) {
  // The library is a named local because the scope and the bindings below are reached through
  // references and pointers into it.
  const Library library = LibraryBuilder{}.build();
  const Scope& global = library.global.scope();
  for (std::string_view name : {"json", "yaml", "toml", "cbor", "csv", "xml", "read"}) {
    const Binding* binding = global.get(name);
    ASSERT_NE(binding, nullptr) << name;
    EXPECT_EQ(binding->category, BindingCategory::DataLoading) << name;
    ASSERT_TRUE(binding->value.is(Kind::Func)) << name;
    const Scope* scope = binding->value.as_func().scope();
    // Only these four formats have an encoder, so csv, xml and read take the branch that expects
    // nothing in the scope.
    const bool encodes = name == "json" || name == "yaml" || name == "toml" || name == "cbor";
    if (!encodes) {
      // A function without a scope and one with an empty scope are both accepted, since neither
      // offers anything to call.
      EXPECT_TRUE(scope == nullptr || scope->begin() == scope->end()) << name;
      continue;
    }
    ASSERT_NE(scope, nullptr) << name;
    std::vector<std::string> names;
    for (const auto& [key, inner] : *scope) names.push_back(key.str());
    // The whole list of names is compared, so a second binding beside the encoder fails as well.
    EXPECT_EQ(names, std::vector<std::string>{"encode"}) << name;
  }
}

// The input is a std::string and not a C string because CBOR inputs contain zero bytes, at which a
// C string would end.
struct ReadCase {
  const char* name;
  Reader reader;
  std::string input;
  std::string expected;  // the repr of the value, or "error: " and the message start
};

// A value must match in full, but an error only from its start. A row may thus stop after "failed
// to parse JSON (" and leave the parser's own wording open.
void check(const ReadCase& c) {
  const std::string got = shown(c.reader(c.input));
  if (c.expected.starts_with("error: ")) {
    EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
  } else {
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Taking int lets a list mix codes above 127 with characters such as 'a' without a narrowing
// error. Each one is then cut down to a single byte.
std::string cbor(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// In the CBOR map, a1 is a map of one pair, 61 a text of one byte, 82 a list of two, then 01 and
// 20 for 1 and -1. The 16-byte bignum with its top bit set is 2 to the power of 127 and becomes a
// float, while its negative counterpart is refused. The huge count announces nearly 2 to the power
// of 64 items in ten bytes and must fail at the end of the input, not by reserving room for them.
TEST(Readers, ValuesOfEachFormat) {
  // Integers outside the signed 64-bit range turn into floats: 9223372036854775807 stays exact,
  // 18446744073709551615 becomes 1.8446744073709552e19. In JSON, -0 is a float so that its sign
  // survives. A repeated key keeps its first place and takes the last value. The private datetime
  // key gives a date only when it is alone in its object. YAML keys become strings, and a signed
  // hexadecimal such as -0x1f stays text.
  const ReadCase cases[] = {
      {"json object", &loading::read_json, R"({"a": [1, 2.5, null, true], "b": "x"})",
       R"((a: (1, 2.5, none, true), b: "x"))"},
      {"json bom", &loading::read_json, "\xEF\xBB\xBF{}", "error: failed to parse JSON (unexpected Byte Order Mark)"},
      {"json u64 max", &loading::read_json, "18446744073709551615", "1.8446744073709552e19"},
      {"json i64 max", &loading::read_json, "9223372036854775807", "9223372036854775807"},
      {"json i64 min", &loading::read_json, "-9223372036854775808", "-9223372036854775808"},
      {"json below i64", &loading::read_json, "-9223372036854775809", "-9.223372036854776e18"},
      {"json exponent", &loading::read_json, "1e3", "1000.0"},
      {"json one point zero", &loading::read_json, "1.0", "1.0"},
      {"json negative zero", &loading::read_json, "[-0, 0]", "(-0.0, 0)"},
      {"json leading zero", &loading::read_json, "01", "error: failed to parse JSON ("},
      {"json trailing", &loading::read_json, "{} x", "error: failed to parse JSON ("},
      {"json repeated key", &loading::read_json, R"({"a": 1, "b": 2, "a": 3})", "(a: 3, b: 2)"},
      {"json datetime", &loading::read_json, R"({"$__toml_private_datetime": "1979-05-27"})",
       "datetime(year: 1979, month: 5, day: 27)"},
      {"json datetime with more", &loading::read_json, R"({"$__toml_private_datetime": "1979-05-27", "b": 1})",
       R"(("$__toml_private_datetime": "1979-05-27", b: 1))"},
      {"yaml null bool int", &loading::read_yaml, "a: ~\nb: True\nc: 0x1f\n", "(a: none, b: true, c: 31)"},
      {"yaml floats and strings", &loading::read_yaml, "d: -.inf\ne: '1'\nf: 1.5e3\n",
       R"((d: -float.inf, e: "1", f: 1500.0))"},
      {"yaml plain text", &loading::read_yaml, "g: text\nh: 0o17\ni: +12\n", R"((g: "text", h: 15, i: 12))"},
      {"yaml not core numbers", &loading::read_yaml, "- -0x1f\n- 0b11\n- 1_000\n- .5.\n",
       R"(("-0x1f", "0b11", "1_000", ".5."))"},
      {"yaml keys", &loading::read_yaml, "1: a\ntrue: b\nnull: c\n", R"(("1": "a", true: "b", null: "c"))"},
      {"yaml big int", &loading::read_yaml, "99999999999999999999", "1e20"},
      {"yaml scalar document", &loading::read_yaml, "42", "42"},
      {"yaml empty", &loading::read_yaml, "", "error: failed to parse YAML ("},
      {"yaml two documents", &loading::read_yaml, "a: 1\n---\nb: 2\n", "error: failed to parse YAML ("},
      {"yaml own tag", &loading::read_yaml, "a: !mine 1\n",
       "error: failed to parse YAML (invalid type: enum, expected a Selvo value)"},
      {"yaml core tag", &loading::read_yaml, "a: !!str 12\nb: !!float 3\n", R"((a: "12", b: 3.0))"},
      {"yaml alias", &loading::read_yaml, "a: &x [1, 2]\nb: *x\n", "(a: (1, 2), b: (1, 2))"},
      {"yaml syntax", &loading::read_yaml, "a: [1, 2\n", "error: failed to parse YAML ("},
      {"toml table", &loading::read_toml, "a = 1\n[t]\nb = 'x'\n", R"((a: 1, t: (b: "x")))"},
      {"toml empty", &loading::read_toml, "", "(:)"},
      {"toml local date", &loading::read_toml, "d = 1979-05-27\n", "(d: datetime(year: 1979, month: 5, day: 27))"},
      {"toml bad utf8", &loading::read_toml, "a = \"\xff\"", "error: failed to convert to string (file is not valid UTF-8)"},
      {"toml syntax", &loading::read_toml, "a = \n", "error: failed to parse TOML ("},
      {"cbor map", &loading::read_cbor, cbor({0xa1, 0x61, 'a', 0x82, 0x01, 0x20}), "(a: (1, -1))"},
      {"cbor half", &loading::read_cbor, cbor({0xf9, 0x3e, 0x00}), "1.5"},
      {"cbor undefined", &loading::read_cbor, cbor({0xf7}), "none"},
      {"cbor trailing ignored", &loading::read_cbor, cbor({0x01, 0xff, 0xff}), "1"},
      {"cbor int key", &loading::read_cbor, cbor({0xa1, 0x01, 0x01}),
       "error: failed to parse CBOR (invalid type: integer, expected str)"},
      {"cbor other tag", &loading::read_cbor, cbor({0xc1, 0x01}),
       "error: failed to parse CBOR (invalid type: enum, expected a Selvo value)"},
      {"cbor bignum small", &loading::read_cbor, cbor({0xc2, 0x42, 0x01, 0x00}), "256"},
      {"cbor bignum 16 top bit", &loading::read_cbor,
       cbor({0xc2, 0x50, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "1.7014118346046923e38"},
      {"cbor negative bignum too large", &loading::read_cbor,
       cbor({0xc3, 0x50, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       "error: failed to parse CBOR (integer too large)"},
      {"cbor bignum 17", &loading::read_cbor,
       cbor({0xc2, 0x51, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       "error: failed to parse CBOR (invalid type: enum"},
      {"cbor simple", &loading::read_cbor, cbor({0xe0}),
       "error: failed to parse CBOR (invalid type: simple, expected known simple value)"},
      {"cbor chunks", &loading::read_cbor, cbor({0x7f, 0x61, 'a', 0x62, 'b', 'c', 0xff}), R"("abc")"},
      {"cbor huge count", &loading::read_cbor, cbor({0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}),
       "error: failed to parse CBOR (unexpected end of input)"},
      {"xml bad utf8", &loading::read_xml, "<a>\xff</a>", "error: failed to convert to string (file is not valid UTF-8)"},
      {"xml mismatch", &loading::read_xml, "<a><b></c></a>", "error: failed to parse XML (found closing tag 'c' instead of 'b')"},
      {"xml unknown entity", &loading::read_xml, "<a>&nope;</a>", "error: failed to parse XML (unknown entity 'nope')"},
      {"xml duplicate attribute", &loading::read_xml, "<a x='1' x='2'/>",
       "error: failed to parse XML (duplicate attribute 'x')"},
      {"xml unbound prefix", &loading::read_xml, "<p:a/>", "error: failed to parse XML (unknown namespace prefix 'p')"},
      {"xml no root", &loading::read_xml, "<!-- only -->", "error: failed to parse XML (missing root node)"},
  };
  for (const ReadCase& c : cases) check(c);
}

// Nesting just within each reader's limit reads, one level more fails.
TEST(Readers, NestingLimits) {
  // Writes the opening part depth times and then the closing part as often: depth 2 with "[" and
  // "]" gives "[[]]".
  auto nested = [](std::uint32_t depth, std::string_view open, std::string_view close) {
    std::string out;
    for (std::uint32_t i = 0; i < depth; ++i) out += open;
    for (std::uint32_t i = 0; i < depth; ++i) out += close;
    return out;
  };
  // The limits come from the library's constants, so the test follows when one of them is changed.
  struct Limit {
    const char* name;
    Reader reader;
    std::uint32_t limit;
    std::string open, close;
  };
  // The CBOR byte 81 opens a list of exactly one item. Such a list has no end mark, so its closing
  // part is empty.
  const Limit limits[] = {
      {"json", &loading::read_json, loading::kJsonMaxDepth, "[", "]"},
      {"yaml", &loading::read_yaml, loading::kYamlMaxDepth, "[", "]"},
      {"cbor", &loading::read_cbor, loading::kCborMaxDepth, "\x81", ""},
  };
  for (const Limit& l : limits) {
    std::string ok = nested(l.limit, l.open, l.close);
    std::string over = nested(l.limit + 1, l.open, l.close);
    // The innermost one-item list still needs its item. Without the added 01 the input would end
    // too early and fail for a reason other than its depth.
    if (l.close.empty()) {
      ok.push_back('\x01');
      over.push_back('\x01');
    }
    EXPECT_TRUE(l.reader(ok).has_value()) << l.name << ": " << shown(l.reader(ok));
    const auto failed = l.reader(over);
    ASSERT_FALSE(failed.has_value()) << l.name;
    // The wording is checked so that a syntax error cannot pass for the depth limit.
    EXPECT_NE(failed.error().message.str().find("recursion limit exceeded"), std::string::npos) << l.name;
  }
  // Elements within the XML depth read; deeper ones are refused.
  std::string xml_ok = nested(loading::kXmlMaxDepth, "<a>", "</a>");
  // XML stands apart from the table because its refusal is tested without regard to the wording.
  EXPECT_TRUE(loading::read_xml(xml_ok).has_value());
  EXPECT_FALSE(loading::read_xml(nested(loading::kXmlMaxDepth + 1, "<a>", "</a>")).has_value());
}

// Inputs a few hundred bytes long that would stand for billions of values
// or characters end in an error instead.
TEST(Readers, BombsAreRefused) {
  // The first list has ten items, and each later one names the one before it ten times. The last,
  // a9, would therefore stand for 10 to the power of 10 strings.
  std::string yaml = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 10; ++i) {
    yaml += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    // The comma goes before all items but the first, giving "a1: &a1 [*a0, *a0" and so on.
    for (int j = 0; j < 10; ++j) yaml += (j ? ", *a" : "*a") + std::to_string(i - 1);
    yaml += "]\n";
  }
  const auto yaml_result = loading::read_yaml(yaml);
  ASSERT_FALSE(yaml_result.has_value());
  // Naming the alias limit matters: if the built text were malformed, the reader would fail too
  // and the test would prove nothing.
  EXPECT_NE(yaml_result.error().message.str().find("aliases expand to more than"), std::string::npos)
      << yaml_result.error().message.str();

  // The same growth with entities: the innermost text has 12 characters, and nine levels of ten
  // references make it 12 billion.
  std::string xml = "<!DOCTYPE r [<!ENTITY l0 \"lollollollol\">";
  for (int i = 1; i < 10; ++i) {
    xml += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) xml += "&l" + std::to_string(i - 1) + ";";
    xml += "\">";
  }
  // The entity is used only here. The declarations are harmless in size, and it is the reference
  // in the root that asks for the expansion.
  xml += "]><r>&l9;</r>";
  const auto xml_result = loading::read_xml(xml);
  ASSERT_FALSE(xml_result.has_value());
  EXPECT_NE(xml_result.error().message.str().find("entities expand to more than"), std::string::npos)
      << xml_result.error().message.str();

  // The entity refers to a file by its address. The error has to name the entity, which shows that
  // the reference was refused as such.
  const auto external =
      loading::read_xml("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>");
  ASSERT_FALSE(external.has_value());
  EXPECT_NE(external.error().message.str().find("external entity 'e' is not supported"), std::string::npos);

  // Two entities that contain each other would never finish expanding, however small the text, so
  // this is an error of its own and not a matter of size.
  const auto recursive = loading::read_xml("<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>");
  ASSERT_FALSE(recursive.has_value());
  EXPECT_NE(recursive.error().message.str().find("recursive entity"), std::string::npos);

  std::string many = "<r>";
  // The loop alone adds as many elements as the limit allows, so together with the root the
  // document is over it.
  for (std::uint64_t i = 0; i < loading::kXmlMaxNodes; ++i) many += "<a/>";
  many += "</r>";
  const auto nodes = loading::read_xml(many);
  ASSERT_FALSE(nodes.has_value());
  EXPECT_NE(nodes.error().message.str().find("nodes"), std::string::npos);
}

TEST(Readers, DeclaredEntitiesExpand) {
  // The declared entity, the predefined one and the character reference (hexadecimal 41 is "A")
  // all join the text around them, so the root has a single text child and not several pieces.
  const Value expected = array({dict({{"namespace", Value()},
                                     {"tag", str("r")},
                                     {"attrs", Value::from_dict(Dict())},
                                     {"children", array({str("hi world & A")})}})});
  EXPECT_EQ(shown(loading::read_xml("<!DOCTYPE r [<!ENTITY who \"world\">]><r>hi &who; &amp; &#x41;</r>")),
            repr(expected));
}

// Covers what is easily lost in a tree: blank text between elements, namespaces, and the nodes
// that are neither element nor text.
TEST(Readers, XmlTree) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:x=\"1\" y=\"2\">\n  <p:c/><!-- c --><?pi d?>"
      "<![CDATA[<raw>]]>t</r>";
  const auto result = loading::read_xml(text);
  ASSERT_TRUE(result.has_value()) << shown(result);
  // The comment and the processing instruction each leave such a node with an empty tag. They keep
  // their place among the children, so dropping them would shift the positions of later ones.
  const Value empty_node = dict({{"namespace", Value()},
                                 {"tag", str("")},
                                 {"attrs", Value::from_dict(Dict())},
                                 {"children", array({})}});
  // The xmlns declarations do not appear among the attributes, and p:x is listed as plain "x". The
  // unprefixed root takes the default namespace. The CDATA section and the "t" behind it form one
  // text, "<raw>t", while the blanks before the first child stay a text of their own.
  const Value expected = array({dict({
      {"namespace", str("urn:d")},
      {"tag", str("r")},
      {"attrs", dict({{"x", str("1")}, {"y", str("2")}})},
      {"children", array({str("\n  "),
                          dict({{"namespace", str("urn:p")},
                                {"tag", str("c")},
                                {"attrs", Value::from_dict(Dict())},
                                {"children", array({})}}),
                          empty_node, empty_node, str("<raw>t")})},
  })});
  EXPECT_EQ(repr(*result), repr(expected));
}

// Where the reader places an error, its line and column agree with the byte
// offset it gives.
TEST(Readers, YamlErrorPositions) {
  // Four ways to fail: a mapping inside a plain value, an indentation that fits no level, a list
  // left open, and a tag that is not part of the core set.
  const char* inputs[] = {"a: b: c\n", "a:\n  - 1\n - 2\n", "x: [1, 2\n", "k: !mine v\n"};
  for (const char* input : inputs) {
    const auto result = loading::read_yaml(input);
    ASSERT_FALSE(result.has_value()) << input;
    const ErrorPosition& at = result.error().position;
    // Asserted first, because only this kind is expected to carry both the byte range and the line
    // and column compared below.
    ASSERT_EQ(at.kind, ErrorPosition::Kind::RangeAndLineCol) << input << result.error().message.str();
    // The line and column are worked out anew from the start byte and the same input, so the two
    // ways of stating the place cannot drift apart unnoticed.
    EXPECT_EQ(at.line_col, LineCol::try_from_byte_pos(at.start, input))
        << input << " " << result.error().message.str() << " " << at.line_col.line << ":" << at.line_col.column;
  }
}

// A NUL byte in a folded scalar once came out of the YAML reader as text
// that is not UTF-8.
TEST(Readers, YamlTextIsUtf8) {
  // The length is passed because the text holds a NUL byte: without it the string would end there
  // and the case would be lost. Whoever edits the literal must adjust the number as well.
  const std::string input("- .1x0fNUNULL\x0e\x0e\x0e\x0e\x0e\n- >\0uoted\"\n- - nested\n", 35);
  const auto result = loading::read_yaml(input);
  // An error is an acceptable outcome for this input. Only a value that was returned has to be
  // valid text.
  if (!result) return;
  const auto cbor_out = loading::encode_cbor(*result);
  ASSERT_TRUE(cbor_out.has_value());
  // CBOR text must be UTF-8, so writing the value and reading it back serves as the check on all
  // strings in it at once.
  EXPECT_TRUE(loading::read_cbor(std::string(cbor_out->begin(), cbor_out->end())).has_value()) << shown(result);
}

// CSV has its own case type because its reader also takes a delimiter and the form of the rows,
// which the Reader signature has no room for.
struct CsvCase {
  const char* name;
  std::string input;
  char delimiter;
  RowType rows;
  std::string expected;
};

TEST(Readers, Csv) {
  // With dictionary rows the first line gives the keys, so a header alone yields no rows. A header
  // that repeats "a" over 1,2,3 keeps the last value, (a: "3", b: "2"). Inside quotes a delimiter
  // and a line break are text, and a doubled quote stands for one.
  const CsvCase cases[] = {
      {"array rows", "a,b\n1,2", ',', RowType::Array, R"((("a", "b"), ("1", "2")))"},
      {"dict rows", "a,b\r\n1,2\r\n", ',', RowType::Dict, R"(((a: "1", b: "2"),))"},
      {"header only", "a,b\n", ',', RowType::Dict, "()"},
      {"empty", "", ',', RowType::Array, "()"},
      {"quoted", "\"x,\"\"y\"\"\nz\",2\n", ',', RowType::Array, "((\"x,\\\"y\\\"\\nz\", \"2\"),)"},
      {"semicolon", "a;b\n", ';', RowType::Array, R"((("a", "b"),))"},
      {"repeated header", "a,b,a\n1,2,3\n", ',', RowType::Dict, R"(((a: "3", b: "2"),))"},
      {"ragged", "a,b\n1,2,3\n", ',', RowType::Array,
       "error: failed to parse CSV (found 3 instead of 2 fields in line 2)"},
      {"ragged dict", "a,b\n1,2,3\n", ',', RowType::Dict,
       "error: failed to parse CSV (found 3 instead of 2 fields in line 2)"},
      {"bad utf8", "a,\xff\n", ',', RowType::Array, "error: failed to parse CSV (file is not valid UTF-8)"},
  };
  for (const CsvCase& c : cases) {
    // Errors are compared in full here, unlike in check(), so the field counts and the line number
    // in them are fixed too.
    const std::string got = shown(loading::read_csv(c.input, c.delimiter, c.rows));
    EXPECT_EQ(got, c.expected) << c.name;
  }
  const auto ragged = loading::read_csv("a,b\n1,2,3\n", ',', RowType::Array);
  ASSERT_FALSE(ragged.has_value());
  // The first line with its line break takes 4 bytes, so the faulty row starts at byte 4. The
  // range is empty: it marks the start of the row and not its extent.
  EXPECT_EQ(ragged.error().position, ErrorPosition::range(4, 4));
}

// ---- encoders ---------------------------------------------------------------------------

Value f(double x) { return Value::from_float(x); }
Value i(std::int64_t x) { return Value::from_int(x); }

// The exact bytes are fixed for both layouts, so a change in spacing or in the form of numbers
// shows up here even if the output would still read back.
TEST(Encoders, JsonLayout) {
  struct Case {
    Value value;
    bool pretty;
    std::string expected;
  };
  // A whole float keeps a ".0" so that it reads back as a float, up to 1e15; from 1e16 an exponent
  // is used. NaN has no JSON form and becomes null. Control characters are escaped, while the
  // slash, 7f and text beyond ASCII pass through unchanged. Bytes are replaced by a description
  // such as "bytes(3)", so they do not survive a round trip.
  const Case cases[] = {
      {Value(), true, "null"},
      {f(1.0), true, "1.0"},
      {f(std::nan("")), true, "null"},
      {f(1e16), true, "1e+16"},
      {f(1e15), true, "1000000000000000.0"},
      {f(1e-5), true, "0.00001"},
      {f(1.5e-7), true, "1.5e-7"},
      {f(0.0), true, "0.0"},
      {f(-0.0), true, "-0.0"},
      {f(-2.5), true, "-2.5"},
      {Value::from_dict(Dict()), true, "{}"},
      {array({}), true, "[]"},
      {dict({{"a", array({i(1), i(2)})}}), true, "{\n  \"a\": [\n    1,\n    2\n  ]\n}"},
      {dict({{"a", array({i(1), i(2)})}, {"b", str("x")}}), false, R"({"a":[1,2],"b":"x"})"},
      {str("\t\n\"\\\x01/\xC3\xA9\x7f"), false, "\"\\t\\n\\\"\\\\\\u0001/\xC3\xA9\x7f\""},
      {Value::from_bytes(Bytes(Str("\x01\x02\x03"))), false, "\"bytes(3)\""},
  };
  for (const Case& c : cases) {
    auto out = loading::encode_json(c.value, c.pretty);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.expected) << repr(c.value);
  }
}

TEST(Encoders, YamlLayout) {
  struct Case {
    Value value;
    std::string expected;
  };
  // Strings that would read back as something else are quoted: 'true', '007', '1e3' and the empty
  // one. A text of several lines becomes a block whose mark records its end: "|-" for no final
  // line break, "|" for one, "|+" for more. A leading blank, or a line break in a key, calls for
  // double quotes instead.
  const Case cases[] = {
      {f(1e16), "1e16\n"},
      {f(std::nan("")), ".nan\n"},
      {f(-HUGE_VAL), "-.inf\n"},
      {str("true"), "'true'\n"},
      {str("007"), "'007'\n"},
      {str(""), "''\n"},
      {str("1e3"), "'1e3'\n"},
      {str("plain words"), "plain words\n"},
      {str("caf\xC3\xA9"), "caf\xC3\xA9\n"},
      {str("a\nb"), "|-\n  a\n  b\n"},
      {str(" a\nb"), "\" a\\nb\"\n"},
      {array({array({str("\nx\n\n")})}), "- - |+\n\n      x\n\n"},
      {str("a: b"), "'a: b'\n"},
      {dict({{"k", str("a\nb\n")}}), "k: |\n  a\n  b\n"},
      {dict({{"a", array({i(1), i(2)})}, {"b", Value::from_dict(Dict())}, {"c", array({})}}),
       "a:\n- 1\n- 2\nb: {}\nc: []\n"},
      {dict({{"a", dict({{"b", i(1)}, {"c", i(2)}})}}), "a:\n  b: 1\n  c: 2\n"},
      {array({dict({{"a", i(1)}, {"b", i(2)}}), array({i(3), i(4)})}), "- a: 1\n  b: 2\n- - 3\n  - 4\n"},
      {dict({{"1", i(1)}, {"x\ny", i(2)}}), "'1': 1\n\"x\\ny\": 2\n"},
  };
  for (const Case& c : cases) {
    auto out = loading::encode_yaml(c.value);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.expected) << repr(c.value);
  }
}

TEST(Encoders, TomlLayout) {
  struct Case {
    Value value;
    bool pretty;
    std::string expected;
  };
  // Plain values come before tables, because a key written after "[t]" would belong to t. A table
  // that holds only another table gets no header, hence "[only.inner]", but an empty one does, as
  // "[e]". The pretty layout breaks a list over several lines from two items on, and an inner list
  // is not indented further. A None in a table drops its key.
  const Case cases[] = {
      {dict({{"a", Value()}, {"b", i(1)}}), true, "b = 1\n"},
      {dict({{"x", f(1e16)}}), true, "x = 10000000000000000.0\n"},
      {dict({{"x", f(1.5e-7)}, {"n", f(-std::nan(""))}, {"z", f(-0.0)}}), true,
       "x = 0.00000015\nn = -nan\nz = -0.0\n"},
      {dict({{"a", array({i(1), i(2), i(3)})}}), true, "a = [\n    1,\n    2,\n    3,\n]\n"},
      {dict({{"a", array({i(1), i(2), i(3)})}}), false, "a = [1, 2, 3]\n"},
      {dict({{"a", array({i(1)})}}), true, "a = [1]\n"},
      {dict({{"a", array({array({i(1), i(2)}), dict({{"k", i(1)}, {"n", Value()}})})}}), true,
       "a = [\n    [\n    1,\n    2,\n],\n    { k = 1 },\n]\n"},
      {dict({{"top", i(1)}, {"t", dict({{"b", str("x y")}, {"sub", dict({{"c", i(2)}})}})}, {"e", Value::from_dict(Dict())}}),
       true, "top = 1\n\n[t]\nb = \"x y\"\n\n[t.sub]\nc = 2\n\n[e]\n"},
      {dict({{"only", dict({{"inner", dict({{"v", i(1)}})}})}}), true, "[only.inner]\nv = 1\n"},
      {dict({{"items", array({dict({{"a", i(1)}}), dict({{"a", i(2)}})})}}), true,
       "[[items]]\na = 1\n\n[[items]]\na = 2\n"},
      {dict({{"odd key", str("q\"")}}), true, "\"odd key\" = \"q\\\"\"\n"},
  };
  for (const Case& c : cases) {
    // The encoder takes a dictionary and not any value, since a TOML document is itself a table.
    auto out = loading::encode_toml(c.value.as_dict(), c.pretty);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.expected) << repr(c.value);
  }
  const auto none_item = loading::encode_toml(dict({{"a", array({Value()})}}).as_dict(), true);
  // Within a list None is an error and not dropped as it is in a table.
  ASSERT_FALSE(none_item.has_value());
  EXPECT_EQ(none_item.error(), "unsupported None value");
}

// Bytes are compared and not a value read back, because a number written wider than needed would
// read back the same.
TEST(Encoders, CborBytes) {
  struct Case {
    Value value;
    std::vector<std::uint8_t> expected;
  };
  // A float takes the shortest width that holds it exactly: 1.5 fits in a half, 100000.0 exceeds
  // the largest half and needs a single, 0.1 needs a double. The value near 5.96e-8 is the
  // smallest a half can hold, with the bits 0001. Integers up to 23 fit in the first byte, so 24
  // takes a second one. A negative n is stored as -1 - n, which for -1000 is 999, or 03e7.
  const Case cases[] = {
      {f(1.5), {0xf9, 0x3e, 0x00}},
      {f(0.1), {0xfb, 0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a}},
      {f(100000.0), {0xfa, 0x47, 0xc3, 0x50, 0x00}},
      {f(5.960464477539063e-8), {0xf9, 0x00, 0x01}},
      {f(std::nan("")), {0xf9, 0x7e, 0x00}},
      {f(-HUGE_VAL), {0xf9, 0xfc, 0x00}},
      {f(-0.0), {0xf9, 0x80, 0x00}},
      {i(-1), {0x20}},
      {i(24), {0x18, 0x18}},
      {i(-1000), {0x39, 0x03, 0xe7}},
      {Value::from_bytes(Bytes(Str("\x01\x02\x03"))), {0x43, 0x01, 0x02, 0x03}},
      {dict({{"a", Value()}, {"b", Value::from_bool(true)}}), {0xa2, 0x61, 'a', 0xf6, 0x61, 'b', 0xf5}},
  };
  for (const Case& c : cases) {
    auto out = loading::encode_cbor(c.value);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.expected) << repr(c.value);
  }
}

// ---- round trips ------------------------------------------------------------------------

// Random values of the kinds every format carries (CBOR also bytes).
class ValueGen {
 public:
  // The seed fixes the sequence of draws, so a failing value turns up again when the same build is
  // run again.
  explicit ValueGen(std::uint32_t seed) : rng_(seed) {}

  // The depth is the number of container levels still allowed. At 0 only the six scalar choices
  // are left, which is what ends the recursion. The flags leave out kinds that a format cannot
  // carry.
  Value value(int depth, bool with_bytes, bool with_none) {
    const int pick = static_cast<int>(rng_() % (depth > 0 ? 8 : 6));
    switch (pick) {
      case 0: return with_none ? Value() : Value::from_bool(false);
      case 1: return Value::from_bool(rng_() % 2 == 0);
      // A draw lies between 0 and 2 to the power of 32 less one, and 0, 1 or 2 times 2 to the
      // power of 31 is taken off. Values thus reach from -4294967296 to 4294967295, beyond 32 bits
      // on the negative side.
      case 2: return Value::from_int(static_cast<std::int64_t>(rng_()) - (std::int64_t{1} << 31) * (rng_() % 3));
      case 3: {
        // Dividing by 7 gives most values a long fraction, so that a lost digit is noticed. The
        // scaling by powers of two then spreads them over many magnitudes but keeps them finite:
        // NaN and infinities must not occur, since JSON has no form for them.
        const double mantissa = static_cast<double>(rng_()) / 7.0;
        return Value::from_float(std::ldexp(mantissa, static_cast<int>(rng_() % 120) - 60) * (rng_() % 2 ? 1 : -1));
      }
      case 4: return Value::from_str(Str(text()));
      case 5:
        // Without bytes this choice gives another string, so the number of choices stays the same
        // for each format.
        if (with_bytes) return Value::from_bytes(Bytes(Str(text())));
        return Value::from_str(Str(text()));
      case 6: {
        Array items;
        const std::size_t n = rng_() % 4;
        // Passing one level less to each of the up to three items bounds the size of the value as
        // well as its depth.
        for (std::size_t k = 0; k < n; ++k) items.push_back(value(depth - 1, with_bytes, with_none));
        return Value::from_array(std::move(items));
      }
      default: {
        Dict entries;
        const std::size_t n = rng_() % 4;
        // Equal keys may be drawn, quite often the empty one, so the dictionary can end up with
        // fewer than n entries.
        for (std::size_t k = 0; k < n; ++k) entries.insert(Str(text()), value(depth - 1, with_bytes, with_none));
        return Value::from_dict(std::move(entries));
      }
    }
  }

  std::string text() {
    // The pieces are chosen to collide with syntax: quotes, comment and list marks, a control
    // character, and words that look like other types. Joined at random they give texts such as "-
    // " or "01" that an encoder must quote to keep them strings.
    static const std::string_view kPieces[] = {"a", "B", " ", "\n", "\t", "\"", "'", "\\", ":", "#", "-",
                                               "0", "1", "true", "null", "\xC3\xA9", "\x01", "[", "}", ".", "~"};
    std::string out;
    // Zero pieces are possible, so the empty string occurs both as a value and as a key.
    const std::size_t n = rng_() % 6;
    for (std::size_t k = 0; k < n; ++k) out += kPieces[rng_() % std::size(kPieces)];
    return out;
  }

 private:
  // Each draw advances this state, so adding or removing one anywhere changes all values generated
  // after it.
  std::mt19937 rng_;
};

// The printed form is compared as well, so values that count as equal but print differently, for
// example in another key order, are still told apart.
bool same(const Value& a, const Value& b) { return ops::equal(a, b) && repr(a) == repr(b); }

// The value with every dictionary's keys in sorted order, as the TOML reader
// gives them.
Value sorted_keys(const Value& v) {
  // A list keeps its order, which is part of its value; only the dictionaries inside it are
  // sorted.
  if (v.is(Kind::Array)) {
    Array items;
    for (const Value& item : v.as_array()) items.push_back(sorted_keys(item));
    return Value::from_array(std::move(items));
  }
  // Scalars contain no keys and end the recursion.
  if (!v.is(Kind::Dict)) return v;
  std::vector<std::pair<Str, Value>> entries;
  for (const auto& [key, item] : v.as_dict()) entries.emplace_back(key, sorted_keys(item));
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first.str() < b.first.str(); });
  Dict out;
  // The new dictionary shows its keys in the order of insertion, so inserting the sorted pairs one
  // by one is what makes the order visible to repr.
  for (auto& [key, item] : entries) out.insert(key, std::move(item));
  return Value::from_dict(std::move(out));
}

// Keys and strings far longer than a line still read back: YAML bounds the
// length of a simple key.
TEST(RoundTrips, LongTexts) {
  // YAML allows an implicit key at most 1024 characters, so this one of 3000 has to be written in
  // another form. The text has no blank at which a long line could be broken.
  const std::string long_text(3000, 'k');
  const Value value = dict({{long_text, str(long_text)}});
  auto yaml = loading::encode_yaml(value);
  ASSERT_TRUE(yaml.has_value());
  auto yaml_back = loading::read_yaml(*yaml);
  ASSERT_TRUE(yaml_back.has_value()) << shown(yaml_back);
  EXPECT_TRUE(same(*yaml_back, value));
  auto toml = loading::encode_toml(value.as_dict(), true);
  ASSERT_TRUE(toml.has_value());
  auto toml_back = loading::read_toml(*toml);
  ASSERT_TRUE(toml_back.has_value()) << shown(toml_back);
  // No sorting is needed before this comparison, since the dictionary has a single key.
  EXPECT_TRUE(same(*toml_back, value));
}

TEST(RoundTrips, GeneratedValues) {
  // One generator serves all three loops, so changing the number of turns in the first also
  // changes the values the later ones see.
  ValueGen gen(20261218);
  for (int n = 0; n < 300; ++n) {
    // None is allowed here but bytes are not, because JSON writes them as a description that reads
    // back as a string.
    const Value value = gen.value(3, false, true);
    for (bool pretty : {true, false}) {
      auto json = loading::encode_json(value, pretty);
      ASSERT_TRUE(json.has_value());
      auto back = loading::read_json(*json);
      // A fatal assertion, because the next line dereferences the result. The encoded text is
      // printed with it, as a random value could not be looked up otherwise.
      ASSERT_TRUE(back.has_value()) << *json << shown(back);
      EXPECT_TRUE(same(*back, value)) << *json;
    }
    auto yaml = loading::encode_yaml(value);
    ASSERT_TRUE(yaml.has_value());
    auto yaml_back = loading::read_yaml(*yaml);
    ASSERT_TRUE(yaml_back.has_value()) << *yaml << shown(yaml_back);
    EXPECT_TRUE(same(*yaml_back, value)) << *yaml << "\n" << repr(*yaml_back) << "\n" << repr(value);
  }
  for (int n = 0; n < 300; ++n) {
    // CBOR is the one format here that has a type for bytes, so this loop is the only one that
    // draws them.
    const Value value = gen.value(3, true, true);
    auto cbor_out = loading::encode_cbor(value);
    ASSERT_TRUE(cbor_out.has_value());
    // The encoder returns a vector of bytes while the reader takes a string view, so the bytes are
    // copied into a string, zero bytes included.
    const std::string bytes(cbor_out->begin(), cbor_out->end());
    auto back = loading::read_cbor(bytes);
    ASSERT_TRUE(back.has_value()) << shown(back);
    EXPECT_TRUE(same(*back, value)) << repr(value);
  }
  for (int n = 0; n < 300; ++n) {
    Dict root;
    // The root is built here because a TOML document has to be a table, whereas value() might
    // return a scalar. None is left out: a table would lose the key and a list would be refused,
    // and neither reads back as the same value.
    for (int k = 0; k < 3; ++k) root.insert(Str(gen.text()), gen.value(3, false, false));
    for (bool pretty : {true, false}) {
      auto toml = loading::encode_toml(root, pretty);
      ASSERT_TRUE(toml.has_value());
      auto back = loading::read_toml(*toml);
      ASSERT_TRUE(back.has_value()) << *toml << shown(back);
      // The original is sorted before the comparison because the reader returns keys in sorted
      // order and same() is sensitive to order. The root is copied and not moved, as the second
      // layout still needs it.
      EXPECT_TRUE(same(*back, sorted_keys(Value::from_dict(root)))) << *toml;
    }
  }
}

}  // namespace loading_test
}  // namespace selvo::library
