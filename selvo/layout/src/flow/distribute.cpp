// The region filler: places the remaining children into one column while
// they fit, merges weak spacing, keeps sticky blocks with what follows and
// continues breakable blocks; then the arrangement turns the placed items
// into the column frame.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "flow/flow.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::flow {
namespace {

// The tag is borrowed, and arrange copies it into the frame.
struct TagMark {
  const ElementTag* tag;
};
// Weakness 0 is hard spacing that stays. Higher numbers are weaker, and when weak spacings meet,
// the lower number wins, then the larger amount.
struct AbsoluteSpace {
  Abs amount;
  std::uint8_t weakness;
};
// A share of the leftover height. With a block set, the block is laid out into that share by
// arrange; without one it is empty space. The block is not owned.
struct FractionalSpace {
  Fr fr;
  std::uint8_t weakness;
  UnbreakableBlockChild* block;
};
struct ContentFrame {
  Frame frame;
  Align2 align;
};
// A placed frame takes no height in the flow and does not widen the region.
struct PlacedFrame {
  Frame frame;
  PlacedChild* child;
};
using Item = std::variant<TagMark, AbsoluteSpace, FractionalSpace, ContentFrame, PlacedFrame>;

// The items are stored as a count, since going back just cuts the list to that length.
struct FillCheckpoint {
  FlowProgress progress;
  std::size_t items;
};

// The region as the filler received it, for the arrangement.
struct RememberedRegion {
  Size size;
  Axes<bool> expand;
};

bool is_weak_abs(const Item& item) {
  const auto* space = std::get_if<AbsoluteSpace>(&item);
  return space != nullptr && space->weakness > 0;
}
bool is_hard_abs(const Item& item) {
  const auto* space = std::get_if<AbsoluteSpace>(&item);
  return space != nullptr && space->weakness == 0;
}
// Weak spacing looks through these items for its neighbour. Weak 10, hard 5 and weak 12 thus
// become 12 and 5, not 27.
bool passes_over(const Item& item) {
  return std::holds_alternative<TagMark>(item) || std::holds_alternative<PlacedFrame>(item) ||
         is_hard_abs(item);
}

// A ContentFrame that can move to the next region without changing what is
// seen: nothing but links and tags, and no extent.
bool is_movable(const Item& item) {
  if (std::holds_alternative<TagMark>(item) || std::holds_alternative<PlacedFrame>(item)) return true;
  const auto* content = std::get_if<ContentFrame>(&item);
  // Spacing ends up here and is not movable, so a region that holds a space keeps its items.
  if (content == nullptr) return false;
  const Frame& frame = content->frame;
  if (!frame.width().is_zero() || !frame.height().is_zero()) return false;
  return std::all_of(frame.items().begin(), frame.items().end(), [](const auto& entry) {
    return entry.second.is_tag() || holds_alternative<library::LinkItem>(entry.second.v);
  });
}

// Fills in two steps: fill turns children into items until something ends the region, then arrange
// gives the items their positions. During filling, regions_.size.y is the height received minus
// the absolute spaces and content frames in items_. Fractional items take nothing until arrange
// shares out what is left.
class RegionFiller final {
 public:
  RegionFiller(RegionComposer& composer, Regions regions)
      : composer_(composer), regions_(regions),
        remembered_{regions.size, regions.expand},
        initial_{composer.progress, 0} {}

  Composed run() {
    Step stop = fill();
    if (!stop) utils::fault("the region filler ended without a stop");
    // Other stops go unchanged to compose_flow, so the half-filled items are dropped. Only a
    // region end leads to a frame.
    if (stop->kind != CompositionStop::Kind::EndRegion) return utils::unexpected(std::move(*stop));
    return arrange(stop->forced_end);
  }

 private:
  FlowProgress& progress() { return composer_.progress; }
  bool may_progress() const { return regions_.may_progress(); }

