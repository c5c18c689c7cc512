#pragma once
// Waiting for a group of the pool's tasks on every way out of a scope, and
// how many threads the pool has to run them.

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cstddef>

namespace selvo::pdf {

// Waits for the tasks of a group when the scope is left, also when the
// work is given up on the way; what they failed with no longer matters
// then (a scope that needs their result waits for them itself).
class WaitOnExit final {
 public:
  explicit WaitOnExit(tbb::task_group& tasks) : tasks_(tasks) {}
  WaitOnExit(const WaitOnExit&) = delete;
  WaitOnExit& operator=(const WaitOnExit&) = delete;
  ~WaitOnExit() {
    try {
      tasks_.wait();
    } catch (...) {
    }
  }

 private:
  tbb::task_group& tasks_;
};

// The threads that run the pool's tasks, this one among them, as far as the
// process allows them. With one, a task handed to the pool waits until this
// thread waits for a group: work that lets go of memory is done at once then.
inline std::size_t pool_threads() {
  const auto allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  return std::min<std::size_t>(static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())),
                               allowed);
}

}  // namespace selvo::pdf
