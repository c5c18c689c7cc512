#include "selvo/library/style/folded.hpp"

#include <utility>

#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {

SmartOptionalStroke get_folded_shape_stroke(const StyleChain& chain, Element elem,
                                            std::uint8_t id, SmartOptionalStroke fallback) {
  return chain.get_folded(elem, id, fallback, &fold_style_values<SmartOptionalStroke>);
}

SmartSideStrokes get_folded_rect_stroke(const StyleChain& chain, Element elem, std::uint8_t id,
                                        SmartSideStrokes fallback) {
  return chain.get_folded(elem, id, fallback, &fold_style_values<SmartSideStrokes>);
}

SmartStroke get_folded_deco_stroke(const StyleChain& chain, Element elem, SmartStroke fallback) {
  return chain.get_folded(elem, 0, fallback, &fold_style_values<SmartStroke>);
}

SideStrokes get_folded_box_stroke(const StyleChain& chain, Element elem, std::uint8_t id,
                                  SideStrokes fallback) {
  return chain.get_folded(elem, id, fallback,
                          &fold_style_values<SideStrokes>);
}

SidesRel get_folded_sides_rel(const StyleChain& chain, Element elem, std::uint8_t id,
                              SidesRel fallback) {
  return chain.get_folded(elem, id, fallback, &fold_style_values<SidesRel>);
}

CornersRel get_folded_radius(const StyleChain& chain, Element elem, std::uint8_t id,
                             CornersRel fallback) {
  return chain.get_folded(elem, id, fallback, &fold_style_values<CornersRel>);
}

Alignment get_folded_alignment(const StyleChain& chain, Element elem, std::uint8_t id,
                               Alignment fallback) {
  return chain.get_folded(elem, id, fallback, &Alignment::fold);
}

Stroke<Length> get_folded_stroke(const StyleChain& chain, Element elem, std::uint8_t id,
                                 Stroke<Length> fallback) {
  return chain.get_folded(elem, id, fallback,
                          &fold_style_values<Stroke<Length>>);
}


SideStroke get_folded_grid_line_stroke(const StyleChain& chain, Element elem, SideStroke fallback) {
  return chain.get_folded(elem, 3, std::move(fallback), &fold_style_values<SideStroke>);
}

CellStrokes get_folded_grid_stroke(const StyleChain& chain, Element elem, CellStrokes fallback) {
  return chain.get_folded(elem, 8, std::move(fallback), &fold_style_values<CellStrokes>);
}

CellInsets get_folded_grid_inset(const StyleChain& chain, Element elem, CellInsets fallback) {
  return chain.get_folded(elem, 5, std::move(fallback), &fold_style_values<CellInsets>);
}

SideStrokes get_folded_cell_stroke(const StyleChain& chain, Element elem, SideStrokes fallback) {
  return chain.get_folded(elem, 8, std::move(fallback), &fold_style_values<SideStrokes>);
}

}  // namespace selvo::library
