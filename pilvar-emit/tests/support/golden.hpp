#pragma once
// Compares output with an expected file under tests/data. With
// PILVAR_UPDATE_GOLDEN=1 in the environment the file is rewritten instead,
// for reviewing the change as a diff.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace pilvar::test {

inline std::string data_path(std::string_view relative) {
  return std::string(PILVAR_TEST_DATA) + "/" + std::string(relative);
}

inline std::string read_data(std::string_view relative) {
  std::ifstream in(data_path(relative), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void expect_golden(std::string_view actual, std::string_view relative) {
  const char* update = std::getenv("PILVAR_UPDATE_GOLDEN");
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream(data_path(relative), std::ios::binary) << actual;
    return;
  }
  std::ifstream in(data_path(relative), std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing expected file " << relative;
  const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(actual, expected) << "differs from " << relative;
}

}  // namespace pilvar::test
