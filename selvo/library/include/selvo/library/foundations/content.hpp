#pragma once
// Content: the three-word handle (box, element record, span) through which
// the engine passes every element instance, and the shared element box it
// points to. A box is one 16-byte-aligned allocation: the header below,
// then the element's own field record. Boxes are shared by an atomic count
// and copied only when a holder changes one that others still see.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "selvo/library/foundations/label.hpp"
#include "selvo/library/foundations/limits.hpp"
#include "selvo/library/foundations/nesting.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

using syntax::Span;

struct ElementVtable;
class Element;
class Content;
template <class E>
class Packed;
struct Property;
class Selector;
class Styles;
class Value;

// A value as content: content itself, none as the empty content, strings
// as text, symbols as symbol content, everything else as its display text.
Content display_content(const Value& value);

// Why a named field of content has no value: the element has no such field
// (or it is internal, or the label of unlabelled content), or this instance
// leaves it unset.
enum class FieldAccessError : std::uint8_t { Unknown, Unset };
// "heading does not have field \"x\"", "field \"x\" in heading is not known
// at this point".
std::string field_access_message(FieldAccessError error, const Content& content,
                                 std::string_view field);
// The same, followed by " and no default was specified".
std::string field_access_message_no_default(FieldAccessError error, const Content& content,
                                            std::string_view field);

// Realization's per-element marks: members 0 to 63 in one inline word, the
// rest in overflow words (member i >= 64 is bit i % 64 of word i / 64 - 1).
// Every box carries the marks in one word: members 0 to 62 in its upper
// bits, or, once an element under more than 62 show rules took member 63
// or later, a pointer to the whole set (the low bit, which the pointer's
// alignment leaves clear, tells the two apart). Members are only ever
// inserted, so a set that left the word never returns to it.
class LifecycleBits final {
 public:
  // The member that says realization has prepared the element (located it,
  // applied its implicit styles, synthesized and tagged it); the members
  // from 1 on guard it against show rules.
  static constexpr std::size_t kPrepared = 0;

  LifecycleBits() = default;
  LifecycleBits(const LifecycleBits& other) : word_(other.spilled() ? copy_of(other) : other.word_) {}
  LifecycleBits(LifecycleBits&& other) noexcept : word_(std::exchange(other.word_, 0)) {}
  LifecycleBits& operator=(const LifecycleBits& other) {
    if (this != &other) *this = LifecycleBits(other);
    return *this;
  }
  LifecycleBits& operator=(LifecycleBits&& other) noexcept {
    if (this != &other) {
      if (spilled()) free_spilled();
      word_ = std::exchange(other.word_, 0);
    }
    return *this;
  }
  ~LifecycleBits() {
    if (spilled()) free_spilled();
  }

  bool contains(std::size_t member) const;
  void insert(std::size_t member);

  std::uint64_t inline_word() const;
  const std::vector<std::uint64_t>& overflow() const;

  friend bool operator==(const LifecycleBits& a, const LifecycleBits& b) {
    if (!a.spilled() && !b.spilled()) return a.word_ == b.word_;
    return a.inline_word() == b.inline_word() && a.overflow() == b.overflow();
  }
  friend void hash_into(utils::StableHasher& hasher, const LifecycleBits& bits);

 private:
  using Words = std::vector<std::uint64_t>;
  struct Spilled;
  static constexpr std::uintptr_t kSpilledBit = 1;
  // Members below this one fit the word.
  static constexpr std::size_t kInWord = 63;

  bool spilled() const { return (word_ & kSpilledBit) != 0; }
  const Spilled& spilled_set() const { return *reinterpret_cast<const Spilled*>(word_ & ~kSpilledBit); }
  static std::uintptr_t copy_of(const LifecycleBits& other);
  void free_spilled() noexcept;

  std::uintptr_t word_ = 0;
};

