#pragma once
// The folding style getters shared by several elements: strokes, per-side
// strokes, per-side and per-corner lengths and alignments, whose values
// combine across every set rule in scope. The caller passes the element, the
// field and the field's default; the chain's values are folded innermost
// first and the default last (StyleChain::get_folded).

#include <cstdint>
#include <optional>

#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/corners.hpp"
#include "selvo/library/layout/grid_values.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/library/visualize/stroke_casts.hpp"
#include "selvo/library/visualize/stroke_value.hpp"

namespace selvo::library {

class StyleChain;

using SmartStroke = Smart<Stroke<Length>>;
using SmartOptionalStroke = Smart<std::optional<Stroke<Length>>>;
using SmartSideStrokes = Smart<SideStrokes>;
using SidesRel = Sides<std::optional<Rel>>;
using CornersRel = Corners<std::optional<Rel>>;

// The folds of strokes (`fold`, stroke_casts.hpp): auto on either side keeps
// the inner value, and so does none where none is allowed; two strokes merge
// part by part; per-side strokes fold side by side.

// ---- Getters ----------------------------------------------------------------------------

// Curves, circles, ellipses and polygons: auto, none or a stroke.
SmartOptionalStroke get_folded_shape_stroke(const StyleChain& chain, Element elem,
                                            std::uint8_t id, SmartOptionalStroke fallback);
// Rectangles and squares: auto or a stroke per side.
SmartSideStrokes get_folded_rect_stroke(const StyleChain& chain, Element elem, std::uint8_t id,
                                        SmartSideStrokes fallback);
// Underlines, overlines and strikes (field 0): auto or a stroke.
SmartStroke get_folded_deco_stroke(const StyleChain& chain, Element elem, SmartStroke fallback);
// Highlights, boxes and blocks: a stroke (or none) per side.
SideStrokes get_folded_box_stroke(const StyleChain& chain, Element elem, std::uint8_t id,
                                  SideStrokes fallback);
// Insets and outsets: a relative length per side; set sides never combine.
SidesRel get_folded_sides_rel(const StyleChain& chain, Element elem, std::uint8_t id,
                              SidesRel fallback);
// Corner radii: a relative length per corner.
CornersRel get_folded_radius(const StyleChain& chain, Element elem, std::uint8_t id,
                             CornersRel fallback);
// Alignments: a single-axis alignment takes the other axis from outside.
Alignment get_folded_alignment(const StyleChain& chain, Element elem, std::uint8_t id,
                               Alignment fallback);
// Lines and cancel lines: a stroke, part by part.
Stroke<Length> get_folded_stroke(const StyleChain& chain, Element elem, std::uint8_t id,
                                 Stroke<Length> fallback);


// ---- Grids and tables ---------------------------------------------------------------------

using CellStrokes = PerCell<SideStrokes>;
using CellInsets = PerCell<SidesRel>;

// Lines of grids and tables (field 3): none or a stroke; two strokes merge
// part by part, none on either side keeps the inner value.
SideStroke get_folded_grid_line_stroke(const StyleChain& chain, Element elem, SideStroke fallback);
// Grids and tables (field 8): two single values fold side by side; a
// function or array keeps the inner value whole.
CellStrokes get_folded_grid_stroke(const StyleChain& chain, Element elem, CellStrokes fallback);
// Grids and tables (field 5): as the stroke, each side the inner one if set.
CellInsets get_folded_grid_inset(const StyleChain& chain, Element elem, CellInsets fallback);
// Grid and table cells (field 8): side by side.
SideStrokes get_folded_cell_stroke(const StyleChain& chain, Element elem, SideStrokes fallback);

}  // namespace selvo::library
