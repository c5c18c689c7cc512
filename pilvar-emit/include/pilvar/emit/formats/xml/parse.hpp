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

struct Node {
  NodeKind kind = NodeKind::Document;
  NodeId parent = kNoNode;
  NodeId first_child = kNoNode;
  NodeId last_child = kNoNode;
  NodeId next_sibling = kNoNode;
  // The byte range of the node's markup in the text; nodes produced by an
  // entity carry the range of the reference.
  std::size_t start = 0;
  std::size_t end = 0;
  ExpandedName name;       // elements; the target of a processing instruction
  std::string_view value;  // text, comment or processing-instruction data
  std::uint32_t attributes_begin = 0;
  std::uint32_t attributes_end = 0;
  std::uint32_t namespaces_begin = 0;
  std::uint32_t namespaces_end = 0;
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
  std::size_t size() const { return nodes_.size(); }
  std::span<const Attribute> attributes(const Node& element) const;
  // The namespace declarations written on this element.
  std::span<const NamespaceDecl> namespaces(const Node& element) const;
  // The children of a node in order.
  std::vector<NodeId> children(NodeId id) const;
  // The line where a node's markup starts.
  std::uint64_t line(NodeId id) const { return line_at(text_, node(id).start); }

 private:
  friend class Parser;
  Document() = default;

  std::string_view text_;
  detail::Table<Node> nodes_;
  detail::Table<Attribute> attributes_;
  std::vector<NamespaceDecl> namespaces_;
  // Resolved values that differ from the text.
  detail::TextArena owned_;
};

selvo::utils::Expected<Document, DataProblem> parse(std::string_view text);

// Nothing when `parse` would succeed, else its problem. Each thread
// remembers its last text (a copy) and answer, so asking again about the
// same text costs one hash and one comparison of it.
std::optional<DataProblem> check(std::string_view text);

}  // namespace pilvar::emit::formats::xml::parse
