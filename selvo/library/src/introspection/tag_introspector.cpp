/*
 * Turns the run of start and end tags of a document into a list of entries that can be asked for
 * by selector, label, location or key. The constructor builds the list and its lookup tables in
 * one pass over the tags; the query methods then read them and write only to two stores of
 * finished results, keyed by the selector's hash. An entry's index is its place in tag order, so
 * comparing indices answers what comes before or after what. The lookup tables keep their index
 * lists ascending, which the binary searches in query_count_before and locator rely on.
 */
#include "selvo/library/introspection/tag_introspector.hpp"

#include <algorithm>
#include <limits>

namespace selvo::library {

TagIntrospector::TagIntrospector(const std::vector<PlacedTag>& tags, std::vector<PageInfo> pages)
    : pages_(std::move(pages)) {
  // Indices of the entries whose end tag has not come yet, outermost first; the last one is the
  // parent of the next start tag.
  std::vector<std::size_t> open;
  for (const PlacedTag& placed : tags) {
    if (const ElementTag::Start* start = placed.tag.as_start()) {
      std::optional<Location> location = start->location();
      // An element without a location gets no entry, so its children take the nearest located
      // ancestor as parent.
      if (!location) continue;
      std::optional<std::size_t> parent;
      if (!open.empty()) parent = open.back();
      // emplace keeps the first index when a location comes up again, so lookups by location lead
      // to the earliest entry.
      by_location_.emplace(location->bits(), entries_.size());
      Content element = start->element();
      if (std::optional<Label> label = element.label()) {
        by_label_[label->name().raw()].push_back(entries_.size());
      }
      // The index is pushed before the entry exists: entries_.size() is the place the push_back
      // below fills. The parent has to be read before this, or the entry would be its own parent.
      open.push_back(entries_.size());
      entries_.push_back({std::move(element), placed.position, parent, std::nullopt});
    } else {
      const ElementTag::End& end = *placed.tag.as_end();
      auto found = by_location_.find(end.location.bits());
      // An end whose start was not recorded closes nothing.
      if (found == by_location_.end()) continue;
      entries_[found->second].key = end.key();
      // Close up to and including the element the tag ends.
      while (!open.empty()) {
        // Entries opened inside the ended one and still open are closed along with it, so they
        // can't become parents of what follows.
        std::size_t closed = open.back();
        open.pop_back();
        if (closed == found->second) break;
      }
    }
  }
  // Done after the loop because ends arrive inner before outer: with entry 1 nested in entry 0 and
  // both of one key, filling by_key_ at the end tags would give 1, 0, where locator needs 0, 1.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key) by_key_[*entries_[i].key].push_back(i);
  }
}

// Combinators are settled here by recursion, since ancestry and order are known only from the
// entries. An Or without children matches nothing, an And without children matches everything.
bool TagIntrospector::matches(const Selector& selector, std::size_t index) const {
  const Selector::Variant& variant = selector.variant();
  if (const auto* any = std::get_if<Selector::Or>(&variant)) {
    for (const Selector& child : any->children) {
      if (matches(child, index)) return true;
    }
    return false;
  }
  if (const auto* all = std::get_if<Selector::And>(&variant)) {
    for (const Selector& child : all->children) {
      if (!matches(child, index)) return false;
    }
    return true;
  }
  if (const auto* within = std::get_if<Selector::Within>(&variant)) {
    if (!matches(within->selector, index)) return false;
    // Climbs the parent links from the entry's parent, so an entry is not its own ancestor.
    for (std::optional<std::size_t> up = entries_[index].parent; up; up = entries_[*up].parent) {
      if (matches(within->ancestor, *up)) return true;
    }
    return false;
  }
  // Matches before the first match of `end` (that one itself when
  // inclusive); all matches when nothing matches `end`. After alike.
  if (const auto* before = std::get_if<Selector::Before>(&variant)) {
    if (!matches(before->selector, index)) return false;
    std::optional<std::size_t> end = first_match(before->end);
    // With the first match of `end` at index 4, entries 0 to 3 pass, and 4 passes only when
    // inclusive.
    return !end || index < *end || (before->inclusive && index == *end);
  }
  if (const auto* after = std::get_if<Selector::After>(&variant)) {
    if (!matches(after->selector, index)) return false;
    std::optional<std::size_t> start = first_match(after->start);
    return !start || index > *start || (after->inclusive && index == *start);
  }
  // The other selector kinds depend on the element alone.
  return selector.matches(entries_[index].element);
}

