#include "selvo/syntax/node.hpp"

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>
#include <ostream>

#include "debug_text.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::syntax {
namespace {

using Tag = SyntaxNode::Tag;

const utils::SharedString& empty_text() {
  static const utils::SharedString kEmpty;
  return kEmpty;
}

std::uint32_t clamp32(std::size_t value) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

Span number_span(FileId id, std::uint64_t number) {
  return Span::from_raw((std::uint64_t{id.raw()} << 48) | (number & Span::kPayloadMask));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, Unnumberable) { return out << "Unnumberable"; }

// ---- Construction and queries ----------------------------------------------

SyntaxNode::SyntaxNode() : text_(), kind_(SyntaxKind::End) {}

SyntaxNode::SyntaxNode(SyntaxKind kind, utils::SharedString text) noexcept
    : text_(std::move(text)), tag_(Tag::Leaf), kind_(kind) {}
SyntaxNode::SyntaxNode(SyntaxKind kind, InnerPtr inner) noexcept
    : inner_(std::move(inner)), tag_(Tag::Inner), kind_(kind) {}
SyntaxNode::SyntaxNode(SyntaxKind kind, utils::Arc<ErrorNode> error) noexcept
    : error_(std::move(error)), tag_(Tag::Error), kind_(kind) {}
SyntaxNode::SyntaxNode(SyntaxKind kind, utils::Arc<WarningWrapper> warning) noexcept
    : warning_(std::move(warning)), tag_(Tag::Warning), kind_(kind) {}

void SyntaxNode::assign_over_tree(SyntaxNode&& other) noexcept {
  // `other` may lie inside this node's tree: the old tree is freed only
  // after `other` has moved out of it.
  SyntaxNode old(std::move(*this));
  *this = std::move(other);
}

SyntaxNode::SyntaxNode(const SyntaxNode& other) : span_(other.span_), tag_(other.tag_), kind_(other.kind_) {
  switch (tag_) {
    case Tag::Leaf:
      ::new (&text_) utils::SharedString(other.text_);
      break;
    case Tag::Inner:
      ::new (&inner_) InnerPtr(other.inner_);
      break;
    case Tag::Error:
      ::new (&error_) utils::Arc<ErrorNode>(other.error_);
      break;
    case Tag::Warning:
      ::new (&warning_) utils::Arc<WarningWrapper>(other.warning_);
      break;
  }
}

SyntaxNode SyntaxNode::leaf(SyntaxKind kind, utils::SharedString text) {
  return SyntaxNode(kind, std::move(text));
}

// ---- Inner node blocks ----------------------------------------------------------

namespace {

static_assert(sizeof(InnerNode) % alignof(SyntaxNode) == 0 && alignof(InnerNode) >= alignof(SyntaxNode),
              "children must follow the head of an inner node's block without padding");

using AdoptedList = std::vector<SyntaxNode>;

}  // namespace

// The head of an arena chunk, at its start; a block finds it through its
// own `chunk_offset`. While the arena still hands out blocks from the
// chunk, `live` is `kHeld` less the blocks freed so far, which keeps it from
// reaching zero however the blocks come and go; the arena then takes off
// `kHeld` less the blocks it handed out.
struct NodeChunk {
  explicit NodeChunk(std::size_t size) : bytes(size) {}

  std::atomic<std::uint32_t> live{kHeld};
  std::size_t bytes;  // the chunk's size, its head included

