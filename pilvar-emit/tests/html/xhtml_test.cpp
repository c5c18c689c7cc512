/*
 * Reads chapter markup as XML first and as HTML when that fails. numeric_entities turns named
 * references into numeric ones, which XML accepts without a declaration. parse_xhtml gives a tree
 * or an XML error, and parse_chapter gives a tree in both situations tested here, with
 * html_fallback telling which reader made it. The trees are searched with find_element.
 */
#include "pilvar/emit/formats/html/xhtml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace xhtml_test {

using namespace pilvar::emit::formats::html;
using namespace pilvar::emit::formats::html::xhtml;

// The comparison is exact, which matters for XML trees because SVG names such as linearGradient
// keep their capitals.
const HtmlNode* find_element(const HtmlNode& node, std::string_view name) {
  if (!node.is_element()) return nullptr;
  if (node.name == name) return &node;
  for (const HtmlNode& child : node.children) {
    if (const HtmlNode* found = find_element(child, name)) return found;
  }
  return nullptr;
}

// Wraps a body in a well-formed document, so that a test's own markup decides whether the XML
// reading succeeds. The default namespace puts unprefixed elements in XHTML.
std::string chapter(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title></head><body>" +
         std::string(body) + "</body></html>";
}

TEST(NumericEntities, Rewrites) {
  struct Case {
    std::string source;
    std::string expected;
  };
  // The five names that XML itself defines stay as they are, and so do unknown names and
  // references without a semicolon. Comments and CDATA sections are copied untouched, even when
  // they run unclosed to the end of the input. Attribute values are rewritten like text. One name
  // can give two characters, as &NotEqualTilde; does.
  const std::vector<Case> cases = {
      {"a&nbsp;b", "a&#xa0;b"},
      {"&eacute;&Eacute;", "&#xe9;&#xc9;"},
      {"&NotEqualTilde;", "&#x2242;&#x338;"},
      {"&lt;&gt;&quot;&apos;&amp;&nbsp;", "&lt;&gt;&quot;&apos;&amp;&#xa0;"},
      {"<!-- &nbsp; -->&nbsp;", "<!-- &nbsp; -->&#xa0;"},
      {"<![CDATA[&nbsp;]]>&nbsp;", "<![CDATA[&nbsp;]]>&#xa0;"},
      {"<!-- &nbsp;", "<!-- &nbsp;"},
      {"<![CDATA[&nbsp;", "<![CDATA[&nbsp;"},
      {"<p a=\"&nbsp;\">&nbsp</p>", "<p a=\"&#xa0;\">&nbsp</p>"},
      {"&#160; &#xa0; & &; &nosuchname; &nbsp", "&#160; &#xa0; & &; &nosuchname; &nbsp"},
      {"&nbsp;&nbsp;", "&#xa0;&#xa0;"},
      {"&copy;2", "&#xa9;2"},
  };
  for (const Case& c : cases) EXPECT_EQ(view(numeric_entities(c.source)), c.expected) << c.source;
}

TEST(NumericEntities, ReturnsTheInputItselfWhenNothingChanges) {
  for (const std::string_view source : {"no references", "a &amp; b", "&nosuch; <!-- &nbsp; -->"}) {
    const EntityText out = numeric_entities(source);
    ASSERT_TRUE(std::holds_alternative<std::string_view>(out)) << source;
    // Comparing addresses rather than text shows that no copy was made. The result is then a view
    // of the caller's input and is valid only as long as that input.
    EXPECT_EQ(std::get<std::string_view>(out).data(), source.data());
  }
}

TEST(Xhtml, NamedReferencesParseAsXml) {
  const auto parsed = parse_xhtml(chapter("<p>a&nbsp;b&eacute;</p>"));
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed.value().nodes.size(), 1u);
  EXPECT_EQ(parsed.value().nodes[0].name, "html");
  EXPECT_FALSE(parsed.value().too_deep);
  const HtmlNode* p = find_element(parsed.value().nodes[0], "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->text(), "a\u00a0b\u00e9");

  const ParsedChapter read = parse_chapter(chapter("<p>a&nbsp;b</p>"));
  // The flag shows that &nbsp; alone does not push a chapter to the HTML reader.
  EXPECT_FALSE(read.html_fallback);
}

