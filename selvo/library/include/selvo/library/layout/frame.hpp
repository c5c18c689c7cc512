#pragma once
// The unit of laid-out output: a box of a fixed size holding positioned
// items in painting order (later items lie on top). Coordinates are frame
// local: origin at the top-left corner, x to the right, y downwards.
//
// The item list is shared between copies of a frame and copied only when a
// holder changes a shared list (copy on write); its 128-bit hash is cached
// beside it, read and written as one unit, and forgotten on every write.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/library/layout/transform.hpp"
#include "selvo/utils/arc.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// A hard frame is a boundary: relative paints resolve against the nearest
// enclosing hard frame, and `Frame::push_frame` never flattens it.
enum class FrameKind : std::uint8_t { Soft = 0, Hard = 1 };

// The payload of an item whose type belongs to another module (a shaped
// text run, a shape, an image, a link destination, a clip path). Each such
// type implements this seam; a frame only hashes and prints it, and shares
// it between the frames that hold it.
class ItemPayload {
 public:
  virtual ~ItemPayload() = default;
  // Feeds the payload's stable hash as its own module defines it.
  virtual void hash(utils::StableHasher& hasher) const = 0;
  virtual std::string debug() const = 0;
};
using PayloadRef = std::shared_ptr<const ItemPayload>;

inline void hash_into(utils::StableHasher& hasher, const PayloadRef& payload) {
  payload->hash(hasher);
}

struct FrameItem;
struct FrameEntries;

class Frame final {
 public:
  // The default frame: size zero, no baseline, no items, soft.
  Frame();
  Frame(const Frame& other);
  Frame(Frame&& other) noexcept;
  Frame& operator=(const Frame& other);
  Frame& operator=(Frame&& other) noexcept;
  ~Frame();

  // An empty frame of a finite size; a non-finite size is an internal fault.
  static Frame soft(Size size);
  static Frame hard(Size size);

  Size size() const { return size_; }
  Abs width() const { return size_.x; }
  Abs height() const { return size_.y; }
  // The stored baseline, else the bottom edge.
  Abs baseline() const { return has_baseline_ ? baseline_ : size_.y; }
  bool has_baseline() const { return has_baseline_; }
  void set_baseline(Abs baseline) {
    baseline_ = baseline;
    has_baseline_ = true;
  }
  void clear_baseline() {
    baseline_ = Abs::zero();
    has_baseline_ = false;
  }
  FrameKind kind() const { return kind_; }
  void set_kind(FrameKind kind) { kind_ = kind; }
  // Sets the size without moving anything.
  void set_size(Size size) { size_ = size; }

  // The entries in painting order.
  std::span<const std::pair<Point, FrameItem>> items() const;
  std::size_t item_count() const { return items().size(); }
  bool is_empty() const { return item_count() == 0; }
  // Whether both frames hold the very same list (not merely equal ones).
  bool shares_items_with(const Frame& other) const;

  // The list for writing: a list of this frame's own (copied when shared)
  // whose cached hash has been forgotten.
  std::vector<std::pair<Point, FrameItem>>& items_mut();
  // The list for writing when no other frame shares it, else null: what
  // changes it then changes no other frame.
  std::vector<std::pair<Point, FrameItem>>* items_if_unique();

  void push(Point pos, FrameItem item);
  // Inserts beneath the entry at `layer` (0 = bottom-most); a layer past the
  // item count is an internal fault.
  void insert(std::size_t layer, Point pos, FrameItem item);
  // Adds a child frame: small soft children are spliced in, others become
  // one group item.
  void push_frame(Point pos, Frame child);
  // How many entries push_frame adds for `child` to a frame that holds
  // `held` entries.
  static std::size_t pushed_entries(const Frame& child, std::size_t held);
  // Whether push_frame splices a child of the kind and item count into a
  // frame that holds `held` entries.
  static bool splices(FrameKind kind, std::size_t items, std::size_t held);
  // Makes room for `additional` more entries in a list of this frame's own,
  // which the pushes after it fill instead of taking over a child's list: a
  // frame built of many children then allocates its list once.
  void reserve(std::size_t additional);

