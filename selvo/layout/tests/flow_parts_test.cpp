// The flow's parts on their own: collection of spacing and line needs, the
// settings of columns, float sides, the restore of a saved progress, the
// region cap and the entry points' errors.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "flow/flow.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/utils/memo.hpp"
#include "support/flow_fixture.hpp"

namespace selvo::layout::testing {
namespace flow_parts_test {

using flow::Child;

// The children written compactly: "rel 8pt/4", "fr 1/2", "line 10pt needs 25pt", ...
std::string render(const std::vector<Child>& children) {
  std::string out;
  for (const Child& child : children) {
    if (!out.empty()) out += ", ";
    if (const auto* rel = std::get_if<flow::RelSpacing>(&child)) {
      out += "rel " + debug(rel->abs) + "/" + std::to_string(rel->weakness);
    } else if (const auto* fr = std::get_if<flow::FrSpacing>(&child)) {
      out += "fr " + debug(fr->fr) + "/" + std::to_string(fr->weakness);
    } else if (const auto* line = std::get_if<flow::TextLine>(&child)) {
      // Shows the height a line asks for before it may be placed, which can include following
      // lines, and not the line's own height.
      out += "line needs " + debug(line->line->needed);
    } else if (std::holds_alternative<flow::UnbreakableBlock>(child)) {
      out += "unbreakable";
    } else if (std::holds_alternative<flow::BreakableBlock>(child)) {
      out += "breakable";
    } else if (std::holds_alternative<flow::PlacedElement>(child)) {
      out += "placed";
    } else if (const auto* colbreak = std::get_if<flow::ColumnBreak>(&child)) {
      out += colbreak->weak ? "weak colbreak" : "colbreak";
    } else if (std::holds_alternative<flow::TagEntry>(child)) {
      out += "tag";
    } else {
      // The remaining kind is a float flush. A kind newly added to Child would also end up here
      // until it gets a branch of its own.
      out += "flush";
    }
  }
  return out;
}

// Collects the children as the flow would and returns them as text, or the first error after
// "error: ". The locator starts at the same value each time, so equal content gives equal results.
std::string collect(Flow& flow, std::vector<Content> children, std::vector<Content>& keep) {
  const StyleChain chain(flow.shared());
  std::vector<Pair> pairs;
  // The pairs point to the contents, so these are moved to their final place first. They live with
  // the caller and outlast the call.
  keep = std::move(children);
  for (const Content& child : keep) pairs.push_back(Pair{&child, chain});
  flow::ChildArena arena;
  SplitLocator locator = Locator(3).split();
  auto collected = flow::collect_children(flow.engine(), arena, pairs, locator,
                                          Size{Abs::pt(100), Abs::pt(100)}, true,
                                          FlowLevel::BlockFragment);
  if (!collected) return "error: " + collected.error()[0].message.str();
  // The text is built while the arena is still alive, since the collected children may refer to
  // what it holds.
  return render(*collected);
}

// Lines are 10pt high with 5pt between them. A line that must stay with the next one needs 10 + 5
// + 10 = 25pt. With three lines the first pair and the last pair overlap, so the first line asks
// for all of them: 3 * 10 + 2 * 5 = 40pt. With five, the first and the fourth line ask for 25pt
// each.
TEST(FlowCollect, LineNeedsFollowWidowAndOrphanCosts) {
  struct NeedCase {
    std::string spec;
    std::optional<Ratio> cost;  // widow and orphan cost; none for the default
    std::string expected;
  };
  const std::vector<NeedCase> cases = {
      {"a:1:10", {}, "rel 8.0pt/4, line needs 10.0pt, rel 8.0pt/4"},
      {"a:2:10", {}, "rel 8.0pt/4, line needs 25.0pt, rel 5.0pt/5, line needs 10.0pt, rel 8.0pt/4"},
      {"a:3:10", {},
       "rel 8.0pt/4, line needs 40.0pt, rel 5.0pt/5, line needs 10.0pt, rel 5.0pt/5, line needs "
       "10.0pt, rel 8.0pt/4"},
      {"a:5:10", {},
       "rel 8.0pt/4, line needs 25.0pt, rel 5.0pt/5, line needs 10.0pt, rel 5.0pt/5, line needs "
       "10.0pt, rel 5.0pt/5, line needs 25.0pt, rel 5.0pt/5, line needs 10.0pt, rel 8.0pt/4"},
      {"a:3:10", Ratio(0.0),
       "rel 8.0pt/4, line needs 10.0pt, rel 5.0pt/5, line needs 10.0pt, rel 5.0pt/5, line needs "
       "10.0pt, rel 8.0pt/4"},
  };
  for (const NeedCase& c : cases) {
    Flow flow;
    // The one cost is used for widows and orphans alike. At 0 neither is prevented, so each line
    // needs no more than its own 10pt.
    if (c.cost) text::TextElem::set_costs(flow.shared(), Costs{{}, {}, c.cost, c.cost});
    std::vector<Content> keep;
    EXPECT_EQ(collect(flow, {Flow::par(c.spec)}, keep), c.expected) << c.spec;
  }
}

// The number after the slash is the weakness. Explicit spacing has 0, or 1 if weak; the given
// block spacing shows 2 for the fraction and 3 for the length, and the default block spacing 4.
// Neighbouring spacings stay separate here, as the two 8pt entries in a row show, so collapsing
// them is left to a later step.
TEST(FlowCollect, SpacingAndBreaks) {
  Flow flow;
  // Given above the first block, while the length below goes under it, so that both kinds of block
  // spacing appear in one result.
  const Smart<Spacing> fr{Spacing(Fr(2))};
  const Smart<Spacing> rel{Spacing(Rel::from_length(Length::from_abs(Abs::pt(3))))};
  std::vector<Content> keep;
  EXPECT_EQ(collect(flow,
                    {Flow::v(4), Flow::v(5, true), Flow::v_fr(1, true), Flow::colbreak(true),
                     Flow::block(BlockSpec("b:1").make_breakable().with_above(fr).with_below(rel)),
                     Flow::block(BlockSpec("c:1").make_breakable().with_height(Sizing(Fr(1)))),
                     Flow::block(BlockSpec("d:1"))},
                    keep),
            "rel 4.0pt/0, rel 5.0pt/1, fr 1.0fr/1, weak colbreak, fr 2.0fr/2, breakable, rel "
            "3.0pt/3, rel 8.0pt/4, unbreakable, rel 8.0pt/4, rel 8.0pt/4, unbreakable, rel 8.0pt/4");
}

TEST(FlowCollect, ErrorsAndWarnings) {
  struct ErrorCase {
    Content child;
    std::string expected;
  };
  const Alignment right(HAlignment::Right);
  std::vector<ErrorCase> cases;
  cases.push_back({Content::pack(el::PagebreakElem{}),
                   "error: pagebreaks are not allowed inside of containers"});
  cases.push_back({Flow::place("f:1", right, true, 0, 1),
                   "error: vertical floating placement must be `auto`, `top`, or `bottom`"});
  cases.push_back({Flow::place("f:1", std::nullopt, false, 0, 2),
                   "error: automatic positioning is only available for floating placement"});
  cases.push_back({Flow::place("f:1", Alignment(VAlignment::Top), false, 0, 3, PlacementScope::Parent),
                   "error: parent-scoped positioning is currently only available for floating "
                   "placement"});
  // Loose text is not an error. It yields no child, so the rendered list is empty, and the warning
  // is checked separately below.
  cases.push_back({text("loose"), ""});
  for (ErrorCase& c : cases) {
    // A new flow for each case keeps the warnings and errors of one from reaching the next.
    Flow flow;
    std::vector<Content> keep;
    EXPECT_EQ(collect(flow, {std::move(c.child)}, keep), c.expected);
  }
  Flow flow;
  std::vector<Content> keep;
  collect(flow, {text("loose")}, keep);
  // Exactly one warning is expected, which also shows that the warning was not dropped together
  // with the text.
  ASSERT_EQ(flow.sink().warnings().size(), 1u);
  EXPECT_EQ(flow.sink().warnings()[0].message.str(), "text was ignored during paged export");
}

// A flow of more paragraphs than are laid out in one batch collects the
// same children as its paragraphs one by one, in order among the spacing
// between them, and tells what it
// ignores between them (in the first batch, where the second begins, in the
// last); an error past the first batch still ends the collection.
TEST(FlowCollect, ParagraphsInBatchesKeepTheirOrder) {
  // With batches of 4096 this makes 8229 paragraphs: two full batches and a third, partly filled
  // one of 37.
  constexpr std::size_t kParagraphs = 2 * 4096 + 37;
  std::vector<Content> items;
  std::string expected;
  for (std::size_t i = 0; i < kParagraphs; ++i) {
    // These are paragraph 17 in the first batch, 4096 at the start of the second and 8226 in the
    // last one.
    if (i == 17 || i == 4096 || i == kParagraphs - 3) items.push_back(text("loose"));
    // Spacing comes before every thousandth paragraph and also on both sides of the batch border,
    // at 4095 and 4096, where an order mistake is most likely to show.
    if (i % 1000 == 999 || i == 4095 || i == 4096) {
      items.push_back(Flow::v(3));
      // The comma can be written without a check, because the first spacing comes at paragraph
      // 999, when the expected text already has content.
      expected += ", rel 3.0pt/0";
    }
    // Between one and three lines of 6 to 10pt, changing with the index. Neighbours differ in
    // their number of lines, so swapped paragraphs would change the rendered text.
    const std::string spec = "p" + std::to_string(i) + ":" + std::to_string(1 + i % 3) + ":" + std::to_string(6 + i % 5);
    // Each paragraph is collected in a flow of its own, so the expected text comes from single
    // results and does not depend on batching.
    Flow alone;
    std::vector<Content> kept;
    if (!expected.empty()) expected += ", ";
    expected += collect(alone, {Flow::par(spec)}, kept);
    items.push_back(Flow::par(spec));
  }
  {
    Flow flow;
    std::vector<Content> keep;
    // The items are passed as a copy here, because the list is used again below with a pagebreak
    // added.
    EXPECT_EQ(collect(flow, items, keep), expected);
    // The same warning three times is told once.
    ASSERT_EQ(flow.sink().warnings().size(), 1u);
    EXPECT_EQ(flow.sink().warnings()[0].message.str(), "text was ignored during paged export");
  }
  // Eight texts and spacings come before this position, so the pagebreak lands in front of
  // paragraph 4992, well inside the second batch.
  items.insert(items.begin() + 5000, Content::pack(el::PagebreakElem{}));
  Flow flow;
  std::vector<Content> keep;
  EXPECT_EQ(collect(flow, std::move(items), keep), "error: pagebreaks are not allowed inside of containers");
}

// The gutter is resolved against the full width, and the columns share what is left. For 400pt, 4%
// is 16pt and (400 - 16) / 2 = 192pt. For 200pt, 5% + 10pt is 20pt, and two gutters leave 160pt
// for three columns.
TEST(FlowSettings, ColumnWidthAndGutter) {
  struct SettingsCase {
    double width;
    std::uint64_t count;
    Rel gutter;
    std::uint64_t count_out;
    double gutter_pt;
    double width_pt;
  };
  const Rel four_percent = Rel::from_ratio(Ratio(0.04));
  const Rel mixed{Ratio(0.05), Length::from_abs(Abs::pt(10))};
  const std::vector<SettingsCase> cases = {
      {400, 2, four_percent, 2, 16, 192},
      {200, 3, mixed, 3, 20, 160.0 / 3.0},
      {std::numeric_limits<double>::infinity(), 3, four_percent, 1, 0, 0},
  };
  for (const SettingsCase& c : cases) {
    RegionList regions(c.width, {100});
    const flow::FlowSettings settings = flow::flow_settings(StyleChain(), regions.regions, c.count,
                                                            c.gutter, FlowLevel::BlockFragment);
    EXPECT_EQ(settings.columns.count, c.count_out);
    EXPECT_NEAR(settings.columns.gutter.to_pt(), c.gutter_pt, 1e-9);
    // The unbounded case is left out, since a difference between infinite widths is not a number
    // that could be compared.
    if (std::isfinite(c.width)) EXPECT_NEAR(settings.columns.width.to_pt(), c.width_pt, 1e-9);
  }
}

// The clearance is 2.6% of the page width, kept within bounds. A flipped A4 page is 297mm wide,
// which gives about 21.89pt. An auto width offers nothing to take a share of, so the lower bound
// of 8.25pt applies.
TEST(FlowSettings, DefaultLineNumberClearance) {
  struct ClearanceCase {
    const char* page;
    double expected_pt;
  };
  const std::vector<ClearanceCase> cases = {
      {"A4", 0.026 * 210 / 25.4 * 72},  // about 15.48pt, between 8.25pt and 27.5pt
      {"flipped", 0.026 * 297 / 25.4 * 72},
      {"auto width", 8.25},
  };
  for (const ClearanceCase& c : cases) {
    Styles styles;
    if (std::string(c.page) == "flipped") el::PageElem::set_flipped(styles, true);
    if (std::string(c.page) == "auto width") el::PageElem::set_width(styles, Smart<Length>());
    // The region's 400pt differ from the page width on purpose of the check: 2.6% of them would be
    // 10.4pt, not the expected 15.48pt.
    RegionList regions(400, {100});
    const flow::FlowSettings settings = flow::flow_settings(StyleChain(styles), regions.regions, 1,
                                                            Rel::zero(), FlowLevel::PageRoot);
    ASSERT_TRUE(settings.line_numbers.has_value()) << c.page;
    EXPECT_NEAR(settings.line_numbers->default_clearance.to_pt(), c.expected_pt, 1e-6) << c.page;
    // Line numbers belong to the page's root flow, so the same styles in a block's flow must give
    // no settings for them.
    EXPECT_FALSE(flow::flow_settings(StyleChain(styles), regions.regions, 1, Rel::zero(),
                                     FlowLevel::BlockFragment)
                     .line_numbers.has_value());
  }
}

// The side depends on where the middle of the float would lie: the used height plus half the need,
// divided by the base. Up to and including one half it goes to the start, beyond that to the end.
// A base of 0 gives no usable ratio and ends up at the end.
TEST(FlowFloats, AutomaticSide) {
  struct SideCase {
    double base, remaining, need;
    SettledAlignment side;
  };
  const std::vector<SideCase> cases = {
      {300, 250, 40, SettledAlignment::Start},  // (50 + 20) / 300
      {300, 100, 40, SettledAlignment::End},    // (200 + 20) / 300
      {300, 170, 40, SettledAlignment::Start},  // exactly one half
      {0, 0, 0, SettledAlignment::End},         // no ratio at all
  };
  for (const SideCase& c : cases) {
    EXPECT_EQ(flow::auto_float_side(Abs::pt(c.base), Abs::pt(c.remaining), Abs::pt(c.need)), c.side)
        << c.base << " " << c.remaining << " " << c.need;
  }
}

TEST(FlowProgress, RestoringACheckpointRestoresEveryField) {
  std::vector<Child> children(3, Child(flow::FloatFlush{}));
  flow::PlacedChild placed;
  flow::BreakableBlockChild block;
  const ElementTag tag = ElementTag::end(Location(5), 9, {});

  flow::FlowProgress progress;
  progress.remaining = children;
  // Two copies are taken from the untouched state: this one to compare with, and the checkpoint to
  // restore from.
  const flow::FlowProgress fresh = progress;
  flow::FlowProgress checkpoint = progress;

  // From here on the fields are changed one after another, so that a field missing from the copy
  // would remain changed after the restore.
  progress.drop_first_child();
  progress.continuation = flow::BlockContinuation{{Abs::pt(3)}, &block, Abs::pt(1), Abs::pt(2), 1};
  progress.float_queue.push_back(&placed);
  progress.footnote_queue.push_back(text("note"));
  progress.pending_tags.push_back(&tag);
  progress.skip_all({Location(11)});
  progress.footnote_continuation = std::vector<Frame>{Frame::soft(Size{Abs::pt(1), Abs::pt(1)})};
  EXPECT_FALSE(progress == fresh);
  // Each field on its own differs from the fresh progress.
  flow::FlowProgress each = fresh;
  // Changes a single field, so the comparison must look at that field. The check above would pass
  // even if it ignored some of them.
  each.skip_all({Location(11)});
  EXPECT_FALSE(each == fresh);
  each = fresh;
  // A continuation that is present but empty is not the same as none at all, and the comparison
  // must tell them apart.
  each.footnote_continuation = std::vector<Frame>{};
  EXPECT_FALSE(each == fresh);

  progress = checkpoint;
  EXPECT_TRUE(progress == fresh);
  // The checkpoint's lists were not changed by the writes in between.
  EXPECT_TRUE(checkpoint.float_queue.empty());
  // Complements the comparison above: if the copies shared their lists with the progress, its
  // writes would show up in the checkpoint as well.
  EXPECT_FALSE(checkpoint.skips(Location(11)));
}

// Two lines need 25pt and a region has 20pt, so each of the nine lines takes a region of its own.
// A cap of 4 ends in an error, and a cap of 9 is just enough, so the cap itself is still allowed.
TEST(FlowRegions, TheRegionCapEndsTheLayout) {
  Flow flow;
  RegionList regions(100, {20}, 20.0, {true, true});
  std::vector<Content> children = {Flow::par("a:9:10")};
  const StyleChain chain(flow.shared());
  std::vector<Pair> pairs;
  for (const Content& child : children) pairs.push_back(Pair{&child, chain});
  SplitLocator locator = Locator(1).split();
  auto capped = flow::flow_layout_body_capped(flow.engine(), pairs, locator, chain, regions.regions,
                                              1, Rel::zero(), FlowLevel::BlockFragment, 4);
  EXPECT_EQ(describe(capped), "error: document has more than 4 pages\n");
  // The first run has already used its split locator, so the second starts from a new one with the
  // same value.
  SplitLocator again = Locator(1).split();
  auto enough = flow::flow_layout_body_capped(flow.engine(), pairs, again, chain, regions.regions,
                                              1, Rel::zero(), FlowLevel::BlockFragment, 9);
  ASSERT_TRUE(enough.has_value());
  EXPECT_EQ(enough->size(), 9u);
}

// Without vertical expansion an empty flow ends in the first region. With it, each of the three
// regions is filled by a frame of its own.
TEST(FlowRegions, EmptyContentGivesOneFramePerRegion) {
  struct EmptyCase {
    Axes<bool> expand;
    std::size_t frames;
  };
  for (const EmptyCase& c : {EmptyCase{{true, false}, 1}, EmptyCase{{true, true}, 3}}) {
    Flow flow;
    RegionList regions(100, {10, 20, 30}, std::nullopt, c.expand);
    auto laid_out = flow.layout({}, regions.regions);
    ASSERT_TRUE(laid_out.has_value());
    EXPECT_EQ(laid_out->size(), c.frames);
  }
}

// Expanding means filling the region, which has no meaning for an infinite size. The width is
// checked first, so a region unbounded on both axes reports one error, about the width. An
// infinite width without expansion is fine.
TEST(FlowEntry, UnboundedExpansionFails) {
  struct EntryCase {
    double width, height;
    Axes<bool> expand;
    std::string expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<EntryCase> cases = {
      {inf, 100, {true, false}, "cannot expand into infinite width"},
      {inf, inf, {true, true}, "cannot expand into infinite width"},
      {100, inf, {false, true}, "cannot expand into infinite height"},
      {inf, 100, {false, false}, ""},
  };
  for (const EntryCase& c : cases) {
    Flow flow;
    Locator locator(5);
    const LayoutRegion region{Size{Abs::pt(c.width), Abs::pt(c.height)}, c.expand};
    auto frame = layout_frame(flow.engine(), Flow::par("a:1:10"), locator, StyleChain(flow.shared()),
                              region);
    if (c.expected.empty()) {
      ASSERT_TRUE(frame.has_value());
      // A single 10pt line: the frame takes the height of its content and not the 100pt of the
      // region, as the height does not expand.
      EXPECT_EQ(frame->height(), Abs::pt(10));
    } else {
      ASSERT_FALSE(frame.has_value());
      EXPECT_EQ(frame.error().size(), 1u);
      EXPECT_EQ(frame.error()[0].message.str(), c.expected);
    }
  }
}

TEST(FlowEntry, DeepNestingEndsWithTheDepthError) {
  Flow flow;
  Content nested = Flow::par("a:1:10");
  // Each round wraps the previous content in one more block, which gives 100 nested layouts. The
  // depth check has to stop them with an ordinary error and a hint, before the call stack runs
  // out.
  for (int i = 0; i < 100; ++i) {
    el::BlockElem block{};
    block.body = std::optional<BlockBody>(BlockBody{nested});
    nested = Content::pack(std::move(block));
  }
  RegionList regions(100, {100});
  const std::string described = describe(flow.layout({nested}, regions.regions));
  EXPECT_EQ(described,
            "error: maximum layout depth exceeded | try to reduce the amount of nesting in your "
            "layout\n");
}

TEST(FlowEntry, MeasureGivesTheSizeOfTheOneFrame) {
  Flow flow;
  library::RoutineTable table;
  fill_layout_routines(table);
  // The table must hold the very functions this test calls, so that callers going through it get
  // the same layout.
  ASSERT_EQ(table.measure, &measure);
  ASSERT_EQ(table.layout_frame, &layout_frame);
  const StyleChain chain(flow.shared());
  // The context refers to the chain by pointer, so the chain has to be declared first and outlive
  // it.
  const library::Context context{Location(77), &chain};
  auto size = measure(flow.engine(), context, Span::detached(), Flow::par("a:2:10"),
                      Length::from_abs(Abs::pt(50)), std::nullopt);
  ASSERT_TRUE(size.has_value());
  // The width is the given 50pt, which the paragraph fills. The height was left open and comes
  // from the content: two lines of 10pt and 5pt between them make 25pt.
  EXPECT_EQ(size->x, Abs::pt(50));
  EXPECT_EQ(size->y, Abs::pt(25));
}

// A measurement keeps its size, not what it laid out: the memo holds as
// much after measuring eight paragraphs as after measuring one, while
// laying the eight out keeps an entry for each.
TEST(FlowEntry, MeasureKeepsNoLayoutOfItsContent) {
  Flow flow;
  const StyleChain chain(flow.shared());
  const library::Context context{Location(78), &chain};
  const std::vector<Content> one{Flow::par("a:2:10")};
  const std::vector<Content> eight(8, Flow::par("a:2:10"));
  auto held_after_measuring = [&](const std::vector<Content>& pars) {
    // Emptying the memo first makes the measurement run anew and keeps entries of the previous
    // call out of the difference.
    utils::evict(0);
    const std::size_t before = utils::memo_bytes_held();
    auto size = measure(flow.engine(), context, Span::detached(), Content::sequence(pars),
                        Length::from_abs(Abs::pt(50)), std::nullopt);
    EXPECT_TRUE(size.has_value());
    return utils::memo_bytes_held() - before;
  };
  const std::size_t measured_one = held_after_measuring(one);
  // An equal number of bytes means that what is kept does not grow with the content measured.
  EXPECT_EQ(held_after_measuring(eight), measured_one);

  utils::evict(0);
  const std::size_t before = utils::memo_bytes_held();
  Locator locator;
  // The counterpart to the measurement: the same eight paragraphs at the same width of 50pt, but
  // laid out for their frame, which must leave more in the memo.
  auto frame = layout_frame(flow.engine(), Content::sequence(eight), locator, chain,
                            library::LayoutRegion{{Abs::pt(50), Abs::inf()}, {false, false}});
  ASSERT_TRUE(frame.has_value());
  EXPECT_GT(utils::memo_bytes_held() - before, measured_one);
  // Leaves no entries of this test behind for those that follow.
  utils::evict(0);
}

}  // namespace flow_parts_test
}  // namespace selvo::layout::testing
