#pragma once
// A readable form of a frame for tests and debugging: its size and
// baseline, then one line per item with its position, groups indented
// under their own line (with their clipping and label), shapes by their
// geometry, fill and stroke, images by size and debug form, links by
// destination and size. Lengths are in
// points, rounded to thousandths.

#include <string>

#include "selvo/library/layout/frame.hpp"

namespace selvo::layout {

std::string dump_frame(const library::Frame& frame);

}  // namespace selvo::layout
