#pragma once
// An introspector built from the tags that one layout pass placed, in
// document order, with the position of each start tag and what each page
// shows. The layout engine builds it after walking its pages; tests place
// tags directly.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/introspection/tag.hpp"

namespace selvo::library {

// A tag as layout placed it: where its page put it.
struct PlacedTag {
  ElementTag tag;
  PagedPosition position;
};

// What a page shows that introspection answers about.
struct PageInfo {
  std::optional<Numbering> numbering;
  std::optional<Content> supplement;
};

class TagIntrospector final : public Introspector {
 public:
  // Tags in document order; a start tag without a location is skipped, an
  // end tag closes the innermost open element with its location. Pages are
  // numbered from 1 in the order given.
  TagIntrospector(const std::vector<PlacedTag>& tags, std::vector<PageInfo> pages);

  ContentList query(const Selector& selector) const override;
  std::optional<Content> query_first(const Selector& selector) const override;
  ElementOrError query_unique(const Selector& selector) const override;
  ElementOrError query_label(Label label) const override;
  ContentList query_labelled() const override;
  std::uint64_t query_count_before(const Selector& selector, Location location) const override;
  std::uint64_t label_count(Label label) const override;
  std::optional<Location> locator(utils::Hash128 key, Location anchor) const override;
  std::optional<std::uint64_t> page_count(Location location) const override;
  std::optional<std::uint64_t> page(Location location) const override;
  std::optional<PagedPosition> position(Location location) const override;
  std::optional<Numbering> page_numbering(Location location) const override;
  std::optional<Content> page_supplement(Location location) const override;
  std::optional<Str> link_anchor(Location) const override { return std::nullopt; }
  std::optional<Location> lookup_location(Location) const override { return std::nullopt; }
  std::optional<Str> document_path(Location) const override { return std::nullopt; }

 private:
  struct Entry {
    Content element;
    PagedPosition position;
    // The entry that encloses this one, if any.
    std::optional<std::size_t> parent;
    // The locator key, known once the end tag is seen.
    std::optional<utils::Hash128> key;
  };

  bool matches(const Selector& selector, std::size_t index) const;
  // The first entry in document order that the selector matches.
  std::optional<std::size_t> first_match(const Selector& selector) const;
  // The matching elements, uncached.
  ContentList evaluate(const Selector& selector) const;
  std::optional<std::size_t> index_of(Location location) const;
  const PageInfo* page_info(Location location) const;

  // The entries a selector matches, in document order, computed once per
  // selector: counting matches before a location is then a binary search.
  std::shared_ptr<const std::vector<std::size_t>> matching(const Selector& selector) const;

  std::vector<Entry> entries_;
  // Entries by the bits of their location.
  std::unordered_map<utils::Hash128, std::size_t, utils::Hash128Bucket> by_location_;
  // Labelled entries by the bits of their label, in document order, so that
  // a document with many labels looks each up without a walk over all.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_label_;
  // Entries by their locator key, in document order.
  std::unordered_map<utils::Hash128, std::vector<std::size_t>, utils::Hash128Bucket> by_key_;
  mutable std::mutex matching_mutex_;
  mutable std::unordered_map<utils::Hash128, std::shared_ptr<const std::vector<std::size_t>>,
                             utils::Hash128Bucket>
      matching_;
  std::vector<PageInfo> pages_;
  mutable QueryCache cache_;
};

}  // namespace selvo::library
