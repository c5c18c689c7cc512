#pragma once
// Waiting for a group of the pool's tasks on every way out of a scope.

#include <oneapi/tbb/task_group.h>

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

}  // namespace selvo::pdf
