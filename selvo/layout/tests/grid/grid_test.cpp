// The grid layouter beyond what dumps show: errors and the locations of
// repeated cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "grid/grid_fixture.hpp"
#include "grid/layouter.hpp"
#include "pages/pages.hpp"
#include "selvo/layout/document.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::layout::testing::grid_tests {
namespace grid_test {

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
    EXPECT_EQ(describe_grid(paged.layout(row.content, 200, {500})), row.message) << row.name;
  }
}

TEST(GridLayout, RepeatedCellsHaveDistinctLocations) {
  Paged paged;
  std::vector<Content> children = {header({cell(blk("h:10:20"))})};
  for (int i = 0; i < 6; ++i) children.push_back(cell(blk("r:20:20")));
  children.push_back(footer({cell(blk("f:5:20"))}));
  const DiagResult<Fragment> result = paged.layout(table({.children = std::move(children)}), 100, {45, 45, 45, 45, 45});
  ASSERT_TRUE(result.has_value()) << describe_grid(result);
  ASSERT_GE(result->size(), 3u);
  std::vector<library::Location> locations;
  for (const Frame& frame : result->frames()) collect_cell_locations(frame, locations);
  const std::set<library::Location> distinct(locations.begin(), locations.end());
  EXPECT_EQ(distinct.size(), locations.size());
  // A header and a footer copy on every page, and the six body cells.
  EXPECT_EQ(locations.size(), 2 * result->size() + 6);
}

// A long table's cells take their locators on the pool's threads, where
// the spans' counts are kept apart from the split of the grid's locator:
// every cell keeps the location it has laid out off the pool, and cells of
// one span are told apart by how many came before them.
TEST(GridLayout, LongTablesLocateTheirCellsAlikeOnAndOffThePool) {
  struct Row {
    std::string name;
    // The span of the i-th cell, or nothing for a detached one.
    std::function<std::optional<std::uint64_t>(std::size_t)> span;
  };
  const std::vector<Row> rows = {
      {"cells without a span", [](std::size_t) { return std::nullopt; }},
      {"cells of their own spans", [](std::size_t i) { return std::optional<std::uint64_t>(i + 1); }},
      {"spans met again every seventh cell", [](std::size_t i) { return std::optional<std::uint64_t>(i % 7 + 1); }},
      {"every other cell detached, the rest of one span",
       [](std::size_t i) { return i % 2 == 0 ? std::nullopt : std::optional<std::uint64_t>(5); }},
  };
  constexpr std::size_t kColumns = 3;
  constexpr std::size_t kRows = 240;
  const auto locations_of = [](const DiagResult<Fragment>& result) {
    std::vector<library::Location> out;
    if (result) {
      for (const Frame& frame : result->frames()) collect_cell_locations(frame, out);
    }
    return out;
  };
  pages::set_page_threads(4);
  for (const Row& row : rows) {
    std::vector<Content> children;
    for (std::size_t i = 0; i < kColumns * kRows; ++i) {
      Content body = Content::pack(library::text::TextElem{library::Str("c:1:10")});
      Content made = cell(std::move(body));
      if (const std::optional<std::uint64_t> span = row.span(i)) {
        made = std::move(made).spanned(library::Span::from_raw((std::uint64_t{1} << 48) | *span));
      }
      children.push_back(std::move(made));
    }
    const Content content = table({.columns = {kAuto, kAuto, kAuto}, .children = std::move(children)});
    Paged paged;
    utils::evict(0);
    const DiagResult<Fragment> off_pool = paged.layout(content, 120, std::vector<double>(12, 300));
    ASSERT_TRUE(off_pool.has_value()) << row.name << "\n" << describe_grid(off_pool);
    utils::evict(0);
    std::optional<DiagResult<Fragment>> on_pool;
    pages::for_each_on_pool(1, [&](std::size_t) { on_pool = paged.layout(content, 120, std::vector<double>(12, 300)); });
    ASSERT_TRUE(on_pool && on_pool->has_value()) << row.name;
    const std::vector<library::Location> expected = locations_of(off_pool);
    EXPECT_EQ(expected.size(), kColumns * kRows) << row.name;
    EXPECT_EQ(std::set<library::Location>(expected.begin(), expected.end()).size(), expected.size()) << row.name;
    const std::vector<library::Location> found = locations_of(*on_pool);
    ASSERT_EQ(found.size(), expected.size()) << row.name;
    const auto differs = std::mismatch(found.begin(), found.end(), expected.begin()).first;
    EXPECT_TRUE(differs == found.end()) << row.name << ": cell " << (differs - found.begin())
                                        << " is located otherwise on the pool";
    EXPECT_EQ(describe_grid(*on_pool, true), describe_grid(off_pool, true)) << row.name;
  }
  pages::set_page_threads(0);
}

