#include "pilvar/core/caught.hpp"

namespace pilvar::core {
namespace {
constinit thread_local std::uint32_t caught_regions = 0;
}

std::uint32_t caught_depth() { return caught_regions; }

CaughtScope::CaughtScope() { ++caught_regions; }

CaughtScope::~CaughtScope() {
  if (caught_regions > 0) --caught_regions;
}

}  // namespace pilvar::core
