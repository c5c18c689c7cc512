/*
 * Turns the text of an XHTML chapter into a tree of HtmlNode, trying the XML reader first and an
 * HTML parser when that refuses. Named references are rewritten as numbers beforehand, because XML
 * itself defines only five names. The XML tree is then copied recursively, with text cleaned and
 * names normalised on the way, and one control_chars value is passed by reference through the
 * whole recursion. The fallback starts again from the text as given, changed only where
 * self-closed raw-text tags need an end tag.
 */
#include "pilvar/emit/formats/html/xhtml.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "clean.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/html/named_references.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"

namespace pilvar::emit::formats::html::xhtml {

namespace {

namespace xp = xml::parse;

// Namespaces are compared by URI, so the prefix a document happens to bind to one makes no
// difference.
constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
constexpr std::string_view kEpubNamespace = "http://www.idpf.org/2007/ops";

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }

bool is_xml_predefined(std::string_view name) {
  return name == "lt" || name == "gt" || name == "quot" || name == "apos" || name == "amp";
}

// A replacement may hold several code points, and each becomes a reference of its own.
void append_numeric_references(std::string_view replacement, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::size_t pos = 0;
  while (pos < replacement.size()) {
    const char32_t c = core::utf8::next(replacement, pos);
    // Eight hex digits hold any 32-bit value. They are stored lowest first and written back in
    // reverse: U+00A0 is stored as '0', 'a' and comes out as "&#xa0;".
    std::array<char, 8> hex{};
    std::size_t n = 0;
    std::uint32_t v = c;
    // The test stands at the end so that a zero value still gives one digit.
    do {
      hex[n++] = kDigits[v & 0xF];
      v >>= 4;
    } while (v != 0);
    out += "&#x";
    while (n > 0) out += hex[--n];
    out += ';';
  }
}

// The position just past `close` found from `from`, or the end of the text.
std::size_t past(std::string_view text, std::size_t from, std::string_view close) {
  const std::size_t at = text.find(close, from);
  return at == std::string_view::npos ? text.size() : at + close.size();
}

HtmlNode node_from_xml(const xp::Document& doc, xp::NodeId id, std::uint64_t& control_chars);

// Returns nothing for a node that has no place in the result, which lets the caller skip it.
// Elements recurse through node_from_xml.
std::optional<HtmlNode> convert(const xp::Document& doc, xp::NodeId id, std::uint64_t& control_chars) {
  const xp::Node& node = doc.node(id);
  if (node.kind == xp::NodeKind::Text) {
    return HtmlNode::make_text(detail::clean_text(std::string(node.value()), control_chars));
  }
  // Comments and processing instructions end here and leave no trace in the tree.
  if (node.kind != xp::NodeKind::Element) return std::nullopt;
  return node_from_xml(doc, id, control_chars);
}

// Rebuilds a fixed prefix from the namespace: an attribute written l:href, with l bound to the
// XLink namespace, becomes "xlink:href". In any other namespace the prefix is lost and only the
// local name remains.
std::string attribute_name(const xp::ExpandedName& name) {
  std::string_view prefix;
  if (name.ns == kXmlNamespace) {
    prefix = "xml:";
  } else if (name.ns == kXlinkNamespace) {
    prefix = "xlink:";
  } else if (name.ns == kEpubNamespace) {
    prefix = "epub:";
  }
  std::string out(prefix);
  out += name.local;
  return out;
}

// The XML reader refuses documents nested deeper than its own limit, which
// bounds this recursion.
HtmlNode node_from_xml(const xp::Document& doc, xp::NodeId id, std::uint64_t& control_chars) {
  const xp::Node& node = doc.node(id);
  std::string name(node.local_name());
  const std::string_view ns = doc.name(node).ns;
  // Only HTML names are folded to lower case. Names from other vocabularies keep theirs, since
  // SVG's linearGradient, for one, is case-sensitive.
  if (ns.empty() || ns == kXhtmlNamespace) name = detail::ascii_lowercase(std::move(name));
  HtmlNode out = HtmlNode::make_element(std::move(name));
  for (const xp::Attribute& a : doc.attributes(node)) {
    out.attrs.push_back(HtmlAttr{attribute_name(a.name), std::string(a.value)});
  }
  for (xp::NodeId child = node.first_child; child != xp::kNoNode; child = doc.node(child).next_sibling) {
    if (auto converted = convert(doc, child, control_chars)) out.children.push_back(std::move(*converted));
  }
  return out;
}

bool is_raw_text_tag(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kNames = {"xmp",      "title",   "style",    "script",  "iframe",
                                                            "noembed", "textarea", "noscript", "noframes"};
  // No entry in the list is longer than eight characters, so longer names are turned away before a
  // copy is made. Raise this bound when adding a longer one.
  if (name.size() > 8) return false;
  const std::string lower = detail::ascii_lowercase(std::string(name));
  for (const std::string_view n : kNames) {
    if (lower == n) return true;
  }
  return false;
}

// HTML parsers ignore the "/" of a self-closing tag, so a self-closing
// raw-text element (a title, a script) would swallow the rest of the text.
// Such tags get their end tag written out.
std::optional<std::string> close_raw_text_tags(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  bool changed = false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) break;
    std::size_t end = lt + 1;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    pos = end;
    const std::string_view name = text.substr(lt + 1, end - lt - 1);
    if (name.empty() || !is_raw_text_tag(name)) continue;
    const std::size_t gt = text.find('>', end);
    if (gt == std::string_view::npos) break;
    // With "<title/>" the copy stops before the slash, "></title" is added, and copying resumes at
    // the old ">", which gives "<title></title>".
    if (text[gt - 1] == '/') {
      out.append(text.substr(copied, gt - 1 - copied));
      out += "></";
      out += name;
      copied = gt;
      changed = true;
    }
    pos = gt + 1;
  }
  // An empty result tells the caller to go on with its own text, so nothing is copied for it.
  if (!changed) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

}  // namespace

