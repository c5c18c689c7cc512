// Rows of math: segments placed at alignment points, rows stacked into a
// block, and the runs of an inline equation as paragraph items.

#include <algorithm>
#include <utility>

#include "flow/flow.hpp"
#include "math/context.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::math {


namespace {

// Builds math blocks and inline math from laid-out fragments. For a block, each row is cut into
// segments at its alignment points, the widest segment of each column fixes where those points
// lie, and only then are rows turned into frames and stacked. Rows therefore have to be measured
// completely before the first is placed. Inline math takes a separate path: its fragments are
// gathered into frames that end after binary operators and relations, with space items between
// them.
Abs segment_width(const Fragments& segment) {
  Abs width;
  for (const MathFragment& f : segment) width += f.width();
  return width;
}

// The first item of a segment that is not a tag.
const MathItem* first_significant(const MathItem& segment) {
  const ir::Component* c = segment.component();
  if (c == nullptr || c->group() == nullptr) return segment.tag() != nullptr ? nullptr : &segment;
  // Looks one level deep: a nested group counts as the first item itself and is not searched. A
  // group of nothing but tags yields null.
  for (const MathItem& child : c->group()->items) {
    if (child.tag() == nullptr) return &child;
  }
  return nullptr;
}

Abs row_gap(const StyleChain& styles) {
  const auto* level = styles.find_as<MathSize>(library::math::EquationElem::elem(), library::kEquationMathSizeField);
  const Abs font_size = library::resolve_font_size(styles);
  // Script sizes take a fixed gap and ignore the paragraph leading: at a font size of 10 that is
  // 2.5, against 6.5 for the default leading.
  if (level != nullptr && (*level == MathSize::Script || *level == MathSize::ScriptScript)) {
    return Em(0.25).at_size(font_size);
  }
  using library::model::ParElem;
  const library::Length fallback{Abs::zero(), Em(0.65)};
  const library::Length leading = styles.get<library::Length>(ParElem::elem(), ParElem::kLeading, fallback);
  // An em part of 0 adds exactly zero whatever the font size is, so an infinite size cannot turn
  // it into NaN.
  return finite_abs((leading.abs + (leading.em.get() == 0.0 ? Abs::zero() : leading.em.at_size(font_size))).to_raw());
}

}  // namespace

DiagResult<std::vector<Fragments>> lay_out_row_segments(ir::AlignedRow& row, MathLayoutState& ctx,
                                                         const StyleChain& styles) {
  std::vector<Fragments> out;
  out.reserve(row.size());
  for (std::size_t j = 0; j < row.size(); ++j) {
    SELVO_TRY(Fragments fragments, ctx.collect_fragments(row[j], styles));
    // Segments alternate between ending and starting at a point, so the even ones that have a
    // right neighbour are those that end at one.
    if (j % 2 == 0 && j + 1 < row.size()) {
      // A relation after the point keeps its leading space left of it, so
      // that the relations of all rows line up.
      const MathItem* next = first_significant(row[j + 1]);
      const ir::Component* c = next != nullptr ? next->component() : nullptr;
      if (c != nullptr && c->props.leading && c->props.no_leading) {
        // Added before the segment is measured, so the gap counts towards the column's width. It
        // is sized by the relation's own styles, not the row's.
        fragments.emplace_back(MathGap{Em(*c->props.leading).at_size(library::resolve_font_size(c->styles))});
      }
    }
    out.push_back(std::move(fragments));
  }
  return out;
}

Extents row_extents(const std::vector<Fragments>& segments) {
  // Unset rather than 0 at the start, so that negative values survive: a row whose only fragment
  // has descent -2 reports -2. Markers are skipped and cannot influence the result.
  std::optional<Abs> ascent;
  std::optional<Abs> descent;
  for (const Fragments& segment : segments) {
    for (const MathFragment& f : segment) {
      if (f.is_marker()) continue;
      ascent = ascent ? std::max(*ascent, f.ascent()) : f.ascent();
      descent = descent ? std::max(*descent, f.descent()) : f.descent();
    }
  }
  return {ascent.value_or(Abs::zero()), descent.value_or(Abs::zero())};
}

