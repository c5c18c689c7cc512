#include "pilvar/engine/job.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "job_edit.hpp"

namespace pilvar::engine {
namespace {

using selvo::utils::unexpected;

}  // namespace

ManagerConfig ManagerConfig::standard(core::Lang lang) {
  ManagerConfig config;
  config.workers = std::max(1U, std::thread::hardware_concurrency() / 2);
  config.lang = lang;
  return config;
}

selvo::utils::Expected<JobManager, std::error_code> JobManager::create(std::shared_ptr<EventSink> sink,
                                                                       const ManagerConfig& config) {
  auto shared = std::make_shared<worker::Shared>(std::move(sink), config);
  // Threads already started end with the manager.
  JobManager manager(shared);
  const std::size_t count = std::max<std::size_t>(config.workers, 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::error_code error = worker::spawn(shared, i)) return unexpected(error);
  }
  return manager;
}

JobManager::~JobManager() {
  if (!shared_) return;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->jobs.stopping = true;
  }
  shared_->wake.notify_all();
  shared_->done.notify_all();
}

bool JobManager::stop(std::chrono::milliseconds patience) {
  std::unique_lock lock(shared_->mutex);
  shared_->jobs.stopping = true;
  shared_->cancel.store(true);
  shared_->wake.notify_all();
  shared_->done.notify_all();
  return shared_->done.wait_for(lock, patience, [&] { return shared_->jobs.live == 0; });
}

slot::Slot* JobManager::find(JobId job) {
  const auto found = shared_->jobs.slots.find(job);
  return found == shared_->jobs.slots.end() ? nullptr : &found->second;
}

selvo::utils::Expected<JobInfo, render::EngineError> JobManager::finish(JobId job, const OutputSource& source) {
  // The view and the output plan look at the file system: never with the
  // table locked. The plan is made from what the slot held, and used once
  // the slot is found to hold the same again.
  OutputView view = source.view();
  std::optional<slot::PlanRequest> planned_from;
  std::vector<slot::PlannedOutput> plan;
  for (int attempt = 0;; ++attempt) {
    {
      const std::lock_guard lock(shared_->mutex);
      const slot::Slot* slot = find(job);
      if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
      slot::PlanRequest request = slot->plan_request(slot->separate_folder);
      if (planned_from && *planned_from == request) return info::info_of(job, *slot, std::move(view), std::move(plan));
      // A list that changes under every attempt (edits in a quick row) is
      // planned here, with the lock, rather than not at all.
      if (attempt == slot::kPlanAttempts) {
        return info::info_of(job, *slot, std::move(view), slot::plan_outputs(request, shared_->identity));
      }
      planned_from = std::move(request);
    }
    plan = slot::plan_outputs(*planned_from, shared_->identity);
  }
}

JobInfo JobManager::register_job(slot::Slot slot) {
  OutputView view = OutputSource::of(slot).view();
  std::vector<slot::PlannedOutput> plan = slot::plan_outputs(slot.plan_request(slot.separate_folder), shared_->identity);
  const std::lock_guard lock(shared_->mutex);
  worker::JobTable& jobs = shared_->jobs;
  // The manager's language changed while the job was being made.
  if (slot.lang != jobs.lang) {
    slot.relabel(jobs.lang);
    view = OutputSource::of(slot).view();
    plan = slot::plan_outputs(slot.plan_request(slot.separate_folder), shared_->identity);
  }
  const JobId id = jobs.next_id;
  ++jobs.next_id;
  JobInfo info = info::info_of(id, slot, std::move(view), std::move(plan));
  const bool queued = slot.queued;
  jobs.slots.insert_or_assign(id, std::move(slot));
  if (queued) shared_->enqueue(id);
  return info;
}

selvo::utils::Expected<JobInfo, render::EngineError> JobManager::info(JobId job) {
  std::optional<OutputSource> source;
  {
    const std::lock_guard lock(shared_->mutex);
    slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
    if (slot->catch_up()) shared_->enqueue(job);
    source = OutputSource::of(*slot);
  }
  return finish(job, *source);
}

