// The grid layouter: tables and grids laid out through the flow with the
// paged rules in force and cells of fixed-size stand-in blocks, compared
// with golden dumps that show every row frame, fill and line; and the
// errors and locators that dumps do not show.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "selvo/layout/grid.hpp"
#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/table_footer.hpp"
#include "selvo/library/elements/model/table_h_line.hpp"
#include "selvo/library/elements/model/table_header.hpp"
#include "selvo/library/elements/model/table_v_line.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/text/settings.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "support/flow_fixture.hpp"

namespace selvo::layout::testing {
namespace {

namespace md = library::model;

DiagResult<std::vector<Pair>> realize_paged(RealizeMode mode, Engine& engine, SplitLocator& locator,
                                            Arenas& arenas, const Content& content, StyleChain styles) {
  static const NativeRuleMap kRules = rules::library_rules();
  return realize::realize(mode, engine, locator, arenas, content, styles, kRules);
}

// An engine whose realization applies the paged rules, with the stand-in
// lines and blocks of the flow tests.
class Paged {
 public:
  Paged() {
    t_.routines.realize = &realize_paged;
    t_.routines.layout_frame = &layout_frame;
    set_inline_layouter(&kFixedLines);
  }
  ~Paged() { set_inline_layouter(nullptr); }
  Paged(const Paged&) = delete;
  Paged& operator=(const Paged&) = delete;

  Styles& shared() { return shared_; }

  DiagResult<Fragment> layout(const Content& content, Regions regions) {
    const StyleChain chain(shared_);
    Locator locator(7);
    return layout_fragment(t_.engine, content, locator, chain, regions);
  }

