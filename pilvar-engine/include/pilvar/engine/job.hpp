#pragma once
// The job manager: every open job, rendered on a small pool of render
// threads. Each operation changes a job under one lock, raises its revision
// or makes the catch-up request, and queues it when its shown document needs
// rendering.

#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/engine/docs.hpp"
#include "pilvar/engine/events.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/engine/slot.hpp"
#include "pilvar/engine/worker.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/preview.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::engine {

// The answer to an options change: the job's revision afterwards.
struct OptionsSet {
  Rev rev = 0;
};

class JobManager final {
 public:
  // Starts the render threads; the system's error when one can't start.
  static selvo::utils::Expected<JobManager, std::error_code> create(std::shared_ptr<EventSink> sink,
                                                                   const ManagerConfig& config);

  JobManager(JobManager&&) noexcept = default;
  JobManager& operator=(JobManager&&) = delete;
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;
  // Asks the workers to stop: waiting ones end at once, rendering ones after
  // storing and reporting their render.
  ~JobManager();

  // Puts a finished slot into the table under the next id, in the manager's
  // language, and queues it when its maker's revision asked for a render.
  JobId register_slot(slot::Slot slot);

  // Closes a job; an id that names no open job changes nothing.
  void close(JobId job);

  core::Lang lang() const;
  // Relabels every job whose language differs; answers their ids.
  std::vector<JobId> set_lang(core::Lang lang);

  // Validates and stores the options; the job's revision afterwards, a new
  // one with a render queued only when they changed.
  selvo::utils::Expected<Rev, render::EngineError> set_options(JobId job, const core::ConvertOptions& options);
  // The options command of the page.
  selvo::utils::Expected<OptionsSet, render::EngineError> apply_options(JobId job,
                                                                       const core::ConvertOptions& options);

  // The PNG of a page of a rendered revision at the snapped width, from the
  // cache or painted without any lock held.
  selvo::utils::Expected<render::preview::Png, render::preview::PreviewError> page_png(JobId job, std::uint32_t doc,
                                                                                     Rev rev, std::uint32_t page,
                                                                                     std::uint32_t width);

  // Removes cached preview pages of the job: of one document's revision, or
  // all of them. Takes only the cache's lock.
  void forget_pages(JobId job, std::optional<worker::PagesOf> which);

  // Runs `read` on the job's slot with the table locked; false when no job
  // has that id.
  template <class Read>
  bool with_slot(JobId job, Read&& read) const {
    const std::lock_guard lock(shared_->mutex);
    const auto found = shared_->jobs.slots.find(job);
    if (found == shared_->jobs.slots.end()) return false;
    read(found->second);
    return true;
  }

 private:
  explicit JobManager(std::shared_ptr<worker::Shared> shared) : shared_(std::move(shared)) {}

  // The opened PDF of the document's stored rendered outcome, if any; sets
  // `job_found` when the job is open.
  std::optional<std::shared_ptr<const render::preview::RevOutput>> opened_output(JobId job, std::uint32_t doc,
                                                                                 bool& job_found) const;

  std::shared_ptr<worker::Shared> shared_;
};

}  // namespace pilvar::engine
