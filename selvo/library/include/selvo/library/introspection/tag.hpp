#pragma once
// The pair of tags that marks where a located element begins and ends, in
// content (held by a tag element) and in laid-out frames (as tag items).
// Tags survive hiding, so the laid-out document still shows every located
// element; the introspector of a layout pass is built from them.

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// Both tags of one element carry the same flags.
struct ElementTagFlags {
  // The element was located because it is locatable or labelled.
  bool queryable = false;
  // The element has the further capability realization locates by.
  bool marked = false;

  friend bool operator==(const ElementTagFlags&, const ElementTagFlags&) = default;
};

class ElementTag final {
 public:
  // Both kinds start with one word that holds the flags and whether the tag
  // is an end, which a tag reads from either (the two share that first
  // member): a variant keeps its index past the end tag's room, and every
  // frame item, a tag or not, took 8 bytes more for it.
  //
  // A start holds its element apart from its location: a table's cells are
  // laid out from the records the table resolved, and a located copy of
  // each, the only difference being the location, doubled what a long
  // table's cells take until the export ends. The word is then also the
  // element's box, whose alignment leaves its low bits to the flags, and
  // the element's handle is kept in its parts.
  class Start final {
   public:
    // The location the element is tagged at; none for an element that was
    // never located.
    std::optional<Location> location() const;
    Element elem() const { return Element(*vtable_); }
    template <class E>
    bool is() const {
      return vtable_ == &E::kVtable;
    }
    // The element as the tag holds it: its fields, label and lifecycle, but
    // a location only when it came located. Readers that look at its kind
    // and fields read this one and take the location from location().
    Content held() const;
    // The element with its location set: the held one when it carries it,
    // else a copy made for the caller.
    Content element() const;

   private:
    friend class ElementTag;
    Start(std::uintptr_t head, PackedHash128 location, const ElementVtable& vtable, Span span)
        : head_(head), location_(location), vtable_(&vtable), span_(span) {}

    std::uintptr_t head_;
    PackedHash128 location_;
    const ElementVtable* vtable_;
    Span span_;
  };
  struct End {
    std::uintptr_t head;
    Location location;
    // The element's hash before its location was set: the key it was
    // located with (in two words, as the location's bits).
    PackedHash128 key;
  };

  // A start for the element at its own location (none when it has none).
  static ElementTag start(Content element, ElementTagFlags flags);
  // A start for the element at the location, whatever location the element
  // itself carries; the element is not copied.
  static ElementTag start(Content element, Location location, ElementTagFlags flags);
  static ElementTag end(Location location, utils::Hash128 key, ElementTagFlags flags) {
    return ElementTag(End{head_bits(flags) | kEnd, location, PackedHash128(key)});
  }

  ElementTag(const ElementTag& other);
  ElementTag(ElementTag&& other) noexcept;
  ElementTag& operator=(const ElementTag& other);
  ElementTag& operator=(ElementTag&& other) noexcept;
  ~ElementTag();

  // A start lets go of its element and keeps its kind, location, span and
  // flags: once the export has read a frame's tags, nothing reads their
  // elements again, and a long table's were held by its pages' tags alone
  // until the last page was drawn. Reading the element then is an internal
  // fault; an end is left as it is.
  void let_go_of_element() noexcept;

  const Start* as_start() const { return is_end() ? nullptr : &value_.start; }
  const End* as_end() const { return is_end() ? &value_.end : nullptr; }
  ElementTagFlags flags() const {
    return ElementTagFlags{(head() & kQueryable) != 0, (head() & kMarked) != 0};
  }

  // "Start(name, Location(n))" or "End(Location(n))". A start tag whose
  // element has no location is an internal fault.
  std::string debug() const;

  // Start tags are equal when their elements are equal content and carry
  // the same location.
  friend bool operator==(const ElementTag& a, const ElementTag& b);
  // 0 for a start, 1 for an end, as a word; for Start the hash of the
  // element with its location set, for End the location and the key; then
  // the two flags as one byte each.
  friend void hash_into(utils::StableHasher& hasher, const ElementTag& tag);

 private:
  // The low bits of the first word; an element's box is aligned to more.
  static constexpr std::uintptr_t kQueryable = 1;
  static constexpr std::uintptr_t kMarked = 2;
  static constexpr std::uintptr_t kEnd = 4;
  static constexpr std::uintptr_t kLocated = 8;
  static constexpr std::uintptr_t kBits = 15;
  static_assert(static_cast<std::size_t>(kBoxAlignment) > kBits);

  static constexpr std::uintptr_t head_bits(ElementTagFlags flags) {
    return (flags.queryable ? kQueryable : 0) | (flags.marked ? kMarked : 0);
  }

  explicit ElementTag(End end) { new (&value_.end) End(end); }
  ElementTag(Content element, std::optional<Location> location, ElementTagFlags flags);

  // Read through the start, which shares it with the end.
  std::uintptr_t head() const { return value_.start.head_; }
  bool is_end() const { return (head() & kEnd) != 0; }
  // The start's box, null once the tag was moved from.
  ElementHeader* box() const { return reinterpret_cast<ElementHeader*>(head() & ~kBits); }
  // Copies the other's parts, taking a reference of its element.
  void copy_from(const ElementTag& other) noexcept;
  // Takes the other's parts and its reference, leaving it without a box.
  void move_from(ElementTag& other) noexcept;
  void destroy() noexcept;

  union Value {
    Value() {}  // NOLINT: the tag constructs the member it holds
    ~Value() {}  // NOLINT: the tag destroys the member it holds
    Start start;
    End end;
  } value_;
};

// Content holding a new tag element for the tag: a fresh header, the
// detached span, already marked prepared.
Content tag_content(ElementTag tag);

}  // namespace selvo::library
