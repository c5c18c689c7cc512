/*
 * Turns file paths from launches into jobs shown in windows. Paths enter a gather queue through
 * `start_early`, `submit` or `forwarded`, and the queue's thread hands its events to
 * `gather::handle`. `deliver_to_window` then decides, by the window's slot, whether a selection
 * opens a job, joins the one there or waits. The slots live in the windows table and are touched
 * only under its lock, while scans run outside it. `submit` drops paths until `start` has put a
 * queue in the application state; `start_early` covers the time before that state exists.
 */
#include "pilvar/desktop/intake.hpp"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "pilvar/desktop/events.hpp"
#include "pilvar/desktop/gather.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/scan_progress.hpp"
#include "pilvar/desktop/shapes.hpp"
#include "pilvar/desktop/state.hpp"
#include "ready_state.hpp"
#include "pilvar/desktop/threads.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/intake/launch.hpp"
#include "pilvar/engine/logging.hpp"
#include "pilvar/shell/languages.hpp"

namespace pilvar::desktop::intake {

using selvo::utils::unexpected;

namespace {

constexpr std::string_view kLogTarget = "pilvar_desktop_lib::intake";
// Within the system's 15 characters.
constexpr const char* kPathsFileThread = "pilvar-paths";

// A scan's cancel flag, registered for the window while the engine call
// runs, and the reporter that sends its progress to that window.
class ScanRun final {
 public:
  // Registration happens in the initialiser list, so the scan can be cancelled before the engine
  // call gets the reporter. The sink copies the label but holds `app` by reference, so the
  // application must outlive the scan.
  ScanRun(App& app, AppState& state, std::string_view label)
      : scans_(state.scans), label_(label), flag_(scans_.start(label)) {
    reporter_.cancel = flag_;
    reporter_.sink = [&app, label = label_](const engine::IntakeProgress& progress) {
      events::send_to(app, label,
                      {events::kIntakeScanProgress, core::wire::write(ScanProgressView{label, progress})});
    };
  }
  // A copy would call `finish` a second time for the same registration.
  ScanRun(const ScanRun&) = delete;
  ScanRun& operator=(const ScanRun&) = delete;
  // Runs on every way out of the scope, so a scan that ends in an error is unregistered as well.
  ~ScanRun() { scans_.finish(label_, flag_); }

  engine::ScanReporter& reporter() { return reporter_; }

 private:
  // Members are initialised in this order: `flag_` comes from `scans_.start`, so `scans_` must
  // stay declared above it.
  Scans& scans_;
  std::string label_;
  Scans::Flag flag_;
  engine::ScanReporter reporter_;
};

// Where the handler of a queue started before the setup waits until the
// setup has made the application state.
class Gate final {
 public:
  // The pointer is set under the mutex that `wait` checks it with. Otherwise a waiter could find
  // it null, miss the notification and sleep on.
  void open(App& app) {
    {
      const std::lock_guard lock(mutex_);
      app_ = &app;
    }
    opened_.notify_all();
  }
  // Blocks until `open` has run, then returns at once for each later event. The predicate also
  // covers spurious wakeups and a gate opened before the first wait.
  App& wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return app_ != nullptr; });
    return *app_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  App* app_ = nullptr;
};

// The queue a primary process starts before its setup, with its gate, until
// `start` takes it.
struct Early {
  // Guards the two fields below, which are set together and emptied together.
  std::mutex mutex;
  std::unique_ptr<engine::intake::GatherQueue> queue;
  // Shared with the queue's handler, so the gate outlives the reset in `start` while the queue's
  // thread may still be using it.
  std::shared_ptr<Gate> gate;
};

// Never freed: after a setup that failed before `start`, the queue's thread
// waits at the gate until the process ends, and a queue would wait for it.
Early& early() {
  static Early* const held = new Early;
  return *held;
}

// Takes its options from the same `job_start(locale)` as `open_job`, so the early render matches
// the later job unless the settings change in between. `state.ahead` is dereferenced unchecked:
// callers must test it first.
void start_render_ahead(AppState& state, const std::filesystem::path& path) {
  const std::optional<std::string> locale = pilvar::shell::system_locale();
  state.ahead->start(path, state.settings->get().job_start(locale).options, state.jobs->lang());
}

}  // namespace

// Accepts paths while there is no `App` yet. The first call spawns a queue whose handler stops at
// the gate; later calls only push. If the spawn fails, nothing is stored and the error is
// returned, so the paths are not kept but a later call can try again.
selvo::utils::Expected<void, std::error_code> start_early(Paths paths) {
  Early& held = early();
  const std::lock_guard lock(held.mutex);
  // One queue waits at most: later paths join it.
  if (!held.queue) {
    auto gate = std::make_shared<Gate>();
    auto queue = engine::intake::GatherQueue::spawn(
        [gate](engine::intake::GatherEvent event) { gather::handle(gate->wait(), std::move(event)); });
    if (!queue) return unexpected(queue.error());
    held.queue = std::move(*queue);
    held.gate = std::move(gate);
  }
  held.queue->push(std::move(paths));
  return {};
}