 private:
  library::testing::TestEngine t_;
  Styles shared_;
};

// ---- Building tables ------------------------------------------------------------------------

using CellStroke = Sides<std::optional<std::optional<Stroke<Length>>>>;

Length pt(double value) { return Length::from_abs(Abs::pt(value)); }
Sizing fixed(double value) { return Sizing(Rel::from_length(pt(value))); }
Sizing fr(double value) { return Sizing(Fr(value)); }
const Sizing kAuto;

Stroke<Length> stroke(double thickness, std::optional<Paint> paint = std::nullopt) {
  Stroke<Length> out = Stroke<Length>::with_thickness(pt(thickness));
  out.paint = std::move(paint);
  return out;
}

Content blk(const std::string& spec) { return Flow::block(spec); }

struct CellSpec {
  std::optional<std::uint64_t> x;
  std::optional<std::uint64_t> y;
  std::uint64_t colspan = 1;
  std::uint64_t rowspan = 1;
  std::optional<Paint> fill;
  std::optional<CellStroke> stroke;
  std::optional<bool> breakable;
};

Content cell(Content body, const CellSpec& spec = {}) {
  md::TableCell cell{};
  cell.body = std::move(body);
  if (spec.x) cell.x.set(Smart<std::uint64_t>(*spec.x));
  if (spec.y) cell.y.set(Smart<std::uint64_t>(*spec.y));
  if (spec.colspan != 1) cell.colspan.set(NonZeroU64{spec.colspan});
  if (spec.rowspan != 1) cell.rowspan.set(NonZeroU64{spec.rowspan});
  if (spec.fill) cell.fill.set(Smart<std::optional<Paint>>(std::optional<Paint>(*spec.fill)));
  if (spec.stroke) cell.stroke.set(*spec.stroke);
  if (spec.breakable) cell.breakable.set(Smart<bool>(*spec.breakable));
  return Content::pack(std::move(cell));
}

Content header(std::vector<Content> children, std::uint32_t level = 1, bool repeat = true) {
  md::TableHeader group{};
  for (Content& child : children) group.children.push_back({std::move(child)});
  if (level != 1) group.level.set(NonZeroU32{level});
  if (!repeat) group.repeat.set(false);
  return Content::pack(std::move(group));
}

Content footer(std::vector<Content> children) {
  md::TableFooter group{};
  for (Content& child : children) group.children.push_back({std::move(child)});
  return Content::pack(std::move(group));
}

Content hline(std::uint64_t y, std::optional<Stroke<Length>> line_stroke) {
  md::TableHLine line{};
  line.y.set(Smart<std::uint64_t>(y));
  line.stroke.set(std::move(line_stroke));
  return Content::pack(std::move(line));
}

Content vline(std::uint64_t x, std::optional<Stroke<Length>> line_stroke) {
  md::TableVLine line{};
  line.x.set(Smart<std::uint64_t>(x));
  line.stroke.set(std::move(line_stroke));
  return Content::pack(std::move(line));
}

struct TableSpec {
  std::vector<Sizing> columns = {kAuto};
  std::vector<Sizing> rows;
  double column_gutter = 0;
  double row_gutter = 0;
  // Strokes of every cell side; the table's default when unset.
  std::optional<CellStroke> stroke;
  std::optional<Paint> fill;
  std::vector<Content> children;
};

Content table(TableSpec spec) {
  md::TableElem table{};
  table.columns.set(TrackSizings{spec.columns});
  if (!spec.rows.empty()) table.rows.set(TrackSizings{spec.rows});
  if (spec.column_gutter != 0) table.column_gutter.set(TrackSizings{{fixed(spec.column_gutter)}});
  if (spec.row_gutter != 0) table.row_gutter.set(TrackSizings{{fixed(spec.row_gutter)}});
  // No inset: the dumps show the blocks at the cells' own edges.
  table.inset.set(PerCell<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>::splat(Rel::zero())));
  if (spec.stroke) table.stroke.set(PerCell<CellStroke>(*spec.stroke));
  if (spec.fill) table.fill.set(PerCell<std::optional<Paint>>(std::optional<Paint>(*spec.fill)));
  for (Content& child : spec.children) table.children.push_back({std::move(child)});
  return Content::pack(std::move(table));
}

std::vector<Content> cells(const std::vector<std::string>& specs) {
  std::vector<Content> out;
  for (const std::string& spec : specs) out.push_back(cell(blk(spec)));
  return out;
}

std::vector<Content> joined(std::vector<Content> a, std::vector<Content> b) {
  for (Content& item : b) a.push_back(std::move(item));
  return a;
}

// ---- Dumps ------------------------------------------------------------------------------------

std::string number(double value) {
  const std::string dump = dump_frame(Frame::soft(Size{Abs::pt(value), Abs::zero()}));
  // "frame W x 0\n"
  return dump.substr(6, dump.find(' ', 6) - 6);
}

std::string point(Point p) { return number(p.x.to_pt()) + ", " + number(p.y.to_pt()); }

std::string paint_of(const Paint& paint) { return paint.color() ? paint.color()->repr() : "paint"; }

// Frames with shapes described by their geometry, fill and stroke with its
// paint; tags only when asked.
void dump_into(std::string& out, const Frame& frame, int depth, bool tags) {
  out += number(frame.width().to_pt()) + " x " + number(frame.height().to_pt()) + "\n";
  for (const auto& [pos, item] : frame.items()) {
    if (item.is_tag() && !tags) continue;
    out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
    out += "at " + point(pos) + ": ";
    if (const auto* group = std::get_if<library::FrameGroup>(&item.v)) {
      out += "group ";
      dump_into(out, group->frame, depth + 1, tags);
      continue;
    }
    const auto* shape_item = std::get_if<library::ShapeItem>(&item.v);
    const library::Shape* shape =
        shape_item != nullptr ? library::payload_as<library::Shape>(shape_item->shape) : nullptr;
    if (shape == nullptr) {
      out += library::debug(item) + "\n";
      continue;
    }
    if (const auto* line = std::get_if<library::LineGeometry>(&shape->geometry)) {
      out += "line to (" + point(line->end) + ")";
    } else if (const auto* rect = std::get_if<library::RectGeometry>(&shape->geometry)) {
      out += "rect " + number(rect->size.x.to_pt()) + " x " + number(rect->size.y.to_pt());
    }
    if (shape->fill) out += ", fill " + paint_of(*shape->fill);
    if (shape->stroke) out += ", stroke " + number(shape->stroke->thickness.to_pt()) + " " + paint_of(shape->stroke->paint);
    out += "\n";
  }
}

std::string describe_grid(const DiagResult<Fragment>& result, bool tags = false) {
  if (!result) return describe(result);
  std::string out;
  std::size_t index = 0;
  for (const Frame& frame : result->frames()) {
    out += "region " + std::to_string(++index) + ": ";
    dump_into(out, frame, 0, tags);
  }
  return numbered_locations(out);
}

struct Case {
  std::string name;
  Content content;
  double width = 200;
  std::vector<double> heights = {500};
  bool tags = false;
};

std::string run(Paged& paged, const std::vector<Case>& cases) {
  std::string out;
  for (const Case& c : cases) {
    RegionList regions(c.width, c.heights);
    out += "## " + c.name + "\n" + describe_grid(paged.layout(c.content, regions.regions), c.tags);
  }
  return out;
}

const CellStroke kNoStroke = CellStroke::splat(std::optional<std::optional<Stroke<Length>>>(std::nullopt));

// ---- Golden cases ----------------------------------------------------------------------------

TEST(GridGolden, ColumnsAndRows) {
  Paged paged;
  const std::vector<Case> cases = {
      {"two auto columns as wide as their widest cells, rows as tall as their tallest",
       table({.columns = {kAuto, kAuto}, .children = cells({"a:10:30", "b:10:50", "c:20:40", "d:10:20"})})},
      {"a 30pt column, then 1fr and 2fr share the 90pt left",
       table({.columns = {fixed(30), fr(1), fr(2)}, .children = cells({"a:10:5", "b:10:5", "c:10:5"})}), 120},
      {"three auto columns of 80pt in 150pt all become 50pt",
       table({.columns = {kAuto, kAuto, kAuto}, .children = cells({"a:10:80", "b:10:80", "c:10:80"})}), 150},
      {"an auto column of 40pt beside one of 200pt in 100pt: 40pt and 60pt",
       table({.columns = {kAuto, kAuto}, .children = cells({"a:10:40", "b:10:200"})}), 100},
      {"a cell spanning an auto and a 30pt column widens the auto column by what is missing",
       table({.columns = {kAuto, fixed(30)},
              .children = {cell(blk("w:10:100"), {.colspan = 2}), cell(blk("a:10:20")), cell(blk("b:10:20"))}})},
      {"relative columns wider than the region: the others get nothing",
       table({.columns = {fixed(150), kAuto, fr(1)}, .children = cells({"a:10:5", "b:10:5", "c:10:5"})}), 100},
      {"a fractional row takes its share of the free height: the region frame is full",
       table({.columns = {kAuto}, .rows = {fixed(20), fr(1), fr(3)}, .children = cells({"a:20:10", "b:5:10", "c:5:10"})}),
       100, {140}},
      {"a grid without rows: one frame of no height", table({.columns = {fixed(40), fixed(30)}})},
      {"fills of the table and of a cell lie beneath the lines",
       table({.columns = {kAuto, kAuto},
              .fill = Paint(colors::kSilver),
              .children = {cell(blk("a:10:20")), cell(blk("b:10:20"), {.fill = Paint(colors::kRed)})}})},
  };
  expect_golden("grid_columns_rows.txt", run(paged, cases));
}

TEST(GridGolden, BreakableRowsAcrossPages) {
  Paged paged;
  const std::vector<Case> cases = {
      {"a breakable auto row continues on the next pages, each piece filling its page",
       table({.columns = {kAuto, kAuto}, .children = {cell(blk("a:20:20")), cell(blk("b:20:20")),
                                                       cell(Flow::split("s:130")), cell(blk("c:10:20")),
                                                       cell(blk("d:20:20")), cell(blk("e:20:20"))}}),
       100, {60, 60, 60, 60}},
      {"an unbreakable row that does not fit moves whole to the next page",
       table({.columns = {kAuto},
              .children = {cell(blk("a:30:20")), cell(blk("b:40:20"), {.breakable = false}), cell(blk("c:10:20"))}}),
       100, {50, 50, 50}},
      {"a fixed row taller than every page overflows the last one it may go to",
       table({.columns = {kAuto}, .rows = {fixed(20), fixed(80)}, .children = cells({"a:20:20", "b:20:20"})}), 100,
       {50, 50}},
      {"rows of a CSV-like table fill page after page",
       table({.columns = {kAuto, kAuto},
              .children = cells({"a1:12:20", "b1:12:30", "a2:12:20", "b2:12:30", "a3:12:20", "b3:12:30", "a4:12:20",
                                 "b4:12:30", "a5:12:20", "b5:12:30"})}),
       100, {30, 30, 30, 30}},
  };
  expect_golden("grid_breakable_rows.txt", run(paged, cases));
}

TEST(GridGolden, RepeatedHeadersAndFooters) {
  Paged paged;
  std::vector<Content> body;
  for (int i = 1; i <= 7; ++i) body.push_back(cell(blk("r" + std::to_string(i) + ":20:20")));
  const std::vector<Case> cases = {
      {"a header repeats at the top of each page, a footer at the bottom",
       table({.children = joined(joined({header({cell(blk("h:15:20"))})}, body), {footer({cell(blk("f:10:20"))})})}),
       100, {80, 80, 80, 80}},
      {"a header whose first body row does not fit moves with it to the next page",
       table({.children = {cell(blk("x:40:20")), header({cell(blk("h:15:20"))}), cell(blk("r:20:20"))}}), 100,
       {60, 60}},
      {"a second-level header under a first-level one: both repeat, the outer one on top",
       table({.children = joined({header({cell(blk("h1:10:20"))}, 1), header({cell(blk("h2:10:20"))}, 2)}, body)}), 100,
       {70, 70, 70, 70}},
      {"a header that does not repeat appears once", 
       table({.children = joined({header({cell(blk("h:15:20"))}, 1, false)}, body)}), 100, {80, 80, 80}},
      {"the cells of repeated headers get their own locations on every page",
       table({.children = {header({cell(blk("h:10:20"))}), cell(blk("r1:20:20")), cell(blk("r2:20:20"))}}), 100,
       {35, 35}, true},
  };
  expect_golden("grid_headers_footers.txt", run(paged, cases));
}

TEST(GridGolden, RepeatsAtTheEdges) {
  Paged paged;
  const std::vector<Case> cases = {
      {"a footer taller than the first page moves the table to a page where it fits, leaving an empty frame",
       table({.children = {cell(blk("r1:10:20")), cell(blk("r2:10:20")), footer({cell(blk("f:40:20"))})}}), 100,
       {30, 80}},
      {"a body that fits before the footer's own rows gets the footer once",
       table({.children = {cell(blk("r1:10:20")), cell(blk("r2:10:20")), footer({cell(blk("f:10:20"))})}}), 100,
       {80}},
      {"a header directly followed by another of its level is placed once and never repeats",
       table({.children = {header({cell(blk("a:10:20"))}), header({cell(blk("b:10:20"))}), cell(blk("r1:20:20")),
                           cell(blk("r2:20:20")), cell(blk("r3:20:20"))}}),
       100, {50, 50, 50}},
      {"a header with no body row after it on the last page stays there",
       table({.children = {cell(blk("x:40:20")), header({cell(blk("h:15:20"))}), cell(blk("r:20:20"))}}), 100,
       {60}},
      {"a header of level 1 replaces the active headers; one of level 2 stacks below",
       table({.children = {header({cell(blk("A:10:20"))}, 1), cell(blk("a1:20:20")), cell(blk("a2:20:20")),
                           header({cell(blk("B:10:20"))}, 1), cell(blk("b1:20:20")), cell(blk("b2:20:20")),
                           header({cell(blk("C:10:20"))}, 2), cell(blk("c1:20:20")), cell(blk("c2:20:20"))}}),
       100, {55, 55, 55, 55, 55}},
      {"a breakable rowspan spanning gutter over auto rows, across a page break",
       table({.columns = {kAuto, kAuto}, .row_gutter = 5,
              .children = {cell(Flow::split("s:90"), {.rowspan = 3}), cell(blk("a:20:20")), cell(blk("b:20:20")),
                           cell(blk("c:20:20")), cell(blk("d:10:20")), cell(blk("e:10:20"))}}),
       100, {60, 60, 60}},
      {"a fractional row before a breakable row gets only what that row leaves: here nothing",
       table({.columns = {kAuto}, .rows = {fr(1), kAuto}, .children = {cell(blk("f:5:20")), cell(Flow::split("s:70"))}}),
       100, {50, 50}},
  };
  expect_golden("grid_repeats_edges.txt", run(paged, cases));
}

TEST(GridGolden, Rowspans) {
  Paged paged;
  const std::vector<Case> cases = {
      {"a rowspan over three rows in one region is one frame over their height",
       table({.columns = {kAuto, kAuto},
              .children = {cell(blk("s:15:20"), {.rowspan = 3}), cell(blk("a:10:20")), cell(blk("b:10:20")),
                           cell(blk("c:10:20"))}})},
      {"a rowspan taller than its rows makes its last auto row grow",
       table({.columns = {kAuto, kAuto},
              .rows = {fixed(20), kAuto},
              .children = {cell(blk("s:50:20"), {.rowspan = 2}), cell(blk("a:10:20")), cell(blk("b:10:20"))}})},
      {"a breakable rowspan continues on the next page below its repeated header",
       table({.columns = {kAuto, kAuto},
              .children = {header({cell(blk("h:10:20")), cell(blk("H:10:20"))}),
                           cell(Flow::split("s:70"), {.rowspan = 3}), cell(blk("a:20:20")), cell(blk("b:20:20")),
                           cell(blk("c:20:20")), cell(blk("d:10:20")), cell(blk("e:10:20"))}}),
       100, {50, 50, 50}},
  };
  expect_golden("grid_rowspans.txt", run(paged, cases));
}

TEST(GridGolden, Gutters) {
  Paged paged;
  const std::vector<Case> cases = {
      {"gutter between columns and rows; a cell of colspan 2 covers the gutter between them",
       table({.columns = {kAuto, kAuto}, .column_gutter = 5, .row_gutter = 4,
              .children = {cell(blk("a:10:20")), cell(blk("b:10:20")), cell(blk("w:10:45"), {.colspan = 2}),
                           cell(blk("c:10:20")), cell(blk("d:10:20"))}})},
      {"no page starts or ends with a gutter row",
       table({.columns = {kAuto}, .row_gutter = 6, .children = cells({"a:20:20", "b:20:20", "c:20:20"})}), 100,
       {45, 45, 45}},
      {"a rowspan of 2 spans the gutter between its rows",
       table({.columns = {kAuto, kAuto}, .row_gutter = 4,
              .children = {cell(blk("s:10:20"), {.rowspan = 2}), cell(blk("a:10:20")), cell(blk("b:10:20"))}})},
  };
  expect_golden("grid_gutters.txt", run(paged, cases));
}

TEST(GridGolden, StrokePrecedence) {
  Paged paged;
  CellStroke red_left = kNoStroke;
  red_left.left = std::optional<std::optional<Stroke<Length>>>(stroke(1, Paint(colors::kRed)));
  CellStroke blue_all = CellStroke::splat(std::optional<std::optional<Stroke<Length>>>(stroke(1, Paint(colors::kBlue))));
  const std::vector<Case> cases = {
      {"a cell's own stroke wins over the grid's on its side; the line changes stroke there",
       table({.columns = {kAuto, kAuto},
              .children = {cell(blk("a:10:20")), cell(blk("b:10:20"), {.stroke = red_left}), cell(blk("c:10:20")),
                           cell(blk("d:10:20"))}})},
      {"an explicit line with no stroke removes the line under it",
       table({.columns = {kAuto, kAuto}, .children = joined(cells({"a:10:20", "b:10:20"}),
                                                             joined({hline(1, std::nullopt)}, cells({"c:10:20", "d:10:20"})))})},
      {"an explicit line is drawn over cell strokes; a 2pt line over 1pt ones",
       table({.columns = {kAuto, kAuto},
              .children = joined(joined(cells({"a:10:20", "b:10:20"}), {hline(1, stroke(1, Paint(colors::kGreen))),
                                                                         vline(1, stroke(2))}),
                                 {cell(blk("c:10:20"), {.stroke = blue_all}), cell(blk("d:10:20"))})})},
      {"a cell spanning two columns interrupts the line between them",
       table({.columns = {kAuto, kAuto},
              .children = {cell(blk("a:10:20")), cell(blk("b:10:20")), cell(blk("w:10:40"), {.colspan = 2}),
                           cell(blk("c:10:20")), cell(blk("d:10:20"))}})},
      {"on a continuing page the edges repeat the table's top and bottom borders",
       table({.columns = {kAuto}, .children = cells({"a:20:20", "b:20:20", "c:20:20"})}), 100, {45, 45}},
  };
  expect_golden("grid_strokes.txt", run(paged, cases));
}

TEST(GridGolden, RightToLeft) {
  Paged paged;
  library::text::TextElem::set_dir(paged.shared(), library::TextDir{library::Dir::RTL});
  const std::vector<Case> cases = {
      {"the first column at the right edge; a cell over columns 0 and 1 at x = 30pt",
       table({.columns = {fixed(10), fixed(20), fixed(30)},
              .children = {cell(blk("w:10:5"), {.colspan = 2, .fill = Paint(colors::kRed)}), cell(blk("c:10:5")),
                           cell(blk("x:10:5")), cell(blk("y:10:5")), cell(blk("z:10:5"))}})},
      {"a rowspan in column 0 of a 100pt grid whose first column is 30pt sits at x = 70pt",
       table({.columns = {fixed(30), fixed(70)},
              .children = {cell(blk("s:10:5"), {.rowspan = 2}), cell(blk("a:10:5")), cell(blk("b:10:5"))}})},
  };
  expect_golden("grid_right_to_left.txt", run(paged, cases));
}

// ---- What the dumps do not show --------------------------------------------------------------

TEST(GridLayout, NonFiniteSizesAreErrors) {
  Paged paged;
  const double huge = std::numeric_limits<double>::max();
  struct Row {
    std::string name;
    Content content;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"a row too tall to measure", table({.columns = {kAuto}, .rows = {fixed(huge)}, .children = cells({"a:10:10"})}),
       "error: cannot create grid with infinite height\n"},
      {"a column too wide to measure", table({.columns = {fixed(huge)}, .children = cells({"a:10:10"})}),
       "error: cannot create grid with infinite width\n"},
  };
  for (const Row& row : rows) {
    RegionList regions(200, {500});
    EXPECT_EQ(describe(paged.layout(row.content, regions.regions)), row.message) << row.name;
  }
}

