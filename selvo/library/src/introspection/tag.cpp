#include "selvo/library/introspection/tag.hpp"

#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

ElementTagFlags ElementTag::flags() const {
  return std::visit([](const auto& tag) { return tag.flags; }, value_);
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
  if (a.value_.index() != b.value_.index()) return false;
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
  hasher.write_usize(tag.value_.index());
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
