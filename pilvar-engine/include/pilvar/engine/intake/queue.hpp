#pragma once
// Paths from outside a window (the file manager, a second launch, the
// launch arguments) arrive as separate deliveries a fraction of a second
// apart. The gather queue groups what arrives close together into one
// numbered batch, which the app shell opens as one window and one job.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "selvo/utils/expected.hpp"

namespace pilvar::engine::intake {

using Paths = std::vector<std::filesystem::path>;

struct GatherEvent {
  // A batch was opened; sent once, before any of its paths.
  struct Started {
    std::uint32_t id = 0;
    friend bool operator==(const Started&, const Started&) = default;
  };
  // The batch's first delivery.
  struct First {
    std::uint32_t id = 0;
    Paths paths;
    friend bool operator==(const First&, const First&) = default;
  };
  // A later delivery of the same batch, when a stream that never paused was
  // cut into parts.
  struct More {
    std::uint32_t id = 0;
    Paths paths;
    friend bool operator==(const More&, const More&) = default;
  };
  std::variant<Started, First, More> value;

  friend bool operator==(const GatherEvent&, const GatherEvent&) = default;
};

// A batch is complete after this long without arrivals...
inline constexpr std::chrono::milliseconds kGatherQuiet{400};
// ...and its waiting paths go out at the latest this long after they began
// to wait, even while arrivals continue.
inline constexpr std::chrono::milliseconds kGatherMaxWait{3000};

// The grouping rule, owned by the gather thread. Times are monotonic and
// given by the caller, so the rule runs on a test's clock.
class Gatherer final {
 public:
  using Clock = std::chrono::steady_clock;

  struct Pushed {
    bool opened = false;
    std::uint32_t batch_id = 0;
  };

  Gatherer() = default;

  // Takes an arrival into the open batch, opening one when none is.
  Pushed push(Clock::time_point now, const Paths& paths);
  // The deliveries and closings due at `now`, in order.
  std::vector<GatherEvent> due(Clock::time_point now);
  // When `due` next has something to do; none while no batch is open.
  std::optional<Clock::time_point> deadline() const;
  bool open() const { return open_; }

 private:
  bool open_ = false;
  Paths pending_;
  // Paths taken into the open batch, compared byte for byte.
  std::unordered_set<std::string> seen_;
  std::uint32_t batch_id_ = 0;
  std::uint32_t next_batch_ = 1;
  Clock::time_point first_at_{};
  Clock::time_point last_at_{};
  bool delivered_ = false;
};

namespace queue {

// Shared by the senders, the gather thread and whoever asks whether intake
// is still under way.
struct State {
  // Path lists pushed and not yet taken into a batch.
  std::atomic<std::uint32_t> in_flight{0};
  // A batch is open.
  std::atomic<bool> gathering{false};
};

}  // namespace queue

class GatherQueue final {
 public:
  // Called on the gather thread, one event at a time, in order. Each call
  // is a caught region: a fault in it is logged with its place and thread,
  // and the thread goes on with the next event.
  using Handler = std::function<void(GatherEvent)>;

  // Starts the gather thread "pilvar-intake"; the system's error when it
  // cannot be started.
  static selvo::utils::Expected<std::unique_ptr<GatherQueue>, std::error_code> spawn(Handler handler);

  GatherQueue(const GatherQueue&) = delete;
  GatherQueue& operator=(const GatherQueue&) = delete;
  // Closes the channel and waits for the gather thread; an open batch is
  // dropped undelivered. Called from a handler (its owner let go on the
  // gather thread), it cannot wait for its own thread: the thread delivers
  // nothing more and ends once the handler returns.
  ~GatherQueue();

  // Never blocks; an empty list is dropped.
  void push(Paths paths);
  // True from the moment paths are pushed until their batch is over.
  bool pending() const;
  std::shared_ptr<const queue::State> state() const { return channel_->state; }

 private:
  // What the gather thread reads, held by the thread as well, so that it
  // outlives a queue destroyed by one of its own handlers.
  struct Channel {
    explicit Channel(Handler handler) : handler(std::move(handler)) {}

    Handler handler;
    std::shared_ptr<queue::State> state = std::make_shared<queue::State>();
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Paths> lists;
    bool closed = false;

    bool is_closed();
  };

  explicit GatherQueue(Handler handler);
  static void run(const std::shared_ptr<Channel>& channel);

  std::shared_ptr<Channel> channel_;
  std::thread thread_;
};

}  // namespace pilvar::engine::intake
