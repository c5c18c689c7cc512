// The commands that serve the application as a whole: its facts, closing
// the calling window, the splash, the About screen, the last run's crash
// and the support actions.

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "commands/places.hpp"
#include "pilvar/core/engine_info.hpp"
#include "pilvar/core/kinds.hpp"
#include "pilvar/desktop/commands/bodies.hpp"
#include "pilvar/desktop/commands/licences.hpp"
#include "pilvar/desktop/events.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/menu.hpp"
#include "pilvar/desktop/right_click.hpp"
#include "pilvar/desktop/setup.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/engine/logging.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/clipboard.hpp"
#include "pilvar/engine/diagnostics.hpp"
#include "pilvar/shell/languages.hpp"

namespace pilvar::desktop::commands {
namespace {

constexpr std::string_view kWebsite = "https://pilvar.app";
constexpr std::string_view kLogsTarget = "pilvar_desktop_lib::diagnostics";

// The word the diagnostics show for the right-click item.
std::string right_click_word(const RightClickView& view) {
  // The first match wins: an unsupported item is "none" whatever else is set, and one still
  // waiting for consent is "ask" even if enabled is true. With the Registry mechanism that last
  // case reads "ask (Registry)".
  std::string word = !view.supported ? "none" : view.ask_consent ? "ask" : view.enabled ? "on" : "off";
  if (view.mechanism == Mechanism::Registry) word += " (Registry)";
  if (view.mechanism == Mechanism::Services) word += " (Services)";
  return word;
}

// The folder that diagnostics_open_logs creates and opens. None only when XDG_STATE_HOME can't be
// used and there is no home folder either.
std::optional<std::filesystem::path> logs_dir() {
  // Only an absolute path counts. An unset, empty or relative value falls through to .local/state
  // in the home folder, so the result never depends on the working directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
    return std::filesystem::path(state) / "com.pilvar.app";
  }
  const auto home = places::home();
  if (!home) return std::nullopt;
  return *home / ".local" / "state" / "com.pilvar.app";
}

}  // namespace

Reply<AppInfo> app_info(Call&) {
  AppInfo info;
  info.engine = core::engine_info();
  info.app_version = info.engine.version;
  // The window shell is the program's own, built with it.
  info.shell_version = info.engine.version;
  info.os_name = info.engine.target_os;
  info.os_version = engine::diagnostics::os_version();
  info.can_keep_running = true;
  return info;
}

// Runs up to twice for one closing. With unsaved edits and discard false it changes nothing in the
// job and answers AskDiscard; the page then calls again with discard true, which skips the check.
// A window without a job goes straight to closing.
Reply<CloseOutcome> window_close(Call& call, bool discard) {
  {
    // The page answered: a later request asks it again, not natively.
    auto table = call.state.windows.lock();
    if (windows::Slot* slot = table->find(call.window)) slot->close_asked.reset();
  }
  const auto job = windows::job_of(call.app, call.window);
  if (job && !discard && call.state.jobs->has_unsaved_edits(*job)) {
    // A quit under way waits for the person's answer.
    menu::hold_quit(call.app, call.window);
    return CloseOutcome::AskDiscard;
  }
  {
    // The approval is recorded before close() is called, so it's already in the slot when the
    // window starts to close. The block ends the table's lock first, because the shell is never
    // called under it.
    auto table = call.state.windows.lock();
    if (windows::Slot* slot = table->find(call.window)) slot->close_approved = true;
  }
  // The counterpart of hold_quit above: this window no longer has a question open, so a quit that
  // waited for it can go on.
  menu::resume_quit(call.app, call.window);
  const auto window = call.app.windows().find(call.window);
  // A window that is already gone counts as closed, not as an error.
  if (!window) return CloseOutcome::Closed;
  if (auto closed = window->close(); !closed) {
    return selvo::utils::unexpected(error::AppError::internal(closed.error().text, language::current()));
  }
  return CloseOutcome::Closed;
}

// The label is tested first, so a call from any window but the home one gets false and never
// reaches desktop::take_splash.
bool take_splash(Call& call) { return call.window == windows::kHome && desktop::take_splash(call.state); }

