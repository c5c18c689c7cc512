/*
 * Makes text and element nodes, answers questions about them and writes an SVG subtree back out as
 * markup. Both kinds share one struct, so functions look at the kind before they use the name,
 * attributes or children. Nothing is kept between calls; results are built by walking the tree
 * recursively, so the call stack grows with its depth, which the builder in parse.cpp bounds with
 * kMaxHtmlDepth. Functions that return views or node pointers refer into their argument, which
 * must outlive them.
 */
#include "pilvar/emit/formats/html/node.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "ascii_space.hpp"
#include "pilvar/core/utf8.hpp"

namespace pilvar::emit::formats::html {

namespace {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The attribute names already written on one element, compared byte for
// byte. Elements mostly carry a few attributes, where a scan beats hashing;
// a hostile one may carry a hundred thousand, which must not cost the
// square of that.
class WrittenNames final {
 public:
  // False when `name` was written before.
  bool insert(std::string_view name) {
    // Up to 16 names are held in the vector alone. The 17th distinct name finds it full, copies it
    // into the set once, and from then on only the set is asked. The views point at the caller's
    // names, which must stay unchanged meanwhile.
    if (few_.size() < kFew) {
      if (std::find(few_.begin(), few_.end(), name) != few_.end()) return false;
      few_.push_back(name);
      return true;
    }
    if (many_.empty()) many_.insert(few_.begin(), few_.end());
    return many_.insert(name).second;
  }

 private:
  static constexpr std::size_t kFew = 16;
  std::vector<std::string_view> few_;
  std::unordered_set<std::string_view> many_;
};

void append_text(const HtmlNode& node, std::string& out) {
  if (node.is_text()) {
    out += node.data;
    return;
  }
  for (const HtmlNode& child : node.children) append_text(child, out);
}

// A double quote is escaped only when `quote` is set, for attribute values; otherwise it falls
// through to the plain copy. So a"<b becomes a&quot;&lt;b in an attribute and a"&lt;b in text.
void append_escaped(std::string_view text, bool quote, std::string& out) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (quote) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
}

// The name goes out unescaped, so a caller must have checked it, as serialize_svg does with
// is_xml_name.
void append_attribute(std::string_view name, std::string_view value, std::string& out) {
  out += ' ';
  out += name;
  out += "=\"";
  append_escaped(value, true, out);
  out += '"';
}

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

}  // namespace

HtmlNode HtmlNode::make_text(std::string text) {
  HtmlNode node;
  node.kind = Kind::Text;
  node.data = std::move(text);
  return node;
}

HtmlNode HtmlNode::make_element(std::string name, std::vector<HtmlAttr> attrs, std::vector<HtmlNode> children) {
  HtmlNode node;
  node.kind = Kind::Element;
  node.name = std::move(name);
  node.attrs = std::move(attrs);
  node.children = std::move(children);
  return node;
}

// The first match wins when names differ only in case. An attribute with an empty value yields an
// empty view, distinct from nullopt for a missing one.
std::optional<std::string_view> HtmlNode::attr(std::string_view wanted) const {
  if (!is_element()) return std::nullopt;
  for (const HtmlAttr& a : attrs) {
    if (equal_ignoring_ascii_case(a.name, wanted)) return std::string_view(a.value);
  }
  return std::nullopt;
}

std::string HtmlNode::text() const {
  if (is_text()) return data;
  std::string out;
  append_text(*this, out);
  return out;
}

std::vector<std::string_view> collect_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t word_start = 0;
  bool in_word = false;
  while (pos < text.size()) {
    // The start of the code point is kept because `next` moves `pos` past it; a word must end
    // before its white space, however many bytes that takes.
    const std::size_t at = pos;
    const char32_t c = core::utf8::next(text, pos);
    if (core::utf8::is_white_space(c)) {
      if (in_word) words.push_back(text.substr(word_start, at - word_start));
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      word_start = at;
    }
  }
  if (in_word) words.push_back(text.substr(word_start));
  return words;
}

std::string collapse_ws(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_ascii_ws(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_ascii_ws(text[i])) ++i;
    // An empty run means only trailing white space was left. Since the space is written before a
    // later word and not after an earlier one, " a  b " becomes "a b".
    if (i == start) break;
    if (!out.empty()) out += ' ';
    out.append(text.substr(start, i - start));
  }
  return out;
}

bool is_head_or_blank(const HtmlNode& node) {
  if (node.is_text()) {
    for (const char c : node.data) {
      if (!is_ascii_ws(c)) return false;
    }
    return true;
  }
  const std::string& n = node.name;
  return n == "head" || n == "meta" || n == "link" || n == "style" || n == "title";
}

std::vector<const HtmlNode*> content_nodes(const std::vector<HtmlNode>& nodes) {
  std::vector<const HtmlNode*> out;
  for (const HtmlNode& node : nodes) {
    if (!is_head_or_blank(node)) out.push_back(&node);
  }
  return out;
}

bool contains_image(const HtmlNode& node) {
  if (!node.is_element()) return false;
  if (node.name == "image" || node.name == "img" || node.name == "svg") return true;
  for (const HtmlNode& child : node.children) {
    if (contains_image(child)) return true;
  }
  return false;
}

bool is_xml_name(std::string_view name) {
  if (name.empty() || !(is_ascii_letter(name.front()) || name.front() == '_')) return false;
  for (const char c : name) {
    if (!(is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_')) {
      return false;
    }
  }
  return true;
}

// An element whose name is not an XML name is dropped with its whole subtree. The namespaces are
// declared on the root alone; nested calls pass `root` as false.
void serialize_svg(const HtmlNode& node, bool root, bool xlink, std::string& out) {
  if (node.is_text()) {
    append_escaped(node.data, false, out);
    return;
  }
  if (!is_xml_name(node.name)) return;
  out += '<';
  out += node.name;
  if (root) {
    append_attribute("xmlns", kSvgNamespace, out);
    if (xlink) append_attribute("xmlns:xlink", kXlinkNamespace, out);
  }
  WrittenNames written;
  for (const HtmlAttr& a : node.attrs) {
    const std::string_view name = a.name;
    // This also drops a source xmlns:xlink, which would otherwise repeat the root's declaration.
    if (name.find(':') != std::string_view::npos && !name.starts_with("xlink:") && !name.starts_with("xml:")) {
      continue;
    }
    if (name == "xmlns" || !is_xml_name(name)) continue;
    // XML forbids two attributes of one name on an element. The first is kept, and the comparison
    // is case-sensitive, as in XML.
    if (!written.insert(name)) continue;
    append_attribute(name, a.value, out);
  }
  out += '>';
  for (const HtmlNode& child : node.children) serialize_svg(child, false, xlink, out);
  out += "</";
  out += node.name;
  out += '>';
}

}  // namespace pilvar::emit::formats::html