// Cells whose locations agree in their low 16 bits (all that the short
// debug form of a location prints) are still told apart: the locations of a
// table's cells are hashes that change with the build, and among sixteen of
// them two shared their low bits in about one build in 550.
TEST(GridLayout, CellLocationsAreComparedWhole) {
  const auto cell_tag = [](std::uint64_t bits) {
    const Content located = Content::pack(library::model::TableCell{}).located(library::Location(bits));
    return library::FrameItem(library::ElementTag::start(located, library::ElementTagFlags{}));
  };
  Frame frame = Frame::soft(Size{Abs::pt(10), Abs::pt(10)});
  frame.push(library::Point{}, cell_tag(7));
  frame.push(library::Point{}, cell_tag(7 + (std::uint64_t{1} << 16)));
  ASSERT_EQ(library::Location(7).debug(), library::Location(7 + (std::uint64_t{1} << 16)).debug());
  std::vector<library::Location> locations;
  collect_cell_locations(frame, locations);
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_NE(locations[0], locations[1]);
}

// A cell of text is built from its measured frame when that frame is as high
// as its row, and the body cells of text are laid out ahead of their rows (off
// the pool, those of a text other cells have are laid out as if ahead, at the
// full height, so that they find the layout kept for it); a
// show rule that matches nothing stops all three (the grid cannot tell what it
// does), so laying each table out with and without such a rule compares the
// built frames with frames laid out afresh where each row lands.
// Where two frames differ by more than rounding in the last bits of a length
// (a cell laid out at its row's height computes its inner heights from that
// height, the measured frame from its content), or nothing.
std::optional<std::string> first_difference(const Frame& a, const Frame& b, const std::string& path) {
  const auto near = [](Abs x, Abs y) {
    return std::abs(x.to_raw() - y.to_raw()) <= 1e-9 * std::max(1.0, std::abs(x.to_raw()));
  };
  const auto at = [&](const std::string& what) { return std::optional<std::string>(path + ": " + what); };
  if (!near(a.width(), b.width()) || !near(a.height(), b.height())) return at("size");
  if (a.kind() != b.kind() || a.has_baseline() != b.has_baseline() || !near(a.baseline(), b.baseline())) {
    return at("kind or baseline");
  }
  if (a.item_count() != b.item_count()) return at("item count");
  for (std::size_t i = 0; i < a.item_count(); ++i) {
    const auto& [pos_a, item_a] = a.items()[i];
    const auto& [pos_b, item_b] = b.items()[i];
    const std::string item = path + "/" + std::to_string(i);
    if (!near(pos_a.x, pos_b.x) || !near(pos_a.y, pos_b.y)) return item + ": position";
    const library::FrameGroup* group_a = item_a.group();
    const library::FrameGroup* group_b = item_b.group();
    if ((group_a == nullptr) != (group_b == nullptr)) return item + ": group";
    if (group_a == nullptr) {
      if (utils::hash128(item_a) != utils::hash128(item_b)) return item + ": item";
      continue;
    }
    if (utils::hash128(std::tie(group_a->transform(), group_a->clip(), group_a->label(), group_a->parent())) !=
        utils::hash128(std::tie(group_b->transform(), group_b->clip(), group_b->label(), group_b->parent()))) {
      return item + ": group fields";
    }
    if (auto inner = first_difference(group_a->frame, group_b->frame, item)) return inner;
  }
  return std::nullopt;
}