  // Sets the size and moves the contents by the alignment offset, which it
  // returns.
  Point resize(Size target, Axes<SettledAlignment> align);
  // Moves every item and the baseline.
  void translate(Point offset);

  // Each wraps the contents in a group that carries the one field; all but
  // `label` leave an empty frame unchanged.
  void set_parent(Location location, bool outer_link);
  void clip(PayloadRef curve);
  void label(Label label);
  void transform(const Transform& transform);

  // Removes everything drawn and keeps the introspection tags.
  void hide();

  // The stable hash: size, baseline, the list's cached hash, kind.
  utils::Hash128 hash128() const;
  // The list's hash as cached now; 0 when none is.
  utils::Hash128 cached_items_hash() const;

  friend void hash_into(utils::StableHasher& hasher, const Frame& frame);

 private:
  void inline_frame(Point pos, Frame child);
  template <class SetField>
  void group(SetField set_field);

  // The baseline is read only when one is set: an optional beside the
  // kind would take a word more of every frame, and a long document keeps
  // a frame for every group of its pages until they are exported.
  Size size_;
  Abs baseline_;
  utils::Arc<FrameEntries> items_;
  FrameKind kind_ = FrameKind::Soft;
  bool has_baseline_ = false;
};

// The element that logically owns a group's contents.
struct GroupParent {
  Location location;
  bool outer_link = false;

  friend void hash_into(utils::StableHasher& hasher, const GroupParent& parent) {
    hash_into(hasher, parent.location);
    hasher.write_usize(parent.outer_link ? 1 : 0);
  }
};

// Most groups only gather a child frame (a table's rows, a page's regions):
// the fields few groups set are kept apart, shared between copies, so that
// a plain group takes its frame and one word.
class FrameGroup final {
 public:
  Frame frame;

  explicit FrameGroup(Frame frame) : frame(std::move(frame)) {}

  // Maps the group frame's coordinates into the containing frame, after the
  // translation to the item's position.
  const Transform& transform() const;
  // In the group frame's own coordinates.
  const std::optional<PayloadRef>& clip() const;
  const std::optional<Label>& label() const;
  const std::optional<GroupParent>& parent() const;

  void set_transform(const Transform& transform) { rare_mut().transform = transform; }
  void set_clip(std::optional<PayloadRef> clip) { rare_mut().clip = std::move(clip); }
  void set_label(std::optional<Label> label) { rare_mut().label = label; }
  void set_parent(std::optional<GroupParent> parent) { rare_mut().parent = parent; }

  friend void hash_into(utils::StableHasher& hasher, const FrameGroup& group) {
    hash_fields(hasher, group.frame, group.transform(), group.clip(), group.label(), group.parent());
  }

 private:
  struct Rare {
    Transform transform;
    std::optional<PayloadRef> clip;
    std::optional<Label> label;
    std::optional<GroupParent> parent;
  };
  // What a group without fields of its own reads.
  static const Rare& plain();
  // Copied first when another group shares it.
  Rare& rare_mut() { return rare_.make_mut(); }

  utils::Arc<Rare> rare_;
};

struct TextItemRef {
  PayloadRef text;
  friend void hash_into(utils::StableHasher& hasher, const TextItemRef& item) {
    hash_into(hasher, item.text);
  }
};

struct ShapeItem {
  PayloadRef shape;
  Span span;
  friend void hash_into(utils::StableHasher& hasher, const ShapeItem& item) {
    hash_fields(hasher, item.shape, item.span);
  }
};

// A payload through one counted word: the shared handle takes two, and an
// item that held it (a link, with its size) took more room than a tag,
// whose room every item of a frame takes. Such items are few; the word's
// record is made once for each of them and shared by the item's copies.
class PayloadWord final {
 public:
  template <class P>
    requires std::convertible_to<std::shared_ptr<P>, PayloadRef>
  PayloadWord(std::shared_ptr<P> payload)  // NOLINT: an item is made of the handle
      : ref_(utils::Arc<PayloadRef>::make(std::move(payload))) {}

