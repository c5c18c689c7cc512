// Paragraph line numbers beside a finished column: lines too close for a
// number of their own, the clearance, alignment among numbers of different
// widths, the margin in right-to-left text and in the last of several
// columns, and the page reset; each compared with a golden dump.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "flow/flow.hpp"
#include "selvo/library/elements/introspection/counter_update_elem.hpp"
#include "selvo/library/elements/model/par_line.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "support/flow_fixture.hpp"
#include "support/insertions.hpp"

namespace selvo::layout::testing {
namespace line_numbers_test {

struct Marker {
  double y;
  Content marker;
};

struct Case {
  std::string name;
  std::vector<Marker> markers;
  std::size_t column = 0;
  std::uint64_t columns = 1;
  bool page_scope = false;
  bool rtl = false;
};

// A 100pt wide column holding the markers' start tags (the second half of
// them inside a group 20pt down, as lines inside a block are), numbered
// with a default clearance of 5pt. Numbers are 10pt high and 5pt wide per
// counting piece.
std::string number_column(const Case& c) {
  Flow flow;
  use_insertions(flow);
  if (c.rtl) text::TextElem::set_dir(flow.shared(), TextDir{Dir::RTL});
  text::TextElem::set_size(flow.shared(), TextSize{Length::from_abs(Abs::pt(10))});
  const StyleChain chain(flow.shared());
  RegionList regions(100, {200});
  const flow::FlowSettings settings =
      flow::flow_settings(chain, regions.regions, c.columns, Rel::zero(), FlowLevel::PageRoot);

  Frame column = Frame::soft(Size{Abs::pt(100), Abs::pt(60)});
  Frame inner = Frame::hard(Size{Abs::pt(100), Abs::pt(30)});
  const std::size_t half = (c.markers.size() + 1) / 2;
  for (std::size_t i = 0; i < c.markers.size(); ++i) {
    const Marker& m = c.markers[i];
    FrameItem tag(ElementTag::start(m.marker, {}));
    if (i < half) {
      column.push(Point{Abs::zero(), Abs::pt(m.y)}, std::move(tag));
    } else {
      inner.push(Point{Abs::zero(), Abs::pt(m.y - 20)}, std::move(tag));
    }
  }
  if (c.markers.size() > half) column.push_frame(Point{Abs::zero(), Abs::pt(20)}, std::move(inner));

  Locator locator(3);
  const DiagResult<void> done = flow::layout_line_numbers(flow.engine(), settings, c.page_scope,
                                                          locator, Abs::pt(5), c.column, column);
  if (!done) return "error\n";
  return chosen_locations_only(dump_frame(column));
}

TEST(LineNumberGolden, Placement) {
  const Smart<Length> two_em{Length{Abs::zero(), Em(2)}};
  const std::vector<Case> cases = {
      {"markers 3pt apart share the first one's number", {{10, line_marker(1)}, {13, line_marker(2)}}},
      {"markers 10pt apart (the number's height) and 12pt apart each get one",
       {{10, line_marker(1)}, {20, line_marker(2)}, {32, line_marker(3)}}},
      {"a clearance of 2em at 10pt text puts the numbers 20pt from the column",
       {{10, line_marker(1, "1", {}, OuterHAlignment::Start, two_em)},
        {30, line_marker(2, "1", {}, OuterHAlignment::End, two_em)}}},
      {"numbers of different widths end at the same edge in the start margin",
       {{10, line_marker(1, "1")}, {30, line_marker(2, "1.1")}}},
      {"an alignment of its own overrides growing away from the text",
       {{10, line_marker(1, "1", Smart<HAlignment>(HAlignment::Start))},
        {30, line_marker(2, "1.1", Smart<HAlignment>(HAlignment::Start))}}},
      {"right-to-left text: the start margin is on the right", {{10, line_marker(1)}}, 0, 1, false, true},
      {"the last of two columns numbers into the end margin", {{10, line_marker(1)}}, 1, 2},
      {"page scope resets the counter in the first column", {{10, line_marker(1)}}, 0, 2, true},
      {"page scope: the second column continues counting", {{10, line_marker(1)}}, 1, 2, true},
      {"a column without markers gets only the reset", {}, 0, 1, true},
  };
  std::string out;
  for (const Case& c : cases) out += "## " + c.name + "\n" + number_column(c);
  expect_golden("line_numbers.txt", out);
}

// The counter updates of a numbered first column of a page: the reset to 0
// outside the numbers, then one step at level 1 inside each number.
TEST(LineNumbers, PageResetSetsZeroAndEachNumberSteps) {
  Flow flow;
  use_insertions(flow);
  const StyleChain chain(flow.shared());
  RegionList regions(100, {200});
  const flow::FlowSettings settings =
      flow::flow_settings(chain, regions.regions, 1, Rel::zero(), FlowLevel::PageRoot);
  Frame column = Frame::soft(Size{Abs::pt(100), Abs::pt(60)});
  column.push(Point{Abs::zero(), Abs::pt(10)}, FrameItem(ElementTag::start(line_marker(1), {})));
  column.push(Point{Abs::zero(), Abs::pt(30)}, FrameItem(ElementTag::start(line_marker(2), {})));
  Locator locator(3);
  ASSERT_TRUE(flow::layout_line_numbers(flow.engine(), settings, true, locator, Abs::pt(5), 0, column));

  std::vector<std::pair<Abs, Content>> updates;
  flow::find_start_tags<introspection::CounterUpdateElem>(updates, column, Abs::zero());
  ASSERT_EQ(updates.size(), 3u);
  const CounterKey key = CounterKey::selector(Selector::elem(model::ParLineMarker::elem()));
  const std::vector<CounterUpdate> expected = {CounterUpdate::set(CounterState{0}),
                                               CounterUpdate::step(1), CounterUpdate::step(1)};
  for (std::size_t i = 0; i < updates.size(); ++i) {
    const auto& update = fields_of<introspection::CounterUpdateElem>(updates[i].second);
    EXPECT_EQ(update.key, key) << i;
    EXPECT_EQ(update.update, expected[i]) << i;
  }
}

// The composed page: numbered lines in two columns, counted per page.
TEST(LineNumberGolden, ComposedColumns) {
  Flow flow;
  use_insertions(flow);
  model::ParLine::set_numbering_scope(flow.shared(), LineNumberingScope::Page);
  RegionList regions(100, {30, 30});
  const auto laid_out = flow.layout(
      {start_tag(line_marker(601)), Flow::par("a:1:10"), start_tag(line_marker(602)),
       Flow::par("b:1:10"), start_tag(line_marker(603)), Flow::par("c:1:10")},
      regions.regions, 2, Rel::from_length(Length::from_abs(Abs::pt(10))));
  expect_golden("line_numbers_columns.txt", chosen_locations_only(describe(laid_out)));
}

}  // namespace line_numbers_test
}  // namespace selvo::layout::testing
