#pragma once
// Reading XML: the program's own limits (a scan of the raw tags, a scan of
// the document type declaration) in front of an XML 1.0 parser with
// namespaces, then a depth check of the tree. Internal entities are
// expanded; external entities are never resolved.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/xml/problem.hpp"
#include "pilvar/emit/formats/xml/storage.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::xml::parse {

inline constexpr std::size_t kMaxDepth = 512;

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

enum class NodeKind : std::uint8_t { Document, Element, Pi, Comment, Text };

struct ExpandedName {
  std::string_view ns;  // the namespace name; empty for none
  std::string_view local;
  std::string_view prefix;  // as written; empty for none
};

struct Attribute {
  ExpandedName name;
  std::string_view value;  // references resolved, white space normalised
};

struct NamespaceDecl {
  std::string_view prefix;  // empty for the default namespace
  std::string_view uri;
};

// One node of the tree, kept small: a large document is mostly nodes, and
// every byte of a fresh node table is written once.
class Node final {
 public:
  NodeKind kind = NodeKind::Document;
  NodeId parent = kNoNode;
  NodeId first_child = kNoNode;
  NodeId next_sibling = kNoNode;
  // The byte range of the node's markup in the text; nodes produced by an
  // entity carry the range of the reference.
  std::size_t start = 0;
  std::size_t end = 0;

  // Text, comment or processing-instruction data; empty for others.
  std::string_view value() const {
    if (kind == NodeKind::Pi) return {pi_data_.data, pi_data_.size};
    return kind == NodeKind::Text || kind == NodeKind::Comment ? text_ : std::string_view();
  }
  // Elements: the local part of the name; processing instructions: the
  // target; empty for others.
  std::string_view local_name() const {
    if (kind == NodeKind::Element) return element_.prefix_size == 0 ? text_ : text_.substr(element_.prefix_size + 1);
    return kind == NodeKind::Pi ? text_ : std::string_view();
  }
  // The prefix of an element's name as written; empty for none.
  std::string_view prefix() const {
    return kind == NodeKind::Element ? text_.substr(0, element_.prefix_size) : std::string_view();
  }

 private:
  friend class Document;
  friend class Parser;

  struct ElementData {
    std::uint32_t prefix_size = 0;  // 0 for none
    std::uint32_t ns = 0;           // a namespace declaration, or one of the two below
    std::uint32_t attributes_begin = 0;
    std::uint32_t attributes_end = 0;
  };
  // A view as plain data, so that it can share room with the above.
  struct Bytes {
    const char* data;
    std::size_t size;
  };
  static constexpr std::uint32_t kNoNamespace = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t kXmlNamespace = kNoNamespace - 1;

  // The qualified name of an element, the target of a processing
  // instruction, or the value of text and comments.
  std::string_view text_;
  union {
    ElementData element_{};
    Bytes pi_data_;
  };
};

// The read-only tree of a text. Values borrow from the text where they
// could be taken as written, so the text must outlive the document.
class Document final {
 public:
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

  NodeId root() const { return 0; }
  NodeId document_element() const;
  const Node& node(NodeId id) const { return nodes_.at(id); }
  // The expanded name of an element or processing instruction (its target
  // as the local part); empty for other nodes.
  ExpandedName name(const Node& node) const;
  std::size_t size() const { return nodes_.size(); }
  std::span<const Attribute> attributes(const Node& element) const;
  // The namespace declarations written on this element.
  std::span<const NamespaceDecl> namespaces(NodeId element) const;
  // The children of a node in order.
  std::vector<NodeId> children(NodeId id) const;
  // The line where a node's markup starts.
  std::uint64_t line(NodeId id) const { return line_at(text_, node(id).start); }

 private:
  friend class Parser;
  Document() = default;
  std::string_view uri(std::uint32_t ns) const;

  std::string_view text_;
  detail::Table<Node> nodes_;
  detail::Table<Attribute> attributes_;
  std::vector<NamespaceDecl> namespaces_;
  // The element that wrote each declaration, in the same order; elements
  // are numbered in document order, so this is sorted.
  std::vector<NodeId> namespace_owners_;
  // Resolved values that differ from the text.
  detail::TextArena owned_;
};

selvo::utils::Expected<Document, DataProblem> parse(std::string_view text);

// Nothing when `parse` would succeed, else its problem. Each thread
// remembers its last text (a copy) and answer, so asking again about the
// same text costs one hash and one comparison of it.
std::optional<DataProblem> check(std::string_view text);

}  // namespace pilvar::emit::formats::xml::parse
