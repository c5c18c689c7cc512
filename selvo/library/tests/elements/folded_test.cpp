// The folding getters shared by several elements: strokes, per-side
// strokes, sides, corners and alignments; and the page margin's fold.

#include "selvo/library/style/folded.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "nested_styles.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/layout/grid_h_line.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/math/cancel_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/elements/visualize/circle_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/style/getters.hpp"

namespace selvo::library {
namespace folded_test {

Length pt(double points) { return Length::from_abs(Abs::pt(points)); }
std::optional<Rel> rel_pt(double points) { return Rel::from_length(pt(points)); }

Stroke<Length> thickness(double points) {
  Stroke<Length> stroke;
  stroke.thickness = pt(points);
  return stroke;
}
Stroke<Length> red() {
  Stroke<Length> stroke;
  stroke.paint = Paint(colors::kRed);
  return stroke;
}
Stroke<Length> red_thickness(double points) {
  Stroke<Length> stroke = red();
  stroke.thickness = pt(points);
  return stroke;
}

template <class T>
using Nested = NestedStyles<T>;

TEST(FoldedShapeStroke, NoneAndAutoKeepTheInnerValue) {
  using S = SmartOptionalStroke;
  const Element circle = visualize::CircleElem::elem();
  struct Case {
    std::vector<S> outer_to_inner;
    S expected;
  };
  const std::vector<Case> cases = {
      {{}, S()},
      {{S(red())}, S(red())},
      {{S(thickness(2)), S(red())}, S(red_thickness(2))},
      // An inner none stays none; an inner stroke over an outer none stays.
      {{S(thickness(2)), S(std::nullopt)}, S(std::nullopt)},
      {{S(std::nullopt), S(red())}, S(red())},
      // An inner auto stays auto; an outer auto leaves the inner stroke.
      {{S(thickness(2)), S()}, S()},
      {{S(), S(red())}, S(red())},
  };
  for (const Case& c : cases) {
    const Nested<S> nested(circle, 4, c.outer_to_inner);
    EXPECT_EQ(get_folded_shape_stroke(nested.chain(), circle, 4, S()), c.expected);
  }
}

TEST(FoldedRectStroke, SideBySideUnlessAuto) {
  using S = SmartSideStrokes;
  const Element rect = visualize::RectElem::elem();
  const S two = S(SideStrokes::splat(SideStroke{thickness(2)}));
  const S paint = S(SideStrokes::splat(SideStroke{red()}));
  const S expected = S(SideStrokes::splat(SideStroke{red_thickness(2)}));
  EXPECT_EQ(get_folded_rect_stroke(Nested<S>(rect, 3, {two, paint}).chain(), rect, 3, S()), expected);
  EXPECT_EQ(get_folded_rect_stroke(Nested<S>(rect, 3, {two, S()}).chain(), rect, 3, S()), S());
  EXPECT_EQ(get_folded_rect_stroke(StyleChain(), rect, 3, S()), S());
  // Only the inner top is set: the other sides come from outside.
  SideStrokes top;
  top.top = SideStroke{red()};
  SideStrokes left;
  left.left = SideStroke{thickness(1)};
  const S folded =
      get_folded_rect_stroke(Nested<S>(rect, 3, {S(left), S(top)}).chain(), rect, 3, S());
  ASSERT_FALSE(folded.is_auto());
  EXPECT_EQ(folded.custom()->top, SideStroke{red()});
  EXPECT_EQ(folded.custom()->left, SideStroke{thickness(1)});
  EXPECT_FALSE(folded.custom()->right.has_value());
}

TEST(FoldedBoxStroke, NoneOnEitherSideKeepsTheInnerSide) {
  const Element box = layout::BoxElem::elem();
  const SideStrokes none = SideStrokes::splat(SideStroke{});
  const SideStrokes two = SideStrokes::splat(SideStroke{thickness(2)});
  const SideStrokes paint = SideStrokes::splat(SideStroke{red()});
  EXPECT_EQ(get_folded_box_stroke(Nested<SideStrokes>(box, 4, {two, none}).chain(), box, 4, {}), none);
  EXPECT_EQ(get_folded_box_stroke(Nested<SideStrokes>(box, 4, {none, paint}).chain(), box, 4, {}),
            paint);
  EXPECT_EQ(get_folded_box_stroke(Nested<SideStrokes>(box, 4, {two, paint}).chain(), box, 4, {}),
            SideStrokes::splat(SideStroke{red_thickness(2)}));
  EXPECT_EQ(get_folded_box_stroke(StyleChain(), box, 4, {}), SideStrokes());
}

TEST(FoldedDecoStroke, AutoKeepsTheInnerValue) {
  using S = SmartStroke;
  const Element underline = text::UnderlineElem::elem();
  EXPECT_EQ(get_folded_deco_stroke(Nested<S>(underline, 0, {S(thickness(2)), S(red())}).chain(),
                                   underline, S()),
            S(red_thickness(2)));
  EXPECT_EQ(get_folded_deco_stroke(Nested<S>(underline, 0, {S(thickness(2)), S()}).chain(),
                                   underline, S()),
            S());
  EXPECT_EQ(get_folded_deco_stroke(Nested<S>(underline, 0, {S(), S(red())}).chain(), underline,
                                   S()),
            S(red()));
}

TEST(FoldedSides, UnsetSidesComeFromOutside) {
  const Element box = layout::BoxElem::elem();
  const Element circle = visualize::CircleElem::elem();
  SidesRel left;
  left.left = rel_pt(1);
  SidesRel top;
  top.top = rel_pt(2);
  SidesRel top_three;
  top_three.top = rel_pt(3);
  SidesRel expected;
  expected.left = rel_pt(1);
  expected.top = rel_pt(2);
  EXPECT_EQ(get_folded_sides_rel(Nested<SidesRel>(box, 6, {top, left}).chain(), box, 6, {}),
            expected);
  // Set sides never combine: the inner one wins.
  EXPECT_EQ(get_folded_sides_rel(Nested<SidesRel>(box, 6, {top, top_three}).chain(), box, 6, {})
                .top,
            rel_pt(3));
  // No rule: the default unchanged; the default fills what no rule sets.
  const SidesRel five = SidesRel::splat(rel_pt(5));
  EXPECT_EQ(get_folded_sides_rel(StyleChain(), circle, 5, five), five);
  SidesRel filled = five;
  filled.left = rel_pt(1);
  EXPECT_EQ(get_folded_sides_rel(Nested<SidesRel>(circle, 5, {left}).chain(), circle, 5, five),
            filled);
}

TEST(FoldedRadius, CornerByCorner) {
  const Element rect = visualize::RectElem::elem();
  CornersRel top_left;
  top_left.top_left = rel_pt(1);
  CornersRel all = CornersRel::splat(rel_pt(4));
  CornersRel expected = all;
  expected.top_left = rel_pt(1);
  EXPECT_EQ(get_folded_radius(Nested<CornersRel>(rect, 4, {all, top_left}).chain(), rect, 4, {}),
            expected);
  EXPECT_EQ(get_folded_radius(StyleChain(), rect, 4, {}), CornersRel());
}

TEST(FoldedAlignment, TheOtherAxisComesFromOutside) {
  const Element align = layout::AlignElem::elem();
  const Alignment start_top = Alignment::both(HAlignment::Start, VAlignment::Top);
  struct Case {
    std::vector<Alignment> outer_to_inner;
    Alignment expected;
  };
  const std::vector<Case> cases = {
      {{}, start_top},
      {{HAlignment::Left}, Alignment::both(HAlignment::Left, VAlignment::Top)},
      {{HAlignment::Right, VAlignment::Bottom}, Alignment::both(HAlignment::Right, VAlignment::Bottom)},
      {{VAlignment::Bottom, HAlignment::Left}, Alignment::both(HAlignment::Left, VAlignment::Bottom)},
      {{Alignment::both(HAlignment::Right, VAlignment::Top), HAlignment::Left},
       Alignment::both(HAlignment::Left, VAlignment::Top)},
      // The same axis: the inner one wins, the default gives the other.
      {{HAlignment::Right, HAlignment::Center}, Alignment::both(HAlignment::Center, VAlignment::Top)},
      {{VAlignment::Horizon}, Alignment::both(HAlignment::Start, VAlignment::Horizon)},
  };
  for (const Case& c : cases) {
    const Nested<Alignment> nested(align, 0, c.outer_to_inner);
    EXPECT_EQ(get_folded_alignment(nested.chain(), align, 0, start_top), c.expected)
        << c.expected.repr();
  }
}

TEST(FoldedStroke, PartByPart) {
  const Element cancel = math::CancelElem::elem();
  Stroke<Length> cancel_default;
  cancel_default.thickness = Length::from_em(Em(0.05));
  Stroke<Length> expected = red();
  expected.thickness = Length::from_em(Em(0.05));
  EXPECT_EQ(get_folded_stroke(Nested<Stroke<Length>>(cancel, 5, {red()}).chain(), cancel, 5,
                              cancel_default),
            expected);
  EXPECT_EQ(get_folded_stroke(StyleChain(), cancel, 5, cancel_default), cancel_default);
  // The dash pattern is one part: an inner none stays none.
  Stroke<Length> solid;
  solid.dash = std::optional<LengthDashPattern>();
  Stroke<Length> dashed;
  dashed.dash = named_dash_pattern("dashed");
  EXPECT_EQ(get_folded_stroke(Nested<Stroke<Length>>(cancel, 5, {dashed, solid}).chain(), cancel, 5,
                              {})
                .dash,
            solid.dash);
}

// ---- Page margins ---------------------------------------------------------------------

std::optional<MarginSide> side_pt(double points) { return MarginSide{rel_pt(points)}; }
std::optional<MarginSide> side_auto() { return MarginSide::automatic(); }

PageMargin margin_of(Sides<std::optional<MarginSide>> sides, std::optional<bool> two_sided = {}) {
  return PageMargin{false, sides, two_sided};
}

TEST(PageMarginGetter, FoldsEveryMarginInScope) {
  using Side = std::optional<MarginSide>;
  const Side none;
  struct Case {
    const char* name;
    std::vector<PageMargin> outermost_first;
    PageMargin expected;
  };
  const PageMargin all_2 = margin_of(Sides<Side>::splat(side_pt(2)));
  const Case cases[] = {
      {"no rule: auto", {}, PageMargin::all_auto()},
      {"one rule as given", {all_2}, all_2},
      {"an inner auto resets", {all_2, PageMargin::all_auto()}, PageMargin::all_auto()},
      {"an outer auto leaves the inner", {PageMargin::all_auto(), margin_of({side_pt(1), none, none, none})},
       margin_of({side_pt(1), none, none, none})},
      {"unset sides come from outside", {all_2, margin_of({side_pt(1), none, none, none})},
       margin_of({side_pt(1), side_pt(2), side_pt(2), side_pt(2)})},
      {"an outer auto side fills an unset one",
       {margin_of({none, side_auto(), none, none}), margin_of({none, none, side_pt(1), none})},
       margin_of({none, side_auto(), side_pt(1), none})},
      {"the inner flag stays, even unset",
       {margin_of({side_pt(2), none, side_pt(3), none}, true), margin_of({none, side_pt(1), none, none})},
       margin_of({side_pt(2), side_pt(1), side_pt(3), none})},
      {"the inner flag stays over another",
       {margin_of({side_pt(2), none, none, none}, false), margin_of({none, none, side_pt(3), none}, true)},
       margin_of({side_pt(2), none, side_pt(3), none}, true)},
      {"three rules fold innermost first",
       {all_2, margin_of({none, side_pt(1), none, none}), margin_of({side_pt(4), none, none, none})},
       margin_of({side_pt(4), side_pt(1), side_pt(2), side_pt(2)})},
      // The walk folds the accumulator with each value in turn: an auto
      // between two records is passed over, not folded with the outer one.
      {"an auto in the middle is passed over",
       {all_2, PageMargin::all_auto(), margin_of({side_pt(1), none, none, none})},
       margin_of({side_pt(1), side_pt(2), side_pt(2), side_pt(2)})},
  };
  for (const Case& c : cases) {
    Nested<PageMargin> nested(layout::PageElem::elem(), layout::PageElem::kMargin, c.outermost_first);
    EXPECT_EQ(get_page_margin(nested.chain()), c.expected) << c.name;
  }
}

TEST(PageBleedGetter, TheInnermostWinsWhole) {
  PageBleed outer{Sides<std::optional<Rel>>::splat(rel_pt(2)), std::nullopt};
  PageBleed inner{{rel_pt(1), std::nullopt, std::nullopt, std::nullopt}, std::nullopt};
  EXPECT_EQ(get_page_bleed(StyleChain()), PageBleed{});
  Nested<PageBleed> nested(layout::PageElem::elem(), layout::PageElem::kBleed, {outer, inner});
  EXPECT_EQ(get_page_bleed(nested.chain()), inner);
}

// ---- Grids and tables ------------------------------------------------------------------------

DiagResult<Value> no_call(Engine&, const Context&, Args&) { return Value(); }
constinit const NativeFuncData kNoCall{.call = &no_call, .name = "f", .title = "F", .docs = "F.", .path = "f"};

TEST(FoldedGridStroke, SingleValuesMergeAFunctionStaysWhole) {
  using S = CellStrokes;
  const Element table = model::TableElem::elem();
  const SideStrokes left{SideStroke{thickness(1)}, std::nullopt, std::nullopt, std::nullopt};
  const SideStrokes top{std::nullopt, SideStroke{red()}, std::nullopt, std::nullopt};
  const S function = S::function(Func(kNoCall));
  EXPECT_EQ(get_folded_grid_stroke(Nested<S>(table, 8, {S(left), function}).chain(), table, S()),
            function);
  EXPECT_EQ(get_folded_grid_stroke(Nested<S>(table, 8, {S(left), S(top)}).chain(), table, S()),
            S(SideStrokes{SideStroke{thickness(1)}, SideStroke{red()}, std::nullopt, std::nullopt}));
  EXPECT_EQ(get_folded_grid_stroke(Nested<S>(table, 8, {function, S(top)}).chain(), table, S()),
            S(top));
  // An array keeps its entries; the default folds in only under a single
  // value.
  const S array = S::array({left, top});
  EXPECT_EQ(get_folded_grid_stroke(Nested<S>(table, 8, {array}).chain(), table, S(top)), array);
}

TEST(FoldedGridInset, SetSidesWinSideBySide) {
  using S = CellInsets;
  const Element grid = layout::GridElem::elem();
  const SidesRel five = SidesRel::splat(rel_pt(5));
  const SidesRel left{rel_pt(1), std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(get_folded_grid_inset(StyleChain(), grid, S(five)), S(five));
  EXPECT_EQ(get_folded_grid_inset(Nested<S>(grid, 5, {S(left)}).chain(), grid, S(five)),
            S(SidesRel{rel_pt(1), rel_pt(5), rel_pt(5), rel_pt(5)}));
  // The table's own default: 5pt on every side.
  const ElementField& inset = model::TableElem::kVtable.fields[5];
  EXPECT_EQ(inset.get_from_styles(StyleChain()), Value::from_rel(Rel::from_length(pt(5))));
}

TEST(FoldedGridLineStroke, NoneOnEitherSideKeepsTheInnerValue) {
  const Element hline = layout::GridHLine::elem();
  using S = SideStroke;
  EXPECT_EQ(get_folded_grid_line_stroke(Nested<S>(hline, 3, {S(red()), S()}).chain(), hline, S(Stroke<Length>())),
            S());
  EXPECT_EQ(get_folded_grid_line_stroke(Nested<S>(hline, 3, {S(), S(red())}).chain(), hline, S(Stroke<Length>())),
            S(red()));
  EXPECT_EQ(get_folded_grid_line_stroke(Nested<S>(hline, 3, {S(thickness(2)), S(red())}).chain(), hline,
                                        S(Stroke<Length>())),
            S(red_thickness(2)));
}

TEST(FoldedCellStroke, SidesOfEveryRuleCombine) {
  const SideStrokes left{SideStroke{thickness(1)}, std::nullopt, std::nullopt, std::nullopt};
  const SideStrokes top{std::nullopt, SideStroke{red()}, std::nullopt, std::nullopt};
  const SideStrokes both{SideStroke{thickness(1)}, SideStroke{red()}, std::nullopt, std::nullopt};
  const Element cell = layout::GridCell::elem();
  EXPECT_EQ(get_folded_cell_stroke(Nested<SideStrokes>(cell, 8, {left, top}).chain(), cell, {}), both);
  EXPECT_EQ(get_grid_cell_stroke(Nested<SideStrokes>(cell, 8, {left, top}).chain()), both);
  const Element table_cell = model::TableCell::elem();
  EXPECT_EQ(get_table_cell_stroke(Nested<SideStrokes>(table_cell, 8, {left, top}).chain()), both);
}

}  // namespace folded_test
}  // namespace selvo::library
