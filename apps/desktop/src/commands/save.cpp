// The save commands, the output name and folder, and opening or revealing
// the saved PDF. They run on the blocking pool: a save waits for its render
// and writes files, a dialog waits for the person.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "commands/places.hpp"
#include "pilvar/desktop/commands/bodies.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/save_actions.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::desktop::commands {
namespace {

constexpr std::string_view kSaveTarget = "pilvar_desktop_lib::save_actions";

// The step wrote a PDF or ran a batch to its end.
bool saved_or_finished(const engine::save::flow::SaveOutcome& outcome) {
  return std::holds_alternative<engine::save::flow::Saved>(outcome.value) ||
         std::holds_alternative<engine::save::flow::Finished>(outcome.value);
}

// What every save step ends with: the paste folder remembered and the
// after-save action run for a completed save, then the page's answer.
Reply<SaveResult> finish(Call& call, std::uint32_t job,
                         selvo::utils::Expected<engine::save::flow::SaveOutcome, render::EngineError> step) {
  if (!step) return selvo::utils::unexpected(engine_error(step.error()));
  engine::save::flow::SaveOutcome outcome = std::move(*step);
  if (const auto* failed = std::get_if<engine::save::flow::Failed>(&outcome.value)) {
    // The window shows the failure; the log keeps it too.
    engine::logging::warn(kSaveTarget, "the save of job " + std::to_string(job) + " failed: " + failed->error.code +
                                           (failed->error.detail ? " (" + *failed->error.detail + ")" : ""));
  }
  bool close_window = false;
  if (engine::save::flow::completed(outcome)) {
    if (auto folder = call.state.jobs->paste_folder_saved(job)) {
      if (auto kept = call.state.settings->remember_paste_folder(std::move(*folder)); !kept) {
        engine::logging::warn(kSaveTarget, "couldn't remember the paste folder: " + kept.error().log_text());
      }
    }
    close_window = save_actions::after_save(call.app, call.window, job);
  }
  auto result = save_actions::save_result(call.app, job, outcome, close_window);
  if (!result && saved_or_finished(outcome)) {
    // The job closed after its PDF was written: the page still hears that
    // the file was saved, with an empty Output section and file list.
    return SaveResult{std::move(outcome), {}, {}, close_window};
  }
  return result;
}

}  // namespace

Reply<SaveResult> job_save(Call& call, std::uint32_t job) { return finish(call, job, call.state.jobs->save(job)); }

Reply<SaveResult> job_save_with(Call& call, std::uint32_t job, engine::save::flow::SaveDecision decision) {
  return finish(call, job, call.state.jobs->save_with(job, decision));
}

Reply<SaveResult> job_save_answer(Call& call, std::uint32_t job, engine::batch::BatchAnswer answer) {
  return finish(call, job, call.state.jobs->save_answer(job, answer));
}

Reply<std::optional<SaveResult>> job_save_cancel(Call& call, std::uint32_t job) {
  auto cancelled = call.state.jobs->save_cancel(job);
  if (!cancelled) return selvo::utils::unexpected(engine_error(cancelled.error()));
  if (!*cancelled) return std::optional<SaveResult>();
  auto result = save_actions::save_result(call.app, job, std::move(**cancelled), false);
  if (!result) return selvo::utils::unexpected(std::move(result).error());
  return std::optional<SaveResult>(std::move(*result));
}

Reply<std::optional<SaveResult>> job_save_choose_folder(Call& call, std::uint32_t job, bool apply_to_all) {
  // The dialog comes first: the job is looked at once a folder is chosen.
  const auto folder = dialog::pick_folder(call.app, job, places::documents());
  if (!folder) return std::optional<SaveResult>();
  auto result = finish(call, job, call.state.jobs->save_use_folder(job, *folder, apply_to_all));
  if (!result) return selvo::utils::unexpected(std::move(result).error());
  return std::optional<SaveResult>(std::move(*result));
}

Reply<engine::OutputView> job_set_output_name(Call& call, std::uint32_t job, std::string name) {
  return lift(call.state.jobs->set_output_name(job, name));
}

Reply<std::optional<engine::OutputView>> job_choose_folder(Call& call, std::uint32_t job, FolderStart start) {
  std::filesystem::path from;
  if (start == FolderStart::Current) {
    auto current = call.state.jobs->output_folder(job);
    if (!current) return selvo::utils::unexpected(engine_error(current.error()));
    from = std::move(*current);
  } else {
    from = places::documents();
  }
  const auto folder = dialog::pick_folder(call.app, job, from);
  if (!folder) return std::optional<engine::OutputView>();
  auto set = call.state.jobs->set_output_folder(job, *folder);
  if (!set) return selvo::utils::unexpected(engine_error(set.error()));
  return std::optional<engine::OutputView>(std::move(*set));
}

Done job_open_pdf(Call& call, std::uint32_t job) { return save_actions::open_pdf(call.app, job); }

Done job_reveal_pdf(Call& call, std::uint32_t job) {
  auto path = save_actions::saved_path(call.app, job, error::ShellCode::RevealFailed);
  if (!path) return selvo::utils::unexpected(std::move(path).error());
  // The file manager is shown the file where it really is; a PDF moved or
  // deleted since it was saved can't be shown, as it can't be opened.
  std::error_code gone;
  const std::filesystem::path found = std::filesystem::canonical(*path, gone);
  if (gone) {
    engine::logging::warn(kSaveTarget, "couldn't show " + path->string() + " in its folder: " + gone.message());
    return selvo::utils::unexpected(
        error::AppError::at(error::ShellCode::RevealFailed, *path, gone.message(), language::current()));
  }
  if (auto shown = call.app.shell().opener.reveal_path(found); !shown) {
    engine::logging::warn(kSaveTarget, "couldn't show " + path->string() + " in its folder: " + shown.error().text);
    return selvo::utils::unexpected(
        error::AppError::at(error::ShellCode::RevealFailed, *path, shown.error().text, language::current()));
  }
  return {};
}

}  // namespace pilvar::desktop::commands
