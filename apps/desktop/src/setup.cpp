#include "pilvar/desktop/setup.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "pilvar/desktop/events.hpp"
#include "pilvar/desktop/intake.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/menu.hpp"
#include "pilvar/desktop/opened.hpp"
#include "pilvar/desktop/render_ahead.hpp"
#include "pilvar/desktop/right_click.hpp"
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

// Renders a tiny document on a thread of its own, so that the first job
// finds the templates, fonts and rasteriser loaded.
shell::Status warm_up(const std::shared_ptr<AppState>& state) {
  {
    const std::lock_guard lock(state->warm_up_lock);
    state->warming_up = true;
  }
  const auto body = [state, settings = engine::ManagerConfig::standard(core::Lang::En).settings] {
    render::convert::warm_up(settings);
    {
      const std::lock_guard lock(state->warm_up_lock);
      state->warming_up = false;
    }
    state->warm_up_ended.notify_all();
  };
  if (auto warm = threads::spawn(kWarmUpThread, body); !warm) {
    const std::lock_guard lock(state->warm_up_lock);
    state->warming_up = false;
    return selvo::utils::unexpected(failure("the warm-up thread can't start", warm.error()));
  }
  return {};
}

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

  const core::Lang lang = language::resolve(settings->get().ui_language);
  language::set_current(lang);

  engine::ManagerConfig config = engine::ManagerConfig::standard(lang);
  auto ahead = std::make_shared<RenderAhead>(config.settings);
  config.ahead = [ahead](const render::worker::RevisionRequest& request) { return ahead->take(request); };
  auto jobs = engine::JobManager::create(std::make_shared<events::AppEventSink>(app), config);
  if (!jobs) return selvo::utils::unexpected(failure("a render worker can't start", jobs.error()));
  auto manager = std::make_shared<engine::JobManager>(std::move(*jobs));

  // A menu that can't be installed lets the job manager go with the setup.
  if (auto installed = app.shell().menu.install(menu::build(lang)); !installed) return installed;

  auto state = std::make_shared<AppState>(std::move(manager), std::move(settings), std::move(clipboard));
  state->ahead = std::move(ahead);
  app.manage(state);

  if (auto started = intake::start(app); !started)
    return selvo::utils::unexpected(failure("the intake thread can't start", started.error()));

  // Paths sent early are with the gather thread: only those held since
  // the start still go to it.
  auto paths = launch.sent ? Paths{} : engine::intake::launch::collect_paths(launch.args, launch.cwd);
  const std::size_t sent = launch.sent ? launch.sent->size() : 0;
  for (auto& held : opened::take_held()) paths.push_back(std::move(held));
  // A launched file is rendered ahead while its selection settles, which
  // warms what the warm-up would: the two would only share the processors.
  std::error_code unread;
  const std::filesystem::path* only = nullptr;
  if (sent + paths.size() == 1) only = sent == 1 ? &launch.sent->front() : &paths.front();
  const bool renders_ahead = only != nullptr && std::filesystem::is_regular_file(*only, unread);
  if (!renders_ahead) {
    if (auto warm = warm_up(state); !warm) return warm;
  }

  if (!paths.empty()) {
    // With nothing sent early, the queue starts the render ahead itself.
    intake::submit(app, std::move(paths));
  } else if (sent != 0) {
    if (renders_ahead) intake::render_ahead(app, *only);
  } else if (!opened::is_document_launch() || !window_events::start_hold_home(app)) {
    if (auto home = windows::open_home(app); !home) return home;
  }
  right_click::record_on_start(app);
  return {};
}

}  // namespace pilvar::desktop
