/*
 * Wraps a finished frame in a tiling whose tile size is the frame's own, with equal spacing on
 * both axes and an offset along x only.
 */
#pragma once
// Tilings made for tests: a laid-out cell repeated with a spacing and an
// offset.

#include <cstdlib>
#include <memory>

#include "selvo/library/visualize/tile_frame.hpp"

namespace selvo::pdf::testing {

inline library::Tiling tiling_of(library::Frame cell, library::Length spacing,
                                 library::Rel offset_x = library::Rel::zero()) {
  using namespace selvo::library;
  // Measured first, because the lambda below moves the cell away.
  const Size natural = cell.size();
  // Ignores the size asked for, as the cell is already laid out.
  auto layout = [cell = std::move(cell)](Size) -> DiagResult<SharedTileFrame> {
    return SharedTileFrame(std::make_shared<const LaidOutTile>(cell));
  };
  auto made = Tiling::construct(Span::detached(),
                                Spanned<Axes<Length>>{{Length::from_abs(natural.x), Length::from_abs(natural.y)}, Span::detached()},
                                {{spacing, spacing}, Span::detached()}, {{offset_x, Rel::zero()}, Span::detached()},
                                std::nullopt, layout);
  // Arguments the constructor refuses end the test program.
  if (!made) std::abort();
  return *made;
}

}  // namespace selvo::pdf::testing
