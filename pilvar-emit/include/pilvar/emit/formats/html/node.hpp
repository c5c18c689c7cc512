#pragma once
// The program's own small HTML tree, which every step after parsing walks,
// and the predicates over nodes and texts that those steps share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::emit::formats::html {

struct HtmlAttr {
  std::string name;
  std::string value;
};

// An element (name, attributes in source order, children) or a run of
// already cleaned text. Names are stored as the tree builders produce them.
struct HtmlNode {
  enum class Kind : unsigned char { Element, Text };

  Kind kind = Kind::Text;
  std::string name;             // elements
  std::vector<HtmlAttr> attrs;  // elements, in source order
  std::vector<HtmlNode> children;
  std::string data;  // text runs

  static HtmlNode make_text(std::string text);
  static HtmlNode make_element(std::string name, std::vector<HtmlAttr> attrs = {},
                               std::vector<HtmlNode> children = {});

  bool is_element() const { return kind == Kind::Element; }
  bool is_text() const { return kind == Kind::Text; }

  // The value of the first attribute whose name equals `name` ignoring
  // ASCII case; nothing for a text node.
  std::optional<std::string_view> attr(std::string_view name) const;

  // Every text run of the subtree, in document order, with nothing between
  // them.
  std::string text() const;
};

// The words of a text split at Unicode white space, without empty words.
std::vector<std::string_view> collect_words(std::string_view text);

// The pieces of a text between ASCII white space (not vertical tab), joined
// with single spaces.
std::string collapse_ws(std::string_view text);

// A blank text run, or an element that only belongs in a document's head.
bool is_head_or_blank(const HtmlNode& node);

// The nodes that are not `is_head_or_blank`, in order.
std::vector<const HtmlNode*> content_nodes(const std::vector<HtmlNode>& nodes);

// Whether the node or an element below it is an image or an SVG picture.
bool contains_image(const HtmlNode& node);

// A name that is safe to write as an XML element or attribute name.
bool is_xml_name(std::string_view name);

// Appends the subtree as stand-alone SVG text. `root` adds the SVG namespace
// declaration (and, with `xlink`, the XLink one) to the node itself.
void serialize_svg(const HtmlNode& node, bool root, bool xlink, std::string& out);

}  // namespace pilvar::emit::formats::html
