/*
 * Converts a parsed XML property list into a `DataNode` tree. `to_data` finds the first element
 * inside the `plist` root and `convert` walks down from it, matching local names. The result is
 * whole or nothing: an unknown element met on the way gives `std::nullopt` for the complete
 * document. Scalars carry their text and a JSON spelling, which `quote` makes for strings, dates
 * and data, while numbers and booleans stay unquoted.
 */
#include "pilvar/emit/formats/data/plist.hpp"

#include <utility>

#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/xml/parse.hpp"

namespace pilvar::emit::formats::data::plist {

namespace {

using xml::parse::Document;
using xml::parse::Node;
using xml::parse::NodeId;
using xml::parse::NodeKind;
using xml::parse::kNoNode;

// The search includes `id` itself, so callers pass a first child or a next sibling, not the
// element they have just handled.
NodeId next_element(const Document& document, NodeId id) {
  while (id != kNoNode && document.node(id).kind != NodeKind::Element) id = document.node(id).next_sibling;
  return id;
}

std::string without_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (!core::utf8::is_white_space(core::utf8::next(text, pos))) out.append(text.substr(start, pos - start));
  }
  return out;
}

DataNode scalar(ScalarKind kind, std::string text, std::string raw) {
  return DataNode{DataNode::Scalar{std::move(text), std::move(raw), kind}};
}

// Recursion follows the XML tree, whose depth the parser has bounded.
std::optional<DataNode> convert(const Document& document, NodeId id) {
  const Node& element = document.node(id);
  const std::string_view name = element.local_name();

  if (name == "dict") {
    DataNode::Object object;
    // Each turn takes two elements, a key and its value, so the loop moves on from the value. A
    // key with no value after it, or a value with no key before it, refuses the document. Text
    // between the elements is skipped by `next_element`.
    for (NodeId key = next_element(document, element.first_child); key != kNoNode;) {
      const Node& key_node = document.node(key);
      if (key_node.local_name() != "key") return std::nullopt;
      const NodeId value = next_element(document, key_node.next_sibling);
      if (value == kNoNode) return std::nullopt;
      auto converted = convert(document, value);
      if (!converted) return std::nullopt;
      std::string text;
      // A key element without children leaves `text` empty, which gives an entry with an empty
      // key.
      if (key_node.first_child != kNoNode && document.node(key_node.first_child).kind == NodeKind::Text) {
        text = std::string(document.node(key_node.first_child).value());
      }
      std::string raw = quote(text);
      object.entries.push_back(DataNode::Entry{Key{std::move(text), std::move(raw)}, std::move(*converted)});
      key = next_element(document, document.node(value).next_sibling);
    }
    return DataNode{std::move(object)};
  }

  if (name == "array") {
    DataNode::Array array;
    for (NodeId item = next_element(document, element.first_child); item != kNoNode;
         item = next_element(document, document.node(item).next_sibling)) {
      auto converted = convert(document, item);
      if (!converted) return std::nullopt;
      array.items.push_back(std::move(*converted));
    }
    return DataNode{std::move(array)};
  }

  std::string text;
  for (NodeId child = element.first_child; child != kNoNode; child = document.node(child).next_sibling) {
    const Node& node = document.node(child);
    if (node.kind == NodeKind::Element) return std::nullopt;
    // Text can come in several nodes, for example around a comment, so the pieces are joined: 12
    // and 34 give 1234.
    if (node.kind == NodeKind::Text) text += node.value();
  }

  if (name == "string") {
    std::string raw = quote(text);
    return scalar(ScalarKind::String, std::move(text), std::move(raw));
  }
  if (name == "integer" || name == "real") {
    // Trimmed but not checked for being a number, so the digits are kept as written.
    std::string trimmed(core::utf8::trim(text));
    std::string raw = trimmed;
    return scalar(ScalarKind::Number, std::move(trimmed), std::move(raw));
  }
  // The value is the element's name; text inside the element is ignored.
  if (name == "true" || name == "false") return scalar(ScalarKind::Bool, std::string(name), std::string(name));
  if (name == "date") {
    std::string trimmed(core::utf8::trim(text));
    // JSON has no date type, so the raw form is a quoted string.
    std::string raw = quote(trimmed);
    return scalar(ScalarKind::Date, std::move(trimmed), std::move(raw));
  }
  if (name == "data") {
    // The base64 stays encoded; white space is removed because long data is commonly wrapped over
    // several lines.
    std::string base64 = without_white_space(text);
    std::string raw = quote(base64);
    return scalar(ScalarKind::Data, std::move(base64), std::move(raw));
  }
  return std::nullopt;
}

}  // namespace

std::optional<DataNode> to_data(const Document& document) {
  const NodeId root = document.document_element();
  if (root == kNoNode || document.node(root).local_name() != "plist") return std::nullopt;
  const NodeId first = next_element(document, document.node(root).first_child);
  if (first == kNoNode) return std::nullopt;
  return convert(document, first);
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace pilvar::emit::formats::data::plist
