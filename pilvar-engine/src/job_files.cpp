// The edits the page makes to a job's list and mode. Options and the mode
// always make a new revision; the list's order and content make one only in
// Merge mode, where they change the one document; selecting, per-file names
// and where Separate PDFs go never do.

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "pilvar/core/naming.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/job.hpp"
#include "job_edit.hpp"

namespace pilvar::engine {
namespace {

using selvo::utils::unexpected;
using Queue = selvo::utils::Expected<bool, render::EngineError>;

// Taken before and after a change of order, so that an edit which leaves the list as it was makes
// no new revision.
std::vector<ids::FileId> ids_of(const std::vector<JobFile>& files) {
  std::vector<ids::FileId> out;
  out.reserve(files.size());
  for (const JobFile& file : files) out.push_back(file.id);
  return out;
}

// A new revision in Merge mode, where the change alters the one document;
// the catch-up request otherwise.
bool merge_bump(slot::Slot& slot) { return slot.mode == JobMode::Merge ? slot.bump().must : slot.catch_up(); }

// The selection after the file at `place` left: the first file that loaded
// at or after it, else the nearest that loaded before it, else none.
std::optional<ids::FileId> neighbour(const std::vector<JobFile>& files, std::size_t place) {
  // The file has already been erased, so `place` is now the index of the one that followed it.
  // With A, B, C all loaded, removing B gives place 1, which is C; removing C gives place 2, past
  // the end, and the loop below finds B.
  for (std::size_t i = place; i < files.size(); ++i) {
    if (files[i].loaded() != nullptr) return files[i].id;
  }
  // The decrement happens in the test, so the unsigned index runs from just before `place` down to
  // 0 without wrapping.
  for (std::size_t i = std::min(place, files.size()); i-- > 0;) {
    if (files[i].loaded() != nullptr) return files[i].id;
  }
  return std::nullopt;
}

}  // namespace

// The change runs with the table locked; the page cache is cleared afterwards, and only if the
// edit succeeded.
selvo::utils::Expected<JobInfo, render::EngineError> JobManager::remove_file(JobId job, ids::FileId file) {
  auto info = edit(job, [&](slot::Slot& slot) -> Queue {
    if (slot.busy()) return unexpected(render::EngineError::of_busy());
    const auto found =
        std::find_if(slot.files.begin(), slot.files.end(), [&](const JobFile& entry) { return entry.id == file; });
    if (found == slot.files.end()) return unexpected(render::EngineError::of_no_file());
    // A job keeps at least one file: the last one can't be removed, only the job closed.
    if (slot.files.size() == 1) return unexpected(render::EngineError::of_no_files());
    const auto place = static_cast<std::size_t>(found - slot.files.begin());
    slot.files.erase(found);
    // Held marks and outcomes are keyed by the file's id and would otherwise outlive the entry.
    std::erase(slot.held, file);
    slot.outcomes.erase(DocKey::file(file));
    if (slot.selected == file) slot.selected = neighbour(slot.files, place);
    // One remaining file can't be merged or separated, so the job falls back to Single. The typed
    // name and chosen folder belonged to the former mode, and clearing both flags lets plan_output
    // work out the target afresh.
    if (slot.files.size() == 1) {
      slot.mode = JobMode::Single;
      slot.name_typed = false;
      slot.folder_chosen = false;
    }
    slot.plan_output();
    return merge_bump(slot);
  });
  if (info) forget_file_pages(job, file);
  return info;
}

// Unlike the other edits, this one doesn't refuse while the job is busy: it changes neither the
// list nor the output plan.
selvo::utils::Expected<JobInfo, render::EngineError> JobManager::select_file(JobId job, ids::FileId file) {
  return edit(job, [&](slot::Slot& slot) -> Queue {
    if (slot.file(file) == nullptr) return unexpected(render::EngineError::of_no_file());
    slot.selected = file;
    return slot.catch_up();
  });
}

selvo::utils::Expected<JobInfo, render::EngineError> JobManager::sort_by_name(JobId job) {
  return edit(job, [&](slot::Slot& slot) -> Queue {
    if (slot.busy()) return unexpected(render::EngineError::of_busy());
    const std::vector<ids::FileId> before = ids_of(slot.files);
    slot.sort_files();
    // Lets add_intake sort the list again when files are added later; after reorder it leaves the
    // order alone.
    slot.hand_ordered = false;
    slot.plan_output();
    return ids_of(slot.files) != before ? merge_bump(slot) : slot.catch_up();
  });
}

// The order must name each file of the job exactly once; anything else is refused before the list
// is touched.
selvo::utils::Expected<JobInfo, render::EngineError> JobManager::reorder(JobId job,
                                                                        const std::vector<ids::FileId>& order) {
  return edit(job, [&](slot::Slot& slot) -> Queue {
    if (slot.busy()) return unexpected(render::EngineError::of_busy());
    if (order.size() != slot.files.size()) return unexpected(render::EngineError::of_no_file());
    const std::set<ids::FileId> distinct(order.begin(), order.end());
    // For files 1, 2, 3 the order 1, 1, 2 has the right size but is stopped here. It would
    // otherwise move the same entry out twice and lose file 3. An order of 1, 2, 4 passes this
    // check and fails the look-up below.
    if (distinct.size() != order.size()) return unexpected(render::EngineError::of_no_file());
    for (const ids::FileId id : order) {
      if (slot.file(id) == nullptr) return unexpected(render::EngineError::of_no_file());
    }
    const std::vector<ids::FileId> before = ids_of(slot.files);
    std::vector<JobFile> ordered;
    ordered.reserve(order.size());
    // From here until the assignment below, slot.files holds moved-from entries, so every refusal
    // has to come before this loop.
    for (const ids::FileId id : order) ordered.push_back(std::move(*slot.file(id)));
    slot.files = std::move(ordered);
    slot.hand_ordered = true;
    slot.plan_output();
    return order != before ? merge_bump(slot) : slot.catch_up();
  });
}

// Clears both settings that send Separate PDFs elsewhere, the chosen folder and Mirror. Neither
// alters a document, so no revision is made.
selvo::utils::Expected<JobInfo, render::EngineError> JobManager::use_source_folders(JobId job) {
  return edit(job, [&](slot::Slot& slot) -> Queue {
    if (slot.busy()) return unexpected(render::EngineError::of_busy());
    slot.separate_folder.reset();
    if (slot.folder) slot.folder->mirror = false;
    return slot.catch_up();
  });
}

selvo::utils::Expected<JobInfo, render::EngineError> JobManager::set_file_output_name(JobId job, ids::FileId file,
                                                                                     std::string_view name) {
  return edit(job, [&](slot::Slot& slot) -> Queue {
    if (slot.busy()) return unexpected(render::EngineError::of_busy());
    JobFile* entry = slot.file(file);
    if (entry == nullptr) return unexpected(render::EngineError::of_no_file());
    const std::string kept = core::naming::sanitize::filter_typed(name).text;
    // `trimmed` is a view into `kept`, so `kept` has to stay a named local and the name is copied
    // when stored. A name with nothing left after filtering and trimming removes the typed name
    // instead of storing an empty one.
    const std::string_view trimmed = core::utf8::trim(kept);
    if (trimmed.empty()) {
      entry->typed_name.reset();
    } else {
      entry->typed_name = std::string(trimmed);
    }
    return slot.catch_up();
  });
}

selvo::utils::Expected<JobInfo, render::EngineError> JobManager::set_mode(JobId job, JobMode mode) {
  return edit(job, [&](slot::Slot& slot) -> Queue {
    if (slot.busy()) return unexpected(render::EngineError::of_busy());
    // Tested before the refusal below, so asking a Single job for Single succeeds without a
    // change, while asking a Merge job for it is an error. Single is reached only by removing
    // files or rescanning.
    if (mode == slot.mode) return slot.catch_up();
    if (mode == JobMode::Single || slot.files.size() < 2) return unexpected(render::EngineError::of_mode());
    slot.mode = mode;
    slot.name_typed = false;
    slot.folder_chosen = false;
    slot.plan_output();
    return slot.bump().must;
  });
}

// Names one file's document, where close() passes no selection and so covers the whole job.
void JobManager::forget_file_pages(JobId job, ids::FileId file) {
  worker::forget_pages(*shared_, job, worker::PagesOf{DocKey::file(file), std::nullopt});
}

}  // namespace pilvar::engine
