#include "selvo/eval/stack.hpp"

#include <pthread.h>

#include <cstdint>
#include <string>

#include "selvo/eval/cancel.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::eval::stack {
namespace {

// The lower end of the calling thread's stack. A segment made by
// run_on_new_segment is a thread of its own, so it learns its own bounds
// the same way.
std::optional<std::uintptr_t> learn_limit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::nullopt;
  void* base = nullptr;
  std::size_t size = 0;
  const int status = pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  if (status != 0 || base == nullptr) return std::nullopt;
  return reinterpret_cast<std::uintptr_t>(base);
}

struct SegmentJob {
  const std::function<void()>* work;
  // The caller's cancellation flag, which the segment's thread adopts.
  const std::atomic<bool>* cancel;
  std::exception_ptr error;
};

void* run_segment(void* raw) {
  auto* job = static_cast<SegmentJob*>(raw);
  try {
    CancelScope cancel(job->cancel);
    (*job->work)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

namespace detail {

constinit thread_local std::uintptr_t stack_limit = 0;

std::uintptr_t learn_stack_limit() {
  // An unknown limit is kept as 1, which leaves room for every check.
  stack_limit = learn_limit().value_or(1);
  return stack_limit;
}

}  // namespace detail

std::optional<std::size_t> remaining() {
  std::uintptr_t limit = detail::stack_limit;
  if (limit == 0) limit = detail::learn_stack_limit();
  if (limit == 1) return std::nullopt;
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here > limit ? here - limit : 0;
}

void run_on_new_segment(std::size_t size, const std::function<void()>& work) {
  // The segment is a thread that the caller waits for: the evaluation stays
  // synchronous, and the sanitizers know every stack it runs on.
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) utils::fault("cannot prepare a stack segment");
  pthread_attr_setstacksize(&attr, size);
  SegmentJob job{&work, cancel_flag(), nullptr};
  pthread_t thread;
  const int status = pthread_create(&thread, &attr, &run_segment, &job);
  pthread_attr_destroy(&attr);
  if (status != 0) utils::fault("cannot start a stack segment: error " + std::to_string(status));
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

}  // namespace selvo::eval::stack
