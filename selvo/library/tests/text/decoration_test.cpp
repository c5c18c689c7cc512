// The decorations of the text style: a list of them is a property's value,
// hashed and compared part by part.
#include "selvo/library/text/decoration.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "selvo/library/text/internal_fields.hpp"

namespace selvo::library {
namespace decoration_test {

// Only the extent varies, so two underlines differ in that part alone.
Decoration underline(double extent_pt) { return Decoration{Underline{}, Abs::pt(extent_pt)}; }

// The bottom edge and extent are fixed, which leaves the top edge as the one difference between
// two highlights.
Decoration highlight(TopEdge top) {
  HighlightDecoration kind;
  kind.top_edge = top;
  kind.bottom_edge = BottomEdgeMetric::Descender;
  return Decoration{kind, Abs::zero()};
}

// Uses a new hasher for each list, so the result depends on that list alone.
utils::Hash128 hash_of(const std::vector<Decoration>& list) {
  utils::StableHasher hasher;
  hash_into(hasher, list);
  return hasher.finish128();
}

// Neighbouring lists differ in one part: extent, kind, top edge or length. Each pair is compared
// once, 28 pairs for 8 lists.
TEST(Decorations, HashAndCompareEveryPart) {
  const std::vector<std::vector<Decoration>> distinct = {
      {},
      {underline(0)},
      {underline(1)},
      {Decoration{Overline{}, Abs::zero()}},
      {Decoration{Strikethrough{}, Abs::zero()}},
      {highlight(TopEdgeMetric::Ascender)},
      {highlight(TopEdgeMetric::CapHeight)},
      {underline(0), highlight(TopEdgeMetric::Ascender)},
  };
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    // Hashing a copy shows that the hash follows the contents and not where the list is stored.
    EXPECT_EQ(hash_of(distinct[i]), hash_of(std::vector<Decoration>(distinct[i])));
    for (std::size_t j = i + 1; j < distinct.size(); ++j) {
      EXPECT_NE(distinct[i], distinct[j]) << i << " " << j;
      EXPECT_NE(hash_of(distinct[i]), hash_of(distinct[j])) << i << " " << j;
    }
  }
}

TEST(Decorations, AreTheValueOfTheTextStylesProperty) {
  const Property property =
      text::internal_property(text::InternalField::Decorations, std::vector<Decoration>{underline(2)});
  EXPECT_EQ(property.value.debug(), "[Underline(extent: 2.000000pt)]");
  // The property holds its value with the type erased; downcast gives null unless asked for the
  // type stored.
  const auto* held = property.value.downcast<std::vector<Decoration>>();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, std::vector<Decoration>{underline(2)});
}

}  // namespace decoration_test
}  // namespace selvo::library
