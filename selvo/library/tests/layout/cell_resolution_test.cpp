/*
 * Checks how a grid or table cell ends up with its fill, alignment, inset, stroke, breakability
 * and kind, given its own fields, the set rules in the style chain and the values of the grid. The
 * first two tests drive breakable_by_default and resolve_cell_properties on their own; the later
 * ones pack a cell, resolve it through a CellResolver and check the Cell that comes back or the
 * element in its body. Calls to fill and alignment functions are recorded in static storage, so
 * tests that compare them reset it first.
 */
#include "selvo/library/layout/cell_resolution.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/visualize/color.hpp"

namespace selvo::library::grid {
namespace cell_resolution_test {

// breakable_by_default gets its test for auto as an argument, so this two-value type can drive it
// without building real Sizing values.
enum class Track { Auto, Fixed };

bool is_auto(Track track) { return track == Track::Auto; }

TEST(CellResolution, DefaultBreakability) {
  struct Case {
    const char* name;
    std::vector<Track> rows;
    std::vector<Track> gutters;
    std::size_t y;
    std::size_t rowspan;
    bool breakable;
  };
  // The last entry of rows repeats past the end: with {Fixed} row 2 reads entry 0 and is
  // unbreakable, with {Fixed, Auto} row 5 reads entry 1 and is breakable. An empty list counts as
  // auto. One auto track anywhere in the span is enough, and a span of two also takes in the
  // gutter between its rows, while a span of one has no gutter to look at.
  const Case cases[] = {
      {"row 2 takes the only fixed entry", {Track::Fixed}, {}, 2, 1, false},
      {"no row sizings", {}, {}, 4, 1, true},
      {"an auto row", {Track::Fixed, Track::Auto}, {}, 1, 1, true},
      {"a later row past the end is auto", {Track::Fixed, Track::Auto}, {}, 5, 1, true},
      {"two fixed rows, auto gutter", {Track::Fixed}, {Track::Auto}, 0, 2, true},
      {"two fixed rows, fixed gutter", {Track::Fixed}, {Track::Fixed}, 0, 2, false},
      {"one row looks at no gutter", {Track::Fixed}, {Track::Auto}, 0, 1, false},
      {"spanning into an auto row", {Track::Fixed, Track::Fixed, Track::Auto}, {}, 0, 3, true},
  };
  for (const Case& c : cases) {
    // Template argument deduction does not convert a vector to a span, so the spans are built by
    // hand.
    EXPECT_EQ(breakable_by_default(std::span<const Track>(c.rows), std::span<const Track>(c.gutters),
                                   c.y, c.rowspan, is_auto),
              c.breakable)
        << c.name;
  }
}

TEST(CellResolution, TheFirstFailureEndsTheStep) {
  std::vector<std::string> evaluated;
  // The returned function runs after step has ended, so it holds copies of name and ok. It logs
  // its name before it can fail, so a failed step shows up too.
  auto step = [&](const char* name, bool ok) {
    return [&evaluated, name, ok]() -> DiagResult<int> {
      evaluated.push_back(name);
      if (!ok) return utils::unexpected(DiagList{SourceDiagnostic::error(Span::detached(), name)});
      return 1;
    };
  };
  // The other three steps would succeed, and would log themselves if run. A log with "fill" alone
  // therefore proves they were skipped.
  auto failed = resolve_cell_properties(step("fill", false), step("align", true),
                                        step("inset", true), step("stroke", true));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error()[0].message.str(), "fill");
  EXPECT_EQ(evaluated, (std::vector<std::string>{"fill"}));

