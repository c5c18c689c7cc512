// The axis stacker and the stack element's routine.

#include <algorithm>
#include <cmath>
#include <utility>

#include "elements/stacker.hpp"
#include "rules/fields.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/stack_elem.hpp"
#include "selvo/library/elements/layout/v_elem.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::elements {

using library::Point;
using library::SettledAlignment;


// Children see regions that do not expand along the main axis, or the first one could claim the
// whole extent. `expand_` keeps the caller's flags for sizing the finished frames. Only a
// reference to `styles` is kept, so the chain must outlive the stacker.
AxisStacker::AxisStacker(Dir dir, const StyleChain& styles, const Regions& regions, Span span)
    : dir_(dir),
      horizontal_(dir.is_horizontal()),
      regions_(regions),
      expand_(regions.expand),
      opened_(regions.size),
      span_(span),
      styles_(styles) {
  (horizontal_ ? regions_.expand.x : regions_.expand.y) = false;
}

void AxisStacker::add_spacing(const Spacing& spacing) {
  if (const auto* fr = std::get_if<library::Fr>(&spacing.v)) {
    // A fraction takes no room yet; its length depends on the total and on the space left when the
    // region is closed.
    fr_total_ += fr->get();
    items_.emplace_back(Share{*fr});
    return;
  }
  const library::Rel& rel = std::get<library::Rel>(spacing.v);
  // Vertical percentages refer to the full region height, not to the shrinking rest, so 10% means
  // the same wherever it stands in the stack.
  const Abs base = horizontal_ ? regions_.size.x : regions_.full;
  const Abs amount = rel.resolve(base, library::resolve_font_size(styles_));
  // Only the part that fits counts as used, while the item keeps the whole amount for positioning.
  // With 20 left, a gap of 30 uses up 20 but still moves what follows by 30.
  const Abs limited = std::min(amount, main_of(regions_.size));
  if (!horizontal_) regions_.size.y -= limited;
  occupied_.main += limited;
  items_.emplace_back(Gap{amount});
}

DiagResult<void> AxisStacker::add_fragment(Fragment fragment, Align2 align) {
  std::vector<Frame> frames = std::move(fragment).into_frames();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Size size = frames[i].size();
    // Only a vertical stack uses up its region as it goes; in a horizontal one each child is laid
    // out against the full width.
    if (!horizontal_) regions_.size.y -= size.y;
    occupied_.main += main_of(size);
    occupied_.cross = std::max(occupied_.cross, cross_of(size));
    items_.emplace_back(Placed{std::move(frames[i]), align});
    // A child's frames belong to successive regions, so every frame but the last closes its
    // region. Three frames close two, and the third stays open for the next child.
    if (i + 1 < frames.size()) {
      SELVO_CHECK(end_region());
    }
  }
  return {};
}

// Turns the collected items into one frame, then resets the state for the next region. Positions
// are settled only here because fractions and alignment need the final extent.
DiagResult<void> AxisStacker::end_region() {
  const Abs used_x = horizontal_ ? occupied_.main : occupied_.cross;
  const Abs used_y = horizontal_ ? occupied_.cross : occupied_.main;
  // Filling an unbounded axis is the caller's request, not the stack's
  // spacing: it has its own message.
  if ((expand_.x && !opened_.x.is_finite()) || (expand_.y && !opened_.y.is_finite())) {
    return utils::unexpected(library::DiagList{library::SourceDiagnostic::error(
        span_, expand_.x && !opened_.x.is_finite() ? "stack cannot expand into infinite width"
                                                   : "stack cannot expand into infinite height")});
  }
  Size size{std::min(expand_.x ? opened_.x : used_x, opened_.x),
            std::min(expand_.y ? opened_.y : used_y, opened_.y)};

  // Saved because the fraction case below overwrites `occupied_.main`, while the shares must be
  // computed from what the content really used.
  const Abs used_main = occupied_.main;
  const Abs opened_main = main_of(opened_);
  // Fractions stretch the frame to the whole region even without expansion. The used extent then
  // equals the frame's, which leaves no free space for main-axis alignment.
  if (opened_main.is_finite() && fr_total_ > 0.0) {
    occupied_.main = opened_main;
    (horizontal_ ? size.x : size.y) = opened_main;
  }
  if (!size.x.is_finite() || !size.y.is_finite()) {
    return utils::unexpected(
        library::DiagList{library::SourceDiagnostic::error(span_, "stack spacing is infinite")});
  }

  Frame region = Frame::soft(size);
  const Abs remaining = opened_main - used_main;
  const bool positive = dir_.is_positive();
  Abs cursor;
  // The ruler only ever moves onward in stacking direction. After a child aligned to the end, a
  // later one aligned to the start is also placed from the end, so it cannot slide back over its
  // predecessor.
  SettledAlignment ruler = positive ? SettledAlignment::Start : SettledAlignment::End;
  for (Item& item : items_) {
    if (const auto* gap = std::get_if<Gap>(&item)) {
      cursor += gap->amount;
    } else if (const auto* share = std::get_if<Share>(&item)) {
      // Region 100 with 40 used leaves 60, so 1fr and 2fr get 20 and 40. An unbounded region or a
      // zero total yields no space, and an overfull one is clamped to zero.
      const double part = share->fr.get() / fr_total_;
      if (remaining.is_finite() && std::isfinite(part)) {
        cursor += std::max(Abs::zero(), remaining * part);
      }
    } else {
      Placed& placed = std::get<Placed>(item);
      const SettledAlignment main_align = horizontal_ ? placed.align.x : placed.align.y;
      const SettledAlignment cross_align = horizontal_ ? placed.align.y : placed.align.x;
      ruler = positive ? std::max(ruler, main_align) : std::min(ruler, main_align);
      const Abs free = main_of(size) - occupied_.main;
      const Abs child_main = main_of(placed.frame.size());
      // In a negative direction the cursor counts back from the far edge of the content. With 50
      // occupied, a first child of 20 goes to 50 - 20 - 0 = 30 and a following one of 30 to 50 -
      // 30 - 20 = 0.
      const Abs main = positive ? flow::aligned(ruler, free, Abs::zero()) + cursor
                                : flow::aligned(ruler, free, Abs::zero()) + (occupied_.main - child_main - cursor);
      const Abs cross = flow::aligned(cross_align, cross_of(size), cross_of(placed.frame.size()));
      const Point pos = horizontal_ ? Point{main, cross} : Point{cross, main};
      region.push_frame(pos, std::move(placed.frame));
      cursor += child_main;
    }
  }

  // Must come before `opened_` is read again, since the next region may have another size.
  regions_.next();
  opened_ = regions_.size;
  fr_total_ = 0.0;
  occupied_ = Extent{};
  items_.clear();
  closed_.push_back(std::move(region));
  return {};
}