TEST(GridLayout, TextCellsBuiltFromTheirMeasureMatchFreshLayouts) {
  using library::Alignment;
  using library::HAlignment;
  using library::Rel;
  using library::VAlignment;
  // A text cell of "name:lines:height" for the stand-in lines, optionally
  // under a set rule that aligns it.
  const auto text = [](const std::string& spec) { return Content::pack(library::text::TextElem{library::Str(spec)}); };
  const auto text_cell = [&](const std::string& spec, std::optional<Alignment> align = std::nullopt) {
    Content body = text(spec);
    if (align) {
      library::Styles styles;
      library::layout::AlignElem::set_alignment(styles, *align);
      body = std::move(body).styled_with_map(std::move(styles));
    }
    return cell(std::move(body));
  };
  const auto rows_of = [&](int rows, const std::vector<std::string>& specs) {
    std::vector<Content> out = {header({text_cell("h:1:10"), text_cell("h:1:10"), text_cell("h:1:10")})};
    for (int i = 0; i < rows; ++i) {
      for (const std::string& spec : specs) out.push_back(text_cell(spec));
    }
    return out;
  };
  const auto inset = [](Rel rel) { return library::Sides<std::optional<Rel>>::splat(rel); };
  const Rel absolute = Rel::from_length(Length::from_abs(Abs::pt(3)));
  const Rel relative{library::Ratio(0.1), Length::from_abs(Abs::pt(1.3))};
  // Cells of one text in every row, those of the second body row aligned
  // to the bottom by a rule that selects them by their position: cells of
  // the same text are laid out alike only where such rules treat them alike.
  const auto by_position = [&](Content content) {
    library::Styles aligned;
    library::layout::AlignElem::set_alignment(aligned, Alignment(VAlignment::Bottom));
    std::vector<library::FieldFilter> filters;
    filters.push_back(library::FieldFilter{library::model::TableCell::kY,
                                           library::Value::from_int(2)});
    library::Styles rule;
    rule.push(library::StyleEntry(library::Style(library::Recipe{
        library::Span::detached(), library::Selector::elem(library::model::TableCell::elem(), std::move(filters)),
        std::move(aligned), false})));
    return std::move(content).styled_with_map(std::move(rule));
  };
  std::vector<Case> cases = {
      {"the same texts in every row, one row aligned by its position",
       by_position(table({.columns = {kAuto, fixed(40), kAuto}, .children = rows_of(6, {"a:1:12", "b:2:12", "a:1:12"})})),
       150, {100, 100}, true},
      {"equal rows over pages",
       table({.columns = {kAuto, kAuto, kAuto}, .children = rows_of(12, {"a:1:12", "b:1:12", "c:1:12"})}), 120,
       {70, 70, 70}, true},
      {"rows as high as their tallest cell",
       table({.columns = {kAuto, fixed(30), kAuto}, .children = rows_of(5, {"a:1:12", "b:3:7.3", "c:2:9"})}), 120,
       {60, 60, 60, 60}, true},
      // A row's list takes the items of a cell's frame and its tags in, or
      // the tagged frame as a group where they are too many.
      {"cells of three lines and of four, spliced into their rows and grouped",
       table({.columns = {kAuto, kAuto, kAuto}, .children = rows_of(6, {"a:3:6", "b:4:4.5", "c:1:18"})}), 120,
       {70, 70, 70, 70}, true},
      {"inset, alignment and fills",
       table({.columns = {kAuto, kAuto, kAuto},
              .fill = Paint(colors::kBlue),
              .inset = inset(absolute),
              .align = Alignment::both(HAlignment::Right, VAlignment::Bottom),
              .children = rows_of(6, {"a:1:12.7", "b:2:6.35", "c:1:12.7"})}),
       150, {80, 80}, true},
      {"relative inset, centred",
       table({.columns = {kAuto, kAuto, fr(1)},
              .row_gutter = 2.5,
              .inset = inset(relative),
              .align = Alignment(VAlignment::Horizon),
              .children = rows_of(6, {"a:1:11.1", "b:1:11.1", "c:2:5.55"})}),
       150, {90, 90}, true},
      {"text aligned inside its cell",
       table({.columns = {kAuto, kAuto, kAuto},
              .inset = inset(absolute),
              .children = {text_cell("a:1:12", Alignment(VAlignment::Bottom)),
                           text_cell("b:2:12", Alignment::both(HAlignment::Center, VAlignment::Horizon)),
                           text_cell("c:1:24"), text_cell("d:1:12", Alignment(VAlignment::Bottom))}}),
       150, {200}, true},
      {"wrapped rows moved whole to the next page",
       table({.columns = {kAuto, kAuto, kAuto}, .children = rows_of(9, {"a:3:9", "b:1:9", "c:2:9"})}), 120,
       {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, true},
      {"a row that breaks over pages",
       table({.columns = {kAuto, kAuto}, .children = {text_cell("a:9:10"), text_cell("b:1:10"), text_cell("c:1:10"),
                                                      text_cell("d:1:10")}}),
       100, {45, 45, 45}, true},
      // Each page's lines and fills are made apart from the others'.
      {"strokes, fills and a rowspan over pages",
       table({.columns = {kAuto, kAuto, kAuto},
              .stroke = all_strokes(stroke(1.5, Paint(colors::kBlue))),
              .children = joined(rows_of(7, {"a:1:9", "b:1:9", "c:1:9"}),
                                 {cell(text("s:1:9"), {.rowspan = 5, .fill = Paint(colors::kRed)}), text_cell("d:1:9"),
                                  cell(text("e:1:9"), {.stroke = no_strokes()}), text_cell("f:1:9"), text_cell("g:1:9"),
                                  text_cell("h:1:9"), text_cell("i:1:9"), text_cell("j:1:9"), text_cell("k:1:9"),
                                  text_cell("l:1:9"), text_cell("m:1:9")})}),
       120, {40, 40, 40, 40, 40, 40, 40, 40}, true},
  };
  // Row numbers: texts marked as artifacts, one under a set rule of its own,
  // beside plain texts; their tags lie inside the frames the rows take.
  const auto marked = [&](const std::string& spec, bool styled = false) {
    Content body = Content::pack(library::pdf::ArtifactElem{{}, text(spec)});
    if (styled) {
      library::Styles styles;
      library::layout::AlignElem::set_alignment(styles, Alignment(HAlignment::Right));
      body = std::move(body).styled_with_map(std::move(styles));
    }
    return cell(std::move(body));
  };
  std::vector<Content> numbered = {header({text_cell("h:1:10"), text_cell("h:1:10"), text_cell("h:1:10")})};
  for (int i = 0; i < 9; ++i) {
    numbered.push_back(marked(std::to_string(i) + ":1:10", i % 3 == 1));
    numbered.push_back(text_cell("a:1:10"));
    numbered.push_back(marked("m:" + std::to_string(1 + i % 3) + ":8"));
  }
  cases.push_back({"row numbers marked as artifacts beside texts, over pages",
                   table({.columns = {kAuto, kAuto, kAuto}, .inset = inset(absolute), .children = numbered}), 120,
                   std::vector<double>(6, 70), true});
  // Where a page's end leaves no room for a cell's first line inside its
  // inset, the row moves on whole; where the line fits there but not the
  // cell, or one of several lines fits, the row is laid out there. A page
  // of 62pt ends 14pt below the header and two rows of 16pt (6pt of inset):
  // no room for a line of 10pt; of 64pt, just room; of 63pt, 1pt short.
  const std::pair<std::string, double> page_ends[] = {
      {"rows of one inset line moved on where a page ends", 62},
      {"rows of one inset line where a page's end just holds the line", 64},
      {"rows of one inset line where a page's end just misses the line", 63},
  };
  for (const auto& [name, height] : page_ends) {
    cases.push_back({name,
                     table({.columns = {kAuto, kAuto, kAuto}, .inset = inset(absolute),
                            .children = rows_of(9, {"a:1:10", "b:1:10", "c:1:10"})}),
                     120, std::vector<double>(6, height), true});
  }
  cases.push_back({"rows of inset lines of several heights over pages",
                   table({.columns = {kAuto, kAuto, kAuto}, .inset = inset(absolute),
                          .children = rows_of(8, {"a:1:10", "b:3:10", "c:2:10"})}),
                   120, std::vector<double>(8, 75), true});
  // On the page pool, as in a page run, the cells are laid out ahead on its
  // other threads while the rows are placed.
  pages::set_page_threads(4);
  for (const auto& [right_to_left, on_pool] : {std::pair{false, false}, std::pair{true, false},
                                               std::pair{false, true}, std::pair{true, true}}) {
    Paged paged;
    if (right_to_left) paged.set_right_to_left();
    std::vector<DiagResult<Fragment>> built;
    // Nothing is found in the memo from the rounds before.
    utils::evict(0);
    const auto build = [&](std::size_t) {
      for (const Case& c : cases) built.push_back(paged.layout(c.content, c.width, c.heights));
    };
    if (on_pool) {
      // The check also lays out where a cell is taken to move on to the
      // next region, and fails where it would not.
      grid::set_text_cell_check(true);
      pages::for_each_on_pool(1, build);
      grid::set_text_cell_check(false);
    } else {
      build(0);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
      ASSERT_TRUE(built[i].has_value()) << cases[i].name << "\n" << describe_grid(built[i]);
    }
    paged.shared().push(library::StyleEntry(library::Style(library::Recipe{
        library::Span::detached(), library::Selector::label(library::Label(utils::PicoStr::intern("nowhere"))),
        Content::empty(), false})));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string name =
          cases[i].name + (right_to_left ? ", right to left" : "") + (on_pool ? ", on the pool" : "");
      const DiagResult<Fragment> fresh = paged.layout(cases[i].content, cases[i].width, cases[i].heights);
      ASSERT_TRUE(fresh.has_value()) << name;
      EXPECT_EQ(describe_grid(fresh, true), describe_grid(built[i], true)) << name;
      ASSERT_EQ(fresh->size(), built[i]->size()) << name;
      for (std::size_t k = 0; k < fresh->size(); ++k) {
        EXPECT_EQ(first_difference(built[i]->frames()[k], fresh->frames()[k], "frame " + std::to_string(k)),
                  std::nullopt)
            << name;
      }
    }
  }
  pages::set_page_threads(0);
}