// An optional location whose flag is its last member: a header puts its
// depth and count in the room behind the flag, which the standard optional,
// whose flag sits in a member of its own, keeps for itself. Equality and the hash
// are those of the optional.
class OptionalLocation final {
 public:
  OptionalLocation() = default;
  OptionalLocation(Location location)  // NOLINT: a location is one
      : bits_(location.bits()), engaged_(true) {}
  OptionalLocation(std::optional<Location> location)  // NOLINT: as the optional it stands for
      : bits_(location ? location->bits() : 0), engaged_(location.has_value()) {}

  bool has_value() const { return engaged_; }
  std::optional<Location> get() const {
    if (!engaged_) return std::nullopt;
    return Location(bits_.get());
  }
  operator std::optional<Location>() const { return get(); }  // NOLINT: read as the optional

  friend bool operator==(const OptionalLocation& a, const OptionalLocation& b) {
    return a.engaged_ == b.engaged_ && (!a.engaged_ || a.bits_.get() == b.bits_.get());
  }
  friend void hash_into(utils::StableHasher& hasher, const OptionalLocation& location) {
    hash_into(hasher, location.get());
  }

 private:
  PackedHash128 bits_{0};
  bool engaged_ = false;
};

// An optional label in one word. No interned text has the raw form 0 (the
// empty text is the inline bit alone, the table's texts count from 1), so
// 0 stands for none; equality and the hash are those of the optional.
class OptionalLabel final {
 public:
  OptionalLabel() = default;
  OptionalLabel(Label label) : raw_(std::bit_cast<std::uint64_t>(label)) {}  // NOLINT: a label is one
  OptionalLabel(std::optional<Label> label)  // NOLINT: as the optional it stands for
      : raw_(label ? std::bit_cast<std::uint64_t>(*label) : 0) {}

  bool has_value() const { return raw_ != 0; }
  std::optional<Label> get() const {
    if (raw_ == 0) return std::nullopt;
    return std::bit_cast<Label>(raw_);
  }
  operator std::optional<Label>() const { return get(); }  // NOLINT: read as the optional

  friend bool operator==(OptionalLabel, OptionalLabel) = default;
  friend void hash_into(utils::StableHasher& hasher, OptionalLabel label) { hash_into(hasher, label.get()); }

 private:
  static_assert(sizeof(Label) == sizeof(std::uint64_t) && std::is_trivially_copyable_v<Label>);
  std::uint64_t raw_ = 0;
};

// The cached hash of an element's fields in two words and no flag: the
// high half, written last, tells whether the whole hash is there, so that a
// reader sees 0 (not computed) or the whole hash. A hash whose high half is
// 0 is not kept and is computed again when asked for, which gives the same
// value; racing threads store the same hash. A box's cell goes back to 0
// only while one handle holds the box.
class FieldHashCell final {
 public:
  FieldHashCell() = default;
  FieldHashCell(const FieldHashCell&) = delete;
  FieldHashCell& operator=(const FieldHashCell&) = delete;

  utils::Hash128 load() const {
    const std::uint64_t high = high_.load(std::memory_order_acquire);
    if (high == 0) return 0;
    return (utils::Hash128{high} << 64) | low_.load(std::memory_order_relaxed);
  }
  void store(utils::Hash128 hash) {
    low_.store(static_cast<std::uint64_t>(hash), std::memory_order_relaxed);
    high_.store(static_cast<std::uint64_t>(hash >> 64), std::memory_order_release);
  }

 private:
  std::atomic<std::uint64_t> low_{0};
  std::atomic<std::uint64_t> high_{0};
};

// The bookkeeping in front of every element's fields. Location, lifecycle
// and label lie outside the cached hash, which covers the fields alone.
//
// A long table holds two boxes for each of its cells (the cell and its
// text) until the export, so the header is kept to seven words: the depth
// and the count lie in the room the optional leaves behind the location,
// and the hash cell goes without a flag.
struct ElementHeader {
  // Depths are kept up to this one (in three bytes): any depth past the
  // largest a value may have (kMaxValueDepth) is refused whatever its size,
  // so are the depths worked out from a capped one (the larger of two, one
  // more, one less), and a deeper nesting would take more boxes than memory
  // holds.
  static constexpr std::uint32_t kDepthCap = 0xffffff;

