#pragma once
// The values of grids and tables that their elements store: the sizes of
// the tracks, the per-cell properties (one value for every cell, an array
// cycled by column, or a function of the cell's position), the side of a
// track a line lies on, and the holder of the resolved cell grid.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/layout/spacing.hpp"
#include "selvo/library/visualize/stroke_casts.hpp"
#include "selvo/utils/arc.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Context;
struct Engine;

// ---- Track sizes ----------------------------------------------------------------------

// The sizes of a grid's columns, rows or gutters, one per track.
struct TrackSizings {
  std::vector<Sizing> sizings;

  friend bool operator==(const TrackSizings&, const TrackSizings&) = default;
  friend void hash_into(utils::StableHasher& hasher, const TrackSizings& tracks) {
    hash_into(hasher, tracks.sizings);
  }
};

// An array of the sizings.
Value into_value(const TrackSizings& tracks);

// One sizing is one track; an integer n is n automatic tracks ("number must
// be positive" for 0 and less); an array is one track per item.
template <>
struct FromValue<TrackSizings> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<TrackSizings, HintedString> cast(const Value& value);
};

// ---- Per-cell properties --------------------------------------------------------------

// One value for every cell, a function called with a cell's column and row,
// or values cycled by column. Copies share a function and copy the rest.
template <class T>
struct PerCell {
  std::variant<T, Func, std::vector<T>> v;

  PerCell() = default;
  PerCell(T value) : v(std::move(value)) {}  // NOLINT: one value for every cell
  static PerCell function(Func func) {
    PerCell cell;
    cell.v = std::move(func);
    return cell;
  }
  static PerCell array(std::vector<T> items) {
    PerCell cell;
    cell.v = std::move(items);
    return cell;
  }

  const T* single() const { return std::get_if<T>(&v); }
  const Func* func() const { return std::get_if<Func>(&v); }
  const std::vector<T>* items() const { return std::get_if<std::vector<T>>(&v); }

  // The value for column x and row y: the single value; the function's
  // result cast to T (a failing call gives its errors, a failing cast its
  // message at the function's span); the array's entry at x modulo its
  // length, and T's unset value for an empty array.
  DiagResult<T> resolve(Engine& engine, const Context& context, std::uint64_t x,
                        std::uint64_t y) const {
    if (const T* value = single()) return *value;
    if (const std::vector<T>* list = items()) {
      if (list->empty()) return T{};
      return (*list)[x % list->size()];
    }
    const Func& f = *func();
    SELVO_TRY(auto result, f.call_with_cell_position(engine, context, x, y));
    return at_span(FromValue<T>::cast(result), f.span());
  }

  friend bool operator==(const PerCell&, const PerCell&) = default;
  friend void hash_into(utils::StableHasher& hasher, const PerCell& cell) {
    hash_into(hasher, cell.v);
  }
};

// Two single values fold with T's own fold; a function or an array on
// either side keeps the inner value whole.
template <class T>
  requires requires(T inner, const T& outer) { fold(std::move(inner), outer); }
PerCell<T> fold(PerCell<T> inner, const PerCell<T>& outer) {
  const T* in = inner.single();
  const T* out = outer.single();
  if (in == nullptr || out == nullptr) return inner;
  return PerCell<T>(fold(*in, *out));
}

// The single value's own form, the function, or an array of the values.
template <class T>
Value field_value(const PerCell<T>& cell) {
  if (const T* value = cell.single()) return field_value(*value);
  if (const Func* func = cell.func()) return Value::from_func(*func);
  return field_value(*cell.items());
}

