// Cells of plain text laid out directly against the same cells realized and
// laid out the long way, under a stand-in for inline layout whose lines
// follow the text, its font size and the region.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid_fixture.hpp"
#include "grid/layouter.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/settings.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/memo.hpp"
#include "support/fixed_lines.hpp"

namespace selvo::layout::testing::grid_tests {
namespace text_cell_test {

using library::Alignment;
using library::HAlignment;
using library::Rel;
using library::VAlignment;

// Lines of the text's words, each character half an em wide, 1.2 em high
// with the baseline at one em, at the font size in force; a word that would
// pass the region's width starts a line. A line is as wide as its words, or
// as the region where it must fill it.
DiagResult<Fragment> measured_inline(library::Engine&, std::span<const library::Pair> pairs,
                                     library::SplitLocator&, const library::StyleChain& styles, library::Size region,
                                     bool expand) {
  const Abs size = library::resolve_font_size(styles);
  std::vector<std::string> lines;
  std::string text;
  for (const library::Pair& pair : pairs) text += pair.content->plain_text();
  const auto width_of = [&](const std::string& line) { return size * (0.5 * static_cast<double>(line.size())); };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    if (!lines.empty() && width_of(lines.back() + " " + word) <= region.x) {
      lines.back() += " " + word;
    } else {
      lines.push_back(word);
    }
    at = end + 1;
  }
  std::vector<Frame> frames;
  for (const std::string& line : lines) {
    const Abs width = expand && region.x.is_finite() ? region.x : width_of(line);
    Frame frame = named_frame(line + "@" + std::to_string(size.to_pt()), library::Size{width, size * 1.2});
    frame.set_baseline(size);
    frames.push_back(std::move(frame));
  }
  return Fragment(std::move(frames));
}

const InlineLayouter kMeasuredLines{&fixed_paragraph, &measured_inline};

Content text(const std::string& value) { return Content::pack(library::text::TextElem{library::Str(value)}); }

library::Styles sized(double points) {
  library::Styles styles;
  library::text::TextElem::set_size(styles, library::TextSize{Length::from_abs(Abs::pt(points))});
  return styles;
}

// `content` under a show-set rule of `set` on the table cells `selector`
// selects.
Content shown(Content content, library::Selector selector, library::Styles set) {
  library::Styles rule;
  rule.push(library::StyleEntry(
      library::Style(library::Recipe{library::Span::detached(), std::move(selector), std::move(set), false})));
  return std::move(content).styled_with_map(std::move(rule));
}

library::Selector cells_in_row(std::int64_t y) {
  std::vector<library::FieldFilter> filters;
  filters.push_back(library::FieldFilter{library::model::TableCell::kY, library::Value::from_int(y)});
  return library::Selector::elem(library::model::TableCell::elem(), std::move(filters));
}

Content strong(const std::string& value) {
  library::model::StrongElem elem{};
  elem.body = text(value);
  return Content::pack(std::move(elem));
}

std::vector<Content> text_cells(const std::vector<std::string>& texts) {
  std::vector<Content> out;
  for (const std::string& value : texts) out.push_back(cell(text(value)));
  return out;
}

struct Row {
  std::string name;
  Content content;
  // Whether cells are laid out directly; otherwise all go the long way.
  bool direct = true;
  bool right_to_left = false;
  double width = 200;
  std::vector<double> heights = {500};
};

TEST(TextCells, LaidOutDirectlyAsTheLongWay) {
  const auto inset = [](Rel rel) { return library::Sides<std::optional<Rel>>::splat(rel); };
  const Rel absolute = Rel::from_length(Length::from_abs(Abs::pt(3)));
  const Rel relative{library::Ratio(0.1), Length::from_abs(Abs::pt(1.3))};
  const std::vector<std::string> words = {"ab", "cd ef", "a longer text", "g"};
  const auto plain = [&](TableSpec spec) {
    if (spec.children.empty()) spec.children = text_cells(words);
    if (!spec.inset) spec.inset = inset(absolute);
    if (spec.columns.size() == 1) spec.columns = {kAuto, fixed(40)};
    return table(std::move(spec));
  };
  library::Styles block_fill;
  library::layout::BlockElem::set_fill(block_fill, Paint(colors::kBlue));

  const std::vector<Row> rows = {
      {"an inset at the default alignment", plain({})},
      {"aligned to the bottom right", plain({.align = Alignment::both(HAlignment::Right, VAlignment::Bottom)})},
      {"centred", plain({.align = Alignment::both(HAlignment::Center, VAlignment::Horizon)})},
      {"a relative inset", plain({.inset = inset(relative), .align = Alignment(HAlignment::End)})},
      {"cells that wrap", plain({.columns = {fixed(25), fixed(30)}, .align = Alignment(HAlignment::Center)})},
      // Laid out right after the cells above on the same thread, alike but
      // for the text size around the table, which sets the leading between
      // their lines and the inset of an em.
      {"cells that wrap in larger text with an inset of an em",
       plain({.columns = {fixed(50), fixed(60)},
              .inset = inset(Rel::from_length(Length::from_em(library::Em(0.5)))),
              .align = Alignment(HAlignment::Center)})
           .styled_with_map(sized(20))},
      {"auto columns measured", plain({.columns = {kAuto, kAuto}})},
      {"fills and strokes", plain({.stroke = all_strokes(stroke(1)), .fill = Paint(colors::kBlue)})},
      {"show-set rules on every cell and on the first row",
       shown(shown(plain({}), library::Selector::elem(library::model::TableCell::elem()), sized(14)), cells_in_row(0),
             sized(20))},
      {"text styled inside its cell",
       plain({.children = {cell(text("ab").styled_with_map(sized(16))), cell(text("cd").styled_with_map(sized(13)).styled_with_map(sized(9))),
                           cell(text("ef")), cell(text("gh"))}})},
      {"right to left", plain({.align = Alignment(HAlignment::Start)}), true, true},
      // Rows that may not break are measured in a region of unbounded
      // height, which holds the lines as a finite one does.
      {"rows that may not break",
       plain({.columns = {fixed(45), fixed(45)},
              .children = {cell(text("ab"), {.breakable = false}), cell(text("cd ef"), {.breakable = false}),
                           cell(text("a longer text"), {.breakable = false}),
                           cell(text("g"), {.breakable = false})}})},
      {"a header that repeats over pages",
       plain({.children = joined({header(text_cells({"head", "er"}))}, text_cells({"a", "b", "c", "d", "e", "f"}))}),
       true, false, 200, {40, 40, 40, 40}},
      {"no inset", plain({.inset = inset(Rel::zero())}), false},
      {"empty cells", plain({.children = text_cells({"", "", "", ""})}), false},
      {"cells with markup",
       plain({.children = {cell(strong("ab")),
                           cell(strong("cd"))}}),
       false},
      {"a set rule on text that finds the cells' texts",
       shown(plain({.children = text_cells({"x1", "x2"})}), *library::Selector::text("x"), sized(30)), false},
      {"a fill set on blocks", plain({}).styled_with_map(block_fill), false},
      {"cells taller than their page",
       plain({.columns = {fixed(12), fixed(12)}, .children = text_cells({"a b c", "d e f"})}), false, false, 200,
       {30, 30, 30}},
  };
  for (const Row& row : rows) {
    Paged paged;
    set_inline_layouter(&kMeasuredLines);
    if (row.right_to_left) paged.set_right_to_left();
    utils::evict(0);
    grid::set_text_cell_check(true);
    const std::size_t before = grid::text_cells_checked();
    DiagResult<Fragment> checked = DiagResult<Fragment>(Fragment());
    EXPECT_NO_THROW(checked = paged.layout(row.content, row.width, row.heights)) << row.name;
    const std::size_t compared = grid::text_cells_checked() - before;
    grid::set_text_cell_check(false);
    ASSERT_TRUE(checked.has_value()) << row.name << "\n" << describe_grid(checked);
    EXPECT_EQ(compared > 0, row.direct) << row.name << ": " << compared << " cell(s) laid out directly";
    // What the direct layout gives is what the table shows.
    utils::evict(0);
    const DiagResult<Fragment> direct = paged.layout(row.content, row.width, row.heights);
    ASSERT_TRUE(direct.has_value()) << row.name;
    EXPECT_EQ(describe_grid(direct, true), describe_grid(checked, true)) << row.name;
    ASSERT_EQ(direct->size(), checked->size()) << row.name;
    for (std::size_t i = 0; i < direct->size(); ++i) {
      EXPECT_EQ(utils::hash128(direct->frames()[i]), utils::hash128(checked->frames()[i])) << row.name << ", frame " << i;
    }
  }
}

// A header repeated at the top of each page is measured for its height and
// then placed; the placement takes the frames the measurement made. Every
// page's frame, tags and their locations included, is the golden one, made
// while each repetition's cells were laid out again for the placement.
TEST(TextCells, RepeatedHeadersAsLaidOutAgain) {
  const auto inset = library::Sides<std::optional<Rel>>::splat(Rel::from_length(Length::from_abs(Abs::pt(2))));
  std::vector<Content> body;
  for (int i = 1; i <= 9; ++i) {
    for (const std::string& word : {"r", "s"}) body.push_back(cell(text(word + std::to_string(i))));
  }
  const auto plain = [&](std::vector<Content> before, std::vector<Content> after, TableSpec spec = {}) {
    spec.columns = {kAuto, fixed(40)};
    spec.inset = inset;
    spec.children = joined(joined(std::move(before), body), std::move(after));
    return table(std::move(spec));
  };
  const std::vector<double> pages = {60, 60, 60, 60, 60, 60, 60};
  const std::vector<Case> cases = {
      {"a header of text over several pages", plain({header(text_cells({"head", "er"}))}, {}), 200, pages, true},
      {"with a footer of text", plain({header(text_cells({"head", "er"}))}, {footer(text_cells({"fo", "ot"}))}), 200,
       pages, true},
      {"a header cell that wraps over a shorter one",
       plain({header(text_cells({"hh", "a long header"}))}, {footer(text_cells({"fo", "ot"}))}), 200,
       {100, 100, 100, 100, 100}, true},
      {"a second-level header under a first-level one",
       plain({header(text_cells({"one", "1"}), 1), header(text_cells({"two", "2"}), 2)}, {}), 200, pages, true},
      {"a header of two rows with row gutter",
       plain({header(text_cells({"a", "b", "c", "d"}))}, {}, {.row_gutter = 3}), 200, pages, true},
      {"a header beside a block, which is no text",
       plain({header({cell(text("t")), cell(blk("b:9:10"))})}, {footer(text_cells({"fo", "ot"}))}), 200, pages, true},
      {"a header spanning two rows",
       plain({header({cell(text("tall"), {.rowspan = 2}), cell(text("x")), cell(text("y"))})}, {}), 200, pages, true},
  };
  Paged paged;
  set_inline_layouter(&kMeasuredLines);
  std::string out;
  for (const Case& c : cases) {
    utils::evict(0);
    const DiagResult<Fragment> laid = paged.layout(c.content, c.width, c.heights);
    out += "## " + c.name + "\n" + describe_grid(laid, c.tags);
    if (!laid) continue;
    // Which cells' tags are those of a repetition, page by page: the dump
    // shows the tags without their elements.
    const std::function<void(const Frame&)> repeated = [&](const Frame& frame) {
      for (const auto& [pos, item] : frame.items()) {
        if (const auto* tag = get_if<library::ElementTag>(&item.v); tag != nullptr && tag->as_start() != nullptr) {
          const Content held = tag->as_start()->held();
          if (const auto* cell = held.to_packed<library::model::TableCell>()) out += (**cell).is_repeated ? " r" : " -";
        }
        if (const library::FrameGroup* group = item.group()) repeated(group->frame);
      }
    };
    for (const Frame& frame : laid->frames()) {
      out += "repeated cells:";
      repeated(frame);
      out += "\n";
    }
  }
  expect_grid_golden("grid_text_headers.txt", out);
}

}  // namespace text_cell_test
}  // namespace selvo::layout::testing::grid_tests
