#pragma once
// What the shape routines share: points of relative lengths resolved
// against the region, the stroke of an open or closed path, and the check
// that keeps infinite geometry out of frames.

#include <optional>
#include <string_view>

#include "selvo/layout/blocks.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/smart.hpp"
#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::layout::shapes {

// x against the width of `base`, y against its height; em parts at the
// chain's font size.
library::Point resolve_point(const library::Axes<library::Rel>& point, Size base,
                             const StyleChain& styles);

// The stroke of a polygon or curve: auto strokes only an unfilled path
// (with the default stroke), none never; a given stroke is completed with
// the default one.
std::optional<library::FixedStroke> path_stroke(
    const library::Smart<std::optional<library::Stroke<library::Length>>>& stroke, bool filled,
    const StyleChain& styles);

inline bool is_finite(library::Point point) { return point.x.is_finite() && point.y.is_finite(); }
inline bool is_finite(Size size) { return size.x.is_finite() && size.y.is_finite(); }

// One error at `span`: what infinite geometry reports.
library::DiagList infinite_error(library::Span span, std::string_view message);

}  // namespace selvo::layout::shapes
