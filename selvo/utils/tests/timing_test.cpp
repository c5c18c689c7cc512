/*
 * Checks that a timing scope appends a start event when created and an end event when destroyed,
 * and nothing while recording is off. ENABLED and EVENTS are shared by the whole process and the
 * log is not cleared here, so the tests note its size first and look at what was added after it.
 * The fixture switches ENABLED on around a test; the disabled test uses no fixture and needs it
 * off.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "selvo/utils/timing.hpp"

namespace selvo::utils {
namespace timing_test {

// Turns recording on for one test and off again.
class Timing : public ::testing::Test {
 protected:
  void SetUp() override { ENABLED = true; }
  void TearDown() override { ENABLED = false; }
};

TEST(TimingDisabled, RecordsNothing) {
  ASSERT_FALSE(ENABLED);
  std::size_t before = EVENTS.size();
  for (int i = 0; i < 10; ++i) {
    auto scope = TimingScope::create("parse", 42);
    EXPECT_FALSE(scope.has_value());
  }
  EXPECT_EQ(EVENTS.size(), before);
}

TEST_F(Timing, OneScopeRecordsStartThenEnd) {
  std::size_t before = EVENTS.size();
  {
    auto scope = TimingScope::create("layout_grid", 7);
    ASSERT_TRUE(scope.has_value());
    EXPECT_EQ(scope->name(), "layout_grid");
    // The end event is missing until the block closes and destroys the scope.
    EXPECT_EQ(EVENTS.size(), before + 1);
  }
  auto events = EVENTS.snapshot();
  // Fatal, because the lines below index into the snapshot.
  ASSERT_EQ(events.size(), before + 2);
  const Event& start = events[before];
  const Event& end = events[before + 1];
  EXPECT_EQ(start.kind, EventKind::Start);
  EXPECT_EQ(end.kind, EventKind::End);
  EXPECT_EQ(start.name, "layout_grid");
  EXPECT_EQ(end.name, "layout_grid");
  EXPECT_EQ(start.span, 7u);
  EXPECT_EQ(end.span, 7u);
  EXPECT_EQ(start.thread_id, end.thread_id);
  EXPECT_LE(start.timestamp, end.timestamp);
  EXPECT_GT(start.timestamp.seconds, 0);
  EXPECT_LT(start.timestamp.nanoseconds, 1000000000u);
}

TEST_F(Timing, ScopesNestAndSpanlessScopesRecordZero) {
  std::size_t before = EVENTS.size();
  {
    auto outer = TimingScope::create("compile");
    // Locals are destroyed in reverse order, so eval ends before compile.
    auto inner = TimingScope::create("eval");
  }
  auto events = EVENTS.snapshot();
  ASSERT_EQ(events.size(), before + 4);
  const char* order[] = {"compile", "eval", "eval", "compile"};
  EventKind kinds[] = {EventKind::Start, EventKind::Start, EventKind::End, EventKind::End};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[before + i].name, order[i]);
    EXPECT_EQ(events[before + i].kind, kinds[i]);
    EXPECT_EQ(events[before + i].span, 0u);
  }
}

TEST_F(Timing, ThreadsGetIdsInTheOrderTheyFirstRecord) {
  // Ids are counted for the whole process, so the first thread is expected to get 1 only if
  // nothing was recorded before.
  bool first_in_process = EVENTS.size() == 0;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  // Joining before the next thread starts fixes the order of the ids and makes the result readable
  // here.
  std::thread([&] { first = TimingScope::create_impl("load font").thread_id(); }).join();
  std::thread([&] { second = TimingScope::create_impl("load font").thread_id(); }).join();
  if (first_in_process) {
    EXPECT_EQ(first, 1u);
  }
  EXPECT_EQ(second, first + 1);
  // A thread keeps its id.
  std::uint64_t here = TimingScope::create_impl("pdf").thread_id();
  EXPECT_EQ(TimingScope::create_impl("pdf").thread_id(), here);
}

}  // namespace timing_test
}  // namespace selvo::utils
