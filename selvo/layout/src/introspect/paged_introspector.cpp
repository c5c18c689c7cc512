// Building the introspector from the finished pages (one scan of every
// frame, then the placement of what the scan found) and answering its
// queries.

#include "selvo/layout/paged_introspector.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/transform.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {

using library::ElementTag;
using library::FrameGroup;
using library::Point;
using library::Transform;

// ---- Construction -------------------------------------------------------------------------

struct PagedIntrospector::Scan {
  // A start tag's element (in `starts`) or an end tag's location (in
  // `ends`), by index: a document holds a start and an end per element, and
  // the lists below hold each in 8 bytes rather than the 72 of an element
  // with its position and location.
  struct Entry {
    std::uint32_t index = 0;
    bool end = false;
  };
  using Entries = std::vector<Entry>;

  std::vector<Recorded> starts;
  std::vector<Location> ends;
  std::vector<Entries> saved;
  Entries current;
  // The starts by location, so that an element is recorded once.
  LocationIndex seen;
  // Entries found inside groups whose parent is the location, one list per
  // group in scan order.
  std::unordered_map<utils::Hash128, std::vector<Entries>, utils::Hash128Bucket> pending;

  // What one page's frames hold for the introspector, in the order met:
  // found on the pool, a page apart from the others, as finding it (the
  // walk of every item, the tags' positions) is what takes long; what
  // depends on the pages before it (an element met before, the groups
  // whose parent is elsewhere) is left to `join`, in page order.
  struct PageFinds {
    enum class Kind : std::uint8_t { Start, End, Enter, Leave };
    struct Step {
      Kind kind = Kind::Start;
      std::uint32_t index = 0;  // into `starts`, `ends` or `parents`
    };
    std::vector<Step> steps;
    std::vector<Recorded> starts;
    std::vector<std::pair<utils::Hash128, Location>> ends;  // key and location
    std::vector<utils::Hash128> parents;                    // of the groups left

    void add(Kind kind, std::size_t index) { steps.push_back(Step{kind, index_of_next(index)}); }
  };

  // The queryable start and end tags in the frame and its groups: room
  // made for them before the scan, so that no list is copied as it grows.
  static void count(const library::Frame& frame, std::size_t& start_tags, std::size_t& end_tags) {
    for (const auto& [point, item] : frame.items()) {
      if (const FrameGroup* group = item.group()) {
        count(group->frame, start_tags, end_tags);
      } else if (const auto* tag = get_if<ElementTag>(&item.v)) {
        if (!tag->flags().queryable) continue;
        ++(tag->as_start() != nullptr ? start_tags : end_tags);
      }
    }
  }

  static std::uint32_t index_of_next(std::size_t size) {
    if (size >= std::numeric_limits<std::uint32_t>::max()) utils::fault("a document of 4 billion tags");
    return static_cast<std::uint32_t>(size);
  }

  // `skipped`: the index of an item that holds nothing queryable.
  static void find(PageFinds& out, const library::Frame& frame, const Transform& transform, std::uint64_t page,
                   std::optional<std::size_t> skipped = std::nullopt) {
    std::size_t at = 0;
    for (const auto& [point, item] : frame.items()) {
      if (skipped == at++) continue;
      if (const FrameGroup* group = item.group()) {
        const Transform inner = transform.pre_concat(Transform::translate(point.x, point.y))
                                    .pre_concat(group->transform());
        if (!group->parent()) {
          find(out, group->frame, inner, page);
          continue;
        }
        out.add(PageFinds::Kind::Enter, 0);
        find(out, group->frame, inner, page);
        out.add(PageFinds::Kind::Leave, out.parents.size());
        out.parents.push_back(group->parent()->location.bits());
      } else if (const auto* tag = get_if<ElementTag>(&item.v)) {
        if (!tag->flags().queryable) continue;
        if (const ElementTag::Start* start = tag->as_start()) {
          const std::optional<Location> location = start->location();
          if (!location) utils::fault("a start tag whose element has no location");
          out.add(PageFinds::Kind::Start, out.starts.size());
          out.starts.push_back(Recorded{start->held(), *location, PagedPosition{page, point.transform(transform)}});
        } else {
          const ElementTag::End& end = *tag->as_end();
          out.add(PageFinds::Kind::End, out.ends.size());
          out.ends.emplace_back(end.key(), end.location);
        }
      }
    }
  }

