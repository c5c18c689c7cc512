/*
 * Checks that caught_depth counts the CaughtScope objects alive at the moment and returns to zero
 * when they end, whether the block finishes normally or an exception unwinds it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "pilvar/core/caught.hpp"

namespace pilvar::core {
namespace caught_test {

TEST(CaughtScope, NestsAndNeverGoesBelowZero) {
  EXPECT_EQ(caught_depth(), 0u);
  {
    const CaughtScope outer;
    const CaughtScope inner;
    EXPECT_EQ(caught_depth(), 2u);
  }
  EXPECT_EQ(caught_depth(), 0u);
}

TEST(CaughtScope, IsLoweredWhenLeftByUnwinding) {
  try {
    const CaughtScope region;
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(caught_depth(), 0u);
}

}  // namespace caught_test
}  // namespace pilvar::core
