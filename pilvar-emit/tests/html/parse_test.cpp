/*
 * Turns literal HTML strings into node trees through parse_document and parse_fragment, then
 * checks the trees node by node. A document comes back as a single html root, while a fragment
 * comes back with its own top-level nodes. Beside the nodes, the result carries a count of removed
 * control characters and a flag for input nested past the depth limit. Nodes that sit deeper in a
 * tree are reached through find_element and find_in, which hand out pointers into the parsed
 * result.
 */
#include "pilvar/emit/formats/html/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/emit/formats/html/xhtml.hpp"

namespace parse_test {

using namespace pilvar::emit::formats::html;
using pilvar::emit::formats::html::parse::parse_document;
using pilvar::emit::formats::html::parse::parse_fragment;

// Depth-first search that tests a node before its children, so the outermost, earliest match wins.
// Names are compared exactly, so callers ask in lower case here. The pointer refers into the
// caller's tree and dies with it.
const HtmlNode* find_element(const HtmlNode& node, std::string_view name) {
  if (!node.is_element()) return nullptr;
  if (node.name == name) return &node;
  for (const HtmlNode& child : node.children) {
    if (const HtmlNode* found = find_element(child, name)) return found;
  }
  return nullptr;
}

const HtmlNode* find_in(const ParsedHtml& parsed, std::string_view name) {
  for (const HtmlNode& node : parsed.nodes) {
    if (const HtmlNode* found = find_element(node, name)) return found;
  }
  return nullptr;
}

// Empty input still yields html with an empty head and body for a document, since HTML parsing
// supplies those elements itself. A fragment has no such frame and stays empty.
TEST(HtmlParse, EmptyDocumentAndFragment) {
  const ParsedHtml doc = parse_document("");
  ASSERT_EQ(doc.nodes.size(), 1u);
  const HtmlNode& html = doc.nodes[0];
  EXPECT_EQ(html.name, "html");
  ASSERT_EQ(html.children.size(), 2u);
  EXPECT_EQ(html.children[0].name, "head");
  EXPECT_EQ(html.children[1].name, "body");
  EXPECT_TRUE(html.children[0].children.empty());
  EXPECT_TRUE(html.children[1].children.empty());
  EXPECT_FALSE(doc.too_deep);

  EXPECT_TRUE(parse_fragment("").nodes.empty());
}

// The doctype and both comments stand beside the html element, so a count of one node shows that
// they are gone.
TEST(HtmlParse, DocumentDropsTopLevelDoctypeAndComments) {
  const ParsedHtml doc = parse_document("<!DOCTYPE html><!-- a --><html><body><p>x</p></body></html><!-- b -->");
  ASSERT_EQ(doc.nodes.size(), 1u);
  EXPECT_EQ(doc.nodes[0].name, "html");
  EXPECT_EQ(doc.nodes[0].text(), "x");
}

TEST(HtmlParse, FragmentKeepsItsOwnTopLevelNodes) {
  // The trailing comment would have been a third top-level node.
  const ParsedHtml frag = parse_fragment("a<b>c</b><!-- gone -->");
  ASSERT_EQ(frag.nodes.size(), 2u);
  ASSERT_TRUE(frag.nodes[0].is_text());
  EXPECT_EQ(frag.nodes[0].data, "a");
  EXPECT_EQ(frag.nodes[1].name, "b");
  ASSERT_EQ(frag.nodes[1].children.size(), 1u);
  EXPECT_EQ(frag.nodes[1].children[0].data, "c");
}

TEST(HtmlParse, NamesAreLowercased) {
  // HTML parsing would normally restore the capitals of viewBox and linearGradient inside svg. The
  // tree holds them in lower case instead, and xlink:href loses its prefix.
  const ParsedHtml frag = parse_fragment(
      "<DIV CLASS=\"x\" Data-A=1><svg viewBox=\"0 0 1 1\" xlink:href=\"#a\"><linearGradient/></svg>"
      "<My-Widget>w</My-Widget></DIV>");
  ASSERT_EQ(frag.nodes.size(), 1u);
  const HtmlNode& div = frag.nodes[0];
  EXPECT_EQ(div.name, "div");
  ASSERT_EQ(div.attrs.size(), 2u);
  EXPECT_EQ(div.attrs[0].name, "class");
  EXPECT_EQ(div.attrs[1].name, "data-a");
  // The name asked for may have capitals, although the stored one is lower case.
  EXPECT_EQ(div.attr("Class"), "x");
  const HtmlNode* svg = find_element(div, "svg");
  ASSERT_NE(svg, nullptr);
  ASSERT_EQ(svg->attrs.size(), 2u);
  EXPECT_EQ(svg->attrs[0].name, "viewbox");
  EXPECT_EQ(svg->attrs[1].name, "href");
  EXPECT_NE(find_element(*svg, "lineargradient"), nullptr);
  const HtmlNode* widget = find_element(div, "my-widget");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->text(), "w");
}