  // Records an element met for the first time, with its index; none when
  // it was met before (on an earlier page or earlier on this one).
  std::optional<std::uint32_t> record_start(Recorded& recorded) {
    if (seen.find(recorded.location, starts) != LocationIndex::kNone) return std::nullopt;
    const std::uint32_t index = index_of_next(starts.size());
    starts.push_back(std::move(recorded));
    seen.insert(index, starts);
    return index;
  }

  // A page's finds taken in as `join` and `place_in_order` would take
  // them, for a document without groups whose entries go elsewhere (most
  // have none): each start is placed as it is met and each end's element
  // looked up at once, so that neither a list of every tag's entry nor one
  // of every end's location is made (32 bytes an element, at the largest
  // moment of a long document's pass). An end met before its element's
  // start keeps its location in `ends`, to be looked up once every start
  // is placed. False at the first group whose parent is elsewhere: the
  // scan is then made again the general way.
  bool join_in_order(PagedIntrospector& out, PageFinds& page) {
    for (const PageFinds::Step step : page.steps) {
      switch (step.kind) {
        case PageFinds::Kind::Start: {
          const std::optional<std::uint32_t> index = record_start(page.starts[step.index]);
          if (!index) break;
          if (std::optional<Label> label = starts.back().held.label()) {
            out.label_indices_[label->name().raw()].push_back(*index);
          }
          out.ends_.push_back(*index + 1);
          break;
        }
        case PageFinds::Kind::End: {
          const auto& [key, location] = page.ends[step.index];
          std::uint32_t at = seen.find(location, starts);
          if (at != LocationIndex::kNone) {
            out.ends_[at] = index_of_next(starts.size());
          } else {
            at = KeyedEnd::kUnrecorded | index_of_next(ends.size());
            ends.push_back(location);
          }
          out.keyed_ends_.push_back(KeyedEnd::of(key, at));
          break;
        }
        case PageFinds::Kind::Enter:
        case PageFinds::Kind::Leave:
          return false;
      }
    }
    page = PageFinds();
    return true;
  }

  // A page's finds taken in, after those of the pages before it: an
  // element is recorded where it was first met.
  void join(PagedIntrospector& out, PageFinds& page) {
    for (const PageFinds::Step step : page.steps) {
      switch (step.kind) {
        case PageFinds::Kind::Start: {
          if (const std::optional<std::uint32_t> index = record_start(page.starts[step.index])) {
            current.push_back(Entry{*index, false});
          }
          break;
        }
        case PageFinds::Kind::End: {
          const auto& [key, location] = page.ends[step.index];
          const std::uint32_t index = index_of_next(ends.size());
          // Which element it ended is known once every start is placed.
          out.keyed_ends_.push_back(KeyedEnd::of(key, index));
          current.push_back(Entry{index, true});
          ends.push_back(location);
          break;
        }
        case PageFinds::Kind::Enter:
          saved.push_back(std::move(current));
          current = {};
          break;
        case PageFinds::Kind::Leave: {
          if (saved.empty()) utils::fault("insertion to have been started");
          Entries collected = std::exchange(current, std::move(saved.back()));
          saved.pop_back();
          pending[page.parents[step.index]].push_back(std::move(collected));
          break;
        }
      }
    }
    page = PageFinds();
  }

  // Without groups whose entries go elsewhere, the starts are placed in the
  // order the scan found them: their list becomes the ordered one as it is,
  // rather than a second list of every element beside it while placing.
  void place_in_order(PagedIntrospector& out, const Entries& entries) {
    out.ordered_ = std::move(starts);
    std::uint64_t placed = 0;
    for (const Entry entry : entries) {
      if (entry.end) {
        if (const std::uint32_t at = out.index_.find(ends[entry.index], out.ordered_); at != LocationIndex::kNone) {
          out.ends_[at] = static_cast<std::uint32_t>(placed);
        }
        continue;
      }
      if (entry.index != placed) utils::fault("a start tag placed out of the order it was found in");
      const Recorded& recorded = out.ordered_[placed];
      out.index_.insert(static_cast<std::uint32_t>(placed), out.ordered_);
      out.ends_.push_back(static_cast<std::uint32_t>(placed + 1));
      if (std::optional<Label> label = recorded.held.label()) {
        out.label_indices_[label->name().raw()].push_back(placed);
      }
      ++placed;
    }
  }