void JobManager::close(JobId job) {
  std::optional<slot::Slot> removed;
  {
    const std::lock_guard lock(shared_->mutex);
    if (const auto found = shared_->jobs.slots.find(job); found != shared_->jobs.slots.end()) {
      removed = std::move(found->second);
      shared_->jobs.slots.erase(found);
    }
  }
  shared_->done.notify_all();
  if (!removed) return;
  forget_pages(job, std::nullopt);
  // The slot's sources and outcomes are released here, without a lock,
  // before what they leave free goes back.
  removed.reset();
  worker::release_closed_job();
}

core::Lang JobManager::lang() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->jobs.lang;
}

std::vector<JobId> JobManager::set_lang(core::Lang lang) {
  const std::lock_guard lock(shared_->mutex);
  worker::JobTable& jobs = shared_->jobs;
  jobs.lang = lang;
  std::vector<JobId> relabelled;
  for (auto& [id, slot] : jobs.slots) {
    if (slot.lang == lang) continue;
    relabelled.push_back(id);
    if (slot.relabel(lang)) shared_->enqueue(id);
  }
  return relabelled;
}

selvo::utils::Expected<Rev, render::EngineError> JobManager::set_options(JobId job,
                                                                         const core::ConvertOptions& options) {
  SELVO_CHECK(check_options(options));
  const std::lock_guard lock(shared_->mutex);
  slot::Slot* slot = find(job);
  if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
  // Equal options change nothing, even while a batch save runs.
  if (slot->options == options) return slot->rev;
  if (slot->busy()) return unexpected(render::EngineError::of_busy());
  slot->options = options;
  slot->hold_large_data();
  const slot::Bumped bumped = slot->bump();
  if (bumped.must) shared_->enqueue(job);
  // A waiting save looks again: the options may have held a large file.
  shared_->done.notify_all();
  return bumped.rev;
}

selvo::utils::Expected<OptionsSet, render::EngineError> JobManager::apply_options(
    JobId job, const core::ConvertOptions& options) {
  SELVO_TRY(const Rev rev, set_options(job, options));
  bool held = false;
  if (!with_slot(job, [&](const slot::Slot& slot) { held = !slot.held.empty(); })) {
    return unexpected(render::EngineError::of_no_job());
  }
  if (!held) return OptionsSet{rev, std::nullopt};
  SELVO_TRY(JobInfo info, this->info(job));
  return OptionsSet{rev, std::move(info)};
}

selvo::utils::Expected<render::preview::Png, render::preview::PreviewError> JobManager::page_png(
    JobId job, std::uint32_t doc, Rev rev, std::uint32_t page, std::uint32_t width) {
  bool found_first = false;
  const render::preview::FindOutput find = [this, &found_first](std::uint32_t job_id, std::uint32_t doc_number,
                                                                bool& job_found) {
    auto opened = opened_output(job_id, doc_number, job_found);
    found_first = found_first || job_found;
    return opened;
  };
  auto png = render::preview::page_png(shared_->previews, find, job, doc, rev, page, width);
  // A close or a newer stored revision between the look-up and the cache's
  // insertion forgot the revision's pages before this one was kept; seen
  // here, after the insertion, it is forgotten now. Seen later, the close or
  // the worker forgets it itself.
  bool job_found = false;
  const auto still = opened_output(job, doc, job_found);
  if (png && !(still && *still && (*still)->rev == rev)) {
    shared_->previews.remove({job, doc, rev, page, render::preview::snap_width(width)});
  }
  // The job closed while its page was painted: this call held its output
  // last, and let it go when the look-up's copy went.
  if (found_first && !job_found) worker::release_closed_job();
  return png;
}

std::optional<std::shared_ptr<const render::preview::RevOutput>> JobManager::opened_output(JobId job,
                                                                                           std::uint32_t doc,
                                                                                           bool& job_found) const {
  std::optional<std::shared_ptr<const render::preview::RevOutput>> opened;
  job_found = with_slot(job, [&](const slot::Slot& slot) {
    const slot::Outcome* stored = slot.outcome(doc == MERGED_DOC ? DocKey::merged() : DocKey::file(doc));
    const std::shared_ptr<const RevOutput>* ready = stored != nullptr ? stored->ready() : nullptr;
    // Shares the whole output, so the PDF outlives the job's next revision
    // while a page is painted.
    if (ready != nullptr) opened.emplace(*ready, &(*ready)->opened);
  });
  return opened;
}

void JobManager::forget_pages(JobId job, std::optional<worker::PagesOf> which) {
  worker::forget_pages(*shared_, job, which);
}

}  // namespace pilvar::engine
