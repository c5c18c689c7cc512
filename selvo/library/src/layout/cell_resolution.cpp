#include "selvo/library/layout/cell_resolution.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/grid_resolve.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library::grid {
namespace {

// The field ids the two cell kinds share (their field tables agree).
enum CellField : std::uint8_t {
  kX = 1,
  kY = 2,
  kColspan = 3,
  kRowspan = 4,
  kInset = 5,
  kAlign = 6,
  kFill = 7,
  kBreakable = 9,
  // The table cell's internal kind.
  kKind = 10,
};

// The cell's own value, else the newest set rule's (`styled`).
template <class T>
T own_or(const Settable<T>& own, const T& styled) {
  return own.is_set() ? own.get() : styled;
}

SideStrokes cell_styles_stroke(const layout::GridCell*, const StyleChain& styles) {
  return get_grid_cell_stroke(styles);
}
SideStrokes cell_styles_stroke(const model::TableCell*, const StyleChain& styles) {
  return get_table_cell_stroke(styles);
}

// What the set rules of `styles` give cells of kind E.
template <class E>
CellDefaults read_cell_defaults(const StyleChain& styles) {
  const NonZeroU64 one{1};
  CellDefaults defaults{
      .kind = E::elem(),
      .x = styles.get(E::elem(), kX, Smart<std::uint64_t>()),
      .y = styles.get(E::elem(), kY, Smart<std::uint64_t>()),
      .colspan = styles.get(E::elem(), kColspan, one),
      .rowspan = styles.get(E::elem(), kRowspan, one),
      .breakable = styles.get(E::elem(), kBreakable, Smart<bool>()),
      .fill = styles.get(E::elem(), kFill, Smart<std::optional<Paint>>()),
      .align = styles.get(E::elem(), kAlign, Smart<Alignment>()),
      .inset = styles.get(E::elem(), kInset, Smart<Sides<std::optional<Rel>>>()),
      .stroke = cell_styles_stroke(static_cast<const E*>(nullptr), styles),
      .absolute_stroke = {},
  };
  defaults.absolute_stroke = absolute_strokes(defaults.stroke, styles);
  return defaults;
}

}  // namespace

template <class E>
const CellDefaults& cell_defaults(CellStrokeShare& share, const StyleChain& styles) {
  if (!share.defaults || share.defaults->kind != E::elem()) share.defaults = read_cell_defaults<E>(styles);
  return *share.defaults;
}

template const CellDefaults& cell_defaults<layout::GridCell>(CellStrokeShare&, const StyleChain&);
template const CellDefaults& cell_defaults<model::TableCell>(CellStrokeShare&, const StyleChain&);