  void place(PagedIntrospector& out, Entry entry) {
    if (entry.end) {
      if (const std::uint32_t at = out.index_.find(ends[entry.index], out.ordered_); at != LocationIndex::kNone) {
        out.ends_[at] = static_cast<std::uint32_t>(out.ordered_.size());
      }
      return;
    }
    Recorded& recorded = starts[entry.index];
    const Location location = recorded.location;
    const std::uint64_t index = out.ordered_.size();
    if (std::optional<Label> label = recorded.held.label()) {
      out.label_indices_[label->name().raw()].push_back(index);
    }
    out.ordered_.push_back(std::move(recorded));
    out.index_.insert(static_cast<std::uint32_t>(index), out.ordered_);
    out.ends_.push_back(static_cast<std::uint32_t>(index + 1));
    if (auto inserted = pending.find(location.bits()); inserted != pending.end()) {
      std::vector<Entries> lists = std::move(inserted->second);
      pending.erase(inserted);
      for (Entries& list : lists) {
        for (Entry child : list) place(out, child);
      }
    }
  }
};

PagedIntrospector::PagedIntrospector(std::span<const Page> pages) {
  auto timing = utils::TimingScope::create("introspect pages");
  Scan scan;
  std::size_t start_tags = 0;
  std::size_t end_tags = 0;
  if (std::all_of(pages.begin(), pages.end(), [](const Page& page) { return page.queryable.has_value(); })) {
    for (const Page& page : pages) {
      start_tags += page.queryable->starts;
      end_tags += page.queryable->ends;
    }
  } else {
    // Counted on the pool, a page apart from the others.
    std::vector<std::pair<std::size_t, std::size_t>> counts(pages.size());
    tbb::parallel_for(std::size_t{0}, pages.size(),
                      [&](std::size_t i) { Scan::count(pages[i].frame, counts[i].first, counts[i].second); });
    for (const auto& [starts, ends] : counts) {
      start_tags += starts;
      end_tags += ends;
    }
  }
  numbering_per_page_.reserve(pages.size());
  supplement_per_page_.reserve(pages.size());
  for (const Page& page : pages) {
    numbering_per_page_.push_back(page.numbering);
    supplement_per_page_.push_back(page.supplement);
  }
  // The pages are found a batch at a time, the next batch on the pool
  // while this thread joins the one before: the finds waiting to be joined
  // stay a few pages' worth rather than a copy of every element.
  constexpr std::size_t kBatch = 32;
  const auto find_batch = [&](std::size_t first, std::vector<Scan::PageFinds>& into) {
    into.resize(std::min(kBatch, pages.size() - first));
    tbb::parallel_for(std::size_t{0}, into.size(), [&](std::size_t i) {
      const Page& page = pages[first + i];
      Scan::find(into[i], page.frame, Transform::identity(), first + i + 1, page.tagless_group);
    });
  };
  // Every page's finds joined in page order; false when the joining in
  // order met a group whose parent is elsewhere.
  const auto scan_pages = [&](bool in_order) {
    scan.starts.reserve(start_tags);
    scan.seen.reserve(start_tags);
    keyed_ends_.reserve(end_tags);
    if (in_order) {
      ends_.reserve(start_tags);
    } else {
      scan.ends.reserve(end_tags);
      scan.current.reserve(start_tags + end_tags);
    }
    std::vector<Scan::PageFinds> ready;
    std::vector<Scan::PageFinds> next;
    if (!pages.empty()) find_batch(0, ready);
    bool joined = true;
    for (std::size_t first = 0; joined && first < pages.size(); first += kBatch) {
      const std::size_t after = first + kBatch;
      tbb::task_group ahead;
      if (after < pages.size()) ahead.run([&, after] { find_batch(after, next); });
      try {
        for (Scan::PageFinds& page : ready) {
          if (!in_order) {
            scan.join(*this, page);
          } else if (!scan.join_in_order(*this, page)) {
            joined = false;
            break;
          }
        }
      } catch (...) {
        ahead.cancel();
        ahead.wait();
        throw;
      }
      ahead.wait();
      std::swap(ready, next);
    }
    return joined;
  };
  const bool in_order = scan_pages(true);
  if (!in_order) {
    scan = Scan();
    keyed_ends_ = {};
    ends_ = {};
    label_indices_ = {};
    scan_pages(false);
  }
  // By key, each key's locations in the order of their end tags.
  std::stable_sort(keyed_ends_.begin(), keyed_ends_.end(),
                   [](const KeyedEnd& a, const KeyedEnd& b) { return a.hash() < b.hash(); });
  if (in_order) {
    // Placed as they were joined: the index of the starts as found is the
    // index of the ordered list.
    ordered_ = std::move(scan.starts);
    index_ = std::move(scan.seen);
    if (ordered_.size() >= KeyedEnd::kUnrecorded || scan.ends.size() >= KeyedEnd::kUnrecorded) {
      utils::fault("a document of 2 billion tags");
    }
    for (KeyedEnd& end : keyed_ends_) {
      if ((end.at & KeyedEnd::kUnrecorded) == 0) continue;
      const Location location = scan.ends[end.at & ~KeyedEnd::kUnrecorded];
      if (const std::uint32_t at = index_.find(location, ordered_); at != LocationIndex::kNone) {
        end.at = at;
        continue;
      }
      end.at = KeyedEnd::kUnrecorded | static_cast<std::uint32_t>(unrecorded_ends_.size());
      unrecorded_ends_.push_back(location);
    }
    total_pages_ = std::max<std::uint64_t>(pages.size(), 1);
    return;
  }
  const std::size_t found = scan.seen.size();
  scan.seen.clear();
  index_.reserve(found);
  ends_.reserve(found);
  Scan::Entries root = std::move(scan.current);
  if (scan.pending.empty()) {
    scan.place_in_order(*this, root);
  } else {
    ordered_.reserve(found);
    for (Scan::Entry entry : root) scan.place(*this, entry);
  }
  // What each end tag ended, from its location now that every start is
  // placed, on the pool; the few ended elements never recorded keep their
  // location apart.
  if (ordered_.size() >= KeyedEnd::kUnrecorded || scan.ends.size() >= KeyedEnd::kUnrecorded) {
    utils::fault("a document of 2 billion tags");
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, keyed_ends_.size(), 4096),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        KeyedEnd& end = keyed_ends_[i];
                        const std::uint32_t at = index_.find(scan.ends[end.at], ordered_);
                        end.at = at != LocationIndex::kNone ? at : KeyedEnd::kUnrecorded | end.at;
                      }
                    });
  for (KeyedEnd& end : keyed_ends_) {
    if ((end.at & KeyedEnd::kUnrecorded) == 0) continue;
    const Location location = scan.ends[end.at & ~KeyedEnd::kUnrecorded];
    end.at = KeyedEnd::kUnrecorded | static_cast<std::uint32_t>(unrecorded_ends_.size());
    unrecorded_ends_.push_back(location);
  }
  total_pages_ = std::max<std::uint64_t>(pages.size(), 1);
}