std::optional<std::size_t> TagIntrospector::first_match(const Selector& selector) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (matches(selector, i)) return i;
  }
  return std::nullopt;
}

// Gives the matches in document order. A location or a plain label is answered from its table;
// other selectors are tried on every entry.
ContentList TagIntrospector::evaluate(const Selector& selector) const {
  if (std::optional<Location> location = selector.as_location()) {
    std::optional<std::size_t> index = index_of(*location);
    if (!index) return {};
    return ContentList{entries_[*index].element};
  }
  std::vector<Content> found;
  if (std::optional<Label> label = selector.as_label()) {
    auto labelled = by_label_.find(label->name().raw());
    if (labelled == by_label_.end()) return {};
    for (std::size_t i : labelled->second) found.push_back(entries_[i].element);
    return ContentList(std::move(found));
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (matches(selector, i)) found.push_back(entries_[i].element);
  }
  return ContentList(std::move(found));
}

std::shared_ptr<const std::vector<std::size_t>> TagIntrospector::matching(
    const Selector& selector) const {
  // The hash stands for the selector in the store; the selector itself is not kept.
  const utils::Hash128 key = utils::hash128(selector);
  {
    std::lock_guard lock(matching_mutex_);
    if (auto found = matching_.find(key); found != matching_.end()) return found->second;
  }
  // The lock is not held during the search, so two threads may work out the same selector at once
  // without blocking the others.
  std::vector<std::size_t> indices;
  if (std::optional<Label> label = selector.as_label()) {
    if (auto labelled = by_label_.find(label->name().raw()); labelled != by_label_.end()) {
      indices = labelled->second;
    }
  } else {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (matches(selector, i)) indices.push_back(i);
    }
  }
  auto shared = std::make_shared<const std::vector<std::size_t>>(std::move(indices));
  std::lock_guard lock(matching_mutex_);
  // If another thread stored its list first, try_emplace keeps that one and both callers get the
  // same vector. The shared pointer keeps it alive for the caller.
  return matching_.try_emplace(key, std::move(shared)).first->second;
}

ContentList TagIntrospector::query(const Selector& selector) const {
  utils::Hash128 key = utils::hash128(selector);
  if (std::optional<ContentList> cached = cache_.get(key)) return *cached;
  ContentList list = evaluate(selector);
  cache_.insert(key, list);
  return list;
}

std::optional<Content> TagIntrospector::query_first(const Selector& selector) const {
  ContentList list = query(selector);
  if (list.empty()) return std::nullopt;
  return list.front();
}

// Labels and locations go first because their errors are more specific, and a location leads to
// one entry at most.
ElementOrError TagIntrospector::query_unique(const Selector& selector) const {
  if (std::optional<Label> label = selector.as_label()) return query_label(*label);
  if (std::optional<Location> location = selector.as_location()) {
    std::optional<std::size_t> index = index_of(*location);
    if (!index) return utils::unexpected(Str(kNotInDocument));
    return entries_[*index].element;
  }
  ContentList list = query(selector);
  if (list.empty()) return utils::unexpected(Str(kNoMatch));
  if (list.size() > 1) return utils::unexpected(Str(kManyMatches));
  return list.front();
}

ElementOrError TagIntrospector::query_label(Label label) const {
  ContentList list = query(Selector::label(label));
  if (list.empty()) return utils::unexpected(label_missing(label));
  if (list.size() > 1) return utils::unexpected(label_repeated(label));
  return list.front();
}

