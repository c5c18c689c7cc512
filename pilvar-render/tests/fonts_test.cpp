/*
 * Checks that a font set lists the embedded faces first, in the order of the embedded table, with
 * system faces after them. One index serves both the book's infos and the font lookup, so the two
 * must stay aligned.
 */
#include <gtest/gtest.h>

#include "pilvar/render/fonts.hpp"
#include "selvo/kit/embedded_fonts.hpp"

namespace pilvar::render {
namespace fonts_test {

TEST(FontSet, EmbeddedFacesComeFirstInTableOrder) {
  const auto embedded = selvo::kit::embedded_fonts();
  const auto set = FontSet::embedded_only();
  ASSERT_EQ(set->size(), embedded.size());
  const auto& infos = set->book()->get().infos();
  ASSERT_EQ(infos.size(), embedded.size());
  for (std::size_t i = 0; i < embedded.size(); ++i) {
    auto font = set->font(i);
    ASSERT_TRUE(font) << embedded[i].name;
    EXPECT_EQ(font->info(), infos[i]) << embedded[i].name;
    // The face refers to the bytes inside the executable.
    EXPECT_EQ(font->data().as_slice().data(), embedded[i].data.data()) << embedded[i].name;
  }
  // The index one past the end yields an empty result.
  EXPECT_FALSE(set->font(set->size()));
}

TEST(FontSet, SystemFacesFollowAndAnUnreadableOneStaysMissing) {
  const auto embedded = FontSet::embedded_only();
  // The path does not exist, so the info is borrowed from the first embedded face to give the book
  // an entry.
  selvo::kit::SystemFont gone{selvo::kit::FontPath("/nonexistent/pilvar-test-font.ttf", 0),
                              embedded->book()->get().infos().front()};
  const FontSet set({gone});
  ASSERT_EQ(set.size(), embedded->size() + 1);
  EXPECT_EQ(set.book()->get().infos().back(), gone.info);
  // With n embedded faces the system face has index n: counted and listed, yet without a font.
  EXPECT_FALSE(set.font(embedded->size()));
  // A repeated lookup must stay empty after the first failure.
  EXPECT_FALSE(set.font(embedded->size()));
  EXPECT_TRUE(set.font(0));
}

// Every set begins with the same embedded faces, family aliases included,
// whichever set the process built first.
TEST(FontSet, SetsShareTheEmbeddedFaces) {
  const FontSet with_system({});
  const auto embedded = FontSet::embedded_only();
  const auto& ours = with_system.book()->get();
  const auto& theirs = embedded->book()->get();
  EXPECT_EQ(ours.infos(), theirs.infos());
  EXPECT_EQ(ours.aliases(), theirs.aliases());
  EXPECT_EQ(ours.families(), theirs.families());
  EXPECT_EQ(with_system.book()->hash(), embedded->book()->hash());
  for (std::size_t i = 0; i < embedded->size(); ++i) {
    auto font = with_system.font(i);
    ASSERT_TRUE(font);
    // Dereferencing compares the fonts themselves, not the handles.
    EXPECT_TRUE(*font == *embedded->font(i));
  }
}

}  // namespace fonts_test
}  // namespace pilvar::render
