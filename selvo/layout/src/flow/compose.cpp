// The composer: one column at a time, filled again from a saved progress
// whenever an insertion (a float or a footnote) was just added; columns
// side by side in the text direction; placed children and float placement;
// the insertions put around the finished column or region, and the column's
// lines numbered beside it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "finite.hpp"
#include "flow/flow.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::flow {

// ---- Progress ------------------------------------------------------------------------

void FlowProgress::skip_all(const std::vector<Location>& locations) {
  // With nothing to add, the set stays shared with the copies of this progress and is not cloned.
  if (locations.empty()) return;
  // The set is cloned before it grows because a progress saved earlier as a checkpoint may point
  // to the same one. Inserting in place would also change that checkpoint, and a restored column
  // would skip children it has yet to place.
  auto set = skip_set ? std::make_shared<std::set<Location>>(*skip_set)
                      : std::make_shared<std::set<Location>>();
  set->insert(locations.begin(), locations.end());
  skip_set = std::move(set);
}

// Only the view narrows and the child itself is untouched, so copying an older progress back
// brings the child back too.
void FlowProgress::drop_first_child() {
  if (remaining.empty()) utils::fault("dropping a child from an empty flow");
  remaining = remaining.subspan(1);
}

namespace {

// Frames are compared by content hash, in order. An absent list equals another absent list but not
// an empty one.
bool same_frames(const std::optional<std::vector<Frame>>& a,
                 const std::optional<std::vector<Frame>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                    [](const Frame& x, const Frame& y) { return x.hash128() == y.hash128(); });
}

}  // namespace

// The remaining children are compared by the address and length of their span, so two equal lists
// stored in different places count as different progress. The two queues are compared with their
// own equality.
bool operator==(const FlowProgress& a, const FlowProgress& b) {
  const std::set<Location> empty;
  // A missing skip set stands for an empty one, since skip_all creates the set with the first
  // location it is given.
  const std::set<Location>& skip_a = a.skip_set ? *a.skip_set : empty;
  const std::set<Location>& skip_b = b.skip_set ? *b.skip_set : empty;
  return a.remaining.data() == b.remaining.data() && a.remaining.size() == b.remaining.size() &&
         a.continuation == b.continuation && a.float_queue == b.float_queue &&
         a.footnote_queue == b.footnote_queue && a.pending_tags == b.pending_tags &&
         skip_a == skip_b && same_frames(a.footnote_continuation, b.footnote_continuation);
}

// ---- Insertion areas -----------------------------------------------------------------

bool InsertionArea::has_placed(Location location) const {
  return std::find(placed.begin(), placed.end(), location) != placed.end();
}

// The height added here must match what attach_insertions spends on the separator: the clearance
// above it, then the separator's own height. The sum is taken from the column before filling, so a
// difference would make the notes overlap the content or leave a hole.
void InsertionArea::set_separator(Frame frame, Abs clearance) {
  widest = std::max(widest, frame.width());
  bottom_height += frame.height() + clearance;
  separator = std::move(frame);
}

// The gap is counted above each entry, the first one included, exactly as attach_insertions later
// advances. With a gap of 5, entries of 20 and 30 add 60 to the bottom height.
void InsertionArea::append_entry(Frame frame, Abs gap) {
  widest = std::max(widest, frame.width());
  bottom_height += frame.height() + gap;
  entries.push_back(std::move(frame));
}