// ---- Look-ups -------------------------------------------------------------------------------

std::uint64_t PagedIntrospector::index_of(Location location) const {
  const std::uint32_t at = index_.find(location, ordered_);
  return at == LocationIndex::kNone ? kUnknown : at;
}

PagedIntrospector::Span PagedIntrospector::span_of(Location location) const {
  const std::uint32_t at = index_.find(location, ordered_);
  return at == LocationIndex::kNone ? Span{kUnknown, kUnknown} : Span{at, ends_[at]};
}

PagedIntrospector::KeyedEnd PagedIntrospector::KeyedEnd::of(utils::Hash128 key, std::uint32_t at) {
  static_assert(sizeof(KeyedEnd) == 20);
  KeyedEnd end{};
  for (std::uint32_t& word : end.key) {
    word = static_cast<std::uint32_t>(key);
    key >>= 32;
  }
  end.at = at;
  return end;
}

utils::Hash128 PagedIntrospector::KeyedEnd::hash() const {
  utils::Hash128 out = 0;
  for (std::size_t i = 4; i-- > 0;) out = (out << 32) | key[i];
  return out;
}

library::Location PagedIntrospector::ended(const KeyedEnd& end) const {
  if ((end.at & KeyedEnd::kUnrecorded) != 0) return unrecorded_ends_[end.at & ~KeyedEnd::kUnrecorded];
  return ordered_[end.at].location;
}

