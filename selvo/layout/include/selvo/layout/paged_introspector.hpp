#pragma once
// The introspector over finished pages: every located element that the page
// frames announce through their tags, in document order, with the page and
// point where it starts, and the tables the queries read (spans of
// locations, labels, locator keys, each page's numbering and supplement).
// Immutable once built except for its query cache, which locks itself, so
// the next layout pass may ask it from every pool thread at once.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "selvo/layout/paged_document.hpp"
#include "selvo/library/introspection/introspector.hpp"

namespace selvo::layout {

class PagedIntrospector final : public library::Introspector {
 public:
  using Content = library::Content;
  using ContentList = library::ContentList;
  using ElementOrError = library::ElementOrError;
  using Label = library::Label;
  using Location = library::Location;
  using Numbering = library::Numbering;
  using PagedPosition = library::PagedPosition;
  using Selector = library::Selector;
  using Str = library::Str;

  // Scans the pages' frames in order; a document without pages still has
  // one page in total.
  explicit PagedIntrospector(std::span<const Page> pages);

  ContentList query(const Selector& selector) const override;
  std::optional<Content> query_first(const Selector& selector) const override;
  ElementOrError query_unique(const Selector& selector) const override;
  ElementOrError query_label(Label label) const override;
  ContentList query_labelled() const override;
  std::uint64_t query_count_before(const Selector& selector, Location location) const override;
  // Kept in the query cache beside the list.
  utils::Hash128 query_hash(const Selector& selector) const override;
  std::uint64_t label_count(Label label) const override;
  std::optional<Location> locator(utils::Hash128 key, Location anchor) const override;
  // The total of pages, wherever the location lies.
  std::optional<std::uint64_t> page_count(Location location) const override;
  std::optional<std::uint64_t> page(Location location) const override;
  std::optional<PagedPosition> position(Location location) const override;
  std::optional<Numbering> page_numbering(Location location) const override;
  std::optional<Content> page_supplement(Location location) const override;
  std::optional<Str> link_anchor(Location) const override { return std::nullopt; }
  std::optional<Location> lookup_location(Location) const override { return std::nullopt; }
  std::optional<Str> document_path(Location) const override { return std::nullopt; }

  std::uint64_t total_pages() const { return total_pages_; }

  // A document index for locations that are not recorded.
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

  // (start, end): the element's document index, and one past the last
  // index inside it.
  struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
  };

 private:
  struct Scan;
  // A recorded element as its start tag holds it, which may be apart from
  // its location, with where it starts.
  struct Recorded {
    Content held;
    Location location;
    PagedPosition position;
  };

  // Records of a list found by their locations: indices into the list in
  // an open-addressed table at most half full, 4 bytes a slot. A long
  // listing records an element a line, and a hash map's node for each took
  // many times the room, in every pass's introspector.
  class LocationIndex final {
   public:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};

    void reserve(std::size_t count);
    // The index of the record at the location, kNone if none is indexed.
    std::uint32_t find(Location location, const std::vector<Recorded>& records) const;
    // Indexes the record, whose location no indexed record has.
    void insert(std::uint32_t index, const std::vector<Recorded>& records);
    std::size_t size() const { return used_; }
    void clear();

   private:
    std::size_t first_slot(Location location) const;

    std::vector<std::uint32_t> slots_;
    std::size_t used_ = 0;
  };

  // Per-element answers without the cache.
  ContentList evaluate(const Selector& selector) const;
  std::uint64_t index_of(Location location) const;
  Span span_of(Location location) const;
  const Recorded* element_at(Location location) const;
  // The element at the document index as queries hand it out, with its
  // location set.
  Content located(std::uint64_t index) const;

  std::vector<Recorded> ordered_;
  // The located copies of recorded elements held apart from their
  // location, by document index, made when a query first hands one out:
  // a long table's cells are recorded as the table resolved them, and few
  // of them are ever asked for.
  mutable std::mutex located_mutex_;
  mutable std::unordered_map<std::uint64_t, Content> located_;
  // The locator key of an end tag, in four words so that the entry packs
  // into 20 bytes, and what it ended: the element's document index, or with
  // `kUnrecorded` set the place of the location in `unrecorded_ends_` (an
  // end tag whose start was never met). Every end tag has one, and a key
  // beside a location took 32 bytes.
  struct KeyedEnd {
    static constexpr std::uint32_t kUnrecorded = std::uint32_t{1} << 31;

    std::uint32_t key[4];
    std::uint32_t at;

    static KeyedEnd of(utils::Hash128 key, std::uint32_t at);
    utils::Hash128 hash() const;
  };
  Location ended(const KeyedEnd& end) const;

  // Sorted by key (stably: a key's end tags in document order), looked up
  // by bisection.
  std::vector<KeyedEnd> keyed_ends_;
  std::vector<Location> unrecorded_ends_;
  // Each recorded element's document index, and beside `ordered_` one past
  // the last index inside it (the index finds at most 4 billion records).
  LocationIndex index_;
  std::vector<std::uint32_t> ends_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> label_indices_;
  std::vector<std::optional<Numbering>> numbering_per_page_;
  std::vector<Content> supplement_per_page_;
  std::uint64_t total_pages_ = 1;
  mutable library::QueryCache cache_;
};

}  // namespace selvo::layout
