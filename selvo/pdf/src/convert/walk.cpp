/*
 * Draws a laid-out frame onto a surface by recursion: walk_frame hands items to the drawing
 * functions, and walk_group sends a nested frame back through walk_frame under the group's clip.
 * Position lives in the stack of states in FrameCtx, where a copy is pushed on the way in and
 * popped on the way out. With tagging on, drawn items pass through marked_item, which asks the tag
 * walk at once or, on a page walked apart, records events for later. Element tags and groups with
 * a logical parent become bare steps among those marks, so their order matters. TextInk measures
 * glyph ink for the tags and for text_boxes.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <span>
#include <vector>

#include "convert/context.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/plain_fills.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf {

// The reference points into the vector, so it must not be kept across a push_state, which may move
// the states. An empty stack is a fault: whoever starts a walk pushes the first state, as
// convert_tiling does.
convert::State& FrameCtx::state() {
  if (states.empty()) utils::fault("frame walk without a state");
  return states.back();
}

void FrameCtx::push_state() {
  // Frames nest a few levels deep, each pushing two or three states.
  if (states.size() == states.capacity()) states.reserve(std::max<std::size_t>(16, states.size() * 2));
  // The new top is a copy of the old one, so a nested item starts from its parent's transform and
  // container, and popping restores them without any inverse transform.
  states.push_back(state());
}

// Popping an empty stack does nothing, while state() faults on one, so an unbalanced pop shows
// only at the next use of the state.
void FrameCtx::pop_state() {
  if (!states.empty()) states.pop_back();
}

// Moves the tag tree on by one step without drawing. On a page walked apart the step is only
// noted, in sequence with the item events, so that it can be taken in the same place later.
// Callers check that tags are on first, since export_ctx.tags is dereferenced here without a test.
void tag_step(FrameCtx& ctx, ExportCtx& export_ctx) {
  if (ctx.apart) {
    ctx.apart->events.push_back(ApartEvent{});
  } else {
    export_ctx.tags->step();
  }
}

// Gives the upright box that encloses a rectangle after the transform. The two points may come in
// either order on each axis, since the result is the least and greatest of the transformed
// corners.
tags::BBoxRect page_box(const Transform& t, library::Point min, library::Point max) {
  const auto finite = [](library::Point p) { return std::isfinite(p.x.to_raw()) && std::isfinite(p.y.to_raw()); };
  // One coordinate that is not finite collapses the whole rectangle to the origin, so the result
  // is the single point where the transform puts it. This is what a text run without ink comes to,
  // as its box is infinite.
  if (!finite(min) || !finite(max)) min = max = library::Point{};
  tags::BBoxRect box{library::Point{Abs::inf(), Abs::inf()}, library::Point{-Abs::inf(), -Abs::inf()}};
  // All four corners are needed once the transform turns or skews. A unit square turned by 45
  // degrees has both (0, 0) and (1, 1) at x = 0, and only the other two corners give the box its
  // width, from about -0.71 to 0.71.
  for (library::Point corner : {min, max, library::Point{min.x, max.y}, library::Point{max.x, min.y}}) {
    const library::Point p = corner.transform(t);
    box.min = library::Point{std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
    box.max = library::Point{std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
  }
  return box;
}

// TextInk gives the box with y pointing down, its min holding the lower edge: ink from 2 below to
// 7 above the baseline has min.y = 2 and max.y = -7. The y values are therefore exchanged to pass
// the top left corner first.
tags::BBoxRect text_page_box(const Transform& transform, TextInk& ink, const library::TextItem& text) {
  const library::TextBox measured = ink.of(text);
  return page_box(transform, library::Point{measured.min.x, measured.max.y},
                  library::Point{measured.max.x, measured.min.y});
}

Surface::Transform writer_transform(const Transform& t) {
  // The order is by column of the matrix, so ky comes before kx; exchanging them would mirror the
  // skew and turn rotations the other way. Only the translation is a length and is converted to
  // points.
  return {static_cast<float>(t.sx.get()), static_cast<float>(t.ky.get()), static_cast<float>(t.kx.get()),
          static_cast<float>(t.sy.get()), to_points(t.tx), to_points(t.ty)};
}

namespace {

// Walks a group's frame under its clip. The caller has already put the group's position and
// transform into the state, so clip and content share one space here.
DiagResult<void> walk_group(const library::FrameGroup& group, ExportCtx& export_ctx, FrameCtx& ctx,
                            Surface& surface) {
  bool clipped = false;
  if (group.clip()) {
    if (const auto* curve = library::payload_as<library::Curve>(*group.clip())) {
      // The clip is mapped into page space, as the surface carries no
      // transform of the walk.
      library::Curve mapped = *curve;
      const Transform& transform = ctx.state().transform;
      for (library::CurveItem& item : mapped.items) {
        std::visit(
            [&](auto& entry) {
              using T = std::decay_t<decltype(entry)>;
              // A cubic has two control points to map besides its end, a closing item has no point
              // at all, and the remaining kinds have only their end point.
              if constexpr (std::is_same_v<T, library::CurveItem::Cubic>) {
                entry.control1 = entry.control1.transform(transform);
                entry.control2 = entry.control2.transform(transform);
                entry.to = entry.to.transform(transform);
              } else if constexpr (!std::is_same_v<T, library::CurveItem::Close>) {
                entry.to = entry.to.transform(transform);
              }
            },
            item.v);
      }
      // The builder borrows the segment buffer kept in the context, and the finished path hands it
      // back below, so that later clips can reuse the allocation.
      PathBuilder builder(std::move(ctx.path_room));
      convert_curve(mapped, builder);
      if (std::optional<Path> path = std::move(builder).finish()) {
        constexpr float kMax = std::numeric_limits<float>::max();
        // The comparisons are written so that a NaN bound fails them too. A path with inverted,
        // NaN or overflowing bounds pushes no clip, and the group's content is then drawn without
        // one.
        const bool valid = path->min.x <= path->max.x && path->min.y <= path->max.y &&
                           path->max.x - path->min.x < kMax && path->max.y - path->min.y < kMax;
        if (valid) {
          surface.push_clip(*path, library::FillRule::NonZero);
          clipped = true;
        }
        ctx.path_room = std::move(path->segments);
      }
    }
  }
  auto result = walk_frame(ctx, group.frame, {}, std::nullopt, surface, export_ctx);
  // The result is held until here so that the clip is popped on failure as well, and only if it
  // was pushed; otherwise the surface's stack would no longer match the walk.
  if (clipped) surface.pop();
  return result;
}

tags::BBoxRect page_box(const FrameCtx& ctx, library::Point min, library::Point max) {
  // The name is qualified because this overload hides the outer one from an unqualified call
  // inside this namespace.
  return pdf::page_box(ctx.states.back().transform, min, max);
}

// How a drawn item is marked: as content of its group, or (shapes) as a
// layout artifact.
enum class Marking : std::uint8_t { Content, Shape };

// Draws one item inside its own marked content when the output is tagged;
// `box` measures the item only when the tags take its box. A text run's
// box is its ink, measured when the tags ask for it.
template <class Box, class Draw>
DiagResult<void> marked_item(FrameCtx& ctx, ExportCtx& export_ctx, Surface& surface, Box box,
                             const library::TextItem* text, Marking marking, Draw draw) {
  // Without tags, or in a walk that belongs to no page, the item is drawn bare and its box is
  // never measured.
  if (export_ctx.tags == nullptr || !ctx.page) return draw();
  // The bottom state is the one the walk was started with, so its container is the page itself,
  // whatever containers nested frames have registered since.
  const Size page_size = ctx.states.front().container_size;
  if (ctx.apart) {
    // The tag tree follows the pages in order: the item is marked now and
    // its tag decided when the page is adopted.
    ApartWalk& walk = *ctx.apart;
    const ApartEvent::Kind kind = marking == Marking::Shape ? ApartEvent::Kind::Shape : ApartEvent::Kind::Item;
    // The event is written before the item is added, so the current count is the index the item is
    // about to get: the first item is announced as 0 and then stored at 0.
    walk.events.push_back(ApartEvent{kind, static_cast<std::uint32_t>(walk.items.size())});
    ApartItem& item = walk.items.emplace_back();
    // A text run keeps its transform instead of a box, so its ink can be measured later, if at
    // all. Other items are measured now, because the box depends on the state of this walk.
    if (text != nullptr) {
      item.transform = ctx.states.back().transform;
    } else {
      const tags::BBoxRect measured = box();
      item.min = measured.min;
      item.max = measured.max;
    }
    // Only the pointer is kept, so the text run has to outlive the recorded walk.
    item.text = text;
    item.page_size = page_size;
    surface.begin_marked_later();
    // The result is held rather than checked at once, so that the end event and the end of the
    // mark are written even when drawing fails, and begins and ends stay paired.
    auto result = draw();
    walk.events.push_back(ApartEvent{ApartEvent::Kind::End});
    surface.end_marked();
    return result;
  }
  const auto page = static_cast<std::uint32_t>(*ctx.page);
  tags::TagWalk& tags = *export_ctx.tags;
  tags::BBoxRect measured;
  // Measuring ink visits the glyphs of the run, so it is done only on request. Otherwise the tags
  // are handed the default box.
  if (tags.wants_box()) {
    measured = text != nullptr ? text_page_box(ctx.states.back().transform, export_ctx.text_ink, *text) : box();
  }
  if (marking == Marking::Shape) {
    tags.begin_shape(surface, page, measured, page_size);
  } else {
    tags.begin_item(surface, page, measured, text, page_size);
  }
  auto result = draw();
  tags.end_item(surface);
  return result;
}

// A shape the export may join with the plain fills of its colour beside it.
const library::Shape* plain_fill(const library::FrameItem& item) {
  // Returns null for anything that cannot be joined. Callers read the fill and the rectangle
  // geometry of a returned shape without a further test, so nothing but a filled rectangle may
  // pass here.
  const auto* entry = get_if<library::ShapeItem>(&item.v);
  if (entry == nullptr) return nullptr;
  const auto* shape = library::payload_as<library::Shape>(entry->shape);
  return shape != nullptr && library::is_plain_fill(*shape) ? shape : nullptr;
}

using library::FillRect;

// A run of plain fills of one colour, as rectangles of the frame's space
// where those of one row that touch are joined; left empty when nothing
// joins, so that the fills are drawn as they come.
void joined_fills(std::span<const std::pair<library::Point, library::FrameItem>> run, std::vector<FillRect>& joined,
                  std::vector<library::FillOrder>& order) {
  // Each entry of the run must already have passed plain_fill, as its result is dereferenced here
  // without a test. Both vectors belong to the caller and are reused from run to run.
  library::join_plain_fills(
      run,
      [](const std::pair<library::Point, library::FrameItem>& entry) {
        return FillRect{entry.first, std::get<library::RectGeometry>(plain_fill(entry.second)->geometry).size};
      },
      joined, order);
}

// Draws each joined rectangle as a shape of its own, with its own state and mark. Three touching
// fills joined into one rectangle thus make one marked shape instead of three.
DiagResult<void> draw_joined_fills(FrameCtx& ctx, ExportCtx& export_ctx, Surface& surface,
                                   std::span<const FillRect> rects, const library::Paint& fill) {
  for (const FillRect& rect : rects) {
    ctx.push_state();
    // The rectangle is moved by the state and drawn from the origin, the same way a single shape
    // item is, so that its box and its drawing use the same transform.
    ctx.state().pre_concat(Transform::translate(rect.at.x, rect.at.y));
    const library::Shape shape{library::RectGeometry{rect.size}, fill, library::FillRule::NonZero, std::nullopt};
    const auto box = [&] { return page_box(ctx, library::Point{}, library::Point{rect.size.x, rect.size.y}); };
    SELVO_CHECK(marked_item(ctx, export_ctx, surface, box, nullptr, Marking::Shape,
                            [&] { return handle_shape(ctx, shape, surface, export_ctx); }));
    ctx.pop_state();
  }
  return {};
}

}  // namespace

// Looks a glyph's box up in tables kept per font, asking the font only once for each glyph. An
// empty result means that the glyph has no box.
std::optional<library::GlyphBox> TextInk::glyph_box(const FontInstance& font, std::uint16_t glyph) {
  // The box depends on the shaper's font alone.
  const hb_font_t* face = font.face();
  // Neighbouring glyphs mostly share a font, so the last one is tried before the search. last_
  // points into fonts_, which must therefore keep its elements in place as it grows.
  if (last_ == nullptr || last_->font.face() != face) {
    const auto known =
        std::find_if(fonts_.begin(), fonts_.end(), [&](const Known& f) { return f.font.face() == face; });
    last_ = known != fonts_.end() ? &*known : &fonts_.emplace_back(Known{font, {}, {}});
  }
  Known& known = *last_;
  // The tables grow only as far as the highest glyph asked for: glyph 40 in a new font makes 41
  // entries. Both are resized together, as one index serves the two.
  if (glyph >= known.state.size()) {
    known.state.resize(std::size_t{glyph} + 1, kUnknown);
    known.boxes.resize(std::size_t{glyph} + 1);
  }
  if (known.state[glyph] == kUnknown) {
    const std::optional<library::GlyphBox> box = font.glyph_box(glyph);
    // A missing box is remembered as well, as a state distinct from unknown, so that blank glyphs
    // do not go back to the font each time.
    known.state[glyph] = box ? kBox : kNone;
    if (box) known.boxes[glyph] = *box;
  }
  if (known.state[glyph] == kNone) return std::nullopt;
  return known.boxes[glyph];
}

// Measures a run's ink from its own origin by moving a cursor along the glyphs. Without any glyph
// box the result keeps its infinite bounds, which page_box turns into a point.
library::TextBox TextInk::of(const library::TextItem& text) {
  const Abs size = text.size;
  library::Point min{Abs::inf(), Abs::inf()};
  library::Point max{-Abs::inf(), -Abs::inf()};
  library::Point cursor;
  const double units_per_em = text.font.metrics().units_per_em;
  for (const library::Glyph& glyph : text.glyphs) {
    const library::Point advance{glyph.x_advance.at_size(size), glyph.y_advance.at_size(size)};
    if (const auto box = glyph_box(text.font, glyph.id)) {
      const library::Point pos = cursor + library::Point{glyph.x_offset.at_size(size), glyph.y_offset.at_size(size)};
      // Font units become lengths through the em: 500 units in a font of 1000 per em, at size 12,
      // come to 6.
      const auto at = [&](double units) { return library::Em(units / units_per_em).at_size(size); };
      const library::Point a = pos + library::Point{at(box->x_min), at(box->y_min)};
      const library::Point b = pos + library::Point{at(box->x_max), at(box->y_max)};
      min = min.min(a).min(b);
      max = max.max(a).max(b);
    }
    // The cursor moves on for glyphs without a box too, so a space still shifts what follows it.
    // Offsets move only their own glyph and are not added to the cursor.
    cursor += advance;
  }
  // Glyph boxes have y pointing up and frames have it pointing down, so the signs change here.
  // After that min.y is the lower edge and the larger number.
  return {{min.x, -min.y}, {max.x, -max.y}};
}

namespace {

void collect_text_boxes(const library::Frame& frame, TextInk& ink, std::vector<library::TextBox>& out) {
  for (const auto& [position, item] : frame.items()) {
    if (const auto* group = get_if<library::FrameGroupRef>(&item.v)) {
      // Neither the group's transform nor the item's position is applied: each box stays in its
      // own run's space. The recursion keeps the order in which the items are listed.
      collect_text_boxes(group->get().frame, ink, out);
    } else if (const auto* run = get_if<library::TextItemRef>(&item.v)) {
      const auto* text = library::payload_as<library::TextItem>(run->text);
      if (text == nullptr) utils::fault("a text item without a text run");
      out.push_back(ink.of(*text));
    }
  }
}

}  // namespace

std::vector<library::TextBox> text_boxes(const library::Frame& frame) {
  std::vector<library::TextBox> boxes;
  TextInk ink;
  collect_text_boxes(frame, ink, boxes);
  return boxes;
}

DiagResult<void> walk_frame(FrameCtx& ctx, const library::Frame& frame, library::Sides<Abs> inset,
                            const std::optional<library::Paint>& fill, Surface& surface, ExportCtx& export_ctx) {
  const auto timing = utils::TimingScope::create("handle page");
  // Two states are pushed for a frame: this one, without the inset, carries the container and the
  // fill, and a second one, moved by the inset, carries the items.
  ctx.push_state();
  if (frame.kind() == library::FrameKind::Hard) ctx.state().register_container(frame.size());

  if (fill) {
    // Infinite lengths of opposite sign add up to NaN, which is taken as zero. Otherwise the fill
    // covers the frame and its inset: a width of 100 with 3 on either side gives 106.
    auto sum = [](Abs a, Abs b, Abs c) {
      const Abs total = a + b + c;
      return std::isnan(total.to_raw()) ? Abs::zero() : total;
    };
    library::Shape background{library::RectGeometry{Size{sum(frame.width(), inset.left, inset.right),
                                                         sum(frame.height(), inset.top, inset.bottom)}},
                              *fill, library::FillRule::NonZero, std::nullopt};
    // A frame's fill is a background, no content of the document. In 1.7 a
    // background artifact needs a box, which a frame's fill does not give:
    // it is an artifact without a type there. A page drawn apart tags it
    // as it is drawn, apart from the tags decided later: it is begun alone,
    // joining none of theirs, on any page alike.
    const bool artifact = export_ctx.tags != nullptr && !surface.in_marked();
    if (artifact) {
      surface.begin_artifact(export_ctx.options.standards.version == PdfVersion::Pdf17 ? "" : "Background",
                             std::nullopt, {}, true);
    }
    auto filled = handle_shape(ctx, background, surface, export_ctx);
    // The mark is closed before the outcome is checked, so a failed fill does not leave the
    // artifact open.
    if (artifact) surface.end_marked();
    SELVO_CHECK(std::move(filled));
  }

  ctx.push_state();
  ctx.state().pre_concat(Transform::translate(inset.left, inset.top));

  const auto items = frame.items();
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (const library::Shape* first = plain_fill(items[index].second)) {
      std::size_t end = index + 1;
      while (end < items.size()) {
        const library::Shape* next = plain_fill(items[end].second);
        // Fills are compared with the first of the run and must be direct neighbours. Any other
        // item in between ends the run, since joining across it would change what is painted over
        // what.
        if (next == nullptr || !(*next->fill == *first->fill)) break;
        ++end;
      }
      if (end - index > 1) {
        // Drawing the fills walks no frame, so nothing else takes the room
        // while they are drawn.
        std::vector<FillRect>& joined = ctx.joined_fills;
        joined_fills(items.subspan(index, end - index), joined, ctx.fill_order);
        // When nothing was joined, the first fill is drawn below like any other item, and the
        // search starts afresh from the next one.
        if (!joined.empty()) {
          SELVO_CHECK(draw_joined_fills(ctx, export_ctx, surface, joined, *first->fill));
          // The loop adds one more: a run at 4, 5 and 6 has end = 7, so index becomes 6 here and
          // the walk goes on at 7.
          index = end - 1;
          continue;
        }
      }
    }
    const auto& [position, item] = items[index];
    ctx.push_state();
    ctx.state().pre_concat(Transform::translate(position.x, position.y));
    SELVO_CHECK(visit(
        [&](const auto& entry) -> DiagResult<void> {
          using T = std::decay_t<decltype(entry)>;
          if constexpr (std::is_same_v<T, library::FrameGroupRef>) {
            const library::FrameGroup& group = entry.get();
            // The position was applied before, so the group's transform acts inside the already
            // moved space; in the other order it would also turn or scale the position.
            ctx.state().pre_concat(group.transform());
            // A group with a logical parent is a step of the tag tree on
            // entry and on exit.
            const bool logical = export_ctx.tags != nullptr && ctx.page && group.parent().has_value();
            // The tag builder's visit_frame adds one progression entry on entering such a group
            // and one on leaving it, at the same two points as the steps here. The two walks have
            // to agree on which groups count.
            if (logical) tag_step(ctx, export_ctx);
            auto walked = walk_group(group, export_ctx, ctx, surface);
            if (logical && walked) tag_step(ctx, export_ctx);
            return walked;
          } else if constexpr (std::is_same_v<T, library::TextItemRef>) {
            const auto* text = library::payload_as<library::TextItem>(entry.text);
            if (text == nullptr) utils::fault("a text item without a text run");
            // Measured by `marked_item` from the run itself.
            const auto box = [] { return tags::BBoxRect{}; };
            return marked_item(ctx, export_ctx, surface, box, text, Marking::Content,
                               [&] { return draw_text_run(ctx, *text, surface, export_ctx); });
          } else if constexpr (std::is_same_v<T, library::ShapeItem>) {
            const auto* shape = library::payload_as<library::Shape>(entry.shape);
            if (shape == nullptr) utils::fault("a shape item without a shape");
            const auto box = [&] {
              const library::FixedStroke* stroke = shape->stroke ? &*shape->stroke : nullptr;
              if (std::holds_alternative<library::RectGeometry>(shape->geometry)) {
                const library::Rect rect = library::bbox(shape->geometry, stroke);
                return page_box(ctx, rect.min, rect.max);
              }
              std::optional<FrameCtx::ShapeBox>& last = ctx.shape_box;
              // The box is kept in the shape's own space, before the transform, so the same
              // outline drawn again elsewhere reuses it. Geometry and stroke must both be equal,
              // since the stroke widens the box. Rectangles are measured directly above and leave
              // the kept box alone.
              if (!last || !(last->geometry == shape->geometry) || !(last->stroke == shape->stroke)) {
                last = FrameCtx::ShapeBox{shape->geometry, shape->stroke, library::bbox(shape->geometry, stroke)};
              }
              return page_box(ctx, last->box.min, last->box.max);
            };
            return marked_item(ctx, export_ctx, surface, box, nullptr, Marking::Shape,
                               [&] { return handle_shape(ctx, *shape, surface, export_ctx); });
          } else if constexpr (std::is_same_v<T, library::ElementTag>) {
            // Only page frames hold the tags the pre-pass saw; a tiling's
            // cell is drawn apart from them.
            if (export_ctx.tags != nullptr && ctx.page) tag_step(ctx, export_ctx);
            return {};
          } else if constexpr (std::is_same_v<T, library::ImageItem>) {
            const auto* image = library::payload_as<library::visualize::Image>(entry.image);
            if (image == nullptr) utils::fault("an image item without an image");
            const auto box = [&] { return page_box(ctx, library::Point{}, library::Point{entry.size.x, entry.size.y}); };
            return marked_item(ctx, export_ctx, surface, box, nullptr, Marking::Content, [&] {
              return handle_image(ctx, *image, entry.size, surface, export_ctx, entry.span());
            });
          } else if constexpr (std::is_same_v<T, library::LinkItem>) {
            const auto* destination = layout::destination_of(entry.destination);
            if (destination == nullptr) utils::fault("a link item without a destination");
            // A link goes through no mark of its own; it is collected with the state as it stands,
            // which already includes the item's position.
            return collect_link(ctx, export_ctx, *destination, entry.size);
          } else {
            // Tags become structure, written by the step that handles them.
            return {};
          }
        },
        item.v));
    ctx.pop_state();
  }

  // These match the two states pushed at the start, the inset one first, so the caller finds its
  // own state on top again.
  ctx.pop_state();
  ctx.pop_state();
  return {};
}

}  // namespace selvo::pdf