  static constexpr std::uint32_t kHeld = std::uint32_t{1} << 31;
};

namespace {

// Chunks start small, so that a short text's tree holds little unused room,
// and double up to the largest size.
constexpr std::size_t kFirstChunkBytes = std::size_t{1} << 10;
constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
constexpr std::uint32_t kHeld = NodeChunk::kHeld;
// The first block follows the head, aligned like an inner node.
constexpr std::size_t kChunkHead = (sizeof(NodeChunk) + alignof(InnerNode) - 1) / alignof(InnerNode) * alignof(InnerNode);
static_assert(kChunkBytes / (sizeof(InnerNode) + sizeof(SyntaxNode)) < kHeld, "the hold outweighs any count of blocks");

void free_chunk(NodeChunk* chunk) noexcept {
  chunk->~NodeChunk();
  ::operator delete(static_cast<void*>(chunk));
}

void release_from_chunk(void* block, std::uint32_t offset) noexcept {
  auto* chunk = reinterpret_cast<NodeChunk*>(static_cast<char*>(block) - offset);
  // The acquire half pairs with the frees of the chunk's other blocks.
  if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1) free_chunk(chunk);
}

// A block with room for `count` children, none of them built yet, from
// `arena` when one is given and the block fits its chunks.
InnerNode* allocate_inner(std::size_t count, NodeArena* arena = nullptr) {
  if (count > std::numeric_limits<std::uint32_t>::max()) {
    utils::fault("an inner syntax node with more than 2^32 children");
  }
  const std::size_t bytes = sizeof(InnerNode) + count * sizeof(SyntaxNode);
  std::uint32_t offset = 0;
  void* memory = arena != nullptr ? arena->allocate(bytes, offset) : nullptr;
  if (memory == nullptr) memory = ::operator new(bytes);
  InnerNode* block = ::new (memory) InnerNode;
  block->count = static_cast<std::uint32_t>(count);
  block->items = reinterpret_cast<SyntaxNode*>(block + 1);
  block->chunk_offset = offset;
  return block;
}

// A block whose children stay in `list`, which moves into the block.
InnerNode* adopt_inner(AdoptedList&& list) {
  static_assert(sizeof(InnerNode) % alignof(AdoptedList) == 0);
  if (list.size() > std::numeric_limits<std::uint32_t>::max()) {
    utils::fault("an inner syntax node with more than 2^32 children");
  }
  void* memory = ::operator new(sizeof(InnerNode) + sizeof(AdoptedList));
  InnerNode* block = ::new (memory) InnerNode;
  AdoptedList* kept = ::new (static_cast<void*>(block + 1)) AdoptedList(std::move(list));
  block->count = static_cast<std::uint32_t>(kept->size());
  block->items = kept->data();
  block->adopted = true;
  return block;
}

void free_inner(InnerNode* block) noexcept {
  if (block->adopted) {
    std::launder(reinterpret_cast<AdoptedList*>(block + 1))->~AdoptedList();
  } else {
    std::destroy_n(block->items, block->count);
  }
  const std::uint32_t offset = block->chunk_offset;
  block->~InnerNode();
  if (offset != 0) {
    release_from_chunk(block, offset);
  } else {
    ::operator delete(block);
  }
}

}  // namespace

void* NodeArena::allocate(std::size_t bytes, std::uint32_t& offset) {
  // A block larger than this wastes too much of a chunk's tail; it is rare.
  static constexpr std::size_t kLargest = kChunkBytes / 16;
  if (bytes > kLargest) return nullptr;
  if (chunk_ == nullptr || chunk_->bytes - used_ < bytes) {
    std::size_t size = chunk_ == nullptr ? kFirstChunkBytes : std::min(2 * chunk_->bytes, kChunkBytes);
    while (size - kChunkHead < bytes) size *= 2;
    retire();
    chunk_ = ::new (::operator new(size)) NodeChunk(size);
    used_ = kChunkHead;
  }
  void* block = reinterpret_cast<char*>(chunk_) + used_;
  offset = static_cast<std::uint32_t>(used_);
  used_ += bytes;
  ++blocks_;
  return block;
}

void NodeArena::retire() noexcept {
  if (chunk_ == nullptr) return;
  // From here on the count is the number of the chunk's blocks still alive.
  const std::uint32_t unused = kHeld - blocks_;
  if (chunk_->live.fetch_sub(unused, std::memory_order_acq_rel) == unused) free_chunk(chunk_);
  chunk_ = nullptr;
  used_ = 0;
  blocks_ = 0;
}

void SyntaxNode::summarize(InnerNode& block) {
  // One look at each child's payload rather than one per summed quantity.
  for (const SyntaxNode& child : block.children()) {
    block.warned = block.warned || child.tag() == Tag::Warning;
    const SyntaxNode& node = child.unwrapped();
    switch (node.tag()) {
      case Tag::Leaf:
        block.len += node.text_.size();
        block.descendants += 1;
        break;
      case Tag::Inner: {
        const InnerNode& inner = *node.inner_;
        block.len += inner.len;
        block.descendants += inner.descendants;
        block.erroneous = block.erroneous || inner.erroneous;
        block.warned = block.warned || (&node == &child && inner.warned);
        break;
      }
      default:
        block.len += node.error_->text.size();
        block.descendants += 1;
        block.erroneous = true;
        break;
    }
  }
}

InnerPtr::InnerPtr(const InnerPtr& other) noexcept : block_(other.block_) {
  if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
}

InnerPtr& InnerPtr::operator=(const InnerPtr& other) noexcept {
  InnerPtr copy(other);
  std::swap(block_, copy.block_);
  return *this;
}

InnerPtr& InnerPtr::operator=(InnerPtr&& other) noexcept {
  InnerPtr taken(std::move(other));
  std::swap(block_, taken.block_);
  return *this;
}

InnerPtr::~InnerPtr() {
  // The acquire half pairs with other owners' releases, so their reads of
  // the block happen before it is freed.
  if (block_ != nullptr && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) free_inner(block_);
}

bool InnerPtr::is_unique() const {
  return block_ != nullptr && block_->refs.load(std::memory_order_acquire) == 1;
}