  evaluated.clear();
  auto resolved = resolve_cell_properties(step("fill", true), step("align", true),
                                          step("inset", true), step("stroke", true));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(evaluated, (std::vector<std::string>{"fill", "align", "inset", "stroke"}));
}

// ---- Cells of grids and tables ----------------------------------------------------------

using layout::GridCell;
using model::TableCell;

using Fill = PerCell<std::optional<Paint>>;
using Align = PerCell<Smart<Alignment>>;
using Inset = PerCell<Sides<std::optional<Rel>>>;
using Strokes = PerCell<SideStrokes>;

const Paint kRed = Paint(colors::kRed);
const Paint kBlue = Paint(colors::kBlue);

Rel pt(double points) { return Rel::from_length(Length::from_abs(Abs::pt(points))); }

Stroke<Length> stroke_of(const Paint& paint) {
  Stroke<Length> stroke;
  stroke.paint = paint;
  return stroke;
}

// The per-cell functions called so far, by name.
std::vector<std::string>& calls() {
  // Native functions are bare function pointers and cannot capture a log, so it lives here. The
  // reference lets a test clear it between cases.
  static std::vector<std::string> log;
  return log;
}

// Its error carries span 40, not the 30 of the function value, so the expected "no fill here @ 40"
// shows that the location given by the function is kept.
DiagResult<Value> failing_fill(Engine&, const Context&, Args&) {
  calls().push_back("fill");
  return utils::unexpected(DiagList{SourceDiagnostic::error(testing::span(40), std::string_view("no fill here"))});
}
// The call itself succeeds and the integer is refused afterwards, when a paint is wanted. That
// error is placed at the function value, hence the 31 in the expected outcome.
DiagResult<Value> number_fill(Engine&, const Context&, Args& args) {
  calls().push_back("fill");
  args.take();
  return Value::from_int(5);
}
// Blue on odd rows, red on even ones.
DiagResult<Value> row_fill(Engine&, const Context&, Args& args) {
  calls().push_back("fill");
  Args taken = args.take();
  // The column comes first and the row second, so item 1 is the row. At column 0, row 1 this gives
  // 1 % 2 == 1 and blue; reading the column instead would give red.
  const bool odd = taken.items[1].value.v.as_int() % 2 == 1;
  return Value::from_color(odd ? Color(colors::kBlue) : Color(colors::kRed));
}
DiagResult<Value> auto_align(Engine&, const Context&, Args& args) {
  calls().push_back("align");
  args.take();
  return Value::auto_();
}

// constinit makes the compiler refuse a record that would need code at start-up, so these do not
// depend on the order in which globals are set up.
constinit const NativeFuncData kFailingFill{.call = &failing_fill, .name = "f", .title = "F", .docs = "F.", .path = "f"};
constinit const NativeFuncData kNumberFill{.call = &number_fill, .name = "n", .title = "N", .docs = "N.", .path = "n"};
constinit const NativeFuncData kRowFill{.call = &row_fill, .name = "r", .title = "R", .docs = "R.", .path = "r"};
constinit const NativeFuncData kAutoAlign{.call = &auto_align, .name = "a", .title = "A", .docs = "A.", .path = "a"};

// A grid's side of the resolution with everything as the grid element's
// defaults give it; each case changes what it tests.
struct GridSide {
  std::vector<Sizing> rows;
  std::vector<Sizing> row_gutter;
  Fill fill;
  Align align;
  Inset inset;
  Strokes stroke;
};

// A case names just the members it changes, so the defaults are part of the expectation.
// Designated initialisers must follow declaration order, so swapping members here breaks the table
// below.
struct CellCase {
  const char* label;
  GridSide grid;
  // The cell's own fields.
  GridCell cell;
  // Set rules on `grid.cell`.
  Styles styles;
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t rowspan = 1;
  // "ok" or the failure as `describe` shows it.
  std::string outcome = "ok";
  // What the resolved cell holds (checked when the outcome is "ok").
  std::optional<Paint> fill;
  Smart<Alignment> align;
  Sides<std::optional<Rel>> inset;
  Sides<SideStroke> stroke;
  // True where the cell itself gives a stroke. A side the cell sets to none loses the grid's
  // stroke and yet stays false.
  Sides<bool> overridden;
  bool breakable = true;
  std::vector<std::string> calls;
};

GridCell cell_with(void (*change)(GridCell&)) {
  GridCell cell;
  cell.body = Content::empty();
  change(cell);
  return cell;
}

Styles cell_styles(void (*set)(Styles&)) {
  Styles styles;
  set(styles);
  return styles;
}

TEST(CellResolution, CellResolutionDefaultsAndFillFailure) {
  const Func failing(kFailingFill, testing::span(30));
  const Func number(kNumberFill, testing::span(31));
  const Func rows(kRowFill, testing::span(32));
  const Func align(kAutoAlign, testing::span(33));
  auto plain = [](GridCell&) {};
  // A fill from the cell or from a set rule on it wins over the grid's. A cell fill of none counts
  // as a value, so the grid's red does not show through. An array is indexed by column and wraps
  // around: x = 3 with two entries gives 3 % 2 = 1, blue, and row 7 plays no part. An empty array
  // gives no fill.
  const CellCase cases[] = {
      {.label = "defaults: nothing filled, breakable without row sizings", .grid = {}, .cell = cell_with(plain)},
      {.label = "a fixed row makes the cell unbreakable", .grid = {.rows = {Sizing(pt(10))}},
       .cell = cell_with(plain), .y = 2, .breakable = false},
      {.label = "two fixed rows with an auto gutter", .grid = {.rows = {Sizing(pt(10))}, .row_gutter = {Sizing()}},
       .cell = cell_with(plain), .rowspan = 2},
      {.label = "the cell's own breakable wins", .grid = {},
       .cell = cell_with([](GridCell& c) { c.breakable.set(Smart<bool>(false)); }), .breakable = false},
      {.label = "an array fill by column", .grid = {.fill = Fill::array({kRed, kBlue})}, .cell = cell_with(plain),
       .x = 3, .y = 7, .fill = kBlue},
      {.label = "an empty fill array fills nothing", .grid = {.fill = Fill::array({})}, .cell = cell_with(plain),
       .x = 3},
      {.label = "a fill function of the row", .grid = {.fill = Fill::function(rows)}, .cell = cell_with(plain),
       .x = 0, .y = 1, .fill = kBlue, .calls = {"fill"}},
      {.label = "the cell's own fill wins", .grid = {.fill = Fill(kRed)},
       .cell = cell_with([](GridCell& c) { c.fill.set(Smart<std::optional<Paint>>(std::optional<Paint>())); })},
      {.label = "a cell set rule's fill wins over the grid's", .grid = {.fill = Fill(kRed)}, .cell = cell_with(plain),
       .styles = cell_styles([](Styles& s) { GridCell::set_fill(s, std::optional<Paint>(kBlue)); }), .fill = kBlue},
      {.label = "a horizontal cell alignment takes the grid's vertical part",
       .grid = {.align = Align(Smart<Alignment>(Alignment(VAlignment::Bottom)))},
       .cell = cell_with([](GridCell& c) { c.align.set(Smart<Alignment>(Alignment(HAlignment::Left))); }),
       .align = Smart<Alignment>(Alignment::both(HAlignment::Left, VAlignment::Bottom))},
      {.label = "an auto grid alignment leaves the cell's", .grid = {},
       .cell = cell_with([](GridCell& c) { c.align.set(Smart<Alignment>(Alignment(HAlignment::Center))); }),
       .align = Smart<Alignment>(Alignment(HAlignment::Center))},
      {.label = "the cell's inset sides over the grid's",
       .grid = {.inset = Inset(Sides<std::optional<Rel>>::splat(pt(5)))},
       .cell = cell_with([](GridCell& c) {
         // The empty sides are unset, not zero, and are filled one by one from the grid's 5pt,
         // giving 1pt, 5pt, 5pt, 5pt.
         c.inset.set(Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>{pt(1), {}, {}, {}}));
       }),
       .inset = {pt(1), pt(5), pt(5), pt(5)}},
      {.label = "the grid's stroke, a cell's none and a cell's stroke",
       .grid = {.stroke = Strokes(SideStrokes::splat(SideStroke(stroke_of(kRed))))},
       .cell = cell_with([](GridCell& c) {
         // SideStroke() is a side set to none and std::nullopt a side left unset. So the second
         // side ends without a stroke, while the last two take the grid's red.
         c.stroke.set(SideStrokes{SideStroke(stroke_of(kBlue)), SideStroke(), std::nullopt, std::nullopt});
       }),
       .stroke = {stroke_of(kBlue), std::nullopt, stroke_of(kRed), stroke_of(kRed)},
       .overridden = {true, false, false, false}},
      {.label = "a failing fill function ends the step before the alignment",
       .grid = {.fill = Fill::function(failing), .align = Align::function(align)}, .cell = cell_with(plain),
       .outcome = "no fill here @ 40", .calls = {"fill"}},
      {.label = "a fill function whose result is no paint",
       .grid = {.fill = Fill::function(number), .align = Align::function(align)}, .cell = cell_with(plain),
       .outcome = "expected color, gradient, tiling, or none, found integer @ 31", .calls = {"fill"}},
      {.label = "every function is called once", .grid = {.fill = Fill::function(rows), .align = Align::function(align)},
       .cell = cell_with(plain), .fill = kRed, .calls = {"fill", "align"}},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.label);
    calls().clear();
    testing::TestEngine test;
    const StyleChain chain(c.styles);
    const CellResolver grid{test.engine,  test.context, chain,         c.grid.rows, c.grid.row_gutter,
                            c.grid.fill, c.grid.align, c.grid.inset, c.grid.stroke};
    DiagResult<Cell> resolved = resolve_grid_cell(grid, Content::pack(c.cell), c.x, c.y, c.rowspan);
    EXPECT_EQ(testing::describe(resolved), c.outcome);
    // Compared before the skip below, so failing cases are checked too: a failing fill must leave
    // "align" out of the log.
    EXPECT_EQ(calls(), c.calls);
    if (!resolved.has_value()) continue;
    const Cell& cell = resolved.value();
    EXPECT_EQ(cell.fill, c.fill);
    EXPECT_EQ(cell.stroke().map([](const CellStroke& side) { return side.get(); }), c.stroke);
    EXPECT_EQ(cell.stroke_overridden(), c.overridden);
    EXPECT_EQ(cell.breakable, c.breakable);
    EXPECT_EQ(cell.colspan, 1U);
    // Still 1 in the case that passes a rowspan of 2: that argument feeds the breakable decision,
    // while this value does not follow it.
    EXPECT_EQ(cell.rowspan, 1U);
    // The element carries what was resolved.
    const auto* packed = cell.body.to_packed<GridCell>();
    ASSERT_NE(packed, nullptr);
    const GridCell& fields = **packed;
    EXPECT_EQ(fields.x.get(), Smart<std::uint64_t>(c.x));
    EXPECT_EQ(fields.y.get(), Smart<std::uint64_t>(c.y));
    // An unfilled cell is stored as set to none, which is not the same as auto: the outer Smart
    // holds a value even when the inner optional is empty.
    EXPECT_EQ(fields.fill.get(), Smart<std::optional<Paint>>(c.fill));
    EXPECT_EQ(fields.align.get(), c.align);
    EXPECT_EQ(fields.inset.get(), Smart<Sides<std::optional<Rel>>>(c.inset));
    EXPECT_EQ(fields.breakable.get(), Smart<bool>(c.breakable));
    // Each side comes out set, so one without a stroke is stored as an explicit none and not as
    // unset.
    EXPECT_EQ(fields.stroke.get(), c.stroke.map([](const SideStroke& s) { return std::optional<SideStroke>(s); }));
  }
}

