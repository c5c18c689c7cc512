// Paths into jobs: opening a job from dropped, opened or launched paths,
// adding paths to a job, rescanning a folder job with other options and its
// Mirror switch. Scanning and loading run without the job table's lock; the
// job is found again afterwards and every check that may have changed is
// made again.

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "pilvar/engine/intake/scan.hpp"
#include "pilvar/engine/job.hpp"
#include "job_edit.hpp"

namespace pilvar::engine {
namespace {

using render::EngineError;
using selvo::utils::Expected;
using selvo::utils::unexpected;

// The switches used until a job has a folder of its own: only files directly in the given folder,
// without hidden ones.
core::ScanOptions default_scan() {
  core::ScanOptions scan;
  scan.kinds = core::scan::scan_kinds();
  scan.subfolders = false;
  scan.skip_hidden = true;
  return scan;
}

// Keeps failed results too, so a file that couldn't be opened still appears in the job's list with
// its error. The results are moved out, which is why the argument is taken by value.
std::vector<LoadedEntry> entries_of(LoadedPaths loaded) {
  std::vector<LoadedEntry> entries;
  entries.reserve(loaded.size());
  for (auto& [path, result] : loaded) entries.push_back({path.native(), std::move(result)});
  return entries;
}

bool any_loaded(const LoadedPaths& loaded) {
  return std::any_of(loaded.begin(), loaded.end(), [](const auto& entry) { return entry.second.has_value(); });
}

}  // namespace

// Scans, loads and builds the slot before the job is in the table, so no other call can see it
// half made; register_job at the end gives it an id and queues it.
Expected<JobInfo, EngineError> JobManager::open_intake(const std::vector<std::filesystem::path>& paths,
                                                       const core::ConvertOptions& options,
                                                       bool keep_original_extension, ScanReporter& reporter) {
  SELVO_CHECK(check_options(options));
  // Counted before repeats are dropped, so that a flood is refused before
  // any folder is scanned.
  if (paths.size() > kMaxJobFiles) return unexpected(EngineError::of_too_many_files(kMaxJobFiles));
  const SplitPaths split = split_paths(paths);
  core::ScanOptions scan = default_scan();
  SELVO_TRY(Gathered gathered, gather_paths(split.folders, 0, split.files, 0, scan, reporter));
  // Folders whose files all sit in subfolders open with Include subfolders
  // on: the page where that switch lives only exists once the job is open.
  if (!split.folders.empty() && gathered.files.empty()) {
    // The second scan starts from nothing and replaces the first result. It runs only if neither
    // the folders nor the loose files gave a single file, so one loose file beside the folders is
    // enough to keep subfolders off.
    scan.subfolders = true;
    SELVO_TRY(Gathered deeper, gather_paths(split.folders, 0, split.files, 0, scan, reporter));
    gathered = std::move(deeper);
  }
  // Unreadable subfolders are no files found. The message names the folders:
  // it is read at Home, where no scan switch is offered.
  if (!split.folders.empty() && gathered.files.empty()) {
    std::string names;
    for (const std::filesystem::path& folder : split.folders) {
      names += (names.empty() ? "" : ", ") + display_file_name(folder.native());
    }
    return unexpected(EngineError::of_folder_nothing(names));
  }
  const Places places = places_of(gathered);
  SELVO_TRY(LoadedPaths loaded, load_gathered(gathered, {}, reporter));
  // One loaded file is enough to open the job. If all failed, the first entry's error stands for
  // the rest; an empty list, from a call without paths, gets an error of its own.
  if (!any_loaded(loaded)) {
    if (loaded.empty()) return unexpected(EngineError::of_no_files());
    return unexpected(std::move(loaded.front().second.error()));
  }

  slot::Slot slot = slot::Slot::create(entries_of(std::move(loaded)), options, keep_original_extension, lang());
  if (!split.folders.empty()) {
    // Stores the switches as they ended up, with subfolders on if the second scan was needed, so
    // that later additions scan the same way.
    slot.folder = FolderState{split.folders, scan, std::nullopt, 0, false};
    slot.place_files(places);
    slot.selected = slot.default_selection();
    slot.plan_output();
  }
  slot.hold_large_data();
  // The result can be dropped, because register_job reads slot.queued and does the queueing once
  // the job has its id. Large data is held first, the order set_options uses too.
  slot.bump();
  return register_job(std::move(slot));
}

// Works in three steps: copy what is needed under the lock, scan and load without it, then apply
// the result through change. The copies may be out of date by the last step, so it repeats the
// checks.
Expected<JobInfo, EngineError> JobManager::add_intake(JobId job, const std::vector<std::filesystem::path>& paths,
                                                      ScanReporter& reporter) {
  std::unordered_set<std::string> held_paths;
  core::ScanOptions scan = default_scan();
  std::uint32_t roots = 0;
  {
    const std::lock_guard lock(shared_->mutex);
    const slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(EngineError::of_no_job());
    if (slot->busy()) return unexpected(EngineError::of_busy());
    // A paste job has one file, its pasted content.
    if (slot->paste) return unexpected(EngineError::of_paste_add_files());
    for (const JobFile& file : slot->files) held_paths.insert(path_key(file.path));
    if (slot->folder) {
      // A folder job scans additions with its own switches, and new roots are numbered after its
      // existing ones: with two roots already there, the first new folder is root 2.
      scan = slot->folder->scan;
      roots = static_cast<std::uint32_t>(slot->folder->roots.size());
    }
  }

  SplitPaths split = split_paths(paths);
  // Only loose files are dropped here. A file the job already holds that turns up inside a folder
  // isn't loaded again either, but stays in `places`, so that place_files hears of its place.
  std::erase_if(split.files, [&](const std::filesystem::path& path) { return held_paths.contains(path_key(path)); });
  SELVO_TRY(Gathered gathered,
            gather_paths(split.folders, roots, split.files, static_cast<std::uint32_t>(held_paths.size()), scan,
                         reporter));
  const Places places = places_of(gathered);
  SELVO_TRY(LoadedPaths loaded, load_gathered(gathered, held_paths, reporter));

  SELVO_TRY(const OutputSource source, change(job, [&](slot::Slot& slot) -> Expected<bool, EngineError> {
    if (slot.busy()) return unexpected(EngineError::of_busy());
    // The job may have changed while the lock was free.
    std::unordered_set<std::string> now_held;
    for (const JobFile& file : slot.files) now_held.insert(path_key(file.path));
    // Another call may have added the same file in the meantime; without this it would be listed
    // twice. The limit is then tested against the list as it is now, not as it was when the scan
    // began.
    std::erase_if(loaded, [&](const auto& entry) { return now_held.contains(path_key(entry.first)); });
    if (slot.files.size() + loaded.size() > kMaxJobFiles) {
      return unexpected(EngineError::of_too_many_files(kMaxJobFiles));
    }
    if (!split.folders.empty()) {
      // A job without folders becomes a folder job here. The roots are recorded even if no new
      // file was loaded, so that a later rescan covers them.
      if (!slot.folder) slot.folder = FolderState{{}, scan, std::nullopt, 0, false};
      slot.folder->roots.insert(slot.folder->roots.end(), split.folders.begin(), split.folders.end());
    }
    const bool added = !loaded.empty();
    if (added) {
      // The name typed for the one PDF stays with the file it was made of.
      if (slot.mode == JobMode::Single && slot.name_typed && !slot.files.empty()) {
        // The name must be copied while the job is still Single, before the mode and the target
        // are worked out again below.
        slot.files.front().typed_name = slot.target.name_input;
      }
      // Read before the mode is replaced, because both the new mode and the reset of the typed
      // name and folder apply only to a job that was Single. A job already in Merge or Separate
      // keeps its mode and its names.
      const bool was_single = slot.mode == JobMode::Single;
      slot.add_loaded(entries_of(std::move(loaded)));
      if (!slot.hand_ordered) slot.sort_files();
      if (was_single) {
        slot.mode = files::mode_for(slot.files);
        slot.name_typed = false;
        slot.folder_chosen = false;
      }
      if (!slot.selected) slot.selected = slot.default_selection();
      slot.plan_output();
    }
    // Runs even when nothing was loaded, since the added folder may contain files the job already
    // held.
    slot.place_files(places);
    slot.plan_output();
    // Only added files alter the merged document; a change of places alone makes no new revision.
    if (added && slot.mode == JobMode::Merge) return slot.bump().must;
    return slot.catch_up();
  }));
  return finish(job, source);
}

// Replaces what came from the job's folders and keeps its loose files. Files already loaded aren't
// opened again if the new scan still finds them.
Expected<JobInfo, EngineError> JobManager::set_scan(JobId job, const core::ScanOptions& options,
                                                    ScanReporter& reporter) {
  std::uint32_t loose = 0;
  std::unordered_set<std::string> loaded_paths;
  std::uint32_t generation = 0;
  std::vector<std::filesystem::path> roots;
  {
    const std::lock_guard lock(shared_->mutex);
    slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(EngineError::of_no_job());
    if (slot->busy()) return unexpected(EngineError::of_busy());
    for (const JobFile& file : slot->files) {
      // A file without a place was added on its own. The rescan won't find it through the roots,
      // so it is counted against the limit up front and survives the removal below.
      if (!file.place) ++loose;
      // Failed files are left out of this set, so the rescan tries to open them again.
      if (file.loaded() != nullptr) loaded_paths.insert(path_key(file.path));
    }
    if (!slot->folder) return unexpected(EngineError::of_not_a_folder_job());
    // Raised before the scan starts, so the latest call wins whichever finishes first. If one
    // rescan takes 5 and the next takes 6, the first finds 6 at the end and leaves the slot alone.
    // A rescan that fails or is cancelled has still overtaken the earlier ones.
    generation = ++slot->folder->scan_generation;
    roots = slot->folder->roots;
  }

  SELVO_TRY(Gathered gathered, gather_paths(roots, 0, {}, loose, options, reporter));
  // Loose files alone are enough to keep the job going; without any, the old list is kept and the
  // error returned.
  if (gathered.files.empty() && loose == 0) return unexpected(EngineError::of_folder_empty());
  const Places places = places_of(gathered);
  SELVO_TRY(LoadedPaths loaded, load_gathered(gathered, loaded_paths, reporter));

  // Lives outside the change, because the pages of removed files are forgotten after the lock is
  // released. It stays empty when a later rescan took over.
  std::vector<ids::FileId> removed;
  SELVO_TRY(const OutputSource source, change(job, [&](slot::Slot& slot) -> Expected<bool, EngineError> {
    if (slot.busy()) return unexpected(EngineError::of_busy());
    if (!slot.folder) return unexpected(EngineError::of_not_a_folder_job());
    // A rescan started later decides; this one changes nothing.
    if (slot.folder->scan_generation != generation) return slot.catch_up();
    slot.folder->scan = options;
    std::erase_if(slot.files, [&](const JobFile& file) {
      if (!file.place) return false;
      // Stays only if it was found again and had loaded. A failed entry goes even when it was
      // found, because `loaded` brings a fresh result for it and it would otherwise appear twice.
      if (places.contains(path_key(file.path)) && file.loaded() != nullptr) return false;
      removed.push_back(file.id);
      return true;
    });
    for (const ids::FileId id : removed) {
      std::erase(slot.held, id);
      slot.outcomes.erase(DocKey::file(id));
    }
    const bool was_single = slot.mode == JobMode::Single;
    slot.add_loaded(entries_of(std::move(loaded)));
    slot.place_files(places);
    if (slot.files.size() < 2) {
      slot.mode = JobMode::Single;
    } else if (was_single) {
      // Only a job that was Single gets its mode chosen anew; Merge or Separate stays as long as
      // two files remain.
      slot.mode = files::mode_for(slot.files);
    }
    slot.plan_output();
    // Makes a new revision in Merge mode even if the rescan found the same files.
    if (slot.mode == JobMode::Merge) return slot.bump().must;
    return slot.catch_up();
  }));
  auto info = finish(job, source);
  // Done whatever finish returned, since the files have already left the slot.
  for (const ids::FileId id : removed) forget_file_pages(job, id);
  return info;
}

Expected<JobInfo, EngineError> JobManager::set_mirror(JobId job, bool mirror) {
  return edit(job, [&](slot::Slot& slot) -> Expected<bool, EngineError> {
    if (slot.busy()) return unexpected(EngineError::of_busy());
    if (!slot.folder) return unexpected(EngineError::of_not_a_folder_job());
    slot.folder->mirror = mirror;
    // Mirror and one folder for all Separate PDFs exclude each other, so switching Mirror on drops
    // the chosen folder. Switching it off doesn't bring that folder back.
    if (mirror) slot.separate_folder.reset();
    return slot.catch_up();
  });
}

}  // namespace pilvar::engine
