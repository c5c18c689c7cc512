#pragma once
// The small operations around saving and dialogs that the commands call:
// what happens after a save, finding and opening the PDF a job saved last,
// the save result for the page, and the folder dialog over its window.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/views.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/engine/save/flow.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::desktop {

class App;

namespace save_actions {

// After a finished save, by the setting `after_save`: whether the window is
// to close. "Open the PDF and close" opens it first and keeps the window
// open (logged) when it can't.
bool after_save(App& app, std::string_view label, engine::JobId job);

// The PDF the job saved last; "nothing has been saved yet" under `code`
// before its first save.
selvo::utils::Expected<std::filesystem::path, error::AppError> saved_path(App& app, engine::JobId job, error::ShellCode code);

// Opens the PDF the job saved last with its default application
// ("shell.open_failed" when it can't).
selvo::utils::Expected<void, error::AppError> open_pdf(App& app, engine::JobId job);

// The result for the page: the outcome with the job's Output section and
// files now.
selvo::utils::Expected<SaveResult, error::AppError> save_result(App& app, engine::JobId job,
                                                        engine::save::flow::SaveOutcome outcome, bool close_window);

}  // namespace save_actions

namespace dialog {

// The label of the window a dialog is attached to: `label` while that
// window is open, else none (the dialog shows unattached).
std::string with_parent(App& app, std::string_view label);

// The folder dialog for the job, titled in the interface language, over
// the window that holds the job, starting in `start` when that is an
// existing folder. None when cancelled. Blocks until the user answers.
std::optional<std::filesystem::path> pick_folder(App& app, engine::JobId job, const std::filesystem::path& start);

}  // namespace dialog
}  // namespace pilvar::desktop