EntityText numeric_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return text;
  const NamedReferences& table = named_references();
  std::string out;
  std::size_t copied = 0;
  bool changed = false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = text.find_first_of("&<", pos);
    if (at == std::string_view::npos) break;
    if (text[at] == '<') {
      const std::string_view rest = text.substr(at);
      // Inside comments and CDATA sections "&name;" is plain text, not a reference, so both are
      // jumped over whole. One that is never closed runs to the end of the text and ends the scan.
      if (rest.starts_with("<!--")) {
        pos = past(text, at + 4, "-->");
      } else if (rest.starts_with("<![CDATA[")) {
        pos = past(text, at + 9, "]]>");
      } else {
        // Only the "<" itself is passed, so references in attribute values are rewritten too.
        pos = at + 1;
      }
      continue;
    }
    std::size_t end = at + 1;
    while (end < text.size() && is_ascii_alnum(text[end])) ++end;
    pos = end;
    const std::string_view name = text.substr(at + 1, end - at - 1);
    // The name must run straight into a ";". Numeric references such as "&#160;" give an empty
    // name here, because "#" is not alphanumeric, and stay as they are.
    if (name.empty() || end == text.size() || text[end] != ';' || is_xml_predefined(name)) continue;
    const std::optional<std::string_view> replacement = table.find(name);
    // An unknown name stays in the text for the XML reader to judge.
    if (!replacement) continue;
    out.append(text.substr(copied, at - copied));
    append_numeric_references(*replacement, out);
    copied = end + 1;
    pos = copied;
    changed = true;
  }
  if (!changed) return text;
  out.append(text.substr(copied));
  return out;
}

selvo::utils::Expected<ParsedHtml, xp::DataProblem> parse_xhtml(std::string_view text) {
  const EntityText rewritten = numeric_entities(text);
  SELVO_TRY(auto doc, xp::parse(view(rewritten)));
  ParsedHtml parsed;
  const xp::NodeId root = doc.document_element();
  // A document without a root element gives an empty node list, not an error.
  if (root != xp::kNoNode) parsed.nodes.push_back(node_from_xml(doc, root, parsed.control_chars));
  return parsed;
}

// The flag in the result is true when the HTML parser had to be used. Its input is the original
// text, not the one with rewritten references.
ParsedChapter parse_chapter(std::string_view text) {
  auto xhtml = parse_xhtml(text);
  if (xhtml.has_value()) return ParsedChapter{std::move(xhtml.value()), false};
  const std::optional<std::string> closed = close_raw_text_tags(text);
  return ParsedChapter{parse::parse_document(closed ? std::string_view(*closed) : text), true};
}

}  // namespace pilvar::emit::formats::html::xhtml