InnerNode& InnerPtr::make_mut() {
  if (is_unique()) return *block_;
  InnerNode* copy = allocate_inner(block_->count);
  copy->len = block_->len;
  copy->descendants = block_->descendants;
  copy->upper = block_->upper;
  copy->erroneous = block_->erroneous;
  copy->warned = block_->warned;
  std::uninitialized_copy_n(block_->items, block_->count, copy->items);
  *this = InnerPtr(copy);
  return *copy;
}

SyntaxNode SyntaxNode::inner(SyntaxKind kind, std::vector<SyntaxNode> children) {
  // Below this many children a copy into the block costs less than the
  // second allocation and the spare capacity that adopting keeps.
  static constexpr std::size_t kAdoptFrom = 64;
  if (children.size() < kAdoptFrom) return inner_from(kind, children);
  InnerNode* block = adopt_inner(std::move(children));
  summarize(*block);
  return SyntaxNode(kind, InnerPtr(block));
}

SyntaxNode SyntaxNode::inner_from(SyntaxKind kind, std::span<SyntaxNode> children, NodeArena* arena) {
  if (children.empty()) {
    // Empty inner nodes (such as the body of `**`) are all alike until a
    // change copies one on write: they share one payload.
    static const InnerPtr kEmpty(allocate_inner(0));
    return SyntaxNode(kind, kEmpty);
  }
  InnerNode* block = allocate_inner(children.size(), arena);
  std::uninitialized_move(children.begin(), children.end(), block->items);
  summarize(*block);
  return SyntaxNode(kind, InnerPtr(block));
}

SyntaxNode SyntaxNode::error(utils::SharedString message, utils::SharedString text) {
  return error(std::move(message), std::move(text), {});
}

SyntaxNode SyntaxNode::error(utils::SharedString message, utils::SharedString text, std::vector<Hint> hints) {
  return SyntaxNode(SyntaxKind::Error,
                    utils::make_arc<ErrorNode>(ErrorNode{std::move(hints), std::move(text), std::move(message)}));
}

const SyntaxNode& SyntaxNode::unwrapped() const {
  const SyntaxNode* node = this;
  while (node->tag() == Tag::Warning) node = &node->warning_->node;
  return *node;
}

SyntaxNode& SyntaxNode::unwrapped_mut() {
  SyntaxNode* node = this;
  while (node->tag() == Tag::Warning) node = &node->warning_.make_mut().node;
  return *node;
}

InnerNode* SyntaxNode::inner_mut() {
  SyntaxNode& node = unwrapped_mut();
  if (node.tag() != Tag::Inner) return nullptr;
  return &node.inner_.make_mut();
}

std::size_t SyntaxNode::len() const {
  const SyntaxNode& node = unwrapped();
  switch (node.tag()) {
    case Tag::Leaf:
      return node.text_.size();
    case Tag::Inner:
      return node.inner_->len;
    default:
      return node.error_->text.size();
  }
}

const utils::SharedString& SyntaxNode::wrapped_text() const {
  const SyntaxNode& node = unwrapped();
  switch (node.tag()) {
    case Tag::Leaf:
      return node.text_;
    case Tag::Error:
      return node.error_->text;
    default:
      return empty_text();
  }
}

std::string SyntaxNode::full_text() const {
  std::string out;
  out.reserve(len());
  // The children still to visit, one run per open level.
  std::vector<std::span<const SyntaxNode>> pending{std::span<const SyntaxNode>(this, 1)};
  while (!pending.empty()) {
    std::span<const SyntaxNode>& run = pending.back();
    if (run.empty()) {
      pending.pop_back();
      continue;
    }
    const SyntaxNode& node = run.front();
    run = run.subspan(1);
    if (node.is_inner()) {
      pending.push_back(node.children());
    } else {
      out += node.text().view();
    }
  }
  return out;
}

void SyntaxNode::take_subtrees(std::vector<SyntaxNode>& out) {
  // Whether freeing the node would free nodes below it: a shared payload
  // only loses one owner.
  auto owns_subtrees = [](const SyntaxNode& node) {
    switch (node.tag()) {
      case Tag::Inner:
        return node.inner_.is_unique();
      case Tag::Warning:
        return node.warning_.is_unique();
      default:
        return false;
    }
  };
  if (!owns_subtrees(*this)) return;
  if (tag() == Tag::Inner) {
    for (SyntaxNode& child : inner_.make_mut().children()) {
      if (owns_subtrees(child)) out.push_back(std::move(child));
    }
  } else {
    SyntaxNode& wrapped = warning_.make_mut().node;
    if (owns_subtrees(wrapped)) out.push_back(std::move(wrapped));
  }
}

