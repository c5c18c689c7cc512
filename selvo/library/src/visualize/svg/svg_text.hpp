#pragma once
// Text of an SVG document set into glyph outlines with the caller's fonts.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "selvo/library/visualize/svg_parse.hpp"
#include "visualize/svg/svg_style.hpp"

namespace selvo::library::visualize::svg {

// A piece of text with one style; `x` and `y` start a new chunk.
struct TextSpan {
  std::string text;  // whitespace already collapsed
  SvgStyle style;
  std::optional<double> x, y;
  double dx = 0, dy = 0;
};

struct SpanOutline {
  std::size_t span = 0;  // index into the spans
  PathData path;
};

// The outlines of every span that has glyphs, in user space; chunks are
// placed by their text anchor.
std::vector<SpanOutline> layout_svg_text(SvgCallbacks& callbacks, std::span<const TextSpan> spans);

}  // namespace selvo::library::visualize::svg