// A cell holding a table is measured for its column without that table's
// rows (only the measured width is read); a show rule that matches nothing
// stops that, so laying each table out with and without such a rule
// compares the frames with those of layouts that measured every nested
// table in full. The leaves are blocks of their own width, blocks and stand-in
// lines as wide as their region (so every measurement of a subtree depends on
// the width it is given), on pages wide enough for the trees and too narrow
// (the columns then share the width out).
TEST(GridLayout, NestedTablesMeasuredForTheirWidthMatchFullLayouts) {
  using library::Alignment;
  using library::HAlignment;
  using library::Rel;
  const auto inset = [](Rel rel) { return library::Sides<std::optional<Rel>>::splat(rel); };
  const Rel absolute = Rel::from_length(Length::from_abs(Abs::pt(2.5)));
  const Rel relative{library::Ratio(0.05), Length::from_abs(Abs::pt(1))};
  const auto text = [](const std::string& spec) { return Content::pack(library::text::TextElem{library::Str(spec)}); };
  // A binary tree of two-column tables `depth` levels down to `leaf(i)`.
  std::size_t leaves = 0;
  std::function<Content(int, const TableSpec&, const std::function<Content(std::size_t)>&)> tree =
      [&](int depth, const TableSpec& shape, const std::function<Content(std::size_t)>& leaf) {
        if (depth == 0) return leaf(leaves++);
        TableSpec spec = shape;
        spec.children = {cell(tree(depth - 1, shape, leaf)), cell(tree(depth - 1, shape, leaf))};
        return table(std::move(spec));
      };
  const auto fixed_leaf = [&](std::size_t i) { return blk("x" + std::to_string(i) + ":8:" + std::to_string(10 + i % 7)); };
  const auto wide_leaf = [&](std::size_t i) { return blk("w" + std::to_string(i) + ":6"); };
  const auto text_leaf = [&](std::size_t i) { return text("t" + std::to_string(i) + ":" + std::to_string(1 + i % 3) + ":5"); };
  const TableSpec plain{.columns = {kAuto, kAuto}};
  const TableSpec padded{.columns = {kAuto, kAuto}, .column_gutter = 1.5, .inset = inset(absolute),
                         .align = Alignment(HAlignment::Right)};
  const TableSpec shared{.columns = {kAuto, fr(1)}, .inset = inset(relative)};
  const std::vector<Case> cases = {
      {"fixed leaves, room enough", tree(4, plain, fixed_leaf), 1000, {2000}},
      {"fixed leaves, too narrow", tree(4, padded, fixed_leaf), 120, {2000}},
      {"leaves as wide as their region", tree(3, padded, wide_leaf), 300, {2000}},
      {"lines as wide as their region, over pages", tree(3, plain, text_leaf), 200, {40, 40, 40}},
      {"a fraction beside each subtree", tree(3, shared, fixed_leaf), 400, {2000}},
      {"a subtree beside a spanning cell",
       table({.columns = {kAuto, kAuto},
              .inset = inset(absolute),
              .children = {cell(tree(2, padded, fixed_leaf), {.colspan = 2}), cell(blk("s:5:30")),
                           cell(tree(2, plain, wide_leaf))}}),
       150, {2000}},
  };
  Paged paged;
  std::vector<DiagResult<Fragment>> measured;
  utils::evict(0);
  for (const Case& c : cases) measured.push_back(paged.layout(c.content, c.width, c.heights));
  paged.shared().push(library::StyleEntry(library::Style(library::Recipe{
      library::Span::detached(), library::Selector::label(library::Label(utils::PicoStr::intern("nowhere"))),
      Content::empty(), false})));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const DiagResult<Fragment> full = paged.layout(cases[i].content, cases[i].width, cases[i].heights);
    ASSERT_TRUE(measured[i].has_value()) << cases[i].name << "\n" << describe_grid(measured[i]);
    ASSERT_TRUE(full.has_value()) << cases[i].name << "\n" << describe_grid(full);
    EXPECT_EQ(describe_grid(measured[i], true), describe_grid(full, true)) << cases[i].name;
    ASSERT_EQ(measured[i]->size(), full->size()) << cases[i].name;
    for (std::size_t k = 0; k < full->size(); ++k) {
      EXPECT_EQ(utils::hash128(measured[i]->frames()[k]), utils::hash128(full->frames()[k]))
          << cases[i].name << ", frame " << k;
    }
  }
}

