// The paste commands, the editor's text and the batch summary: each reads
// or writes the system clipboard or renders, so they run on the blocking
// pool.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "commands/busy.hpp"
#include "commands/places.hpp"
#include "pilvar/desktop/commands/bodies.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/clipboard.hpp"
#include "pilvar/shell/languages.hpp"

namespace pilvar::desktop::commands {
namespace {

// Where a paste job's PDF goes when no remembered folder is usable:
// Documents, else the home folder, else nowhere in particular.
std::filesystem::path default_paste_folder() {
  const std::filesystem::path documents = places::documents();
  std::error_code error;
  // The error-code overload doesn't throw: a folder that can't be examined counts as no directory.
  // An empty path is returned as it is.
  if (documents.empty() || std::filesystem::is_directory(documents, error)) return documents;
  return *places::home();
}

}  // namespace

// The busy mark spans the clipboard read, the opening and the attaching. It locks the window table
// only while it writes the flag, so the table stays free for others during the paste.
Reply<engine::JobInfo> clipboard_paste(Call& call) {
  const Busy busy(call.state, call.window);
  // The lambda gathers each early failure and the success into one value, so attach_job receives
  // the outcome either way and a failed paste is recorded for the window too.
  const auto opened = [&]() -> windows::Opened {
    auto content = engine::clipboard::paste_source(*call.state.clipboard);
    if (!content) return selvo::utils::unexpected(engine_error(content.error()));
    // One copy of the settings serves both the job's start values and its folder, so a change made
    // meanwhile can't mix old and new.
    const engine::settings::Settings settings = call.state.settings->get();
    const std::optional<std::string> locale = pilvar::shell::system_locale();
    // The view points into `locale`, which has to outlive this call.
    const auto start = settings.job_start(locale ? std::optional<std::string_view>(*locale) : std::nullopt);
    auto job = call.state.jobs->open_paste(*content, start, settings.paste_folder(default_paste_folder()));
    if (!job) return selvo::utils::unexpected(engine_error(job.error()));
    return std::move(*job);
  }();
  return windows::attach_job(call.app, call.window, opened);
}

Reply<engine::PasteResult> job_paste(Call& call, std::uint32_t job, bool replace_edits) {
  engine::clipboard::ClipboardSource& clipboard = *call.state.clipboard;
  // The clipboard isn't read here: paste_into gets the reader as a callback, together with the
  // choice about replacing edits.
  return lift(call.state.jobs->paste_into(job, replace_edits, [&] { return engine::clipboard::paste_source(clipboard); }));
}

// Differs from job_paste only in its reader, which asks the clipboard for an image source.
Reply<engine::PasteResult> job_paste_image(Call& call, std::uint32_t job, bool replace_edits) {
  engine::clipboard::ClipboardSource& clipboard = *call.state.clipboard;
  return lift(call.state.jobs->paste_into(job, replace_edits,
                                          [&] { return engine::clipboard::paste_image_source(clipboard); }));
}

Reply<engine::TextUpdate> job_update_text(Call& call, std::uint32_t job, std::string text) {
  return lift(call.state.jobs->update_text(job, text));
}

Done job_copy_summary(Call& call, std::uint32_t job) {
  auto text = call.state.jobs->summary_text(job);
  // The summary is made before the clipboard is touched, so a failure here leaves what the person
  // had copied in place.
  if (!text) return selvo::utils::unexpected(engine_error(text.error()));
  return lift(engine::clipboard::write_text(*call.state.clipboard, *text));
}

}  // namespace pilvar::desktop::commands
