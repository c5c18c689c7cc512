/*
 * Records a named scope as a Start event on creation and an End event on destruction, both pushed
 * to the shared EVENTS.
 */
#include "selvo/utils/timing.hpp"

#include <chrono>

namespace selvo::utils {

namespace {

std::atomic<std::uint64_t> next_thread_id{1};

// Assigned on a thread's first event and kept for the thread's life.
std::uint64_t current_thread_id() {
  thread_local std::uint64_t id = next_thread_id.fetch_add(1, std::memory_order_relaxed);
  return id;
}

Timestamp now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // Rounding down keeps the nanoseconds non-negative even before the epoch: -0.25 s becomes -1 s
  // plus 750000000 ns.
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return {seconds.count(), static_cast<std::uint32_t>(nanoseconds.count())};
}

}  // namespace

TimingScope TimingScope::create_impl(std::string_view name, std::uint64_t span) {
  std::uint64_t thread_id = current_thread_id();
  EVENTS.push(Event{now(), name, span, thread_id, EventKind::Start});
  return TimingScope(name, span, thread_id);
}

TimingScope::~TimingScope() {
  // Reuses the stored thread id, so End matches Start even when another thread destroys the scope.
  if (open_) EVENTS.push(Event{now(), name_, span_, thread_id_, EventKind::End});
}

}  // namespace selvo::utils
