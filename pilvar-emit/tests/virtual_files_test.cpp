/*
 * Checks that registering a file hands back a numbered virtual path, and that a key registered
 * again keeps its first path, bytes and extension.
 */
#include <gtest/gtest.h>

#include "pilvar/emit/virtual_files.hpp"

namespace pilvar::emit {
namespace virtual_files_test {

SharedBytes bytes(std::initializer_list<std::uint8_t> b) {
  return std::make_shared<const std::vector<std::uint8_t>>(b);
}

TEST(VirtualFiles, NumbersFromFirstAndKeepsKeys) {
  VirtualFiles files;
  EXPECT_EQ(files.register_file("a", bytes({1}), "png"), "/inputs/0.png");
  EXPECT_EQ(files.register_file("b", bytes({2}), "jpg"), "/inputs/1.jpg");
  EXPECT_EQ(files.register_file("a", bytes({3}), "gif"), "/inputs/0.png");
  ASSERT_EQ(files.files().size(), 2u);
  EXPECT_EQ(*files.files()[0].bytes, std::vector<std::uint8_t>{1});
  EXPECT_EQ(files.files()[1].ext, "jpg");

  // The constructor argument sets the first number, and empty content still gets a path.
  VirtualFiles later(7);
  EXPECT_EQ(later.register_file("x", bytes({}), "svg"), "/inputs/7.svg");
}

}  // namespace virtual_files_test
}  // namespace pilvar::emit
