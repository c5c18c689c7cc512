// A cell's measurement for its column taken again at another width: nested
// tables laid out one width after another, each layout finding what the
// earlier ones measured, give the frames of layouts that measured every cell
// afresh; so do trees whose leaves are text laid out by inline layout.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "grid/grid_fixture.hpp"
#include "inline/fixtures.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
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

using Around = std::function<Content(Content)>;

// A binary tree of two-column tables `depth` levels down to `leaf(i)`, each
// subtree put through `around` before it goes into its cell.
Content tree(int depth, const TableSpec& shape, const std::function<Content(std::size_t)>& leaf, std::size_t& next,
             const Around& around) {
  if (depth == 0) return leaf(next++);
  TableSpec spec = shape;
  Content first = tree(depth - 1, shape, leaf, next, around);
  Content second = tree(depth - 1, shape, leaf, next, around);
  if (depth > 1) {
    first = around(std::move(first));
    second = around(std::move(second));
  }
  spec.children = {cell(std::move(first)), cell(std::move(second))};
  return table(std::move(spec));
}

Content tree(int depth, const TableSpec& shape, const std::function<Content(std::size_t)>& leaf,
             const Around& around = [](Content content) { return content; }) {
  std::size_t next = 0;
  return tree(depth, shape, leaf, next, around);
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

// The width of what a region's frame holds: the frame of the outermost
// table, which the region's frame holds as a group as wide as the region.
double held_width(const Frame& frame) {
  for (const auto& entry : frame.items()) {
    if (const library::FrameGroup* group = entry.second.group()) return group->frame.width().to_pt();
  }
  return frame.width().to_pt();
}

// A label nothing carries: a show rule on it keeps every cell from being
// measured in any way but in full and afresh.
library::StyleEntry rule_on_nothing() {
  return library::StyleEntry(library::Style(library::Recipe{
      library::Span::detached(), library::Selector::label(library::Label(utils::PicoStr::intern("nowhere"))),
      Content::empty(), false}));
}

// Lays `content` out at each width in turn, each layout finding what the
// earlier ones measured, then each again from scratch under a rule that
// keeps every cell from being measured but in full, and expects the same
// frames. Leaves that rule in the shared styles.
void expect_as_fresh(Paged& paged, const Content& content, const std::string& name, const std::vector<double>& widths) {
  std::vector<Laid> reused;
  for (const double width : widths) reused.push_back(laid(paged.layout(content, width, {2000})));
  paged.shared().push(rule_on_nothing());
  for (std::size_t i = 0; i < widths.size(); ++i) {
    utils::evict(0);
    const Laid fresh = laid(paged.layout(content, widths[i], {2000}));
    EXPECT_EQ(reused[i].dump, fresh.dump) << name << " at " << widths[i];
    EXPECT_EQ(reused[i].hashes, fresh.hashes) << name << " at " << widths[i];
  }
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
  library::Styles larger_text;
  library::text::TextElem::set_size(larger_text, library::TextSize{Length::from_abs(Abs::pt(14))});
  const auto set = [](const library::Styles& styles) {
    return [styles](Content content) { return std::move(content).styled_with_map(styles); };
  };
  const auto one_child = [](Content content) {
    return Content::pack(library::foundations::SequenceElem{{std::move(content)}});
  };
  const auto both = [&](Content content) { return set(larger_text)(one_child(std::move(content))); };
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
      {"set rules around each subtree", wrapped(tree(3, padded, fixed_leaf, set(larger_text)))},
      {"blocks set to half their region around each subtree", wrapped(tree(3, padded, fixed_leaf, set(half_blocks)))},
      {"each subtree the one child of a sequence", wrapped(tree(3, padded, mixed_leaf, one_child))},
      {"set rules around a sequence of one child", wrapped(tree(3, padded, fixed_leaf, both))},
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
    const double natural = held_width(wide->frames().front());
    const std::vector<double> widths = {natural + 1, natural + 3e-4, natural + 2e-6, natural + 1e-6,
                                        natural,     natural - 1e-4, natural - 4,    700};
    expect_as_fresh(paged, row.content, row.name, widths);
  }
}

Content text(const std::string& value) { return Content::pack(library::text::TextElem{library::Str(value)}); }

library::Styles sized(double points) {
  library::Styles styles;
  library::text::TextElem::set_size(styles, library::TextSize{Length::from_abs(Abs::pt(points))});
  return styles;
}

// A show rule on the table cells that sets their text's size.
library::StyleEntry text_sized_in_cells(double points) {
  return library::StyleEntry(library::Style(library::Recipe{
      library::Span::detached(), library::Selector::elem(library::model::TableCell::elem()), sized(points), false}));
}

