#include "pilvar/desktop/state.hpp"

#include <utility>

namespace pilvar::desktop {

void pending_crash(PendingCrash& crash, const std::optional<std::filesystem::path>& support_dir) {
  if (crash.loaded) return;
  crash.loaded = true;
  if (support_dir) crash.record = engine::crash::take_pending(*support_dir);
}

AppState::AppState(std::shared_ptr<engine::JobManager> jobs,
                   std::shared_ptr<engine::settings::SettingsStore> settings,
                   std::shared_ptr<engine::clipboard::ClipboardSource> clipboard)
    : jobs(std::move(jobs)), settings(std::move(settings)), clipboard(std::move(clipboard)) {}

bool take_splash(AppState& state) { return state.splash_pending.exchange(false); }

bool wait_warm_up(AppState& state, std::chrono::milliseconds patience) {
  std::unique_lock lock(state.warm_up_lock);
  return state.warm_up_ended.wait_for(lock, patience, [&] { return !state.warming_up; });
}

std::shared_ptr<AppState> App::state() const {
  const auto* held = state_.get();
  return held ? *held : nullptr;
}

App::~App() {
  // The queue waits for a handler under way, which still finds the handle
  // and the state alive; the state then goes on this thread, not on the
  // intake's.
  if (const std::shared_ptr<AppState> state = this->state()) state->gather.take();
}

bool App::manage(std::shared_ptr<AppState> state) {
  return state_.set(std::make_unique<std::shared_ptr<AppState>>(std::move(state)));
}

}  // namespace pilvar::desktop
