// The job view commands: each a thin layer over one operation of the job
// manager, which takes its own lock and never waits for a render here.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pilvar/desktop/commands/bodies.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/error_view.hpp"

namespace pilvar::desktop::commands {

error::AppError engine_error(const render::EngineError& error) {
  return error::AppError::from(engine::ErrorView::of(error, language::current()));
}

Reply<engine::OptionsSet> job_set_options(Call& call, std::uint32_t job, core::ConvertOptions options) {
  return lift(call.state.jobs->apply_options(job, options));
}

Reply<engine::JobInfo> job_info(Call& call, std::uint32_t job) { return lift(call.state.jobs->info(job)); }

Reply<engine::JobInfo> job_answer_large(Call& call, std::uint32_t job, bool render) {
  // A large file rendered ahead is dropped at once when it is not wanted.
  if (!render && call.state.ahead) call.state.ahead->drop();
  return lift(call.state.jobs->answer_large(job, render));
}

Done job_close(Call& call, std::uint32_t job) {
  call.state.jobs->close(job);
  std::optional<std::string> label;
  {
    auto table = call.state.windows.lock();
    label = table->label_of(job);
    if (label) {
      if (windows::Slot* slot = table->find(*label)) *slot = windows::Slot{};
    }
  }
  // Retitled after the table's lock is gone: the shell is never called under it.
  if (label) windows::set_title(call.app, *label, std::nullopt);
  return {};
}

Reply<engine::JobInfo> job_remove_file(Call& call, std::uint32_t job, std::uint32_t file) {
  return lift(call.state.jobs->remove_file(job, file));
}

Reply<engine::JobInfo> job_select_file(Call& call, std::uint32_t job, std::uint32_t file) {
  return lift(call.state.jobs->select_file(job, file));
}

Reply<engine::JobInfo> job_set_mode(Call& call, std::uint32_t job, engine::JobMode mode) {
  return lift(call.state.jobs->set_mode(job, mode));
}

Reply<engine::JobInfo> job_reorder(Call& call, std::uint32_t job, std::vector<std::uint32_t> order) {
  return lift(call.state.jobs->reorder(job, order));
}

Reply<engine::JobInfo> job_sort_by_name(Call& call, std::uint32_t job) { return lift(call.state.jobs->sort_by_name(job)); }

Reply<engine::JobInfo> job_set_file_output_name(Call& call, std::uint32_t job, std::uint32_t file, std::string name) {
  return lift(call.state.jobs->set_file_output_name(job, file, name));
}

Reply<engine::JobInfo> job_use_source_folders(Call& call, std::uint32_t job) {
  return lift(call.state.jobs->use_source_folders(job));
}

Reply<engine::JobInfo> job_set_mirror(Call& call, std::uint32_t job, bool mirror) {
  return lift(call.state.jobs->set_mirror(job, mirror));
}

Reply<std::string> job_paste_text(Call& call, std::uint32_t job) { return lift(call.state.jobs->paste_text(job)); }

}  // namespace pilvar::desktop::commands
