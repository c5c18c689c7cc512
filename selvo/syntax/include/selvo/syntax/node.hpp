#pragma once
// The lossless concrete syntax tree. The texts of its leaves and error nodes,
// in order, are exactly the parsed text. A SyntaxNode is a small value: its
// kind, its span and a payload (a leaf's text, or a shared pointer to an
// inner, error or warning payload). Cloning a tree shares the payloads; a
// change copies only the payloads on its path that are shared.
//
// LinkedNode sees a node from inside its tree (parent, index, byte offset)
// for navigation. It points into the tree, which must outlive it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <new>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/syntax/file_id.hpp"
#include "selvo/syntax/kind.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/arc.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::syntax {

// A byte range relative to the start of the node it belongs to, end > start;
// an end of 0 means absent.
struct SubRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  bool present() const { return end != 0; }
  // The packed range word (end low, start high), 0 when absent.
  std::uint64_t word() const { return pack_range(start, end); }
  friend bool operator==(const SubRange&, const SubRange&) = default;
};

struct Hint {
  utils::SharedString text;
  SubRange range;
};

// Numbering failed: an interval could not give every node its own number.
struct Unnumberable {
  friend bool operator==(const Unnumberable&, const Unnumberable&) = default;
};
std::ostream& operator<<(std::ostream& out, Unnumberable);

// Maps positions in a text derived from a source back to that source: a
// position x covered by the pair (p, q) maps to x - p + q.
struct SpanMapper {
  std::size_t len = 0;                                   // length of the derived text
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // sorted by derived position
};

enum class Severity : std::uint8_t { Error, Warning };

struct DiagnosticHint {
  utils::SharedString text;
  Span span;
  std::uint64_t range = 0;
};

// An error or warning that a tree reports before evaluation.
struct SyntaxDiagnostic {
  Severity severity = Severity::Error;
  Span span;
  std::uint64_t range = 0;  // packed sub-range, 0 when absent
  utils::SharedString message;
  std::vector<DiagnosticHint> hints;
};

struct InnerNode;
struct ErrorNode;
struct WarningWrapper;
struct NodeChunk;

// Hands out the blocks of the inner nodes that one parse builds from chunks
// that double in size as the tree grows, rather than one heap allocation
// each. A chunk goes back to the heap once the arena has moved past it and
// every block in it is freed, so a node kept from a dropped tree keeps at
// most its own chunk alive. The arena is used by one thread; its blocks may
// be freed on any.
class NodeArena final {
 public:
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  ~NodeArena() { retire(); }

  // Room for `bytes`, aligned for an inner node, with its distance from
  // its chunk's start in `offset`; or null when a block of that size is
  // better taken from the heap.
  void* allocate(std::size_t bytes, std::uint32_t& offset);

 private:
  // Gives up the arena's hold on the current chunk.
  void retire() noexcept;

  NodeChunk* chunk_ = nullptr;
  std::size_t used_ = 0;      // bytes of `chunk_` handed out, its head included
  std::uint32_t blocks_ = 0;  // blocks handed out from `chunk_`
};

// The payload of an inner node: one reference-counted block that holds the
// node's summary followed by its children, so that building an inner node
// costs one allocation. The number of children is fixed when the block is
// made; the children themselves can change in place.
class InnerPtr final {
 public:
  InnerPtr(const InnerPtr& other) noexcept;
  InnerPtr(InnerPtr&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  InnerPtr& operator=(const InnerPtr& other) noexcept;
  InnerPtr& operator=(InnerPtr&& other) noexcept;
  ~InnerPtr();

  const InnerNode& operator*() const { return *block_; }
  const InnerNode* operator->() const { return block_; }
  // True when no other pointer shares the block.
  bool is_unique() const;
  // Mutable access: copies the block first if anyone else shares it.
  InnerNode& make_mut();

 private:
  friend class SyntaxNode;
  explicit InnerPtr(InnerNode* block) noexcept : block_(block) {}

  InnerNode* block_ = nullptr;
};

class SyntaxNode final {
 public:
  enum class Tag : std::uint8_t { Leaf, Inner, Error, Warning };

