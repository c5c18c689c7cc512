#include "pilvar/shell/languages.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

namespace languages_test {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PreferredLanguages, FollowTheEnvironmentAtEachCall) {
  {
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
    const ScopedEnv language("LANGUAGE", "");
    const ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(pilvar::shell::preferred_languages().front(), "C");
    EXPECT_EQ(pilvar::shell::system_locale(), std::nullopt);
  }
}

}  // namespace languages_test