// The per-cell cast: an array is cast item by item with T's cast (the
// first failing item's message is the failure), a function is kept as it
// is, and a value that T's kind test accepts goes through T's cast. The
// error for anything else lists T's alternatives, then array and function.
template <class T>
struct FromValue<PerCell<T>> {
  static CastInfo info() {
    return FromValue<T>::info() + CastInfo::of(Kind::Array) + CastInfo::of(Kind::Func);
  }
  static bool castable(const Value& value) {
    return value.is(Kind::Array) || value.is(Kind::Func) || detail::castable<T>(value);
  }
  static utils::Expected<PerCell<T>, HintedString> cast(const Value& value) {
    if (value.is(Kind::Func)) return PerCell<T>::function(value.as_func());
    if (value.is(Kind::Array)) {
      SELVO_TRY(auto items, FromValue<std::vector<T>>::cast(value));
      return PerCell<T>::array(std::move(items));
    }
    if (!detail::castable<T>(value)) return utils::unexpected(info().error(value));
    SELVO_TRY(auto single, FromValue<T>::cast(value));
    return PerCell<T>(std::move(single));
  }
};

// ---- Lines -------------------------------------------------------------------------------

// Which side of its track a resolved grid line lies on: before it (the top
// of a row, the start of a column) or after it.
enum class LinePosition : std::uint8_t { Before = 0, After = 1 };

// ---- The resolved grid ---------------------------------------------------------------------

namespace grid {

// One resolved cell: its element with every field filled in, and what
// layout reads of it directly.
// A side's final stroke in a resolved cell, held shared: the cells of a
// grid mostly draw the same few strokes, and a stroke is larger than the
// rest of a cell. Empty where no stroke is drawn.
class CellStroke final {
 public:
  CellStroke() = default;
  explicit CellStroke(utils::Arc<Stroke<Length>> stroke) : stroke_(std::move(stroke)) {}

  bool has_value() const { return static_cast<bool>(stroke_); }
  explicit operator bool() const { return has_value(); }
  const Stroke<Length>& operator*() const { return *stroke_; }
  const Stroke<Length>* operator->() const { return stroke_.get(); }
  // The stroke as a value of its own, or none.
  std::optional<Stroke<Length>> get() const {
    return stroke_ ? std::optional<Stroke<Length>>(*stroke_) : std::nullopt;
  }

  friend bool operator==(const CellStroke& a, const CellStroke& b) {
    if (same(a.stroke_, b.stroke_)) return true;
    return a.stroke_ && b.stroke_ && *a.stroke_ == *b.stroke_;
  }
  // As the optional stroke it stands for.
  friend void hash_into(utils::StableHasher& hasher, const CellStroke& side) {
    hasher.write_usize(side.stroke_ ? 1 : 0);
    if (side.stroke_) hash_into(hasher, *side.stroke_);
  }

 private:
  utils::Arc<Stroke<Length>> stroke_;
};

// A cell's final strokes and which of them the cell's own stroke drew.
struct CellSideSet {
  Sides<CellStroke> stroke;
  Sides<bool> overridden;

  friend bool operator==(const CellSideSet&, const CellSideSet&) = default;
};

// A cell's sides held shared: the cells of a long table mostly have the
// same four, and one handle per cell is much smaller than four strokes and
// their flags. Empty: no strokes, none overridden.
class CellSides final {
 public:
  CellSides() = default;
  explicit CellSides(CellSideSet sides) : sides_(utils::make_arc<CellSideSet>(std::move(sides))) {}

  const CellSideSet& get() const { return sides_ ? *sides_ : none(); }
  // The shared set, which the cells holding the same handle share; null
  // for none.
  const CellSideSet* shared() const { return sides_.get(); }

  friend bool operator==(const CellSides& a, const CellSides& b) {
    return a.sides_.get() == b.sides_.get() || a.get() == b.get();
  }

 private:
  static const CellSideSet& none() {
    static const CellSideSet empty;
    return empty;
  }

  utils::Arc<CellSideSet> sides_;
};

// The two values last written into one field of the resolved cells: a
// cell that resolves to either shares its stored copy, so the large fields,
// kept out of line, are not copied once per cell of a long table (nor once
// per row of a striped one, whose rows alternate two fills).
template <class T>
class StoredField final {
 public:
  void write(Settable<T>& field, T value) {
    if (!holds(last_, value)) {
      std::swap(last_, before_);
      if (!holds(last_, value)) last_.set(std::move(value));
    }
    field = last_;
  }