void SyntaxNode::release_subtrees() noexcept {
  // Recursion frees a tree fastest; below a bounded depth the nodes go one
  // by one instead, so that no depth of tree can exhaust the stack.
  static constexpr int kRecursionLimit = 96;
  thread_local int depth = 0;
  if (depth >= kRecursionLimit) {
    // Only the nodes with children of their own are moved out, so a node
    // over leaves frees them in place without touching the heap. A
    // moved-out node is freed once its own subtrees are moved out in turn.
    std::vector<SyntaxNode> pending;
    try {
      take_subtrees(pending);
      while (!pending.empty()) {
        SyntaxNode node = std::move(pending.back());
        pending.pop_back();
        node.take_subtrees(pending);
      }
    } catch (const std::bad_alloc&) {
      // Out of memory: what was not moved out is freed recursively instead.
    }
  }
  ++depth;
  switch (tag_) {
    case Tag::Inner:
      inner_.~InnerPtr();
      break;
    case Tag::Error:
      error_.~Arc();
      break;
    case Tag::Warning:
      warning_.~Arc();
      break;
    case Tag::Leaf:
      text_.~SharedString();
      break;
  }
  --depth;
}

std::span<const SyntaxNode> SyntaxNode::wrapped_children() const {
  const SyntaxNode& node = unwrapped();
  if (node.tag() != Tag::Inner) return {};
  return node.inner_->children();
}

std::span<SyntaxNode> SyntaxNode::children_mut() {
  InnerNode* inner = inner_mut();
  if (inner == nullptr) return {};
  return inner->children();
}

bool SyntaxNode::erroneous() const {
  const SyntaxNode& node = unwrapped();
  switch (node.tag()) {
    case Tag::Inner:
      return node.inner_->erroneous;
    case Tag::Error:
      return true;
    default:
      return false;
  }
}

bool SyntaxNode::warned() const {
  if (tag() == Tag::Warning) return true;
  return tag() == Tag::Inner && inner_->warned;
}

std::size_t SyntaxNode::descendants() const {
  const SyntaxNode& node = unwrapped();
  return node.tag() == Tag::Inner ? node.inner_->descendants : 1;
}

std::uint64_t SyntaxNode::upper() const {
  const SyntaxNode& node = unwrapped();
  return node.tag() == Tag::Inner ? node.inner_->upper : 0;
}

std::string_view SyntaxNode::error_message() const {
  const SyntaxNode& node = unwrapped();
  return node.tag() == Tag::Error ? node.error_->message.view() : std::string_view{};
}

std::string_view SyntaxNode::warning_message() const {
  return tag() == Tag::Warning ? warning_->message.view() : std::string_view{};
}

std::span<const Hint> SyntaxNode::hints() const {
  if (tag() == Tag::Warning) return warning_->hints;
  if (tag() == Tag::Error) return error_->hints;
  return {};
}

// ---- Changes ------------------------------------------------------------------

void SyntaxNode::convert_to_error(utils::SharedString message) {
  if (kind_ == SyntaxKind::Error) return;
  utils::SharedString text(full_text());
  *this = error(std::move(message), std::move(text));
}

void SyntaxNode::convert_to_kind(SyntaxKind kind) {
  if (is_error()) utils::fault("cannot convert an error to a different kind");
  SyntaxNode* node = this;
  for (;;) {
    node->kind_ = kind;
    if (node->tag() != Tag::Warning) break;
    node = &node->warning_.make_mut().node;
  }
}

void SyntaxNode::expected(std::string_view what) {
  SyntaxKind kind = kind_;
  utils::SharedString text = this->text();
  convert_to_error(utils::SharedString(fmt::format("expected {}, found {}", what, name(kind))));
  if (is_keyword(kind) && (what == "identifier" || what == "pattern")) {
    hint(utils::SharedString(
        fmt::format("keyword `{0}` is not allowed as an identifier; try `{0}_` instead", text.view())));
  }
}

void SyntaxNode::unexpected() {
  // Made once per kind and shared: junk input makes this error per token.
  static const auto kMessages = [] {
    std::array<utils::SharedString, kKindCount> texts;
    for (std::size_t i = 0; i < kKindCount; ++i) {
      texts[i] = utils::SharedString(fmt::format("unexpected {}", name(static_cast<SyntaxKind>(i))));
    }
    return texts;
  }();
  convert_to_error(kMessages[static_cast<std::size_t>(kind_)]);
}

void SyntaxNode::hint(utils::SharedString text) {
  switch (tag()) {
    case Tag::Error:
      error_.make_mut().hints.push_back({std::move(text), {}});
      return;
    case Tag::Warning:
      warning_.make_mut().hints.push_back({std::move(text), {}});
      return;
    default:
      utils::fault("expected an error or warning");
  }
}

void SyntaxNode::check_sub_range(std::size_t start, std::size_t end) const {
  if (end > len()) utils::fault("assertion failed: end <= self.len()");
  if (start >= end) utils::fault("a valid sub-range");
}

