#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "selvo/utils/fault.hpp"

namespace selvo::utils {
namespace {

TEST(Fault, CatchFaultsPassesResultsThrough) {
  auto ok = catch_faults([] { return 42; });
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 42);

  auto done = catch_faults([] {});
  EXPECT_TRUE(done.has_value());
}

TEST(Fault, CatchFaultsReportsInternalFaultsAndAllocationFailures) {
  auto internal = catch_faults([]() -> int { fault("out of file ids"); });
  ASSERT_FALSE(internal.has_value());
  EXPECT_EQ(internal.error().kind, FaultReport::Kind::Internal);
  EXPECT_EQ(internal.error().message, "out of file ids");

  auto memory = catch_faults([]() -> std::vector<int> { throw std::bad_alloc(); });
  ASSERT_FALSE(memory.has_value());
  EXPECT_EQ(memory.error().kind, FaultReport::Kind::OutOfMemory);
}

TEST(Expected, HoldsValueOrError) {
  Expected<std::string, int> value = std::string("text");
  Expected<std::string, int> error = unexpected(7);
  EXPECT_TRUE(value);
  EXPECT_EQ(value->size(), 4u);
  EXPECT_FALSE(error);
  EXPECT_EQ(error.error(), 7);
  EXPECT_EQ(error.value_or("fallback"), "fallback");

  Expected<void, std::string> nothing;
  Expected<void, std::string> failed = unexpected(std::string("no"));
  EXPECT_TRUE(nothing);
  EXPECT_EQ(failed.error(), "no");
}

// A result of another type never becomes a bool result: a failure would
// otherwise pass as the value false.
static_assert(!std::is_convertible_v<Expected<void, int>, Expected<bool, int>>);
static_assert(!std::is_constructible_v<Expected<bool, int>, Expected<int, int>>);
static_assert(std::is_convertible_v<bool, Expected<bool, int>>);
static_assert(std::is_convertible_v<int, Expected<long, int>>);

}  // namespace
}  // namespace selvo::utils
