#pragma once
// The pair of tags that marks where a located element begins and ends, in
// content (held by a tag element) and in laid-out frames (as tag items).
// Tags survive hiding, so the laid-out document still shows every located
// element; the introspector of a layout pass is built from them.

#include <cstdint>
#include <new>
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
  // Both kinds start with the flags and whether the tag is an end, which a
  // tag reads from either (the two share those first members): a variant
  // keeps its index past the end tag's room, and every frame item, a tag or
  // not, took 8 bytes more for it.
  struct Start {
    ElementTagFlags flags;
    bool is_end = false;
    // The located element itself, its location already set.
    Content element;
  };
  struct End {
    ElementTagFlags flags;
    bool is_end = true;
    Location location;
    // The element's hash before its location was set: the key it was
    // located with (in two words, as the location's bits).
    PackedHash128 key;
  };

  static ElementTag start(Content element, ElementTagFlags flags) {
    return ElementTag(Start{flags, false, std::move(element)});
  }
  static ElementTag end(Location location, utils::Hash128 key, ElementTagFlags flags) {
    return ElementTag(End{flags, true, location, PackedHash128(key)});
  }

  ElementTag(const ElementTag& other);
  ElementTag(ElementTag&& other) noexcept;
  ElementTag& operator=(const ElementTag& other);
  ElementTag& operator=(ElementTag&& other) noexcept;
  ~ElementTag();

  const Start* as_start() const { return is_end() ? nullptr : &value_.start; }
  const End* as_end() const { return is_end() ? &value_.end : nullptr; }
  ElementTagFlags flags() const { return value_.start.flags; }

  // "Start(name, Location(n))" or "End(Location(n))". A start tag whose
  // element has no location is an internal fault.
  std::string debug() const;

  // Start tags are equal when their elements are equal content and carry
  // the same location.
  friend bool operator==(const ElementTag& a, const ElementTag& b);
  // 0 for a start, 1 for an end, as a word; for Start the content's hash,
  // for End the location and the key; then the two flags as one byte each.
  friend void hash_into(utils::StableHasher& hasher, const ElementTag& tag);

 private:
  explicit ElementTag(Start start) { new (&value_.start) Start(std::move(start)); }
  explicit ElementTag(End end) { new (&value_.end) End(end); }

  // Read through the start, which shares it with the end.
  bool is_end() const { return value_.start.is_end; }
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
