#pragma once
// The blocking pool of the program: a task never waits behind a blocked
// one. Whenever more tasks wait than workers are free, a new worker starts
// (up to a ceiling far above what a person can keep busy), so a folder
// dialog or a batch save that blocks for minutes leaves preview requests
// running. Workers idle for a while end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "pilvar/desktop/shell.hpp"

namespace pilvar::desktop {

class ElasticPool final : public shell::BlockingPool {
 public:
  static constexpr std::size_t kMaxWorkers = 64;
  static constexpr std::chrono::seconds kIdleEnd{10};
  static constexpr const char* kThreadName = "pilvar-blocking";

  explicit ElasticPool(std::size_t max_workers = kMaxWorkers, std::chrono::milliseconds idle_end = kIdleEnd);
  ElasticPool(const ElasticPool&) = delete;
  ElasticPool& operator=(const ElasticPool&) = delete;
  // Runs the tasks still queued, then waits for every worker to end.
  ~ElasticPool() override;

  // A task that throws is logged; the worker goes on. After `stop` a task
  // is dropped unrun.
  void spawn(std::function<void()> task) override;

  // The end of the run: the tasks still queued are dropped unrun (their
  // responders answer as dropped ones do), no new task is taken, and the
  // call waits until every worker has finished its task and ended, so that
  // nothing of the pool runs while the process tears down.
  void stop();
  // The same in two steps, for a caller that must keep serving what the
  // running tasks wait for (the main loop): `begin_stop` drops the queue and
  // takes no new task; `wait_stopped` waits at most `patience` for the
  // workers to end and answers whether they did.
  void begin_stop();
  bool wait_stopped(std::chrono::milliseconds patience);

  std::size_t workers() const;

 private:
  void work();

  const std::size_t max_workers_;
  const std::chrono::milliseconds idle_end_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> tasks_;
  std::size_t workers_ = 0;
  std::size_t waiting_ = 0;
  bool stopping_ = false;
};

}  // namespace pilvar::desktop
