// A cell's measurement for its column taken again at another width: nested
// tables laid out one width after another, each layout finding what the
// earlier ones measured, give the frames of layouts that measured every cell
// afresh.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "grid/grid_fixture.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::layout::testing::grid_tests {
namespace grid_width_test {

using library::Alignment;
using library::HAlignment;
using library::Ratio;
using library::Rel;

Rel points(double value) { return Rel::from_length(Length::from_abs(Abs::pt(value))); }

// A binary tree of two-column tables `depth` levels down to `leaf(i)`.
Content tree(int depth, const TableSpec& shape, const std::function<Content(std::size_t)>& leaf, std::size_t& next) {
  if (depth == 0) return leaf(next++);
  TableSpec spec = shape;
  Content first = tree(depth - 1, shape, leaf, next);
  Content second = tree(depth - 1, shape, leaf, next);
  spec.children = {cell(std::move(first)), cell(std::move(second))};
  return table(std::move(spec));
}

Content tree(int depth, const TableSpec& shape, const std::function<Content(std::size_t)>& leaf) {
  std::size_t next = 0;
  return tree(depth, shape, leaf, next);
}

// The tree as the one cell of an auto column, so that the page's width is
// the width that cell is measured at.
Content wrapped(Content inner) { return table({.columns = {kAuto}, .children = {cell(std::move(inner))}}); }

// A show rule on the table cells that sets their blocks' width to half
// their region: the blocks of the cells' insets and of their tables then
// fill what they are offered.
library::StyleEntry half_blocks_in_cells() {
  library::Styles half;
  library::layout::BlockElem::set_width(half, library::Smart<Rel>(Rel::from_ratio(Ratio(0.5))));
  return library::StyleEntry(library::Style(library::Recipe{
      library::Span::detached(), library::Selector::elem(library::model::TableCell::elem()), std::move(half), false}));
}

struct Laid {
  std::string dump;
  std::vector<utils::Hash128> hashes;
};

Laid laid(const DiagResult<Fragment>& result) {
  Laid out{describe_grid(result, true), {}};
  if (result) {
    for (const Frame& frame : result->frames()) out.hashes.push_back(utils::hash128(frame));
  }
  return out;
}

// A label nothing carries: a show rule on it keeps every cell from being
// measured in any way but in full and afresh.
library::StyleEntry rule_on_nothing() {
  return library::StyleEntry(library::Style(library::Recipe{
      library::Span::detached(), library::Selector::label(library::Label(utils::PicoStr::intern("nowhere"))),
      Content::empty(), false}));
}

TEST(GridWidthReuse, LayoutsAtOtherWidthsMatchFreshOnes) {
  const auto fixed_leaf = [](std::size_t i) {
    return blk("x" + std::to_string(i) + ":8", points(10 + static_cast<double>(i % 7)));
  };
  const auto half_leaf = [](std::size_t i) { return blk("h" + std::to_string(i) + ":8", Rel::from_ratio(Ratio(0.5))); };
  const auto wide_leaf = [](std::size_t i) { return blk("w" + std::to_string(i) + ":6"); };
  const auto text_leaf = [](std::size_t i) {
    return Content::pack(library::text::TextElem{library::Str("t" + std::to_string(i) + ":" + std::to_string(1 + i % 3) + ":5")});
  };
  const auto mixed_leaf = [&](std::size_t i) { return i % 4 == 3 ? wide_leaf(i) : fixed_leaf(i); };
  const auto inset = [](Rel rel) { return library::Sides<std::optional<Rel>>::splat(rel); };
  const TableSpec plain{.columns = {kAuto, kAuto}};
  const TableSpec padded{.columns = {kAuto, kAuto}, .column_gutter = 1.5, .inset = inset(points(2.5)),
                         .align = Alignment(HAlignment::Right)};
  const TableSpec relative_inset{.columns = {kAuto, kAuto}, .inset = inset(Rel{Ratio(0.05), Length::from_abs(Abs::pt(1))})};
  const TableSpec fraction{.columns = {kAuto, fr(1)}};
  const TableSpec share{.columns = {kAuto, Sizing(Rel::from_ratio(Ratio(0.2)))}};
  const TableSpec fixed_column{.columns = {kAuto, fixed(12)}};
  library::Styles half_blocks;
  library::layout::BlockElem::set_width(half_blocks, library::Smart<Rel>(Rel::from_ratio(Ratio(0.5))));
  struct Row {
    std::string name;
    Content content;
    std::optional<library::StyleEntry> rule = std::nullopt;
  };
  const std::vector<Row> rows = {
      {"blocks of their own width", wrapped(tree(3, plain, fixed_leaf))},
      {"an inset, a gutter and alignment", wrapped(tree(3, padded, fixed_leaf))},
      {"an inset with a share of the width", wrapped(tree(3, relative_inset, fixed_leaf))},
      {"blocks of half their region", wrapped(tree(2, plain, half_leaf))},
      {"some blocks as wide as their region", wrapped(tree(3, padded, mixed_leaf))},
      {"lines as wide as their region", wrapped(tree(2, plain, text_leaf))},
      {"a fraction beside each subtree", wrapped(tree(2, fraction, fixed_leaf))},
      {"a share of the width beside each subtree", wrapped(tree(2, share, fixed_leaf))},
      {"a fixed column beside each subtree", wrapped(tree(3, fixed_column, fixed_leaf))},
      {"blocks set to half their region around the tables",
       wrapped(Content(tree(2, plain, fixed_leaf)).styled_with_map(half_blocks))},
      {"a show rule setting the cells' blocks to half their region", tree(1, padded, fixed_leaf),
       half_blocks_in_cells()},
      {"the same around nested tables", wrapped(tree(2, padded, fixed_leaf)), half_blocks_in_cells()},
  };
  Paged paged;
  for (const Row& row : rows) {
    paged.shared() = library::Styles();
    if (row.rule) paged.shared().push(*row.rule);
    utils::evict(0);
    // The natural width, then widths beyond it (the last two just above
    // and just below where a measurement of the tree holds), at it and
    // below it (where the columns share the width out), and a wide one
    // again.
    const DiagResult<Fragment> wide = paged.layout(row.content, 1000, {2000});
    ASSERT_TRUE(wide.has_value()) << row.name << "\n" << describe_grid(wide);
    const double natural = wide->frames().front().width().to_pt();
    const std::vector<double> widths = {natural + 1, natural + 3e-4, natural + 2e-6, natural + 1e-6,
                                        natural,     natural - 1e-4, natural - 4,    700};
    std::vector<Laid> reused;
    for (const double width : widths) reused.push_back(laid(paged.layout(row.content, width, {2000})));
    paged.shared().push(rule_on_nothing());
    for (std::size_t i = 0; i < widths.size(); ++i) {
      utils::evict(0);
      const Laid fresh = laid(paged.layout(row.content, widths[i], {2000}));
      EXPECT_EQ(reused[i].dump, fresh.dump) << row.name << " at " << widths[i];
      EXPECT_EQ(reused[i].hashes, fresh.hashes) << row.name << " at " << widths[i];
    }
  }
}

}  // namespace grid_width_test
}  // namespace selvo::layout::testing::grid_tests