// ---- The index by location --------------------------------------------------------------------

void PagedIntrospector::LocationIndex::reserve(std::size_t count) {
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  if (size <= slots_.size()) return;
  if (used_ != 0) utils::fault("a location index grown after its first record");
  slots_.assign(size, kNone);
}

std::size_t PagedIntrospector::LocationIndex::first_slot(Location location) const {
  const utils::Hash128 bits = location.bits();
  return (static_cast<std::size_t>(bits) ^ static_cast<std::size_t>(bits >> 64)) & (slots_.size() - 1);
}

std::uint32_t PagedIntrospector::LocationIndex::find(Location location, const std::vector<Recorded>& records) const {
  if (slots_.empty()) return kNone;
  for (std::size_t slot = first_slot(location);; slot = (slot + 1) & (slots_.size() - 1)) {
    const std::uint32_t index = slots_[slot];
    if (index == kNone || records[index].location == location) return index;
  }
}

void PagedIntrospector::LocationIndex::insert(std::uint32_t index, const std::vector<Recorded>& records) {
  // Made for every start tag the scan counted: more records than that are
  // an internal fault, so that the table stays at most half full.
  if (2 * (used_ + 1) > slots_.size()) utils::fault("more records than a location index was made for");
  std::size_t slot = first_slot(records[index].location);
  while (slots_[slot] != kNone) slot = (slot + 1) & (slots_.size() - 1);
  slots_[slot] = index;
  ++used_;
}

void PagedIntrospector::LocationIndex::clear() {
  std::vector<std::uint32_t>().swap(slots_);
  used_ = 0;
}

const PagedIntrospector::Recorded* PagedIntrospector::element_at(Location location) const {
  const std::uint64_t index = index_of(location);
  return index == kUnknown ? nullptr : &ordered_[index];
}

library::Content PagedIntrospector::located(std::uint64_t index) const {
  const Recorded& recorded = ordered_[index];
  if (recorded.held.location() == recorded.location) return recorded.held;
  const std::lock_guard lock(located_mutex_);
  auto [found, inserted] = located_.try_emplace(index, recorded.held);
  if (inserted) found->second = std::move(found->second).located(recorded.location);
  return found->second;
}

namespace {

// Where the target index is in a list of located elements in document
// order, by the bisection every reader of sorted results uses.
struct Found {
  bool found;
  std::size_t at;
};

template <class IndexOf>
Found search_sorted(const library::ContentList& list, std::uint64_t target, IndexOf&& index_of) {
  std::size_t size = list.size();
  if (size == 0) return {false, 0};
  std::size_t base = 0;
  while (size > 1) {
    const std::size_t half = size / 2;
    if (index_of(list[base + half]) <= target) base += half;
    size -= half;
  }
  const std::uint64_t at = index_of(list[base]);
  if (at == target) return {true, base};
  return {false, at < target ? base + 1 : base};
}

library::ContentList slice(const library::ContentList& list, std::size_t from, std::size_t to) {
  if (from == 0 && to >= list.size()) return list;
  return library::ContentList(std::vector<library::Content>(
      list.begin() + static_cast<std::ptrdiff_t>(from), list.begin() + static_cast<std::ptrdiff_t>(to)));
}

}  // namespace

// ---- Queries --------------------------------------------------------------------------------

