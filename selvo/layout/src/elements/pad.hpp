#pragma once
// Padding's geometry: the regions shrunk by the four sides, and a frame
// grown back by them. Shared by the pad element and the direct layout of a
// table's text cell, whose inset is such a pad.

#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/syntax/span.hpp"

namespace selvo::layout {

// One side: its share of the padded extent and its absolute part.
struct PadSide {
  double ratio = 0.0;
  library::Abs abs;
};

struct Padding {
  PadSide left;
  PadSide top;
  PadSide right;
  PadSide bottom;
};

// The four sides at the font size, or the error of shares that leave no
// room.
library::DiagResult<Padding> resolve_padding(const library::Rel& left, const library::Rel& top,
                                             const library::Rel& right, const library::Rel& bottom,
                                             library::Abs font_size, syntax::Span span);

// `regions` shrunk by the padding; the result borrows `backlog`.
library::Regions padded_regions(const library::Regions& regions, const Padding& padding,
                                std::vector<library::Abs>& backlog);

// A frame laid out in padded regions, grown back by the padding.
void grow_padded(library::Frame& frame, const Padding& padding);

}  // namespace selvo::layout
