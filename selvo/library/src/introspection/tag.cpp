#include "selvo/library/introspection/tag.hpp"

#include <type_traits>

#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

// The kinds' shared first member is read through either.
static_assert(std::is_standard_layout_v<ElementTag::Start> && std::is_standard_layout_v<ElementTag::End>);
static_assert(sizeof(ElementTag) <= 40, "a tag takes no more room in a frame item than an image");

std::optional<Location> ElementTag::Start::location() const {
  if ((head_ & kLocated) == 0) return std::nullopt;
  return Location(location_.get());
}

Content ElementTag::Start::held() const {
  auto* box = reinterpret_cast<ElementHeader*>(head_ & ~kBits);
  if (box == nullptr) utils::fault("reading the element of a start tag that let go of it");
  detail::retain_box(*box);
  return Content(box, *vtable_, span_);
}

Content ElementTag::Start::element() const {
  Content element = held();
  const std::optional<Location> at = location();
  if (!at || element.location() == at) return element;
  return std::move(element).located(*at);
}

ElementTag ElementTag::start(Content element, ElementTagFlags flags) {
  const std::optional<Location> location = element.location();
  return ElementTag(std::move(element), location, flags);
}

ElementTag ElementTag::start(Content element, Location location, ElementTagFlags flags) {
  return ElementTag(std::move(element), location, flags);
}

ElementTag::ElementTag(Content element, std::optional<Location> location, ElementTagFlags flags) {
  const auto word = reinterpret_cast<std::uintptr_t>(element.box());
  if ((word & kBits) != 0) utils::fault("an element box without its alignment");
  new (&value_.start) Start(word | head_bits(flags) | (location ? kLocated : 0),
                            PackedHash128(location ? location->bits() : utils::Hash128{0}), element.vtable(),
                            element.span());
  // The tag keeps the handle's reference: it takes one of its own before
  // the handle lets go of its.
  detail::retain_box(*element.box());
}

ElementTag::ElementTag(const ElementTag& other) { copy_from(other); }

ElementTag::ElementTag(ElementTag&& other) noexcept { move_from(other); }

ElementTag& ElementTag::operator=(const ElementTag& other) {
  if (this != &other) *this = ElementTag(other);
  return *this;
}

ElementTag& ElementTag::operator=(ElementTag&& other) noexcept {
  if (this == &other) return *this;
  destroy();
  move_from(other);
  return *this;
}

ElementTag::~ElementTag() { destroy(); }

void ElementTag::copy_from(const ElementTag& other) noexcept {
  if (other.is_end()) {
    new (&value_.end) End(other.value_.end);
    return;
  }
  new (&value_.start) Start(other.value_.start);
  if (ElementHeader* held = box()) detail::retain_box(*held);
}

void ElementTag::move_from(ElementTag& other) noexcept {
  if (other.is_end()) {
    new (&value_.end) End(other.value_.end);
    return;
  }
  new (&value_.start) Start(other.value_.start);
  other.value_.start.head_ &= kBits;
}

void ElementTag::destroy() noexcept {
  if (is_end()) {
    value_.end.~End();
    return;
  }
  if (ElementHeader* held = box()) {
    // Let go of as a handle lets go of its box.
    const Content handle(held, *value_.start.vtable_, value_.start.span_);
  }
  value_.start.~Start();
}

void ElementTag::let_go_of_element() noexcept {
  if (is_end()) return;
  if (ElementHeader* held = box()) {
    value_.start.head_ &= kBits;
    const Content handle(held, *value_.start.vtable_, value_.start.span_);
  }
}

std::string ElementTag::debug() const {
  if (const Start* start = as_start()) {
    std::optional<Location> location = start->location();
    if (!location) utils::fault("start tag of an element without a location");
    return "Start(" + std::string(start->elem().name()) + ", " + location->debug() + ")";
  }
  return "End(" + as_end()->location.debug() + ")";
}

bool operator==(const ElementTag& a, const ElementTag& b) {
  if (a.is_end() != b.is_end()) return false;
  if (a.flags() != b.flags()) return false;
  if (const auto* start = a.as_start()) {
    const auto& other = *b.as_start();
    return start->location() == other.location() && start->held() == other.held();
  }
  const auto& end = *a.as_end();
  const auto& other = *b.as_end();
  return end.location == other.location && end.key.get() == other.key.get();
}

void hash_into(utils::StableHasher& hasher, const ElementTag& tag) {
  hasher.write_usize(tag.is_end() ? 1 : 0);
  if (const auto* start = tag.as_start()) {
    Content::hash_relocated(hasher, start->held(), start->location());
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
