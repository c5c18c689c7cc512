/*
 * Checks how XML property lists become the same data tree that the JSON reader yields. `convert`
 * parses a text as XML and passes the document to plist::to_data, and the tests compare the
 * resulting tree, or its one-line form, with the expected one. Since the one-line form is JSON,
 * the quoting of strings is tested first and on its own. Rejection is all or nothing: an
 * unsupported shape gives no tree at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/data/plist.hpp"
#include "pilvar/emit/formats/data/tree.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"

namespace plist_test {

using namespace pilvar::emit::formats;
using data::DataNode;
using data::Key;
using data::ScalarKind;

// An empty result can mean that the XML did not parse or that the tree was refused. The first case
// also records a test failure, so a malformed row in the table of rejected shapes cannot pass by
// accident.
std::optional<DataNode> convert(std::string_view xml_text) {
  auto document = xml::parse::parse(xml_text);
  EXPECT_TRUE(document.has_value()) << xml_text;
  if (!document.has_value()) return std::nullopt;
  return data::plist::to_data(document.value());
}

std::string wrap(std::string_view body) { return "<plist version=\"1.0\">" + std::string(body) + "</plist>"; }

// A property list has no JSON spelling of its own, so the raw form is the one the converter makes:
// quoted for strings, dates and data, bare for numbers and booleans.
DataNode scalar(ScalarKind kind, std::string text, std::string raw) {
  return DataNode{DataNode::Scalar{std::move(text), std::move(raw), kind}};
}

TEST(PlistQuote, JsonForm) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  // The row of control characters gives its length of 5 because it ends in a zero byte, where a
  // plain literal would stop. Tab, line feed and carriage return get short escapes, other control
  // characters the four-digit form; DEL, the slash and letters beyond ASCII pass unchanged.
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\\b\"c", R"("a\\b\"c")"},
      {"\t\n\r", R"("\t\n\r")"},
      {std::string_view("\x08\x0c\x01\x1f\x00", 5), R"("\u0008\u000c\u0001\u001f\u0000")"},
      {"\x7f/</", "\"\x7f/</\""},
      {"caf\u00e9 \U0001F600", "\"caf\u00e9 \U0001F600\""},
  };
  for (const auto& c : cases) EXPECT_EQ(data::plist::quote(c.text), c.quoted) << c.text;
}

TEST(PlistToData, Scalars) {
  struct Case {
    std::string_view body;
    DataNode expected;
  };
  // Strings keep their blanks and join text, CDATA and entities across comments. Numbers and dates
  // are trimmed but not interpreted, so -0x1F stays hexadecimal and an empty real stays empty. A
  // boolean comes from the element's name, whatever text it holds. Data loses all its blanks, even
  // a no-break space in the middle, and remains Base64.
  const std::vector<Case> cases = {
      {"<string> a b </string>", scalar(ScalarKind::String, " a b ", R"(" a b ")")},
      {"<string>x<![CDATA[<y>]]>&amp;<!-- no --><?pi no?>z</string>",
       scalar(ScalarKind::String, "x<y>&z", R"("x<y>&z")")},
      {"<string/>", scalar(ScalarKind::String, "", R"("")")},
      {"<string>tab\there\n</string>", scalar(ScalarKind::String, "tab\there\n", R"("tab\there\n")")},
      {"<integer> 42 </integer>", scalar(ScalarKind::Number, "42", "42")},
      {"<integer>\n-0x1F\t</integer>", scalar(ScalarKind::Number, "-0x1F", "-0x1F")},
      {"<real>1.50</real>", scalar(ScalarKind::Number, "1.50", "1.50")},
      {"<real></real>", scalar(ScalarKind::Number, "", "")},
      {"<true/>", scalar(ScalarKind::Bool, "true", "true")},
      {"<true>no</true>", scalar(ScalarKind::Bool, "true", "true")},
      {"<false>  </false>", scalar(ScalarKind::Bool, "false", "false")},
      {"<date> 2024-01-02T03:04:05Z\n</date>",
       scalar(ScalarKind::Date, "2024-01-02T03:04:05Z", R"("2024-01-02T03:04:05Z")")},
      {"<data>\n\tSGVs\n\tbG8=\n</data>", scalar(ScalarKind::Data, "SGVsbG8=", R"("SGVsbG8=")")},
      {"<data>QU&#xA0;JD</data>", scalar(ScalarKind::Data, "QUJD", R"("QUJD")")},
  };
  for (const auto& c : cases) {
    const auto converted = convert(wrap(c.body));
    ASSERT_TRUE(converted.has_value()) << c.body;
    EXPECT_EQ(*converted, c.expected) << c.body;
  }
}

TEST(PlistToData, Containers) {
  // The repeated name key stays twice, in order. A key that opens with a comment comes out with
  // empty text, unlike a string, which reads on past comments. Only the first element inside plist
  // is converted, so the string after the dict has no effect.
  const auto converted = convert(
      "<?xml version=\"1.0\"?>\n<!-- a note -->\n"
      "<plist version=\"1.0\"><!-- first --><dict>\n"
      "  <key>name</key> <string>Ada</string>\n"
      "  <!-- between --><key>list</key><array><integer>1</integer><dict/><array/></array>\n"
      "  <key>name</key><false/>\n"
      "  <key><!-- c -->hidden</key><real>2</real>\n"
      "  <key>q\"</key><date>d</date>\n"
      "</dict><string>ignored</string></plist>");
  ASSERT_TRUE(converted.has_value());
  const DataNode expected{DataNode::Object{{
      {Key{"name", R"("name")"}, scalar(ScalarKind::String, "Ada", R"("Ada")")},
      {Key{"list", R"("list")"},
       DataNode{DataNode::Array{{scalar(ScalarKind::Number, "1", "1"), DataNode{DataNode::Object{}},
                                 DataNode{DataNode::Array{}}}}}},
      {Key{"name", R"("name")"}, scalar(ScalarKind::Bool, "false", "false")},
      {Key{"", R"("")"}, scalar(ScalarKind::Number, "2", "2")},
      {Key{"q\"", R"("q\"")"}, scalar(ScalarKind::Date, "d", R"("d")")},
  }}};
  EXPECT_EQ(*converted, expected);
  EXPECT_EQ(data::node::compact(*converted),
            R"({"name": "Ada", "list": [1, {}, []], "name": false, "": 2, "q\"": "d"})");
}

TEST(PlistToData, NamespacesAreNotLookedAt) {
  // Elements are matched by the name after the prefix, so p:true counts as true.
  const auto converted = convert(R"(<p:plist xmlns:p="urn:x"><p:array><p:true/></p:array></p:plist>)");
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(data::node::compact(*converted), "[true]");
}

TEST(PlistToData, RejectedShapes) {
  // Element names are matched with regard to case, the root has to be plist, and it has to hold an
  // element. Keys and values must alternate without a rest, and scalars may not hold elements. The
  // last row puts one misspelt name five levels down to show that it still rejects the whole text.
  const std::vector<std::string> cases = {
      "<PList><dict/></PList>",
      "<dict><key>a</key><string>b</string></dict>",
      "<plist/>",
      "<plist>text only<!-- c --></plist>",
      wrap("<dict><key>a</key><string>b</string><key>dangling</key></dict>"),
      wrap("<dict><string>not a key</string><string>b</string></dict>"),
      wrap("<dict><key>a</key><uid>1</uid></dict>"),
      wrap("<string>a<b/></string>"),
      wrap("<integer><i>1</i></integer>"),
      wrap("<true><x/></true>"),
      wrap("<uid>1</uid>"),
      wrap("<array><string>ok</string><set/></array>"),
      wrap("<array><array><array><dict><key>k</key><Integer>1</Integer></dict></array></array></array>"),
  };
  for (const auto& text : cases) EXPECT_FALSE(convert(text).has_value()) << text;
}

}  // namespace plist_test