// A table that leaves the rest of a region empty (its header alone would
// fit there) moves on to the next region and is laid out again there; the
// first layout, which stops at the first region it fills, is thrown away
// whole. Without a region to move on to, the table stays.
TEST(GridLayout, ATableThatLeavesItsFirstRegionEmptyMovesOnWhole) {
  constexpr std::size_t kRows = 40;
  struct Row {
    std::string name;
    std::vector<double> heights;
    // The frames of the layout, the first holding the filler, and the
    // first of them with the table's cells.
    std::size_t frames;
    std::size_t first_with_cells;
  };
  const std::vector<Row> rows = {
      // The header and five rows a region after the filler's.
      {"regions to move on to", std::vector<double>(12, 110), 9, 1},
      {"no region to move on to", {110}, 1, 0},
  };
  for (const Row& row : rows) {
    Paged paged;
    std::vector<Content> children = {header({cell(blk("h:10:20"))})};
    for (std::size_t i = 0; i < kRows; ++i) children.push_back(cell(blk("r:20:20")));
    const Content content = Content::sequence(
        {blk("filler:95"), table({.columns = {fixed(100)}, .children = std::move(children)})});
    const DiagResult<Fragment> result = paged.layout(content, 100, row.heights);
    ASSERT_TRUE(result.has_value()) << row.name << "\n" << describe_grid(result);
    EXPECT_EQ(result->size(), row.frames) << row.name;
    std::vector<library::Location> cells_found;
    std::size_t first_with_cells = result->size();
    for (std::size_t i = 0; i < result->size(); ++i) {
      const std::size_t before = cells_found.size();
      collect_cell_locations(result->frames()[i], cells_found);
      if (cells_found.size() != before && first_with_cells == result->size()) first_with_cells = i;
    }
    EXPECT_EQ(first_with_cells, row.first_with_cells) << row.name;
    // Every body cell once, and the header in each frame the table is in.
    EXPECT_EQ(cells_found.size(), kRows + row.frames - row.first_with_cells) << row.name;
  }
}

