#pragma once
// The arena of tag groups: one group per structure element in the making,
// with its kind (and what the kind carries), its children (nested groups,
// marked content, text runs with their text attributes) and its logical
// parent. Ids are typed indices into growable vectors that never shrink.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/library/text/lang.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/pdf/structure.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::pdf::tags {

// A 32-bit index into an IdVec of T.
template <class T>
struct Id {
  std::uint32_t index = 0;
  friend bool operator==(Id, Id) = default;
};

// An id or none in the room of the id: a group holds several, and a long
// document hundreds of thousands of groups. No vector reaches the last
// index, which stands for none.
template <class T>
class OptionalId final {
 public:
  constexpr OptionalId() = default;
  constexpr OptionalId(std::nullopt_t) {}  // NOLINT(google-explicit-constructor): as std::optional
  constexpr OptionalId(Id<T> id) : id_(id) {}  // NOLINT(google-explicit-constructor)
  constexpr OptionalId(const std::optional<Id<T>>& id)  // NOLINT(google-explicit-constructor)
      : id_(id ? *id : Id<T>{kNone}) {}
  operator std::optional<Id<T>>() const {  // NOLINT(google-explicit-constructor)
    return has_value() ? std::optional<Id<T>>(id_) : std::nullopt;
  }

  bool has_value() const { return id_.index != kNone; }
  explicit operator bool() const { return has_value(); }
  const Id<T>& operator*() const {
    if (!has_value()) utils::fault("an absent tag id was read");
    return id_;
  }
  const Id<T>* operator->() const { return &**this; }
  friend bool operator==(OptionalId, OptionalId) = default;

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  Id<T> id_{kNone};
};

