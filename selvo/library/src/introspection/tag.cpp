#include "selvo/library/introspection/tag.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <span>
#include <type_traits>
#include <vector>

#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/utils/fault.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#include <sanitizer/lsan_interface.h>
#define SELVO_TAGS_TELL_LEAK_CHECK 1
#endif
#endif

namespace selvo::library {

// The kinds' shared first member is read through either.
static_assert(std::is_standard_layout_v<ElementTag::Start> && std::is_standard_layout_v<ElementTag::End>);
static_assert(sizeof(ElementTag) <= 32, "a tag takes no more room in a frame item than an image");

namespace {

// An end's key where no element it is the hash of is held.
struct alignas(16) KeyRecord {
  explicit KeyRecord(utils::Hash128 bits) : key(bits) {}

  std::atomic<std::uint32_t> count{1};
  PackedHash128 key;
};

// All kinds by address, with their places among all kinds: a tag is made
// for most elements laid out, and the kinds are few.
class KindPlaces final {
 public:
  KindPlaces() {
    const std::span<const ElementVtable* const> kinds = all_elements();
    if (kinds.size() >> 16 != 0) utils::fault("more element kinds than a tag keeps the place of");
    places_.reserve(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) places_.emplace_back(kinds[i], static_cast<std::uint16_t>(i));
    std::sort(places_.begin(), places_.end(), [](const auto& a, const auto& b) {
      return std::less<const ElementVtable*>()(a.first, b.first);
    });
  }

  std::uintptr_t place_of(const ElementVtable& kind) const {
    // The tags made one after another on a thread are mostly of one kind
    // (a table's cells, a listing's lines): the kind found last is asked
    // for again before it is looked for.
    thread_local const ElementVtable* last = nullptr;
    thread_local std::uintptr_t last_place = 0;
    if (&kind == last) return last_place;
    const auto found = std::lower_bound(places_.begin(), places_.end(), &kind, [](const auto& entry, const auto* at) {
      return std::less<const ElementVtable*>()(entry.first, at);
    });
    if (found == places_.end() || found->first != &kind) utils::fault("a tag for an element of no known kind");
    last = &kind;
    last_place = found->second;
    return last_place;
  }

