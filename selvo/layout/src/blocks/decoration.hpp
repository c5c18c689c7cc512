#pragma once
// The fields that blocks and boxes share (fill, stroke, radius, inset,
// outset, clip), read once per layout. Outset and radius are resolved only
// when clipping or a background needs them, and then once.

#include <cstdint>
#include <functional>
#include <optional>

#include "selvo/layout/blocks.hpp"
#include "selvo/layout/shapes.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/style/folded.hpp"

namespace selvo::layout::blocks {

// A folding field: the element's own value folded over the chain's.
template <class Elem, class T>
T own_folded(const library::Settable<T>& own, const StyleChain& chain, std::uint8_t id) {
  return library::style_value_over<T>(own, chain, Elem::kVtable.fields[id]);
}

// Field ids shared by the block and box records, which declare their
// decoration in the same places.
inline constexpr std::uint8_t kFillField = library::layout::BlockElem::kFill;
inline constexpr std::uint8_t kStrokeField = library::layout::BlockElem::kStroke;
inline constexpr std::uint8_t kRadiusField = library::layout::BlockElem::kRadius;
inline constexpr std::uint8_t kInsetField = library::layout::BlockElem::kInset;
inline constexpr std::uint8_t kOutsetField = library::layout::BlockElem::kOutset;
static_assert(library::layout::BoxElem::kFill == kFillField && library::layout::BoxElem::kStroke == kStrokeField &&
              library::layout::BoxElem::kRadius == kRadiusField && library::layout::BoxElem::kInset == kInsetField &&
              library::layout::BoxElem::kOutset == kOutsetField);

class Decoration final {
 public:
  template <class Elem, class Fields>
  static Decoration read(const Fields& fields, const StyleChain& chain, std::uint8_t clip_id) {
    Decoration out(chain);
    out.fill_ = library::own_or_styles<Elem>(fields.fill, chain, kFillField,
                                             std::optional<library::Paint>());
    out.strokes_ = fixed_side_strokes(own_folded<Elem>(fields.stroke, chain, kStrokeField), chain);
    out.clip_ = library::own_or_styles<Elem>(fields.clip, chain, clip_id, false);
    out.outset_source_ = [&fields](const StyleChain& c) {
      return resolve_sides(own_folded<Elem>(fields.outset, c, kOutsetField), c);
    };
    out.radius_source_ = [&fields](const StyleChain& c) {
      return resolve_corners(own_folded<Elem>(fields.radius, c, kRadiusField), c);
    };
    return out;
  }

  bool has_background() const {
    return fill_ || strokes_.left || strokes_.top || strokes_.right || strokes_.bottom;
  }

  // Clips the body (when asked) and, unless `background` is off, puts the
  // background beneath it, outside the clipping group.
  void apply(Frame& frame, library::Span span, bool background) {
    if (clip_) {
      frame.clip(library::clip_path(clip_rect(frame.size(), radius(), strokes_, outset())));
    }
    if (background && has_background()) {
      fill_and_stroke(frame, fill_, strokes_, outset(), radius(), span);
    }
  }

 private:
  explicit Decoration(const StyleChain& chain) : chain_(chain) {}

  const ResolvedSides& outset() {
    if (!outset_) outset_ = outset_source_(chain_);
    return *outset_;
  }
  const ResolvedCorners& radius() {
    if (!radius_) radius_ = radius_source_(chain_);
    return *radius_;
  }

  StyleChain chain_;
  std::optional<library::Paint> fill_;
  FixedSideStrokes strokes_;
  bool clip_ = false;
  std::function<ResolvedSides(const StyleChain&)> outset_source_;
  std::function<ResolvedCorners(const StyleChain&)> radius_source_;
  std::optional<ResolvedSides> outset_;
  std::optional<ResolvedCorners> radius_;
};

// The inset resolved (em parts at the font size, absent sides zero).
template <class Elem, class Fields>
ResolvedSides read_inset(const Fields& fields, const StyleChain& chain) {
  return resolve_sides(own_folded<Elem>(fields.inset, chain, kInsetField), chain);
}

}  // namespace selvo::layout::blocks
