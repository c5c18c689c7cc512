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
  // Both kinds are four words, the first of which holds the flags, whether
  // the tag is an end, and the element's box and kind where the tag holds
  // one (the two share that first member): a variant keeps its index past
  // the tag's room, and every frame item, a tag or not, took the room of
  // the widest tag. Kinds are kept by their place among all kinds in the
  // word's top bits, above every address a box is allocated at, and boxes
  // are aligned to more than the flags take.
  //
  // A start holds its element apart from its location: a table's cells are
  // laid out from the records the table resolved, and a located copy of
  // each, the only difference being the location, doubled what a long
  // table's cells take until the export ends. The element's handle is kept
  // in its parts.
  class Start final {
   public:
    // The location the element is tagged at; none for an element that was
    // never located.
    std::optional<Location> location() const;
    Element elem() const { return Element(kind_at(head_)); }
    template <class E>
    bool is() const {
      return &kind_at(head_) == &E::kVtable;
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
    Start(std::uintptr_t head, PackedHash128 location, Span span) : head_(head), location_(location), span_(span) {}

    std::uintptr_t head_;
    PackedHash128 location_;
    Span span_;
  };
  // An end has no room for its key beside its location and flags. Most
  // ends hold the element their key is the hash of (the start holds it
  // too, so holding it costs one count) and hash it again where the key is
  // read; the others hold the key in a counted record of its own.
  struct End {
    // The key the element was located with: the element's hash before its
    // location was set. Reading it from an end that let go of its element
    // is an internal fault.
    utils::Hash128 key() const;

    // The first word and the last are the tag's own.
    std::uintptr_t head;
    Location location;
    std::uint64_t span;
  };

  // No tag's first word has its top sixteen bits all set, since there are
  // fewer kinds than those bits count: a frame item keeps its other kinds
  // in a tag's room, after a first word that has them set.
  static constexpr std::uintptr_t kForeignWord = ~std::uintptr_t{0} << 48;

  // A start for the element at its own location (none when it has none).
  static ElementTag start(Content element, ElementTagFlags flags);
  // A start for the element at the location, whatever location the element
  // itself carries; the element is not copied.
  static ElementTag start(Content element, Location location, ElementTagFlags flags);
  // An end whose key is kept in a record of its own.
  static ElementTag end(Location location, utils::Hash128 key, ElementTagFlags flags);
  // An end whose key is the hash of `keyed` (utils::hash128 of it as it is
  // passed), for an element the start holds too.
  static ElementTag end(Location location, Content keyed, ElementTagFlags flags);

  ElementTag(const ElementTag& other);
  ElementTag(ElementTag&& other) noexcept;
  ElementTag& operator=(const ElementTag& other);
  ElementTag& operator=(ElementTag&& other) noexcept;
  ~ElementTag();

  // A tag lets go of its element and keeps its kind, location, span and
  // flags: once the export has read a frame's tags, nothing reads their
  // elements or keys again, and a long table's were held by its pages' tags
  // alone until the last page was drawn. Reading the element (or an end's
  // key) then is an internal fault; an end with a record of its key is left
  // as it is.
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
  // The low bits of the first word; an element's box and a key record are
  // aligned to more. The fourth tells a start whether it is located, an end
  // whether it holds a key record rather than an element.
  static constexpr std::uintptr_t kQueryable = 1;
  static constexpr std::uintptr_t kMarked = 2;
  static constexpr std::uintptr_t kEnd = 4;
  static constexpr std::uintptr_t kLocated = 8;
  static constexpr std::uintptr_t kKeyRecord = 8;
  static constexpr std::uintptr_t kBits = 15;
  // The kind's place among all kinds, above the addresses: user space on
  // the 64-bit targets takes at most 48 bits (x86-64 47), and a box or a
  // record above them is an internal fault where the tag is made.
  static_assert(sizeof(std::uintptr_t) == 8, "a tag packs an address and a kind into one word");
  static constexpr unsigned kKindShift = 48;
  static constexpr std::uintptr_t kPointer = ((std::uintptr_t{1} << kKindShift) - 1) & ~kBits;
  static_assert(kForeignWord == ~std::uintptr_t{0} << kKindShift, "the kind's place takes the top bits");
  static_assert(static_cast<std::size_t>(kBoxAlignment) > kBits);

  static constexpr std::uintptr_t head_bits(ElementTagFlags flags) {
    return (flags.queryable ? kQueryable : 0) | (flags.marked ? kMarked : 0);
  }
  // The first word for the element's box and kind, with the bits given.
  static std::uintptr_t element_head(const Content& element, std::uintptr_t bits);
  static const ElementVtable& kind_at(std::uintptr_t head);

  explicit ElementTag(End end) { new (&value_.end) End(end); }
  ElementTag(Content element, std::optional<Location> location, ElementTagFlags flags);

  // Read through the start, which shares it with the end.
  std::uintptr_t head() const { return value_.start.head_; }
  std::uintptr_t& head_mut() { return value_.start.head_; }
  bool is_end() const { return (head() & kEnd) != 0; }
  // Whether the tag holds an element box (rather than a key record or
  // nothing).
  static bool holds_box(std::uintptr_t head) {
    return (head & kPointer) != 0 && (head & (kEnd | kKeyRecord)) != (kEnd | kKeyRecord);
  }
  // Counts up, or down, what the first word points to.
  static void retain(std::uintptr_t head) noexcept;
  static void release(std::uintptr_t head, std::uint64_t span) noexcept;
  std::uint64_t span_word() const { return is_end() ? value_.end.span : value_.start.span_.raw(); }
  void copy_from(const ElementTag& other) noexcept;
  // Takes the other's parts and its reference, leaving it without any.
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