 private:
  static bool holds(const Settable<T>& stored, const T& value) {
    return stored.is_set() && stored.get() == value;
  }

  Settable<T> last_;
  Settable<T> before_;
};

// What the set rules of a grid's style chain give one kind of cell, for
// the fields a cell leaves unset: the same for every cell of the grid.
struct CellDefaults {
  Element kind;
  Smart<std::uint64_t> x;
  Smart<std::uint64_t> y;
  NonZeroU64 colspan;
  NonZeroU64 rowspan;
  Smart<bool> breakable;
  Smart<std::optional<Paint>> fill;
  Smart<Alignment> align;
  Smart<Sides<std::optional<Rel>>> inset;
  // The set rules' strokes, and the same made absolute.
  SideStrokes stroke;
  SideStrokes absolute_stroke;
};

// Hands out one shared stroke for equal strokes, within one grid's
// resolution: it remembers the first few distinct strokes it made (a grid
// draws few), and makes a new one for any other. It also keeps the cells'
// last written fill, inset and stroke fields for the next cell to share,
// and the defaults of the grid's chain, read by the first cell, and the
// last row's fill when the grid's fill function ignores the column.
// A cell's final fill, none or a paint, read as an optional paint: one
// pointer in every cell of the grid, the paint shared between the cells
// that have the same (a long table's cells repeat few fills).
class CellFill final {
 public:
  CellFill() = default;
  CellFill(std::nullopt_t) {}  // NOLINT: reads as an optional paint
  CellFill(Paint paint) : paint_(utils::make_arc<Paint>(std::move(paint))) {}  // NOLINT: as above
  CellFill(std::optional<Paint> paint) {  // NOLINT: as above
    if (paint) paint_ = utils::make_arc<Paint>(std::move(*paint));
  }

  explicit operator bool() const { return static_cast<bool>(paint_); }
  // The shared paint, which the cells holding the same fill share; null
  // for none.
  const Paint* shared() const { return paint_.get(); }
  const Paint& operator*() const { return *paint_.get(); }
  const Paint* operator->() const { return paint_.get(); }
  operator std::optional<Paint>() const {  // NOLINT: as above
    return paint_ ? std::optional<Paint>(*paint_.get()) : std::nullopt;
  }

  friend bool operator==(const CellFill& a, const CellFill& b) {
    if (a.paint_.get() == b.paint_.get()) return true;
    return a && b && *a == *b;
  }
  // Also as an optional paint (whose own comparison with another type would
  // find an absent paint unequal to everything).
  friend bool operator==(const CellFill& a, const std::optional<Paint>& b) {
    return a ? b && *a == *b : !b;
  }
  // As the optional paint hashes.
  friend void hash_into(utils::StableHasher& hasher, const CellFill& fill) {
    hasher.write_usize(fill ? 1 : 0);
    if (fill) hash_into(hasher, *fill);
  }

 private:
  utils::Arc<Paint> paint_;
};

class CellStrokeShare final {
 public:
  CellStroke share(const SideStroke& stroke);
  // The fill of one of the last two cells of other fills when it is the
  // same, else a new one.
  CellFill share_fill(std::optional<Paint> fill);
  // The sides of one of the last two cells of other sides when they are
  // the same, else new ones.
  CellSides share_sides(const Sides<CellStroke>& stroke, const Sides<bool>& overridden);

  // A cell's final strokes, which of them its own stroke drew, and its
  // stroke field as resolution writes it.
  struct Stroked {
    Sides<CellStroke> stroke;
    Sides<bool> overridden;
    CellSides sides;
    Settable<Sides<std::optional<SideStroke>>> field;
  };