library::ContentList PagedIntrospector::evaluate(const Selector& selector) const {
  auto start_of = [&](const Content& element) { return index_of(*element.location()); };
  const Selector::Variant& variant = selector.variant();
  if (const auto* location = std::get_if<Location>(&variant)) {
    const std::uint64_t index = index_of(*location);
    return index != kUnknown ? ContentList{located(index)} : ContentList();
  }
  if (const auto* label = std::get_if<Label>(&variant)) {
    auto found = label_indices_.find(label->name().raw());
    if (found == label_indices_.end()) return {};
    std::vector<Content> out;
    for (std::uint64_t index : found->second) out.push_back(located(index));
    return ContentList(std::move(out));
  }
  if (std::holds_alternative<Selector::Text>(variant) || std::holds_alternative<Selector::Can>(variant)) {
    return {};
  }
  if (const auto* any = std::get_if<Selector::Or>(&variant)) {
    std::set<std::uint64_t> indices;
    for (const Selector& child : any->children) {
      for (const Content& element : query(child)) indices.insert(start_of(element));
    }
    std::vector<Content> out;
    out.reserve(indices.size());
    for (std::uint64_t index : indices) out.push_back(located(index));
    return ContentList(std::move(out));
  }
  if (const auto* all = std::get_if<Selector::And>(&variant)) {
    if (all->children.empty()) return {};
    std::vector<ContentList> results;
    for (const Selector& child : all->children) results.push_back(query(child));
    std::size_t shortest = 0;
    for (std::size_t i = 1; i < results.size(); ++i) {
      if (results[i].size() < results[shortest].size()) shortest = i;
    }
    std::vector<Content> out;
    for (const Content& element : results[shortest]) {
      const std::uint64_t index = start_of(element);
      bool everywhere = true;
      for (std::size_t i = 0; i < results.size() && everywhere; ++i) {
        everywhere = i == shortest || search_sorted(results[i], index, start_of).found;
      }
      if (everywhere) out.push_back(element);
    }
    return ContentList(std::move(out));
  }
  if (const auto* before = std::get_if<Selector::Before>(&variant)) {
    ContentList list = query(before->selector);
    const std::optional<Content> end = query_first(before->end);
    if (!end) return list;
    const Found found = search_sorted(list, start_of(*end), start_of);
    return slice(list, 0, found.at + (found.found && before->inclusive ? 1 : 0));
  }
  if (const auto* after = std::get_if<Selector::After>(&variant)) {
    ContentList list = query(after->selector);
    const std::optional<Content> start = query_first(after->start);
    if (!start) return list;
    const Found found = search_sorted(list, start_of(*start), start_of);
    return slice(list, found.at + (found.found && !after->inclusive ? 1 : 0), list.size());
  }
  if (const auto* within = std::get_if<Selector::Within>(&variant)) {
    const ContentList inner = query(within->selector);
    const ContentList ancestors = query(within->ancestor);
    auto end_of = [&](const Content& element) { return span_of(*element.location()).end; };
    std::vector<Content> out;
    std::size_t cursor = 0;
    for (const Content& ancestor : ancestors) {
      const Span span = span_of(*ancestor.location());
      const Found low = search_sorted(inner, span.start, start_of);
      const Found high = search_sorted(inner, span.end, end_of);
      const std::size_t lo = low.at + (low.found ? 1 : 0);
      const std::size_t hi = high.at + (high.found ? 1 : 0);
      if (hi < lo) continue;
      for (std::size_t i = std::max(cursor, lo); i < std::max(cursor, hi); ++i) out.push_back(inner[i]);
      cursor = std::max(cursor, hi);
    }
    return ContentList(std::move(out));
  }
  // The held elements carry the fields and labels that selectors of this
  // kind read; location selectors were answered above.
  std::vector<Content> out;
  for (std::uint64_t index = 0; index < ordered_.size(); ++index) {
    if (selector.matches(ordered_[index].held)) out.push_back(located(index));
  }
  return ContentList(std::move(out));
}

library::ContentList PagedIntrospector::query(const Selector& selector) const {
  const utils::Hash128 key = utils::hash128(selector);
  if (std::optional<ContentList> cached = cache_.get(key)) return *cached;
  ContentList list = evaluate(selector);
  cache_.insert(key, list);
  return list;
}

utils::Hash128 PagedIntrospector::query_hash(const Selector& selector) const {
  const utils::Hash128 key = utils::hash128(selector);
  if (std::optional<utils::Hash128> cached = cache_.get_hash(key)) return *cached;
  const utils::Hash128 hash = library::IntrospectorAnswerHash{}(query(selector));
  cache_.insert_hash(key, hash);
  return hash;
}

std::optional<library::Content> PagedIntrospector::query_first(const Selector& selector) const {
  if (std::optional<Location> location = selector.as_location()) {
    const std::uint64_t index = index_of(*location);
    if (index == kUnknown) return std::nullopt;
    return located(index);
  }
  if (std::optional<Label> label = selector.as_label()) {
    auto found = label_indices_.find(label->name().raw());
    if (found == label_indices_.end() || found->second.empty()) return std::nullopt;
    return located(found->second.front());
  }
  ContentList list = query(selector);
  if (list.empty()) return std::nullopt;
  return list.front();
}