// A grid's resolution shares what its cells resolve to alike, and what its
// set rules give them: each cell still ends as it would alone, whatever the
// cells before it held.
TEST(CellResolution, CellsResolvedInTurnEndAsAlone) {
  const Func rows(kRowFill, testing::span(32));
  testing::TestEngine test;
  Styles styles;
  GridCell::set_inset(styles, Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>::splat(pt(2))));
  const StyleChain chain(styles);
  const Fill fill = Fill::function(rows);
  const Align align;
  const Inset inset(Sides<std::optional<Rel>>::splat(pt(5)));
  const Strokes stroke(SideStrokes::splat(SideStroke(stroke_of(kRed))));
  auto plain = [](GridCell&) {};
  auto own_inset = [](GridCell& c) {
    c.inset.set(Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>{pt(1), {}, {}, {}}));
  };
  auto own_stroke = [](GridCell& c) {
    c.stroke.set(SideStrokes{SideStroke(stroke_of(kBlue)), std::nullopt, std::nullopt, std::nullopt});
  };
  // Two plain cells follow the one with its own stroke, so a shared value changed in place for
  // that cell would show up in them.
  const std::vector<GridCell> cells = {cell_with(plain),     cell_with(plain), cell_with(own_inset),
                                       cell_with(own_stroke), cell_with(plain), cell_with(plain)};
  CellStrokeShare share;
  const CellResolver shared{test.engine, test.context, chain, {}, {}, fill, align, inset, stroke, &share};
  const CellResolver alone{test.engine, test.context, chain, {}, {}, fill, align, inset, stroke};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    // The row follows the index, so the fill alternates between red and blue and must not be
    // carried over from the cell before.
    DiagResult<Cell> in_turn = resolve_grid_cell(shared, Content::pack(cells[i]), 0, i, 1);
    DiagResult<Cell> single = resolve_grid_cell(alone, Content::pack(cells[i]), 0, i, 1);
    ASSERT_TRUE(in_turn.has_value());
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(in_turn.value(), single.value());
    const GridCell& a = **in_turn.value().body.to_packed<GridCell>();
    const GridCell& b = **single.value().body.to_packed<GridCell>();
    EXPECT_EQ(a.fill, b.fill);
    EXPECT_EQ(a.inset, b.inset);
    EXPECT_EQ(a.stroke, b.stroke);
  }
  // The set rule's inset over the grid's; the cell's own in place of the
  // set rule's, over the grid's.
  const auto first = resolve_grid_cell(shared, Content::pack(cells[0]), 0, 0, 1);
  const auto third = resolve_grid_cell(shared, Content::pack(cells[2]), 0, 2, 1);
  ASSERT_TRUE(first.has_value() && third.has_value());
  EXPECT_EQ((**first.value().body.to_packed<GridCell>()).inset.get(),
            Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>::splat(pt(2))));
  // The sides the cell leaves unset come from the grid's 5pt and skip the set rule's 2pt, as the
  // cell's inset replaces that of the set rule as a whole.
  EXPECT_EQ((**third.value().body.to_packed<GridCell>()).inset.get(),
            Smart<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>{pt(1), pt(5), pt(5), pt(5)}));
}