  std::uint32_t depth() const {
    return std::uint32_t{depth_[0]} | std::uint32_t{depth_[1]} << 8 | std::uint32_t{depth_[2]} << 16;
  }
  void set_depth(std::uint32_t depth) {
    const std::uint32_t kept = depth < kDepthCap ? depth : kDepthCap;
    depth_[0] = static_cast<std::uint8_t>(kept);
    depth_[1] = static_cast<std::uint8_t>(kept >> 8);
    depth_[2] = static_cast<std::uint8_t>(kept >> 16);
  }

  [[no_unique_address]] OptionalLocation location;
  // One more than the deepest value in the fields (see Value::depth), capped.
  std::uint8_t depth_[3] = {1, 0, 0};
  // The number of handles that hold the box. Each handle takes 24 bytes,
  // so no count comes near the 32-bit limit (retain_box faults past it).
  std::atomic<std::uint32_t> count{1};
  // 0 while not computed.
  FieldHashCell hash;
  LifecycleBits lifecycle;
  OptionalLabel label;
};
static_assert(sizeof(ElementHeader) == 56, "a header takes seven words");
static_assert(kMaxValueDepth < ElementHeader::kDepthCap, "a capped depth is one too deep");

// Where the field record starts behind the header.
template <class E>
inline constexpr std::size_t kFieldsOffset =
    (sizeof(ElementHeader) + alignof(E) - 1) / alignof(E) * alignof(E);
inline constexpr std::align_val_t kBoxAlignment{16};

namespace detail {

// Where every allocation is aligned as a box must be (x86-64's default is
// 16 bytes), a box is allocated at its own size: the aligned form first
// rounds the size up to a multiple of the alignment, and the heap then adds
// its word to that, so that a box of 200 bytes took 224 instead of 208.
inline constexpr bool kBoxesAlignedByDefault =
    __STDCPP_DEFAULT_NEW_ALIGNMENT__ >= static_cast<std::size_t>(kBoxAlignment);

// An internal fault: a start tag keeps its flags in the low bits of the box.
[[noreturn]] void misaligned_box();

inline void* allocate_box(std::size_t bytes) {
  if constexpr (kBoxesAlignedByDefault) {
    void* memory = ::operator new(bytes);
    if ((reinterpret_cast<std::uintptr_t>(memory) & (static_cast<std::uintptr_t>(kBoxAlignment) - 1)) != 0) {
      ::operator delete(memory);
      misaligned_box();
    }
    return memory;
  } else {
    return ::operator new(bytes, kBoxAlignment);
  }
}

inline void free_box(void* box) noexcept {
  if constexpr (kBoxesAlignedByDefault) {
    ::operator delete(box);
  } else {
    ::operator delete(box, kBoxAlignment);
  }
}

}  // namespace detail

namespace detail {
// Raises a box's count; an overflowing count is given back and faults.
void retain_box(ElementHeader& header);
// Destroys the box through its record once the last handle let go.
void drop_box(ElementHeader* header, const ElementVtable* elem);
}  // namespace detail

// The identity of an element kind: the address of its static record.
class Element final {
 public:
  constexpr explicit Element(const ElementVtable& vtable) : vtable_(&vtable) {}

  const ElementVtable& vtable() const { return *vtable_; }
  std::string_view name() const;
  std::string_view title() const;
  std::string_view type_name() const;
  std::optional<std::uint8_t> field_id(std::string_view name) const;
  // The capability table of the given capability interface, or null.
  template <class C>
  const C* capability() const;
  const class Scope& scope() const;

  // "Element(name)".
  std::string debug() const;

  friend bool operator==(Element, Element) = default;
  friend void hash_into(utils::StableHasher& hasher, Element element) {
    hasher.write_usize(utils::static_offset(element.vtable_));
  }

 private:
  const ElementVtable* vtable_;
};

class Content {
 public:
  // The shared empty content.
  Content();
  Content(const Content& other) : box_(other.box_), elem_(other.elem_), span_(other.span_) {
    detail::retain_box(*box_);
  }
  Content(Content&& other) noexcept
      : box_(std::exchange(other.box_, nullptr)), elem_(other.elem_), span_(other.span_) {}
  Content& operator=(const Content& other) {
    Content(other).swap(*this);
    return *this;
  }
  Content& operator=(Content&& other) noexcept {
    Content(std::move(other)).swap(*this);
    return *this;
  }
  ~Content() { release(); }

