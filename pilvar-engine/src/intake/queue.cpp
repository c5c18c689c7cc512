/*
 * Gathers lists of paths that arrive close together into numbered batches and hands them to a
 * handler on a worker thread. Gatherer holds the timing rules and is given the time by its caller:
 * push() opens or extends a batch, due() emits and closes, deadline() says when to look again.
 * GatherQueue adds the thread: push() puts lists into a shared Channel and run() feeds them to its
 * Gatherer one by one. A batch is announced with Started, then First, then More for later paths.
 * Closing the queue drops whatever hasn't been delivered.
 */
#include "pilvar/engine/intake/queue.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "pilvar/core/caught.hpp"
#include "pilvar/engine/logging.hpp"
#include "selvo/utils/fault.hpp"

namespace pilvar::engine::intake {

using selvo::utils::Expected;
using selvo::utils::unexpected;

namespace {

constexpr std::string_view kQueueLogTarget = "pilvar_engine::intake::queue";
constexpr std::string_view kPanicked = "intake: handing out a selection panicked";

// One selection's failure must not end the gathering of the others.
void deliver(const GatherQueue::Handler& handler, GatherEvent event) {
  const core::CaughtScope caught;
  try {
    handler(std::move(event));
  } catch (const selvo::utils::InternalError& fault) {
    core::report_caught(fault);
    logging::error(kQueueLogTarget, std::string(kPanicked) + ": " + fault.what());
  } catch (const std::exception& fault) {
    logging::error(kQueueLogTarget, std::string(kPanicked) + ": " + fault.what());
  } catch (...) {
    logging::error(kQueueLogTarget, std::string(kPanicked));
  }
}

}  // namespace

// Call due() with the same time first, as run() does; otherwise a batch whose quiet time has
// already passed would be extended instead of closed.
Gatherer::Pushed Gatherer::push(Clock::time_point now, const Paths& paths) {
  if (paths.empty()) return {};
  Pushed pushed;
  if (!open_) {
    open_ = true;
    batch_id_ = next_batch_;
    // 0 is never a batch's number.
    next_batch_ = next_batch_ == std::numeric_limits<std::uint32_t>::max() ? 1 : next_batch_ + 1;
    pending_.clear();
    seen_.clear();
    delivered_ = false;
    first_at_ = now;
    pushed.opened = true;
  } else if (pending_.empty()) {
    // The batch is open but everything in it has been delivered, so the longest wait is counted
    // afresh from this list.
    first_at_ = now;
  }
  last_at_ = now;
  for (const std::filesystem::path& path : paths) {
    // `seen_` outlasts each delivery and is cleared when the batch closes, so a path already sent
    // in First isn't repeated in More. Paths are compared by their exact text.
    if (seen_.insert(path.native()).second) pending_.push_back(path);
  }
  pushed.batch_id = batch_id_;
  return pushed;
}

// Quiet time ends a batch; the longest wait only delivers what has gathered. If they were 1 s and
// 3 s, pushes at 0, 0.8, 1.6 and 2.4 s would give First at 3 s with the batch still open, and at
// 3.4 s it would close without another event.
std::vector<GatherEvent> Gatherer::due(Clock::time_point now) {
  std::vector<GatherEvent> events;
  while (open_) {
    const bool quiet = now >= last_at_ + kGatherQuiet;
    if (!pending_.empty() && (quiet || now >= first_at_ + kGatherMaxWait)) {
      Paths paths = std::exchange(pending_, {});
      if (delivered_) {
        events.push_back({GatherEvent::More{batch_id_, std::move(paths)}});
      } else {
        events.push_back({GatherEvent::First{batch_id_, std::move(paths)}});
      }
      delivered_ = true;
      if (quiet) {
        open_ = false;
        seen_.clear();
      }
      continue;
    }
    if (pending_.empty() && quiet) {
      open_ = false;
      seen_.clear();
      continue;
    }
    break;
  }
  return events;
}

std::optional<Gatherer::Clock::time_point> Gatherer::deadline() const {
  if (!open_) return std::nullopt;
  const Clock::time_point quiet = last_at_ + kGatherQuiet;
  return pending_.empty() ? quiet : std::min(quiet, first_at_ + kGatherMaxWait);
}

GatherQueue::GatherQueue(Handler handler) : channel_(std::make_shared<Channel>(std::move(handler))) {}

Expected<std::unique_ptr<GatherQueue>, std::error_code> GatherQueue::spawn(Handler handler) {
  std::unique_ptr<GatherQueue> queue(new GatherQueue(std::move(handler)));
  try {
    // The thread holds the channel and not the queue, so it can outlive the queue object after a
    // detach.
    queue->thread_ = std::thread([channel = queue->channel_] { run(channel); });
  } catch (const std::system_error& error) {
    return unexpected(error.code());
  }
  pthread_setname_np(queue->thread_.native_handle(), "pilvar-intake");
  return queue;
}

// `closed` is set under the mutex so that the worker can't miss it between testing its condition
// and going to sleep. When a handler destroys the queue, this runs on the worker itself, which
// cannot join itself and is detached instead.
GatherQueue::~GatherQueue() {
  {
    const std::lock_guard lock(channel_->mutex);
    channel_->closed = true;
  }
  channel_->arrived.notify_all();
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void GatherQueue::push(Paths paths) {
  if (paths.empty()) return;
  queue::State& state = *channel_->state;
  // Counted before the list becomes visible; otherwise the worker could take it and subtract
  // first, and pending() could read false with paths under way. If the queue is closed, the paths
  // are dropped and the count is taken back below.
  state.in_flight.fetch_add(1, std::memory_order_acq_rel);
  {
    const std::lock_guard lock(channel_->mutex);
    if (!channel_->closed) {
      channel_->lists.push_back(std::move(paths));
      channel_->arrived.notify_one();
      return;
    }
  }
  state.in_flight.fetch_sub(1, std::memory_order_acq_rel);
}

bool GatherQueue::pending() const {
  const queue::State& state = *channel_->state;
  // The order of the reads matters: the worker sets `gathering` before it lowers `in_flight`, so
  // whoever sees the lowered count also sees the flag.
  return state.in_flight.load(std::memory_order_acquire) > 0 || state.gathering.load(std::memory_order_acquire);
}

bool GatherQueue::Channel::is_closed() {
  const std::lock_guard lock(mutex);
  return closed;
}

void GatherQueue::run(const std::shared_ptr<Channel>& channel) {
  Channel& ch = *channel;
  Gatherer gatherer;
  for (;;) {
    std::optional<Paths> received;
    {
      std::unique_lock lock(ch.mutex);
      // No deadline means no open batch, so the worker sleeps until a list or the close arrives.
      const std::optional<Gatherer::Clock::time_point> deadline = gatherer.deadline();
      const auto ready = [&] { return ch.closed || !ch.lists.empty(); };
      if (deadline) {
        ch.arrived.wait_until(lock, *deadline, ready);
      } else {
        ch.arrived.wait(lock, ready);
      }
      if (ch.closed) return;
      if (!ch.lists.empty()) {
        received = std::move(ch.lists.front());
        ch.lists.pop_front();
      }
    }
    // The lock is released by now, so a handler may call push() without a deadlock. Due events go
    // out before the received list is added, so a list that arrives after the quiet time starts a
    // new batch.
    const Gatherer::Clock::time_point now = Gatherer::Clock::now();
    for (GatherEvent& event : gatherer.due(now)) {
      // A handler may have closed the queue (by destroying it): nothing
      // more is delivered then.
      if (ch.is_closed()) return;
      deliver(ch.handler, std::move(event));
    }
    if (received) {
      const Gatherer::Pushed pushed = gatherer.push(now, *received);
      if (pushed.opened && !ch.is_closed()) deliver(ch.handler, {GatherEvent::Started{pushed.batch_id}});
      // `gathering` before `in_flight`, so that `pending` never reads false
      // while these paths wait in the batch.
      ch.state->gathering.store(gatherer.open(), std::memory_order_release);
      ch.state->in_flight.fetch_sub(1, std::memory_order_acq_rel);
    } else {
      // Reached when only the deadline woke the worker. The flag is updated after the handler has
      // run, so pending() stays true during the delivery that ends a batch.
      ch.state->gathering.store(gatherer.open(), std::memory_order_release);
    }
  }
}

}  // namespace pilvar::engine::intake