namespace {

// The steps both cell kinds take; `fields` is the cell's own record, made
// the content's sole holder with its hash cleared. `single_stroke`: the
// grid's stroke is the same at every position.
template <class E>
Cell resolve_fields(Content content, E& fields, std::uint64_t x, std::uint64_t y,
                    ResolvedProperties grid, bool breakable_default, const StyleChain& styles,
                    CellStrokeShare* strokes, bool single_stroke = false) {
  CellStrokeShare own_share;
  CellStrokeShare& share = strokes != nullptr ? *strokes : own_share;
  const CellDefaults& defaults = cell_defaults<E>(share, styles);

  const std::uint64_t colspan = own_or(fields.colspan, defaults.colspan).get;
  const std::uint64_t rowspan = own_or(fields.rowspan, defaults.rowspan).get;

  const Smart<bool> breakable_own = own_or(fields.breakable, defaults.breakable);
  const bool breakable = breakable_own.is_auto() ? breakable_default : *breakable_own.custom();

  const auto fill_own = own_or(fields.fill, defaults.fill);
  std::optional<Paint> fill = fill_own.is_auto() ? std::move(grid.fill) : *fill_own.custom();

  // The cell's own stroke: the set rules' strokes folded, with the cell's
  // field over them. A cell without a stroke of its own under the grid's
  // single stroke strokes as the first such cell did.
  const bool plain = single_stroke && !fields.stroke.is_set();
  CellStrokeShare::Stroked made;
  if (!plain || !share.plain_stroke) {
    const SideStrokes own_stroke = fields.stroke.is_set()
                                       ? absolute_strokes(fold(fields.stroke.get(), defaults.stroke), styles)
                                       : defaults.absolute_stroke;
    const SideStrokes folded = fold(own_stroke, grid.stroke);
    auto final_side = [](const std::optional<SideStroke>& side) -> SideStroke {
      return side ? *side : SideStroke();
    };
    auto overridden = [](const std::optional<SideStroke>& side) { return side && side->has_value(); };
    const Sides<SideStroke> stroke = folded.map(final_side);
    made.stroke = stroke.map([&](const SideStroke& side) { return share.share(side); });
    made.overridden = own_stroke.map(overridden);
    made.sides = share.share_sides(made.stroke, made.overridden);
    share.stroke.write(made.field,
                       stroke.map([](const SideStroke& side) { return std::optional<SideStroke>(side); }));
    if (plain) share.plain_stroke = std::move(made);
  }
  const CellStrokeShare::Stroked& stroked = plain ? *share.plain_stroke : made;

  const Smart<Alignment> align_own = own_or(fields.align, defaults.align);
  Smart<Alignment> align = align_own;
  if (align_own.is_auto()) {
    align = grid.align;
  } else if (!grid.align.is_auto()) {
    align = Alignment::fold(*align_own.custom(), *grid.align.custom());
  }

  const auto inset_own = own_or(fields.inset, defaults.inset);
  Sides<std::optional<Rel>> inset =
      inset_own.is_auto() ? grid.inset : fold(*inset_own.custom(), grid.inset);

  fields.x.set(Smart<std::uint64_t>(x));
  fields.y.set(Smart<std::uint64_t>(y));
  share.fill.write(fields.fill, Smart<std::optional<Paint>>(fill));
  fields.align.set(align);
  share.inset.write(fields.inset, Smart<Sides<std::optional<Rel>>>(inset));
  fields.stroke = stroked.field;
  fields.breakable.set(Smart<bool>(breakable));

  static_assert(kMaxGridRows <= UINT32_MAX && kMaxGridPositions <= UINT32_MAX && kMaxGridColumns <= UINT16_MAX);
  // A default cell takes the set rules' spans without the check a placed
  // cell's get; any span past the largest grid lays out as that one, so a
  // larger one is kept as the largest that fits.
  return Cell{.body = std::move(content),
              .fill = share.share_fill(std::move(fill)),
              .sides = stroked.sides,
              .rowspan = static_cast<std::uint32_t>(std::min<std::uint64_t>(rowspan, UINT32_MAX)),
              .colspan = static_cast<std::uint16_t>(std::min<std::uint64_t>(colspan, UINT16_MAX)),
              .breakable = breakable};
}

template <class E>
E& own_fields(Content& content) {
  Packed<E>* packed = content.to_packed_mut<E>();
  if (packed == nullptr) {
    utils::fault("cell resolution was given content that is no " + std::string(E::kVtable.name));
  }
  return packed->fields_mut();
}

// The grid's fill at (x, y). A function that discards its first argument
// (`(_, y) => ..`, the usual stripes) gives every cell of a row the same
// fill, so it is called once per row.
DiagResult<std::optional<Paint>> resolve_fill(const CellResolver& grid, std::uint64_t x, std::uint64_t y) {
  const Func* func = grid.fill.func();
  if (grid.strokes == nullptr || func == nullptr || !func->discards_positional(0)) {
    return grid.fill.resolve(grid.engine, grid.context, x, y);
  }
  auto& last = grid.strokes->row_fill;
  if (last && last->first == y) return last->second;
  SELVO_TRY(std::optional<Paint> fill, grid.fill.resolve(grid.engine, grid.context, x, y));
  last.emplace(y, fill);
  return fill;
}

// `plain`: the cell has no stroke of its own; it then needs no copy of the
// grid's single stroke once the share holds the strokes of such cells.
template <class Resolve>
DiagResult<Cell> resolve_placed(const CellResolver& grid, std::uint64_t x, std::uint64_t y,
                                std::uint64_t rowspan, bool plain, Resolve&& resolve) {
  const bool single_stroke = grid.stroke.single() != nullptr;
  const bool stroke_known = plain && single_stroke && grid.strokes != nullptr && grid.strokes->plain_stroke;
  SELVO_TRY(auto properties, resolve_cell_properties(
      [&] { return resolve_fill(grid, x, y); },
      [&] { return grid.align.resolve(grid.engine, grid.context, x, y); },
      [&] { return grid.inset.resolve(grid.engine, grid.context, x, y); },
      [&]() -> DiagResult<SideStrokes> {
        if (stroke_known) return SideStrokes();
        SELVO_TRY(auto stroke, grid.stroke.resolve(grid.engine, grid.context, x, y));
        // Single and array strokes were made absolute before placement;
        // what a function gives is made absolute here.
        if (grid.stroke.func() != nullptr) stroke = absolute_strokes(std::move(stroke), grid.styles);
        return stroke;
      }));
  const bool breakable = breakable_by_default(grid.rows, grid.row_gutter, y, rowspan,
                                              [](const Sizing& sizing) { return sizing.is_auto(); });
  return resolve(std::move(properties), breakable, single_stroke);
}

}  // namespace

Stroke<Length> absolute_stroke(const Stroke<Length>& stroke, const StyleChain& styles) {
  auto absolute = [&](const Length& length) { return Length::from_abs(resolve(length, styles)); };
  Stroke<Length> out = stroke;
  if (out.thickness) out.thickness = absolute(*out.thickness);
  if (out.dash && *out.dash) {
    LengthDashPattern& pattern = **out.dash;
    pattern.phase = absolute(pattern.phase);
    for (DashLength<Length>& entry : pattern.array) {
      if (const Length* length = std::get_if<Length>(&entry)) entry = absolute(*length);
    }
  }
  return out;
}

