/*
 * Runs tasks on detached threads that are started on demand up to a limit and end after idling.
 * One mutex guards the queue and the counts; arrived_ wakes workers, and ended_ wakes whoever
 * waits for workers_ to reach zero, the only sign that the detached threads are done. begin_stop
 * drops queued tasks, while the destructor alone lets workers finish them.
 */
#include "pilvar/desktop/blocking_pool.hpp"

#include <exception>
#include <string>
#include <utility>

#include "pilvar/desktop/threads.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::desktop {

namespace {
constexpr std::string_view kPoolLog = "pilvar_desktop_lib::pool";
}

ElasticPool::ElasticPool(std::size_t max_workers, std::chrono::milliseconds idle_end)
    : max_workers_(max_workers ? max_workers : 1), idle_end_(idle_end) {}

ElasticPool::~ElasticPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  arrived_.notify_all();
  ended_.wait(lock, [&] { return workers_ == 0; });
}

void ElasticPool::spawn(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    task = nullptr;
    return;
  }
  tasks_.push_back(std::move(task));
  // Each waiting worker takes one task when it wakes; more tasks than
  // waiting workers need a new one.
  if (tasks_.size() > waiting_ && workers_ < max_workers_) {
    // Counted before the thread exists, so a stop can't miss a worker that is still starting. With
    // one waiting worker already notified for an earlier task, a second task makes 2 > 1 and
    // starts another.
    ++workers_;
    if (auto started = threads::spawn(kThreadName, [this] { work(); }); !started) {
      --workers_;
      engine::logging::warn(kPoolLog, "a blocking worker couldn't start: " + started.error().message());
      // Without any worker the task would never run: run it here.
      if (workers_ == 0) {
        // The lock has been held since the push, so the last entry is this call's task; it runs
        // before spawn returns.
        auto now = std::move(tasks_.back());
        tasks_.pop_back();
        lock.unlock();
        now();
        return;
      }
    }
  }
  arrived_.notify_one();
}

void ElasticPool::stop() {
  begin_stop();
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [&] { return workers_ == 0; });
}

void ElasticPool::begin_stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
    arrived_.notify_all();
  }
  // Outside the lock: a dropped task's captures may answer a caller.
  dropped.clear();
}

// Only waits, so begin_stop comes first; false means workers were still running when the patience
// ran out.
bool ElasticPool::wait_stopped(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, patience, [&] { return workers_ == 0; });
}

std::size_t ElasticPool::workers() const {
  std::lock_guard lock(mutex_);
  return workers_;
}

void ElasticPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      try {
        task();
      } catch (const std::exception& fault) {
        engine::logging::error(kPoolLog, std::string("a blocking task failed: ") + fault.what());
      } catch (...) {
        engine::logging::error(kPoolLog, "a blocking task failed");
      }
      // Captures are released before the lock is retaken, since their destructors may call back
      // into the pool.
      task = nullptr;
      lock.lock();
      continue;
    }
    if (stopping_) break;
    ++waiting_;
    // The result is the condition's value, so a task that arrives just as the wait times out is
    // still taken.
    const bool woken = arrived_.wait_for(lock, idle_end_, [&] { return stopping_ || !tasks_.empty(); });
    --waiting_;
    if (!woken) break;
  }
  --workers_;
  // Notified under the lock, so a waiting destructor can't go on to destroy ended_ during this
  // call.
  ended_.notify_all();
}

}  // namespace pilvar::desktop