// The resolution changes its own copy: other holders of the cell keep theirs.
TEST(CellResolution, ASharedCellIsCopied) {
  testing::TestEngine test;
  const StyleChain chain;
  const Fill fill(kRed);
  const Align align;
  const Inset inset;
  const Strokes stroke;
  const CellResolver grid{test.engine, test.context, chain, {}, {}, fill, align, inset, stroke};
  GridCell fields;
  fields.body = Content::empty();
  const Content original = Content::pack(fields);
  auto resolved = resolve_grid_cell(grid, original, 1, 2, 1);
  ASSERT_TRUE(resolved.has_value());
  // Fill is the field to look at because it starts unset and the grid's red sets it on the
  // resolved copy, so one flag tells the two apart.
  EXPECT_FALSE((*original.to_packed<GridCell>())->fill.is_set());
  EXPECT_TRUE((*resolved.value().body.to_packed<GridCell>())->fill.is_set());
}

// A table cell keeps a kind of its own or of its set rules; else it takes
// the table's.
TEST(CellResolution, TableCellKinds) {
  struct Case {
    const char* label;
    Smart<CellKind> own;
    std::optional<CellKind> styled;
    Smart<CellKind> given;
    Smart<CellKind> expected;
  };
  // Where two kinds compete they differ, so the result shows which one won. An own kind of {} is
  // auto and lets the next source decide.
  const Case cases[] = {
      {"the table's", {}, std::nullopt, CellKind::footer(), CellKind::footer()},
      {"none anywhere", {}, std::nullopt, {}, {}},
      {"the cell's own", CellKind::data(), std::nullopt, CellKind::footer(), CellKind::data()},
      {"a set rule's", {}, CellKind::data(), CellKind::footer(), CellKind::data()},
  };
  testing::TestEngine test;
  const Fill fill;
  const Align align;
  const Inset inset;
  const Strokes stroke;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Styles styles;
    if (c.styled) TableCell::set_internal_10(styles, Smart<CellKind>(*c.styled));
    const StyleChain chain(styles);
    const CellResolver grid{test.engine, test.context, chain, {}, {}, fill, align, inset, stroke};
    TableCell fields;
    fields.body = Content::empty();
    fields.kind = c.own;
    auto resolved = resolve_table_cell(grid, Content::pack(fields), 0, 0, 1, c.given);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ((*resolved.value().body.to_packed<TableCell>())->kind, c.expected);
  }
}