// Stacks the top floats, the inner frame, the bottom floats, the separator and the note entries
// into one frame. The heights summed while the insertions were collected decide the layout: an
// inner frame of 500 with 60 above and 40 below gives a frame of 600, with the content at 60 and
// the bottom part starting at 560.
Frame attach_insertions(InsertionArea area, FlowProgress& progress, Frame inner, Abs clearance,
                        Abs gap) {
  // The filler may have rewound to a point before a float that is already placed here, so the next
  // column can meet that child again. Once the area is gone, the skip set is what makes
  // place_float pass over it. This must come before the early return.
  progress.skip_all(area.placed);
  if (area.top_list.empty() && area.bottom_list.empty() && !area.separator && area.entries.empty()) {
    return inner;
  }
  const Abs width = inner.width();
  const Abs height = inner.height() + area.top_height + area.bottom_height;
  Frame out = Frame::soft(Size{width, height});

  // The child's own offset moves just the drawn position. The running height y ignores it, so a
  // shifted float still keeps its slot and its neighbours do not move.
  auto push_float = [&](const PlacedChild& child, Frame frame, Abs y) {
    const Abs x = aligned(child.horizontal, width, frame.width());
    const Point at{x + resolve_offset(child.offset.x, width), y + resolve_offset(child.offset.y, height)};
    out.push_frame(at, std::move(frame));
  };

  Abs y;
  for (auto& [child, frame] : area.top_list) {
    // The advance is read before the frame is moved away. A top float has its clearance below it,
    // towards the content, while a bottom float has it above.
    const Abs advance = frame.height() + child->clearance;
    push_float(*child, std::move(frame), y);
    y += advance;
  }
  // The baseline is read before the inner frame is moved, and it shifts down by the room of the
  // top floats.
  if (inner.has_baseline()) out.set_baseline(inner.baseline() + area.top_height);
  out.push_frame(Point{Abs::zero(), area.top_height}, std::move(inner));

  // The bottom part is measured from the lower edge. The steps below add up to bottom_height, so
  // the last entry ends at the foot of the frame.
  y = height - area.bottom_height;
  for (auto& [child, frame] : area.bottom_list) {
    y += child->clearance;
    const Abs advance = frame.height();
    push_float(*child, std::move(frame), y);
    y += advance;
  }
  if (area.separator) {
    y += clearance;
    const Abs advance = area.separator->height();
    out.push_frame(Point{Abs::zero(), y}, std::move(*area.separator));
    y += advance;
  }
  for (Frame& entry : area.entries) {
    y += gap;
    const Abs advance = entry.height();
    out.push_frame(Point{Abs::zero(), y}, std::move(entry));
    y += advance;
  }
  return out;
}

// ---- One column ------------------------------------------------------------------------

namespace {

// The footnotes with an entry in the column whose reference is neither in
// the column's content nor in the floats and entries around it; entries
// waiting from earlier columns (`waiting`) have theirs there.
std::vector<Location> stray_footnotes(const RegionComposer& composer, const Frame& content,
                                      const std::set<Location>& waiting) {
  const InsertionArea& area = composer.column_area;
  if (area.notes.empty()) return {};
  using library::model::FootnoteElem;
  std::vector<std::pair<Abs, Content>> references;
  find_start_tags<FootnoteElem>(references, content, Abs::zero());
  // A footnote may be referenced from inside a float, so floats are searched too, those of the
  // page area as well as those of this column.
  for (const InsertionArea* floats : {&composer.page_area, &area}) {
    for (const auto& [child, frame] : floats->top_list) find_start_tags<FootnoteElem>(references, frame, Abs::zero());
    for (const auto& [child, frame] : floats->bottom_list) {
      find_start_tags<FootnoteElem>(references, frame, Abs::zero());
    }
  }
  // An entry can itself contain a footnote reference, which counts as being in the column.
  for (const Frame& entry : area.entries) find_start_tags<FootnoteElem>(references, entry, Abs::zero());
  std::vector<Location> stray;
  for (const Location& note : area.notes) {
    if (waiting.count(note) != 0) continue;
    const bool held = std::any_of(references.begin(), references.end(),
                                  [&](const auto& reference) { return reference.second.location() == note; });
    if (!held) stray.push_back(note);
  }
  return stray;
}

}  // namespace