// Elements are only pushed, so an id stays valid; an id out of range is an
// internal fault. They are kept in blocks that never move: a long document
// has hundreds of thousands of groups, and one array grown by doubling held
// up to twice their room, and three times while it moved. The blocks grow
// from a few elements to some thousands, so that a short document keeps
// little room and a long one has few blocks to make and free.
template <class T>
class IdVec final {
 public:
  IdVec() = default;
  IdVec(IdVec&& other) noexcept : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {}
  IdVec& operator=(IdVec&& other) noexcept {
    if (this != &other) {
      clear();
      blocks_ = std::move(other.blocks_);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  IdVec(const IdVec&) = delete;
  IdVec& operator=(const IdVec&) = delete;
  ~IdVec() { clear(); }

  Id<T> push(T value) { return emplace(std::move(value)); }
  // Makes the element in its place from the arguments.
  template <class... Args>
  Id<T> emplace(Args&&... args) {
    if (size_ >= UINT32_MAX) utils::fault("id vector full");
    const Place place = place_of(size_);
    if (place.block == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(block_size(place.block)));
    ::new (static_cast<void*>(blocks_[place.block][place.offset].bytes)) T(std::forward<Args>(args)...);
    return Id<T>{static_cast<std::uint32_t>(size_++)};
  }
  Id<T> next_id() const { return Id<T>{static_cast<std::uint32_t>(size_)}; }
  T& operator[](Id<T> id) {
    if (id.index >= size_) utils::fault("tag id out of range");
    return at(id.index);
  }
  const T& operator[](Id<T> id) const {
    if (id.index >= size_) utils::fault("tag id out of range");
    return const_cast<IdVec&>(*this).at(id.index);
  }
  std::size_t size() const { return size_; }

  template <class V>
  class Iterator final {
   public:
    using Owner = std::conditional_t<std::is_const_v<V>, const IdVec, IdVec>;
    Iterator(Owner& owner, std::size_t index) : owner_(&owner), index_(index) {}
    V& operator*() const { return (*owner_)[Id<T>{static_cast<std::uint32_t>(index_)}]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    Owner* owner_;
    std::size_t index_;
  };
  Iterator<T> begin() { return {*this, 0}; }
  Iterator<T> end() { return {*this, size_}; }
  Iterator<const T> begin() const { return {*this, 0}; }
  Iterator<const T> end() const { return {*this, size_}; }

 private:
  struct Slot {
    alignas(T) std::byte bytes[sizeof(T)];
  };
  struct Place {
    std::size_t block = 0;
    std::size_t offset = 0;
  };
  // Blocks of 16, 16, 32, 64, ... elements up to kMaxBlock, then of kMaxBlock.
  static constexpr std::size_t kFirstBlock = 16;
  static constexpr std::size_t kDoublings = 9;
  static constexpr std::size_t kMaxBlock = kFirstBlock << (kDoublings - 1);
  static constexpr std::size_t kDoubled = kFirstBlock << (kDoublings - 1);  // the elements of the growing blocks

  static std::size_t block_size(std::size_t block) {
    if (block == 0) return kFirstBlock;
    return block < kDoublings ? kFirstBlock << (block - 1) : kMaxBlock;
  }
  static Place place_of(std::size_t index) {
    if (index < kFirstBlock) return {0, index};
    if (index < kDoubled) {
      const std::size_t block = static_cast<std::size_t>(std::bit_width(index / kFirstBlock));
      return {block, index - (kFirstBlock << (block - 1))};
    }
    const std::size_t beyond = index - kDoubled;
    return {kDoublings + beyond / kMaxBlock, beyond % kMaxBlock};
  }
  T& at(std::size_t index) {
    const Place place = place_of(index);
    return *std::launder(reinterpret_cast<T*>(blocks_[place.block][place.offset].bytes));
  }
  void clear() {
    for (std::size_t i = 0; i < size_; ++i) at(i).~T();
    size_ = 0;
    blocks_.clear();
  }

  std::vector<std::unique_ptr<Slot[]>> blocks_;
  std::size_t size_ = 0;
};

// A list kept in blocks as an IdVec, read and written by position: one
// grown by doubling held up to twice its room, and three times while it
// moved.
template <class T>
class BlockVec final {
 public:
  void push_back(T value) { items_.push(std::move(value)); }
  T& operator[](std::size_t index) { return items_[id(index)]; }
  const T& operator[](std::size_t index) const { return items_[id(index)]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size() - 1]; }
  const T& back() const { return (*this)[size() - 1]; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.size() == 0; }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  static Id<T> id(std::size_t index) {
    // Past the ids a vector gives; the vector faults on it.
    return Id<T>{index < UINT32_MAX ? static_cast<std::uint32_t>(index) : UINT32_MAX};
  }
  IdVec<T> items_;
};

struct Group;
struct ListCtx;
struct OutlineCtx;
struct FigureCtx;
struct BBoxCtx;
struct TableCtx;
struct GridCtx;
using GroupId = Id<Group>;
using TagSlot = Id<std::optional<StructTag>>;

enum class ArtifactType : std::uint8_t {
  Header, Footer, Watermark, PageNumber, LineNumber, Redaction, Bates, PaginationOther, Layout, Page,
  Background, Other,
};

enum class TextAttrKind : std::uint8_t { Strong, Emph, Super, Sub, Highlight, Underline, Overline, Strike };

// A text attribute group's attribute: all but strong and emph hold their
// element.
struct TextAttr {
  TextAttrKind kind = TextAttrKind::Strong;
  std::optional<library::Content> element;
};

struct TextDecoration {
  std::uint8_t kind = 0;  // underline 0, overline 1, strike 2
  std::optional<StructRgb> color;
  std::optional<float> thickness;  // points
  friend bool operator==(const TextDecoration&, const TextDecoration&) = default;
};

struct ScriptAttrs {
  float size = 0;   // points
  float shift = 0;  // points, upwards
  friend bool operator==(const ScriptAttrs&, const ScriptAttrs&) = default;
};

// The folded attributes of one text run.
struct TextAttrs {
  bool strong = false;
  bool emph = false;
  std::optional<ScriptAttrs> script;
  std::optional<StructRgb> background;
  std::optional<TextDecoration> decoration;

  bool any() const { return strong || emph || script || background || decoration; }
  friend bool operator==(const TextAttrs&, const TextAttrs&) = default;
};

enum class GroupType : std::uint8_t {
  Root, Artifact, LogicalParent, LogicalChild, Outline, OutlineEntry, Table, TableCell, Grid, GridCell, List,
  ListItemLabel, ListItemBody, TermsItemLabel, TermsItemBody, BibEntry, FigureWrapper, Figure, FigureCaption,
  Image, Formula, Link, CodeBlock, CodeBlockLine, Par, TextAttr, Transparent, Standard,
};

// "ListItemBody", for dumps.
std::string_view group_type_name(GroupType type);

// Whether groups of the kind have a language of their own: all but
// artifacts, logical parents and children, figure wrappers, text attributes
// and transparent groups, which take the language around them.
bool carries_locale(GroupType type);

// The element a group keeps, held out of line: most groups keep none (a long
// table's cells keep a record of their cell instead), and each of a long
// document's hundreds of thousands of groups would otherwise take an
// element's room while the pre-pass holds every frame.
class HeldElement final {
 public:
  HeldElement() = default;
  HeldElement(const HeldElement& other)
      : element_(other.element_ ? std::make_unique<library::Content>(*other.element_) : nullptr) {}
  HeldElement(HeldElement&&) noexcept = default;
  HeldElement& operator=(const HeldElement& other) {
    if (this != &other) *this = HeldElement(other);
    return *this;
  }
  HeldElement& operator=(HeldElement&&) noexcept = default;
  HeldElement& operator=(const library::Content& element) {
    element_ = std::make_unique<library::Content>(element);
    return *this;
  }

  explicit operator bool() const { return element_ != nullptr; }
  const library::Content& operator*() const {
    if (!element_) utils::fault("an absent group element was read");
    return *element_;
  }
  const library::Content* operator->() const { return &**this; }
  std::optional<library::Content> optional() const {
    return element_ ? std::optional<library::Content>(*element_) : std::nullopt;
  }

 private:
  std::unique_ptr<library::Content> element_;
};

// What a group stands for; which fields are meaningful depends on the type.
// A long document has hundreds of thousands of groups: what only one type
// carries shares one place, and the fields go in the order that leaves no
// gaps between them.
struct GroupKind {
  // The element of logical parents, outline entries, cells, images,
  // formulas, links, figures and text attributes.
  HeldElement element;
  std::optional<library::Locale> locale;
  // The context of the group's type, or the group it names. Every one is a
  // 32-bit index with the same value for none, so that whichever is read
  // reads none when none was set; each is read only for its own types.
  union {
    // Logical children: the logical parent's group once the pass has
    // finished.
    OptionalId<Group> logical_parent;
    // Terms item bodies: the label group met inside.
    OptionalId<Group> terms_label;
    OptionalId<ListCtx> list;
    OptionalId<OutlineCtx> outline;
    OptionalId<FigureCtx> figure;  // figures and their wrappers
    OptionalId<TableCtx> table;
    OptionalId<GridCtx> grid;
    OptionalId<std::optional<StructTag>> tag;  // standard groups and table cells
  };
  OptionalId<BBoxCtx> bbox;
  GroupType type = GroupType::Transparent;
  ArtifactType artifact = ArtifactType::Other;
  ListNumbering numbering = ListNumbering::None;
  // Text attribute groups: which attribute; its element, kept for all but
  // strong and emph, is `element`.
  TextAttrKind attr = TextAttrKind::Strong;
  // Logical children: whether the group stays where it was drawn.
  bool inherit = false;

  GroupKind() : logical_parent() {}
  static GroupKind of(GroupType type) {
    GroupKind kind;
    kind.type = type;
    return kind;
  }
  // Logical parents and children, paragraphs, text attributes and
  // transparent groups leave no structure of their own.
  bool is_transparent() const;
  // Tables, figures, captions, images and formulas keep a bounding box.
  bool has_bbox() const {
    return type == GroupType::Table || type == GroupType::Figure || type == GroupType::FigureCaption ||
           type == GroupType::Image || type == GroupType::Formula;
  }
};

struct TextRun {
  TextAttrs attrs;
  std::vector<MarkedRef> ids;
};

struct AnnotationRef {
  std::uint32_t index = 0;
};

// A run is held out of line: most children are a group or one piece of
// marked content, and every child would otherwise take a run's room.
struct GroupItem {
  std::variant<GroupId, MarkedRef, AnnotationRef, std::unique_ptr<TextRun>> v;
};

// A group's children in the room of a vector. Most groups have one child
// (a table cell its piece of text, a paragraph its run): that one is held
// in place, and only a second one makes a list out of line. Positions are
// pointers, valid until the list grows.
class GroupChildren final {
 public:
  GroupChildren() {}
  GroupChildren(GroupChildren&& other) noexcept { take(other); }
  GroupChildren& operator=(GroupChildren&& other) noexcept {
    if (this != &other) {
      clear();
      take(other);
    }
    return *this;
  }
  GroupChildren(const GroupChildren&) = delete;
  GroupChildren& operator=(const GroupChildren&) = delete;
  ~GroupChildren() { clear(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  GroupItem* begin() { return data(); }
  GroupItem* end() { return data() + size_; }
  const GroupItem* begin() const { return data(); }
  const GroupItem* end() const { return data() + size_; }
  GroupItem& operator[](std::size_t index) { return data()[index]; }
  const GroupItem& operator[](std::size_t index) const { return data()[index]; }
  GroupItem& front() { return data()[0]; }
  const GroupItem& front() const { return data()[0]; }
  GroupItem& back() { return data()[size_ - 1]; }
  const GroupItem& back() const { return data()[size_ - 1]; }

  void push_back(GroupItem item) {
    if (size_ == 0 && capacity_ == 0) {
      ::new (static_cast<void*>(&one_)) GroupItem(std::move(item));
      size_ = 1;
      return;
    }
    if (size_ == capacity()) grow(std::max<std::size_t>(2, std::size_t{size_} * 2));
    ::new (static_cast<void*>(heap_ + size_)) GroupItem(std::move(item));
    ++size_;
  }
  void pop_back() {
    back().~GroupItem();
    --size_;
  }
  // Room for `count` children in all; none is made for one.
  void reserve(std::size_t count) {
    if (count > capacity()) grow(count);
  }
  // The items go before the first child, in their order.
  void prepend(std::vector<GroupItem> items) {
    if (items.empty()) return;
    const std::size_t total = size_ + items.size();
    if (total > UINT32_MAX) utils::fault("a tag group of 4 billion children");
    GroupItem* room = allocate(total);
    std::size_t at = 0;
    for (GroupItem& item : items) ::new (static_cast<void*>(room + at++)) GroupItem(std::move(item));
    for (GroupItem& item : *this) ::new (static_cast<void*>(room + at++)) GroupItem(std::move(item));
    replace(room, total, total);
  }
  // Lets go of the children and their room.
  void clear() {
    for (GroupItem& item : *this) item.~GroupItem();
    if (capacity_ != 0) std::allocator<GroupItem>().deallocate(heap_, capacity_);
    size_ = 0;
    capacity_ = 0;
  }

 private:
  // Held in place while `capacity_` is 0.
  GroupItem* data() { return capacity_ == 0 ? &one_ : heap_; }
  const GroupItem* data() const { return capacity_ == 0 ? &one_ : heap_; }
  std::size_t capacity() const { return capacity_ == 0 ? 1 : capacity_; }
  static GroupItem* allocate(std::size_t count) { return std::allocator<GroupItem>().allocate(count); }
  void grow(std::size_t count) {
    if (count > UINT32_MAX) utils::fault("a tag group of 4 billion children");
    GroupItem* room = allocate(count);
    std::size_t at = 0;
    for (GroupItem& item : *this) ::new (static_cast<void*>(room + at++)) GroupItem(std::move(item));
    replace(room, size_, count);
  }
  // Moved-from children go, and the list takes the new room.
  void replace(GroupItem* room, std::size_t size, std::size_t capacity) {
    clear();
    heap_ = room;
    size_ = static_cast<std::uint32_t>(size);
    capacity_ = static_cast<std::uint32_t>(capacity);
  }
  void take(GroupChildren& other) {
    if (other.capacity_ == 0) {
      if (other.size_ == 1) {
        ::new (static_cast<void*>(&one_)) GroupItem(std::move(other.one_));
        other.one_.~GroupItem();
      }
    } else {
      heap_ = other.heap_;
    }
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }

  union {
    GroupItem one_;
    GroupItem* heap_;
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

struct Group {
  GroupChildren children;
  GroupKind kind;
  library::Span span = library::Span::detached();
  OptionalId<Group> parent;
  bool omit_if_empty = false;
  // Left open at the end of a logical child's frame and continued by a
  // group of its own in the parent's next frame: it ends with its frame.
  bool continued = false;
  // A logical child already placed in the element around it.
  bool held = false;

  Group() = default;
  Group(GroupKind made, library::Span at, OptionalId<Group> in) : kind(std::move(made)), span(at), parent(in) {}

  // Adds a piece of marked content; pieces with equal attributes share a run.
  void push_text(const TextAttrs& attrs, MarkedRef id);
};

struct LocatedGroup {
  GroupId id;
  bool ambiguous = false;
};

struct LocationHash {
  std::size_t operator()(library::Location location) const {
    return static_cast<std::size_t>(location.bits()) ^ static_cast<std::size_t>(location.bits() >> 64);
  }
};

enum class BreakClass : std::uint8_t { Structure, Wrapper };
struct Breakable {
  BreakClass cls = BreakClass::Wrapper;
  std::uint8_t rank = 0;
};

class Groups final {
 public:
  IdVec<Group> list;
  IdVec<std::optional<StructTag>> tags;
  std::unordered_map<library::Location, LocatedGroup, LocationHash> located;

  Group& operator[](GroupId id) { return list[id]; }
  const Group& operator[](GroupId id) const { return list[id]; }

  GroupId push(GroupKind kind, library::Span span, std::optional<GroupId> parent);
  void push_group(GroupId parent, GroupId child);
  void push_groups(GroupId parent, const std::vector<GroupId>& children);
  void prepend_groups(GroupId parent, const std::vector<GroupId>& children);
  GroupId new_located(library::Location location, GroupId parent, library::Span span, GroupKind kind);
  // Files a group under its element's location: the first group of a
  // location is found by it, and a later one makes it ambiguous.
  void locate(library::Location location, GroupId id);
  // A continuation of a group that must be split, under the new parent.
  GroupId break_group(GroupId id, GroupId new_parent);
  std::optional<Breakable> breakable(const GroupKind& kind) const;
  GroupId push_tag_group(GroupId parent, StructType type);
  // The tag held in a slot; an emptied slot is an internal fault.
  const StructTag& tag(TagSlot slot) const;
};

}  // namespace selvo::pdf::tags