  const ItemPayload* operator->() const { return ref_->get(); }
  const ItemPayload& operator*() const { return **ref_; }
  operator const PayloadRef&() const { return *ref_; }  // NOLINT: read as the handle it holds

  friend void hash_into(utils::StableHasher& hasher, const PayloadWord& ref) { hash_into(hasher, *ref.ref_); }

 private:
  utils::Arc<PayloadRef> ref_;
};

// An image's payload and source through one counted word, as PayloadWord
// holds a link's: an image item with its size then fits a tag's room.
class ImageRef final {
 public:
  template <class P>
    requires std::convertible_to<std::shared_ptr<P>, PayloadRef>
  ImageRef(std::shared_ptr<P> payload, Span span = Span::detached())  // NOLINT: an image item is made of the handle
      : ref_(utils::Arc<Held>::make(Held{std::move(payload), span})) {}

  const ItemPayload* operator->() const { return ref_->payload.get(); }
  const ItemPayload& operator*() const { return *ref_->payload; }
  operator const PayloadRef&() const { return ref_->payload; }  // NOLINT: read as the handle it holds
  Span span() const { return ref_->span; }

  friend void hash_into(utils::StableHasher& hasher, const ImageRef& ref) { hash_into(hasher, ref.ref_->payload); }

 private:
  struct Held {
    PayloadRef payload;
    Span span;
  };
  utils::Arc<Held> ref_;
};

struct ImageItem {
  ImageRef image;  // with the image's source
  Size size;

  Span span() const { return image.span(); }
  friend void hash_into(utils::StableHasher& hasher, const ImageItem& item) {
    hash_fields(hasher, item.image, item.size, item.span());
  }
};

// A clickable area whose top-left corner is the item's position.
struct LinkItem {
  PayloadWord destination;
  Size size;
  friend void hash_into(utils::StableHasher& hasher, const LinkItem& item) {
    hash_fields(hasher, item.destination, item.size);
  }
};

// A group as an item, held out of line and shared between copies: a group
// is several times the size of any other item, and a frame's list keeps its
// items inline, so every text, shape and tag would take a group's room.
class FrameGroupRef final {
 public:
  FrameGroupRef(FrameGroup group)  // NOLINT: a group is an item
      : group_(utils::Arc<FrameGroup>::make(std::move(group))) {}

  const FrameGroup& get() const { return *group_; }
  // The group for changing, copied first when shared.
  FrameGroup& get_mut() { return group_.make_mut(); }
  // The group for changing when no other item shares it, else null.
  FrameGroup* get_if_unique() { return group_.is_unique() ? &group_.make_mut() : nullptr; }

  friend void hash_into(utils::StableHasher& hasher, const FrameGroupRef& ref) { hash_into(hasher, *ref.group_); }

 private:
  utils::Arc<FrameGroup> group_;
};

// The kinds of a frame item in discriminant order: Group, Text, Shape,
// Image, Link, Tag. A long document's frames hold millions of items until
// export, most of them tags, and a std::variant keeps its index past the
// tag's four words, so every entry took a fifth. This one keeps the index
// in the tag's room instead: a tag lies at its start, and every other kind
// after a first word that no tag's first word is (ElementTag::kForeignWord
// with the kind's index in its low byte), which leaves each three words.
class FrameItemVariant final {
 public:
  static constexpr std::size_t kTag = 5;

