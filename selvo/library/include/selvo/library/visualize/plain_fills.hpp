#pragma once
// Plain fills (an opaque colour filling a rectangle of positive size,
// without a stroke) and how runs of them join: among such fills of one
// colour the order of drawing shows nowhere, and a table fills each cell of
// a striped row on its own. The layout joins a grid's fills and the export
// joins whatever runs reach it; both take these steps, so that the same
// rectangles come out in the same order and every sum rounds alike.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/library/visualize/shape.hpp"

namespace selvo::library {

inline bool is_plain_fill(const Shape& shape) {
  if (shape.stroke || !shape.fill) return false;
  const Color* color = shape.fill->color();
  if (color == nullptr || !color->is_process()) return false;
  const std::optional<float> alpha = color->process().alpha();
  if (alpha && !(*alpha >= 1.0f)) return false;
  const auto* rect = std::get_if<RectGeometry>(&shape.geometry);
  if (rect == nullptr) return false;
  const auto positive = [](Abs side) { return side > Abs::zero() && std::isfinite(side.to_raw()); };
  return positive(rect->size.x) && positive(rect->size.y);
}

struct FillRect {
  Point at;
  Size size;
};

// A run's fills in the order they are joined in: by their rows, each
// numbered by its first fill, then from left to right.
struct FillOrder {
  FillRect rect;
  std::uint32_t seq = 0;  // in the run
  std::uint32_t row = 0;  // the `seq` of the row's first fill
};

// The rectangles for a run of plain fills of one colour (`rect_of` gives
// each entry's): those of one row that touch joined, rows in the order
// first met, each from left to right. Left empty when nothing joins (or a
// position is not finite), so that the fills are drawn as they come.
// `order` is room the caller keeps between runs.
template <class Entry, class RectOf>
void join_plain_fills(std::span<const Entry> run, RectOf rect_of, std::vector<FillRect>& joined,
                      std::vector<FillOrder>& order) {
  joined.clear();
  // A run that is one row's cells from left to right is joined as it comes.
  const FillRect first = rect_of(run.front());
  bool one_row = true;
  Point previous = first.at;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const FillRect rect = rect_of(run[i]);
    if (!std::isfinite(rect.at.x.to_raw()) || !std::isfinite(rect.at.y.to_raw())) return;
    if (one_row && i > 0) {
      one_row = rect.at.y == first.at.y && rect.size.y == first.size.y && !(rect.at.x < previous.x);
    }
    previous = rect.at;
  }
  const auto join = [&joined](const FillRect& rect) {
    FillRect* last = joined.empty() ? nullptr : &joined.back();
    const bool same_row = last != nullptr && last->at.y == rect.at.y && last->size.y == rect.size.y;
    if (same_row && last->at.x + last->size.x == rect.at.x) {
      last->size.x = last->size.x + rect.size.x;
    } else {
      joined.push_back(rect);
    }
  };
  if (one_row) {
    for (const Entry& entry : run) join(rect_of(entry));
  } else {
    // Rows by their top and height, in the order first met (a table fills
    // column by column), each from left to right, fills at the same place
    // in the run's order.
    order.clear();
    order.reserve(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) order.push_back({rect_of(run[i]), static_cast<std::uint32_t>(i), 0});
    std::sort(order.begin(), order.end(), [](const FillOrder& a, const FillOrder& b) {
      if (a.rect.at.y != b.rect.at.y) return a.rect.at.y < b.rect.at.y;
      if (a.rect.size.y != b.rect.size.y) return a.rect.size.y < b.rect.size.y;
      return a.seq < b.seq;
    });
    for (std::size_t i = 0; i < order.size(); ++i) {
      const bool same =
          i > 0 && order[i].rect.at.y == order[i - 1].rect.at.y && order[i].rect.size.y == order[i - 1].rect.size.y;
      order[i].row = same ? order[i - 1].row : order[i].seq;
    }
    std::sort(order.begin(), order.end(), [](const FillOrder& a, const FillOrder& b) {
      if (a.row != b.row) return a.row < b.row;
      if (a.rect.at.x != b.rect.at.x) return a.rect.at.x < b.rect.at.x;
      return a.seq < b.seq;
    });
    for (const FillOrder& entry : order) join(entry.rect);
  }
  if (joined.size() == run.size()) joined.clear();
}

}  // namespace selvo::library