 private:
  std::vector<std::pair<const ElementVtable*, std::uint16_t>> places_;
};

const KindPlaces& kind_places() {
  static const KindPlaces places;
  return places;
}

}  // namespace

const ElementVtable& ElementTag::kind_at(std::uintptr_t head) { return *all_elements()[head >> kKindShift]; }

std::uintptr_t ElementTag::element_head(const Content& element, std::uintptr_t bits) {
  const auto word = reinterpret_cast<std::uintptr_t>(element.box());
  if ((word & kBits) != 0) utils::fault("an element box without its alignment");
  if ((word & ~kPointer & ~kBits) != 0) utils::fault("an element box above the addresses a tag keeps");
#ifdef SELVO_TAGS_TELL_LEAK_CHECK
  // The leak check follows a word to what it points to only where the word
  // is the address: a tag's word hides its box, and a cached frame's tags
  // were the only holders of many boxes when the process ended. A box a tag
  // packs is told to the check as held, with all it holds, while it lives.
  __lsan_ignore_object(element.box());
#endif
  return word | bits | (kind_places().place_of(element.vtable()) << kKindShift);
}

std::optional<Location> ElementTag::Start::location() const {
  if ((head_ & kLocated) == 0) return std::nullopt;
  return Location(location_.get());
}

Content ElementTag::Start::held() const {
  auto* box = reinterpret_cast<ElementHeader*>(head_ & kPointer);
  if (box == nullptr) utils::fault("reading the element of a start tag that let go of it");
  detail::retain_box(*box);
  return Content(box, kind_at(head_), span_);
}

Content ElementTag::Start::element() const {
  Content element = held();
  const std::optional<Location> at = location();
  if (!at || element.location() == at) return element;
  return std::move(element).located(*at);
}

utils::Hash128 ElementTag::End::key() const {
  const std::uintptr_t at = head & kPointer;
  if (at == 0) utils::fault("reading the key of an end tag that let go of its element");
  if ((head & kKeyRecord) != 0) return reinterpret_cast<const KeyRecord*>(at)->key.get();
  auto* box = reinterpret_cast<ElementHeader*>(at);
  detail::retain_box(*box);
  return utils::hash128(Content(box, kind_at(head), Span::from_raw(span)));
}

ElementTag ElementTag::start(Content element, ElementTagFlags flags) {
  const std::optional<Location> location = element.location();
  return ElementTag(std::move(element), location, flags);
}

ElementTag ElementTag::start(Content element, Location location, ElementTagFlags flags) {
  return ElementTag(std::move(element), location, flags);
}

ElementTag ElementTag::end(Location location, utils::Hash128 key, ElementTagFlags flags) {
  auto* record = new KeyRecord(key);
  const auto word = reinterpret_cast<std::uintptr_t>(record);
  if ((word & ~kPointer) != 0) {
    delete record;
    utils::fault("a key record outside the addresses a tag keeps");
  }
  return ElementTag(End{word | head_bits(flags) | kEnd | kKeyRecord, location, 0});
}

ElementTag ElementTag::end(Location location, Content keyed, ElementTagFlags flags) {
  const std::uintptr_t head = element_head(keyed, head_bits(flags) | kEnd);
  // The tag takes the handle's reference.
  detail::retain_box(*keyed.box());
  return ElementTag(End{head, location, keyed.span().raw()});
}

ElementTag::ElementTag(Content element, std::optional<Location> location, ElementTagFlags flags) {
  new (&value_.start) Start(element_head(element, head_bits(flags) | (location ? kLocated : 0)),
                            PackedHash128(location ? location->bits() : utils::Hash128{0}), element.span());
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

void ElementTag::retain(std::uintptr_t head) noexcept {
  const std::uintptr_t at = head & kPointer;
  if (at == 0) return;
  if (holds_box(head)) {
    detail::retain_box(*reinterpret_cast<ElementHeader*>(at));
  } else {
    reinterpret_cast<KeyRecord*>(at)->count.fetch_add(1, std::memory_order_relaxed);
  }
}

void ElementTag::release(std::uintptr_t head, std::uint64_t span) noexcept {
  const std::uintptr_t at = head & kPointer;
  if (at == 0) return;
  if (holds_box(head)) {
    // Let go of as a handle lets go of its box.
    const Content handle(reinterpret_cast<ElementHeader*>(at), kind_at(head), Span::from_raw(span));
  } else {
    auto* record = reinterpret_cast<KeyRecord*>(at);
    if (record->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
  }
}

void ElementTag::copy_from(const ElementTag& other) noexcept {
  if (other.is_end()) {
    new (&value_.end) End(other.value_.end);
  } else {
    new (&value_.start) Start(other.value_.start);
  }
  retain(head());
}

void ElementTag::move_from(ElementTag& other) noexcept {
  if (other.is_end()) {
    new (&value_.end) End(other.value_.end);
  } else {
    new (&value_.start) Start(other.value_.start);
  }
  other.head_mut() &= ~kPointer;
}

void ElementTag::destroy() noexcept {
  release(head(), span_word());
  if (is_end()) {
    value_.end.~End();
  } else {
    value_.start.~Start();
  }
}

void ElementTag::let_go_of_element() noexcept {
  if (!holds_box(head())) return;
  const std::uintptr_t held = head();
  head_mut() &= ~kPointer;
  release(held, span_word());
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
  return end.location == other.location && end.key() == other.key();
}

void hash_into(utils::StableHasher& hasher, const ElementTag& tag) {
  hasher.write_usize(tag.is_end() ? 1 : 0);
  if (const auto* start = tag.as_start()) {
    Content::hash_relocated(hasher, start->held(), start->location());
  } else {
    hash_into(hasher, tag.as_end()->location);
    hash_into(hasher, tag.as_end()->key());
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
