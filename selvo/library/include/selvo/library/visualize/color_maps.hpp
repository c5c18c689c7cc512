#pragma once
// The predefined colour maps: fixed lists of sRGB colours that documents use
// as ready-made gradient stops (color.map.viridis and the like).

#include <span>
#include <string_view>

#include "selvo/library/visualize/color.hpp"

namespace selvo::library {

struct ColorMap {
  std::string_view name;
  std::span<const ProcessColor> entries;  // index 0 is the low end
};

// The fifteen maps in the module's order.
std::span<const ColorMap> color_maps();

}  // namespace selvo::library
