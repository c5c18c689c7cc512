/*
 * Exercises the pool's growth under blocked workers, its recovery from a throwing task, the end of
 * idle workers and its ways of shutting down. Promises serve as gates that hold a task at a known
 * point, so most checks don't hinge on how fast threads are scheduled. Letting the pool go out of
 * scope runs what is queued, while stop() drops it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <stdexcept>

#include "pilvar/desktop/blocking_pool.hpp"

namespace pilvar::desktop {
namespace blocking_pool_test {

using namespace std::chrono_literals;
// Limits waits that should succeed: a passing run goes on as soon as the result is there, and only
// a failing one spends the whole time.
constexpr auto kPatience = 60s;

TEST(ElasticPool, ATaskRunsWhileEveryWorkerIsBlocked) {
  ElasticPool pool;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> blocked{0};
  // Each task holds a worker until the gate opens, so the ninth can only run on another one.
  for (int i = 0; i < 8; ++i)
    pool.spawn([&, released] {
      ++blocked;
      released.wait();
    });
  std::promise<void> ran;
  pool.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(kPatience), std::future_status::ready);
  // Opened only after the check, so that no freed worker could have run the ninth task.
  release.set_value();
}

TEST(ElasticPool, AThrowingTaskLeavesThePoolWorking) {
  // With a limit of one worker, the second task shows that the throw did not use up the only
  // place.
  ElasticPool pool(1);
  pool.spawn([] { throw std::runtime_error("broken"); });
  std::promise<void> ran;
  pool.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST(ElasticPool, IdleWorkersEndAndNewOnesStartForLaterTasks) {
  // Workers may idle for 20ms here, which keeps the wait for them to end short.
  ElasticPool pool(ElasticPool::kMaxWorkers, 20ms);
  std::promise<void> first;
  pool.spawn([&] { first.set_value(); });
  ASSERT_EQ(first.get_future().wait_for(kPatience), std::future_status::ready);
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (pool.workers() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(pool.workers(), 0u);
  std::promise<void> later;
  pool.spawn([&] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST(ElasticPool, QueuedTasksRunBeforeThePoolEnds) {
  // Declared outside the block, so that it outlives the pool whose tasks count on it.
  std::atomic<int> done{0};
  {
    ElasticPool pool(1);
    for (int i = 0; i < 20; ++i) pool.spawn([&] { ++done; });
  }
  EXPECT_EQ(done, 20);
}

TEST(ElasticPool, StoppingWaitsForTheRunningTaskAndDropsTheQueuedOnes) {
  ElasticPool pool(1);
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> finished{false};
  pool.spawn([&, released = release.get_future().share()] {
    started.set_value();
    released.wait();
    // Keeps the task busy after the gate opens: a stop that returned too early would find finished
    // still false.
    std::this_thread::sleep_for(20ms);
    finished = true;
  });
  ASSERT_EQ(started.get_future().wait_for(kPatience), std::future_status::ready);
  // Queued behind it: each holds a token whose release shows it was let go.
  auto token = std::make_shared<int>(0);
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) pool.spawn([&ran, token] { ++ran; });
  std::weak_ptr<int> watched = token;
  // From here only the queued tasks own the token, so its expiry proves that they were destroyed,
  // not merely left unrun.
  token.reset();
  // The stop blocks until the running task ends, and this thread has to open the gate for that, so
  // it runs on another one.
  auto stopping = std::async(std::launch::async, [&] { pool.stop(); });
  EXPECT_EQ(stopping.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(stopping.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(finished);
  EXPECT_EQ(pool.workers(), 0u);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(watched.expired());
  // A task handed over afterwards is let go unrun.
  pool.spawn([&ran] { ++ran; });
  // Gives a task that was started after all the time to show itself.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(pool.workers(), 0u);
}

TEST(ElasticPool, AStopInTwoStepsAnswersWhetherTheWorkersHaveEnded) {
  ElasticPool pool(1);
  std::promise<void> started;
  std::promise<void> release;
  pool.spawn([&, released = release.get_future().share()] {
    started.set_value();
    released.wait();
  });
  ASSERT_EQ(started.get_future().wait_for(kPatience), std::future_status::ready);
  // Starts the stop without waiting for the task, which is still held at the gate; the short wait
  // below therefore runs out and answers false.
  pool.begin_stop();
  // The caller serves what the task waits for meanwhile.
  EXPECT_FALSE(pool.wait_stopped(20ms));
  release.set_value();
  EXPECT_TRUE(pool.wait_stopped(kPatience));
  EXPECT_EQ(pool.workers(), 0u);
}

}  // namespace blocking_pool_test
}  // namespace pilvar::desktop
