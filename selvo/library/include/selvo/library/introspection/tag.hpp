#pragma once
// The pair of tags that marks where a located element begins and ends, in
// content (held by a tag element) and in laid-out frames (as tag items).
// Tags survive hiding, so the laid-out document still shows every located
// element; the introspector of a layout pass is built from them.

#include <cstdint>
#include <string>
#include <variant>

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
  struct Start {
    // The located element itself, its location already set.
    Content element;
    ElementTagFlags flags;
  };
  struct End {
    Location location;
    // The element's hash before its location was set: the key it was
    // located with (in two words, as the location's bits).
    PackedHash128 key;
    ElementTagFlags flags;
  };

  static ElementTag start(Content element, ElementTagFlags flags) {
    return ElementTag(Start{std::move(element), flags});
  }
  static ElementTag end(Location location, utils::Hash128 key, ElementTagFlags flags) {
    return ElementTag(End{location, PackedHash128(key), flags});
  }

  const Start* as_start() const { return std::get_if<Start>(&value_); }
  const End* as_end() const { return std::get_if<End>(&value_); }
  ElementTagFlags flags() const;

  // "Start(name, Location(n))" or "End(Location(n))". A start tag whose
  // element has no location is an internal fault.
  std::string debug() const;

  // Start tags are equal when their elements are equal content and carry
  // the same location.
  friend bool operator==(const ElementTag& a, const ElementTag& b);
  // The variant index as a word; for Start the content's hash, for End the
  // location and the key; then the two flags as one byte each.
  friend void hash_into(utils::StableHasher& hasher, const ElementTag& tag);

 private:
  explicit ElementTag(std::variant<Start, End> value) : value_(std::move(value)) {}

  std::variant<Start, End> value_;
};

// Content holding a new tag element for the tag: a fresh header, the
// detached span, already marked prepared.
Content tag_content(ElementTag tag);

}  // namespace selvo::library