  // An empty `End` leaf.
  SyntaxNode();
  // A leaf token.
  static SyntaxNode leaf(SyntaxKind kind, utils::SharedString text);
  // An inner node over its children (detached span, upper 0). A long list
  // is kept where it is rather than copied.
  static SyntaxNode inner(SyntaxKind kind, std::vector<SyntaxNode> children);
  // The same, moving the children out of `children`; the block comes from
  // `arena` when one is given.
  static SyntaxNode inner_from(SyntaxKind kind, std::span<SyntaxNode> children, NodeArena* arena = nullptr);
  // An error node covering `text`, without hints.
  static SyntaxNode error(utils::SharedString message, utils::SharedString text);
  // The same with hints (detached).
  static SyntaxNode error(utils::SharedString message, utils::SharedString text, std::vector<Hint> hints);

  SyntaxNode(const SyntaxNode& other);
  // Leaves `other` an empty leaf of its kind.
  SyntaxNode(SyntaxNode&& other) noexcept;
  SyntaxNode& operator=(const SyntaxNode& other);
  SyntaxNode& operator=(SyntaxNode&& other) noexcept;
  ~SyntaxNode();

  Tag tag() const { return tag_; }
  SyntaxKind kind() const { return kind_; }
  Span span() const { return span_; }
  // Byte length of the text the node covers.
  std::size_t len() const;
  // A leaf's text, an error's covered text, empty for inner nodes. Inline
  // for a leaf, which the evaluator asks on every name it looks up.
  const utils::SharedString& text() const { return tag_ == Tag::Leaf ? text_ : wrapped_text(); }
  // All leaf and error texts below, in order.
  std::string full_text() const;
  // Empty unless inner. Inline for an inner node, which the evaluator
  // walks on every step.
  std::span<const SyntaxNode> children() const;
  bool erroneous() const;
  bool warned() const;
  std::size_t descendants() const;
  // The exclusive upper end of the numbers given to this subtree; 0 unless inner.
  std::uint64_t upper() const;

  // Looks through warnings.
  bool is_leaf() const { return unwrapped().tag() == Tag::Leaf; }
  bool is_inner() const { return unwrapped().tag() == Tag::Inner; }
  bool is_error() const { return unwrapped().tag() == Tag::Error; }
  // The innermost node below all warning wrappers (this node if none).
  const SyntaxNode& unwrapped() const;
  // The error message, for an error node (through warnings); empty otherwise.
  std::string_view error_message() const;
  // The warning message of the outermost wrapper; empty when not a warning.
  std::string_view warning_message() const;
  // Hints of the outermost warning, or of the error node; empty otherwise.
  std::span<const Hint> hints() const;

  // Turns the node into an error over its full text (detached span). An
  // error node is left alone and the message dropped.
  void convert_to_error(utils::SharedString message);
  // Sets the kind (of every wrapper level too). An error node cannot change
  // kind (internal fault).
  void convert_to_kind(SyntaxKind kind);
  // "expected {what}, found {kind name}", with a hint for keywords used as
  // identifiers or patterns.
  void expected(std::string_view what);
  // "unexpected {kind name}".
  void unexpected();
  // Appends a hint to an error node or to the outermost warning; any other
  // node is an internal fault.
  void hint(utils::SharedString text);
  void hint_with_range(std::size_t start, std::size_t end, utils::SharedString text);
  // Wraps the node in a warning; kind and span stay.
  void warn(utils::SharedString message);
  void warn_with_range(std::size_t start, std::size_t end, utils::SharedString message);

  // Gives every node of the tree a span number in [start, end) of file `id`:
  // a parent's number lies below its whole subtree, and later siblings'
  // subtrees hold larger numbers.
  utils::Expected<void, Unnumberable> numberize(FileId id, std::uint64_t start, std::uint64_t end);
  // Gives every node `span` and clears sub-ranges, for text evaluated at one place.
  void synthesize(Span span);
  // Gives every node a range span in file `id` through the mapper.
  utils::MessageResult<void> synthesize_mapped(FileId id, const SpanMapper& mapper);
  // Collects errors and warnings, skipping subtrees that have neither.
  void diagnostics(std::vector<SyntaxDiagnostic>& errors, std::vector<SyntaxDiagnostic>& warnings) const;

  // The children for changing in place (through warnings); copies shared
  // payloads on the way. Empty unless inner.
  std::span<SyntaxNode> children_mut();

  // Sets the span of this node value alone (children keep theirs).
  void set_span(Span span) { span_ = span; }
  // Makes this node the leaf `leaf(kind, text)` would make; in place when
  // it is a leaf already, as the lexer's token slot is after each move.
  // The text is made in place too.
  inline void assign_leaf(SyntaxKind kind, std::string_view text);

  friend void hash_into(utils::StableHasher& hasher, const SyntaxNode& node);