// Fills one column by repeated passes. When a float or a note is added, the pass stops with
// Recompose, the progress goes back to the checkpoint and the column is filled again with less
// height, while the insertion stays in column_area. In a column of 700, a float of 100 with a
// clearance of 20 leaves 580 for the next pass. has_placed keeps a later pass from placing that
// float twice. Deferred notes and the unplaced rest of a split entry move into the progress at the
// end.
Composed compose_flow(RegionComposer& composer, Locator& locator, Regions regions) {
  composer.column_area = InsertionArea();
  // A composition that a page-wide float cut short leaves its deferred
  // footnotes and spilling entry behind; the column is composed again from
  // the restored progress, which meets them anew.
  composer.deferred_footnotes.clear();
  composer.deferred_locations.clear();
  composer.footnote_overflow.reset();
  composer.withheld_footnotes.clear();
  FlowProgress& progress = composer.progress;
  const FootnoteSettings& footnotes = composer.settings.footnote;
  // The rest of an entry that began in an earlier column comes first, below
  // a separator of its own. Its frames were laid out for the columns that
  // follow that one, so they are placed without a fit test.
  if (progress.footnote_continuation) {
    std::vector<Frame> rest = std::move(*progress.footnote_continuation);
    // This is cleared before the checkpoint is taken, since the frames now belong to the column. A
    // checkpoint that still held them would hand the same frames on to the next column.
    progress.footnote_continuation.reset();
    if (rest.empty()) utils::fault("an empty footnote continuation");
    DiagResult<Frame> separator = layout_footnote_separator(composer, regions);
    if (!separator) return utils::unexpected(CompositionStop::failed(std::move(separator).error()));
    composer.column_area.set_separator(std::move(*separator), footnotes.clearance);
    composer.column_area.append_entry(std::move(rest.front()), footnotes.gap);
    // One frame belongs to this column. The others wait in footnote_overflow and go back into the
    // progress once the column is done.
    if (rest.size() > 1) {
      rest.erase(rest.begin());
      composer.footnote_overflow = std::move(rest);
    }
  }

  const FlowProgress checkpoint = progress;
  // The area and the overflow are saved as well, because a restart for stray footnotes must
  // discard entries already placed. An ordinary Recompose does not use these copies.
  const InsertionArea initial_area = composer.column_area;
  const std::optional<std::vector<Frame>> initial_overflow = composer.footnote_overflow;
  Frame filled;
  while (true) {
    Regions reduced = regions;
    // Just the remaining height shrinks. The full height stays, so spacing given as a ratio
    // resolves to the same amount however many insertions the column has.
    reduced.size.y = reduced.size.y - (composer.column_area.top_height +
                                       composer.column_area.bottom_height);
    std::optional<CompositionStop> stop;
    // The queue is taken out of the progress, so that after the pass it holds just what is still
    // waiting and the filler can tell whether anything is left for a later region. The checkpoint
    // keeps the old queue for the next pass.
    const library::SharedVec<Content> notes = std::exchange(progress.footnote_queue, {});
    // Entries waiting from earlier columns have their references there.
    std::set<Location> waiting;
    for (const Content& note : notes) {
      if (const std::optional<Location> location = note.location()) waiting.insert(*location);
    }
    for (const Content& note : notes) {
      // Each note gets its own copy of the regions, so the floats and the filler below still start
      // from `reduced`.
      Regions fresh = reduced;
      stop = place_footnote(composer, note, fresh, false, Abs::zero());
      if (stop) break;
    }
    if (!stop) {
      // The queue must be emptied first, because place_float appends to a queue that is not empty
      // without trying to fit the float. Once one of these floats is queued again, those after it
      // follow, and their order is kept.
      const library::SharedVec<PlacedChild*> floats = std::exchange(progress.float_queue, {});
      for (PlacedChild* queued : floats) {
        // No clearance is asked for, since nothing stands in the column yet at this point.
        stop = place_float(composer, *queued, reduced, false, false);
        if (stop) break;
      }
    }
    if (!stop) {
      Composed composed = fill_region(composer, reduced);
      if (composed) {
        // An entry whose reference the filling moved on (orphan and widow
        // control sending its line to the next region) must not stay: the
        // column is composed afresh with that footnote deferred.
        const std::vector<Location> stray = stray_footnotes(composer, *composed, waiting);
        if (stray.empty()) {
          filled = std::move(*composed);
          break;
        }
        // The locations are added to the set, not put in place of it, so notes withheld by an
        // earlier pass over this column stay withheld.
        composer.withheld_footnotes.insert(stray.begin(), stray.end());
        // Unlike a Recompose, this restart drops the insertions gathered so far. Floats of this
        // column are placed anew from the checkpoint, and the entry carried over from an earlier
        // column returns with the initial area.
        composer.column_area = initial_area;
        composer.footnote_overflow = initial_overflow;
        composer.deferred_footnotes.clear();
        composer.deferred_locations.clear();
        progress = checkpoint;
        continue;
      }
      stop = std::move(composed.error());
    }
    // A Recompose of page scope is not handled here. The page area changed, which affects the
    // columns already finished too, so the stop goes on to the caller.
    if (stop->kind == CompositionStop::Kind::Recompose && stop->scope == PlacementScope::Column) {
      // The column area is deliberately kept. It holds the insertion that caused the stop, and
      // resetting it would place that insertion again without end.
      progress = checkpoint;
      continue;
    }
    if (stop->kind == CompositionStop::Kind::EndRegion) {
      utils::fault("a region end reached the column composer");
    }
    return utils::unexpected(std::move(*stop));
  }

  for (Content& note : composer.deferred_footnotes) progress.footnote_queue.push_back(std::move(note));
  composer.deferred_footnotes.clear();
  composer.deferred_locations.clear();
  if (composer.footnote_overflow) {
    progress.footnote_continuation = std::move(composer.footnote_overflow);
    // Moving from an optional leaves it holding a moved-from value, so it has to be reset
    // explicitly.
    composer.footnote_overflow.reset();
  }
  InsertionArea area = std::exchange(composer.column_area, InsertionArea());
  Frame out = attach_insertions(std::move(area), progress, std::move(filled), footnotes.clearance,
                                footnotes.gap);
  // Numbering comes after the insertions are attached, so the lines are found where they finally
  // stand, below the top floats.
  if (const std::optional<LineNumberSettings>& numbers = composer.settings.line_numbers) {
    DiagResult<void> numbered =
        layout_line_numbers(composer.engine, composer.settings, numbers->page_scope, locator,
                            numbers->default_clearance, composer.column_index, out);
    if (!numbered) return utils::unexpected(CompositionStop::failed(std::move(numbered).error()));
  }
  return out;
}

