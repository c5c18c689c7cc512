#pragma once
// The top and bottom edges of text: a font metric or a fixed length.

#include <cstdint>
#include <variant>

#include "selvo/library/layout/length.hpp"

namespace selvo::library {

// The text edges the text settings name; `Bounds` measures what the caller
// passes as `EdgeBounds`.
enum class TopEdgeMetric : std::uint8_t { Ascender, CapHeight, XHeight, Baseline, Bounds };
enum class BottomEdgeMetric : std::uint8_t { Baseline, Descender, Bounds };
using TopEdge = std::variant<TopEdgeMetric, Length>;
using BottomEdge = std::variant<BottomEdgeMetric, Length>;

}  // namespace selvo::library