  FrameItemVariant(FrameGroupRef item) { emplace<0>(std::move(item)); }  // NOLINT: as a variant
  FrameItemVariant(TextItemRef item) { emplace<1>(std::move(item)); }  // NOLINT: as a variant
  FrameItemVariant(ShapeItem item) { emplace<2>(std::move(item)); }  // NOLINT: as a variant
  FrameItemVariant(ImageItem item) { emplace<3>(std::move(item)); }  // NOLINT: as a variant
  FrameItemVariant(LinkItem item) { emplace<4>(std::move(item)); }  // NOLINT: as a variant
  FrameItemVariant(ElementTag item) { emplace<kTag>(std::move(item)); }  // NOLINT: as a variant
  FrameItemVariant(const FrameItemVariant& other) { copy_from(other); }
  FrameItemVariant(FrameItemVariant&& other) noexcept { move_from(other); }
  FrameItemVariant& operator=(const FrameItemVariant& other) {
    if (this != &other) {
      FrameItemVariant copy(other);
      destroy();
      move_from(copy);
    }
    return *this;
  }
  FrameItemVariant& operator=(FrameItemVariant&& other) noexcept {
    if (this != &other) {
      destroy();
      move_from(other);
    }
    return *this;
  }
  ~FrameItemVariant() { destroy(); }

  std::size_t index() const {
    std::uintptr_t first = 0;
    std::memcpy(&first, room_, sizeof first);
    return (first & ElementTag::kForeignWord) == ElementTag::kForeignWord ? (first & 0xff) : kTag;
  }

  template <class T>
  static constexpr std::size_t index_of() {
    if constexpr (std::is_same_v<T, FrameGroupRef>) return 0;
    else if constexpr (std::is_same_v<T, TextItemRef>) return 1;
    else if constexpr (std::is_same_v<T, ShapeItem>) return 2;
    else if constexpr (std::is_same_v<T, ImageItem>) return 3;
    else if constexpr (std::is_same_v<T, LinkItem>) return 4;
    else {
      static_assert(std::is_same_v<T, ElementTag>, "not a kind of frame item");
      return kTag;
    }
  }

  // The held item as a T, which it must be.
  template <class T>
  T& unchecked() {
    return *std::launder(reinterpret_cast<T*>(room_ + offset_of<T>()));
  }
  template <class T>
  const T& unchecked() const {
    return *std::launder(reinterpret_cast<const T*>(room_ + offset_of<T>()));
  }

  // Calls `f` with the held item, as std::visit does.
  template <class F>
  std::invoke_result_t<F, FrameGroupRef&> visit(F&& f) {
    return visit_in(*this, std::forward<F>(f));
  }
  template <class F>
  std::invoke_result_t<F, const FrameGroupRef&> visit(F&& f) const {
    return visit_in(*this, std::forward<F>(f));
  }

  friend void hash_into(utils::StableHasher& hasher, const FrameItemVariant& item) {
    hasher.write_usize(item.index());
    item.visit([&hasher](const auto& alternative) { hash_into(hasher, alternative); });
  }

 private:
  template <class T>
  static constexpr std::size_t offset_of() {
    return std::is_same_v<T, ElementTag> ? 0 : sizeof(std::uintptr_t);
  }

  template <class Self, class F,
            class R = std::invoke_result_t<F, decltype(std::declval<Self&>().template unchecked<FrameGroupRef>())>>
  static R visit_in(Self& self, F&& f) {
    switch (self.index()) {
      case 0: return static_cast<R>(std::invoke(f, self.template unchecked<FrameGroupRef>()));
      case 1: return static_cast<R>(std::invoke(f, self.template unchecked<TextItemRef>()));
      case 2: return static_cast<R>(std::invoke(f, self.template unchecked<ShapeItem>()));
      case 3: return static_cast<R>(std::invoke(f, self.template unchecked<ImageItem>()));
      case 4: return static_cast<R>(std::invoke(f, self.template unchecked<LinkItem>()));
      default: return static_cast<R>(std::invoke(f, self.template unchecked<ElementTag>()));
    }
  }