  Step fill() {
    // The rest of a block comes before the children, because the block left the remaining list
    // when its first part was placed.
    if (progress().continuation) {
      if (Step stop = continue_block()) return stop;
    }
    while (!progress().remaining.empty()) {
      if (Step stop = child(progress().remaining.front())) return stop;
    }
    const FlowProgress& p = progress();
    // When nothing waits for another region, the end is forced: there is nothing for trailing tags
    // or sticky blocks to move on to, so arrange keeps them here.
    const bool forced = !p.continuation && p.float_queue.empty() && p.footnote_queue.empty() &&
                        !p.footnote_continuation;
    return CompositionStop::end_region(forced);
  }

  // Handles the first remaining child. A child is dropped when handled;
  // after a stop it stays first (or its handler has dropped it already).
  Step child(const Child& next) {
    Step stop = std::visit([&](const auto& variant) { return handle(variant); }, next);
    // A child that caused a stop is normally not dropped, so the next region meets it first.
    // Handlers that finish a child and still stop have to drop it themselves.
    if (!stop) progress().drop_first_child();
    return stop;
  }

  Step handle(const TagEntry& entry) {
    // Tags wait until the next content is known to fit, and so travel with it if it moves to the
    // next region.
    progress().pending_tags.push_back(entry.tag);
    return std::nullopt;
  }

  Step handle(const RelSpacing& spacing) {
    // Ratios refer to the full height, not to what is left. In a region of infinite height a ratio
    // has no finite result and the spacing becomes zero.
    const Abs amount = finite_or_zero(spacing.ratio.apply_to(regions_.full) + spacing.abs);
    if (spacing.weakness == 0) {
      // Hard spacing is added without a fit test and may use up the room; the content after it
      // then ends the region.
      items_.emplace_back(AbsoluteSpace{amount, 0});
      regions_.size.y -= amount;
    } else {
      weak_rel(amount, spacing.weakness);
    }
    return std::nullopt;
  }

  Step handle(const FrSpacing& spacing) {
    if (spacing.weakness == 0) {
      // Fractional space takes up the leftover height anyway, so weak spacing just before it gives
      // its room back.
      drop_trailing_weak_spacing();
      items_.emplace_back(FractionalSpace{spacing.fr, 0, nullptr});
    } else {
      weak_fr(spacing.fr, spacing.weakness);
    }
    return std::nullopt;
  }

  Step handle(const TextLine& line) {
    const TextLineChild& child = *line.line;
    if (!regions_.size.y.has_room_for(child.frame.height()) && may_progress()) {
      return CompositionStop::end_region(false);
    }
    // The line fits, but its `needed` height may not. It moves on only if the next region has room
    // for all of that. With 20 left, a line of 12 and 36 needed, it moves when the next region is
    // 700 high and stays when that is 30, where moving would gain nothing.
    if (!regions_.size.y.has_room_for(child.needed)) {
      std::optional<Abs> next;
      if (!regions_.backlog.empty()) {
        next = regions_.backlog.front();
      } else {
        next = regions_.last;
      }
      if (next && next->has_room_for(child.needed)) return CompositionStop::end_region(false);
    }
    return push_content_frame(child.frame, child.align, false, false);
  }

  Step handle(const UnbreakableBlock& entry) {
    UnbreakableBlockChild& block = *entry.block;
    // The block is laid out against the base size, not the remaining height, and its fit is tested
    // afterwards.
    DiagResult<Frame> laid_out = unbreakable_block(
        block, composer_.engine, LayoutRegion{regions_.base(), regions_.expand});
    if (!laid_out) return CompositionStop::failed(std::move(laid_out).error());
    if (block.fr) {
      // This first layout of a fractional block serves to find its footnotes. The frame is then
      // discarded, because the final height is known only in arrange, which lays the block out
      // again.
      if (Step stop = compose_footnotes(composer_, regions_, *laid_out, false, true, Abs::zero())) {
        return stop;
      }
      emit_pending_tags();
      items_.emplace_back(FractionalSpace{*block.fr, 0, &block});
      return std::nullopt;
    }
    // A block too tall for any region is placed anyway when no later region can help; otherwise it
    // would be passed on forever.
    if (!regions_.size.y.has_room_for(laid_out->height()) && may_progress()) {
      return CompositionStop::end_region(false);
    }
    return push_content_frame(std::move(*laid_out), block.align, block.sticky, false);
  }

