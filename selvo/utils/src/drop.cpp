#include "selvo/utils/drop.hpp"

#include <vector>

namespace selvo::utils {

namespace {

struct Pending {
  DropFn drop;
  void* object;
  const void* context;
};

struct DropQueue {
  DropQueue() = default;
  DropQueue(const DropQueue&) = delete;
  DropQueue& operator=(const DropQueue&) = delete;
  ~DropQueue();

  std::vector<Pending> pending;
  bool running = false;
};

// Trivially destructible, so it stays readable while the thread's other
// thread-local objects are destroyed after the queue.
thread_local bool queue_gone = false;
thread_local DropQueue queue;

DropQueue::~DropQueue() { queue_gone = true; }

}  // namespace

void drop_later(DropFn drop, void* object, const void* context) noexcept {
  if (queue_gone) {
    drop(object, context);
    return;
  }
  DropQueue& local = queue;
  if (local.running) {
    try {
      local.pending.push_back(Pending{drop, object, context});
      return;
    } catch (...) {
      // No memory for the list: free here, one level deeper.
      drop(object, context);
      return;
    }
  }
  local.running = true;
  drop(object, context);
  while (!local.pending.empty()) {
    Pending next = local.pending.back();
    local.pending.pop_back();
    next.drop(next.object, next.context);
  }
  local.running = false;
}

}  // namespace selvo::utils
