/*
 * Carries a finished PDF to disk and turns the result into an outcome: saved, a question for the
 * person, or a failure. save_pdf picks the write mode from the decision, and finish maps the error
 * code that atomic::write_atomic gives back. JobManager::save and save_with check the job under
 * the shared mutex; a Separate job then goes to run_batch, other jobs to save_when_rendered, which
 * waits for the wanted revision. The PDF is written without the mutex, so the job is looked up
 * again by its id before its slot is updated.
 */
#include "pilvar/engine/save/flow.hpp"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "pilvar/core/naming.hpp"
#include "pilvar/engine/events.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/engine/save/probe.hpp"
#include "pilvar/engine/save/stale.hpp"
#include "pilvar/engine/shapes.hpp"
#include "pilvar/render/engine_error.hpp"

namespace pilvar::engine::save::flow {
namespace {

using Json = nlohmann::ordered_json;
namespace paths = core::naming::paths;

// Keep Both names tried when other writers keep taking the free one.
constexpr int kKeepBothAttempts = 8;

// A bare file name has an empty parent, which is no usable folder path: "a.pdf" gives ".",
// "out/a.pdf" gives "out".
std::filesystem::path folder_of(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// finish turns these errors into the Unwritable question instead of a failure, since another
// folder may solve them.
bool unwritable(std::error_code error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::permission_denied ||
         error == std::errc::not_a_directory || error == std::errc::read_only_file_system;
}

// EDQUOT is compared by its raw value because std::errc has no name for it; that works as
// write_atomic passes errno values on.
bool no_space(std::error_code error) {
  return error == std::errc::no_space_on_device || error.value() == EDQUOT || error == std::errc::file_too_large;
}

// The outcome of a write to `written`.
Flowed finish(const selvo::utils::Expected<void, std::error_code>& result, const std::filesystem::path& written,
              const OutputTarget& target, const std::optional<std::filesystem::path>& home, core::Lang lang) {
  // The name comes from the file really written, so a Keep Both save reports its own free name and
  // not the one first asked for.
  if (result) {
    const std::filesystem::path path = target.folder / written.filename();
    return {SaveOutcome{Saved{written.filename().string(), paths::display_path(path, home)}}, path};
  }
  const std::error_code error = result.error();
  // Reached when another writer took the name after anything_at found it free, or when
  // write_atomic ran out of temporary names. Both ask again instead of failing.
  if (error == std::errc::file_exists) return {SaveOutcome{ask(DecisionKind::Collision, target, home)}, std::nullopt};
  if (unwritable(error)) return {SaveOutcome{ask(DecisionKind::Unwritable, target, home)}, std::nullopt};
  render::EngineError failure = no_space(error) ? render::EngineError::of_disk_full(target_path(target), error)
                                                : render::EngineError::of_save_failed(target_path(target), error);
  return {SaveOutcome{Failed{ErrorView::of(failure, lang)}}, std::nullopt};
}

// Links are not followed, so a symlink that points nowhere still counts as something at the path.
// A wrong "free" here overwrites nothing, because the NoReplace write has the last word.
bool anything_at(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return std::filesystem::exists(status) || status.type() == std::filesystem::file_type::unknown;
}

}  // namespace

std::string_view to_string(DecisionKind kind) {
  switch (kind) {
    case DecisionKind::Collision:
      return "Collision";
    case DecisionKind::Unwritable:
      return "Unwritable";
    case DecisionKind::InUse:
      break;
  }
  return "InUse";
}

// A finished batch counts only if its summary says so; a question or a failure does not.
bool completed(const SaveOutcome& outcome) {
  if (std::holds_alternative<Saved>(outcome.value)) return true;
  const auto* finished = std::get_if<Finished>(&outcome.value);
  return finished != nullptr && finished->summary.completed();
}

// The ending is added as text, not with replace_extension, so a name with a dot stays whole:
// "report.v2" gives "report.v2.pdf".
std::filesystem::path target_path(const OutputTarget& target) { return target.folder / (target.name + ".pdf"); }

NeedsDecision ask(DecisionKind kind, const OutputTarget& target, const std::optional<std::filesystem::path>& home) {
  NeedsDecision question;
  question.kind = kind;
  question.file_name = target.name + ".pdf";
  question.folder = paths::display_path(target.folder, home);
  question.folder_name = paths::folder_name(target.folder, home);
  if (kind == DecisionKind::Collision) {
    // Only a suggestion to show: nothing reserves the name, and save_pdf looks for a free one
    // again once Keep Both is chosen.
    question.keep_both_name = free_name(target.folder, question.file_name).filename().string();
  }
  if (kind == DecisionKind::Unwritable) {
    struct stat seen {};
    // Tells a folder that isn't there from one that refuses the write. errno means something only
    // after lstat has failed, so the two tests must stay in this order.
    question.missing = ::lstat(folder_of(target_path(target)).c_str(), &seen) != 0 && errno == ENOENT;
  }
  return question;
}

Flowed save_pdf(std::string_view bytes, const OutputTarget& target, std::optional<SaveDecision> decision,
                const std::optional<std::filesystem::path>& home, core::Lang lang, const atomic::SystemCalls& calls) {
  const std::filesystem::path path = target_path(target);
  const std::filesystem::path folder = folder_of(path);
  // Runs before this save makes its own temporaries, and does its work once per folder in a
  // process.
  stale::remove_stale_once(folder);
  if (!decision) {
    // The folder is tested before the name, so that nobody answers a Collision question only to
    // learn that the folder can't be written.
    if (!probe::probe_writable(folder, calls)) return {SaveOutcome{ask(DecisionKind::Unwritable, target, home)}, {}};
    // Spares writing the whole file when the name is plainly taken; a file that appears after this
    // look is still caught by NoReplace.
    if (anything_at(path)) return {SaveOutcome{ask(DecisionKind::Collision, target, home)}, {}};
    return finish(atomic::write_atomic(path, bytes, atomic::Mode::NoReplace, calls), path, target, home, lang);
  }
  if (*decision == SaveDecision::Replace) {
    // No probe or look is needed here: an unwritable folder comes back as an error, which finish
    // turns into the question.
    return finish(atomic::write_atomic(path, bytes, atomic::Mode::Replace, calls), path, target, home, lang);
  }
  for (int attempt = 0; attempt < kKeepBothAttempts; ++attempt) {
    const std::filesystem::path candidate = free_name(folder, target.name + ".pdf");
    auto written = atomic::write_atomic(candidate, bytes, atomic::Mode::NoReplace, calls);
    // Another writer took the free name between the look-up and the write.
    if (!written && written.error() == std::errc::file_exists) continue;
    return finish(written, candidate, target, home, lang);
  }
  // All 8 free names were lost to other writers, so the choice goes back to the person.
  return {SaveOutcome{ask(DecisionKind::Collision, target, home)}, {}};
}

Json SaveOutcome::to_json() const { return core::wire::write(*this); }

}  // namespace pilvar::engine::save::flow

namespace pilvar::engine {
namespace {

using selvo::utils::unexpected;
using save::flow::SaveOutcome;

// How long a waiting save sleeps at most before it looks at the job again,
// for a change that no broadcast announced.
constexpr std::chrono::milliseconds kSaveRecheck{250};

}  // namespace

// Starts a batch for a Separate job or a single save for the others. In the usual batch case the
// first pass copies the plan request, unlocks and plans; the second finds the request unchanged
// and takes that plan.
selvo::utils::Expected<SaveOutcome, render::EngineError> JobManager::save(JobId job) {
  bool batch_started = false;
  // The batch's plan is made without the lock (it asks the file system),
  // from what the slot held, and taken once the slot holds the same again.
  std::optional<slot::PlanRequest> planned_from;
  std::vector<slot::PlannedOutput> plan;
  for (int attempt = 0;; ++attempt) {
    std::unique_lock lock(shared_->mutex);
    // Looked up on each pass, since the job may have been closed while the lock was released for
    // planning.
    slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
    if (slot->busy()) return unexpected(render::EngineError::of_busy());
    if (!slot->held.empty()) return unexpected(render::EngineError::of_held());
    // Leaving the loop also releases the lock, which save_when_rendered must take for itself.
    if (slot->mode != JobMode::Separate) break;
    slot::PlanRequest request = slot->plan_request(slot->separate_folder);
    if (!planned_from || !(*planned_from == request)) {
      if (attempt < slot::kPlanAttempts) {
        planned_from = std::move(request);
        lock.unlock();
        plan = slot::plan_outputs(*planned_from, shared_->identity);
        continue;
      }
      // The list changed under every attempt: planned here, once.
      plan = slot::plan_outputs(request, shared_->identity);
    }
    {
      // Built under the same lock that compared the request, so the items, the skipped files and
      // the revision all describe one state of the slot.
      slot::BatchState batch;
      batch.items = batch::collect_items(*slot, plan);
      for (const JobFile& file : slot->files) {
        if (const SharedError* failed = std::get_if<SharedError>(&file.source)) {
          // Files that failed to load or are PDFs already get their result up front, as Skipped.
          batch.results.push_back({file.name, file.id, {FileOutcome::Skipped{ErrorView::of(**failed, slot->lang)}}});
        } else if (file.is_pdf()) {
          batch.results.push_back({file.name, file.id, {FileOutcome::Skipped{already_pdf(slot->lang)}}});
        }
      }
      batch.options = slot->options;
      batch.rev = slot->rev;
      batch.lang = slot->lang;
      slot->batch = std::move(batch);
      slot->last_saved.reset();
      batch_started = true;
    }
    break;
  }
  if (batch_started) return run_batch(job, std::nullopt);
  return save_when_rendered(job, std::nullopt);
}

selvo::utils::Expected<SaveOutcome, render::EngineError> JobManager::save_with(JobId job,
                                                                            save::flow::SaveDecision decision) {
  {
    const std::lock_guard lock(shared_->mutex);
    slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
    if (slot->busy()) return unexpected(render::EngineError::of_busy());
    if (!slot->held.empty()) return unexpected(render::EngineError::of_held());
    // A decision answers a question about one target, which a batch doesn't have.
    if (slot->mode == JobMode::Separate) return unexpected(render::EngineError::of_mode());
  }
  return save_when_rendered(job, decision);
}

selvo::utils::Expected<SaveOutcome, render::EngineError> JobManager::save_when_rendered(
    JobId job, std::optional<save::flow::SaveDecision> decision) {
  // Shared ownership keeps the PDF alive after the lock is released, even if the slot drops this
  // output or the job is closed.
  std::shared_ptr<const RevOutput> output;
  OutputTarget target;
  core::Lang lang = core::Lang::En;
  // A paste job's text as the save began.
  std::optional<std::string> pasted;
  {
    std::unique_lock lock(shared_->mutex);
    slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
    // The revision the person saw when they pressed Save.
    const Rev wanted = slot->rev;
    const std::optional<DocKey> doc = slot->shown_doc();
    if (!doc) return unexpected(render::EngineError::of_not_rendered());
    if (slot->catch_up()) shared_->enqueue(job);
    ++slot->waiting_saves;
    // Counted off on every way out, the job found again.
    struct Waiting {
      JobManager& manager;
      JobId job;
      // Declared after the lock and so destroyed before it: the count is still changed under the
      // mutex, on early returns too.
      ~Waiting() {
        if (slot::Slot* open = manager.find(job)) --open->waiting_saves;
      }
    } waiting{*this, job};
    // Every wake looks again at what could keep the revision from ever
    // rendering, so that the wait always ends.
    for (;;) {
      // Waiting releases the mutex, so the old pointer may be stale and is not used again before
      // this look-up.
      slot = find(job);
      if (slot == nullptr || shared_->jobs.stopping) return unexpected(render::EngineError::of_no_job());
      if (!slot->held.empty()) return unexpected(render::EngineError::of_held());
      if (slot->busy()) return unexpected(render::EngineError::of_busy());
      const std::optional<DocKey> shown = slot->shown_doc();
      if (!shown) return unexpected(render::EngineError::of_not_rendered());
      // The mode changed: the document the person asked for is gone.
      if (*shown != *doc) return unexpected(render::EngineError::of_cancelled());
      const slot::Outcome* stored = slot->outcome(*doc);
      // A newer revision will do as well: with 5 wanted, a stored 4 keeps waiting while 5 or 6
      // ends the wait.
      if (stored != nullptr && stored->rev() >= wanted) {
        const std::shared_ptr<const RevOutput>* ready = stored->ready();
        // The render ended without an output, so waiting longer would not bring one.
        if (ready == nullptr) return unexpected(render::EngineError::of_not_rendered());
        output = *ready;
        break;
      }
      // A render in flight or queued ends in a broadcast; otherwise ask.
      if (slot->catch_up()) shared_->enqueue(job);
      shared_->done.wait_for(lock, kSaveRecheck);
    }
    // Copied while the lock is still held, so that target and text match the output just taken.
    target = slot->target;
    lang = shared_->jobs.lang;
    pasted = paste::text_to_save(*slot);
  }
  // Asked before any byte is written, because a Replace onto an input would destroy the person's
  // source file.
  SELVO_TRY(const bool over, writes_over_input(job, save::flow::target_path(target)));
  if (over) {
    return SaveOutcome{save::flow::Failed{ErrorView::of(render::EngineError::of_output_is_input(), lang)}};
  }
  // Runs without the mutex, so a slow disk doesn't hold up the other users of the job list.
  save::flow::Flowed flowed =
      save::flow::save_pdf(save::flow::as_bytes(*output->rendered.pdf), target, decision, output::home_folder(), lang);
  if (flowed.written) {
    const std::lock_guard lock(shared_->mutex);
    // The job may have been closed during the write; the file stays saved and there is just no
    // slot to update.
    if (slot::Slot* slot = find(job)) {
      slot->last_saved = flowed.written;
      // The mode is read afresh, as it may have changed during the write.
      if (const auto* saved = std::get_if<save::flow::Saved>(&flowed.outcome.value);
          saved != nullptr && slot->mode == JobMode::Single)
        slot->saved_as = saved->file_name;
      // A paste job's text is saved now: closing it asks nothing.
      if (pasted) paste::mark_saved(*slot, std::move(*pasted));
    }
  }
  // The move is spelled out because a member of a local isn't moved from on return by itself.
  return std::move(flowed.outcome);
}

}  // namespace pilvar::engine
