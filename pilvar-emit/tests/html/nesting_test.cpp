// Deep nesting is cut in front of the parser by a linear estimate of its
// stack. Ordinary markup that only looks deep to a naive count (unclosed
// paragraphs, list items, cells) must come through untouched; deep and
// hostile markup must keep its text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/emit/formats/html/parse.hpp"

namespace pilvar::emit::formats::html {
namespace nesting_test {

using parse::parse_document;
using parse::parse_fragment;

std::string repeat(std::string_view piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::size_t tree_depth(const HtmlNode& node) {
  std::size_t deepest = 0;
  for (const HtmlNode& child : node.children) deepest = std::max(deepest, tree_depth(child));
  return node.is_element() ? deepest + 1 : deepest;
}

std::string all_text(const ParsedHtml& parsed) {
  std::string out;
  for (const HtmlNode& node : parsed.nodes) out += node.text();
  return out;
}

struct ShallowCase {
  std::string name;
  std::string html;
};

// Thousands of tags that the parser closes by itself: a count of start and
// end tags would call these deep, the parser's stack never is.
TEST(HtmlNesting, OrdinaryMarkupIsNotCut) {
  constexpr int n = 5000;
  const std::vector<ShallowCase> cases = {
      {"paragraphs", repeat("<p>x", n)},
      {"list items", "<ul>" + repeat("<li>x", n) + "</ul>"},
      {"nested list items", repeat("<ul><li>x", 100) + repeat("<li>y", n)},
      {"cells", "<table>" + repeat("<tr><td>x<td>y", n) + "</table>"},
      {"terms", "<dl>" + repeat("<dt>a<dd>b", n) + "</dl>"},
      {"options", "<select>" + repeat("<option>o", n) + "</select>"},
      {"old fonts", repeat("<p><font face=a>x</p>", n)},
      {"svg shapes", "<svg>" + repeat("<path d='M0 0'/>", n) + "</svg>"},
      {"void elements", repeat("<br><img src=a><hr><input>", n)},
      {"closed emphasis", repeat("<b>x</b><i>y</i>", n)},
      {"headings", repeat("<h2>a<h3>b", n)},
      {"script text", "<script>" + repeat("<div>", n) + "</script>"},
      {"comment", "<!--" + repeat("<div>", n) + "-->"},
      {"attribute", "<p title=\"" + repeat("<div>", n) + "\">x</p>"},
      {"textarea", "<textarea>" + repeat("<div>", n) + "</textarea>"},
  };
  for (const ShallowCase& c : cases) {
    const ParsedHtml parsed = parse_fragment(c.html);
    EXPECT_FALSE(parsed.too_deep) << c.name;
  }
}

struct DeepCase {
  std::string name;
  std::string piece;  // repeated; each holds the text "x" once
};

// Shapes where the parser's stack grows although end tags seem to close
// what was opened: the estimate must not be fooled into leaving them whole.
TEST(HtmlNesting, DeepAndHostileMarkupIsCutAndKeepsItsText) {
  constexpr int n = 20000;
  const std::vector<DeepCase> cases = {
      {"unclosed divs", "<div>x"},
      {"closed divs", "<div>x"},
      {"ignored end tags", "<div></x>x"},
      {"end tag blocked by a block", "<span><div></span>x"},
      {"moved formatting", "<b><div></b>x"},
      {"item end blocked by a list", "<li><ul></li>x"},
      {"reopened formatting", "<div><b id=a></div>x"},
      {"distinct formatting", "<div><i class=c></div>x"},
      {"spans", "<span>x"},
      {"emphasis", "<em>x"},
  };
  for (const DeepCase& c : cases) {
    std::string html = repeat(c.piece, n);
    if (c.name == "closed divs") html += repeat("</div>", n);
    const ParsedHtml parsed = parse_fragment(html);
    EXPECT_TRUE(parsed.too_deep) << c.name;
    EXPECT_EQ(all_text(parsed), std::string(n, 'x')) << c.name;
    for (const HtmlNode& node : parsed.nodes) EXPECT_LE(tree_depth(node), kMaxHtmlDepth) << c.name;
  }
}

TEST(HtmlNesting, StructureResumesAfterTheDeepPart) {
  const std::string html = "<p>before</p>" + repeat("<div>", 100000) + "deep" + repeat("</div>", 100000) +
                           "<p>after <b>bold</b></p>";
  const ParsedHtml parsed = parse_fragment(html);
  EXPECT_TRUE(parsed.too_deep);
  ASSERT_EQ(parsed.nodes.size(), 3u);
  EXPECT_EQ(parsed.nodes[0].name, "p");
  EXPECT_EQ(parsed.nodes[1].name, "div");
  EXPECT_EQ(parsed.nodes[1].text(), "deep");
  const HtmlNode& after = parsed.nodes[2];
  EXPECT_EQ(after.name, "p");
  ASSERT_EQ(after.children.size(), 2u);
  EXPECT_EQ(after.children[1].name, "b");
}

// Text inside elements whose content is not markup reads the same after
// the cut as the parser would have read it.
TEST(HtmlNesting, RawTextInTheCutPartKeepsItsCharacters) {
  const std::string html = repeat("<div>", 3000) + "<script>a<b>&amp;</script><textarea>c<d&lt;</textarea>e&amp;f" +
                           "<style>g</style><!-- h -->";
  const ParsedHtml parsed = parse_document(html);
  EXPECT_TRUE(parsed.too_deep);
  EXPECT_EQ(all_text(parsed), "a<b>&amp;c<d<e&fg");
}

TEST(HtmlNesting, DocumentsWithinTheLimitAreUnchanged) {
  const std::string html = repeat("<div>", 1500) + "x" + repeat("</div>", 1500);
  const ParsedHtml fragment = parse_fragment(html);
  EXPECT_TRUE(fragment.too_deep);  // by the tree's own limit
  EXPECT_EQ(all_text(fragment), "x");
  EXPECT_FALSE(parse_fragment(repeat("<div>", 500) + "x").too_deep);
}

std::size_t node_count(const HtmlNode& node) {
  std::size_t count = 1;
  for (const HtmlNode& child : node.children) count += node_count(child);
  return count;
}

// A thousand formatting elements closed by every block end and reopened by
// the text after it: the parser copies all of them each time, so the tree
// would grow with the square of the text. Past the budget of copies the
// rest keeps its text without tags.
TEST(HtmlNesting, ReopenedFormattingStaysWithinItsBudget) {
  std::string html = "<div>";
  for (int i = 0; i < 1000; ++i) html += "<b x=" + std::to_string(i) + ">";
  html += "</div>" + repeat("<div>x</div>", 30000) + "<p>end";
  const ParsedHtml parsed = parse_fragment(html);
  EXPECT_TRUE(parsed.too_deep);
  std::size_t nodes = 0;
  for (const HtmlNode& node : parsed.nodes) nodes += node_count(node);
  // Thirty million copies before; a budget of a few hundred thousand now.
  EXPECT_LT(nodes, 1000000u);
  EXPECT_EQ(all_text(parsed), std::string(30000, 'x') + "end");
}

// The parser compares each attribute with every earlier one of its tag.
TEST(HtmlNesting, AttributesPastTheLimitAreLeftOut) {
  std::string attributes;
  for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=\"v\"";
  for (const std::string& html : {"<div" + attributes + ">x</div>y", "<div><br" + attributes + "/>x</div>y"}) {
    const ParsedHtml parsed = parse_fragment(html);
    EXPECT_FALSE(parsed.too_deep);
    ASSERT_EQ(parsed.nodes.size(), 2u);
    const HtmlNode& div = parsed.nodes[0];
    const HtmlNode& holder = div.children.size() == 1 ? div : div.children[0];
    ASSERT_FALSE(holder.attrs.empty());
    EXPECT_LE(holder.attrs.size(), 1000u);
    EXPECT_EQ(holder.attrs.front().name, "a0");
    EXPECT_EQ(holder.attrs.back().value, "v");
    EXPECT_EQ(div.text(), "x");
    EXPECT_EQ(parsed.nodes[1].text(), "y");
  }
}

}  // namespace nesting_test
}  // namespace pilvar::emit::formats::html
