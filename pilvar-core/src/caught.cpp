/*
 * Counts the live CaughtScope objects of each thread and passes caught faults to a single
 * process-wide reporter.
 */
#include "pilvar/core/caught.hpp"

#include <atomic>

namespace pilvar::core {
namespace {
constinit thread_local std::uint32_t caught_regions = 0;
std::atomic<CaughtReporter> caught_reporter{nullptr};
}  // namespace

void set_caught_reporter(CaughtReporter reporter) { caught_reporter.store(reporter); }

void report_caught(const char* file, std::uint32_t line, std::uint32_t column) {
  // The pointer is loaded once into a local, so a set_caught_reporter(nullptr) on another thread
  // cannot fall between the test and the call.
  if (const CaughtReporter reporter = caught_reporter.load()) reporter(file, line, column);
}

void report_caught(const selvo::utils::InternalError& fault) {
  const selvo::utils::FaultPlace& where = fault.where();
  report_caught(where.file, where.line, where.column);
}

std::uint32_t caught_depth() { return caught_regions; }

CaughtScope::CaughtScope() { ++caught_regions; }

CaughtScope::~CaughtScope() {
  if (caught_regions > 0) --caught_regions;
}

}  // namespace pilvar::core
