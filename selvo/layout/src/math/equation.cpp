// Equations: the shared preparation (math font, script sizes, resolution
// into math items), block equations split into regions with their number,
// and inline equations as paragraph items.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "math/context.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/layout/math.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {

namespace ir = library::math::ir;
using library::Alignment;
using library::Content;
using library::Em;
using library::Fragment;
using library::LayoutRegion;
using library::Locator;
using library::Point;
using library::Regions;
using library::SettledAlignment;
using library::math::EquationElem;
using math::Fragments;
using math::MathLayoutState;
using math::MathRunFrameBuilder;
using math::PlacedRow;

namespace {

// What both routines share: the font, the equation styles (the incoming
// chain with the font's script sizes) and the resolved items.
struct PreparedEquation {
  // Empty until prepare has succeeded. Both layout routines dereference it right after their
  // check, to build the layout state.
  std::optional<library::FontInstance> font;
  // Holds the style that the chain below was extended with, so it has to live as long as that
  // chain is read. This is why prepare fills a caller's struct in place.
  library::Styles storage;
  StyleChain styles;
  std::optional<ir::ResolvedMath> resolved;
};

// The three steps depend on each other: the script sizes come from the chosen font, and resolution
// reads the chain that already carries them. A failure in the first or last step returns at once
// and leaves the struct partly filled, so callers read it only after a successful result.
DiagResult<void> prepare(PreparedEquation& out, const Content& elem, Engine& engine, Locator& locator,
                         const StyleChain& styles) {
  SELVO_TRY(library::FontInstance font, math::select_math_font(engine, styles, elem.span()));
  // A font without math data only causes a warning; layout goes on with it.
  math::warn_if_not_math_font(font, engine, elem.span());
  out.font = std::move(font);
  out.styles = math::with_script_scale(*out.font, styles, out.storage);
  SELVO_TRY(ir::ResolvedMath resolved,
            ir::resolve_equation(elem, engine, locator, std::make_shared<library::Arenas>(), out.styles));
  out.resolved.emplace(std::move(resolved));
  return {};
}

// Returns a pointer into the item itself, so the rows can be laid out in place. Null means the
// item has no component or one of another kind, and both layout routines then treat the equation
// as a single row.
ir::MultilinePayload* multiline_of(ir::MathItem& item) {
  ir::Component* c = item.component();
  return c != nullptr ? std::get_if<ir::MultilinePayload>(&c->payload) : nullptr;
}

// The rows dealt to regions: a row that does not fit waits for the next
// region while one may still come.
std::vector<MathRunFrameBuilder> split_into_regions(MathRunFrameBuilder all, const Regions& regions) {
  std::vector<MathRunFrameBuilder> out;
  // The height of the region being filled: first the current region's, then each backlog entry in
  // turn, then the last height for as long as rows remain.
  Abs height = regions.size.y;
  std::vector<Abs> backlog(regions.backlog.begin(), regions.backlog.end());
  std::size_t next_backlog = 0;
  const std::optional<Abs> last = regions.last;
  std::size_t i = 0;
  while (i < all.rows.size()) {
    MathRunFrameBuilder list;
    // Rows are measured from the first row of their own region. With rows 15 high at 0, 20 and 40
    // and a height of 40, the second ends at 35 and stays, the third would end at 55 and opens the
    // next region at position 0.
    const Abs y0 = all.rows[i].pos.y;
    Abs used;
    const bool more = next_backlog < backlog.size();
    // Moving on helps only if a later region can differ in height. If only the repeated last
    // height remains and it equals the current one, an oversized row would fit no better there.
    const bool may_progress = more || (last && *last != height);
    const bool may_break = more || last.has_value();
    while (i < all.rows.size()) {
      PlacedRow& row = all.rows[i];
      const Abs top = row.pos.y - y0;
      const Abs h = row.frame.height();
      // The small tolerance keeps rounding errors in the summed heights from pushing out a row
      // that fits exactly.
      const bool fits = (top + h).to_raw() <= height.to_raw() + 0.0001;
      // An oversized first row may leave the region empty while a different height is still to
      // come. Otherwise a region has to take at least one row before breaking, which guarantees
      // that the outer loop ends. With neither backlog nor last height, all remaining rows stay
      // here.
      if (!fits && (may_progress || (may_break && !list.rows.empty()))) break;
      used = std::max(used, top + h);
      list.rows.push_back({std::move(row.frame), Point{row.pos.x, top}});
      ++i;
    }
    // Each region keeps the width of the whole equation, so its rows line up with those in other
    // regions. The height covers only the rows dealt here and is zero for a skipped region.
    list.bounds = Size{all.bounds.x, used};
    out.push_back(std::move(list));
    if (more) {
      height = backlog[next_backlog++];
    } else if (last) {
      height = *last;
    }
  }
  // An equation without rows still gives one empty list, and therefore one frame.
  if (out.empty()) out.emplace_back();
  return out;
}

// Copied out of a row before its list is consumed by finish, because the number is positioned
// afterwards.
struct RowMetrics {
  Abs height;
  Abs y;
  Abs baseline;
};

RowMetrics metrics_of(const PlacedRow& row) {
  return {row.frame.height(), row.pos.y, row.frame.baseline()};
}

// Lays out the number once and puts a copy of it in the frame of each region, except for regions
// left empty when there are several. Each frame is widened to the region, given vertical room for
// the number, and shifted sideways if the two would share an edge.
DiagResult<Fragment> place_numbers(std::vector<MathRunFrameBuilder> lists, const Content& elem, Engine& engine,
                                   Locator& locator, const StyleChain& styles, const StyleChain& eq_styles,
                                   const library::Numbering& numbering, const Regions& regions,
                                   const LayoutRegion& base) {
  const std::optional<library::Location> location = elem.location();
  // The counter is read at the equation's location, so without one there is no number to show.
  if (!location) utils::fault("a numbered equation without a location");
  const library::Counter counter(library::CounterKey::selector(library::Selector::elem(EquationElem::elem())));
  SELVO_TRY(Content number, counter.display_at(engine, *location, eq_styles, numbering, elem.span()));
  // A number that has no source position of its own takes the equation's.
  if (number.span().is_detached()) number = std::move(number).spanned(elem.span());
  Locator number_locator = locator.split().next_inner(0);
  SELVO_TRY(Frame number_frame, layout_frame(engine, number, number_locator, eq_styles, base));
  const Abs nw = number_frame.width();
  const Abs nh = number_frame.height();
  const Abs nb = number_frame.baseline();
  const Abs gutter = Em(0.5).at_size(library::resolve_font_size(eq_styles));
  const Abs full_number = nw + gutter;

  const auto& eq = library::fields_of<EquationElem>(elem);
  const Alignment given = library::own_or_styles<EquationElem>(
      eq.number_align, styles, EquationElem::kNumberAlign,
      library::EquationNumberAlign(Alignment::both(library::HAlignment::End, library::VAlignment::Horizon)));
  // Each axis falls back separately, so giving only a vertical alignment keeps the number at the
  // end side.
  const library::HAlignment hx = given.x().value_or(library::HAlignment::End);
  const library::VAlignment vy = given.y().value_or(library::VAlignment::Horizon);
  const bool forward = library::resolve_text_dir(styles).is_positive();
  // Start and end follow the text direction: end means right in left-to-right text and left in
  // right-to-left text.
  const bool number_left = hx == library::HAlignment::Left ||
                           (hx == library::HAlignment::Start && forward) ||
                           (hx == library::HAlignment::End && !forward);
  const SettledAlignment align = flow::alignment_in(styles).x;

  std::vector<Frame> frames;
  for (MathRunFrameBuilder& list : lists) {
    // A region that was skipped because its first row did not fit shows no number. A lone list
    // without rows does not come here and is still numbered.
    if (list.rows.empty() && lists.size() > 1) {
      frames.push_back(std::move(list).finish(true));
      continue;
    }
    const RowMetrics first =
        list.rows.empty() ? RowMetrics{list.bounds.y, Abs::zero(), Abs::zero()} : metrics_of(list.rows.front());
    const RowMetrics last =
        list.rows.empty() ? RowMetrics{list.bounds.y, Abs::zero(), Abs::zero()} : metrics_of(list.rows.back());
    // Counted per region, not per equation: if a long equation leaves one row for the last region,
    // the number there is aligned as for a single row.
    const bool multi = list.rows.size() >= 2;
    Frame frame = std::move(list).finish(true);
    // In unbounded width, room for number and gutter is reserved on both sides. A frame 100 wide
    // with a number of 20 and a gutter of 5 becomes 150; centred, it spans 25 to 125 and a
    // right-hand number starts at 130.
    const Abs width = regions.size.x.is_finite() ? regions.size.x : frame.width() + full_number * 2.0;
    Abs oy;
    if (vy == library::VAlignment::Horizon && multi) {
      // Several rows are centred as a block, and the frame grows if the number is taller than all
      // of them.
      frame.resize(Size{width, std::max(frame.height(), nh)}, {align, SettledAlignment::Center});
    } else {
      const bool top = vy == library::VAlignment::Top;
      const bool bottom = vy == library::VAlignment::Bottom;
      // Room for the part of the number that rises above the first row or hangs below the last
      // once baselines match. A number 10 high with baseline 8 beside a row 9 high with baseline 6
      // needs 2 above and nothing below. For several rows, only the side where the number sits can
      // grow.
      const Abs above = (!multi || top) ? std::max(Abs::zero(), nb - first.baseline) : Abs::zero();
      const Abs below = (!multi || bottom) ? std::max(Abs::zero(), (nh - nb) - (last.height - last.baseline))
                                           : Abs::zero();
      const Point offset = frame.resize(Size{width, frame.height() + above + below}, {align, SettledAlignment::Start});
      // The resize keeps the content at the top, so it is moved down to turn the added space into
      // space above.
      if (above != Abs::zero()) frame.translate(Point{Abs::zero(), above});
      oy = offset.y + above;
    }
    // An equation set against the number's side moves inward by number and gutter. This comes
    // before the number is pushed, which would otherwise move along. A centred equation stays at
    // the region's centre.
    if (align == SettledAlignment::Start && number_left) frame.translate(Point{full_number, Abs::zero()});
    if (align == SettledAlignment::End && !number_left) frame.translate(Point{-full_number, Abs::zero()});
    Abs y;
    switch (vy) {
      case library::VAlignment::Top:
        y = oy + first.y + first.baseline - nb;
        break;
      case library::VAlignment::Bottom:
        y = oy + last.y + last.baseline - nb;
        break;
      case library::VAlignment::Horizon:
        // A single row shares its baseline with the number; several rows have the number centred
        // on the whole frame.
        y = multi ? (frame.height() - nh) / 2.0 : oy + first.y + first.baseline - nb;
        break;
    }
    const Abs x = number_left ? Abs::zero() : frame.width() - nw;
    frame.push_frame(Point{x, y}, number_frame);
    frames.push_back(std::move(frame));
  }
  return Fragment(std::move(frames));
}

}  // namespace

