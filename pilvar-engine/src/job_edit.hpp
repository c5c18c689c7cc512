#pragma once
// The shape every job edit shares: lock the table, find the job, change its
// slot or refuse, queue it when the change asks, and take what its Output
// section is computed from; the view itself is made without the lock.

#include <mutex>
#include <string>
#include <utility>

#include "pilvar/core/error.hpp"
#include "pilvar/engine/job.hpp"

namespace pilvar::engine {

// Options a job is given: "engine.options" when they can't be used.
inline selvo::utils::Expected<void, render::EngineError> check_options(const core::ConvertOptions& options) {
  if (auto valid = options.validate(); !valid) {
    return selvo::utils::unexpected(
        render::EngineError::of_options(core::CoreError::invalid(std::string(valid.error()))));
  }
  return {};
}

template <class Change>
selvo::utils::Expected<OutputSource, render::EngineError> JobManager::change(JobId job, Change&& change) {
  const std::lock_guard lock(shared_->mutex);
  slot::Slot* slot = find(job);
  if (slot == nullptr) return selvo::utils::unexpected(render::EngineError::of_no_job());
  selvo::utils::Expected<bool, render::EngineError> queue = change(*slot);
  if (!queue) return selvo::utils::unexpected(std::move(queue.error()));
  if (*queue) shared_->enqueue(job);
  // A save waiting for this job looks again: the change may mean its
  // document will never render.
  shared_->done.notify_all();
  return OutputSource::of(*slot);
}

template <class Change>
selvo::utils::Expected<JobInfo, render::EngineError> JobManager::edit(JobId job, Change&& change) {
  SELVO_TRY(const OutputSource source, this->change(job, std::forward<Change>(change)));
  return finish(job, source);
}

}  // namespace pilvar::engine
