/*
 * Installs and removes the desktop entry that offers this program on a right click, and keeps the
 * person's answer in the settings. set changes the entry first and then stores the answer, while
 * record_on_start installs the entry again if the stored answer is Enabled. Both hold the same
 * lock for the whole change, so the entry and the setting aren't changed by two calls at once. All
 * of them need the application state and throw if the setup step hasn't run.
 */
#include "pilvar/desktop/right_click.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/kinds.hpp"
#include "pilvar/desktop/app_context.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/state.hpp"
#include "ready_state.hpp"
#include "pilvar/engine/logging.hpp"
#include "pilvar/shell/desktop_entry.hpp"

namespace pilvar::desktop::right_click {

namespace entry = pilvar::shell::desktop_entry;
using engine::settings::RightClick;
using selvo::utils::unexpected;

namespace {

constexpr std::string_view kLogTarget = "pilvar_desktop_lib::right_click";

// The entry for this program: it runs the executable that is running now.
entry::Entry this_entry() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without a readable link the entry gets the bare program name in place of a full path.
  if (error) executable = "pilvar";
  return {std::move(executable), core::i18n::t(core::Lang::En, "shell.save_as_pdf"),
          core::i18n::t(core::Lang::Es, "shell.save_as_pdf"), core::i18n::t(core::Lang::En, "app.tagline"),
          entry::mime_types_of(core::kinds::enabled_extensions()), std::string(icon_svg())};
}

// The system's message is used twice: as the variable that fills the translated text and as the
// error's own detail.
error::AppError shell_error(std::string_view code, const std::error_code& error) {
  const std::string detail = error.message();
  const core::i18n::Var vars[] = {{"detail", detail}};
  return error::AppError::coded("io", code, vars, detail, language::current());
}

}  // namespace

RightClickView status(App& app) {
  const engine::settings::Settings settings = ready_state(app, "the right-click entry was used")->settings->get();
  RightClickView view;
  view.supported = true;
  view.mechanism = Mechanism::Registry;
  // Nothing is installed without the user's answer, so Home asks until
  // they have given one.
  view.ask_consent = settings.right_click == RightClick::NotAsked;
  // Asked of the installed entry and not of the stored answer, so the two can differ, for instance
  // when the entry's files were removed by hand after the person agreed.
  view.enabled = entry::installed(entry::Places::of_user());
  for (const std::string_view extension : core::kinds::enabled_extensions())
    view.extensions.push_back("." + std::string(extension));
  return view;
}

selvo::utils::Expected<RightClickView, error::AppError> set(App& app, bool enabled) {
  const std::shared_ptr<AppState> state = ready_state(app, "the right-click entry was used");
  const std::lock_guard changing(state->right_click_lock);
  const entry::Places places = entry::Places::of_user();
  if (enabled) {
    // A failure returns before the setting is touched, so an answer is stored only after the entry
    // was really installed or removed.
    if (auto installed = entry::install(places, this_entry()); !installed)
      return unexpected(shell_error("shell.register", installed.error()));
  } else if (auto removed = entry::remove(places); !removed) {
    return unexpected(shell_error("shell.unregister", removed.error()));
  }
  if (auto stored = state->settings->set_right_click(enabled ? RightClick::Enabled : RightClick::Disabled); !stored)
    return unexpected(engine_app_error(stored.error()));
  // status doesn't take the lock, so it can be called while this function still holds it.
  return status(app);
}

void record_on_start(App& app) {
  const std::shared_ptr<AppState> state = ready_state(app, "the right-click entry was used");
  const std::lock_guard changing(state->right_click_lock);
  // Read under the lock, so that a set that is turning the entry off can't finish between this
  // check and the install. NotAsked and Disabled both install nothing.
  if (state->settings->get().right_click != RightClick::Enabled) return;
  // Written again at every start, so that the entry runs this executable
  // even after the program moved, and comes back if its files were removed.
  if (auto installed = entry::install(entry::Places::of_user(), this_entry()); !installed)
    engine::logging::warn(kLogTarget, "couldn't install the right-click entry: " + installed.error().message());
}

}  // namespace pilvar::desktop::right_click
