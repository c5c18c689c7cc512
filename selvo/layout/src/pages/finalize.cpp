// Finishing a page: inside and outside settled for its physical place, the
// page frame assembled, and its number taken from the page counter.

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "pages/pages.hpp"
#include "selvo/library/elements/introspection/counter_update_elem.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::pages {

namespace {

// The start tags of counter updates in the frame, nested frames included,
// in item order: the page counter looks at no other tag, and a long
// table's page holds thousands, each copied and dropped for nothing.
void gather_counter_updates(const Frame& frame, std::vector<ElementTag>& out) {
  for (const auto& [point, item] : frame.items()) {
    if (const auto* tag = std::get_if<ElementTag>(&item.v)) {
      const ElementTag::Start* start = tag->as_start();
      if (start != nullptr && start->is<library::introspection::CounterUpdateElem>()) out.push_back(*tag);
    } else if (const library::FrameGroup* group = item.group()) {
      gather_counter_updates(group->frame, out);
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

std::vector<ElementTag> counter_updates(const run::LayoutedPage& page) {
  std::vector<ElementTag> found;
  for (const std::optional<Frame>* part : {&page.background, &page.header}) {
    if (*part) gather_counter_updates(**part, found);
  }
  gather_counter_updates(page.body_frame, found);
  for (const std::optional<Frame>* part : {&page.footer, &page.foreground}) {
    if (*part) gather_counter_updates(**part, found);
  }
  return found;
}

DiagResult<Page> finalize_page(Engine& engine, library::ManualPageCounter& counter,
                               std::vector<ElementTag>& tags, run::LayoutedPage page,
                               const std::vector<ElementTag>* updates) {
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
  std::vector<ElementTag> found;
  for (const ElementTag& tag : tags) {
    const ElementTag::Start* start = tag.as_start();
    if (start != nullptr && start->is<library::introspection::CounterUpdateElem>()) found.push_back(tag);
  }
  if (updates != nullptr) {
    found.insert(found.end(), updates->begin(), updates->end());
  } else {
    std::vector<ElementTag> own = counter_updates(page);
    found.insert(found.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  Frame frame = Frame::hard(size);
  for (ElementTag& tag : tags) frame.push(library::Point{}, library::FrameItem(std::move(tag)));
  tags.clear();

  const library::Point outside{-bleed.left, -bleed.top};
  if (page.background) frame.push_frame(outside, std::move(*page.background));
  if (page.header) frame.push_frame(library::Point{margin.left, Abs::zero()}, std::move(*page.header));
  frame.push_frame(library::Point{margin.left, margin.top}, std::move(page.body_frame));
  if (page.footer) {
    const Abs top = size.y - page.footer->height();
    frame.push_frame(library::Point{margin.left, top}, std::move(*page.footer));
  }
  if (page.foreground) frame.push_frame(outside, std::move(*page.foreground));

  SELVO_CHECK(counter.visit(engine, found));
  const std::uint64_t logical = counter.logical();
  counter.step();

  Page out;
  out.frame = std::move(frame);
  out.bleed = bleed;
  out.numbering = std::move(page.numbering);
  out.number = logical;
  out.fill = page_fill(page.fill);
  out.supplement = std::move(page.supplement);
  return out;
}

}  // namespace selvo::layout::pages