void SyntaxNode::hint_with_range(std::size_t start, std::size_t end, utils::SharedString text) {
  check_sub_range(start, end);
  Hint hint{std::move(text), {clamp32(start), clamp32(end)}};
  switch (tag()) {
    case Tag::Error:
      error_.make_mut().hints.push_back(std::move(hint));
      return;
    case Tag::Warning:
      warning_.make_mut().hints.push_back(std::move(hint));
      return;
    default:
      utils::fault("expected an error or warning");
  }
}

void SyntaxNode::warn(utils::SharedString message) {
  const Span span = span_;
  SyntaxNode wrapped(std::move(*this));
  wrapped.span_ = Span();
  *this = SyntaxNode(wrapped.kind_, utils::make_arc<WarningWrapper>(
                                        WarningWrapper{std::move(wrapped), {}, {}, std::move(message)}));
  span_ = span;
}

void SyntaxNode::warn_with_range(std::size_t start, std::size_t end, utils::SharedString message) {
  check_sub_range(start, end);
  warn(std::move(message));
  warning_.make_mut().range = {clamp32(start), clamp32(end)};
}

// ---- Numbering and synthesized spans ---------------------------------------

namespace {

// A subtree of at least this many nodes has its children numbered side by
// side; below it handing them out costs more than it saves.
constexpr std::size_t kNumberApart = std::size_t{1} << 15;
// Subtrees are handed out this many levels deep at most on one thread's
// stack; below that the walk goes on without recursion, so that no depth
// of tree can exhaust the stack.
constexpr int kNumberApartLevels = 16;
thread_local int number_apart_level = 0;

}  // namespace

utils::Expected<void, Unnumberable> SyntaxNode::numberize(FileId id, std::uint64_t start, std::uint64_t end) {
  if (end <= start) return utils::unexpected(Unnumberable{});
  if (!is_inner()) {
    span_ = number_span(id, start + (end - start) / 2);
    return {};
  }
  if (descendants() >= kNumberApart && number_apart_level < kNumberApartLevels) {
    // The runs of all children follow from their sizes alone, so no child
    // waits for the one before it; each is numbered as the walk below
    // would number it.
    const std::uint64_t space = end - start;
    const std::uint64_t count = descendants();
    std::uint64_t stride = space / (2 * count);
    if (stride == 0) stride = space / count;
    if (stride == 0) return utils::unexpected(Unnumberable{});
    span_ = number_span(id, (start + (start + stride)) / 2);
    InnerNode* inner = inner_mut();
    inner->upper = end;
    const std::span<SyntaxNode> children = inner->children();
    std::vector<std::uint64_t> bounds(children.size() + 1);
    bounds[0] = start + stride;
    for (std::size_t k = 0; k < children.size(); ++k) {
      bounds[k + 1] = bounds[k] + stride * children[k].descendants();
      if (bounds[k + 1] <= bounds[k]) return utils::unexpected(Unnumberable{});
    }
    std::atomic<bool> numbered{true};
    struct Level {
      Level() { ++number_apart_level; }
      ~Level() { --number_apart_level; }
      Level(const Level&) = delete;
      Level& operator=(const Level&) = delete;
    } level;
    // Isolated, so that the caller waits for nothing but this tree.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, children.size()),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k != range.end(); ++k) {
                            if (!children[k].numberize(id, bounds[k], bounds[k + 1])) {
                              numbered.store(false, std::memory_order_relaxed);
                            }
                          }
                        });
    });
    if (!numbered.load(std::memory_order_relaxed)) return utils::unexpected(Unnumberable{});
    return {};
  }

  // An inner node numbered over [start, end) takes the middle of its first
  // stride and hands each child a run of strides as long as its subtree.
  struct Level {
    std::span<SyntaxNode> children;
    std::uint64_t next_start;
    std::uint64_t stride;
  };
  std::vector<Level> levels;
  auto open = [&](SyntaxNode& node, std::uint64_t from, std::uint64_t to) -> bool {
    std::uint64_t space = to - from;
    std::uint64_t count = node.descendants();
    std::uint64_t stride = space / (2 * count);
    if (stride == 0) stride = space / count;
    if (stride == 0) return false;
    node.span_ = number_span(id, (from + (from + stride)) / 2);
    InnerNode* inner = node.inner_mut();
    inner->upper = to;
    levels.push_back({inner->children(), from + stride, stride});
    return true;
  };

  if (!open(*this, start, end)) return utils::unexpected(Unnumberable{});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.children.empty()) {
      levels.pop_back();
      continue;
    }
    SyntaxNode& child = level.children.front();
    level.children = level.children.subspan(1);
    // Most children are leaves, which count one and are numbered here.
    const bool leaf = child.tag() == Tag::Leaf;
    std::uint64_t child_start = level.next_start;
    std::uint64_t child_end = child_start + level.stride * (leaf ? 1 : child.descendants());
    if (child_end <= child_start) return utils::unexpected(Unnumberable{});
    level.next_start = child_end;
    if (!leaf && child.is_inner()) {
      if (!open(child, child_start, child_end)) return utils::unexpected(Unnumberable{});
    } else {
      child.span_ = number_span(id, (child_start + child_end) / 2);
    }
  }
  return {};
}

