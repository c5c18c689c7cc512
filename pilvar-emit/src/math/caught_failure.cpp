/*
 * Counts the CaughtFailureScope objects alive on the current thread, so nested scopes add up and
 * threads stay apart.
 */
#include "pilvar/emit/math/caught_failure.hpp"

namespace pilvar::emit::math {
namespace {
thread_local std::uint32_t depth = 0;
}

std::uint32_t caught_failure_depth() { return depth; }

CaughtFailureScope::CaughtFailureScope() { ++depth; }

CaughtFailureScope::~CaughtFailureScope() {
  if (depth > 0) --depth;
}

}  // namespace pilvar::emit::math
