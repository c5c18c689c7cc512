// The commands that read and change what the program remembers: the
// calling window's intake, the options checks, the settings, the interface
// language and the right-click item.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options_check.hpp"
#include "pilvar/desktop/commands/bodies.hpp"
#include "pilvar/desktop/intake.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/right_click.hpp"
#include "pilvar/desktop/scan_progress.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/engine/logging.hpp"
#include "pilvar/shell/languages.hpp"

namespace pilvar::desktop::commands {
namespace {

constexpr std::string_view kSettingsTarget = "pilvar_desktop_lib::settings";

// A settings file that can't be written (a read-only folder, a full disk)
// shows in the window; the log keeps it too.
engine::settings::SettingsResult logged(engine::settings::SettingsResult stored) {
  if (!stored && stored.error().kind() == "io") engine::logging::warn(kSettingsTarget, "couldn't store the settings: " + stored.error().log_text());
  return stored;
}

}  // namespace

Reply<IntakeView> intake_current(Call& call) { return intake::current_view(call.app, call.window); }

void intake_cancel_scan(Call& call) { call.state.scans.cancel(call.window); }

Reply<std::vector<core::OptionIssue>> options_check(Call&, core::ConvertOptions options, core::Unit unit) {
  return core::options_check::check(options, unit);
}

Reply<engine::settings::SettingsView> settings_get(Call& call) {
  const std::optional<std::string> locale = pilvar::shell::system_locale();
  return call.state.settings->view(locale ? std::optional<std::string_view>(*locale) : std::nullopt);
}

Reply<engine::settings::Settings> settings_set(Call& call, engine::settings::Settings settings) {
  return lift(logged(call.state.settings->set(std::move(settings))));
}

Reply<engine::settings::Settings> settings_save_defaults(Call& call, core::ConvertOptions options) {
  return lift(logged(call.state.settings->set_defaults(options)));
}

Done settings_dismiss_notice(Call& call) {
  call.state.settings->dismiss_notice();
  return {};
}

Reply<LanguageView> language_get(Call& call) { return language::view(call.state.settings->get()); }

Reply<LanguageView> language_set(Call& call, engine::settings::UiLanguage setting) {
  return language::apply_language(call.app, setting);
}

Reply<RightClickView> right_click_status(Call& call) { return right_click::status(call.app); }

Reply<RightClickView> right_click_set(Call& call, bool enabled) { return right_click::set(call.app, enabled); }

}  // namespace pilvar::desktop::commands