// ---- Columns ---------------------------------------------------------------------------

Composed compose_columns(RegionComposer& composer, Locator& locator, Regions regions) {
  // Composes the columns in reading order and sets them side by side. The columns share the
  // composer's progress, so each starts where the one before it stopped. The count must be at
  // least 1, since count - 1 is unsigned.
  const ColumnSettings& columns = composer.settings.columns;
  const std::size_t count = columns.count;
  const Abs column_height = regions.size.y;

  std::vector<Abs> backlog;
  backlog.reserve((count - 1) + regions.backlog.size() * count);
  // Each column is a region of its own, so the heights that follow are repeated per column. Three
  // columns with a backlog of 400 and 300 get this region's height twice, then 400 three times and
  // 300 three times: 2 + 2 * 3 = 8 entries.
  backlog.insert(backlog.end(), count - 1, column_height);
  for (Abs height : regions.backlog) backlog.insert(backlog.end(), count, height);
  // Columns expand in width whatever the region asks, so a column with little content still takes
  // its full width and the next one starts at the right place.
  Regions column_regions{Size{columns.width, column_height}, regions.full, {}, regions.last,
                         library::Axes<bool>{true, regions.expand.y}};
  column_regions.with_backlog(backlog);

  Frame out = Frame::hard(Size{regions.size.x, regions.expand.y ? column_height : Abs::zero()});
  SplitLocator split = locator.split();
  Abs offset;
  for (std::size_t i = 0; i < count; ++i) {
    composer.column_index = i;
    Locator column_locator = split.next_keyed(std::tuple<>());
    // A stop leaves at once and discards the columns already pushed into `out`.
    SELVO_TRY(auto column, compose_flow(composer, column_locator, column_regions));
    Frame frame = std::move(column);
    // Without vertical expansion the frame starts at height zero and grows to the tallest column.
    if (!regions.expand.y && frame.height() > out.height()) {
      out.set_size(Size{out.width(), frame.height()});
    }
    // In the other direction the same offset is measured from the right edge. With a width of 500,
    // columns of 240 and a gutter of 20, the positions are 0 and 260 from left to right, and 260
    // and 0 otherwise.
    const Abs x = columns.dir == library::Dir::LTR ? offset
                                                   : regions.size.x - offset - frame.width();
    offset += frame.width() + columns.gutter;
    // The first column alone gives the region its baseline. It stands at height zero, so no shift
    // is needed.
    if (i == 0 && frame.has_baseline()) out.set_baseline(frame.baseline());
    out.push_frame(Point{x, Abs::zero()}, std::move(frame));
    column_regions.next();
  }
  return out;
}

// ---- Placed children and floats ------------------------------------------------------

Location PlacedChild::location() const {
  // Floats are tracked by location in the skip set and the insertion areas, so one without a
  // location could not be recognised when it is met again.
  std::optional<Location> location = elem->location();
  if (!location) utils::fault("a placed element without a location");
  return *location;
}

// The result is kept for the last base size, as repeated passes over a column ask for the same
// frame again. Errors are cached like frames, and a different base replaces the entry.
DiagResult<Frame> layout_placed(PlacedChild& child, Engine& engine, Size base) {
  const utils::Hash128 key = utils::hash128(std::make_pair(base.x, base.y));
  if (child.cache && child.cache->first == key) return child.cache->second;

  library::Styles align_styles;
  // Without an alignment of its own, the body is centred horizontally.
  library::layout::AlignElem::set_alignment(
      align_styles, child.alignment.value_or(library::Alignment(library::HAlignment::Center)));
  const StyleChain styles = child.styles.chain(align_styles);
  // A placed element carries its link and hiding as a block does: the link
  // covers the whole frame, so the body is laid out without it.
  const FrameMarkers markers = FrameMarkers::get_in(styles);
  library::Styles unlinked;
  const StyleChain body_styles = markers.link ? without_link(styles, unlinked) : styles;
  const auto& elem = library::fields_of<library::layout::PlaceElem>(*child.elem);
  Locator locator = child.locator;
  // The body is not expanded in either direction, so the frame has its natural size and can be
  // aligned within the column or page.
  DiagResult<Frame> frame =
      layout_frame(engine, elem.body, locator, body_styles, LayoutRegion{base, {false, false}});
  if (frame) modify(*frame, markers);
  // A float ends up away from its place in the flow, so its frame is tied to the element's
  // location. Other placed children stay among the items around them.
  if (frame && child.floating) frame->set_parent(child.location(), false);
  child.cache.emplace(key, frame);
  return frame;
}