// Lays out all rows first and only then deals them to regions, so column alignment is computed
// over the whole equation. Calling this for an equation that is not a block is a programming error
// and faults.
DiagResult<Fragment> layout_equation_block(const Content& elem, Engine& engine, Locator& locator,
                                           const StyleChain& styles, Regions regions) {
  auto timing = utils::TimingScope::create("layout_equation_block", elem.span().number());
  const auto& eq = library::fields_of<EquationElem>(elem);
  if (!library::own_or_styles<EquationElem>(eq.block, styles, EquationElem::kBlock, false)) {
    utils::fault("assertion failed: elem.block.get(styles)");
  }
  PreparedEquation prepared;
  SELVO_CHECK(prepare(prepared, elem, engine, locator, styles));
  // Nested content is measured against the full region height, not the space left in the current
  // region; that remaining height matters only when rows are split.
  const LayoutRegion base{Size{regions.size.x, regions.full}, {false, false}};
  MathLayoutState ctx(engine, *prepared.font, base);
  ir::MathItem& root = prepared.resolved->item();

  MathRunFrameBuilder rows;
  if (ir::MultilinePayload* multiline = multiline_of(root)) {
    SELVO_TRY(MathRunFrameBuilder built, MathRunFrameBuilder::from_rows(multiline->rows, ctx, root.component()->styles));
    rows = std::move(built);
  } else {
    SELVO_TRY(Fragments fragments, ctx.collect_fragments(root, prepared.styles));
    std::vector<Fragments> segments;
    segments.push_back(std::move(fragments));
    // A single row is one segment without alignment points, and it becomes one placed row at the
    // origin.
    Frame frame = math::segments_into_frame(std::move(segments), {}, math::SegmentAnchor::EndAtPoint, std::nullopt);
    rows.bounds = frame.size();
    rows.rows.push_back({std::move(frame), Point{}});
  }

  const bool breakable =
      styles.get<bool>(library::layout::BlockElem::elem(), library::layout::BlockElem::kBreakable, true);
  std::vector<MathRunFrameBuilder> lists;
  if (breakable) {
    lists = split_into_regions(std::move(rows), regions);
  } else {
    // An unbreakable equation stays in one list even if it is higher than the region.
    lists.push_back(std::move(rows));
  }

  const std::optional<library::Numbering> numbering = library::own_or_styles<EquationElem>(
      eq.numbering, styles, EquationElem::kNumbering, std::optional<library::Numbering>());
  if (!numbering) {
    std::vector<Frame> frames;
    frames.reserve(lists.size());
    for (MathRunFrameBuilder& list : lists) frames.push_back(std::move(list).finish(true));
    return Fragment(std::move(frames));
  }
  // Both chains are needed: the number is set in the equation's styles, while its alignment and
  // the text direction come from the incoming chain.
  return place_numbers(std::move(lists), elem, engine, locator, styles, prepared.styles, *numbering, regions, base);
}