  // Packs an element's field record into a fresh box: no location, label or
  // lifecycle member, hash 0, count 1, the detached span.
  template <class E>
  static Content pack(E fields);
  // A handle to the one shared empty sequence.
  static Content empty();
  static Content or_empty(std::optional<Content> content) {
    return content ? std::move(*content) : empty();
  }

  Element elem() const { return Element(*elem_); }
  const ElementVtable& vtable() const { return *elem_; }
  template <class E>
  bool is() const {
    return elem_ == &E::kVtable;
  }

  Span span() const { return span_; }
  void set_span(Span span) { span_ = span; }
  Content spanned(Span span) && {
    span_ = span;
    return std::move(*this);
  }

  // The handle seen as typed content when it holds an E, else null.
  template <class E>
  const Packed<E>* to_packed() const;
  // As to_packed, for changing fields: the box is made the handle's own and
  // its hash cleared; nothing changes when the element is another.
  template <class E>
  Packed<E>* to_packed_mut();

  // Makes this handle the only holder of its box, copying the box through
  // the record's clone when others share it.
  void make_mut();
  // make_mut, then clears the cached field hash: the step before any field
  // of the element changes.
  void fields_changed();
  // After a value of the given depth was put into the fields of a box this
  // handle holds alone (see Value::depth).
  void raise_depth(std::uint32_t field_depth) {
    if (field_depth + 1 > box_->depth()) box_->set_depth(field_depth + 1);
  }
  std::uint32_t depth() const { return box_->depth(); }

  const ElementHeader& header() const { return *box_; }
  std::uint64_t ref_count() const { return box_->count.load(std::memory_order_acquire); }
  // Whether both handles hold the same box.
  bool same_box(const Content& other) const { return box_ == other.box_; }

  std::optional<Location> location() const { return box_->location; }
  Content located(Location location) &&;
  std::optional<Label> label() const { return box_->label; }
  void set_label(Label label);
  bool is_lifecycle_member(std::size_t member) const {
    return box_->lifecycle.contains(member);
  }
  void insert_lifecycle(std::size_t member);

  // ---- Building content from content ----

  // A sequence of the children; none gives the empty content, one gives
  // that child itself. Sequences in the list stay as they are.
  static Content sequence(std::vector<Content> children);
  // The join of both sides. A sequence on either side absorbs the other
  // (in place when the handle holds its box alone); two other contents make
  // a new sequence of two.
  static Content add(Content left, Content&& right);
  static Content add(Content left, const Content& right);
  void add_assign(Content&& right);
  void add_assign(const Content& right);
  // `count` handles to this content's box in a sequence (0: the empty
  // content; 1: this content). The caller bounds the count.
  Content repeat(std::size_t count) const;

  // The content with the property applied: first in an existing styled
  // wrapper's list, else in a new wrapper.
  Content styled(Property property) &&;
  // The content with the styles applied, before an existing wrapper's own;
  // an empty list leaves the content unchanged.
  Content styled_with_map(Styles styles) &&;
  void style_in_place(Styles styles);

  // Calls `visit` on this content and, depth first, on every content in
  // its visible fields (arrays included, dictionaries not).
  template <class F>
  void traverse(F&& visit) const {
    traverse_with(
        [](void* state, const Content& content) { (*static_cast<F*>(state))(content); },
        &visit);
  }
  // The text of every element with plain text, in tree order.
  std::string plain_text() const;
  // The first content of the tree, depth first, that the selector matches
  // (with no style chain).
  std::optional<Content> query_first(const Selector& selector) const;

  // ---- Fields by name ----

  // (The visible fields as a dictionary: `content_fields`, element.hpp.)
  bool has(std::string_view field) const;
  // The field's value; on failure the default, else the message that says
  // there is none.
  utils::MessageResult<Value> at(std::string_view field,
                                         std::optional<Value> default_value) const;
  utils::Expected<Value, FieldAccessError> field(std::string_view name) const;