// Puts a running queue into the application state: the early one if `start_early` made it,
// otherwise a new one. The state is fetched before the gate opens, because from then on the
// waiting handler may run against it.
selvo::utils::Expected<void, std::error_code> start(App& app) {
  const std::shared_ptr<AppState> state = ready_state(app, "the intake was used");
  std::unique_ptr<engine::intake::GatherQueue> waiting;
  {
    Early& held = early();
    const std::lock_guard lock(held.mutex);
    if (held.queue) {
      waiting = std::move(held.queue);
      held.gate->open(app);
      held.gate.reset();
    }
  }
  if (waiting) {
    // The early queue already holds its paths and goes on with them, so no second queue is spawned
    // and nothing is pushed again.
    state->gather.set(std::move(waiting));
    return {};
  }
  // The queue catches a fault of one selection's handling itself.
  auto queue = engine::intake::GatherQueue::spawn(
      [&app](engine::intake::GatherEvent event) { gather::handle(app, std::move(event)); });
  if (!queue) return unexpected(queue.error());
  state->gather.set(std::move(*queue));
  return {};
}

// Without a state or a queue, the paths are logged as early and dropped. Otherwise they join the
// queue, and a lone file may get a head start on its render.
void submit(App& app, Paths paths) {
  const std::shared_ptr<AppState> state = app.state();
  engine::intake::GatherQueue* queue = state ? state->gather.get() : nullptr;
  if (queue == nullptr) {
    engine::logging::error(kLogTarget, "intake: paths arrived before the queue started");
    return;
  }
  // A job of one file shows that file first: its render can start now,
  // while the selection settles. The settle's clock starts first.
  std::optional<std::filesystem::path> ahead;
  // Both the test and the copy must come before the push: afterwards `paths` is moved from and the
  // queue has these paths to settle. One path on an idle queue is rendered ahead; two paths, or
  // one that follows others still pending, are not, since the selection may then hold several
  // files.
  if (state->ahead && paths.size() == 1 && !queue->pending()) ahead = paths.front();
  queue->push(std::move(paths));
  if (ahead) start_render_ahead(*state, *ahead);
}

void render_ahead(App& app, const std::filesystem::path& path) {
  const std::shared_ptr<AppState> state = ready_state(app, "the intake was used");
  if (state->ahead) start_render_ahead(*state, path);
}

// Follows a selection through its stages: gathering in the queue, a window being built, a slot
// whose job is opening. One of them is enough for true; before the application state exists the
// answer is false.
bool is_pending(App& app) {
  const std::shared_ptr<AppState> state = app.state();
  if (!state) return false;
  if (const auto* queue = state->gather.get(); queue != nullptr && queue->pending()) return true;
  const auto table = state->windows.lock();
  if (table->building != 0) return true;
  for (const auto& [label, slot] : table->slots)
    if (slot.opening) return true;
  return false;
}

// An unknown label gives a view with no job, no error and `opening` false, not a failure.
IntakeView current_view(App& app, std::string_view label) {
  const std::shared_ptr<AppState> state = ready_state(app, "the intake was used");
  IntakeView view{std::string(label), std::nullopt, std::nullopt, false};
  std::optional<engine::JobId> job;
  {
    // The slot's fields are copied in this block so that the table is unlocked again before the
    // jobs are asked.
    auto table = state->windows.lock();
    if (const windows::Slot* slot = table->find(label)) {
      job = slot->job;
      if (slot->error) view.error = *slot->error;
      view.opening = slot->opening;
    }
  }
  // The job may have gone since the table was unlocked; the view then simply carries none.
  if (job)
    if (auto info = state->jobs->info(*job)) view.job = std::move(*info);
  return view;
}

// Reads the view at the moment of sending, so the slot must be up to date before the call.
// `deliver_to_window` therefore calls it after `add_to_job`.
void emit_job_created(App& app, std::string_view label) {
  events::send_to_all(app, {events::kIntakeJobCreated, core::wire::write(current_view(app, label))}, kLogTarget);
}

namespace {

// The window shows each input it set aside as a Skipped row; the log keeps
// them too. Only the rows of `paths` are told, not those a job held before.
void log_skipped(const engine::JobInfo& info, const Paths& paths) {
  for (const engine::FileView& file : info.files) {
    if (file.status != engine::FileStatus::Skipped || !file.reason) continue;
    // Rows are compared by file name alone, so only the last component of each path counts.
    const bool added = std::any_of(paths.begin(), paths.end(), [&](const std::filesystem::path& path) {
      return path.filename().native() == file.name;
    });
    if (!added) continue;
    engine::logging::warn(kLogTarget, "skipped " + file.name + ": " + file.reason->code +
                                          (file.reason->detail ? " (" + *file.reason->detail + ")" : ""));
  }
}

}  // namespace

