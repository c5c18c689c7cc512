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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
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

// An image item's payload through one counted word: the shared handle
// takes two, and an image item that held it was the widest item, whose
// room every item of a frame takes. Images are few; the word's record is
// made once for each laid-out image and shared by the item's copies.
class ImageRef final {
 public:
  template <class P>
    requires std::convertible_to<std::shared_ptr<P>, PayloadRef>
  ImageRef(std::shared_ptr<P> payload)  // NOLINT: an image item is made of the handle
      : ref_(utils::Arc<PayloadRef>::make(std::move(payload))) {}

  const ItemPayload* operator->() const { return ref_->get(); }
  const ItemPayload& operator*() const { return **ref_; }
  operator const PayloadRef&() const { return *ref_; }  // NOLINT: read as the handle it holds

  friend void hash_into(utils::StableHasher& hasher, const ImageRef& ref) { hash_into(hasher, *ref.ref_); }

 private:
  utils::Arc<PayloadRef> ref_;
};

struct ImageItem {
  ImageRef image;
  Size size;
  Span span;
  friend void hash_into(utils::StableHasher& hasher, const ImageItem& item) {
    hash_fields(hasher, item.image, item.size, item.span);
  }
};

// A clickable area whose top-left corner is the item's position.
struct LinkItem {
  PayloadRef destination;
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

// The variants in discriminant order: Group, Text, Shape, Image, Link, Tag.
struct FrameItem {
  using Variant = std::variant<FrameGroupRef, TextItemRef, ShapeItem, ImageItem, LinkItem, ElementTag>;
  Variant v;

  template <class T>
    requires std::constructible_from<Variant, T>
  FrameItem(T item) : v(std::move(item)) {}  // NOLINT: every payload is an item

  bool is_tag() const { return std::holds_alternative<ElementTag>(v); }
  // The group this item is, or null.
  const FrameGroup* group() const {
    const auto* ref = std::get_if<FrameGroupRef>(&v);
    return ref != nullptr ? &ref->get() : nullptr;
  }
  // As group(), for changing.
  FrameGroup* group_mut() {
    auto* ref = std::get_if<FrameGroupRef>(&v);
    return ref != nullptr ? &ref->get_mut() : nullptr;
  }

  friend void hash_into(utils::StableHasher& hasher, const FrameItem& item) {
    hash_into(hasher, item.v);
  }
};

// Every payload takes at most four words (a tag, an image, a link), and
// the variant's index a fifth.
static_assert(sizeof(FrameItem) <= 40, "an item takes its widest payload and the variant's index");

using FrameEntry = std::pair<Point, FrameItem>;
// A long listing's frames hold millions of entries until export.
static_assert(sizeof(FrameEntry) <= 56, "a frame entry takes a position and its item's widest payload");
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
