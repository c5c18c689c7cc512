// Footnotes at the bottom of their column: the references found in what the
// filler or the float placement accepts, each entry laid out below the
// separator, deferred to a later column while an earlier one waits, or the
// referencing content sent on to the next region together with its entry.

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::flow {

using library::model::FootnoteElem;
using library::model::FootnoteEntry;

namespace {

Location footnote_location(const Content& footnote) {
  const std::optional<Location> location = footnote.location();
  if (!location) utils::fault("a footnote without a location reached layout");
  return *location;
}

// Deferred footnotes keep the order in which they were first met; meeting
// one again on a recomposition pass adds nothing.
void defer(RegionComposer& composer, const Content& footnote, Location location) {
  if (composer.deferred_locations.insert(location).second) {
    composer.deferred_footnotes.push_back(footnote);
  }
}

}  // namespace

DiagResult<Frame> layout_footnote_separator(RegionComposer& composer, const Regions& regions) {
  const FootnoteSettings& settings = composer.settings.footnote;
  Locator locator;
  return layout_frame(composer.engine, settings.separator, locator, composer.settings.shared,
                      LayoutRegion{Size{regions.size.x, regions.full}, {settings.expand, false}});
}

Step compose_footnotes(RegionComposer& composer, const Regions& regions, const Frame& frame,
                       bool breakable, bool migratable, Abs need) {
  if (composer.settings.level != FlowLevel::PageRoot) return std::nullopt;

  std::vector<std::pair<Abs, Content>> notes;
  for (const ElementTag* tag : composer.progress.pending_tags) {
    const ElementTag::Start* start = tag->as_start();
    if (start != nullptr && start->is<FootnoteElem>()) {
      notes.emplace_back(Abs::zero(), start->element());
    }
  }
  find_start_tags<FootnoteElem>(notes, frame, Abs::zero());
  if (notes.empty()) return std::nullopt;

  // The entries placed here take their room from the column for the
  // footnotes that follow in the same frame.
  Regions local = regions;
  bool recompose = false;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const auto& [y, note] = notes[i];
    const Abs own_need = breakable ? y : need;
    const bool own_migratable = i == 0 && migratable && !breakable;
    Step stop = place_footnote(composer, note, local, own_migratable, own_need);
    if (!stop) continue;
    if (stop->kind != CompositionStop::Kind::Recompose) return stop;
    recompose = true;
  }
  if (recompose) return CompositionStop::recompose(PlacementScope::Column);
  return std::nullopt;
}

Step place_footnote(RegionComposer& composer, const Content& footnote, Regions& regions,
                    bool migratable, Abs need) {
  const Location location = footnote_location(footnote);
  const auto& elem = library::fields_of<FootnoteElem>(footnote);
  // A footnote that points to another one's label shares that entry.
  if (elem.body.as_label() || composer.progress.skips(location) ||
      composer.page_area.has_placed(location) || composer.column_area.has_placed(location)) {
    return std::nullopt;
  }
  // No footnote overtakes one that waits or still spills into later columns.
  if (composer.footnote_overflow || !composer.deferred_footnotes.empty() ||
      composer.withheld_footnotes.count(location) != 0) {
    defer(composer, footnote, location);
    return std::nullopt;
  }

  const FootnoteSettings& settings = composer.settings.footnote;
  std::optional<Frame> separator;
  Abs separator_need;
  if (composer.column_area.entries.empty()) {
    DiagResult<Frame> laid_out = layout_footnote_separator(composer, regions);
    if (!laid_out) return CompositionStop::failed(std::move(laid_out).error());
    separator_need = laid_out->height() + settings.clearance;
    separator = std::move(*laid_out);
  }

  Regions entry_regions = regions;
  entry_regions.size.y = entry_regions.size.y - (need + separator_need + settings.gap);
  entry_regions.expand.y = false;
  FootnoteEntry entry{};
  entry.note = footnote;
  const Content entry_content = Content::pack(std::move(entry)).located(location.variant(1));
  // The same footnote lays its entry out with the same locator on every
  // pass and every layout iteration.
  Locator locator(utils::hash128(location));
  DiagResult<Fragment> laid_out = layout_fragment(composer.engine, entry_content, locator,
                                                  composer.settings.shared, entry_regions);
  if (!laid_out) return CompositionStop::failed(std::move(laid_out).error());
  std::vector<Frame> frames = std::move(*laid_out).into_frames();
  if (frames.empty()) utils::fault("a footnote entry laid out into no frames");

  std::vector<std::pair<Abs, Content>> nested;
  bool has_content = false;
  for (Frame& frame : frames) {
    frame.set_parent(location, true);
    find_start_tags<FootnoteElem>(nested, frame, Abs::zero());
    has_content = has_content || !frame.is_empty();
  }

  // The entry cannot begin in this column.
  if (frames.front().is_empty() && has_content) {
    if (migratable && regions.may_progress()) return CompositionStop::end_region(false);
    if (regions.may_progress() || need != Abs::zero()) {
      defer(composer, footnote, location);
      return std::nullopt;
    }
    // Nothing better can come: placed with its empty first part.
  }

  if (separator) {
    composer.column_area.set_separator(std::move(*separator), settings.clearance);
    regions.size.y = regions.size.y - separator_need;
  }
  const Abs entry_height = frames.front().height();
  composer.column_area.append_entry(std::move(frames.front()), settings.gap);
  composer.column_area.placed.push_back(location);
  composer.column_area.notes.push_back(location);
  regions.size.y = regions.size.y - (entry_height + settings.gap);
  if (frames.size() > 1) {
    composer.footnote_overflow.emplace(std::make_move_iterator(frames.begin() + 1),
                                       std::make_move_iterator(frames.end()));
  }

  // Notes inside the entry follow right after it. Its reference is already
  // accepted with the entry in this column, so they never send the
  // referencing content on: that would leave this entry behind.
  for (const auto& [y, note] : nested) {
    Step stop = place_footnote(composer, note, regions, false, need);
    if (stop && stop->kind != CompositionStop::Kind::Recompose) return stop;
  }
  return CompositionStop::recompose(PlacementScope::Column);
}

}  // namespace selvo::layout::flow
