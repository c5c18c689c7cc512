// The gather queue's grouping on a test clock: bursts become one batch,
// pauses split batches, a stream that never pauses is delivered in parts
// under one number, repeats are taken once; and the real gather thread with
// its pending flag, and a queue destroyed by its own handler.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pilvar/engine/intake/queue.hpp"

namespace pilvar::engine::intake {
namespace intake_queue_test {

using namespace std::chrono_literals;
using Clock = Gatherer::Clock;

struct Timed {
  std::chrono::milliseconds at;
  GatherEvent event;
};

struct Arrival {
  std::chrono::milliseconds at;
  Paths paths;
};

// Runs the arrivals through a gatherer as the gather thread does: every
// deadline that passes before an arrival is handled at its time, then the
// arrival; afterwards the deadlines until the batch is over.
std::vector<Timed> simulate(const std::vector<Arrival>& arrivals) {
  const Clock::time_point start{};
  Gatherer gatherer;
  std::vector<Timed> out;
  const auto handle_due = [&](Clock::time_point now) {
    for (GatherEvent& event : gatherer.due(now)) {
      out.push_back({std::chrono::duration_cast<std::chrono::milliseconds>(now - start), std::move(event)});
    }
  };
  for (const Arrival& arrival : arrivals) {
    const Clock::time_point now = start + arrival.at;
    while (const auto deadline = gatherer.deadline()) {
      if (*deadline > now) break;
      handle_due(*deadline);
    }
    handle_due(now);
    const Gatherer::Pushed pushed = gatherer.push(now, arrival.paths);
    if (pushed.opened) out.push_back({arrival.at, {GatherEvent::Started{pushed.batch_id}}});
  }
  while (const auto deadline = gatherer.deadline()) handle_due(*deadline);
  return out;
}

Paths one(const std::string& name) { return {std::filesystem::path("/in/" + name)}; }

TEST(Gatherer, ABurstIsOneBatchDeliveredAfterTheQuiet) {
  std::vector<Arrival> arrivals;
  Paths all;
  for (int i = 0; i < 5; ++i) {
    arrivals.push_back({i * 25ms, one("f" + std::to_string(i))});
    all.push_back(one("f" + std::to_string(i)).front());
  }
  const std::vector<Timed> events = simulate(arrivals);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].at, 0ms);
  EXPECT_EQ(events[0].event, (GatherEvent{GatherEvent::Started{1}}));
  EXPECT_EQ(events[1].at, 500ms);
  EXPECT_EQ(events[1].event, (GatherEvent{GatherEvent::First{1, all}}));
}

TEST(Gatherer, PausesOfTheQuietTimeSplitBatches) {
  struct Case {
    std::chrono::milliseconds gap;
    std::vector<GatherEvent> events;
  };
  const Case cases[] = {
      {300ms, {{GatherEvent::Started{1}}, {GatherEvent::First{1, {"/in/a", "/in/b"}}}}},
      {500ms,
       {{GatherEvent::Started{1}}, {GatherEvent::First{1, {"/in/a"}}}, {GatherEvent::Started{2}},
        {GatherEvent::First{2, {"/in/b"}}}}},
  };
  for (const Case& c : cases) {
    std::vector<GatherEvent> events;
    for (Timed& timed : simulate({{0ms, one("a")}, {c.gap, one("b")}})) events.push_back(std::move(timed.event));
    EXPECT_EQ(events, c.events) << c.gap.count();
  }
}

TEST(Gatherer, AStreamThatNeverPausesComesInPartsUnderOneNumber) {
  std::vector<Arrival> arrivals;
  for (int i = 0; i < 35; ++i) arrivals.push_back({i * 200ms, one("f" + std::to_string(i))});
  const std::vector<Timed> events = simulate(arrivals);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].event, (GatherEvent{GatherEvent::Started{1}}));
  const auto* first = std::get_if<GatherEvent::First>(&events[1].event.value);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(events[1].at, 3000ms);
  std::size_t delivered = first->paths.size();
  for (std::size_t i = 2; i < events.size(); ++i) {
    const auto* more = std::get_if<GatherEvent::More>(&events[i].event.value);
    ASSERT_NE(more, nullptr) << i;
    EXPECT_EQ(more->id, 1u);
    EXPECT_LE(events[i].at - events[i - 1].at, 3000ms);
    delivered += more->paths.size();
  }
  EXPECT_EQ(delivered, 35u);
  // The last part goes out after the quiet that follows the stream.
  EXPECT_EQ(events.back().at, 34 * 200ms + 400ms);
}

TEST(Gatherer, TakesAPathOnceABatch) {
  const std::vector<Timed> events =
      simulate({{0ms, {"/in/a", "/in/a"}}, {100ms, {"/in/b", "/in/a"}}, {1000ms, {"/in/a"}}});
  std::vector<GatherEvent> got;
  for (const Timed& timed : events) got.push_back(timed.event);
  EXPECT_EQ(got, (std::vector<GatherEvent>{{GatherEvent::Started{1}},
                                           {GatherEvent::First{1, {"/in/a", "/in/b"}}},
                                           {GatherEvent::Started{2}},
                                           {GatherEvent::First{2, {"/in/a"}}}}));
}

TEST(Gatherer, AnEmptyListOpensNothing) {
  Gatherer gatherer;
  EXPECT_FALSE(gatherer.push(Clock::time_point{}, {}).opened);
  EXPECT_FALSE(gatherer.open());
  EXPECT_FALSE(gatherer.deadline());
}

TEST(GatherQueue, DeliversOnItsThreadAndIsPendingUntilTheBatchEnds) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<GatherEvent> events;
  auto queue = GatherQueue::spawn([&](GatherEvent event) {
    const std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  });
  ASSERT_TRUE(queue);
  (*queue)->push({});
  EXPECT_FALSE((*queue)->pending());

  (*queue)->push({"/in/a"});
  EXPECT_TRUE((*queue)->pending());
  (*queue)->push({"/in/b", "/in/a"});
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<GatherEvent>{{GatherEvent::Started{1}}, {GatherEvent::First{1, {"/in/a", "/in/b"}}}}));
  }
  // The batch closes with its delivery, after the quiet time.
  const auto until = Clock::now() + 10s;
  while ((*queue)->pending() && Clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE((*queue)->pending());
}

// At shutdown the last owner of the queue can let go inside a handler, on
// the gather thread itself, which cannot wait for itself.
TEST(GatherQueue, AHandlerThatDestroysTheQueueEndsItsThreadInPeace) {
  std::unique_ptr<GatherQueue> owner;
  std::mutex mutex;
  std::condition_variable changed;
  int delivered = 0;
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> handler_alive = token;
  auto queue = GatherQueue::spawn([&, token = std::move(token)](GatherEvent) {
    owner.reset();
    const std::lock_guard lock(mutex);
    ++delivered;
    changed.notify_all();
  });
  ASSERT_TRUE(queue);
  owner = std::move(*queue);
  owner->push({"/in/a"});
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return delivered > 0; }));
  }
  // The thread lets its handler go as it ends, having delivered nothing more.
  const auto until = Clock::now() + 10s;
  while (!handler_alive.expired() && Clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(handler_alive.expired());
  const std::lock_guard lock(mutex);
  EXPECT_EQ(delivered, 1);
}

}  // namespace intake_queue_test
}  // namespace pilvar::engine::intake
