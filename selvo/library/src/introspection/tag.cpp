#include "selvo/library/introspection/tag.hpp"

#include <type_traits>

#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

// The kinds' shared first members are read through either.
static_assert(std::is_standard_layout_v<ElementTag::Start> && std::is_standard_layout_v<ElementTag::End>);
static_assert(sizeof(ElementTag) <= 40, "a tag takes no more room in a frame item than an image");

ElementTag::ElementTag(const ElementTag& other) {
  if (other.is_end()) {
    new (&value_.end) End(other.value_.end);
  } else {
    new (&value_.start) Start(other.value_.start);
  }
}

ElementTag::ElementTag(ElementTag&& other) noexcept {
  if (other.is_end()) {
    new (&value_.end) End(other.value_.end);
  } else {
    new (&value_.start) Start(std::move(other.value_.start));
  }
}

ElementTag& ElementTag::operator=(const ElementTag& other) {
  if (this != &other) *this = ElementTag(other);
  return *this;
}

ElementTag& ElementTag::operator=(ElementTag&& other) noexcept {
  if (this == &other) return *this;
  destroy();
  if (other.is_end()) {
    new (&value_.end) End(other.value_.end);
  } else {
    new (&value_.start) Start(std::move(other.value_.start));
  }
  return *this;
}

ElementTag::~ElementTag() { destroy(); }

void ElementTag::destroy() noexcept {
  if (is_end()) {
    value_.end.~End();
  } else {
    value_.start.~Start();
  }
}

std::string ElementTag::debug() const {
  if (const Start* start = as_start()) {
    std::optional<Location> location = start->element.location();
    if (!location) utils::fault("start tag of an element without a location");
    return "Start(" + std::string(start->element.elem().name()) + ", " + location->debug() + ")";
  }
  return "End(" + as_end()->location.debug() + ")";
}

bool operator==(const ElementTag& a, const ElementTag& b) {
  if (a.is_end() != b.is_end()) return false;
  if (const auto* start = a.as_start()) {
    const auto& other = *b.as_start();
    return start->flags == other.flags && start->element.location() == other.element.location() &&
           start->element == other.element;
  }
  const auto& end = *a.as_end();
  const auto& other = *b.as_end();
  return end.location == other.location && end.key.get() == other.key.get() && end.flags == other.flags;
}

void hash_into(utils::StableHasher& hasher, const ElementTag& tag) {
  hasher.write_usize(tag.is_end() ? 1 : 0);
  if (const auto* start = tag.as_start()) {
    hash_into(hasher, start->element);
  } else {
    hash_into(hasher, tag.as_end()->location);
    hash_into(hasher, tag.as_end()->key.get());
  }
  ElementTagFlags flags = tag.flags();
  hash_into(hasher, flags.queryable);
  hash_into(hasher, flags.marked);
}

Content tag_content(ElementTag tag) {
  Content content = Content::pack(introspection::TagElem{std::move(tag)});
  // A tag is never prepared again: realization passes it through as it is.
  content.insert_lifecycle(LifecycleBits::kPrepared);
  return content;
}

}  // namespace selvo::library