library::ElementOrError PagedIntrospector::query_unique(const Selector& selector) const {
  if (std::optional<Location> location = selector.as_location()) {
    const std::uint64_t index = index_of(*location);
    if (index == kUnknown) return utils::unexpected(Str(library::kNotInDocument));
    return located(index);
  }
  if (std::optional<Label> label = selector.as_label()) return query_label(*label);
  ContentList list = query(selector);
  if (list.empty()) return utils::unexpected(Str(library::kNoMatch));
  if (list.size() > 1) return utils::unexpected(Str(library::kManyMatches));
  return list.front();
}

library::ElementOrError PagedIntrospector::query_label(Label label) const {
  auto found = label_indices_.find(label.name().raw());
  if (found == label_indices_.end() || found->second.empty()) {
    return utils::unexpected(library::label_missing(label));
  }
  if (found->second.size() > 1) return utils::unexpected(library::label_repeated(label));
  return located(found->second.front());
}

library::ContentList PagedIntrospector::query_labelled() const {
  std::vector<Content> out;
  for (std::uint64_t index = 0; index < ordered_.size(); ++index) {
    if (ordered_[index].held.label()) out.push_back(located(index));
  }
  return ContentList(std::move(out));
}

std::uint64_t PagedIntrospector::query_count_before(const Selector& selector,
                                                    Location location) const {
  const ContentList list = query(selector);
  const std::uint64_t index = index_of(location);
  if (index == kUnknown) return list.size();
  const Found found = search_sorted(list, index, [&](const Content& element) {
    return index_of(*element.location());
  });
  return found.at + (found.found ? 1 : 0);
}

std::uint64_t PagedIntrospector::label_count(Label label) const {
  auto found = label_indices_.find(label.name().raw());
  return found == label_indices_.end() ? 0 : found->second.size();
}

std::optional<library::Location> PagedIntrospector::locator(utils::Hash128 key,
                                                            Location anchor) const {
  const std::uint64_t at = index_of(anchor);
  const auto first = std::lower_bound(keyed_ends_.begin(), keyed_ends_.end(), key,
                                      [](const KeyedEnd& end, utils::Hash128 k) { return end.hash() < k; });
  const auto last = std::upper_bound(first, keyed_ends_.end(), key,
                                     [](utils::Hash128 k, const KeyedEnd& end) { return k < end.hash(); });
  // Wrapping distance: the first candidate at or after the anchor, else the
  // earliest one; an element never recorded is at no index.
  std::optional<Location> best;
  std::uint64_t best_distance = 0;
  for (auto candidate_at = first; candidate_at != last; ++candidate_at) {
    const bool recorded = (candidate_at->at & KeyedEnd::kUnrecorded) == 0;
    const std::uint64_t distance = (recorded ? candidate_at->at : kUnknown) - at;
    if (!best || distance < best_distance) {
      best = ended(*candidate_at);
      best_distance = distance;
    }
  }
  return best;
}

std::optional<std::uint64_t> PagedIntrospector::page_count(Location) const { return total_pages_; }

std::optional<std::uint64_t> PagedIntrospector::page(Location location) const {
  const auto* element = element_at(location);
  if (element == nullptr) return std::nullopt;
  return element->position.page;
}

std::optional<library::PagedPosition> PagedIntrospector::position(Location location) const {
  const auto* element = element_at(location);
  if (element == nullptr) return std::nullopt;
  return element->position;
}

std::optional<library::Numbering> PagedIntrospector::page_numbering(Location location) const {
  const auto* element = element_at(location);
  if (element == nullptr || element->position.page - 1 >= numbering_per_page_.size()) return std::nullopt;
  return numbering_per_page_[element->position.page - 1];
}

std::optional<library::Content> PagedIntrospector::page_supplement(Location location) const {
  const auto* element = element_at(location);
  if (element == nullptr || element->position.page - 1 >= supplement_per_page_.size()) return std::nullopt;
  return supplement_per_page_[element->position.page - 1];
}

}  // namespace selvo::layout
