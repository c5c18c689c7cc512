#pragma once
// Timing scopes: a stage marks the start and end of a named piece of work so
// that a trace of a compilation can be collected. Nothing is recorded unless
// ENABLED is on; while it is off a scope costs one relaxed load.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace selvo::utils {

// Process-wide switch, off at start. Read without a lock.
inline std::atomic<bool> ENABLED{false};  // NOLINT: process-wide switch

struct Timestamp {
  std::int64_t seconds = 0;       // since the Unix epoch
  std::uint32_t nanoseconds = 0;  // within the second
  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

enum class EventKind : std::uint8_t { Start = 0, End = 1 };

struct Event {
  Timestamp timestamp;
  std::string_view name;    // static text
  std::uint64_t span = 0;   // the syntax the work is about; 0 for none
  std::uint64_t thread_id = 0;
  EventKind kind = EventKind::Start;
};

// The recorded events, in the order their appends took the lock. It only grows.
class EventList final {
 public:
  void push(const Event& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::vector<Event> snapshot() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

inline EventList EVENTS;  // NOLINT: process-wide event list

// Records a start event when opened and an end event when it goes out of
// scope. The name must be static text.
class TimingScope final {
 public:
  // None (and nothing recorded) while ENABLED is off.
  static std::optional<TimingScope> create(std::string_view name, std::uint64_t span = 0) {
    if (!ENABLED.load(std::memory_order_relaxed)) return std::nullopt;
    return create_impl(name, span);
  }
  static TimingScope create_impl(std::string_view name, std::uint64_t span = 0);

  TimingScope(const TimingScope&) = delete;
  TimingScope& operator=(const TimingScope&) = delete;
  TimingScope(TimingScope&& other) noexcept
      : name_(other.name_), span_(other.span_), thread_id_(other.thread_id_), open_(other.open_) {
    other.open_ = false;
  }
  TimingScope& operator=(TimingScope&&) = delete;
  ~TimingScope();

  std::string_view name() const { return name_; }
  std::uint64_t span() const { return span_; }
  std::uint64_t thread_id() const { return thread_id_; }

 private:
  TimingScope(std::string_view name, std::uint64_t span, std::uint64_t thread_id)
      : name_(name), span_(span), thread_id_(thread_id) {}

  std::string_view name_;
  std::uint64_t span_;
  std::uint64_t thread_id_;
  bool open_ = true;  // false once moved from, so only one end is recorded
};

}  // namespace selvo::utils