  // The hash of the element's fields, computed once and cached in the box.
  utils::Hash128 field_hash() const;

  // The record's debug form.
  std::string debug() const;
  // The representation in the language.
  std::string repr() const;

  // Content equality: the same element kind and equal fields (labels,
  // locations, lifecycle and spans do not take part).
  friend bool operator==(const Content& a, const Content& b);
  friend void hash_into(utils::StableHasher& hasher, const Content& content);
  // What `hash_into` feeds for the content with its location set to the
  // given one (none: cleared), without the copy that setting it makes: for
  // holders that keep an element apart from its location.
  static void hash_relocated(utils::StableHasher& hasher, const Content& content,
                             std::optional<Location> location);
  // What `hash_into` feeds for a freshly packed box of the kind, with the
  // given field hash and span (no label, location or lifecycle member): for
  // holders that make such a box only when it is asked for.
  static void hash_fresh(utils::StableHasher& hasher, const ElementVtable& elem, utils::Hash128 field_hash,
                         Span span);

  void swap(Content& other) noexcept {
    std::swap(box_, other.box_);
    std::swap(elem_, other.elem_);
    std::swap(span_, other.span_);
  }

  // The raw parts, for the generated glue and for packing.
  Content(ElementHeader* box, const ElementVtable& elem, Span span) noexcept
      : box_(box), elem_(&elem), span_(span) {}
  ElementHeader* box() const { return box_; }

 protected:
  template <class E>
  E& fields_in_box() const {
    return *std::launder(
        reinterpret_cast<E*>(reinterpret_cast<std::byte*>(box_) + kFieldsOffset<E>));
  }

 private:
  void release() noexcept {
    if (box_ != nullptr && box_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      detail::drop_box(box_, elem_);
    }
  }

  void traverse_with(void (*visit)(void* state, const Content& content), void* state) const;
  bool find_first(const Selector& selector, std::optional<Content>& found) const;

  // Null only in a moved-from handle, which may only be destroyed or
  // assigned to.
  ElementHeader* box_;
  const ElementVtable* elem_;
  Span span_;
};

static_assert(sizeof(Content) == 3 * sizeof(void*));

// Content whose element kind is known statically: the same three words,
// with typed access to the fields.
template <class E>
class Packed final : public Content {
 public:
  explicit Packed(E fields) : Content(Content::pack(std::move(fields))) {}

  const E& operator*() const { return this->template fields_in_box<E>(); }
  const E* operator->() const { return &**this; }
  // The fields for changing in place; only for a handle that is the sole
  // holder of its box, with the hash already cleared (to_packed_mut).
  E& fields_mut() { return this->template fields_in_box<E>(); }
};

static_assert(sizeof(Packed<int>) == sizeof(Content));

// ---- Packing -------------------------------------------------------------

// The nesting depth of a record's box: one more than its deepest stored
// field. Every generated kind (`kTiesStored`) declares it instantiated in the
// kind's own source, so that packing a record walks none of its field types.
template <class E>
std::uint32_t record_depth(const E& fields) {
  return 1 + fields_depth(fields.stored());
}

template <class E>
Content Content::pack(E fields) {
  static_assert(alignof(E) <= 16, "element boxes are aligned to 16 bytes");
  void* memory = detail::allocate_box(kFieldsOffset<E> + sizeof(E));
  auto* header = new (memory) ElementHeader;
  E* stored = new (static_cast<std::byte*>(memory) + kFieldsOffset<E>) E(std::move(fields));
  if constexpr (requires { E::kTiesStored; }) header->set_depth(record_depth(*stored));
  return Content(header, E::kVtable, Span::detached());
}

template <class E>
const Packed<E>* Content::to_packed() const {
  return is<E>() ? static_cast<const Packed<E>*>(this) : nullptr;
}

template <class E>
Packed<E>* Content::to_packed_mut() {
  if (!is<E>()) return nullptr;
  fields_changed();
  return static_cast<Packed<E>*>(this);
}

}  // namespace selvo::library
