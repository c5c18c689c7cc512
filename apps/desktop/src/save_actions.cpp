/*
 * Carries out what follows a saved PDF: it decides whether the window closes, finds and opens the
 * saved file, gathers the result for the page and asks for a folder. after_save goes through
 * open_pdf, which goes through saved_path, so a missing file or an engine error travels up that
 * chain as a command error. Everything here but with_parent reads the application state through
 * ready_state and throws before the setup step.
 */
#include "pilvar/desktop/save_actions.hpp"

#include <memory>
#include <system_error>
#include <utility>

#include "pilvar/core/i18n.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/state.hpp"
#include "ready_state.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::desktop {

using selvo::utils::unexpected;

namespace {

constexpr std::string_view kLogTarget = "pilvar_desktop_lib::save_actions";

}  // namespace

namespace save_actions {

// Returns whether the window should close. The setting is read at each call, so a change applies
// from the next save.
bool after_save(App& app, std::string_view label, engine::JobId job) {
  (void)label;
  switch (ready_state(app, "a save action ran")->settings->get().after_save) {
    case engine::settings::AfterSave::ShowConfirmation:
      return false;
    case engine::settings::AfterSave::CloseWindow:
      return true;
    case engine::settings::AfterSave::OpenPdfAndClose:
      break;
  }
  // A PDF that can't be opened (the failure is logged) keeps the window
  // open, so the person still sees where the PDF went.
  return open_pdf(app, job).has_value();
}

// There are two ways to fail: the engine can't answer for the job, or it answers that nothing has
// been saved. Only the second uses code, which lets each caller report it under its own operation.
selvo::utils::Expected<std::filesystem::path, error::AppError> saved_path(App& app, engine::JobId job,
                                                                          error::ShellCode code) {
  auto saved = ready_state(app, "a save action ran")->jobs->last_saved(job);
  if (!saved) return unexpected(engine_app_error(saved.error()));
  if (!*saved) return unexpected(error::AppError::coded(code, error::kNothingSaved, language::current()));
  return std::move(**saved);
}

selvo::utils::Expected<void, error::AppError> open_pdf(App& app, engine::JobId job) {
  auto path = saved_path(app, job, error::ShellCode::OpenFailed);
  if (!path) return unexpected(std::move(path).error());
  if (auto opened = app.shell().opener.open_path(*path); !opened) {
    // Logged here as well as returned, because after_save keeps only whether the opening worked
    // and drops the error.
    engine::logging::warn(kLogTarget, "couldn't open " + path->string() + ": " + opened.error().text);
    return unexpected(error::AppError::at(error::ShellCode::OpenFailed, *path, opened.error().text, language::current()));
  }
  return {};
}

// The output and the job's information are asked for one after the other, and the first failure
// ends the call, so a result is never half filled.
selvo::utils::Expected<SaveResult, error::AppError> save_result(App& app, engine::JobId job,
                                                               engine::save::flow::SaveOutcome outcome,
                                                               bool close_window) {
  const std::shared_ptr<AppState> state = ready_state(app, "a save action ran");
  auto output = state->jobs->output(job);
  if (!output) return unexpected(engine_app_error(output.error()));
  auto info = state->jobs->info(job);
  if (!info) return unexpected(engine_app_error(info.error()));
  return SaveResult{std::move(outcome), std::move(*output), std::move(info->files), close_window};
}

}  // namespace save_actions

namespace dialog {

// An empty result means a dialog without a parent window. That covers both a job with no window
// and a label whose window is no longer there.
std::string with_parent(App& app, std::string_view label) {
  if (label.empty() || !app.windows().find(label)) return {};
  return std::string(label);
}

std::optional<std::filesystem::path> pick_folder(App& app, engine::JobId job, const std::filesystem::path& start) {
  std::optional<std::string> label;
  {
    // The block ends before the dialog opens, so neither the lock on the windows nor this pointer
    // to the state is held while the person chooses.
    const std::shared_ptr<AppState> state = ready_state(app, "a save action ran");
    label = state->windows.lock()->label_of(job);
  }
  std::error_code error;
  // A start folder that is gone leaves the place to the system.
  const std::filesystem::path from = std::filesystem::is_directory(start, error) ? start : std::filesystem::path();
  const std::string title = core::i18n::t(language::current(), "dialog.folder_title");
  return app.shell().dialogs.pick_folder(with_parent(app, label.value_or("")), from, title);
}

}  // namespace dialog
}  // namespace pilvar::desktop
