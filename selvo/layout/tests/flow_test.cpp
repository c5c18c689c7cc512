// The flow from pairs to frames: lines over regions, weak spacing, column
// breaks, widows and orphans, sticky blocks, fractional spacing, floats and
// columns, each compared with a golden dump under tests/data/.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "support/flow_fixture.hpp"

namespace selvo::layout::testing {
namespace flow_test {

struct Case {
  std::string name;
  std::vector<Content> children;
};

// Lays every case out in the regions and writes one section per case.
template <class MakeRegions>
std::string run_cases(Flow& flow, const std::vector<Case>& cases, MakeRegions make_regions) {
  std::string out;
  for (const Case& c : cases) {
    auto regions = make_regions();
    out += "## " + c.name + "\n" + describe(flow.layout(c.children, regions->regions));
  }
  return out;
}

TEST(FlowGolden, LinesFillThreeRegions) {
  Flow flow;
  RegionList regions(100, {40, 40, 40});
  // 7 lines of 10pt, 5pt apart: three fit a 40pt region; the widow rule
  // keeps the last two lines together, so the second region ends after two.
  expect_golden("lines_three_regions.txt",
                describe(flow.layout({Flow::par("a:7:10")}, regions.regions)));
}

TEST(FlowGolden, LinesOverflowTheLastRegion) {
  Flow flow;
  RegionList regions(100, {30});
  // No further region: the line that does not fit is placed anyway and the
  // frame is as high as the region.
  expect_golden("lines_overflow.txt", describe(flow.layout({Flow::par("a:3:10")}, regions.regions)));
}

TEST(FlowGolden, WeakSpacingMerges) {
  Flow flow;
  const Smart<Spacing> twelve{Spacing(Rel::from_length(Length::from_abs(Abs::pt(12))))};
  const Smart<Spacing> eight{Spacing(Rel::from_length(Length::from_abs(Abs::pt(8))))};
  const std::vector<Case> cases = {
      {"paragraph spacing then block spacing: the block's 12pt replaces 8pt",
       {Flow::par("p:1:10"), Flow::block(BlockSpec("b:10").with_above(twelve))}},
      {"block spacing then paragraph spacing: the paragraph's is dropped",
       {Flow::block(BlockSpec("b:10").with_below(eight)), Flow::par("p:1:10")}},
      {"block spacings of 8pt and 12pt: 12pt remains",
       {Flow::block(BlockSpec("b:10").with_below(eight)),
        Flow::block(BlockSpec("c:10").with_above(twelve))}},
      {"weak spacing after hard 10pt is compared with what lies before: both stay",
       {Flow::block("b:10"), Flow::v(10), Flow::v(5, true), Flow::block("c:10")}},
      {"weak spacing at the top of the region is dropped, hard spacing stays",
       {Flow::v(6, true), Flow::v(4), Flow::block("b:10")}},
      {"equal weakness: the larger amount wins",
       {Flow::block("b:10"), Flow::v(3, true), Flow::v(7, true), Flow::v(2, true),
        Flow::block("c:10")}},
      {"trailing weak spacing is dropped at the end of the region",
       {Flow::block("b:10"), Flow::v(9, true)}},
  };
  expect_golden("weak_spacing.txt", run_cases(flow, cases, [] {
                  return std::make_unique<RegionList>(100, std::vector<double>{200});
                }));
}

TEST(FlowGolden, ColumnBreaks) {
  Flow flow;
  const std::vector<Case> cases = {
      {"a weak break at the start of a region is ignored",
       {Flow::colbreak(true), Flow::block("a:10"), Flow::colbreak(), Flow::block("b:10")}},
      {"a break that is not weak ends the region, even an empty one",
       {Flow::colbreak(), Flow::block("a:10")}},
      {"a weak break after content ends the region",
       {Flow::block("a:10"), Flow::colbreak(true), Flow::block("b:10")}},
  };
  expect_golden("column_breaks.txt", run_cases(flow, cases, [] {
                  return std::make_unique<RegionList>(100, std::vector<double>{50, 50, 50});
                }));
  // Without a further region every break is ignored.
  RegionList single(100, {50});
  expect_golden("column_breaks_single_region.txt",
                describe(flow.layout({Flow::block("a:10"), Flow::colbreak(), Flow::block("b:10")},
                                     single.regions)));
}

TEST(FlowGolden, OrphansAndWidows) {
  Flow flow;
  // The first region has room for one line of the paragraph only.
  const std::vector<Case> cases = {
      {"2 lines: both move together", {Flow::block("x:15"), Flow::par("a:2:10")}},
      {"3 lines: all three move together", {Flow::block("x:15"), Flow::par("a:3:10")}},
      {"5 lines: the first two stay together, so do the last two",
       {Flow::block("x:15"), Flow::par("a:5:10")}},
  };
  expect_golden("orphans_widows.txt", run_cases(flow, cases, [] {
                  return std::make_unique<RegionList>(100, std::vector<double>{40, 40, 40});
                }));
}

TEST(FlowGolden, TagsAndPlacedElementsStayWithWhatFollows) {
  Flow flow;
  auto tag = [](std::uint64_t location) {
    return Content::pack(introspection::TagElem{ElementTag::end(Location(location), 1, {})});
  };
  const std::vector<Case> cases = {
      {"a tag before a paragraph that moves goes along",
       {Flow::block("x:15"), tag(1), Flow::par("a:2:10")}},
      {"a region of only a tag and a placed element is emptied and retried",
       {tag(2), Flow::place("p:5:20", Alignment(HAlignment::Left), false, 0, 301),
        Flow::par("a:3:10")}},
      {"a column break keeps them in the region",
       {tag(3), Flow::place("p:5:20", Alignment(HAlignment::Left), false, 0, 302), Flow::colbreak(),
        Flow::par("a:3:10")}},
  };
  expect_golden("tags_and_placed.txt", run_cases(flow, cases, [] {
                  return std::make_unique<RegionList>(100, std::vector<double>{30, 40});
                }));
}

TEST(FlowGolden, StickyBlocksMoveWithWhatFollows) {
  Flow flow;
  const BlockSpec heading("heading:10", true);
  const std::vector<Case> cases = {
      {"a sticky heading whose next line does not fit moves along",
       {Flow::block("x:15"), Flow::block(heading), Flow::par("a:1:10")}},
      {"a run of sticky blocks moves as a whole",
       {Flow::block("x:5"), Flow::block(heading), Flow::block(BlockSpec("sub:5", true)),
        Flow::par("a:1:10")}},
      {"a column break right after the heading keeps it",
       {Flow::block("x:15"), Flow::block(heading), Flow::colbreak(), Flow::par("a:1:10")}},
  };
  expect_golden("sticky.txt", run_cases(flow, cases, [] {
                  return std::make_unique<RegionList>(100, std::vector<double>{40, 40});
                }));
  // In regions that cannot progress no checkpoint is taken: the heading stays.
  RegionList last(100, {40});
  expect_golden("sticky_last_region.txt",
                describe(flow.layout({Flow::block("x:15"), Flow::block(heading), Flow::par("a:1:10")},
                                     last.regions)));
}

TEST(FlowGolden, AlignedFramesMoveTheRuler) {
  Flow flow;
  RegionList regions(100, {100}, std::nullopt, {true, true});
  // 64pt used, 36pt free: the centred block and everything after it move
  // down by 18pt, the bottom-aligned one by 36pt; a later top alignment does
  // not move the ruler back.
  const Alignment centered = Alignment::both(HAlignment::Center, VAlignment::Horizon);
  expect_golden("ruler.txt", describe(flow.layout_aligned(
                                 {{Flow::block("a:10:40"), std::nullopt},
                                  {Flow::block("b:10:40"), centered},
                                  {Flow::block("c:10:40"), Alignment(VAlignment::Top)},
                                  {Flow::block("d:10:40"), Alignment::both(HAlignment::Right,
                                                                           VAlignment::Bottom)}},
                                 regions.regions)));
}

TEST(FlowGolden, BreakableBlocksContinue) {
  Flow flow;
  // 60pt are left in the first region of 100pt; further regions repeat
  // 100pt: the block's parts are 60pt, 100pt and the rest.
  RegionList regions(100, {100}, 100.0, {true, false});
  expect_golden("breakable.txt",
                describe(flow.layout({Flow::block("x:32"), Flow::split("s:250")}, regions.regions)));
}

TEST(FlowGolden, FractionalShares) {
  Flow flow;
  const Smart<Spacing> none{Spacing(Rel::zero())};
  auto tall = [&](const std::string& body) {
    return Flow::block(BlockSpec(body).with_above(none).with_below(none));
  };
  const std::vector<Case> cases = {
      {"1fr takes the 80pt left", {tall("a:60"), Flow::v_fr(1), tall("b:60")}},
      {"1fr and 3fr share 80pt as 20pt and 60pt",
       {tall("a:40"), Flow::v_fr(1), tall("b:40"), Flow::v_fr(3), tall("c:40")}},
      {"a 2fr block and 1fr spacing share 90pt as 60pt and 30pt",
       {tall("a:100"), Flow::block(BlockSpec("f:0").with_height(Sizing(Fr(2))).with_above(none).with_below(none)),
        Flow::v_fr(1), tall("z:10")}},
  };
  expect_golden("fractional.txt", run_cases(flow, cases, [] {
                  return std::make_unique<RegionList>(100, std::vector<double>{200});
                }));
  // In a region of unbounded height fractions get nothing.
  RegionList unbounded(100, {0});
  unbounded.regions.size.y = Abs::inf();
  unbounded.regions.full = Abs::inf();
  expect_golden("fractional_unbounded.txt",
                describe(flow.layout({tall("a:10"), Flow::v_fr(1), tall("b:10")}, unbounded.regions)));
}

TEST(FlowGolden, Floats) {
  Flow flow;
  const Alignment top(VAlignment::Top);
  const Alignment bottom(VAlignment::Bottom);
  const std::vector<Case> cases = {
      {"a top float of 50pt with 10pt clearance",
       {Flow::block("a:20"), Flow::place("f:50", top, true, 10, 101), Flow::block("b:20")}},
      {"a bottom float", {Flow::block("a:20"), Flow::place("f:50", bottom, true, 10, 102)}},
      {"an automatic float near the top goes up",
       {Flow::block("a:20"), Flow::place("f:40", std::nullopt, true, 0, 103)}},
      {"an automatic float past the middle goes down",
       {Flow::block("a:150"), Flow::place("f:40", std::nullopt, true, 0, 104)}},
      {"a float that does not fit waits for the next region",
       {Flow::block("a:170"), Flow::place("f:50", top, true, 10, 105), Flow::block("b:10")}},
      {"a float behind a waiting one waits too, even where it would fit",
       {Flow::block("a:170"), Flow::place("f:50", top, true, 10, 107),
        Flow::place("g:5", top, true, 0, 108)}},
      {"a placed element that does not float sits at the bottom-right",
       {Flow::block("a:20"), Flow::place("p:10:30", Alignment::both(HAlignment::Right, VAlignment::Bottom),
                                          false, 0, 106)}},
  };
  expect_golden("floats.txt", run_cases(flow, cases, [] {
                  return std::make_unique<RegionList>(100, std::vector<double>{200, 200});
                }));
}

TEST(FlowGolden, ParentScopedFloatRecomposesTheRegion) {
  Flow flow;
  // Two columns; the float spans both, so both columns are composed again
  // 35pt shorter and the float is placed once.
  RegionList regions(400, {100, 100});
  expect_golden("floats_parent.txt",
                describe(flow.layout({Flow::par("a:3:10"),
                                      Flow::place("f:30:400", Alignment(VAlignment::Top), true, 5,
                                                  201, PlacementScope::Parent),
                                      Flow::par("b:8:10")},
                                     regions.regions, 2, Rel::from_ratio(Ratio(0.04)))));
}

TEST(FlowGolden, ColumnsLeftToRightAndRightToLeft) {
  Flow flow;
  RegionList ltr(400, {30});
  std::string out = "## left to right\n" +
                    describe(flow.layout({Flow::par("a:4:10")}, ltr.regions, 2,
                                         Rel::from_ratio(Ratio(0.04))));
  text::TextElem::set_dir(flow.shared(), TextDir{Dir::RTL});
  RegionList rtl(400, {30});
  out += "## right to left\n" + describe(flow.layout({Flow::par("b:4:10")}, rtl.regions, 2,
                                                     Rel::from_ratio(Ratio(0.04))));
  expect_golden("columns.txt", out);
}

TEST(FlowGolden, ColumnBacklog) {
  Flow flow;
  // Three columns of 20pt, then regions of 40pt: each region's columns fill
  // before the next region starts.
  RegionList regions(300, {20, 40}, std::nullopt, {true, true});
  expect_golden("columns_backlog.txt",
                describe(flow.layout({Flow::par("a:12:10")}, regions.regions, 3, Rel::zero())));
}

}  // namespace flow_test
}  // namespace selvo::layout::testing
