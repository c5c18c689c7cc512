#pragma once
// A per-thread count of the regions that catch internal faults themselves
// (rendering a revision, the render step, the math translation, the shell's
// handling of gathered paths). The crash records consult it: while it is
// above zero, a fault on this thread is one the running code catches.

#include <cstdint>

#include "selvo/utils/fault.hpp"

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

// What a caught region does with a fault it caught: the crash records'
// hook logs where it happened and on which thread. A plain function set
// once at start; none before that.
using CaughtReporter = void (*)(const char* file, std::uint32_t line, std::uint32_t column);
void set_caught_reporter(CaughtReporter reporter);
// Called by a caught region with the place of the fault it caught (a null
// or empty file when the fault gave none).
void report_caught(const char* file, std::uint32_t line, std::uint32_t column);
// The same for an internal fault, with the place it was raised at.
void report_caught(const selvo::utils::InternalError& fault);

}  // namespace pilvar::core
