#pragma once
// Underlines, strike-throughs, overlines and highlights drawn beside each
// text item of a shaped run's frame.

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/text/decoration.hpp"
#include "selvo/library/text/item.hpp"

namespace selvo::layout::inline_ {

// The room an evading line leaves on both sides of a glyph crossing, and the
// shortest piece it still draws, in em of the text.
inline constexpr double kDecorationGap = 0.08;
inline constexpr double kDecorationMinWidth = 0.162;

// Draws `decoration` for the text item `text` of width `width` placed at
// `pos` (x and the baseline's y) in `frame`; `shift` is the run's baseline
// shift. Lines in the background and highlights go beneath everything the
// frame holds so far, other lines over it.
void decorate_text_item(library::Frame& frame, const library::Decoration& decoration,
                        const library::TextItem& text, library::Abs width, library::Abs shift,
                        library::Point pos);

}  // namespace selvo::layout::inline_
