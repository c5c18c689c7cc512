/*
 * Checks how failures travel as results instead of escaping. catch_faults runs a callable and
 * turns an internal fault or a failed allocation into a FaultReport, while SELVO_TRY and
 * SELVO_CHECK hand a failed Expected on to the caller of the function they stand in. The remaining
 * tests cover reading either side, results without a value, and which types may convert into a
 * result.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "selvo/utils/fault.hpp"
#include "selvo/utils/ordered_map.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::utils {
namespace fault_test {

TEST(Fault, CatchFaultsPassesResultsThrough) {
  auto ok = catch_faults([] { return 42; });
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 42);

  auto done = catch_faults([] {});
  EXPECT_TRUE(done.has_value());
}

TEST(Fault, CatchFaultsReportsInternalFaultsAndAllocationFailures) {
  // The return type is written out because the body returns nothing, and would otherwise make this
  // a result without a value.
  auto internal = catch_faults([]() -> int { fault("out of file ids"); });
  ASSERT_FALSE(internal.has_value());
  EXPECT_EQ(internal.error().kind, FaultReport::Kind::Internal);
  EXPECT_EQ(internal.error().message, "out of file ids");

  auto memory = catch_faults([]() -> std::vector<int> { throw std::bad_alloc(); });
  ASSERT_FALSE(memory.has_value());
  EXPECT_EQ(memory.error().kind, FaultReport::Kind::OutOfMemory);
}

// Sizes past what any budget lets a document reach are internal faults, so
// the render boundary ends the conversion instead of letting them escape.
TEST(Fault, OversizedContainersAreInternalFaults) {
  // The appended view points at the string's own short buffer but claims 2^62 bytes, so only its
  // size can be the ground for refusing it.
  auto string = catch_faults([] {
    SharedString text("a string kept on the heap, longer than the inline form");
    // The size is refused before a byte is read.
    text.append(std::string_view(text.view().data(), std::size_t{1} << 62));
  });
  ASSERT_FALSE(string.has_value());
  EXPECT_EQ(string.error().kind, FaultReport::Kind::Internal);
  EXPECT_EQ(string.error().message, "string too long");

  // The largest 32-bit number is the first size refused: 4294967295 fails, and 4294967294 below
  // still passes.
  auto map = catch_faults([] { check_indexable(UINT32_MAX); });
  ASSERT_FALSE(map.has_value());
  EXPECT_EQ(map.error().kind, FaultReport::Kind::Internal);
  EXPECT_EQ(map.error().message, "dictionary too large");
  EXPECT_TRUE(catch_faults([] { check_indexable(UINT32_MAX - 1); }).has_value());
}

Expected<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return unexpected(std::string("not a digit"));
  return c - '0';
}

Expected<int, std::string> sum_digits(char a, char b) {
  // On success this declares first in the function's own scope, where the return below uses it. On
  // failure it returns the error at once, so for 'x' and '4' the second digit is never parsed.
  SELVO_TRY(int first, parse_digit(a));
  SELVO_TRY(const int second, parse_digit(b));
  return first + second;
}

Expected<void, std::string> check_digits(char a, char b) {
  // Only success matters here, so the parsed digit is dropped.
  SELVO_CHECK(parse_digit(a));
  SELVO_CHECK(parse_digit(b));
  // An empty initializer is the successful result, as there is no value to give.
  return {};
}

TEST(Expected, TryAndCheckForwardTheFirstFailure) {
  EXPECT_EQ(sum_digits('3', '4').value(), 7);
  EXPECT_EQ(sum_digits('x', '4').error(), "not a digit");
  EXPECT_EQ(sum_digits('3', 'y').error(), "not a digit");
  EXPECT_TRUE(check_digits('1', '2').has_value());
  EXPECT_EQ(check_digits('1', '?').error(), "not a digit");
}

TEST(Expected, HoldsValueOrError) {
  Expected<std::string, int> value = std::string("text");
  Expected<std::string, int> error = unexpected(7);
  // The test asks whether there is a value, not what the value is.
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

// A result without a value holds its error only while it failed, across
// copies, moves and assignments from either side.
TEST(Expected, VoidResultsChangeSides) {
  Expected<void, std::string> result;
  EXPECT_THROW((void)result.error(), std::bad_variant_access);
  result = unexpected(std::string("first"));
  Expected<void, std::string> copy = result;
  EXPECT_EQ(copy.error(), "first");
  // Success assigned over a failure drops the stored error, so reading it throws again. The copy
  // made earlier keeps its own text.
  result = Expected<void, std::string>();
  EXPECT_TRUE(result);
  EXPECT_THROW((void)result.error(), std::bad_variant_access);
  EXPECT_EQ(copy.error(), "first");
  Expected<void, std::string> moved = std::move(copy);
  EXPECT_EQ(moved.error(), "first");
  moved = unexpected(std::string("second"));
  EXPECT_EQ(moved.error(), "second");
}

// A result of another type never becomes a bool result: a failure would
// otherwise pass as the value false.
static_assert(!std::is_convertible_v<Expected<void, int>, Expected<bool, int>>);
// is_constructible also covers explicit construction, so not even a deliberate cast gets past the
// rule.
static_assert(!std::is_constructible_v<Expected<bool, int>, Expected<int, int>>);
// Plain values still convert, including an int that widens to long; only other results are kept
// out.
static_assert(std::is_convertible_v<bool, Expected<bool, int>>);
static_assert(std::is_convertible_v<int, Expected<long, int>>);

}  // namespace fault_test
}  // namespace selvo::utils
