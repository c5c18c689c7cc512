#pragma once
// Everything library code may ask about the document that the previous
// layout pass produced. The paged introspector of the layout engine answers
// from the pages; the empty introspector describes a document not laid out
// yet. Questions asked through a tracked introspector are recorded with the
// hash of their answer, so that a memoised result, or a whole layout pass,
// can later be checked against another introspector.

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library {

// Matching elements in document order, shared between answers.
using ContentList = utils::SharedVec<Content>;
// An element, or the text of why there is no single one.
using ElementOrError = utils::Expected<Content, Str>;

// Where on its page something lies.
struct PagedPosition {
  std::uint64_t page = 1;  // 1-based
  Point point;

  friend bool operator==(const PagedPosition&, const PagedPosition&) = default;
  friend void hash_into(utils::StableHasher& hasher, const PagedPosition& position) {
    utils::hash_fields(hasher, position.page, position.point);
  }
};

// Implementations are read-only once built (apart from caches that
// synchronise themselves) and are asked from several threads at once.
class Introspector {
 public:
  // The operations by their slot: the index of their recorded calls.
  enum class Op : std::uint64_t {
    Query,
    QueryFirst,
    QueryUnique,
    QueryLabel,
    QueryLabelled,
    QueryCountBefore,
    LabelCount,
    Locator,
    PageCount,
    Page,
    Position,
    PageNumbering,
    PageSupplement,
    LinkAnchor,
    LookupLocation,
    DocumentPath,
  };

  virtual ~Introspector() = default;

  // Every element matching the selector, in document order.
  virtual ContentList query(const Selector& selector) const = 0;
  // The first of them; a location selector answers the element there.
  virtual std::optional<Content> query_first(const Selector& selector) const = 0;
  // The single matching element, or "selector does not match any element",
  // "selector matches multiple elements", for a location not in the
  // document "element does not exist in the document"; a label selector is
  // answered by query_label.
  virtual ElementOrError query_unique(const Selector& selector) const = 0;
  // The single element carrying the label, or the texts of label_missing
  // and label_repeated.
  virtual ElementOrError query_label(Label label) const = 0;
  // Every labelled element, in document order.
  virtual ContentList query_labelled() const = 0;
  // How many matching elements lie up to and including the element at the
  // location; all of them for a location not in the document.
  virtual std::uint64_t query_count_before(const Selector& selector, Location location) const = 0;
  virtual std::uint64_t label_count(Label label) const = 0;
  // The location of the real element made with this locator key that lies
  // closest to the anchor in document order.
  virtual std::optional<Location> locator(utils::Hash128 key, Location anchor) const = 0;
  // The number of pages of the document that holds the location.
  virtual std::optional<std::uint64_t> page_count(Location location) const = 0;
  // The page on which the located element starts.
  virtual std::optional<std::uint64_t> page(Location location) const = 0;
  // Where the located element starts (absent also for non-paged output).
  virtual std::optional<PagedPosition> position(Location location) const = 0;
  // The page numbering in force on the element's page.
  virtual std::optional<Numbering> page_numbering(Location location) const = 0;
  virtual std::optional<Content> page_supplement(Location location) const = 0;
  virtual std::optional<Str> link_anchor(Location location) const = 0;
  // The location of the bundle document that holds the location.
  virtual std::optional<Location> lookup_location(Location location) const = 0;
  virtual std::optional<Str> document_path(Location location) const = 0;

  // The answer hash of `query` for the selector (IntrospectorAnswerHash of
  // its list). A tracked query records this rather than hashing its list:
  // an introspector that keeps its query results keeps their hashes too, so
  // that a list of every heading is hashed once per introspector instead of
  // once per heading that asks for its number.
  virtual utils::Hash128 query_hash(const Selector& selector) const;
};

// The error texts of the unique queries, which callers show unchanged.
inline constexpr std::string_view kNoMatch = "selector does not match any element";
inline constexpr std::string_view kManyMatches = "selector matches multiple elements";
inline constexpr std::string_view kNotInDocument = "element does not exist in the document";
Str label_missing(Label label);
Str label_repeated(Label label);

// A document that has not been laid out: nothing matches, nothing is placed.
class EmptyIntrospector final : public Introspector {
 public:
  ContentList query(const Selector&) const override { return {}; }
  std::optional<Content> query_first(const Selector&) const override { return std::nullopt; }
  ElementOrError query_unique(const Selector&) const override;
  ElementOrError query_label(Label label) const override;
  ContentList query_labelled() const override { return {}; }
  std::uint64_t query_count_before(const Selector&, Location) const override { return 0; }
  std::uint64_t label_count(Label) const override { return 0; }
  std::optional<Location> locator(utils::Hash128, Location) const override { return std::nullopt; }
  std::optional<std::uint64_t> page_count(Location) const override { return std::nullopt; }
  std::optional<std::uint64_t> page(Location) const override { return std::nullopt; }
  std::optional<PagedPosition> position(Location) const override { return std::nullopt; }
  std::optional<Numbering> page_numbering(Location) const override { return std::nullopt; }
  std::optional<Content> page_supplement(Location) const override { return std::nullopt; }
  std::optional<Str> link_anchor(Location) const override { return std::nullopt; }
  std::optional<Location> lookup_location(Location) const override { return std::nullopt; }
  std::optional<Str> document_path(Location) const override { return std::nullopt; }

  // The one shared instance.
  static const EmptyIntrospector& get();
};

// Whole query results of one introspector by the selector's hash; selectors
// with equal hashes are the same query. The lock is held only for the map
// access, never while a query is evaluated.
class QueryCache final {
 public:
  std::optional<ContentList> get(utils::Hash128 key) const;
  // Stores the list, replacing any list stored under the key.
  void insert(utils::Hash128 key, ContentList list);
  // The answer hash of the list stored under the key, once one was kept.
  std::optional<utils::Hash128> get_hash(utils::Hash128 key) const;
  // Keeps the answer hash of the list stored under the key (none: nothing).
  void insert_hash(utils::Hash128 key, utils::Hash128 hash);

 private:
  struct Held {
    ContentList list;
    std::optional<utils::Hash128> hash;
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<utils::Hash128, Held, utils::Hash128Bucket> lists_;
};

// The answer hashes of tracked calls: a list as its length and each
// element's content hash, an element-or-error as its side and the element
// or the text, optionals as presence and value, counts as words.
struct IntrospectorAnswerHash {
  utils::Hash128 operator()(const ContentList& list) const;
  utils::Hash128 operator()(const ElementOrError& answer) const;
  utils::Hash128 operator()(const std::optional<Content>& answer) const;
  template <class T>
  utils::Hash128 operator()(const T& answer) const {
    return utils::hash128(answer);
  }
};

}  // namespace selvo::library

// ---- Tracked calls -----------------------------------------------------------

// The operations asked through a tracked introspector: without a constraint
// they just ask; with one they record the call (its slot and arguments) with
// the hash of the answer. Whoever holds a tracked introspector asks through
// these.
namespace selvo::library::tracked {

using View = utils::Tracked<Introspector>;

ContentList query(const View& introspector, const Selector& selector);
std::optional<Content> query_first(const View& introspector, const Selector& selector);
ElementOrError query_unique(const View& introspector, const Selector& selector);
ElementOrError query_label(const View& introspector, Label label);
ContentList query_labelled(const View& introspector);
std::uint64_t query_count_before(const View& introspector, const Selector& selector,
                                 Location location);
std::uint64_t label_count(const View& introspector, Label label);
std::optional<Location> locator(const View& introspector, utils::Hash128 key, Location anchor);
std::optional<std::uint64_t> page_count(const View& introspector, Location location);
std::optional<std::uint64_t> page(const View& introspector, Location location);
std::optional<PagedPosition> position(const View& introspector, Location location);
std::optional<Numbering> page_numbering(const View& introspector, Location location);
std::optional<Content> page_supplement(const View& introspector, Location location);
std::optional<Str> link_anchor(const View& introspector, Location location);
std::optional<Location> lookup_location(const View& introspector, Location location);
std::optional<Str> document_path(const View& introspector, Location location);

}  // namespace selvo::library::tracked