TEST(HtmlParse, TextIsCleaned) {
  struct Case {
    std::string source;
    std::string text;
    std::uint64_t controls;
  };
  // A whole escape sequence such as ESC[31m vanishes without being counted, while lone control
  // characters are counted one by one. Tab and form feed stay, and CR and CRLF become LF. The
  // literals are split after \x01 and \x7f because a following b or c would be read as another hex
  // digit.
  const std::vector<Case> cases = {
      {"plain &amp; &eacute;", "plain & \u00e9", 0},
      {"a\x1b[31mred\x1b[0m b", "ared b", 0},
      {"a\x01" "b\x7f" "c", "abc", 2},
      {"a\r\nb\rc\td\fe", "a\nb\nc\td\fe", 0},
      {"a\u0085b", "ab", 1},
  };
  for (const Case& c : cases) {
    const ParsedHtml frag = parse_fragment("<p>" + c.source + "</p>");
    ASSERT_EQ(frag.nodes.size(), 1u) << c.source;
    EXPECT_EQ(frag.nodes[0].text(), c.text) << c.source;
    EXPECT_EQ(frag.control_chars, c.controls) << c.source;
  }
}

// The parser would turn control characters into U+FFFD wherever they stand,
// so they are removed (and counted) from the markup as well as the text.
TEST(HtmlParse, ControlCharactersAreRemovedEverywhereAndCounted) {
  const ParsedHtml frag = parse_fragment("<p>a\x02</p><p title=\"t\x03\">b\x04</p>");
  EXPECT_EQ(frag.control_chars, 3u);
  ASSERT_EQ(frag.nodes.size(), 2u);
  EXPECT_EQ(frag.nodes[0].text(), "a");
  EXPECT_EQ(frag.nodes[1].attr("title"), "t");
  EXPECT_EQ(frag.nodes[1].text(), "b");
}

TEST(HtmlParse, DeepNestingIsFlattenedAtTheLimit) {
  constexpr int divs = 600;
  std::string source = "<html><body>";
  // The digit comes before the next div opens, so the nested div is the last child of its parent.
  // The walk below relies on that by following children.back().
  for (int i = 0; i < divs; ++i) source += "<div id=\"d" + std::to_string(i) + "\">" + std::to_string(i % 10);
  // This control character sits in the innermost div, below the limit, and must still be counted.
  source += "\x01";
  for (int i = 0; i < divs; ++i) source += "</div>";
  source += "</body></html>";

  const ParsedHtml doc = parse_document(source);
  EXPECT_TRUE(doc.too_deep);
  EXPECT_EQ(doc.control_chars, 1u);

  // html is depth 1 and body depth 2, so the div at depth 512 is number 510.
  const HtmlNode* node = find_in(doc, "body");
  ASSERT_NE(node, nullptr);
  std::size_t depth = 2;
  std::string expected_text;
  // Starting at body, 510 steps lead to d0, d1 and so on up to d509, which takes the depth from 2
  // to 512.
  for (int i = 0; i < 510; ++i) {
    ASSERT_GE(node->children.size(), 1u);
    node = &node->children.back();
    ASSERT_TRUE(node->is_element());
    ++depth;
  }
  EXPECT_EQ(depth, kMaxHtmlDepth);
  EXPECT_EQ(node->attr("id"), "d509");
  ASSERT_EQ(node->children.size(), 1u);
  ASSERT_TRUE(node->children[0].is_text());
  // Divs 509 to 599 leave 600 - 509 = 91 digits, joined into a single text node at the limit.
  for (int i = 509; i < divs; ++i) expected_text += std::to_string(i % 10);
  EXPECT_EQ(node->children[0].data, expected_text);
  // One digit per div, 600 in all: flattening drops elements but no text.
  EXPECT_EQ(doc.nodes[0].text().size(), static_cast<std::size_t>(divs));
}

TEST(HtmlParse, ShallowInputIsNotTooDeep) {
  EXPECT_FALSE(parse_document("<div><div><p>x</p></div></div>").too_deep);
}

}  // namespace parse_test