DiagResult<std::vector<library::InlineItem>> layout_equation_inline(const Content& elem, Engine& engine,
                                                                    Locator& locator, const StyleChain& styles,
                                                                    Size region) {
  auto timing = utils::TimingScope::create("layout_equation_inline", elem.span().number());
  const auto& eq = library::fields_of<EquationElem>(elem);
  if (library::own_or_styles<EquationElem>(eq.block, styles, EquationElem::kBlock, false)) {
    utils::fault("assertion failed: !elem.block.get(styles)");
  }
  PreparedEquation prepared;
  SELVO_CHECK(prepare(prepared, elem, engine, locator, styles));
  MathLayoutState ctx(engine, *prepared.font, LayoutRegion{region, {false, false}});
  ir::MathItem& root = prepared.resolved->item();

  std::vector<library::InlineItem> items;
  if (multiline_of(root) != nullptr) {
    // An equation of several rows becomes one frame, so the paragraph cannot break a line inside
    // it.
    SELVO_TRY(math::MathFragment single, ctx.collect_single(root, prepared.styles));
    items.emplace_back(std::move(single).to_frame());
  } else {
    SELVO_TRY(Fragments fragments, ctx.collect_fragments(root, prepared.styles));
    items = math::into_par_items(std::move(fragments));
    // An empty equation still yields one item, which then gets the height of the text edges below.
    if (items.empty()) items.emplace_back(Frame());
  }

  using library::model::ParElem;
  const StyleChain& eq_styles = prepared.styles;
  const library::Length leading = eq_styles.get<library::Length>(
      ParElem::elem(), ParElem::kLeading, library::Length{Abs::zero(), Em(0.65)});
  const Abs em_part = leading.em.get() == 0.0 ? Abs::zero() : leading.em.at_size(library::resolve_font_size(eq_styles));
  // How far an item may stick out on each side without enlarging its line: 70% of the paragraph
  // leading. With the default of 0.65em at size 10 that is 4.55.
  const Abs slack = math::finite_abs(((leading.abs + em_part) * 0.7).to_raw());
  const Abs text_size = library::get_text_size(eq_styles).resolve(eq_styles);
  const library::TopEdge top_edge = library::get_text_top_edge(eq_styles);
  const library::BottomEdge bottom_edge = library::get_text_bottom_edge(eq_styles);
  for (library::InlineItem& item : items) {
    Frame* frame = std::get_if<Frame>(&item);
    if (frame == nullptr) continue;
    const Abs a = frame->baseline();
    const Abs d = frame->height() - a;
    const library::EdgeFrame bounds{frame->height(),
                                    frame->has_baseline() ? std::optional<Abs>(frame->baseline()) : std::nullopt};
    const auto [t, b] = prepared.font->edges(top_edge, bottom_edge, text_size, bounds);
    // At least the text's own edge, and beyond it only what exceeds the slack. With a slack of
    // 4.55, an item rising 12 over a text edge of 7 reports 7.45.
    const Abs ascent = std::max(t, a - slack);
    const Abs descent = std::max(b, d - slack);
    // Moves the content so that its baseline lies at the new ascent. Content taller than the
    // reported size then extends past the frame.
    if (ascent - a != Abs::zero()) frame->translate(Point{Abs::zero(), ascent - a});
    frame->set_size(Size{frame->width(), ascent + descent});
  }
  return items;
}

}  // namespace selvo::layout
