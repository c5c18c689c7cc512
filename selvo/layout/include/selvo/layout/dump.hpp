#pragma once
// A readable form of a frame for tests and debugging: its size and
// baseline, then one line per item with its position, groups indented
// under their own line (with their clipping and label), shapes by their
// geometry, fill and stroke, images by size and debug form, links by
// destination and size. Lengths are in
// points, rounded to thousandths. Locations (of tags and link destinations)
// are written whole, unlike their debug form, which keeps only the low 16
// bits: two locations of one dump never print alike.

#include <string>

#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/frame.hpp"

namespace selvo::layout {

std::string dump_frame(const library::Frame& frame);

// A tag as dump_frame writes it: "Start(name, Location(n))" or
// "End(Location(n))" with the whole number.
std::string dump_tag(const library::ElementTag& tag);

}  // namespace selvo::layout