// A rowspan taller than its rows grows the last auto row it spans, wherever
// that row lies among them; over fixed rows alone the rows keep their sizes.
TEST(GridLayout, RowspanGrowsItsLastAutoRow) {
  Paged paged;
  struct Row {
    std::string name;
    std::vector<Sizing> rows;
    double height;
  };
  const std::vector<Row> rows = {
      {"an auto row before a fixed one", {kAuto, fixed(20), kAuto}, 60},
      {"an auto row after a fixed one", {fixed(20), kAuto, kAuto}, 60},
      {"two auto rows", {kAuto, kAuto, kAuto}, 60},
      {"fixed rows only", {fixed(20), fixed(20), kAuto}, 50},
  };
  for (const Row& row : rows) {
    const Content content =
        table({.columns = {kAuto, kAuto},
               .rows = row.rows,
               .children = {cell(blk("s:50:20"), {.rowspan = 2}), cell(blk("a:10:20")), cell(blk("b:10:20")),
                            cell(blk("c:10:20")), cell(blk("d:10:20"))}});
    const DiagResult<Fragment> result = paged.layout(content, 100, {500});
    ASSERT_TRUE(result.has_value()) << describe_grid(result);
    ASSERT_EQ(result->size(), 1u) << row.name;
    EXPECT_EQ(result->frames().front().height(), Abs::pt(row.height)) << row.name;
  }
}