// Walks the entries instead of by_label_, which groups indices by label and would lose the
// document order across labels.
ContentList TagIntrospector::query_labelled() const {
  std::vector<Content> found;
  for (const Entry& entry : entries_) {
    if (entry.element.label()) found.push_back(entry.element);
  }
  return ContentList(std::move(found));
}

// The element at the location counts too, if it matches. With matches at 1, 4 and 7 and the
// location at index 4, `last` is 5 and the result is 2. For an unknown location `last` is the
// entry count, so all matches are counted.
std::uint64_t TagIntrospector::query_count_before(const Selector& selector,
                                                  Location location) const {
  std::optional<std::size_t> index = index_of(location);
  std::size_t last = index ? *index + 1 : entries_.size();
  const std::shared_ptr<const std::vector<std::size_t>> found = matching(selector);
  return static_cast<std::uint64_t>(std::lower_bound(found->begin(), found->end(), last) -
                                    found->begin());
}

std::uint64_t TagIntrospector::label_count(Label label) const {
  auto labelled = by_label_.find(label.name().raw());
  return labelled == by_label_.end() ? 0 : labelled->second.size();
}

std::optional<Location> TagIntrospector::locator(utils::Hash128 key, Location anchor) const {
  std::optional<std::size_t> at = index_of(anchor);
  if (!at) return std::nullopt;
  auto keyed = by_key_.find(key);
  if (keyed == by_key_.end()) return std::nullopt;
  // The nearest entry with the key; of two at the same distance, the
  // earlier one.
  const std::vector<std::size_t>& indices = keyed->second;
  // The first entry with the key at or after the anchor. With indices 2 and 9, anchor 5 gives 2
  // (distance 3 against 4) and anchor 6 gives 9 (4 against 3). An anchor that has the key itself
  // is at distance 0 and wins.
  auto after = std::lower_bound(indices.begin(), indices.end(), *at);
  std::size_t best = after != indices.end() ? *after : indices.back();
  if (after != indices.begin()) {
    const std::size_t before = *std::prev(after);
    if (after == indices.end() || *at - before <= *after - *at) best = before;
  }
  return entries_[best].element.location();
}

// The location plays no part; without pages the count is unknown, not zero.
std::optional<std::uint64_t> TagIntrospector::page_count(Location) const {
  if (pages_.empty()) return std::nullopt;
  return pages_.size();
}

std::optional<std::uint64_t> TagIntrospector::page(Location location) const {
  std::optional<std::size_t> index = index_of(location);
  if (!index) return std::nullopt;
  return entries_[*index].position.page;
}

std::optional<PagedPosition> TagIntrospector::position(Location location) const {
  std::optional<std::size_t> index = index_of(location);
  if (!index) return std::nullopt;
  return entries_[*index].position;
}

// Page numbers start at 1, so page 1 is pages_[0]. An unknown location, a page 0 and a number past
// the last page give null. The pointer leads into pages_ and must not outlive the introspector.
const PageInfo* TagIntrospector::page_info(Location location) const {
  std::optional<std::uint64_t> number = page(location);
  if (!number || *number == 0 || *number > pages_.size()) return nullptr;
  return &pages_[*number - 1];
}

// Empty both when the page can't be found and when it has no numbering.
std::optional<Numbering> TagIntrospector::page_numbering(Location location) const {
  const PageInfo* info = page_info(location);
  return info != nullptr ? info->numbering : std::nullopt;
}

std::optional<Content> TagIntrospector::page_supplement(Location location) const {
  const PageInfo* info = page_info(location);
  return info != nullptr ? info->supplement : std::nullopt;
}

std::optional<std::size_t> TagIntrospector::index_of(Location location) const {
  auto found = by_location_.find(location.bits());
  if (found == by_location_.end()) return std::nullopt;
  return found->second;
}

}  // namespace selvo::library