template <class F>
void SyntaxNode::for_each_mut(F&& visit) {
  // Depth first and front to back, as the parser laid the nodes out: the
  // children of each open node wait as the rest of its list, with the
  // offset of the first of them.
  struct Level {
    std::span<SyntaxNode> children;
    std::size_t offset;
  };
  std::vector<Level> levels;
  const auto enter = [&](SyntaxNode& first, std::size_t offset) {
    for (SyntaxNode* node = &first;;) {
      visit(*node, offset);
      switch (node->tag()) {
        case Tag::Inner:
          levels.push_back({node->inner_.make_mut().children(), offset});
          return;
        case Tag::Warning:
          node = &node->warning_.make_mut().node;
          continue;
        default:
          return;
      }
    }
  };
  enter(*this, 0);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.children.empty()) {
      levels.pop_back();
      continue;
    }
    SyntaxNode& child = level.children.front();
    level.children = level.children.subspan(1);
    const std::size_t offset = level.offset;
    level.offset += child.len();
    enter(child, offset);
  }
}

void SyntaxNode::synthesize(Span span) {
  for_each_mut([span](SyntaxNode& node, std::size_t) {
    node.span_ = span;
    switch (node.tag()) {
      case Tag::Leaf:
        return;
      case Tag::Inner:
        node.inner_.make_mut().upper = span.number();
        return;
      case Tag::Error:
        for (Hint& hint : node.error_.make_mut().hints) hint.range = {};
        return;
      case Tag::Warning: {
        WarningWrapper& warning = node.warning_.make_mut();
        warning.range = {};
        for (Hint& hint : warning.hints) hint.range = {};
        return;
      }
    }
  });
}

namespace {

// Positions in a derived text mapped back to their source.
class Mapping {
 public:
  explicit Mapping(const SpanMapper& mapper) : pairs_(mapper.pairs) {}

  // Through the last pair at or before x. A mapper of one pair, as most
  // evaluated texts have, maps every position through it without a search.
  std::size_t start(std::size_t x) const {
    return pairs_.size() == 1 ? through(pairs_.front(), x) : through(last_at_most(x), x);
  }
  // Through the last pair before x.
  std::size_t end(std::size_t x) const {
    return pairs_.size() == 1 ? through(pairs_.front(), x) : through(last_below(x), x);
  }
  ByteRange range(std::size_t from, std::size_t to) const {
    if (from == to) {
      std::size_t pos = from == 0 && !pairs_.empty() ? pairs_.front().second : end(from);
      return {pos, pos};
    }
    return {start(from), end(to)};
  }

 private:
  using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
  Pairs::const_iterator last_at_most(std::size_t x) const {
    return std::upper_bound(pairs_.begin(), pairs_.end(), x,
                            [](std::size_t v, const auto& pair) { return v < pair.first; });
  }
  Pairs::const_iterator last_below(std::size_t x) const {
    return std::lower_bound(pairs_.begin(), pairs_.end(), x,
                            [](const auto& pair, std::size_t v) { return pair.first < v; });
  }
  // `after` is one past the chosen pair; before the first pair the first one
  // serves, and a mapper without pairs maps positions to themselves.
  std::size_t through(Pairs::const_iterator after, std::size_t x) const {
    if (pairs_.empty()) return x;
    return through(after == pairs_.begin() ? *after : *(after - 1), x);
  }
  static std::size_t through(const std::pair<std::size_t, std::size_t>& pair, std::size_t x) {
    const auto& [p, q] = pair;
    return x >= p ? x - p + q : (q > p - x ? q - (p - x) : 0);
  }

  const Pairs& pairs_;
};

SubRange remap(const Mapping& mapping, std::size_t node_start, std::size_t mapped_start, SubRange range) {
  if (!range.present()) return range;
  auto from = static_cast<std::int64_t>(mapping.start(node_start + range.start)) -
              static_cast<std::int64_t>(mapped_start);
  auto to = static_cast<std::int64_t>(mapping.end(node_start + range.end)) -
            static_cast<std::int64_t>(mapped_start);
  if (from < 0 || to <= from) utils::fault("sub-range maps to an empty or reversed range");
  return {clamp32(static_cast<std::size_t>(from)), clamp32(static_cast<std::size_t>(to))};
}

}  // namespace

