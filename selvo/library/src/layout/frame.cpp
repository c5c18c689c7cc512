/*
 * Keeps laid-out items with their positions in a list that copies of a frame can share until one
 * of them changes it. Changes to entries pass through items_mut, while readers take items(), which
 * also covers a frame that has no list yet. A child frame is either spliced into its parent's list
 * or kept whole as a group. Clipping, transforming, labelling and setting a parent wrap the
 * present content in a new group.
 */
#include "selvo/library/layout/frame.hpp"

#include <fmt/format.h>

#include <iterator>

#include "selvo/utils/fault.hpp"

namespace selvo::library {

namespace {

// Children with at most this many items are spliced into their parent; the
// tree stays shallow while long lists are shared rather than copied.
constexpr std::size_t kMaxInlinedItems = 5;

bool is_zero(Point pos) { return pos.x == Abs::zero() && pos.y == Abs::zero(); }

// Gives items() something to view, and hash_into something to hash, when a frame has no list.
const std::vector<FrameEntry>& no_entries() {
  static const std::vector<FrameEntry> kEmpty;
  return kEmpty;
}

}  // namespace

Frame::Frame() = default;
Frame::Frame(const Frame& other) = default;
Frame::Frame(Frame&& other) noexcept = default;
Frame& Frame::operator=(const Frame& other) = default;
Frame& Frame::operator=(Frame&& other) noexcept = default;
Frame::~Frame() = default;

// Infinite or NaN sizes stop here; hard frames and the wrappers made by group pass through the
// same check.
Frame Frame::soft(Size size) {
  if (!size.x.is_finite() || !size.y.is_finite()) {
    utils::fault("assertion failed: size.is_finite()");
  }
  Frame frame;
  frame.size_ = size;
  return frame;
}

Frame Frame::hard(Size size) {
  Frame frame = soft(size);
  frame.kind_ = FrameKind::Hard;
  return frame;
}

std::span<const FrameEntry> Frame::items() const {
  return items_ ? std::span<const FrameEntry>(items_->list.get()) : no_entries();
}

// Two frames without a list share nothing, so they give false although both are empty.
bool Frame::shares_items_with(const Frame& other) const {
  return items_ && same(items_, other.items_);
}

// A frame without a list gets one here, so methods with nothing to change return before calling
// it.
std::vector<FrameEntry>& Frame::items_mut() { return items_.make_mut().list.get_mut(); }

// Null tells the caller that editing in place would first need a copy of the list.
std::vector<FrameEntry>* Frame::items_if_unique() { return items_.is_unique() ? &items_mut() : nullptr; }

void Frame::push(Point pos, FrameItem item) { items_mut().emplace_back(pos, std::move(item)); }

void Frame::insert(std::size_t layer, Point pos, FrameItem item) {
  // A layer equal to the item count is allowed and appends.
  if (layer > item_count()) {
    utils::fault(fmt::format("insertion index (is {}) should be <= len (is {})", layer,
                             item_count()));
  }
  auto& list = items_mut();
  list.emplace(list.begin() + static_cast<std::ptrdiff_t>(layer), pos, std::move(item));
}

namespace {

bool spliced(const Frame& child, std::size_t held) { return Frame::splices(child.kind(), child.item_count(), held); }

}  // namespace

// A soft child of 40 items is spliced into a parent that holds none, but becomes a group in a
// parent that holds one. With 5 items it is spliced in both cases. Hard children stay groups.
bool Frame::splices(FrameKind kind, std::size_t items, std::size_t held) {
  return kind == FrameKind::Soft && (held == 0 || items <= kMaxInlinedItems);
}

// Uses the same test as push_frame, so a caller can add up the entries to reserve before pushing.
// An empty soft child counts 0, an empty hard one 1.
std::size_t Frame::pushed_entries(const Frame& child, std::size_t held) {
  return spliced(child, held) ? child.item_count() : 1;
}

void Frame::reserve(std::size_t additional) {
  if (additional == 0) return;
  auto& list = items_mut();
  list.reserve(list.size() + additional);
}

void Frame::push_frame(Point pos, Frame child) {
  if (spliced(child, item_count())) {
    inline_frame(pos, std::move(child));
  } else {
    push(pos, FrameItem(FrameGroup(std::move(child))));
  }
}

// Only the child's entries are kept; its size, baseline and kind are dropped.
void Frame::inline_frame(Point pos, Frame child) {
  if (child.is_empty()) return;
  bool zero = is_zero(pos);
  // An empty list is taken over unless room was made for it.
  if (zero && is_empty() && (!items_ || items_->list.get().capacity() == 0)) {
    // Takes the whole list without touching its entries. This needs a zero offset, since shifting
    // entries would need a list of the frame's own.
    items_ = std::move(child.items_);
    return;
  }
  auto& list = items_mut();
  // Marks where the new entries begin, so that the shift below leaves those already held in place.
  std::size_t first = list.size();
  // Items may be moved out only when no other frame holds the list; otherwise that frame would be
  // left with emptied items.
  if (child.items_.is_unique()) {
    auto& from = child.items_mut();
    list.insert(list.end(), std::make_move_iterator(from.begin()),
                std::make_move_iterator(from.end()));
  } else {
    auto from = child.items();
    list.insert(list.end(), from.begin(), from.end());
  }
  if (!zero) {
    for (std::size_t i = first; i < list.size(); ++i) list[i].first += pos;
  }
}

// The free space is negative when the frame shrinks: with Center, going from 100 to 160 moves
// items by 30, going to 60 moves them by -20. The applied offset is returned.
Point Frame::resize(Size target, Axes<SettledAlignment> align) {
  if (target == size_) return Point::zero();
  auto offset_of = [](SettledAlignment a, Abs free) {
    switch (a) {
      case SettledAlignment::Start:
        return Abs::zero();
      case SettledAlignment::Center:
        return free / 2.0;
      case SettledAlignment::End:
        return free;
    }
    return Abs::zero();
  };
  Point offset{offset_of(align.x, target.x - size_.x), offset_of(align.y, target.y - size_.y)};
  size_ = target;
  translate(offset);
  return offset;
}

void Frame::translate(Point offset) {
  if (is_zero(offset)) return;
  // Done before the empty check, because a frame without items can still have a baseline.
  if (has_baseline_) baseline_ += offset.y;
  if (is_empty()) return;
  for (auto& [pos, item] : items_mut()) pos += offset;
}

template <class SetField>
void Frame::group(SetField set_field) {
  // The wrapper is soft and takes over size and baseline, so the outside measures stay the same,
  // while the old frame keeps its own kind inside the group. Both must be read before the exchange
  // below empties this frame.
  Frame wrapper = soft(size_);
  wrapper.baseline_ = baseline_;
  wrapper.has_baseline_ = has_baseline_;
  FrameGroup group(std::exchange(*this, Frame()));
  set_field(group);
  wrapper.push(Point::zero(), FrameItem(std::move(group)));
  *this = std::move(wrapper);
}

void Frame::set_parent(Location location, bool outer_link) {
  if (is_empty()) return;
  group([&](FrameGroup& g) { g.set_parent(GroupParent{location, outer_link}); });
}

void Frame::clip(PayloadRef curve) {
  if (is_empty()) return;
  group([&](FrameGroup& g) { g.set_clip(std::move(curve)); });
}

// Unlike clip, transform and set_parent, this wraps an empty frame too, so the label is not lost.
void Frame::label(Label label) {
  group([&](FrameGroup& g) { g.set_label(label); });
}

void Frame::transform(const Transform& transform) {
  if (is_empty()) return;
  group([&](FrameGroup& g) { g.set_transform(transform); });
}

void Frame::hide() {
  if (is_empty()) return;
  auto& list = items_mut();
  // Tags survive at every depth. A group is hidden from within and dropped only if nothing is left
  // in it, so a group holding a tag remains.
  std::erase_if(list, [](FrameEntry& entry) {
    if (entry.second.is_tag()) return false;
    if (FrameGroup* group = entry.second.group_mut()) {
      group->frame.hide();
      return group->frame.is_empty();
    }
    return true;
  });
}

// A group without a rare record has all its settings at their defaults, and the getters below then
// refer to this one shared record.
const FrameGroup::Rare& FrameGroup::plain() {
  static const Rare kPlain;
  return kPlain;
}

const Transform& FrameGroup::transform() const { return rare_ ? rare_->transform : plain().transform; }
const std::optional<PayloadRef>& FrameGroup::clip() const { return rare_ ? rare_->clip : plain().clip; }
const std::optional<Label>& FrameGroup::label() const { return rare_ ? rare_->label : plain().label; }
const std::optional<GroupParent>& FrameGroup::parent() const { return rare_ ? rare_->parent : plain().parent; }

utils::Hash128 Frame::hash128() const { return utils::hash128(*this); }

// Covers the items alone, without size, baseline or kind, and is zero for a frame that has no
// list.
utils::Hash128 Frame::cached_items_hash() const {
  return items_ ? items_->list.cached_hash() : 0;
}

void hash_into(utils::StableHasher& hasher, const Frame& frame) {
  // As the optional baseline it stands for.
  const std::optional<Abs> baseline = frame.has_baseline_ ? std::optional<Abs>(frame.baseline_) : std::nullopt;
  hash_fields(hasher, frame.size_.x, frame.size_.y, baseline);
  utils::Hash128 items = frame.items_ ? frame.items_->list.hash() : utils::hash128(no_entries());
  hasher.write(&items, sizeof items);
  hash_into(hasher, frame.kind_);
}

void fault_other_item_kind() { utils::fault("a frame item read as a kind it is not"); }

std::string debug(const FrameItem& item) {
  return item.v.visit(
      [](const auto& payload) -> std::string {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, FrameGroupRef>) {
          return "Group " + debug(payload.get().frame);
        } else if constexpr (std::is_same_v<T, TextItemRef>) {
          return payload.text->debug();
        } else if constexpr (std::is_same_v<T, ShapeItem>) {
          return payload.shape->debug();
        } else if constexpr (std::is_same_v<T, ImageItem>) {
          return payload.image->debug();
        } else if constexpr (std::is_same_v<T, LinkItem>) {
          return "Link(" + payload.destination->debug() + ")";
        } else {
          return payload.debug();
        }
      });
}

std::string debug(const Frame& frame, bool alternate) {
  std::string out = "Frame [";
  bool first = true;
  for (const auto& [pos, item] : frame.items()) {
    if (alternate) {
      out += "\n    " + debug(item) + ",";
    } else {
      if (!first) out += ", ";
      out += debug(item);
    }
    first = false;
  }
  // Skipped without items, so an empty frame prints as `Frame []` in both forms.
  if (alternate && !first) out += "\n";
  out += "]";
  return out;
}

}  // namespace selvo::library
