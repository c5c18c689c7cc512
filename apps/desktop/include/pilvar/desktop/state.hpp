#pragma once
// The application state: the one record through which every handler,
// command body and thread of the app shell reaches the job manager, the
// settings, the clipboard, the window table, the intake queue, the folder
// scans, the previous run's crash record and the two lifetime flags; and the
// application handle through which they find it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "pilvar/desktop/render_ahead.hpp"
#include "pilvar/desktop/scan_progress.hpp"
#include "pilvar/desktop/shell.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/clipboard.hpp"
#include "pilvar/engine/crash.hpp"
#include "pilvar/engine/intake/queue.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/engine/settings/store.hpp"

namespace pilvar::desktop {

// A value reached only under its own mutex: `lock()` hands out a guard that
// dereferences to the value and unlocks when it goes.
template <class T>
class Locked final {
 public:
  class Guard final {
   public:
    explicit Guard(Locked& owner) : lock_(owner.mutex_), value_(owner.value_) {}
    T& operator*() const { return value_; }
    T* operator->() const { return &value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T& value_;
  };

  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  T value_;
};

// A cell filled once and never replaced; readers see nothing before that.
template <class T>
class SetOnce final {
 public:
  SetOnce() = default;
  SetOnce(const SetOnce&) = delete;
  SetOnce& operator=(const SetOnce&) = delete;

  // False, and `value` dropped, when the cell is filled already.
  bool set(std::unique_ptr<T> value) {
    std::lock_guard lock(mutex_);
    if (owned_) return false;
    owned_ = std::move(value);
    get_.store(owned_.get(), std::memory_order_release);
    return true;
  }
  T* get() const { return get_.load(std::memory_order_acquire); }
  // Empties the cell: for the end of the run, when the value must go
  // before its owner.
  std::unique_ptr<T> take() {
    std::lock_guard lock(mutex_);
    get_.store(nullptr, std::memory_order_release);
    return std::move(owned_);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<T> owned_;
  std::atomic<T*> get_{nullptr};
};

// The previous run's crash record as the page sees it.
struct PendingCrash {
  std::optional<engine::crash::CrashMarker> record;
  // The record has been looked for: the file is read, and removed, once.
  bool loaded = false;
  bool dismissed = false;
};

// Looks for the record in the support folder the first time only; with no
// folder the record stays none for the whole run. The caller holds the lock.
void pending_crash(PendingCrash& crash, const std::optional<std::filesystem::path>& support_dir);

struct AppState final {
  AppState(std::shared_ptr<engine::JobManager> jobs, std::shared_ptr<engine::settings::SettingsStore> settings,
           std::shared_ptr<engine::clipboard::ClipboardSource> clipboard);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  const std::shared_ptr<engine::JobManager> jobs;
  const std::shared_ptr<engine::settings::SettingsStore> settings;
  const std::shared_ptr<engine::clipboard::ClipboardSource> clipboard;
  // The window-table mutex: held for short steps only, never while the
  // window shell, the job manager or an event is called.
  Locked<windows::Windows> windows;
  // Filled by the intake's start during setup.
  SetOnce<engine::intake::GatherQueue> gather;
  // Set during setup, before the state is stored; none in a state made
  // without it (the tests').
  std::shared_ptr<RenderAhead> ahead;
  // Taken first and held for a whole right-click or language change.
  std::mutex right_click_lock;
  std::mutex language_lock;
  // The running folder scans per window.
  intake::Scans scans;
  Locked<PendingCrash> crash;
  // Set by the menu's Quit, cleared whenever a window is built.
  std::atomic<bool> quit_requested{false};
  // The page may show its splash once; cleared when a job window is built.
  std::atomic<bool> splash_pending{true};
  // The start-up's warm-up conversion. Nothing waits for it during the run,
  // but the end of the run does: it uses libraries whose statics the
  // process tears down after that.
  std::mutex warm_up_lock;
  std::condition_variable warm_up_ended;
  bool warming_up = false;
};

// Whether the warm-up conversion has ended (or never started), waiting for
// it at most `patience`.
bool wait_warm_up(AppState& state, std::chrono::milliseconds patience);

// The first call of the run answers true, every later one false.
bool take_splash(AppState& state);

// The application handle: the window shell's services and, once the setup
// step has stored it, the application state. It lives for the whole run.
class App final {
 public:
  explicit App(shell::Services services) : services_(services) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Ends the intake's thread first: its handlers use this handle.
  ~App();

  shell::Services& shell() { return services_; }
  shell::WindowHost& windows() { return services_.windows; }
  shell::MainLoop& loop() { return services_.loop; }
  shell::BlockingPool& pool() { return services_.pool; }

  // None until the setup step has stored the state.
  std::shared_ptr<AppState> state() const;
  // Stores the state; it is never replaced, so a second call is refused.
  bool manage(std::shared_ptr<AppState> state);

 private:
  shell::Services services_;
  SetOnce<std::shared_ptr<AppState>> state_;
};

}  // namespace pilvar::desktop
