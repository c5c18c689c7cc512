#pragma once
// A per-thread count of calls that catch abnormal failures themselves.
// A crash hook consults it: while it is above zero, a failure on this
// thread is one the running code catches, not a crash.

#include <cstdint>

namespace pilvar::emit::math {

// The calling thread's counter.
std::uint32_t caught_failure_depth();

// Raises the calling thread's counter for its lifetime; lowers it again on
// destruction, never below zero.
class CaughtFailureScope final {
 public:
  CaughtFailureScope();
  ~CaughtFailureScope();
  CaughtFailureScope(const CaughtFailureScope&) = delete;
  CaughtFailureScope& operator=(const CaughtFailureScope&) = delete;
};

}  // namespace pilvar::emit::math
