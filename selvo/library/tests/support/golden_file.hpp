#pragma once
// Comparison of a readable dump with its golden file; PILVAR_UPDATE_GOLDEN=1
// rewrites the file instead, so that one command refreshes every dump and
// the diff is read before committing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace selvo::library::testing {

inline void expect_golden_file(const std::string& path, const std::string& actual) {
  const char* update = std::getenv("PILVAR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden file " << path
                         << " (run with PILVAR_UPDATE_GOLDEN=1 to write it)";
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), actual) << "golden file " << path;
}

}  // namespace selvo::library::testing
