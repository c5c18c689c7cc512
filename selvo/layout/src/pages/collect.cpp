// Cutting the realized document into page items: runs of pages, groups of
// tags between page breaks, and blank pages asked for by a parity.

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "pages/pages.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::pages {

using library::introspection::TagElem;
using library::layout::PagebreakElem;

namespace {

bool is_tag(const Pair& pair) { return pair.content->is<TagElem>(); }
bool is_break(const Pair& pair) { return pair.content->is<PagebreakElem>(); }

const ElementTag& tag_of(const Pair& pair) { return library::fields_of<TagElem>(*pair.content).tag; }

// The location a tag belongs to: its element's for a start tag.
library::Location tag_location(const ElementTag& tag) {
  if (const ElementTag::End* end = tag.as_end()) return end->location;
  std::optional<library::Location> location = tag.as_start()->location();
  if (!location) utils::fault("a start tag whose element has no location");
  return *location;
}

struct BreakSettings {
  bool weak = false;
  std::optional<Parity> to;
  bool boundary = false;
};

BreakSettings break_settings(const Pair& pair) {
  const auto& elem = library::fields_of<PagebreakElem>(*pair.content);
  BreakSettings settings;
  settings.weak = library::own_or_styles<PagebreakElem>(elem.weak, pair.styles, PagebreakElem::kWeak, false);
  settings.to = library::own_or_styles<PagebreakElem>(elem.to, pair.styles, PagebreakElem::kTo, std::optional<Parity>());
  settings.boundary = elem.boundary.value_or(false);
  return settings;
}

}  // namespace

std::size_t migrate_unterminated_tags(std::span<Pair> children, std::size_t mid) {
  std::size_t start = mid;
  while (start > 0 && is_tag(children[start - 1])) --start;
  std::size_t stop = mid;
  while (stop < children.size() && is_break(children[stop])) ++stop;
  // Without a page break behind them the tags have nowhere to move; the
  // group keeps them, else the document's last tags would be cut off
  // forever.
  if (stop == mid) return mid;

  // Tags whose element ends within the group stay before the breaks.
  std::unordered_set<utils::Hash128, utils::Hash128Bucket> terminated;
  for (std::size_t i = start; i < mid; ++i) {
    if (const ElementTag::End* end = tag_of(children[i]).as_end()) {
      terminated.insert(end->location.bits());
    }
  }
  auto key = [&](const Pair& pair) {
    if (!is_tag(pair)) return 0;
    return terminated.contains(tag_location(tag_of(pair)).bits()) ? -1 : 1;
  };
  std::stable_sort(children.begin() + static_cast<std::ptrdiff_t>(start),
                   children.begin() + static_cast<std::ptrdiff_t>(stop),
                   [&](const Pair& a, const Pair& b) { return key(a) < key(b); });
  std::size_t end = start;
  while (end < stop && key(children[end]) == -1) ++end;
  return end;
}

std::vector<collect::Item> collect_page_items(std::span<Pair> children, SplitLocator& locator,
                                              const StyleChain& outer) {
  std::vector<collect::Item> items;
  bool pending = true;
  StyleChain initial = outer;
  while (!children.empty()) {
    const Pair& first = children.front();
    if (is_break(first)) {
      const BreakSettings settings = break_settings(first);
      const bool strong = !settings.weak;
      if (strong && pending) {
        items.emplace_back(collect::PageRun{{}, initial, locator.next_keyed(first.content->span())});
      }
      if (settings.to) {
        items.emplace_back(
            collect::ParityPage{*settings.to, first.styles, locator.next_keyed(first.content->span())});
      }
      if (!settings.boundary) initial = first.styles;
      pending = pending || strong;
      children = children.subspan(1);
      continue;
    }

    const auto breaks = std::find_if(children.begin(), children.end(), is_break);
    const auto mid = static_cast<std::size_t>(breaks - children.begin());
    const std::size_t end = migrate_unterminated_tags(children, mid);
    if (end == 0) continue;
    const std::span<const Pair> group = children.first(end);
    children = children.subspan(end);

    if (std::all_of(group.begin(), group.end(), is_tag)) {
      // A document whose only remainder is tags still gets a page to hold
      // them.
      const bool last = std::all_of(children.begin(), children.end(), [](const Pair& pair) {
        return is_break(pair) && break_settings(pair).boundary;
      });
      if (!(pending && last)) {
        items.emplace_back(collect::TagGroup{group});
        continue;
      }
    }
    items.emplace_back(collect::PageRun{group, initial, locator.next_keyed(group.front().content->span())});
    pending = false;
  }
  if (pending) items.emplace_back(collect::PageRun{{}, initial, locator.next_keyed(std::tuple<>())});
  return items;
}

}  // namespace selvo::layout::pages