SideStrokes absolute_strokes(SideStrokes sides, const StyleChain& styles) {
  return sides.map([&](std::optional<SideStroke> side) {
    if (side && *side) **side = absolute_stroke(**side, styles);
    return side;
  });
}

CellStroke CellStrokeShare::share(const SideStroke& stroke) {
  if (!stroke) return CellStroke();
  for (const utils::Arc<Stroke<Length>>& made : made_) {
    if (*made == *stroke) return CellStroke(made);
  }
  utils::Arc<Stroke<Length>> made = utils::make_arc<Stroke<Length>>(*stroke);
  if (made_.size() < kRemembered) made_.push_back(made);
  return CellStroke(std::move(made));
}

CellFill CellStrokeShare::share_fill(std::optional<Paint> fill) {
  if (!(last_fill_ == fill)) {
    std::swap(last_fill_, before_fill_);
    if (!(last_fill_ == fill)) last_fill_ = CellFill(std::move(fill));
  }
  return last_fill_;
}

CellSides CellStrokeShare::share_sides(const Sides<CellStroke>& stroke, const Sides<bool>& overridden) {
  auto holds = [&](const CellSides& sides) {
    return sides.get().stroke == stroke && sides.get().overridden == overridden;
  };
  if (!holds(last_sides_)) {
    std::swap(last_sides_, before_sides_);
    if (!holds(last_sides_)) last_sides_ = CellSides(CellSideSet{.stroke = stroke, .overridden = overridden});
  }
  return last_sides_;
}

namespace {

Cell grid_cell_fields(Content cell, std::uint64_t x, std::uint64_t y, ResolvedProperties grid, bool breakable,
                      const StyleChain& styles, CellStrokeShare* strokes, bool single_stroke) {
  auto& fields = own_fields<layout::GridCell>(cell);
  return resolve_fields(std::move(cell), fields, x, y, std::move(grid), breakable, styles, strokes,
                        single_stroke);
}

Cell table_cell_fields(Content cell, std::uint64_t x, std::uint64_t y, ResolvedProperties grid, bool breakable,
                       const StyleChain& styles, Smart<CellKind> kind, CellStrokeShare* strokes,
                       bool single_stroke) {
  auto& fields = own_fields<model::TableCell>(cell);
  // A kind set on the cell or by the newest set rule stays; auto takes the
  // one the table gives.
  if (fields.kind.is_auto()) {
    fields.kind = styles.get(model::TableCell::elem(), kKind, Smart<CellKind>());
    if (fields.kind.is_auto()) fields.kind = kind;
  }
  return resolve_fields(std::move(cell), fields, x, y, std::move(grid), breakable, styles, strokes,
                        single_stroke);
}

// Whether the content is a cell of kind E without a stroke of its own.
template <class E>
bool without_stroke(const Content& cell) {
  const Packed<E>* packed = cell.to_packed<E>();
  return packed != nullptr && !(*packed)->stroke.is_set();
}

}  // namespace

Cell resolve_grid_cell_fields(Content cell, std::uint64_t x, std::uint64_t y,
                              ResolvedProperties grid, bool breakable, const StyleChain& styles,
                              CellStrokeShare* strokes) {
  return grid_cell_fields(std::move(cell), x, y, std::move(grid), breakable, styles, strokes, false);
}

Cell resolve_table_cell_fields(Content cell, std::uint64_t x, std::uint64_t y,
                               ResolvedProperties grid, bool breakable, const StyleChain& styles,
                               Smart<CellKind> kind, CellStrokeShare* strokes) {
  return table_cell_fields(std::move(cell), x, y, std::move(grid), breakable, styles, std::move(kind), strokes,
                           false);
}

DiagResult<Cell> resolve_grid_cell(const CellResolver& grid, Content cell, std::uint64_t x,
                                   std::uint64_t y, std::uint64_t rowspan) {
  const bool plain = without_stroke<layout::GridCell>(cell);
  return resolve_placed(grid, x, y, rowspan, plain,
                        [&](ResolvedProperties properties, bool breakable, bool single_stroke) {
                          return grid_cell_fields(std::move(cell), x, y, std::move(properties), breakable,
                                                  grid.styles, grid.strokes, single_stroke);
                        });
}

DiagResult<Cell> resolve_table_cell(const CellResolver& grid, Content cell, std::uint64_t x,
                                    std::uint64_t y, std::uint64_t rowspan, Smart<CellKind> kind) {
  const bool plain = without_stroke<model::TableCell>(cell);
  return resolve_placed(grid, x, y, rowspan, plain,
                        [&](ResolvedProperties properties, bool breakable, bool single_stroke) {
                          return table_cell_fields(std::move(cell), x, y, std::move(properties), breakable,
                                                   grid.styles, std::move(kind), grid.strokes, single_stroke);
                        });
}

}  // namespace selvo::library::grid