// Each point is the right edge of its column: widths 3, 5 and 2 give points 3, 8 and 10 and a
// total of 10. A single column has no points, which leaves its rows to be aligned as a whole.
std::pair<std::vector<Abs>, Abs> column_points(const std::vector<Abs>& widths) {
  if (widths.empty()) return {{}, Abs::zero()};
  if (widths.size() == 1) return {{}, widths.front()};
  std::vector<Abs> points;
  Abs sum;
  for (const Abs& w : widths) {
    sum += w;
    points.push_back(sum);
  }
  return {std::move(points), sum};
}

Frame segments_into_frame(std::vector<Fragments> segments, const std::vector<Abs>& points, SegmentAnchor first,
                          std::optional<Extents> extents) {
  const Extents e = extents.value_or(row_extents(segments));
  const Abs height = e.ascent + e.descent;
  if (!height.is_finite()) utils::fault("assertion failed: size.is_finite()");
  Frame frame = Frame::soft(Size{Abs::zero(), height});
  frame.set_baseline(e.ascent);
  Abs x;
  SegmentAnchor anchor = first;
  Abs previous;
  std::size_t next_point = 0;
  for (Fragments& segment : segments) {
    const Abs w = segment_width(segment);
    // Once the points are used up, or when there are none, segments simply follow one another from
    // the current x.
    if (next_point < points.size()) {
      const Abs p = points[next_point++];
      switch (anchor) {
        // With points 3, 8 and 10, a first segment 2 wide starts at 1 to end at 3, the second
        // starts at 3, and a third 2 wide starts at 8 to end at 10.
        case SegmentAnchor::EndAtPoint:
          x = p - w;
          anchor = SegmentAnchor::StartAtPoint;
          break;
        case SegmentAnchor::StartAtPoint:
          x = previous;
          anchor = SegmentAnchor::EndAtPoint;
          break;
        case SegmentAnchor::Flow:
          break;
        // Starts at the preceding point, 0 for the first segment, and keeps this anchor for all
        // that follow.
        case SegmentAnchor::StartEachAtPoint:
          x = previous;
          break;
      }
      previous = p;
    }
    for (MathFragment& f : segment) {
      // Read before the fragment is moved into its frame.
      const Abs ascent = f.ascent();
      const Abs width = f.width();
      frame.push_frame(Point{x, e.ascent - ascent}, std::move(f).to_frame());
      x += width;
    }
  }
  // The width is where the last segment ends, which can be less than the total of the columns.
  frame.set_size(Size{x, height});
  return frame;
}

DiagResult<MathRunFrameBuilder> MathRunFrameBuilder::from_rows(std::vector<ir::AlignedRow>& rows,
                                                               MathLayoutState& ctx, const StyleChain& styles) {
  MathRunFrameBuilder builder;
  if (rows.empty() || rows.front().empty()) return builder;
  const std::size_t n = rows.front().size();
  std::vector<Abs> widths(n);
  std::vector<std::vector<Fragments>> laid;
  laid.reserve(rows.size());
  for (ir::AlignedRow& row : rows) {
    // `widths` has one entry per column of the first row, so a longer row would write past its
    // end. Shorter rows are fine.
    if (row.size() > n) utils::fault("a math row with more columns than the first");
    SELVO_TRY(std::vector<Fragments> segments, lay_out_row_segments(row, ctx, styles));
    for (std::size_t j = 0; j < segments.size(); ++j) widths[j] = std::max(widths[j], segment_width(segments[j]));
    laid.push_back(std::move(segments));
  }
  const Abs gap = row_gap(styles);
  const library::SettledAlignment align = flow::alignment_in(styles).x;
  const auto [points, total] = column_points(widths);
  Abs y;
  Abs width;
  for (std::size_t i = 0; i < laid.size(); ++i) {
    const Extents e = row_extents(laid[i]);
    Frame frame = segments_into_frame(std::move(laid[i]), points, SegmentAnchor::EndAtPoint, e);
    if (i > 0) y += gap;
    Abs x;
    // Only rows without alignment points are shifted. In a total of 10, a row 6 wide has room 4:
    // it moves by 2 when centred and by 4 for any other alignment but Start.
    if (points.empty() && align != library::SettledAlignment::Start) {
      const Abs room = total - frame.width();
      x = align == library::SettledAlignment::Center ? room / 2.0 : room;
    }
    width = std::max(width, frame.width());
    // `segments_into_frame` put the baseline at `e.ascent`, so the row's top lands at `y`.
    const Point pos{x, y + e.ascent - frame.baseline()};
    builder.rows.push_back({std::move(frame), pos});
    y += e.ascent + e.descent;
  }
  builder.bounds = Size{width, y};
  return builder;
}

