/*
 * Checks the node helpers on trees built by hand, without the parser, so odd input such as
 * duplicate attributes or invalid names reaches them unchanged. The first tests cover attribute
 * lookup, joined text, the two treatments of white space and the filters for content and images.
 * The rest cover the SVG writer, which appends to a string and must produce well-formed XML from
 * loose HTML nodes.
 */
#include "pilvar/emit/formats/html/node.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace node_test {

using namespace pilvar::emit::formats::html;

TEST(HtmlNode, AttrIgnoresAsciiCaseAndTheFirstMatchWins) {
  const HtmlNode div = HtmlNode::make_element("div", {{"class", "a"}, {"CLASS", "b"}, {"id", "x"}});
  EXPECT_EQ(div.attr("Class"), "a");
  EXPECT_EQ(div.attr("ID"), "x");
  EXPECT_FALSE(div.attr("title").has_value());
  // A text node has no attributes, even when its text equals the name asked for.
  EXPECT_FALSE(HtmlNode::make_text("class").attr("class").has_value());
}

// The br adds neither a line break nor a space, and white space inside the runs is kept, so
// callers that need word borders must add them.
TEST(HtmlNode, TextJoinsRunsWithNothingBetween) {
  const HtmlNode p = HtmlNode::make_element(
      "p", {}, {HtmlNode::make_text("a"), HtmlNode::make_element("br"),
                HtmlNode::make_element("span", {}, {HtmlNode::make_text("b")})});
  EXPECT_EQ(p.text(), "ab");
  EXPECT_EQ(HtmlNode::make_text(" x ").text(), " x ");
}

TEST(HtmlText, WordsSplitAtUnicodeWhiteSpaceAndCollapseAtAsciiOnly) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(collect_words(" one\ttwo\n"), (Words{"one", "two"}));
  // The no-break space, the ideographic space and the vertical tab all separate words here, while
  // collapse_ws below leaves the no-break space and the vertical tab alone.
  EXPECT_EQ(collect_words("a\u00a0b\u3000c\vd"), (Words{"a", "b", "c", "d"}));
  EXPECT_EQ(collect_words(" \u2028 "), Words{});
  EXPECT_EQ(collapse_ws(" one\ttwo\n"), "one two");
  EXPECT_EQ(collapse_ws("a\u00a0b"), "a\u00a0b");
  // Space, form feed, carriage return and space form one run and become a single space.
  EXPECT_EQ(collapse_ws("a\vb \f\r c"), "a\vb c");
  EXPECT_EQ(collapse_ws(" \t\n"), "");
}

TEST(HtmlNode, HeadOrBlankAndContentNodes) {
  std::vector<HtmlNode> nodes;
  // These five ASCII characters count as blank. The vertical tab in the third node does not, so
  // that node is content.
  nodes.push_back(HtmlNode::make_text(" \t\n\f\r"));
  nodes.push_back(HtmlNode::make_element("title"));
  nodes.push_back(HtmlNode::make_text("\v"));
  nodes.push_back(HtmlNode::make_element("meta"));
  nodes.push_back(HtmlNode::make_element("p"));
  nodes.push_back(HtmlNode::make_text(""));
  const std::vector<const HtmlNode*> content = content_nodes(nodes);
  ASSERT_EQ(content.size(), 2u);
  // The result points into the given vector and copies nothing, so nodes must not grow or go away
  // while content is in use.
  EXPECT_EQ(content[0], &nodes[2]);
  EXPECT_EQ(content[1], &nodes[4]);
  for (const char* name : {"head", "link", "style"}) EXPECT_TRUE(is_head_or_blank(HtmlNode::make_element(name)));
}

// The node itself counts too, as the bare svg shows, and the word "img" in a text is not an image.
TEST(HtmlNode, ContainsImageLooksThroughTheSubtree) {
  const HtmlNode deep = HtmlNode::make_element(
      "div", {}, {HtmlNode::make_element("p", {}, {HtmlNode::make_element("image")})});
  EXPECT_TRUE(contains_image(deep));
  EXPECT_TRUE(contains_image(HtmlNode::make_element("svg")));
  EXPECT_FALSE(contains_image(HtmlNode::make_element("div", {}, {HtmlNode::make_text("img")})));
}

TEST(HtmlSvg, RootDeclaresNamespacesAndDropsForeignAttributes) {
  const HtmlNode svg = HtmlNode::make_element(
      "svg", {{"xmlns", "x"}, {"xmlns:foo", "y"}, {"epub:type", "z"}, {"xlink:href", "#a"}});
  std::string out;
  // The first flag writes the SVG namespace and the second the xlink one. The node's own xmlns
  // attributes are dropped, as repeating an attribute would make the XML invalid.
  serialize_svg(svg, true, true, out);
  EXPECT_EQ(out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "xlink:href=\"#a\"></svg>");
}

TEST(HtmlSvg, EscapesDropsBadNamesAndDuplicates) {
  const HtmlNode svg = HtmlNode::make_element(
      "svg", {{"width", "1"}, {"width", "2"}, {"1bad", "x"}, {"title", "a\"<&>"}, {"xml:lang", "en"}},
      {HtmlNode::make_text("a<b>&c\""), HtmlNode::make_element("g:1", {}, {HtmlNode::make_text("gone")}),
       HtmlNode::make_element("9g", {}, {HtmlNode::make_text("gone")}),
       HtmlNode::make_element("path", {{"d", "M0"}})});
  // Starts with some text to show that the writer appends and does not clear the string.
  std::string out = "prefix:";
  serialize_svg(svg, false, false, out);
  // The first width wins and the invalid name 1bad is dropped. The element 9g disappears with its
  // content, whereas g:1 is a valid name and stays. A double quote is escaped in an attribute
  // value but not in text.
  EXPECT_EQ(out,
            "prefix:<svg width=\"1\" title=\"a&quot;&lt;&amp;&gt;\" xml:lang=\"en\">a&lt;b&gt;&amp;c\""
            "<g:1>gone</g:1><path d=\"M0\"></path></svg>");

  std::string root_only;
  serialize_svg(HtmlNode::make_element("svg"), true, false, root_only);
  EXPECT_EQ(root_only, "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
}

TEST(HtmlSvg, ManyAttributesKeepTheFirstOfEachNameInOrder) {
  // Enough names to leave the short list the writer starts with; every
  // name comes twice, the repeat at a distance.
  constexpr int kNames = 40;
  std::vector<HtmlAttr> attrs;
  std::string expected = "<svg";
  for (int i = 0; i < kNames; ++i) {
    attrs.push_back({"a" + std::to_string(i), std::to_string(i)});
    expected += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  }
  // Runs backwards, so the distance varies: a39 is repeated at once, a0 only 79 places later. The
  // name added after all repeats must still be written.
  for (int i = kNames - 1; i >= 0; --i) attrs.push_back({"a" + std::to_string(i), "again"});
  attrs.push_back({"last", "z"});
  expected += " last=\"z\"></svg>";
  std::string out;
  serialize_svg(HtmlNode::make_element("svg", std::move(attrs)), false, false, out);
  EXPECT_EQ(out, expected);
}

TEST(HtmlSvg, XmlNames) {
  EXPECT_TRUE(is_xml_name("_a-b.c:d9"));
  EXPECT_FALSE(is_xml_name(""));
  EXPECT_FALSE(is_xml_name("-a"));
  EXPECT_FALSE(is_xml_name("a b"));
  // Only ASCII letters are accepted, which is stricter than XML's own rule for names.
  EXPECT_FALSE(is_xml_name("\u00e9"));
}

}  // namespace node_test
