// The style reads of layout that fold along the chain, and decorated content.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "selvo/layout/style.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/text/internal_fields.hpp"

namespace selvo::layout {
namespace style_test {

using library::StyleChain;
using library::Styles;

// Checks style values that are combined over the whole chain instead of being taken from the
// innermost link: depths are summed (1 + 1 = 2) and enum parents are joined. Further tests cover
// content wrapped with decorations and side strokes resolved to absolute lengths.
TEST(LayoutStyle, ListDepthsAddUp) {
  Styles outer;
  Styles inner;
  EXPECT_EQ(get_list_depth(StyleChain()), 0u);
  set_list_depth(outer, 1);
  set_list_depth(inner, 1);
  const StyleChain base(outer);
  const StyleChain chain = base.chain(inner);
  EXPECT_EQ(get_list_depth(chain), 2u);
}

TEST(LayoutStyle, EnumParentsPutOuterItemsFirst) {
  Styles outer;
  Styles inner;
  EXPECT_TRUE(get_enum_parents(StyleChain()).empty());
  set_enum_parents(outer, {3});
  set_enum_parents(inner, {1});
  const StyleChain base(outer);
  const StyleChain chain = base.chain(inner);
  // Joined from the outermost link inwards; inner first would give {1, 3}.
  EXPECT_EQ(get_enum_parents(chain), (std::vector<std::uint64_t>{3, 1}));
}

TEST(LayoutStyle, DecoratedContentCarriesTheList) {
  const library::Content plain = library::Content::pack(library::text::TextElem{library::Str("x")});
  const library::Content decorated = styled_with_text_deco(plain, {});
  // Even an empty decoration list wraps the content in a new element rather than handing the
  // original back.
  EXPECT_FALSE(decorated.same_box(plain));
  EXPECT_TRUE(decorated.is<library::foundations::StyledElem>());
}

TEST(LayoutStyle, SideStrokesResolveTheirLengths) {
  using library::Abs;
  using library::Length;
  using library::Stroke;
  SideStrokes sides;
  // Set to no stroke, which differs from the untouched left and bottom sides: the outer optional
  // is filled and the inner one is empty.
  sides.top = std::optional<Stroke<Length>>();  // none
  // The em part resolves against the 10pt text size set below, so the thickness becomes 1 + 1 * 10
  // = 11pt.
  sides.right = Stroke<Length>::with_thickness(Length{Abs::pt(1), library::Em(1)});
  Styles styles;
  library::text::TextElem::set_size(styles, library::TextSize{Length::from_abs(Abs::pt(10))});
  const ResolvedSideStrokes resolved = resolve_strokes(sides, StyleChain(styles));
  EXPECT_FALSE(resolved.left.has_value());
  ASSERT_TRUE(resolved.top.has_value());
  EXPECT_FALSE(resolved.top->has_value());
  ASSERT_TRUE(resolved.right.has_value() && resolved.right->has_value());
  EXPECT_EQ((*resolved.right)->thickness, Abs::pt(11));
  EXPECT_FALSE(resolved.bottom.has_value());
}

}  // namespace style_test
}  // namespace selvo::layout