// Picks the nearer end by the middle of the float as if it stood at the current position. With a
// base of 800 and a need of 100, 600 remaining gives (200 + 50) / 800 = 0.31 and the start, while
// 300 remaining gives (500 + 50) / 800 = 0.69 and the end.
SettledAlignment auto_float_side(Abs base_height, Abs remaining, Abs need) {
  // With an infinite height, infinity minus infinity is not a number and becomes zero, so the
  // ratio is zero and the float goes to the start.
  const double used = nan_to_zero((base_height - remaining).to_raw());
  const double middle = nan_to_zero(used + need.to_raw() / 2.0);
  const double ratio = middle / base_height.to_raw();
  return ratio <= 0.5 ? SettledAlignment::Start : SettledAlignment::End;
}

// Returns nothing when the float was passed over or queued. A float that is placed yields a
// Recompose, because the column was filled for more room than it now has.
Step place_float(RegionComposer& composer, PlacedChild& child, const Regions& regions,
                 bool clearance, bool migratable) {
  FlowProgress& progress = composer.progress;
  const Location location = child.location();
  if (progress.skips(location) || composer.page_area.has_placed(location) ||
      composer.column_area.has_placed(location)) {
    return std::nullopt;
  }
  // Once a float waits, later ones queue behind it even if they would fit, so floats keep their
  // order.
  if (!progress.float_queue.empty()) {
    progress.float_queue.push_back(&child);
    return std::nullopt;
  }

  const bool parent = child.scope == PlacementScope::Parent;
  const Size base = parent ? composer.page_base_size : regions.base();
  DiagResult<Frame> laid_out = layout_placed(child, composer.engine, base);
  if (!laid_out) return CompositionStop::failed(std::move(laid_out).error());
  Frame frame = std::move(*laid_out);

  Abs remaining = regions.size.y;
  if (parent) {
    // The heights of the regions of the remaining columns, shared among all
    // columns: an estimate of the room left in the page region.
    const std::size_t count = composer.settings.columns.count;
    // The walk starts at the current column with what is left of it. In the second of three
    // columns with 200 left and a third column of 700, the estimate is (200 + 700) / 3 = 300.
    Regions walk = regions;
    Abs sum;
    for (std::size_t i = composer.column_index; i < count; ++i) {
      sum += walk.size.y;
      walk.next();
    }
    remaining = sum / static_cast<double>(count);
  }
  const Abs need = frame.height() + (clearance ? child.clearance : Abs::zero());
  // A float that does not fit waits only if a later region can offer more. Otherwise it is placed
  // although it is too tall, since waiting would never end.
  if (!remaining.has_room_for(need) && regions.may_progress()) {
    progress.float_queue.push_back(&child);
    return std::nullopt;
  }
  // The float's own footnotes come first. If they stop the pass, the float is not in the area yet
  // and the next pass tries it again.
  if (Step stop = compose_footnotes(composer, regions, frame, false, migratable, need)) return stop;

  SettledAlignment side = SettledAlignment::Start;
  if (child.vertical == VerticalPlacement::End) {
    side = SettledAlignment::End;
  } else if (child.vertical == VerticalPlacement::Auto) {
    side = auto_float_side(base.y, remaining, need);
  }
  InsertionArea& area = parent ? composer.page_area : composer.column_area;
  area.widest = std::max(area.widest, frame.width());
  if (side == SettledAlignment::Start) {
    // The clearance is reserved even if the fit test left it out, because attach_insertions puts
    // it beside the float in either case.
    area.top_height += frame.height() + child.clearance;
    area.top_list.emplace_back(&child, std::move(frame));
  } else {
    area.bottom_height += frame.height() + child.clearance;
    area.bottom_list.emplace_back(&child, std::move(frame));
  }
  area.placed.push_back(location);
  return CompositionStop::recompose(child.scope);
}

}  // namespace selvo::layout::flow