Frame MathRunFrameBuilder::finish(bool take_first_baseline) && {
  if (!bounds.x.is_finite() || !bounds.y.is_finite()) utils::fault("a math block of infinite size");
  Frame frame = Frame::soft(bounds);
  // The first row lies at the top of the block, so its baseline holds for the block unshifted. It
  // must be read before the loop below moves the row frames away.
  if (take_first_baseline && !rows.empty() && rows.front().frame.has_baseline()) {
    frame.set_baseline(rows.front().frame.baseline());
  }
  for (PlacedRow& row : rows) frame.push_frame(row.pos, std::move(row.frame));
  return frame;
}

std::vector<library::InlineItem> into_par_items(Fragments fragments) {
  std::vector<library::InlineItem> items;
  Frame run;
  Abs x;
  Abs ascent;
  Abs descent;
  bool empty = true;
  bool broke = false;
  const auto finish = [&] {
    run.set_size(Size{x, ascent + descent});
    run.set_baseline(Abs::zero());
    // Fragments were placed around a baseline at 0 because the run's final ascent was not yet
    // known; with ascent 7 all of them move down by 7.
    if (ascent != Abs::zero()) run.translate(Point{Abs::zero(), ascent});
    items.emplace_back(std::move(run));
    // The old frame was moved into the items, so the next run needs a fresh one.
    run = Frame();
    x = ascent = descent = Abs::zero();
    empty = true;
  };
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    MathFragment& f = fragments[i];
    // A gap right after a break becomes a space item between the runs instead of width inside one.
    // `broke` stays set, so further gaps in a row are treated alike. Other gaps go into the run's
    // frame.
    if (broke && f.gap() != nullptr) {
      items.emplace_back(library::InlineSpace{f.width(), true});
      continue;
    }
    const MathClass cls = f.math_class();
    ascent = std::max(ascent, f.ascent());
    descent = std::max(descent, f.descent());
    const Abs fa = f.ascent();
    const Abs fw = f.width();
    run.push_frame(Point{x, -fa}, std::move(f).to_frame());
    x += fw;
    empty = false;
    const MathFragment* next = i + 1 < fragments.size() ? &fragments[i + 1] : nullptr;
    const MathClass n = next != nullptr ? next->math_class() : MathClass::Normal;
    bool ends = false;
    // A binary operator closes its run unless a closing fragment follows, so in a + b the sign
    // stays with the a.
    if (cls == MathClass::Binary) ends = n != MathClass::Closing || next == nullptr;
    // Adjacent relations are kept together and the run ends after the last of them.
    if (cls == MathClass::Relation) ends = (n != MathClass::Closing && n != MathClass::Relation) || next == nullptr;
    if (ends) {
      finish();
      // Where no gap follows, a space of zero width still separates this run from the next.
      if (next != nullptr && next->gap() == nullptr) items.emplace_back(library::InlineSpace{Abs::zero(), true});
      broke = true;
    } else {
      broke = false;
    }
  }
  // When the last fragment was an operator or relation, its run is already finished, and this
  // check avoids appending an empty frame.
  if (!empty) finish();
  return items;
}

}  // namespace selvo::layout::math