utils::MessageResult<void> SyntaxNode::synthesize_mapped(FileId id, const SpanMapper& mapper) {
  if (len() > mapper.len) {
    return utils::unexpected(
        fmt::format("text length ({}) is greater than mapper length ({})", len(), mapper.len));
  }
  Mapping mapping(mapper);
  for_each_mut([&](SyntaxNode& node, std::size_t offset) {
    ByteRange mapped = mapping.range(offset, offset + node.len());
    node.span_ = Span::from_range(id, mapped);
    switch (node.tag()) {
      case Tag::Leaf:
        return;
      case Tag::Inner:
        node.inner_.make_mut().upper = node.span_.number();
        return;
      case Tag::Error:
        for (Hint& hint : node.error_.make_mut().hints) {
          hint.range = remap(mapping, offset, mapped.start, hint.range);
        }
        return;
      case Tag::Warning: {
        WarningWrapper& warning = node.warning_.make_mut();
        warning.range = remap(mapping, offset, mapped.start, warning.range);
        for (Hint& hint : warning.hints) hint.range = remap(mapping, offset, mapped.start, hint.range);
        return;
      }
    }
  });
  return {};
}

// ---- Diagnostics ----------------------------------------------------------------

namespace {

std::vector<DiagnosticHint> convert_hints(std::span<const Hint> hints, Span span) {
  std::vector<DiagnosticHint> out;
  out.reserve(hints.size());
  for (const Hint& hint : hints) {
    if (hint.range.present()) {
      out.push_back({hint.text, span, hint.range.word()});
    } else {
      out.push_back({hint.text, Span::detached(), 0});
    }
  }
  return out;
}

}  // namespace

void SyntaxNode::diagnostics(std::vector<SyntaxDiagnostic>& errors,
                             std::vector<SyntaxDiagnostic>& warnings) const {
  // In text order: a warning before what it wraps, which reports at the
  // warning's span.
  std::vector<std::pair<const SyntaxNode*, Span>> pending{{this, span_}};
  while (!pending.empty()) {
    auto [node, span] = pending.back();
    pending.pop_back();
    switch (node->tag()) {
      case Tag::Leaf:
        break;
      case Tag::Inner: {
        const InnerNode& inner = *node->inner_;
        if (!inner.erroneous && !inner.warned) break;
        const auto children = inner.children();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
          pending.emplace_back(&*child, child->span_);
        }
        break;
      }
      case Tag::Error: {
        const ErrorNode& error = *node->error_;
        errors.push_back({Severity::Error, span, 0, error.message, convert_hints(error.hints, span)});
        break;
      }
      case Tag::Warning: {
        const WarningWrapper& warning = *node->warning_;
        warnings.push_back({Severity::Warning, span, warning.range.word(), warning.message,
                            convert_hints(warning.hints, span)});
        pending.emplace_back(&warning.node, span);
        break;
      }
    }
  }
}

namespace {

void hash_hints(utils::StableHasher& hasher, std::span<const Hint> hints) {
  hasher.write_usize(hints.size());
  for (const Hint& hint : hints) {
    hash_into(hasher, hint.text);
    utils::hash_fields(hasher, hint.range.start, hint.range.end);
  }
}

}  // namespace

void hash_into(utils::StableHasher& hasher, const SyntaxNode& root) {
  // Depth first in text order; an inner node's upper end goes in after its
  // children, as a step of its own (no node).
  struct Step {
    const SyntaxNode* node;
    std::uint64_t upper;
  };
  std::vector<Step> pending{{&root, 0}};
  while (!pending.empty()) {
    Step step = pending.back();
    pending.pop_back();
    if (step.node == nullptr) {
      hash_into(hasher, step.upper);
      continue;
    }
    const SyntaxNode& node = *step.node;
    hash_into(hasher, node.tag());
    hash_into(hasher, node.kind());
    hash_into(hasher, node.span());
    switch (node.tag()) {
      case Tag::Leaf:
        hash_into(hasher, node.text());
        break;
      case Tag::Inner: {
        auto children = node.children();
        hasher.write_usize(children.size());
        pending.push_back({nullptr, node.upper()});
        for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back({&*child, 0});
        break;
      }
      case Tag::Error:
        hash_into(hasher, node.text());
        hash_into(hasher, node.error_message());
        hash_hints(hasher, node.hints());
        break;
      case Tag::Warning: {
        const WarningWrapper& warning = *node.warning_;
        hash_into(hasher, warning.message);
        hash_hints(hasher, warning.hints);
        utils::hash_fields(hasher, warning.range.start, warning.range.end);
        pending.push_back({&warning.node, 0});
        break;
      }
    }
  }
}