TEST(GridWidthReuse, TextLeavesAtOtherWidthsMatchFreshOnes) {
  // In Alpha: letters half an em, spaces a quarter.
  const auto word = [](std::size_t i) { return text("w" + std::string(1 + i % 3, 'a')); };
  const auto words = [](std::size_t i) { return text(i % 2 == 0 ? "ab cd" : "a b c d e f"); };
  const auto broken = [](std::size_t i) { return text(i % 2 == 0 ? "ab\ncd ef" : "abc"); };
  const auto styled = [](std::size_t i) { return text("x" + std::to_string(i)).styled_with_map(sized(8 + i % 5)); };
  // A table of the same word four times, whose cells share their layouts.
  const auto repeated = [&](std::size_t i) {
    const auto inset = library::Sides<std::optional<Rel>>::splat(points(1));
    const std::string same = i % 2 == 0 ? "ab" : "a b c";
    return table({.columns = {kAuto, kAuto},
                  .inset = inset,
                  .children = {cell(text(same)), cell(text(same)), cell(text(same)), cell(text(same))}});
  };
  // A table's one column is as wide as its text, which wraps in it where
  // the table is offered less.
  const auto column_of_words = [&](std::size_t i) {
    const auto inset = library::Sides<std::optional<Rel>>::splat(points(1));
    return table({.columns = {kAuto}, .inset = inset, .children = {cell(words(i))}});
  };
  const auto inset = [](Rel rel) { return library::Sides<std::optional<Rel>>::splat(rel); };
  const TableSpec padded{.columns = {kAuto, kAuto}, .column_gutter = 1.5, .inset = inset(points(2.5)),
                         .align = Alignment(HAlignment::Right)};
  const TableSpec centred{.columns = {kAuto, kAuto}, .inset = inset(points(1)), .align = Alignment(HAlignment::Center)};
  const TableSpec bare{.columns = {kAuto, kAuto}};
  const TableSpec relative_inset{.columns = {kAuto, kAuto}, .inset = inset(Rel{Ratio(0.05), Length::from_abs(Abs::pt(1))})};
  const TableSpec fraction{.columns = {kAuto, fr(1)}, .inset = inset(points(2))};
  library::Styles half_blocks;
  library::layout::BlockElem::set_width(half_blocks, library::Smart<Rel>(Rel::from_ratio(Ratio(0.5))));
  const auto half_blocks_around = [&](Content content) { return std::move(content).styled_with_map(half_blocks); };
  struct Row {
    std::string name;
    Content content;
    std::optional<library::StyleEntry> rule = std::nullopt;
    bool right_to_left = false;
  };
  const std::vector<Row> rows = {
      {"words with an inset, a gutter and alignment", wrapped(tree(3, padded, word))},
      {"centred words", wrapped(tree(3, centred, word))},
      {"lines that wrap where the columns share the width out", wrapped(tree(2, padded, words))},
      {"tables of one column of lines that wrap", wrapped(tree(2, padded, column_of_words))},
      {"tables of a word repeated", wrapped(tree(2, padded, repeated))},
      {"such a table beside a word",
       wrapped(tree(1, padded, [&](std::size_t i) { return i == 0 ? column_of_words(1) : word(i); }))},
      {"text with line breaks", wrapped(tree(2, centred, broken))},
      {"text styled inside its cell", wrapped(tree(2, padded, styled))},
      {"a show rule setting the cells' text size", wrapped(tree(2, padded, word)), text_sized_in_cells(13)},
      {"right to left", wrapped(tree(2, padded, words)), std::nullopt, true},
      {"no inset", wrapped(tree(2, bare, word))},
      {"blocks set to half their region around each subtree", wrapped(tree(3, padded, word, half_blocks_around))},
      {"an inset with a share of the width", wrapped(tree(2, relative_inset, word))},
      {"a fraction beside each subtree", wrapped(tree(2, fraction, word))},
  };
  Paged paged;
  paged.use_inline_layout(inline_::testing::alpha_face());
  for (const Row& row : rows) {
    paged.shared() = library::Styles();
    library::text::TextElem::set_font(paged.shared(), library::FontList{{inline_::testing::family("alpha")}});
    library::text::TextElem::set_size(paged.shared(), library::TextSize{Length::from_abs(Abs::pt(10))});
    if (row.right_to_left) paged.set_right_to_left();
    if (row.rule) paged.shared().push(*row.rule);
    utils::evict(0);
    const DiagResult<Fragment> wide = paged.layout(row.content, 1000, {2000});
    ASSERT_TRUE(wide.has_value()) << row.name << "\n" << describe_grid(wide);
    const double natural = held_width(wide->frames().front());
    // Around the tree's natural width as above, then narrow widths at which
    // the leaves' lines wrap as their tables are measured, then widths below
    // the natural one again, at which the tables are measured afresh and
    // their lines need not wrap.
    const std::vector<double> widths = {natural + 1, natural + 3e-4, natural + 2e-6, natural + 1e-6, natural,
                                        natural - 1e-4, 30, 29.5, 20, natural - 4, natural - 4.5, natural / 2,
                                        natural / 2 - 0.5, natural * 0.4, 700};
    expect_as_fresh(paged, row.content, row.name, widths);
  }
}

}  // namespace grid_width_test
}  // namespace selvo::layout::testing::grid_tests
