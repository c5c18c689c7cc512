/*
 * Changes the locale variables block by block and checks that the next call already follows them.
 */
#include "pilvar/shell/languages.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace languages_test {

using pilvar::test::ScopedEnv;

TEST(PreferredLanguages, FollowTheEnvironmentAtEachCall) {
  {
    // The colon separates languages in order of preference, so es_MX comes first.
    const ScopedEnv language("LANGUAGE", "es_MX:en");
    const auto names = pilvar::shell::preferred_languages();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "es_MX");
    EXPECT_EQ(pilvar::shell::system_locale(), "es_MX");
  }
  {
    const ScopedEnv language("LANGUAGE", "pt_BR");
    EXPECT_EQ(pilvar::shell::preferred_languages().front(), "pt_BR");
  }
  {
    // With LANGUAGE empty, LC_ALL decides, and plain "C" counts as no locale.
    const ScopedEnv language("LANGUAGE", "");
    const ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(pilvar::shell::preferred_languages().front(), "C");
    EXPECT_EQ(pilvar::shell::system_locale(), std::nullopt);
  }
}

}  // namespace languages_test