TEST(Xhtml, UndefinedReferenceFallsBackToHtml) {
  const std::string source = chapter("<p>a&nbsp;b&nosuchname;</p>");
  // The unknown name is left in the markup, where XML treats it as an undefined entity and stops.
  EXPECT_FALSE(parse_xhtml(source).has_value());
  const ParsedChapter read = parse_chapter(source);
  EXPECT_TRUE(read.html_fallback);
  // HTML parsing reads the XML declaration as a comment, so it adds no node beside html.
  ASSERT_EQ(read.parsed.nodes.size(), 1u);
  const HtmlNode* p = find_element(read.parsed.nodes[0], "p");
  ASSERT_NE(p, nullptr);
  // The HTML reader decodes &nbsp; but keeps the unknown reference as literal text.
  EXPECT_EQ(p->text(), "a\u00a0b&nosuchname;");
}

// HTML ignores the slash in <script/>, <title/> and <style/>, so such a tag would swallow the
// markup after it as its own text. Finding the paragraph shows that the tags were closed first,
// whatever their case and with their attributes kept.
TEST(Xhtml, SelfClosingRawTextTagsAreClosedForTheFallback) {
  // Not well-formed (the br is never closed), so it is read as HTML.
  const std::string source =
      "<html><head><TITLE/><script src=\"x.js\" /><style/></head><body><p>after<br></p></body></html>";
  const ParsedChapter read = parse_chapter(source);
  EXPECT_TRUE(read.html_fallback);
  ASSERT_EQ(read.parsed.nodes.size(), 1u);
  const HtmlNode& html = read.parsed.nodes[0];
  const HtmlNode* p = find_element(html, "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->text(), "after");
  const HtmlNode* script = find_element(html, "script");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->attr("src"), "x.js");
  EXPECT_TRUE(script->children.empty());
}

TEST(Xhtml, NamesFollowTheirNamespaces) {
  const auto parsed = parse_xhtml(chapter(
      "<P xml:lang=\"en\" xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"note\" Data-X=\"1\">p</P>"
      "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" xmlns:xl=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 1 1\">"
      "<s:linearGradient/><s:rect/><s:image xl:href=\"a.png\"/></s:svg>"));
  ASSERT_TRUE(parsed.has_value());
  const HtmlNode& html = parsed.value().nodes[0];
  const HtmlNode* p = find_element(html, "p");
  ASSERT_NE(p, nullptr);
  // Four attributes are written on the paragraph, but the xmlns declaration is not kept as one.
  ASSERT_EQ(p->attrs.size(), 3u);
  EXPECT_EQ(p->attrs[0].name, "xml:lang");
  EXPECT_EQ(p->attrs[1].name, "epub:type");
  // XHTML element names are lowered, as P shows, while attribute names keep their case.
  EXPECT_EQ(p->attrs[2].name, "Data-X");
  const HtmlNode* svg = find_element(html, "svg");
  ASSERT_NE(svg, nullptr);
  ASSERT_EQ(svg->attrs.size(), 1u);
  EXPECT_EQ(svg->attrs[0].name, "viewBox");
  EXPECT_NE(find_element(*svg, "linearGradient"), nullptr);
  EXPECT_NE(find_element(*svg, "rect"), nullptr);
  const HtmlNode* image = find_element(*svg, "image");
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->attrs.size(), 1u);
  // The prefix written in the source is xl. The stored name uses xlink because the namespace
  // decides, not the prefix.
  EXPECT_EQ(image->attrs[0].name, "xlink:href");
}

TEST(Xhtml, TextIsCleanedAndCommentsDropped) {
  // The control character arrives as a numeric reference, so it can only be removed after
  // decoding. With the comment and the processing instruction dropped, the text on both sides
  // joins into "abd".
  const auto parsed = parse_xhtml(chapter("<p>a&#x85;b<!-- c --><?pi x?>d\r\ne</p>"));
  ASSERT_TRUE(parsed.has_value());
  const HtmlNode* p = find_element(parsed.value().nodes[0], "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->text(), "abd\ne");
  EXPECT_EQ(parsed.value().control_chars, 1u);
}

TEST(Xhtml, XmlProblemsPassThrough) {
  const auto parsed = parse_xhtml("<html>\n<p></html>");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().problem, pilvar::emit::formats::xml::parse::ProblemKind::MismatchedTag);
  // Lines count from 1: the closing html tag that meets the open p stands on the second line.
  EXPECT_EQ(parsed.error().line, 2u);
}

}  // namespace xhtml_test
