#include "selvo/library/introspection/introspector.hpp"

#include <mutex>

namespace selvo::library {

Str label_missing(Label label) {
  return Str("label " + ("`" + repr(label) + "`") + " does not exist in the document");
}

Str label_repeated(Label label) {
  return Str("label " + ("`" + repr(label) + "`") + " occurs multiple times in the document");
}

ElementOrError EmptyIntrospector::query_unique(const Selector&) const {
  return utils::unexpected(Str(kNoMatch));
}

ElementOrError EmptyIntrospector::query_label(Label label) const {
  return utils::unexpected(label_missing(label));
}

const EmptyIntrospector& EmptyIntrospector::get() {
  static const EmptyIntrospector kEmpty;
  return kEmpty;
}

utils::Hash128 Introspector::query_hash(const Selector& selector) const {
  return IntrospectorAnswerHash{}(query(selector));
}

std::optional<ContentList> QueryCache::get(utils::Hash128 key) const {
  std::shared_lock lock(mutex_);
  auto found = lists_.find(key);
  if (found == lists_.end()) return std::nullopt;
  return found->second.list;
}

void QueryCache::insert(utils::Hash128 key, ContentList list) {
  ContentList replaced;
  {
    std::unique_lock lock(mutex_);
    Held& slot = lists_[key];
    replaced = std::exchange(slot.list, std::move(list));
    slot.hash.reset();
  }
  // The replaced list is released outside the lock.
}

std::optional<utils::Hash128> QueryCache::get_hash(utils::Hash128 key) const {
  std::shared_lock lock(mutex_);
  auto found = lists_.find(key);
  if (found == lists_.end()) return std::nullopt;
  return found->second.hash;
}

void QueryCache::insert_hash(utils::Hash128 key, utils::Hash128 hash) {
  std::unique_lock lock(mutex_);
  if (auto found = lists_.find(key); found != lists_.end()) found->second.hash = hash;
}

utils::Hash128 IntrospectorAnswerHash::operator()(const ContentList& list) const {
  utils::StableHasher hasher;
  hasher.write_usize(list.size());
  for (const Content& content : list) hash_into(hasher, content);
  return hasher.finish128();
}

utils::Hash128 IntrospectorAnswerHash::operator()(const ElementOrError& answer) const {
  utils::StableHasher hasher;
  hasher.write_usize(answer.has_value() ? 0 : 1);
  if (answer.has_value()) {
    hash_into(hasher, answer.value());
  } else {
    hash_into(hasher, answer.error());
  }
  return hasher.finish128();
}

utils::Hash128 IntrospectorAnswerHash::operator()(const std::optional<Content>& answer) const {
  return utils::hash128(answer);
}

}  // namespace selvo::library

namespace selvo::library::tracked {

namespace {

using Op = Introspector::Op;

template <class... Args>
auto id(Op op, const Args&... args) {
  return utils::call_id(static_cast<std::uint64_t>(op), args...);
}

}  // namespace

// Each operation keeps copies of its arguments, so that it can be asked
// again of another introspector.
#define SELVO_TRACKED(op_name, op, ...)                                                 \
  introspector.call(                                                                   \
      id(Op::op, __VA_ARGS__),                                                         \
      [=](const Introspector& target) { return target.op_name(__VA_ARGS__); },         \
      IntrospectorAnswerHash{})

// The list itself is asked untracked; what is recorded is its hash, which
// the introspector keeps beside the list (see Introspector::query_hash).
ContentList query(const View& introspector, const Selector& selector) {
  ContentList list = introspector.untracked().query(selector);
  if (introspector.is_tracking()) (void)SELVO_TRACKED(query_hash, Query, selector);
  return list;
}
std::optional<Content> query_first(const View& introspector, const Selector& selector) {
  return SELVO_TRACKED(query_first, QueryFirst, selector);
}
ElementOrError query_unique(const View& introspector, const Selector& selector) {
  return SELVO_TRACKED(query_unique, QueryUnique, selector);
}
ElementOrError query_label(const View& introspector, Label label) {
  return SELVO_TRACKED(query_label, QueryLabel, label);
}
ContentList query_labelled(const View& introspector) {
  return introspector.call(
      id(Op::QueryLabelled), [](const Introspector& target) { return target.query_labelled(); },
      IntrospectorAnswerHash{});
}
std::uint64_t query_count_before(const View& introspector, const Selector& selector,
                                 Location location) {
  return SELVO_TRACKED(query_count_before, QueryCountBefore, selector, location);
}
std::uint64_t label_count(const View& introspector, Label label) {
  return SELVO_TRACKED(label_count, LabelCount, label);
}
std::optional<Location> locator(const View& introspector, utils::Hash128 key, Location anchor) {
  return SELVO_TRACKED(locator, Locator, key, anchor);
}
std::optional<std::uint64_t> page_count(const View& introspector, Location location) {
  return SELVO_TRACKED(page_count, PageCount, location);
}
std::optional<std::uint64_t> page(const View& introspector, Location location) {
  return SELVO_TRACKED(page, Page, location);
}
std::optional<PagedPosition> position(const View& introspector, Location location) {
  return SELVO_TRACKED(position, Position, location);
}
std::optional<Numbering> page_numbering(const View& introspector, Location location) {
  return SELVO_TRACKED(page_numbering, PageNumbering, location);
}
std::optional<Content> page_supplement(const View& introspector, Location location) {
  return SELVO_TRACKED(page_supplement, PageSupplement, location);
}
std::optional<Str> link_anchor(const View& introspector, Location location) {
  return SELVO_TRACKED(link_anchor, LinkAnchor, location);
}
std::optional<Location> lookup_location(const View& introspector, Location location) {
  return SELVO_TRACKED(lookup_location, LookupLocation, location);
}
std::optional<Str> document_path(const View& introspector, Location location) {
  return SELVO_TRACKED(document_path, DocumentPath, location);
}

#undef SELVO_TRACKED

}  // namespace selvo::library::tracked
