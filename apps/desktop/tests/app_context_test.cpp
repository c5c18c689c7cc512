/*
 * Pins the values app_context() hands to the shell: identity, version, content policy, access
 * table and default icon.
 */
#include "pilvar/desktop/app_context.hpp"

#include <gtest/gtest.h>

#include "pilvar/desktop/page_assets.hpp"

namespace app_context_test {

TEST(AppContext, IdentityAndPackage) {
  const auto context = pilvar::desktop::app_context();
  EXPECT_EQ(context.product_name, "Pilvar");
  EXPECT_EQ(context.executable_name, "pilvar");
  EXPECT_EQ(context.identifier, "com.pilvar.app");
  EXPECT_EQ(context.version, "1.8.3");
  const auto& v = context.package_version;
  // The numeric version must spell the text one, here 1, 8 and 3 for "1.8.3", so the two have to
  // change together.
  EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch), context.version);
  EXPECT_TRUE(v.pre_release.empty());
  EXPECT_TRUE(v.build.empty());
  EXPECT_EQ(context.declared_windows, 0u);
  EXPECT_EQ(context.plugin_settings, 0u);
}

TEST(AppContext, OnePolicyAndTheProgramsAccessTable) {
  const auto context = pilvar::desktop::app_context();
  EXPECT_EQ(context.content_security_policy, pilvar::desktop::page::content_security_policy());
  // Compares addresses: the context must point at the shared table, not at an equal copy.
  EXPECT_EQ(context.access, &pilvar::desktop::access::AccessTable::app());
}

TEST(AppContext, DefaultIconIsThirtyTwoSquareRgba) {
  const auto icon = pilvar::desktop::app_context().default_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 * 32 pixels of 4 bytes make 4096; asserted, because the indexing below relies on it.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Transparent outside the tile's rounded corner, opaque inside it.
  EXPECT_EQ(icon.rgba[3], 0);
  // Alpha of the pixel at row 16, column 16: (16 * 32 + 16) * 4 + 3 = 2115.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 0xff);
}

}  // namespace app_context_test