 private:
  SyntaxNode(SyntaxKind kind, utils::SharedString text) noexcept;
  SyntaxNode(SyntaxKind kind, InnerPtr inner) noexcept;
  SyntaxNode(SyntaxKind kind, utils::Arc<ErrorNode> error) noexcept;
  SyntaxNode(SyntaxKind kind, utils::Arc<WarningWrapper> warning) noexcept;
  // Adds the children's lengths, counts and flags to a fresh block.
  static void summarize(InnerNode& block);
  // Moves `other`'s payload into this node, whose own payload is not
  // alive, and leaves `other` an empty leaf.
  // Inlined always: nodes move in the parser's innermost loops, and a move
  // is only a few stores once the payload's kind is known.
  [[gnu::always_inline]] inline void take_payload(SyntaxNode& other) noexcept;
  // Move-assigns over a node that is not a leaf.
  void assign_over_tree(SyntaxNode&& other) noexcept;
  SyntaxNode& unwrapped_mut();
  // text() and children() of any node: through warning wrappers, for
  // errors and leaves.
  const utils::SharedString& wrapped_text() const;
  std::span<const SyntaxNode> wrapped_children() const;
  InnerNode* inner_mut();
  void check_sub_range(std::size_t start, std::size_t end) const;
  // Moves the nodes below this one that have children of their own into
  // `out`, when this node alone owns its payload.
  void take_subtrees(std::vector<SyntaxNode>& out);
  // Frees the payload of a node that is not a leaf, its subtrees with it.
  void release_subtrees() noexcept;
  // Calls `visit(node, offset)` on every node of the tree, wrapped ones
  // included, with its byte offset in this node's text: a node before the
  // nodes below it, in no other set order. `visit` may change the node's
  // own fields but not its children.
  template <class F>
  void for_each_mut(F&& visit);

  // The payload, chosen by `tag_`: a tagged union rather than a variant so
  // that the tag and the kind share one word with nothing else and a move
  // is a few stores (nodes are moved a lot while a tree is built).
  union {
    utils::SharedString text_;
    InnerPtr inner_;
    utils::Arc<ErrorNode> error_;
    utils::Arc<WarningWrapper> warning_;
  };
  Span span_;
  Tag tag_ = Tag::Leaf;
  SyntaxKind kind_ = SyntaxKind::End;
};

// The head of an inner node's block. Its `count` children follow it in
// memory, or, for a long list built elsewhere, a vector that holds them does
// (`adopted`), so that the list is not copied.
struct InnerNode {
  std::atomic<std::uint32_t> refs{1};
  std::uint32_t count = 0;
  std::size_t len = 0;
  std::size_t descendants = 1;
  std::uint64_t upper = 0;
  SyntaxNode* items = nullptr;
  bool erroneous = false;
  bool warned = false;
  bool adopted = false;
  // For a block that lies in a chunk of a `NodeArena`, its distance from
  // the chunk's start (never 0, as the chunk's head comes first); 0 for a
  // block of its own. It fills the head's padding.
  std::uint32_t chunk_offset = 0;