  StoredField<Smart<std::optional<Paint>>> fill;
  StoredField<Smart<Sides<std::optional<Rel>>>> inset;
  StoredField<Sides<std::optional<SideStroke>>> stroke;
  std::optional<CellDefaults> defaults;
  // The strokes of the cells without a stroke of their own when the grid's
  // stroke is the same at every position: the same for all of them.
  std::optional<Stroked> plain_stroke;
  // The row and what a fill function that discards its column argument
  // gave for it: the other cells of that row get the same.
  std::optional<std::pair<std::uint64_t, std::optional<Paint>>> row_fill;

 private:
  static constexpr std::size_t kRemembered = 16;
  std::vector<utils::Arc<Stroke<Length>>> made_;
  CellFill last_fill_;
  CellFill before_fill_;
  CellSides last_sides_;
  CellSides before_sides_;
};

struct Cell {
  Content body;
  CellFill fill;
  // The final stroke of each side (none where no stroke is drawn) and per
  // side whether the cell's own stroke (not the grid's) drew it.
  CellSides sides;
  // Resolution refuses a cell reaching past the largest grid it makes, so
  // 32 bits hold any rowspan and 16 any colspan: the cell then leaves room
  // in its last word for the index of the entry that holds it, and every
  // position of a long table takes 56 bytes rather than 64.
  std::uint32_t rowspan = 1;
  std::uint16_t colspan = 1;
  bool breakable = true;

  const Sides<CellStroke>& stroke() const { return sides.get().stroke; }
  const Sides<bool>& stroke_overridden() const { return sides.get().overridden; }

  friend bool operator==(const Cell&, const Cell&) = default;
  // As the cell with 64-bit spans and the sides held inline hashes.
  friend void hash_into(utils::StableHasher& hasher, const Cell& cell) {
    const std::uint64_t colspan = cell.colspan;
    const std::uint64_t rowspan = cell.rowspan;
    hash_into(hasher, std::tie(cell.body, cell.fill, colspan, rowspan, cell.stroke(), cell.stroke_overridden(),
                               cell.breakable));
  }
};

}  // namespace grid

struct CellGrid;  // layout/cell_grid.hpp

// The stored form of a grid's or table's internal `grid` field: absent until
// synthesis, then a shared, immutable cell grid (built once, then read by
// any number of threads). Two holders compare by the grids they hold. The
// grid's hash (`cell_grid_hash`) is taken once, when it is first asked
// for: the element holding it is hashed again and again (for its tags and
// the blocks and layouts around it), and walking every cell of a long
// table each time costs more than laying many of them out. Taking it only
// then leaves it to whichever thread needs it first, often one laying the
// table out, rather than to the one that resolved the grid.
class SharedCellGrid final {
 public:
  // Runs `work(i)` for every index below its count, in any order and on any
  // threads, returning when all have ended.
  using ForEach = void (*)(std::size_t count, const std::function<void(std::size_t)>& work);

  SharedCellGrid() = default;
  // The grid's cells are shared out through `for_each`, when given, once
  // its hash is asked for.
  explicit SharedCellGrid(std::shared_ptr<const CellGrid> grid, ForEach for_each = nullptr);

  const CellGrid* get() const { return grid_.get(); }

  friend bool operator==(const SharedCellGrid& a, const SharedCellGrid& b);
  friend void hash_into(utils::StableHasher& hasher, const SharedCellGrid& shared);

 private:
  // The grid's hash, kept by the first thread that takes it; shared by the
  // copies of the holder, as the grid is. Threads that ask at once each
  // take it (the same value) rather than wait: a waiting pool thread could
  // hold up the very work the taking thread shares out.
  struct LazyHash {
    ForEach for_each = nullptr;
    std::atomic<bool> taken = false;
    std::mutex keeping;
    utils::Hash128 value = 0;
  };

  utils::Hash128 hash() const;

  std::shared_ptr<const CellGrid> grid_;
  std::shared_ptr<LazyHash> hash_;
};

}  // namespace selvo::library