// Tables of every mix of spans, gutters, headers, footers, breakable and
// unbreakable cells over small pages: each is laid out (or refused with an
// error) in frames of finite size, without an internal fault or a hang.
TEST(GridLayout, RandomTablesLayOutOrFailCleanly) {
  Paged paged;
  std::uint64_t seed = 0x9e3779b97f4a7c15u;
  const auto next = [&](std::uint64_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed % bound;
  };
  std::vector<std::string> errors;
  for (int round = 0; round < 150; ++round) {
    TableSpec spec;
    const std::uint64_t columns = 1 + next(3);
    spec.columns.clear();
    for (std::uint64_t x = 0; x < columns; ++x) {
      const std::uint64_t kind = next(3);
      spec.columns.push_back(kind == 0 ? kAuto : kind == 1 ? fixed(10 + static_cast<double>(next(30))) : fr(1));
    }
    if (next(2) == 0) spec.row_gutter = 3;
    if (next(3) == 0) spec.column_gutter = 2;
    const auto body = [&](int index) {
      const std::string name = "c" + std::to_string(index);
      return next(4) == 0 ? split(name + ":" + std::to_string(10 + next(80)))
                          : blk(name + ":" + std::to_string(5 + next(30)) + ":" + std::to_string(5 + next(40)));
    };
    const auto random_cell = [&](int index) {
      CellSpec cell_spec;
      cell_spec.rowspan = 1 + (next(4) == 0 ? next(3) : 0);
      // A cell over two columns starts in the first, where it always fits.
      cell_spec.colspan = 1 + (columns > 1 && next(5) == 0 ? 1 : 0);
      if (cell_spec.colspan > 1) cell_spec.x = 0;
      if (next(5) == 0) cell_spec.breakable = false;
      if (next(6) == 0) cell_spec.fill = Paint(colors::kSilver);
      return cell(body(index), cell_spec);
    };
    if (next(2) == 0) {
      spec.children.push_back(header({random_cell(100)}, 1 + static_cast<std::uint32_t>(next(2)), next(4) != 0));
    }
    const int count = 2 + static_cast<int>(next(12));
    for (int i = 0; i < count; ++i) {
      if (next(8) == 0) spec.children.push_back(header({random_cell(200 + i)}, 1 + static_cast<std::uint32_t>(next(3))));
      spec.children.push_back(random_cell(i));
    }
    if (next(2) == 0) spec.children.push_back(footer({random_cell(300)}));
    std::vector<double> heights;
    for (int i = 0; i < 4; ++i) heights.push_back(20 + static_cast<double>(next(60)));
    const DiagResult<Fragment> result = paged.layout(table(std::move(spec)), 120, heights);
    if (!result) {
      errors.push_back(describe_grid(result));
      continue;
    }
    EXPECT_FALSE(result->empty()) << "round " << round;
    for (const Frame& frame : result->frames()) {
      EXPECT_TRUE(frame.width().is_finite() && frame.height().is_finite()) << "round " << round;
    }
  }
  // Most mixes are valid tables; the refused ones name a markup error.
  EXPECT_LT(errors.size(), 30u) << (errors.empty() ? "" : errors.front());
}

}  // namespace grid_test
}  // namespace selvo::layout::testing::grid_tests