// The locations of the cells' start tags in a frame.
void collect_locations(const Frame& frame, std::vector<std::string>& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* group = std::get_if<library::FrameGroup>(&item.v)) collect_locations(group->frame, out);
    const auto* tag = std::get_if<library::ElementTag>(&item.v);
    if (tag != nullptr && tag->as_start() != nullptr && tag->as_start()->element.elem().name() == "cell") {
      out.push_back(tag->as_start()->element.location()->debug());
    }
  }
}

TEST(GridLayout, RepeatedCellsHaveDistinctLocations) {
  Paged paged;
  std::vector<Content> children = {header({cell(blk("h:10:20"))})};
  for (int i = 0; i < 6; ++i) children.push_back(cell(blk("r:20:20")));
  children.push_back(footer({cell(blk("f:5:20"))}));
  RegionList regions(100, {45, 45, 45, 45, 45});
  const DiagResult<Fragment> result = paged.layout(table({.children = std::move(children)}), regions.regions);
  ASSERT_TRUE(result.has_value()) << describe(result);
  ASSERT_GE(result->size(), 3u);
  std::vector<std::string> locations;
  for (const Frame& frame : result->frames()) collect_locations(frame, locations);
  const std::set<std::string> distinct(locations.begin(), locations.end());
  EXPECT_EQ(distinct.size(), locations.size());
  // A header and a footer copy on every page, and the six body cells.
  EXPECT_EQ(locations.size(), 2 * result->size() + 6);
}

TEST(GridLayout, SameTableSameOutput) {
  // Laying the same table out twice gives equal frames: no order depends on
  // addresses or hashing.
  Paged paged;
  CellStroke thick = CellStroke::splat(std::optional<std::optional<Stroke<Length>>>(stroke(2)));
  const auto make = [&] {
    return table({.columns = {kAuto, kAuto, kAuto},
                  .children = joined(cells({"a:10:20", "b:10:20", "c:10:20"}),
                                     {cell(blk("d:10:20"), {.stroke = thick}), cell(blk("e:10:20")),
                                      cell(blk("f:10:20"), {.fill = Paint(colors::kRed)})})});
  };
  RegionList first(200, {500});
  RegionList second(200, {500});
  EXPECT_EQ(describe_grid(paged.layout(make(), first.regions)), describe_grid(paged.layout(make(), second.regions)));
}

}  // namespace
}  // namespace selvo::layout::testing