  template <std::size_t I, class T>
  void emplace(T&& item) {
    using Item = std::decay_t<T>;
    static_assert(index_of<Item>() == I);
    if constexpr (I != kTag) {
      static_assert(sizeof(Item) + sizeof(std::uintptr_t) <= sizeof room_ && alignof(Item) <= alignof(std::uintptr_t),
                    "every kind but a tag fits the tag's room after the first word");
      const std::uintptr_t first = ElementTag::kForeignWord | I;
      std::memcpy(room_, &first, sizeof first);
    }
    new (room_ + offset_of<Item>()) Item(std::forward<T>(item));
  }
  void copy_from(const FrameItemVariant& other) {
    other.visit([this](const auto& item) { emplace<index_of<std::decay_t<decltype(item)>>()>(item); });
  }
  void move_from(FrameItemVariant& other) noexcept {
    other.visit([this](auto& item) { emplace<index_of<std::decay_t<decltype(item)>>()>(std::move(item)); });
  }
  void destroy() noexcept {
    visit([](auto& item) {
      using T = std::decay_t<decltype(item)>;
      item.~T();
    });
  }

  alignas(ElementTag) std::byte room_[sizeof(ElementTag)];
};

// The held item as a T, or null, as std::get_if gives it.
template <class T>
T* get_if(FrameItemVariant* item) {
  return item != nullptr && item->index() == FrameItemVariant::index_of<T>() ? &item->unchecked<T>() : nullptr;
}
template <class T>
const T* get_if(const FrameItemVariant* item) {
  return item != nullptr && item->index() == FrameItemVariant::index_of<T>() ? &item->unchecked<T>() : nullptr;
}
template <class T>
bool holds_alternative(const FrameItemVariant& item) {
  return item.index() == FrameItemVariant::index_of<T>();
}
// The held item as a T; another kind is an internal fault.
[[noreturn]] void fault_other_item_kind();
template <class T>
T& get(FrameItemVariant& item) {
  if (!holds_alternative<T>(item)) fault_other_item_kind();
  return item.unchecked<T>();
}
template <class T>
const T& get(const FrameItemVariant& item) {
  if (!holds_alternative<T>(item)) fault_other_item_kind();
  return item.unchecked<T>();
}
template <class F>
std::invoke_result_t<F, FrameGroupRef&> visit(F&& f, FrameItemVariant& item) {
  return item.visit(std::forward<F>(f));
}
template <class F>
std::invoke_result_t<F, const FrameGroupRef&> visit(F&& f, const FrameItemVariant& item) {
  return item.visit(std::forward<F>(f));
}

struct FrameItem {
  using Variant = FrameItemVariant;
  Variant v;

  template <class T>
    requires std::constructible_from<Variant, T>
  FrameItem(T item) : v(std::move(item)) {}  // NOLINT: every payload is an item

  bool is_tag() const { return v.index() == Variant::kTag; }
  // The group this item is, or null.
  const FrameGroup* group() const {
    const auto* ref = get_if<FrameGroupRef>(&v);
    return ref != nullptr ? &ref->get() : nullptr;
  }
  // As group(), for changing.
  FrameGroup* group_mut() {
    auto* ref = get_if<FrameGroupRef>(&v);
    return ref != nullptr ? &ref->get_mut() : nullptr;
  }

  friend void hash_into(utils::StableHasher& hasher, const FrameItem& item) {
    hash_into(hasher, item.v);
  }
};

// Every payload takes at most four words (a tag), the others three after
// the word that tells them from a tag.
static_assert(sizeof(FrameItem) <= 32, "an item takes a tag's room, which holds the kind too");

using FrameEntry = std::pair<Point, FrameItem>;
// A long listing's frames hold millions of entries until export.
static_assert(sizeof(FrameEntry) <= 48, "a frame entry takes a position and its item's widest payload");
// A long table keeps a frame and a group for each of its rows until export.
static_assert(sizeof(Frame) <= 40, "a frame takes its size, its baseline, its list and its kind");
static_assert(sizeof(FrameGroup) <= 48, "a group takes its frame and one word for the fields few groups set");

// The shared list with its cached hash.
struct FrameEntries {
  utils::LazyHash<std::vector<FrameEntry>> list;
};

// "Frame [item, ...]" with positions left out; the alternate form puts one
// item per line.
std::string debug(const Frame& frame, bool alternate = false);
std::string debug(const FrameItem& item);

}  // namespace selvo::library