  Step handle(const BreakableBlock& entry) {
    BreakableBlockChild& block = *entry.block;
    if (regions_.size.y.to_raw() <= Abs::kTolerance && may_progress()) {
      return CompositionStop::end_region(false);
    }
    if (block.ahead != nullptr) block.ahead->before(block.piece, regions_);
    // push_content_frame lowers the remaining height, so the region as the block met it is saved
    // first. Later parts must be laid out from exactly this height.
    const Regions at_start = regions_;
    const bool movable = may_progress();
    Regions asked = regions_;
    asked.skip_empty_first = movable;
    DiagResult<Fragment> laid_out = breakable_block(block, composer_.engine, asked);
    if (!laid_out) return CompositionStop::failed(std::move(laid_out).error());
    std::span<const Frame> frames = laid_out->frames();
    if (frames.empty()) utils::fault("a breakable block without frames");
    const bool more = frames.size() > 1;
    const bool has_content =
        std::any_of(frames.begin(), frames.end(), [](const Frame& f) { return !f.is_empty(); });
    // An empty first part followed by content means that nothing of the block fits here. The whole
    // block moves on, and it is still the first child because it has not been dropped.
    if (frames.front().is_empty() && more && has_content && movable) {
      return CompositionStop::end_region(false);
    }
    if (Step stop = push_content_frame(frames.front(), block.align, block.sticky, true)) {
      return stop;
    }
    if (more) {
      // Records the conditions of the first layout, with no later heights used yet, so that
      // continue_block can repeat it.
      progress().continuation = BlockContinuation{
          {}, &block, at_start.size.y, at_start.full, at_start.backlog.size()};
      // The stop keeps child() from dropping the block, so it is dropped here. Otherwise the next
      // region would begin it again besides continuing it.
      progress().drop_first_child();
      return CompositionStop::end_region(false);
    }
    return std::nullopt;
  }

  Step handle(const PlacedElement& entry) {
    PlacedChild& placed = *entry.child;
    if (placed.floating) {
      // A float may use the room of the weak spacing that ends the flow.
      Abs weak;
      // Looks back for weak spacing that would vanish at the end of the column. With 40 left and a
      // trailing weak space of 12, the float is tested against 52.
      for (std::size_t i = items_.size(); i-- > 0;) {
        const Item& item = items_[i];
        if (is_weak_abs(item)) {
          weak = std::get<AbsoluteSpace>(item).amount;
          break;
        }
        if (!passes_over(item)) break;
      }
      // Clearance separates a float from content, so it counts in the fit test only once the
      // column has some.
      const bool clearance = std::any_of(items_.begin(), items_.end(), [](const Item& item) {
        return std::holds_alternative<ContentFrame>(item);
      });
      regions_.size.y += weak;
      Step stop = place_float(composer_, placed, regions_, clearance, true);
      // The borrowed room is taken back whatever the outcome, as the weak spacing is still among
      // the items.
      regions_.size.y -= weak;
      return stop;
    }
    DiagResult<Frame> frame = layout_placed(placed, composer_.engine, regions_.base());
    if (!frame) return CompositionStop::failed(std::move(frame).error());
    // A placed child needs no height in the flow, so its footnotes are composed with a need of
    // zero.
    if (Step stop = compose_footnotes(composer_, regions_, *frame, true, true, Abs::zero())) {
      return stop;
    }
    emit_pending_tags();
    items_.emplace_back(PlacedFrame{std::move(*frame), &placed});
    return std::nullopt;
  }