  std::span<SyntaxNode> children() { return {items, count}; }
  std::span<const SyntaxNode> children() const { return {items, count}; }
};

inline std::span<const SyntaxNode> SyntaxNode::children() const {
  if (tag_ == Tag::Inner) return inner_->children();
  return wrapped_children();
}

struct ErrorNode {
  std::vector<Hint> hints;
  utils::SharedString text;
  utils::SharedString message;
};

struct WarningWrapper {
  SyntaxNode node;  // the wrapped node; its span is unused
  std::vector<Hint> hints;
  SubRange range;
  utils::SharedString message;
};

void SyntaxNode::take_payload(SyntaxNode& other) noexcept {
  switch (other.tag_) {
    case Tag::Leaf:
      ::new (&text_) utils::SharedString(std::move(other.text_));
      other.text_.~SharedString();
      break;
    case Tag::Inner:
      ::new (&inner_) InnerPtr(std::move(other.inner_));
      other.inner_.~InnerPtr();
      break;
    case Tag::Error:
      ::new (&error_) utils::Arc<ErrorNode>(std::move(other.error_));
      other.error_.~Arc();
      break;
    case Tag::Warning:
      ::new (&warning_) utils::Arc<WarningWrapper>(std::move(other.warning_));
      other.warning_.~Arc();
      break;
  }
  ::new (&other.text_) utils::SharedString();
  other.tag_ = Tag::Leaf;
}

inline SyntaxNode::SyntaxNode(SyntaxNode&& other) noexcept
    : span_(other.span_), tag_(other.tag_), kind_(other.kind_) {
  take_payload(other);
}

inline SyntaxNode& SyntaxNode::operator=(SyntaxNode&& other) noexcept {
  if (this == &other) return *this;
  if (tag_ != Tag::Leaf) {
    assign_over_tree(std::move(other));
    return *this;
  }
  text_.~SharedString();
  span_ = other.span_;
  tag_ = other.tag_;
  kind_ = other.kind_;
  take_payload(other);
  return *this;
}

inline SyntaxNode& SyntaxNode::operator=(const SyntaxNode& other) {
  if (this != &other) *this = SyntaxNode(other);
  return *this;
}

inline void SyntaxNode::assign_leaf(SyntaxKind kind, std::string_view text) {
  if (tag_ != Tag::Leaf) {
    *this = SyntaxNode(kind, utils::SharedString(text));
    return;
  }
  text_.~SharedString();
  ::new (&text_) utils::SharedString(text);
  span_ = Span();
  kind_ = kind;
}

// Freeing a tree recurses up to a bounded depth and goes on node by node
// below it, so that a tree of any depth can be dropped on any stack.
inline SyntaxNode::~SyntaxNode() {
  if (tag_ == Tag::Leaf) {
    text_.~SharedString();
  } else {
    release_subtrees();
  }
}

// Feeds the whole subtree: tags, kinds, spans, texts, messages and hints.
void hash_into(utils::StableHasher& hasher, const SyntaxNode& node);

// A compact debug form: kind, then the text of a leaf or error, or the
// children of an inner node.
std::ostream& operator<<(std::ostream& out, const SyntaxNode& node);

class LinkedChildren;

class LinkedNode final {
 public:
  // The root: no parent, index 0, offset 0.
  explicit LinkedNode(const SyntaxNode& root) : node_(&root) {}

  const SyntaxNode& get() const { return *node_; }
  const SyntaxNode* operator->() const { return node_; }
  SyntaxKind kind() const { return node_->kind(); }
  const LinkedNode* parent() const { return parent_.get(); }
  std::size_t index() const { return index_; }
  std::size_t offset() const { return offset_; }
  ByteRange range() const { return {offset_, offset_ + node_->len()}; }

  LinkedChildren children() const;
  // Neighbours that are not trivia.
  std::optional<LinkedNode> next_sibling() const;
  std::optional<LinkedNode> prev_sibling() const;
  std::optional<SyntaxKind> next_sibling_kind() const;
  std::optional<LinkedNode> leftmost_leaf() const;
  std::optional<LinkedNode> rightmost_leaf() const;
  std::optional<LinkedNode> next_leaf() const;
  std::optional<LinkedNode> prev_leaf() const;

  // The node whose span number is the span's number.
  std::optional<LinkedNode> find(Span span) const;
  // The node covering exactly this byte range.
  std::optional<LinkedNode> find_range(ByteRange range) const;

 private:
  friend class LinkedChildren;
  LinkedNode(const SyntaxNode& node, std::shared_ptr<const LinkedNode> parent, std::size_t index,
             std::size_t offset)
      : node_(&node), parent_(std::move(parent)), index_(index), offset_(offset) {}

  const SyntaxNode* node_;
  std::shared_ptr<const LinkedNode> parent_;
  std::size_t index_ = 0;
  std::size_t offset_ = 0;
};

// The children of a linked node, from the front or from the back.
class LinkedChildren final {
 public:
  std::optional<LinkedNode> next();
  std::optional<LinkedNode> next_back();
  std::size_t size() const { return back_ - front_; }

  class iterator {
   public:
    using value_type = LinkedNode;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(LinkedChildren* owner) : owner_(owner) { advance(); }
    const LinkedNode& operator*() const { return *current_; }
    const LinkedNode* operator->() const { return &*current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.current_.has_value() == b.current_.has_value();
    }

   private:
    void advance() { current_ = owner_->next(); }
    LinkedChildren* owner_ = nullptr;
    std::optional<LinkedNode> current_;
  };
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

 private:
  friend class LinkedNode;
  LinkedChildren(std::shared_ptr<const LinkedNode> parent);

  std::shared_ptr<const LinkedNode> parent_;
  std::span<const SyntaxNode> nodes_;
  std::size_t front_ = 0;
  std::size_t back_ = 0;
  std::size_t front_offset_ = 0;
  std::size_t back_offset_ = 0;
};

}  // namespace selvo::syntax