Done about_open_website(Call& call) {
  if (auto opened = call.app.shell().opener.open_uri(kWebsite); !opened) {
    return selvo::utils::unexpected(
        error::AppError::from(error::ShellCode::AboutWebsite, opened.error(), language::current()));
  }
  return {};
}

std::string about_licences(Call&) { return std::string(licences::notices()); }

// True while there is a crash record the person hasn't dismissed. The lock is held from the
// loading to the test, so both see the same record.
bool crash_last(Call& call) {
  auto crash = call.state.crash.lock();
  pending_crash(*crash, support_dir());
  return crash->record.has_value() && !crash->dismissed;
}

// Sets the flag alone and leaves the record in place: crash_last then answers false, while
// diagnostics_copy, which doesn't look at the flag, can still include the crash.
void crash_dismiss(Call& call) { call.state.crash.lock()->dismissed = true; }

Done diagnostics_copy(Call& call) {
  const core::Lang lang = language::current();
  std::string text;
  {
    // Held until the text is made, so it shows the record this call loaded.
    auto crash = call.state.crash.lock();
    pending_crash(*crash, support_dir());
    const core::EngineInfo info = core::engine_info();
    engine::diagnostics::DiagnosticsFacts facts;
    facts.product = info.name;
    facts.version = info.version;
    facts.os_name = info.target_os;
    facts.os_version = engine::diagnostics::os_version();
    facts.arch = info.target_arch;
    facts.locale = pilvar::shell::system_locale();
    // An unknown version leaves the fact unset instead of giving an empty one.
    if (!call.app.shell().web_view_version.empty()) facts.webview = call.app.shell().web_view_version;
    for (const core::KindRecord& record : core::kinds::table()) {
      if (!record.enabled) continue;
      std::string name(core::to_string(record.kind));
      // The cast to unsigned char is needed: std::tolower is undefined for negative values other
      // than EOF, which a plain char can hold.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      facts.kinds.push_back(std::move(name));
    }
    facts.right_click = right_click_word(right_click::status(call.app));
    text = engine::diagnostics::render(facts, crash->record, places::home(), lang);
  }
  // The clipboard is written after the crash lock is released, so a slow write doesn't hold up
  // crash_last or crash_dismiss.
  if (auto written = engine::clipboard::write_text(*call.state.clipboard, text); !written) {
    return selvo::utils::unexpected(
        error::AppError::coded(error::ShellCode::CopyDiagnostics, written.error().log_text(), lang));
  }
  return {};
}

// Every failure goes back to the page under the OpenLogs code. Those that happen once the folder
// is known also go to the log and carry its path.
Done diagnostics_open_logs(Call& call) {
  const core::Lang lang = language::current();
  const auto fail = [&](std::string_view text) -> Done {
    return selvo::utils::unexpected(error::AppError::coded(error::ShellCode::OpenLogs, text, lang));
  };
  const auto dir = logs_dir();
  if (!dir) return fail("no home folder to keep the logs in");
  // Defined only after the check above, since it dereferences dir.
  const auto fail_at = [&](std::string_view why) -> Done {
    engine::logging::warn(kLogsTarget, "couldn't open the logs folder " + dir->string() + ": " + std::string(why));
    return selvo::utils::unexpected(error::AppError::at(error::ShellCode::OpenLogs, *dir, why, lang));
  };
  std::error_code made;
  // The folder may not exist yet, and opening needs one. A folder that is already there is no
  // error, so this can run at each call.
  std::filesystem::create_directories(*dir, made);
  if (made) return fail_at(made.message());
  if (auto opened = call.app.shell().opener.open_path(*dir); !opened) return fail_at(opened.error().text);
  return {};
}

// Succeeds even if the event isn't delivered, because send_to logs a failure and returns nothing.
Done right_click_open_settings(Call& call) {
  // The item is switched on and off in the program's own Settings screen.
  events::send_to(call.app, call.window, events::open_settings());
  return {};
}

}  // namespace pilvar::desktop::commands