  Step handle(const FloatFlush&) {
    // The flush stays first among the children while floats wait. The next column tries the queue
    // before filling, so content after the flush cannot overtake them.
    if (!progress().float_queue.empty()) return CompositionStop::end_region(false);
    return std::nullopt;
  }

  Step handle(const ColumnBreak& colbreak) {
    // A weak break at the start of a region would leave it empty, so it is dropped without effect.
    if (colbreak.weak && items_.empty()) return std::nullopt;
    // Without a following region there is nowhere to break to, and the flow goes on here.
    if (regions_.backlog.empty() && !regions_.last) return std::nullopt;
    // The break has to be dropped before the stop, or the next region would meet it again and end
    // at once.
    progress().drop_first_child();
    return CompositionStop::end_region(true);
  }

  // Searches backwards for what the spacing touches. If it finds no content, nothing is added, so
  // weak spacing disappears at the top of a region.
  void weak_rel(Abs amount, std::uint8_t weakness) {
    for (std::size_t i = items_.size(); i-- > 0;) {
      Item& item = items_[i];
      if (passes_over(item)) continue;
      const auto* fr = std::get_if<FractionalSpace>(&item);
      if (std::holds_alternative<ContentFrame>(item) || (fr != nullptr && fr->block != nullptr)) {
        items_.emplace_back(AbsoluteSpace{amount, weakness});
        regions_.size.y -= amount;
        return;
      }
      // Fractional space without a block absorbs weak spacing.
      if (fr != nullptr) return;
      auto& space = std::get<AbsoluteSpace>(item);
      if (weakness > space.weakness) return;
      if (weakness == space.weakness && space.amount >= amount) return;
      // Only the difference is charged. Replacing 10 with 14 takes 4 more, and replacing 10 with a
      // less weak 6 gives 4 back. The space keeps its position in the list.
      regions_.size.y -= amount - space.amount;
      space = AbsoluteSpace{amount, weakness};
      return;
    }
  }

  // Works like weak_rel, but also looks past absolute spacing, as a fraction outranks it. With
  // nothing but spacing, tags and placed frames before it, the fraction is dropped.
  void weak_fr(Fr fr, std::uint8_t weakness) {
    for (std::size_t i = items_.size(); i-- > 0;) {
      Item& item = items_[i];
      if (std::holds_alternative<TagMark>(item) || std::holds_alternative<PlacedFrame>(item) ||
          std::holds_alternative<AbsoluteSpace>(item)) {
        continue;
      }
      if (auto* space = std::get_if<FractionalSpace>(&item);
          space != nullptr && space->weakness > 0 && space->block == nullptr) {
        if (weakness > space->weakness) return;
        if (weakness == space->weakness && space->fr >= fr) return;
        *space = FractionalSpace{fr, weakness, nullptr};
        return;
      }
      // What was found is content or a hard fraction, so the new one is added. Weak absolute
      // spacing in between gives its room back first.
      drop_trailing_weak_spacing();
      items_.emplace_back(FractionalSpace{fr, weakness, nullptr});
      return;
    }
  }