std::ostream& operator<<(std::ostream& out, const SyntaxNode& node) {
  if (node.tag() == Tag::Warning) out << "warning(" << debug_quoted(node.warning_message()) << ") ";
  const SyntaxNode& inner = node.unwrapped();
  out << node.kind();
  switch (inner.tag()) {
    case Tag::Leaf:
      return out << ": " << debug_quoted(inner.text().view());
    case Tag::Error:
      return out << ": " << debug_quoted(inner.text().view()) << " (" << inner.error_message() << ")";
    default: {
      out << ": " << inner.len() << " [";
      bool first = true;
      for (const SyntaxNode& child : inner.children()) {
        if (!first) out << ", ";
        first = false;
        out << child;
      }
      return out << "]";
    }
  }
}

// ---- Linked nodes -----------------------------------------------------------------

LinkedChildren::LinkedChildren(std::shared_ptr<const LinkedNode> parent)
    : parent_(std::move(parent)),
      nodes_(parent_->get().children()),
      front_(0),
      back_(nodes_.size()),
      front_offset_(parent_->offset()),
      back_offset_(parent_->offset() + parent_->get().len()) {}

std::optional<LinkedNode> LinkedChildren::next() {
  if (front_ >= back_) return std::nullopt;
  const SyntaxNode& node = nodes_[front_];
  LinkedNode linked(node, parent_, front_, front_offset_);
  front_offset_ += node.len();
  ++front_;
  return linked;
}

std::optional<LinkedNode> LinkedChildren::next_back() {
  if (front_ >= back_) return std::nullopt;
  --back_;
  const SyntaxNode& node = nodes_[back_];
  back_offset_ -= node.len();
  return LinkedNode(node, parent_, back_, back_offset_);
}

LinkedChildren LinkedNode::children() const { return LinkedChildren(std::make_shared<const LinkedNode>(*this)); }

std::optional<LinkedNode> LinkedNode::next_sibling() const {
  if (!parent_) return std::nullopt;
  auto siblings = parent_->get().children();
  std::size_t offset = offset_ + node_->len();
  for (std::size_t i = index_ + 1; i < siblings.size(); ++i) {
    if (!is_trivia(siblings[i].kind())) return LinkedNode(siblings[i], parent_, i, offset);
    offset += siblings[i].len();
  }
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::prev_sibling() const {
  if (!parent_) return std::nullopt;
  auto siblings = parent_->get().children();
  std::size_t offset = offset_;
  for (std::size_t i = index_; i-- > 0;) {
    offset -= siblings[i].len();
    if (!is_trivia(siblings[i].kind())) return LinkedNode(siblings[i], parent_, i, offset);
  }
  return std::nullopt;
}

std::optional<SyntaxKind> LinkedNode::next_sibling_kind() const {
  auto next = next_sibling();
  if (!next) return std::nullopt;
  return next->kind();
}

std::optional<LinkedNode> LinkedNode::leftmost_leaf() const {
  if (node_->is_leaf() && !is_trivia(kind()) && kind() != SyntaxKind::Error) return *this;
  auto kids = children();
  while (auto child = kids.next()) {
    if (auto leaf = child->leftmost_leaf()) return leaf;
  }
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::rightmost_leaf() const {
  if (node_->is_leaf() && !is_trivia(kind())) return *this;
  auto kids = children();
  while (auto child = kids.next_back()) {
    if (auto leaf = child->rightmost_leaf()) return leaf;
  }
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::next_leaf() const {
  std::optional<LinkedNode> node = *this;
  while (auto next = node->next_sibling()) {
    if (auto leaf = next->leftmost_leaf()) return leaf;
    node = std::move(next);
  }
  return parent_ ? parent_->next_leaf() : std::nullopt;
}

std::optional<LinkedNode> LinkedNode::prev_leaf() const {
  std::optional<LinkedNode> node = *this;
  while (auto prev = node->prev_sibling()) {
    if (auto leaf = prev->rightmost_leaf()) return leaf;
    node = std::move(prev);
  }
  return parent_ ? parent_->prev_leaf() : std::nullopt;
}

std::optional<LinkedNode> LinkedNode::find(Span span) const {
  std::uint64_t target = span.number();
  if (node_->span().number() == target) return *this;
  if (!node_->is_inner() || node_->span().number() > target) return std::nullopt;
  auto siblings = node_->children();
  auto kids = children();
  std::size_t i = 0;
  while (auto child = kids.next()) {
    bool last = i + 1 == siblings.size();
    if (last || siblings[i + 1].span().number() > target) {
      if (auto found = child->find(span)) return found;
    }
    ++i;
  }
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::find_range(ByteRange target) const {
  if (range() == target) return *this;
  auto kids = children();
  while (auto child = kids.next()) {
    ByteRange r = child->range();
    if (r.start <= target.start && r.end >= target.end) return child->find_range(target);
  }
  return std::nullopt;
}

}  // namespace selvo::syntax
