/*
 * Checks which side an Expected holds, and how many objects it keeps alive, after it is built,
 * copied, moved, assigned and read. The counting tests build results with make, compare them
 * through held, and read the live count before and after an inner block, so that the destructors
 * at the end of the block are part of the check. The count is shared by the whole program, so
 * tests look at differences from an earlier reading. The static assertions fix copying, triviality
 * and size at compile time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/utils/expected.hpp"

namespace selvo::utils {
namespace expected_test {

// Counts the live objects of its type, so that a result that constructs or
// destroys a side once too often or too rarely shows in the count.
class Tracked final {
 public:
  explicit Tracked(std::string text) : text_(std::move(text)) { ++live_; }
  Tracked(const Tracked& other) : text_(other.text_) { ++live_; }
  // A moved-from object lives on until its own destructor counts it down, so a move has to count
  // up just as a copy does.
  Tracked(Tracked&& other) noexcept : text_(std::move(other.text_)) { ++live_; }
  // Assignment neither starts nor ends an object's life, so the defaulted operators rightly leave
  // the count alone.
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&&) noexcept = default;
  ~Tracked() { --live_; }

  const std::string& text() const { return text_; }
  static int live() { return live_; }

 private:
  std::string text_;
  static inline int live_ = 0;
};

// Both sides are counted, so that a side dropped or made once too often shows.
using Result = Expected<Tracked, Tracked>;

// Both sides have the same type, so only the unexpected wrapper tells an error from a value. The
// temporaries are gone on return, which leaves one live object per result.
Result make(bool value, const std::string& text) {
  if (value) return Tracked(text);
  return unexpected(Tracked(text));
}

// What a result holds, as one string: "value:<text>" or "error:<text>".
std::string held(const Result& result) {
  return result.has_value() ? "value:" + result.value().text() : "error:" + result.error().text();
}

struct AssignCase {
  bool target_value;
  bool source_value;
};

// The two mixed pairs make the target destroy one side and construct the other; the equal pairs
// stay on one side.
constexpr AssignCase kAssignCases[] = {
    {true, true}, {true, false}, {false, true}, {false, false}};

TEST(Expected, CopyAssignmentTakesTheSourceSide) {
  for (const AssignCase& c : kAssignCases) {
    SCOPED_TRACE(testing::Message() << c.target_value << " <- " << c.source_value);
    const int before = Tracked::live();
    {
      Result target = make(c.target_value, "target");
      const Result source = make(c.source_value, "source");
      target = source;
      EXPECT_EQ(held(target), held(source));
      // One object in target and one in source. Three would mean that the target's old side was
      // never destroyed.
      EXPECT_EQ(Tracked::live() - before, 2);
    }
    EXPECT_EQ(Tracked::live(), before);
  }
}

TEST(Expected, MoveAssignmentTakesTheSourceSide) {
  for (const AssignCase& c : kAssignCases) {
    SCOPED_TRACE(testing::Message() << c.target_value << " <- " << c.source_value);
    const int before = Tracked::live();
    {
      Result target = make(c.target_value, "target");
      Result source = make(c.source_value, "source");
      // Taken before the move, which may empty the source's text.
      const std::string expected = held(source);
      target = std::move(source);
      EXPECT_EQ(held(target), expected);
      // A moved-from result keeps its side.
      EXPECT_EQ(source.has_value(), c.source_value);
      EXPECT_EQ(Tracked::live() - before, 2);
    }
    EXPECT_EQ(Tracked::live(), before);
  }
}

TEST(Expected, SelfAssignmentKeepsTheResult) {
  for (const bool value : {true, false}) {
    const int before = Tracked::live();
    {
      Result result = make(value, "self");
      Result& alias = result;
      // An assignment that destroyed the held side before copying would read a dead object here.
      result = alias;
      EXPECT_EQ(held(result), value ? "value:self" : "error:self");
    }
    EXPECT_EQ(Tracked::live(), before);
  }
}

TEST(Expected, CopiesAndMovesKeepTheSide) {
  for (const bool value : {true, false}) {
    SCOPED_TRACE(value);
    const int before = Tracked::live();
    {
      Result original = make(value, "text");
      Result copy(original);
      Result moved(std::move(original));
      EXPECT_EQ(held(copy), value ? "value:text" : "error:text");
      EXPECT_EQ(held(moved), held(copy));
      // The moved-from original still holds an object, so it counts beside copy and moved.
      EXPECT_EQ(Tracked::live() - before, 3);
    }
    EXPECT_EQ(Tracked::live(), before);
  }
}

TEST(Expected, ReadingTheOtherSideThrows) {
  Result value = make(true, "v");
  Result error = make(false, "e");
  EXPECT_THROW((void)value.error(), std::bad_variant_access);
  EXPECT_THROW((void)error.value(), std::bad_variant_access);
  // Dereferencing is checked like value(): on an error it throws instead of reading the wrong
  // side.
  EXPECT_THROW((void)*error, std::bad_variant_access);
  EXPECT_EQ(error.value_or(Tracked("fallback")).text(), "fallback");
  EXPECT_EQ(value.value_or(Tracked("fallback")).text(), "v");
}

TEST(Expected, DefaultIsAValueInitializedValue) {
  const Expected<int, std::string> number;
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(*number, 0);
  const Expected<std::vector<int>, std::string> list;
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
}

TEST(Expected, MoveOnlyValuesMove) {
  using Owned = Expected<std::unique_ptr<int>, std::string>;
  static_assert(!std::is_copy_constructible_v<Owned> && !std::is_copy_assignable_v<Owned>);
  static_assert(std::is_nothrow_move_constructible_v<Owned>);
  Owned owned = std::make_unique<int>(7);
  Owned other = unexpected(std::string("none"));
  // The target held an error, so this changes sides with a value that can't be copied.
  other = std::move(owned);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(**other, 7);
  // Only an rvalue result gives up its pointer; without std::move this would need a copy and not
  // compile.
  std::unique_ptr<int> taken = std::move(other).value();
  EXPECT_EQ(*taken, 7);
}

// Results of trivial types are copied as bytes and passed in registers.
static_assert(std::is_trivially_copyable_v<Expected<int, long>>);
static_assert(std::is_trivially_destructible_v<Expected<double, int>>);
// One side that is not trivial is enough to make the whole result so.
static_assert(!std::is_trivially_copyable_v<Expected<int, std::string>>);
static_assert(sizeof(Expected<int, int>) == 2 * sizeof(int));

}  // namespace expected_test
}  // namespace selvo::utils
