// Runs in its own executable: it takes every file identifier of the process.
#include <gtest/gtest.h>

#include <string>

#include "selvo/syntax/path.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::syntax {
namespace exhaustion_test {

RootedPath numbered(int i) {
  return RootedPath(VirtualRoot::project(), VirtualPath::create(std::to_string(i)).value());
}

TEST(FileId, ExhaustionIsAnInternalFaultNotAnExit) {
  EXPECT_EQ(FileId::create(numbered(0)).raw(), 1);
  for (int i = 1; i < 65535; ++i) ASSERT_EQ(FileId::create(numbered(i)).raw(), i + 1);
  try {
    FileId::create(numbered(65535));
    FAIL() << "interning a 65,536th path must fail";
  } catch (const utils::InternalError& error) {
    EXPECT_STREQ(error.what(), "out of file ids");
  }
  // Paths already interned keep their identifiers; nothing was added.
  EXPECT_EQ(FileId::create(numbered(41)).raw(), 42);
  EXPECT_EQ(FileId::from_raw(65535)->get(), numbered(65534));
  EXPECT_THROW(FileId::create(numbered(65535)), utils::InternalError);
}

}  // namespace exhaustion_test
}  // namespace selvo::syntax