// Scans the paths into a new job and hands the outcome to the window. The settings are read once,
// so the options and the extension rule come from the same snapshot.
selvo::utils::Expected<engine::JobInfo, error::AppError> open_job(App& app, std::string_view label,
                                                                 const Paths& paths) {
  const std::shared_ptr<AppState> state = ready_state(app, "the intake was used");
  const std::optional<std::string> locale = pilvar::shell::system_locale();
  const engine::settings::JobStart start = state->settings->get().job_start(locale);
  // The lambda bounds the life of `ScanRun`: the scan is unregistered before `attach_job` runs.
  // Errors leave it as a value too, so `attach_job` gets failures as well as jobs.
  windows::Opened opened = [&]() -> windows::Opened {
    ScanRun scan(app, *state, label);
    auto result = state->jobs->open_intake(paths, start.options, start.keep_original_extension, scan.reporter());
    if (!result) return unexpected(engine_app_error(result.error()));
    log_skipped(*result, paths);
    return std::move(*result);
  }();
  return windows::attach_job(app, label, std::move(opened));
}

// Reports through the slot rather than a return value; `current_view` picks the error up from
// there. The table stays unlocked during the scan, so other windows can be routed meanwhile.
void add_to_job(App& app, std::string_view label, engine::JobId job, const Paths& paths) {
  const std::shared_ptr<AppState> state = ready_state(app, "the intake was used");
  std::shared_ptr<const error::AppError> failure;
  {
    ScanRun scan(app, *state, label);
    auto result = state->jobs->add_intake(job, paths, scan.reporter());
    if (!result) failure = std::make_shared<const error::AppError>(engine_app_error(result.error()));
    else log_skipped(*result, paths);
  }
  auto table = state->windows.lock();
  // On success `failure` is null, which clears the error of an earlier attempt. If the window's
  // slot has gone during the scan, the outcome is dropped.
  if (windows::Slot* slot = table->find(label)) slot->error = std::move(failure);
}

// Tests and marks the slot under one lock, so two selections cannot both open a job in the same
// window. For a window with an empty slot the first call sets `opening` and gets Open; a second
// call meanwhile gets Queued, and its paths move to `slot->queued`. `paths` is emptied only in
// that case. A label without a slot also gets Open, with nothing marked.
Route route(App& app, std::string_view label, Paths& paths) {
  const std::shared_ptr<AppState> state = ready_state(app, "the intake was used");
  auto table = state->windows.lock();
  windows::Slot* slot = table->find(label);
  if (slot == nullptr) return {Route::Kind::Open};
  if (slot->opening) {
    slot->queued.insert(slot->queued.end(), paths.begin(), paths.end());
    paths.clear();
    return {Route::Kind::Queued};
  }
  if (slot->job) return {Route::Kind::AddToJob, *slot->job};
  slot->opening = true;
  return {Route::Kind::Open};
}

void deliver_to_window(App& app, std::string_view label, Paths paths) {
  const Route routed = route(app, label, paths);
  switch (routed.kind) {
    // `route` has already put the paths in the slot, so there is nothing left to deliver.
    case Route::Kind::Queued:
      return;
    case Route::Kind::AddToJob:
      add_to_job(app, label, routed.job, paths);
      emit_job_created(app, label);
      return;
    case Route::Kind::Open:
      gather::open_selection(app, label, std::move(paths));
      return;
  }
}

// Handles the arguments of another launch. Direct paths are submitted from the calling thread, a
// launch that names a paths file goes to a thread of its own, and one that yields no paths only
// reveals the program.
void forwarded(App& app, std::vector<std::string> args, std::filesystem::path cwd) {
  const std::vector<engine::intake::LaunchArg> parsed = engine::intake::launch::parse_args(args, cwd);
  const bool names_paths_file = std::any_of(parsed.begin(), parsed.end(), [](const auto& arg) {
    return arg.kind == engine::intake::LaunchArg::Kind::PathsFile;
  });
  if (names_paths_file) {
    // Reading the file must not hold up the main thread.
    auto reader = threads::spawn(kPathsFileThread, [&app, args = std::move(args), cwd = std::move(cwd)] {
      submit(app, engine::intake::launch::collect_paths(args, cwd));
    });
    // If the thread can't start, the launch's paths are not submitted; the log entry is the only
    // trace.
    if (!reader) engine::logging::error(kLogTarget, "intake: " + reader.error().message());
    return;
  }
  Paths paths = engine::intake::launch::collect_paths(args, cwd);
  if (!paths.empty()) {
    submit(app, std::move(paths));
    return;
  }
  // A launch without files brings the program forward.
  (void)app.loop().run_on_main([&app] { windows::reveal(app); });
}

}  // namespace pilvar::desktop::intake
