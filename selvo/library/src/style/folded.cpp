#include "selvo/library/style/folded.hpp"

#include <utility>

#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {

SmartStroke fold_smart_stroke(SmartStroke inner, const SmartStroke& outer) {
  if (inner.is_auto() || outer.is_auto()) return inner;
  return inner.custom()->fold(*outer.custom());
}

SmartOptionalStroke fold_smart_optional_stroke(SmartOptionalStroke inner,
                                               const SmartOptionalStroke& outer) {
  if (inner.is_auto() || outer.is_auto()) return inner;
  const std::optional<Stroke<Length>>& in = *inner.custom();
  const std::optional<Stroke<Length>>& out = *outer.custom();
  if (!in || !out) return inner;
  return std::optional<Stroke<Length>>(in->fold(*out));
}

SmartSideStrokes fold_smart_side_strokes(SmartSideStrokes inner, const SmartSideStrokes& outer) {
  if (inner.is_auto() || outer.is_auto()) return inner;
  return fold(*inner.custom(), *outer.custom());
}

SmartOptionalStroke get_folded_shape_stroke(const StyleChain& chain, Element elem,
                                            std::uint8_t id, SmartOptionalStroke fallback) {
  return chain.get_folded(elem, id, fallback, &fold_smart_optional_stroke);
}

SmartSideStrokes get_folded_rect_stroke(const StyleChain& chain, Element elem, std::uint8_t id,
                                        SmartSideStrokes fallback) {
  return chain.get_folded(elem, id, fallback, &fold_smart_side_strokes);
}

SmartStroke get_folded_deco_stroke(const StyleChain& chain, Element elem, SmartStroke fallback) {
  return chain.get_folded(elem, 0, fallback, &fold_smart_stroke);
}

SideStrokes get_folded_box_stroke(const StyleChain& chain, Element elem, std::uint8_t id,
                                  SideStrokes fallback) {
  return chain.get_folded(elem, id, fallback,
                          [](SideStrokes inner, const SideStrokes& outer) {
                            return fold(std::move(inner), outer);
                          });
}

SidesRel get_folded_sides_rel(const StyleChain& chain, Element elem, std::uint8_t id,
                              SidesRel fallback) {
  return chain.get_folded(elem, id, fallback, [](SidesRel inner, const SidesRel& outer) {
    return fold(std::move(inner), outer);
  });
}

CornersRel get_folded_radius(const StyleChain& chain, Element elem, std::uint8_t id,
                             CornersRel fallback) {
  return chain.get_folded(elem, id, fallback, [](CornersRel inner, const CornersRel& outer) {
    return fold(std::move(inner), outer);
  });
}

Alignment get_folded_alignment(const StyleChain& chain, Element elem, std::uint8_t id,
                               Alignment fallback) {
  return chain.get_folded(elem, id, fallback, &Alignment::fold);
}

Stroke<Length> get_folded_stroke(const StyleChain& chain, Element elem, std::uint8_t id,
                                 Stroke<Length> fallback) {
  return chain.get_folded(elem, id, fallback,
                          [](const Stroke<Length>& inner, const Stroke<Length>& outer) {
                            return inner.fold(outer);
                          });
}

}  // namespace selvo::library
