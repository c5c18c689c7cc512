// The fills and lines of a finished grid. Lines come from the cells'
// per-side strokes and from the explicit lines, folded with fixed
// priorities, cut into segments where the stroke changes or a spanning
// cell interrupts them, and sorted so that thicker and more important lines
// lie on top; fills and lines go beneath the cell contents.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "grid/layouter.hpp"
#include "pages/pages.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/plain_fills.hpp"
#include "selvo/library/visualize/shape.hpp"

namespace selvo::layout::grid {
namespace {

using library::FixedStroke;
using library::FrameItem;
using library::LinePosition;
using library::Point;
using library::Shape;
using StrokeL = library::Stroke<library::Length>;
using SideStroke = std::optional<StrokeL>;
namespace lg = library::grid;

// Where a segment's stroke comes from, from lowest to highest priority.
enum class StrokePriority : std::uint8_t { FromGrid = 0, FromCell = 1, FromLine = 2 };

// A cell's side as the stroke it draws, shared with the cells that draw
// the same; null where it draws none.
using StrokeRef = const StrokeL*;

// The stroke of one track: where a cell's side alone decides it, that side
// itself (the boundaries of a long table ask for one at every cell, and
// most are the one stroke the whole table shares); else the folded stroke.
struct Decided {
  StrokeRef shared;
  std::optional<StrokeL> folded;
  StrokePriority priority;

  const StrokeL& stroke() const { return shared != nullptr ? *shared : *folded; }
};

struct StrokeSegment {
  StrokeL stroke;
  // The cell side the segment was started from, if it was one: the tracks
  // that draw the same side then continue it without comparing strokes.
  StrokeRef shared;
  Abs start;
  Abs extent;
  StrokePriority priority;
};

// Explicit lines that apply at one boundary, with the position they must
// have there.
struct LineList {
  const std::vector<lg::Line>* lines;
  LinePosition position;
};

StrokeRef side_of(const lg::CellStroke& side) { return side ? &*side : nullptr; }

StrokePriority priority_of(const std::optional<SideStroke>& line, bool first_flag, bool second_flag) {
  if (line) return StrokePriority::FromLine;
  return first_flag || second_flag ? StrokePriority::FromCell : StrokePriority::FromGrid;
}

// Consecutive tracks with the same stroke and priority become one segment.
// `out` is emptied first: one list serves every boundary of a region.
template <class StrokeAt>
void stroke_segments(const std::vector<std::pair<std::size_t, Abs>>& tracks, const StrokeAt& stroke_at,
                     std::vector<StrokeSegment>& out) {
  out.clear();
  std::optional<StrokeSegment> current;
  Abs offset;
  for (const auto& [index, size] : tracks) {
    std::optional<Decided> decided = stroke_at(index);
    if (decided) {
      const bool continues = current && current->priority == decided->priority &&
                             ((decided->shared != nullptr && decided->shared == current->shared) ||
                              current->stroke == decided->stroke());
      if (continues) {
        current->extent += size;
      } else {
        if (current) out.push_back(std::move(*current));
        StrokeL stroke = decided->shared != nullptr ? *decided->shared : std::move(*decided->folded);
        current = StrokeSegment{std::move(stroke), decided->shared, offset, size, decided->priority};
      }
    } else if (current) {
      out.push_back(std::move(*current));
      current.reset();
    }
    offset += size;
  }
  if (current) out.push_back(std::move(*current));
}

// The stroke between two cells: the preferred cell's side folded over the
// other's, then the explicit lines' stroke (outer none: unspecified; inner
// none: no line) over that. A side that decides alone is handed on as the
// cells share it, uncopied: the boundaries of a long table ask this for
// every cell.
std::optional<Decided> decide(const std::optional<SideStroke>& line, StrokeRef preferred, StrokeRef other,
                              bool first_flag, bool second_flag) {
  if (line && !*line) return std::nullopt;
  const StrokePriority priority = priority_of(line, first_flag, second_flag);
  // A stroke folded over itself is itself.
  if (preferred == other) other = nullptr;
  if (preferred == nullptr) std::swap(preferred, other);
  if (!line) {
    if (preferred == nullptr) return std::nullopt;
    if (other == nullptr) return Decided{preferred, std::nullopt, priority};
    return Decided{nullptr, preferred->fold(*other), priority};
  }
  // The explicit lines' stroke is folded for this boundary alone.
  const StrokeL& drawn = **line;
  if (preferred == nullptr) return Decided{nullptr, drawn, priority};
  return Decided{nullptr, drawn.fold(other != nullptr ? preferred->fold(*other) : *preferred), priority};
}

// A line to draw: its shape is the `shape`-th that its region asks for.
struct Entry {
  Abs thickness;
  StrokePriority priority;
  Point pos;
  std::size_t shape;
};

// The shapes a region's fills and lines ask for, in the order they ask, and
// where each item goes (fills first, then lines, thinnest first).
struct RegionShapes {
  std::vector<Shape> asked;
  std::vector<std::pair<Point, std::size_t>> placed;

