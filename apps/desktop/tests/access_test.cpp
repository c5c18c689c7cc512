/*
 * Checks which labels a glob pattern matches, which window operations the program's access table
 * admits, and that commands depend on a single flag, with no label involved.
 */
#include "pilvar/desktop/access.hpp"

#include <gtest/gtest.h>

namespace access_test {

using pilvar::desktop::access::AccessTable;
using pilvar::desktop::access::glob_match;
using pilvar::desktop::access::kCloseWindow;
using pilvar::desktop::access::kListen;
using pilvar::desktop::access::kUnlisten;

TEST(Access, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // The whole text must match, case included, and a star also stands for nothing: "job-*" takes
  // "job-" but not "job", and "a*b*c" refuses "axxbyy" for want of a final c.
  for (const Case& c : {Case{"home", "home", true}, Case{"home", "Home", false}, Case{"home", "home2", false},
                        Case{"job-*", "job-", true}, Case{"job-*", "job-12", true}, Case{"job-*", "job", false},
                        Case{"job-*", "jobs", false}, Case{"a*b*c", "axxbyyc", true}, Case{"a*b*c", "axxbyy", false},
                        Case{"*", "", true}, Case{"", "", true}, Case{"", "x", false}})
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(Access, EveryWindowOfTheProgramMayListenStopAndCloseItself) {
  const auto& table = AccessTable::app();
  // "job-" is admitted without a number, as in the pattern cases above.
  for (const char* window : {"home", "job-1", "job-42", "job-"})
    for (const auto operation : {kListen, kUnlisten, kCloseWindow})
      EXPECT_TRUE(table.admits(operation, window, "", true)) << window << " " << operation;
}

TEST(Access, OtherLabelsOperationsAndOriginsAreRefused) {
  const auto& table = AccessTable::app();
  for (const char* window : {"jobs", "job", "Home", "settings", ""})
    EXPECT_FALSE(table.admits(kListen, window, window, true)) << window;
  for (const char* operation : {"set_title", "set_size", "open_url", "hostname", "emit", "invoke"})
    EXPECT_FALSE(table.admits(operation, "home", "home", true)) << operation;
  // Label and operation are both among the admitted ones, so the refusal comes from the last
  // argument.
  EXPECT_FALSE(table.admits(kListen, "home", "home", false));
  // The exact count makes an added grant fail here until the test is changed with it.
  EXPECT_EQ(table.granted().size(), 3u);
}

TEST(Access, CommandsRunForTheProgramsOwnPagesWhateverTheLabel) {
  EXPECT_TRUE(AccessTable::admits_command(true));
  EXPECT_FALSE(AccessTable::admits_command(false));
}

}  // namespace access_test
