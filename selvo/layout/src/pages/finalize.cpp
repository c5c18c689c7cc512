// Finishing a page: inside and outside settled for its physical place, the
// page frame assembled, and its number taken from the page counter.

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "pages/pages.hpp"
#include "selvo/library/elements/introspection/counter_update_elem.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::pages {

namespace {

// The start tags of counter updates in the frame, nested frames included,
// in item order, and the count of queryable tags: the page counter looks at
// no other tag, and a long table's page holds thousands, each copied and
// dropped for nothing.
void gather_tags(const Frame& frame, FrameTags& out) {
  for (const auto& [point, item] : frame.items()) {
    if (const auto* tag = get_if<ElementTag>(&item.v)) {
      const ElementTag::Start* start = tag->as_start();
      if (start != nullptr && start->is<library::introspection::CounterUpdateElem>()) out.updates.push_back(*tag);
      if (tag->flags().queryable) ++(start != nullptr ? out.queryable.starts : out.queryable.ends);
    } else if (const library::FrameGroup* group = item.group()) {
      gather_tags(group->frame, out);
    }
  }
}

// The fill as the paged document records it: none, automatic, or a paint.
std::optional<library::Smart<library::Paint>> page_fill(
    const library::Smart<std::optional<library::Paint>>& fill) {
  if (fill.is_auto()) return library::Smart<library::Paint>();
  if (!*fill.custom()) return std::nullopt;
  return library::Smart<library::Paint>(**fill.custom());
}

}  // namespace

void FrameTags::append(const FrameTags& other) {
  updates.insert(updates.end(), other.updates.begin(), other.updates.end());
  queryable += other.queryable;
}

FrameTags frame_tags(const Frame& frame) {
  FrameTags found;
  gather_tags(frame, found);
  return found;
}

FrameTags page_tags(const run::LayoutedPage& page) {
  FrameTags found;
  for (const std::optional<Frame>* part : {&page.background, &page.header}) {
    if (*part) gather_tags(**part, found);
  }
  found.append(page.body_tags);
  for (const std::optional<Frame>* part : {&page.footer, &page.foreground}) {
    if (*part) gather_tags(**part, found);
  }
  return found;
}

DiagResult<Page> finalize_page(Engine& engine, library::ManualPageCounter& counter,
                               std::vector<ElementTag>& tags, run::LayoutedPage page,
                               const FrameTags* own) {
  // A left binding puts the inside on the right of even pages, a right one
  // on the right of odd pages.
  const std::uint64_t bound = page.binding == library::page::Binding::Right ? 1 : 0;
  const bool mirrored = (counter.physical() & 1) == bound;
  library::Sides<Abs> margin = page.margin;
  library::Sides<Abs> bleed = page.bleed;
  if (mirrored && page.margin_two_sided) std::swap(margin.left, margin.right);
  if (mirrored && page.bleed_two_sided) std::swap(bleed.left, bleed.right);

  const Size size{number(page.body_frame.width() + margin.left + margin.right),
                  number(page.body_frame.height() + margin.top + margin.bottom)};
  if (!size.x.is_finite() || !size.y.is_finite()) {
    utils::fault("a page body of infinite size");
  }
  // The pending tags come first in the frame, and so do their updates.
  FrameTags found;
  for (const ElementTag& tag : tags) {
    const ElementTag::Start* start = tag.as_start();
    if (start != nullptr && start->is<library::introspection::CounterUpdateElem>()) found.updates.push_back(tag);
    if (tag.flags().queryable) ++(start != nullptr ? found.queryable.starts : found.queryable.ends);
  }
  if (own != nullptr) {
    found.append(*own);
  } else {
    found.append(page_tags(page));
  }
  Frame frame = Frame::hard(size);
  for (ElementTag& tag : tags) frame.push(library::Point{}, library::FrameItem(std::move(tag)));
  tags.clear();

  const library::Point outside{-bleed.left, -bleed.top};
  if (page.background) frame.push_frame(outside, std::move(*page.background));
  if (page.header) frame.push_frame(library::Point{margin.left, Abs::zero()}, std::move(*page.header));
  // A body that goes in as a group of its own and holds no queryable tag
  // (most pages of a long table) is marked for the introspector to pass over.
  const std::size_t body_at = frame.item_count();
  const bool body_grouped = !Frame::splices(page.body_frame.kind(), page.body_frame.item_count(), body_at);
  const bool body_tagless = page.body_tags.queryable == QueryableTags{};
  frame.push_frame(library::Point{margin.left, margin.top}, std::move(page.body_frame));
  if (page.footer) {
    const Abs top = size.y - page.footer->height();
    frame.push_frame(library::Point{margin.left, top}, std::move(*page.footer));
  }
  if (page.foreground) frame.push_frame(outside, std::move(*page.foreground));

  SELVO_CHECK(counter.visit(engine, found.updates));
  const std::uint64_t logical = counter.logical();
  counter.step();

  Page out;
  out.frame = std::move(frame);
  out.bleed = bleed;
  out.numbering = std::move(page.numbering);
  out.number = logical;
  out.fill = page_fill(page.fill);
  out.supplement = std::move(page.supplement);
  out.queryable = found.queryable;
  if (body_grouped && body_tagless && body_at < std::numeric_limits<std::uint32_t>::max()) {
    out.tagless_group = static_cast<std::uint32_t>(body_at);
  }
  return out;
}

}  // namespace selvo::layout::pages