  std::size_t ask(Shape shape) {
    asked.push_back(std::move(shape));
    return asked.size() - 1;
  }
};

// A segment drawn as a line at `across` (x for vertical lines, y for
// horizontal ones) from `along`; its ends overlap by half the thickness, so
// that corners meet without gaps.
// The shapes of one grid's fills and lines, each made once: the rows of a
// long table draw the same line and the cells of a column the same fill
// again and again, and every page of it is kept until the export. Only the
// last few shapes are looked at, as repeats come close together.
class ShapeShare final {
 public:
  explicit ShapeShare(Span span) : span_(span) {}

  library::ShapeItem item(Shape shape) {
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
      if (made->first == shape) return made->second;
    }
    library::ShapeItem item = library::shape_item(shape, span_);
    if (made_.size() == kKept) made_.erase(made_.begin());
    made_.emplace_back(std::move(shape), item);
    return item;
  }

 private:
  static constexpr std::size_t kKept = 8;
  Span span_;
  std::vector<std::pair<Shape, library::ShapeItem>> made_;
};

Entry line_entry(const StrokeSegment& segment, FixedStroke fixed, bool vertical, Abs across, Abs along,
                 RegionShapes& shapes) {
  const Abs w = fixed.thickness;
  const Point end = vertical ? Point{Abs::zero(), segment.extent + w} : Point{segment.extent + w, Abs::zero()};
  const Point pos = vertical ? Point{across, along - w / 2.0} : Point{along - w / 2.0, across};
  Shape shape{library::LineGeometry{end}, std::nullopt, library::FillRule::NonZero, std::move(fixed)};
  return Entry{w, segment.priority, pos, shapes.ask(std::move(shape))};
}

// The rectangles the export draws for a run of plain fills of one colour;
// empty where nothing joins.
std::vector<library::FillRect> joined_fills(std::span<const std::pair<Point, Shape>> run) {
  std::vector<library::FillRect> joined;
  std::vector<library::FillOrder> order;
  library::join_plain_fills(
      run,
      [](const std::pair<Point, Shape>& fill) {
        return library::FillRect{fill.first, std::get<library::RectGeometry>(fill.second.geometry).size};
      },
      joined, order);
  return joined;
}

// A region's fills (cell by cell, column by column) as the export draws
// them: a striped row is one rectangle instead of one a cell, kept with
// every page of a long table until the export. Runs of plain fills of one
// colour are taken as the export takes them, so the same rectangles are
// drawn in the same order, and drawn alone the joined ones join no further.
void join_fills(std::vector<std::pair<Point, Shape>>& fills) {
  std::vector<std::pair<Point, Shape>> out;
  std::size_t index = 0;
  while (index < fills.size()) {
    if (library::is_plain_fill(fills[index].second)) {
      std::size_t end = index + 1;
      while (end < fills.size() && library::is_plain_fill(fills[end].second) &&
             *fills[end].second.fill == *fills[index].second.fill) {
        ++end;
      }
      if (end - index > 1) {
        const std::vector<library::FillRect> joined =
            joined_fills(std::span<const std::pair<Point, Shape>>(fills).subspan(index, end - index));
        if (!joined.empty()) {
          if (out.empty()) {
            out.reserve(fills.size());
            for (std::size_t i = 0; i < index; ++i) out.push_back(std::move(fills[i]));
          }
          const library::Paint paint = *fills[index].second.fill;
          for (const library::FillRect& rect : joined) {
            out.emplace_back(rect.at, Shape{library::RectGeometry{rect.size}, paint, library::FillRule::NonZero,
                                            std::nullopt});
          }
          index = end;
          continue;
        }
      }
    }
    if (!out.empty()) out.push_back(std::move(fills[index]));
    ++index;
  }
  if (!out.empty()) fills = std::move(out);
}

}  // namespace