// Closes the last region even if it holds nothing, so a stack without children still yields one
// frame. The frames are moved out, which is why this may run only once.
DiagResult<Fragment> AxisStacker::finish_all() {
  SELVO_CHECK(end_region());
  return Fragment(std::move(closed_));
}

Align2 child_alignment(const Content& child, const StyleChain& styles) {
  using library::layout::AlignElem;
  if (const auto* align = child.to_packed<AlignElem>(); align && (*align)->alignment.is_set()) {
    const library::Alignment base =
        library::style_value<library::Alignment>(styles, AlignElem::kVtable.fields[0]);
    return library::Alignment::fold((*align)->alignment.get(), base)
        .resolve(library::resolve_text_dir(styles));
  }
  if (const auto* styled = child.to_packed<library::foundations::StyledElem>();
      styled && !(*styled)->styles.empty()) {
    // Styles wrapped around the child are not yet part of the chain, so an alignment set there
    // would be missed without chaining them first.
    return flow::alignment_in(styles.chain((*styled)->styles));
  }
  return flow::alignment_in(styles);
}

}  // namespace selvo::layout::elements

namespace selvo::layout {

DiagResult<Fragment> layout_stack(const Content& elem, Engine& engine, Locator& locator,
                                  const StyleChain& styles, Regions regions) {
  using library::layout::StackElem;
  auto timing = utils::TimingScope::create("layout_stack", elem.span().number());
  const StackElem& stack = **elem.to_packed<StackElem>();
  const library::Dir dir = rules::field<StackElem>(stack.dir, styles, 0);
  const std::optional<library::Spacing> spacing = rules::field<StackElem>(stack.spacing, styles, 1);
  const bool horizontal = dir.is_horizontal();

  elements::AxisStacker stacker(dir, styles, regions, elem.span());
  library::SplitLocator children = locator.split();
  // The default spacing waits here until another block follows, so none trails the last one, and
  // explicit spacing replaces it. With a default of 5, the children A, B, 10, C are set as A 5 B
  // 10 C.
  std::optional<library::Spacing> pending;
  for (const library::StackChild& child : stack.children) {
    if (const auto* rel = std::get_if<library::Rel>(&child.v)) {
      stacker.add_spacing(*rel);
      pending.reset();
      continue;
    }
    if (const auto* fr = std::get_if<library::Fr>(&child.v)) {
      stacker.add_spacing(*fr);
      pending.reset();
      continue;
    }
    const Content& block = std::get<Content>(child.v);
    // Such an element counts as spacing only along the stack's own axis; across it, it falls
    // through and is laid out like any other block.
    if (const auto* h = block.to_packed<library::layout::HElem>(); h && horizontal) {
      stacker.add_spacing((*h)->amount);
      pending.reset();
      continue;
    }
    if (const auto* v = block.to_packed<library::layout::VElem>(); v && !horizontal) {
      stacker.add_spacing((*v)->amount);
      pending.reset();
      continue;
    }
    if (pending) stacker.add_spacing(*pending);
    // With no height left, the child starts in a fresh region if there is progress to be made. The
    // default spacing was added just before, so it stays behind in the closed region.
    if (stacker.regions().size.y.to_raw() <= Abs::kTolerance && stacker.regions().may_progress()) {
      SELVO_CHECK(stacker.end_region());
    }
    const flow::Align2 align = elements::child_alignment(block, styles);
    Locator child_locator = children.next_keyed(block.span());
    SELVO_TRY(Fragment fragment,
              layout_fragment(engine, block, child_locator, styles, stacker.regions()));
    SELVO_CHECK(stacker.add_fragment(std::move(fragment), align));
    pending = spacing;
  }
  return stacker.finish_all();
}

}  // namespace selvo::layout