 public:
  // One removal is enough, since weak spacings are merged as they arrive and at most one can end
  // the flow.
  void drop_trailing_weak_spacing() {
    for (std::size_t i = items_.size(); i-- > 0;) {
      Item& item = items_[i];
      if (passes_over(item)) continue;
      if (is_weak_abs(item)) {
        regions_.size.y += std::get<AbsoluteSpace>(item).amount;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (const auto* fr = std::get_if<FractionalSpace>(&item);
                 fr != nullptr && fr->weakness > 0 && fr->block == nullptr) {
        // A fraction was never charged to the remaining height, so there is nothing to give back.
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return;
    }
  }

  void emit_pending_tags() {
    for (const ElementTag* tag : progress().pending_tags) items_.emplace_back(TagMark{tag});
    progress().pending_tags.clear();
  }

  // The remaining height is not restored. Only arrange goes back, and it works from the remembered
  // region and the items that are left.
  void rewind(const FillCheckpoint& checkpoint) {
    progress() = checkpoint.progress;
    items_.resize(checkpoint.items);
  }

 private:
  Step push_content_frame(Frame frame, Align2 align, bool sticky, bool breakable) {
    // Content that is not sticky ends a run of sticky blocks: they have what they must stay with,
    // and the run may remain. Empty frames do not count as such content.
    if (!sticky && !frame.is_empty()) {
      sticky_checkpoint_.reset();
      sticky_allowed_.reset();
    }
    if (sticky && !sticky_checkpoint_) {
      // Decided once, at the start of the run. If no later region could help then, no checkpoint
      // is made, since sticky blocks that may always move would never be placed.
      if (!sticky_allowed_) sticky_allowed_ = may_progress();
      // Taken at the first block of a run, before that block is dropped from the progress. For two
      // headings in a row, going back moves both to the next region.
      if (*sticky_allowed_) sticky_checkpoint_ = FillCheckpoint{progress(), items_.size()};
    }
    // Footnotes are settled before anything is recorded, so a stop leaves the items, the height
    // and the waiting tags as they were.
    if (Step stop = compose_footnotes(composer_, regions_, frame, breakable, true, frame.height())) {
      return stop;
    }
    regions_.size.y -= frame.height();
    emit_pending_tags();
    items_.emplace_back(ContentFrame{std::move(frame), align});
    return std::nullopt;
  }

  Step continue_block() {
    BlockContinuation continuation = std::move(*progress().continuation);
    progress().continuation.reset();
    if (regions_.size.y.to_raw() <= Abs::kTolerance && may_progress()) {
      progress().continuation = std::move(continuation);
      return CompositionStop::end_region(false);
    }
    // Lists the heights of the regions after the first one that the block has run through, this
    // one included.
    continuation.used_heights.push_back(regions_.size.y);
    std::vector<Abs> backlog = continuation.used_heights;
    backlog.insert(backlog.end(), regions_.backlog.begin(), regions_.backlog.end());
    // Once the backlog runs out, `last` repeats, so trailing heights equal to it add nothing. With
    // `last` at 700, the heights 650 and 700 shorten to 650. The floor keeps the list from
    // shrinking below a length it had before.
    while (backlog.size() > continuation.backlog_floor && regions_.last &&
           backlog.back() == *regions_.last) {
      backlog.pop_back();
    }
    continuation.backlog_floor = std::max(continuation.backlog_floor, backlog.size());

    // The block is laid out again from its beginning with the heights it really had, so the
    // earlier parts come out as before and the next one can be picked by index.
    Regions again{Size{regions_.size.x, continuation.start_height}, continuation.start_full_height,
                  {}, regions_.last, regions_.expand};
    again.with_backlog(backlog);
    BreakableBlockChild& block = *continuation.block;
    DiagResult<Fragment> laid_out = breakable_block(block, composer_.engine, again);
    if (!laid_out) return CompositionStop::failed(std::move(laid_out).error());
    // The first frame belongs to the region where the block began. After later regions of 650 and
    // now 700, two heights are used and frames[2] is the part for this one.
    const std::size_t skip = continuation.used_heights.size();
    std::span<const Frame> frames = laid_out->frames();
    if (frames.size() <= skip) utils::fault("a continued block with too few frames");
    const bool more = frames.size() > skip + 1;
    if (Step stop = push_content_frame(frames[skip], block.align, false, true)) return stop;
    if (more) {
      // The saved continuation now includes this region's height, which moves the index on by one
      // next time.
      progress().continuation = std::move(continuation);
      return CompositionStop::end_region(false);
    }
    return std::nullopt;
  }

  // First decides what stays, then measures the items, then positions them. Going back also
  // restores the progress, so whatever is removed here is met again by the next region.
  Composed arrange(bool forced) {
    // What stays in this region.
    if (forced) {
      emit_pending_tags();
    } else if (!items_.empty() && std::all_of(items_.begin(), items_.end(), is_movable)) {
      // Only tags, links and placed frames are left, which would make a region without visible
      // flow content. They go on to be with the content they precede.
      rewind(initial_);
    } else if (sticky_checkpoint_) {
      // The region ended while a sticky run still had nothing after it, so the run moves on.
      const FillCheckpoint checkpoint = std::move(*sticky_checkpoint_);
      rewind(checkpoint);
    }
    // Must follow the rewinding, which can leave weak spacing at the end that was between two
    // items before.
    drop_trailing_weak_spacing();

    Abs used;
    Fr fr_total;
    Abs content_width;
    for (const Item& item : items_) {
      if (const auto* space = std::get_if<AbsoluteSpace>(&item)) {
        used += space->amount;
      } else if (const auto* frame = std::get_if<ContentFrame>(&item)) {
        used += frame->frame.height();
        content_width = std::max(content_width, frame->frame.width());
      } else if (const auto* fr = std::get_if<FractionalSpace>(&item)) {
        fr_total = fr_total + fr->fr;
      }
    }

    const Size region = remembered_.size;
    Abs leftover;
    // Fractions need a finite height to share. With 700 available, 500 used and fractions of 1 and
    // 3, the shares are 50 and 150. The region then counts as full, and vertical alignment has
    // nothing left to distribute.
    if (region.y.is_finite() && fr_total.get() > 0.0) {
      leftover = region.y - used;
      used = region.y;
    }
    auto share_of = [&](Fr fr) {
      const double share = leftover.to_raw() * fr.get() / fr_total.get();
      // Content that is too tall makes the leftover negative, and a fraction total of zero gives
      // no number; both become an empty share.
      return std::isfinite(share) ? std::max(Abs::raw(share), Abs::zero()) : Abs::zero();
    };

    std::vector<Frame> fr_frames;
    for (const Item& item : items_) {
      const auto* fr = std::get_if<FractionalSpace>(&item);
      if (fr == nullptr || fr->block == nullptr) continue;
      // These blocks are laid out before the width is chosen, because their widths may decide it.
      DiagResult<Frame> frame = unbreakable_block(
          *fr->block, composer_.engine, LayoutRegion{Size{region.x, share_of(fr->fr)}, remembered_.expand});
      if (!frame) return utils::unexpected(CompositionStop::failed(std::move(frame).error()));
      content_width = std::max(content_width, frame->width());
      fr_frames.push_back(std::move(*frame));
    }

    Abs width = region.x;
    if (!remembered_.expand.x) {
      // Floats and footnotes count as well, so a region that shrinks to its content is still wide
      // enough for them, up to the width available.
      const Abs widest = std::max({composer_.page_area.widest, composer_.column_area.widest,
                                   content_width});
      width = widest > region.x ? region.x : widest;
    }
    const Abs height = remembered_.expand.y ? region.y : std::min(used, region.y);
    if (!width.is_finite() || !height.is_finite()) utils::fault("a region frame of non-finite size");
    Frame out = Frame::soft(Size{width, height});
    out.reserve(entries_of(fr_frames));

    Abs y;
    const Abs free = height - used;
    // The ruler never goes back. Content after a bottom-aligned frame also stands at the bottom,
    // even if aligned to the top, so the items keep their order.
    SettledAlignment ruler = SettledAlignment::Start;
    auto offset = [&] { return aligned(ruler, free, Abs::zero()); };
    bool baseline_decided = false;
    std::size_t next_fr_frame = 0;
    for (Item& item : items_) {
      if (const auto* mark = std::get_if<TagMark>(&item)) {
        out.push(Point{Abs::zero(), y + offset()}, library::FrameItem(*mark->tag));
      } else if (const auto* space = std::get_if<AbsoluteSpace>(&item)) {
        y += space->amount;
      } else if (auto* fr = std::get_if<FractionalSpace>(&item)) {
        if (fr->block != nullptr) {
          if (next_fr_frame >= fr_frames.size()) utils::fault("a fractional block without its frame");
          Frame frame = std::move(fr_frames[next_fr_frame++]);
          const Abs x = aligned(fr->block->align.x, width, frame.width());
          out.push_frame(Point{x, y}, std::move(frame));
        }
        y += share_of(fr->fr);
      } else if (auto* content = std::get_if<ContentFrame>(&item)) {
        if (content->align.y > ruler) ruler = content->align.y;
        const Abs x = aligned(content->align.x, width, content->frame.width());
        const Abs top = y + offset();
        // The first content frame decides. If it has no baseline, a later one is not used instead.
        if (!baseline_decided) {
          baseline_decided = true;
          if (content->frame.has_baseline()) out.set_baseline(content->frame.baseline() + top);
        }
        y += content->frame.height();
        out.push_frame(Point{x, top}, std::move(content->frame));
      } else if (auto* placed = std::get_if<PlacedFrame>(&item)) {
        const PlacedChild& child = *placed->child;
        const Abs x = aligned(child.horizontal, width, placed->frame.width());
        Abs top = y + offset();
        // An explicit vertical placement refers to the whole frame. In the default case the child
        // stays where the flow has reached, and y does not advance for it.
        switch (child.vertical) {
          case VerticalPlacement::Start: top = Abs::zero(); break;
          case VerticalPlacement::Center: top = (height - placed->frame.height()) / 2.0; break;
          case VerticalPlacement::End: top = height - placed->frame.height(); break;
          default: break;
        }
        const Abs dx = resolve_offset(child.offset.x, width);
        const Abs dy = resolve_offset(child.offset.y, height);
        out.push_frame(Point{x + dx, top + dy}, std::move(placed->frame));
      }
    }
    return out;
  }

  // The entries of the region frame that arrange builds of the items (and
  // of `fr_frames`, one for each fractional block), or 0 when they all come
  // from one item: the region then takes that item's list over or copies it
  // once, and room made beforehand would only stop the taking over.
  std::size_t entries_of(const std::vector<Frame>& fr_frames) const {
    std::size_t held = 0;
    std::size_t sources = 0;
    std::size_t next_fr_frame = 0;
    const auto add = [&](std::size_t entries) {
      held += entries;
      if (entries > 0) ++sources;
    };
    // Goes through the items in the order of arrange, because the entries a frame adds can depend
    // on how many are already held.
    for (const Item& item : items_) {
      if (std::holds_alternative<TagMark>(item)) {
        add(1);
      } else if (const auto* fr = std::get_if<FractionalSpace>(&item)) {
        if (fr->block != nullptr && next_fr_frame < fr_frames.size()) {
          add(Frame::pushed_entries(fr_frames[next_fr_frame++], held));
        }
      } else if (const auto* content = std::get_if<ContentFrame>(&item)) {
        add(Frame::pushed_entries(content->frame, held));
      } else if (const auto* placed = std::get_if<PlacedFrame>(&item)) {
        add(Frame::pushed_entries(placed->frame, held));
      }
    }
    return sources > 1 ? held : 0;
  }

  RegionComposer& composer_;
  // Height is taken off as items are added, so this is the room still free.
  Regions regions_;
  RememberedRegion remembered_;
  // The progress before anything was handled, with no items: the state for a region that gives
  // everything back.
  FillCheckpoint initial_;
  std::vector<Item> items_;
  // Set while the content ends in a sticky run with nothing after it yet.
  std::optional<FillCheckpoint> sticky_checkpoint_;
  // Empty outside a run; otherwise whether this run may move to the next region.
  std::optional<bool> sticky_allowed_;
};

}  // namespace

// Each pass gets a new filler, so no items carry over. What lasts is the composer's progress and
// its insertion areas.
Composed fill_region(RegionComposer& composer, Regions regions) {
  return RegionFiller(composer, regions).run();
}

}  // namespace selvo::layout::flow
