#pragma once
// A per-thread count of the regions that catch internal faults themselves
// (rendering a revision, the render step, the math translation, the shell's
// handling of gathered paths). The crash records consult it: while it is
// above zero, a fault on this thread is one the running code catches.

#include <cstdint>

namespace pilvar::core {

// The calling thread's count.
std::uint32_t caught_depth();

// Raises the calling thread's count for its lifetime; lowers it again on
// destruction, also when left by unwinding, never below zero.
class CaughtScope final {
 public:
  CaughtScope();
  ~CaughtScope();
  CaughtScope(const CaughtScope&) = delete;
  CaughtScope& operator=(const CaughtScope&) = delete;
};

}  // namespace pilvar::core
