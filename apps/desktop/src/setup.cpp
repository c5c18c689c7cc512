#include "pilvar/desktop/setup.hpp"

#include <system_error>
#include <utility>

#include "pilvar/desktop/events.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/threads.hpp"
#include "pilvar/desktop/window_events.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/crash.hpp"
#include "pilvar/engine/intake/launch.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/engine/settings/seed.hpp"
#include "pilvar/engine/settings/store.hpp"
#include "pilvar/render/dispatch.hpp"

namespace pilvar::desktop {

namespace {

constexpr const char* kWarmUpThread = "pilvar-warm-up";

shell::Error failure(std::string what, const std::error_code& error) { return {what + ": " + error.message()}; }

}  // namespace

std::optional<std::filesystem::path> support_dir() {
  auto dir = engine::settings::config_dir();
  if (dir.empty() || !dir.is_absolute()) return std::nullopt;
  return dir;
}

shell::Status setup(App& app, const Launch& launch, std::shared_ptr<engine::clipboard::ClipboardSource> clipboard) {
  // The events' names are constants of the event module: nothing to mount.
  auto dir = support_dir();
  if (!dir) return selvo::utils::unexpected(shell::Error{"the support folder can't be found: no home folder"});
  std::error_code ignored;
  std::filesystem::create_directories(*dir, ignored);
  engine::crash::set_dir(*dir);

  auto settings = engine::settings::SettingsStore::load(*dir);
  (void)engine::settings::seed::apply_install_seed(*settings, *dir);

  // TODO(s105): `language::set_current(language::resolve(ui_language))`
  // once the language module has its body; the program runs in English
  // until then.
  const core::Lang lang = core::Lang::En;

  auto jobs = engine::JobManager::create(std::make_shared<events::AppEventSink>(app),
                                         engine::ManagerConfig::standard(lang));
  if (!jobs) return selvo::utils::unexpected(failure("a render worker can't start", jobs.error()));
  auto manager = std::make_shared<engine::JobManager>(std::move(*jobs));

  // TODO(s105): build the menu for the language (`menu::build`) and install
  // it; on failure the job manager is let go and the setup fails.

  auto state = std::make_shared<AppState>(std::move(manager), std::move(settings), std::move(clipboard));
  app.manage(state);

  if (auto warm = threads::spawn(kWarmUpThread, [settings = engine::ManagerConfig::standard(core::Lang::En).settings] { render::convert::warm_up(settings); }); !warm)
    return selvo::utils::unexpected(failure("the warm-up thread can't start", warm.error()));

  // TODO(s105): start the intake (`intake::start`); a failure fails the
  // setup.

  auto paths = engine::intake::launch::collect_paths(launch.args, launch.cwd);
  // TODO(s105): append the system's held paths (`opened::take_held`).
  if (!paths.empty()) {
    // TODO(s105): hand them to the intake (`intake::submit`), which opens
    // their windows.
  } else {
    // TODO(s105): a launch that opened documents waits for them
    // (`opened::is_document_launch`, then `window_events::start_hold_home`,
    // or the home window at once when its thread can't start).
    if (auto home = windows::open_home(app); !home) return home;
  }
  // TODO(s105): record the right-click choice on first use
  // (`right_click::record_on_start`).
  return {};
}

}  // namespace pilvar::desktop