// A fill closure that discards its column argument: blue on odd rows, red on
// even ones, counting its calls.
class RowClosure final : public Closure {
 public:
  std::optional<std::string_view> name() const override { return std::nullopt; }
  utils::Hash128 compute_hash() const override { return 7; }
  // Index 0 is the column. Declaring it unused is what allows the resolver to reuse an answer for
  // another column of the same row.
  bool discards_positional(std::size_t index) const override { return index == 0; }
};

std::size_t& closure_calls() {
  static std::size_t count = 0;
  return count;
}

DiagResult<Value> call_row_closure(const Func&, const Closure&, Engine&, const Context&, Args args) {
  ++closure_calls();
  const bool odd = args.items[1].value.v.as_int() % 2 == 1;
  return Value::from_color(odd ? Color(colors::kBlue) : Color(colors::kRed));
}

// A fill function that cannot tell the columns apart is asked once per row
// while the cells come row by row, and again whenever the row changes, in
// whatever order the cells come.
TEST(CellResolution, ColumnBlindFillIsAskedOncePerRow) {
  testing::TestEngine test;
  // The engine reaches the function through this hook, so it must be set before the first cell is
  // resolved.
  test.routines.eval_closure = &call_row_closure;
  const Fill fill = Fill::function(Func::closure(std::make_shared<RowClosure>(), testing::span(34)));
  const Align align;
  const Inset inset;
  const Strokes stroke;
  const StyleChain chain;
  CellStrokeShare share;
  const CellResolver grid{test.engine, test.context, chain, {}, {}, fill, align, inset, stroke, &share};
  struct Placed {
    std::uint64_t x;
    std::uint64_t y;
  };
  // The rows run 0, 0, 0, 1, 1, 3, 1, 3. A call is made where the row differs from that of the
  // cell before, so at the first, fourth, sixth, seventh and eighth cell, which makes five. Rows 1
  // and 3 are both blue, so the count alone shows that they are asked again.
  const Placed order[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 3}, {2, 1}, {1, 3}};
  closure_calls() = 0;
  for (const Placed& at : order) {
    SCOPED_TRACE(::testing::Message() << at.x << ", " << at.y);
    GridCell cell;
    cell.body = Content::empty();
    DiagResult<Cell> resolved = resolve_grid_cell(grid, Content::pack(cell), at.x, at.y, 1);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved.value().fill, std::optional<Paint>(at.y % 2 == 1 ? kBlue : kRed));
  }
  // Rows 0, 1 and 3, then 1 and 3 again.
  EXPECT_EQ(closure_calls(), 5U);
}

}  // namespace cell_resolution_test
}  // namespace selvo::library::grid
