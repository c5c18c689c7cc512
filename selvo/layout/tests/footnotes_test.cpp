// Footnotes at the bottom of their column, through the page-level flow:
// one separator per column, deferral in reference order, a line that moves
// on with its footnote, an entry continuing in the next column, and notes
// inside notes, each compared with a golden dump under tests/data/.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "selvo/library/foundations/label.hpp"
#include "support/flow_fixture.hpp"
#include "support/insertions.hpp"

namespace selvo::layout::testing {
namespace footnotes_test {

struct Case {
  std::string name;
  std::vector<double> heights;
  std::vector<Content> children;
};

std::string run_cases(const std::vector<Case>& cases) {
  std::string out;
  for (const Case& c : cases) {
    Flow flow;
    use_insertions(flow);
    RegionList regions(100, c.heights);
    out += "## " + c.name + "\n" +
           chosen_locations_only(describe(flow.layout(c.children, regions.regions)));
  }
  return out;
}

// Lines 5pt apart, paragraphs 8pt apart; the separator with its clearance
// takes 5pt, each entry its height and a 2pt gap.
TEST(FootnoteGolden, Placement) {
  const std::vector<Case> cases = {
      {"two footnotes in one column: one separator, the entries in reference order",
       {100},
       {start_tag(footnote(501, Flow::par("n:1:6"))), Flow::par("a:2:10"),
        start_tag(footnote(502, Flow::par("m:1:6"))), Flow::par("b:1:10")}},
      {"an entry that cannot begin is deferred; a later one that fits waits behind it",
       {60, 60},
       {start_tag(footnote(511, Flow::par("n:1:6"))), start_tag(footnote(512, Flow::par("m:1:40"))),
        Flow::par("a:2:10"), start_tag(footnote(513, Flow::par("k:1:6"))), Flow::par("b:1:10")}},
      {"a line whose entry cannot begin moves on with it",
       {40, 60},
       {Flow::par("a:2:8"), start_tag(footnote(521, Flow::par("n:1:6"))), Flow::par("b:1:8")}},
      {"a long entry continues at the top of the next column's footnotes",
       {60, 60},
       {start_tag(footnote(531, Flow::par("n:5:6"))), Flow::par("a:1:10")}},
      {"a note inside a note follows its parent's entry",
       {80},
       {start_tag(footnote(541, Content::sequence({start_tag(footnote(542, Flow::par("m:1:6"))),
                                                   Flow::par("n:1:6")}))),
        Flow::par("a:1:10")}},
      // Placing the entry leaves too little room for the two lines orphan
      // control keeps together, so the reference's line would move on and
      // leave its entry behind; the entry goes on instead.
      {"an entry never precedes a reference that orphan control moves on",
       {50, 60},
       {Flow::par("x:1:10"), start_tag(footnote(561, Flow::par("n:1:6"))), Flow::par("a:2:10")}},
      {"a footnote pointing to another one's label places no entry",
       {60},
       {start_tag(Content::pack(model::FootnoteElem{{}, FootnoteBody(Label(utils::PicoStr::intern("n")))})
                      .located(Location(551))),
        Flow::par("a:1:10")}},
  };
  expect_golden("footnotes.txt", run_cases(cases));
}

TEST(FootnoteGolden, EachColumnHasItsOwnSeparator) {
  Flow flow;
  use_insertions(flow);
  RegionList regions(100, {40});
  const auto laid_out = flow.layout(
      {start_tag(footnote(591, Flow::par("n:1:6"))), Flow::par("a:2:10"),
       start_tag(footnote(592, Flow::par("m:1:6"))), Flow::par("b:1:10")},
      regions.regions, 2, Rel::from_length(Length::from_abs(Abs::pt(10))));
  expect_golden("footnotes_columns.txt", chosen_locations_only(describe(laid_out)));
}

TEST(FootnoteGolden, InBlocks) {
  const std::vector<Case> cases = {
      {"a note in a block's own flow is placed when the page accepts the block",
       {80},
       {Flow::par("a:1:10"),
        block_of(Content::sequence({start_tag(footnote(573, Flow::par("n:1:6"))), Flow::par("b:1:10")}))}},
      {"a block whose entry cannot begin moves on with it",
       {40, 60},
       {Flow::par("a:1:10"), block_with_note("b:10", footnote(571, Flow::par("n:1:20")), false)}},
      {"a breakable block cannot move as a whole: its entry is deferred",
       {40, 60},
       {Flow::par("a:1:10"), block_with_note("s:40", footnote(572, Flow::par("n:1:20")), true)}},
      {"a page-wide float after a long entry: the region is composed again and the entry "
       "begins in its column once",
       {60, 60},
       {start_tag(footnote(581, Flow::par("n:5:6"))), Flow::par("a:1:10"),
        Flow::place("f:10", Alignment(VAlignment::Bottom), true, 0, 582, PlacementScope::Parent)}},
  };
  expect_golden("footnotes_in_blocks.txt", run_cases(cases));
}

TEST(Footnotes, NestedFlowsLeaveThemToThePage) {
  Flow flow;
  use_insertions(flow);
  flow.set_level(FlowLevel::BlockFragment);
  RegionList regions(100, {60});
  const auto laid_out = flow.layout(
      {start_tag(footnote(561, Flow::par("n:1:6"))), Flow::par("a:1:10")}, regions.regions);
  ASSERT_TRUE(laid_out);
  ASSERT_EQ(laid_out->size(), 1u);
  // The line alone: no separator, no entry.
  EXPECT_EQ(laid_out->frames()[0].height(), Abs::pt(10));
}

}  // namespace footnotes_test
}  // namespace selvo::layout::testing
