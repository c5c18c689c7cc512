#pragma once
// Cooperative cancellation: the render layer raises a flag when the
// revision being evaluated is no longer wanted, and loops and calls look at
// it once per iteration and per call, so that even a runaway document stops
// soon after.
//
// A cancelled evaluation ends with the exception `Cancelled`, not with a
// diagnostic: memoised steps store nothing for a body that throws, so no
// cached result of a later revision can be the cancellation of this one.
// The render layer catches it where it set the flag and drops the revision.

#include <atomic>
#include <exception>

namespace selvo::eval {

// Makes `flag` the cancellation flag of the evaluations that this thread
// runs (and of the stack segments they grow) until the scope ends; scopes
// nest. A null flag is never raised.
class CancelScope final {
 public:
  explicit CancelScope(const std::atomic<bool>* flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// The flag in force on this thread; null when there is none.
const std::atomic<bool>* cancel_flag();

// Thrown out of an evaluation whose flag was raised.
class Cancelled final : public std::exception {
 public:
  const char* what() const noexcept override { return "evaluation was cancelled"; }
};

// Throws `Cancelled` when the flag in force has been raised.
inline void throw_if_cancelled() {
  const std::atomic<bool>* flag = cancel_flag();
  if (flag != nullptr && flag->load(std::memory_order_relaxed)) throw Cancelled();
}

}  // namespace selvo::eval