Fragment GridLayouter::render_fills_strokes() {
  if (cols() == 0) return Fragment(std::move(finished_frames_));
  const std::size_t k = grid_.has_gutter ? 2 : 1;

  // The explicit lines stored for boundary i of `count` tracks.
  const auto lines_at = [&](const std::vector<std::vector<lg::Line>>& all, std::size_t i,
                            std::size_t count) -> LineList {
    std::size_t index = i;
    if (grid_.has_gutter) index = i == count ? i / 2 + 1 : i / 2;
    const LinePosition position = is_gutter(i) && i != count ? LinePosition::After : LinePosition::Before;
    return LineList{index < all.size() ? &all[index] : nullptr, position};
  };
  // The stroke of the lines covering track t, folded in order; outer none
  // when no line covers it.
  const auto line_stroke = [&](std::span<const LineList> lists, std::size_t t) {
    std::optional<SideStroke> out;
    for (const LineList& list : lists) {
      if (list.lines == nullptr) continue;
      for (const lg::Line& line : *list.lines) {
        if (line.position != list.position) continue;
        if (line.start * k > t) continue;
        if (line.end && t >= (grid_.has_gutter ? 2 * *line.end - 1 : *line.end)) continue;
        if (!out || !line.stroke) {
          out = line.stroke;
        } else if (!*out) {
          out = line.stroke;
        } else {
          out = line.stroke->fold(**out);
        }
      }
    }
    return out;
  };
  const auto resolve = [&](const StrokeL& stroke) {
    return library::unwrap_or(library::resolve(stroke, font_size_), FixedStroke{});
  };

  std::vector<Abs> column_starts(cols() + 1);
  for (std::size_t x = 0; x < cols(); ++x) column_starts[x + 1] = column_starts[x] + column_widths_[x];
  std::vector<std::pair<std::size_t, Abs>> columns;
  for (std::size_t x = 0; x < cols(); ++x) columns.emplace_back(x, column_widths_[x]);

  // Each region's lines and fills are its own, found at once on the pool's
  // threads where the grid is laid out there (a long table's pages); their
  // shapes are then made in region order, shared as one after another.
  std::vector<RegionShapes> regions(finished_frames_.size());
  pages::for_each_nested(finished_frames_.size(), [&](std::size_t region) {
    RegionShapes& shapes = regions[region];
    const std::vector<RowPiece>& pieces = region_rows_[region];
    if (pieces.empty()) return;
    const FinishedHeaderRowInfo info = region < header_row_infos_.size() ? header_row_infos_[region] : FinishedHeaderRowInfo{};
    const bool in_last = region + 1 == finished_frames_.size();
    // Room for the most a region can ask for: a line on each side of every
    // cell and a fill in each; grown shape by shape, the lists of a page of
    // a long table were moved over and over.
    const std::size_t most_lines = (cols() + 1) * pieces.size() + (pieces.size() + 1) * cols();
    std::vector<Entry> entries;
    entries.reserve(most_lines);
    shapes.asked.reserve(most_lines + cols() * pieces.size());
    shapes.placed.reserve(most_lines + cols() * pieces.size());

    // Vertical lines.
    std::vector<std::pair<std::size_t, Abs>> tracks;
    tracks.reserve(pieces.size());
    for (const RowPiece& piece : pieces) tracks.emplace_back(piece.y, piece.height);
    // Made once for all the boundaries of the region, each of which clears
    // them: a long table has a boundary for every row.
    std::vector<StrokeSegment> segments;
    std::vector<LineList> lists;
    for (std::size_t x = 0; x <= cols(); ++x) {
      const Abs dx = right_to_left_ ? total_width_ - column_starts[x] : column_starts[x];
      lists.assign(1, lines_at(grid_.vlines, x, cols()));
      const auto stroke_at = [&](std::size_t y) -> std::optional<Decided> {
        const std::optional<SideStroke> line = line_stroke(lists, y);
        // The cell right of the boundary, looked up once for both questions.
        lg::TrackPos start;
        const Cell* const after = x < cols() ? covering(x, y, &start) : nullptr;
        if (x != 0 && after != nullptr && start.x < x) return std::nullopt;
        StrokeRef left = nullptr;
        StrokeRef right = nullptr;
        bool left_flag = false;
        bool right_flag = false;
        if (x > 0) {
          if (const Cell* cell = covering(x - 1, y, nullptr)) {
            left = side_of(cell->stroke().right);
            left_flag = cell->stroke_overridden().right;
          }
        }
        if (after != nullptr) {
          right = side_of(after->stroke().left);
          right_flag = after->stroke_overridden().left;
        }
        return left_flag && !right_flag ? decide(line, left, right, left_flag, right_flag)
                                        : decide(line, right, left, left_flag, right_flag);
      };
      stroke_segments(tracks, stroke_at, segments);
      for (const StrokeSegment& segment : segments) {
        entries.push_back(line_entry(segment, resolve(segment.stroke), true, dx, segment.start, shapes));
      }
    }

    // Horizontal lines, at each boundary between this region's rows.
    Abs dy;
    for (std::size_t j = 0; j <= pieces.size(); ++j) {
      const std::size_t y = j < pieces.size() ? pieces[j].y : rows();
      const std::optional<std::size_t> top = j > 0 ? std::optional<std::size_t>(pieces[j - 1].y) : std::nullopt;
      const std::optional<std::size_t> header_end =
          info.header_rows >= 1 && j == info.header_rows ? std::optional<std::size_t>(info.header_end) : std::nullopt;
      lists.clear();
      if (top && *top + 1 != y && !(header_end && *top + 1 == *header_end)) {
        lists.push_back(lines_at(grid_.hlines, *top + 1, rows()));
      }
      lists.push_back(lines_at(grid_.hlines, y, rows()));
      if (j == 0 && y != 0) {
        LineList border = lines_at(grid_.hlines, 0, rows());
        border.position = LinePosition::Before;
        lists.push_back(border);
      }
      if (header_end) {
        bool zero_above = true;
        if (grid_.has_gutter) {
          const auto* rel = top ? std::get_if<library::Rel>(&grid_.rows[*top].v) : nullptr;
          zero_above = rel != nullptr && rel->rel.is_zero() && rel->abs.abs.to_raw() == 0.0 && rel->abs.em.get() == 0.0;
        }
        if (zero_above) lists.push_back(lines_at(grid_.hlines, *header_end, rows()));
      }
      const auto stroke_at = [&](std::size_t x) -> std::optional<Decided> {
        const std::optional<SideStroke> line = line_stroke(lists, x);
        // The cell below the boundary, looked up once for both questions.
        lg::TrackPos start;
        const Cell* const beneath = y < rows() ? covering(x, y, &start) : nullptr;
        if (y != 0 && beneath != nullptr && start.y < y) {
          const auto first = std::find_if(pieces.begin(), pieces.end(),
                                          [&](const RowPiece& piece) { return piece.y >= start.y; });
          if (first != pieces.end() && first->y < y) return std::nullopt;
        }
        StrokeRef upper = nullptr;
        bool upper_flag = false;
        if (top) {
          if (const Cell* cell = covering(x, *top, nullptr)) {
            upper = side_of(cell->stroke().bottom);
            upper_flag = cell->stroke_overridden().bottom;
          }
        } else if (y != 0) {
          // A later region's top edge looks like the grid's top border.
          if (const Cell* cell = covering(x, 0, nullptr)) {
            upper = side_of(cell->stroke().top);
            upper_flag = cell->stroke_overridden().top;
          }
        }
        const bool use_bottom = !in_last && (!top || *top + 1 != rows()) && y == rows();
        StrokeRef lower = nullptr;
        bool lower_flag = false;
        if (use_bottom) {
          if (const Cell* cell = covering(x, rows() - 1, nullptr)) {
            lower = side_of(cell->stroke().bottom);
            lower_flag = cell->stroke_overridden().bottom;
          }
        } else if (beneath != nullptr) {
          lower = side_of(beneath->stroke().top);
          lower_flag = beneath->stroke_overridden().top;
        }
        bool prefer_lower = true;
        const bool footer_rule = has_repeating_footer() && footer_start() > (top ? *top + 1 : 1) &&
                                 (y >= footer_start() || use_bottom);
        if (!footer_rule && !use_bottom) {
          const bool from_header = header_end && top && *top < *header_end && *header_end < y;
          prefer_lower = !(from_header || (!top && y != 0) || (upper_flag && !lower_flag));
        }
        return prefer_lower ? decide(line, lower, upper, upper_flag, lower_flag)
                            : decide(line, upper, lower, upper_flag, lower_flag);
      };
      stroke_segments(columns, stroke_at, segments);
      for (const StrokeSegment& segment : segments) {
        const Abs x = right_to_left_ ? total_width_ - segment.start - segment.extent : segment.start;
        entries.push_back(line_entry(segment, resolve(segment.stroke), false, dy, x, shapes));
      }
      if (j < pieces.size()) dy += pieces[j].height;
    }

    // Thicker lines over thinner ones; at equal thickness the higher
    // priority on top, then horizontal over vertical (emitted later).
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.thickness != b.thickness) return a.thickness < b.thickness;
      return a.priority < b.priority;
    });

    // Fills.
    std::vector<std::pair<Point, Shape>> fills;
    for (std::size_t x = 0; x < cols(); ++x) {
      Abs fill_y;
      for (std::size_t j = 0; j < pieces.size(); ++j) {
        const RowPiece& piece = pieces[j];
        const Abs piece_y = fill_y;
        fill_y += piece.height;
        lg::TrackPos start;
        const Cell* cell = covering(x, piece.y, &start);
        if (cell == nullptr || start.x != x || !cell->fill) continue;
        const std::size_t span = effective(cell->rowspan);
        if (start.y < piece.y) {
          // The fill restarts in each region at the cell's first visible row.
          const auto first = std::find_if(pieces.begin(), pieces.end(),
                                          [&](const RowPiece& p) { return p.y >= start.y; });
          if (first != pieces.begin() + static_cast<std::ptrdiff_t>(j)) continue;
        }
        const Abs width = spanned_width(*cell, x);
        Abs height = piece.height;
        if (span != 1) {
          height = Abs::zero();
          for (const RowPiece& p : pieces) {
            if (p.y >= start.y && p.y < start.y + span) height += p.height;
          }
        }
        const Abs fx = right_to_left_ ? total_width_ - (column_starts[x] + width) : column_starts[x];
        if (fills.empty()) fills.reserve(cols() * pieces.size());
        fills.emplace_back(Point{fx, piece_y}, Shape{library::RectGeometry{Size{width, height}}, cell->fill,
                                                     library::FillRule::NonZero, std::nullopt});
      }
    }
    join_fills(fills);
    std::vector<std::pair<Point, std::size_t>>& below = shapes.placed;
    for (auto& [pos, shape] : fills) below.emplace_back(pos, shapes.ask(std::move(shape)));
    for (const Entry& entry : entries) below.emplace_back(entry.pos, entry.shape);
  });
  // The shapes are shared in region order; each region's list then takes
  // its own on the pool's threads, the rows' entries moved up behind them.
  ShapeShare share(span_);
  std::vector<std::vector<library::ShapeItem>> made(regions.size());
  for (std::size_t region = 0; region < regions.size(); ++region) {
    RegionShapes& shapes = regions[region];
    made[region].reserve(shapes.asked.size());
    for (Shape& shape : shapes.asked) made[region].push_back(share.item(std::move(shape)));
  }
  pages::for_each_nested(regions.size(), [&](std::size_t region) {
    const RegionShapes& shapes = regions[region];
    if (shapes.placed.empty()) return;
    auto& items = finished_frames_[region].items_mut();
    // One list at its final size, the shapes first: inserted at the front,
    // the rows' entries were moved once more.
    std::vector<library::FrameEntry> joined;
    joined.reserve(shapes.placed.size() + items.size());
    for (const auto& [pos, shape] : shapes.placed) joined.emplace_back(pos, made[region][shape]);
    joined.insert(joined.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items = std::move(joined);
  });
  return Fragment(std::move(finished_frames_));
}

}  // namespace selvo::layout::grid
