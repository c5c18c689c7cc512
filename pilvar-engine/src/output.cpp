/*
 * Works out where a job's PDFs go and what the page is told about it. An OutputSource is first
 * copied from the slot, and its view then looks at the file system: one target with the job's
 * input paths, or a folder and a count in Separate mode. Whether a path is one of the inputs is
 * decided by its folded text first and by device and inode second. The job methods check that the
 * job is not busy before they change a name or folder, and answer with the view that results.
 */
#include "pilvar/engine/output.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "job_edit.hpp"
#include "pilvar/core/scan.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/files.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/engine/shapes.hpp"
#include "pilvar/engine/slot.hpp"
#include "saturate.hpp"

namespace pilvar::engine {
namespace {

using Json = nlohmann::ordered_json;
namespace naming = core::naming;

// Something is there under the path, a dangling symbolic link included.
bool entry_exists(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at the link itself; stat would fail on a dangling link and make the name seem
  // free.
  return ::lstat(path.c_str(), &info) == 0;
}

// Every file that converts in Separate mode, in list order.
template <class Each>
void each_separate_output(const slot::Slot& slot, Each&& each) {
  for (const JobFile& file : slot.files) {
    // The same condition as in Slot::plan_request, so the count on the page matches the planned
    // outputs.
    if (file.loaded() != nullptr && !file.is_pdf()) each(file);
  }
}

}  // namespace

// For "/a/report.md" the folder is "/a" and the stem "report", or "report.md" when the original
// extension is kept.
OutputTarget OutputTarget::for_input(const std::filesystem::path& input, bool keep_original_extension) {
  OutputTarget target;
  target.folder = input.parent_path();
  target.name = naming::default_output_stem(input, keep_original_extension);
  target.name_input = target.name;
  return target;
}

// Keeps two forms of the typed text: name_input is the filtered text for the input field, name the
// stem made from it for the file. The stem is taken first, because the text is moved away
// afterwards.
void OutputTarget::set_typed(std::string_view typed) {
  naming::sanitize::Filtered kept = naming::sanitize::filter_typed(typed);
  name = naming::sanitize::typed_stem(kept.text);
  name_input = std::move(kept.text);
  blocked = kept.reason;
}

// A target doesn't know the job's inputs, so over_input is not set here; OutputSource::view sets
// it.
OutputView OutputView::of(const OutputTarget& target, const std::optional<std::filesystem::path>& home) {
  OutputView view;
  view.name_input = target.name_input;
  view.blocked = target.blocked;
  view.file_name = target.name + ".pdf";
  const std::filesystem::path whole = target.folder / view.file_name;
  view.path = naming::paths::display_path(whole, home);
  view.folder = naming::paths::display_path(target.folder, home);
  view.folder_name = naming::paths::folder_name(target.folder, home);
  // Tested on the path itself: its text form replaces bytes that are not
  // UTF-8 and would name another file, or none.
  view.exists = entry_exists(whole);
  return view;
}

Json OutputView::to_json() const {
  return core::wire::write(*this);
}

// Copies out of the slot what the view needs, so that view() can do its work without the slot. The
// inputs go along only in Single and Merge, where one path is tested against them.
OutputSource OutputSource::of(const slot::Slot& slot) {
  if (slot.mode != JobMode::Separate) {
    OutputSource source{slot.target, {}};
    source.inputs.reserve(slot.files.size());
    // Failed files are included: they too must not be overwritten unnoticed.
    for (const JobFile& file : slot.files) source.inputs.push_back(file.path);
    return source;
  }
  Separate separate;
  separate.folder = slot.separate_folder;
  // A job without folders has no Mirror; only a job of one folder names
  // its mirrored folder.
  if (slot.folder) {
    separate.mirror = slot.folder->mirror;
    if (slot.folder->roots.size() == 1) {
      // The name stays unset when the mirrored root has no last component, as with "/".
      const auto root = core::scan::mirror_root(slot.folder->roots.front(), std::nullopt, slot.lang);
      if (root && !root->filename().empty()) separate.mirror_name = core::utf8::to_valid(root->filename().native());
    }
  }
  each_separate_output(slot, [&](const JobFile&) { ++separate.count; });
  return {std::move(separate), {}};
}

// Fills either the fields of a single target or the separate line, never both.
OutputView OutputSource::view() const {
  const std::optional<std::filesystem::path> home = output::home_folder();
  if (const auto* target = std::get_if<OutputTarget>(&value)) {
    OutputView view = OutputView::of(*target, home);
    // Only a name that is taken can be an input's; the guard's file-system
    // work is left for that case.
    if (view.exists) view.over_input = output::TakenNames(inputs).contains(target->folder / view.file_name);
    return view;
  }
  const Separate& separate = std::get<Separate>(value);
  SeparateView line;
  line.count = saturate_u32(separate.count);
  // Without a chosen folder, both folder fields stay unset.
  if (separate.folder) {
    line.folder = naming::paths::display_path(*separate.folder, home);
    line.folder_name = naming::paths::folder_name(*separate.folder, home);
  }
  line.mirror = separate.mirror;
  line.mirror_name = separate.mirror_name;
  OutputView view;
  view.separate = std::move(line);
  return view;
}

namespace output {

// A HOME that is set and not empty wins; otherwise the user database is asked for the real user
// id. Gives nothing when neither names a folder.
std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  // sysconf returns -1 when there is no fixed limit, and the buffer then gets 16,384 bytes.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16'384, '\0');
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A user without an entry is no error for getpwuid_r: it returns 0 and leaves found null, so
  // both have to be tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  // pw_dir points into the buffer, so the path has to copy it before the function returns.
  return std::filesystem::path(found->pw_dir);
}

// Follows symbolic links, unlike entry_exists, so a link and its target have the same identity.
// The device is part of it because inode numbers repeat between file systems. A path that can't be
// read has no identity.
std::optional<FileIdentity> stat_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

TakenNames::TakenNames(const std::vector<JobFile>& files, IdentityOf identity) : identity_(std::move(identity)) {
  for (const JobFile& file : files) add(file.path);
}

TakenNames::TakenNames(const std::vector<std::string>& paths, IdentityOf identity) : identity_(std::move(identity)) {
  for (const std::string& path : paths) add(path);
}

void TakenNames::add(const std::string& path) {
  // Pasted content has an empty path, which must not become a taken name.
  if (path.empty()) return;
  texts_.insert(naming::paths::folded_path(path));
  // An input that is gone has no identity but is still known by its text.
  if (auto known = identity_(path)) identities_.insert(*known);
}

// The text test comes first because it needs no look at the file system.
bool TakenNames::contains(const std::filesystem::path& path) const {
  if (texts_.contains(naming::paths::folded_path(path))) return true;
  // The same file under another spelling: the text test misses a folder
  // reached through a symbolic link, "." and ".." steps and hard links.
  // A final symbolic link is followed too: writing through it would
  // replace the input it points at.
  if (identities_.empty()) return false;
  // A path where nothing exists yet has no identity, so only its text could have matched.
  const auto known = identity_(path);
  return known && identities_.contains(*known);
}

}  // namespace output

// Tries the name as it is, then numbered forms: "a.pdf", "a (1).pdf", "a (2).pdf" and so on, until
// nothing is found under the path.
std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view name) {
  std::filesystem::path candidate = folder / std::string(name);
  if (!entry_exists(candidate)) return candidate;
  const std::size_t dot = name.rfind('.');
  // A dot at the very start begins no extension: ".pdf" is all stem, and the number goes behind
  // it.
  const bool split = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = split ? name.substr(0, dot) : name;
  const std::string suffix = split ? std::string(name.substr(dot)) : std::string();
  // The stem is clipped before the number is added, so clipping can't cut the number off.
  const std::string clipped = naming::sanitize::clip(stem).text;
  for (std::uint64_t n = 1;; ++n) {
    candidate = folder / (clipped + " (" + std::to_string(n) + ")" + suffix);
    if (!entry_exists(candidate)) return candidate;
  }
}

selvo::utils::Expected<OutputView, render::EngineError> JobManager::output(JobId job) {
  // The function changes nothing; change is called for the OutputSource it returns.
  SELVO_TRY(const OutputSource source, change(job, [](slot::Slot&) -> selvo::utils::Expected<bool, render::EngineError> {
    return false;
  }));
  return source.view();
}

// The target's folder outside Separate mode. In Separate mode it is the chosen folder, else the
// folder of the first file that converts, and an empty path when none does.
selvo::utils::Expected<std::filesystem::path, render::EngineError> JobManager::output_folder(JobId job) {
  const std::lock_guard lock(shared_->mutex);
  const slot::Slot* slot = find(job);
  if (slot == nullptr) return selvo::utils::unexpected(render::EngineError::of_no_job());
  if (slot->mode != JobMode::Separate) return slot->target.folder;
  if (slot->separate_folder) return *slot->separate_folder;
  std::optional<std::filesystem::path> first;
  each_separate_output(*slot, [&](const JobFile& file) {
    if (!first) first = std::filesystem::path(file.path).parent_path();
  });
  return first.value_or(std::filesystem::path());
}

selvo::utils::Expected<OutputView, render::EngineError> JobManager::set_output_name(JobId job, std::string_view typed) {
  SELVO_TRY(const OutputSource source,
            change(job, [&](slot::Slot& slot) -> selvo::utils::Expected<bool, render::EngineError> {
              if (slot.busy()) return selvo::utils::unexpected(render::EngineError::of_busy());
              // A copy, since set_typed overwrites the name. Typing that leads to the same stem
              // makes no new revision.
              const std::string before = slot.target.name;
              slot.target.set_typed(typed);
              // From here on plan_output leaves the name alone.
              slot.name_typed = true;
              // Only the merged document carries the job's name.
              return slot.mode == JobMode::Merge && slot.target.name != before && slot.bump().must;
            }));
  return source.view();
}

selvo::utils::Expected<OutputView, render::EngineError> JobManager::set_output_folder(
    JobId job, const std::filesystem::path& folder) {
  SELVO_TRY(const OutputSource source,
            change(job, [&](slot::Slot& slot) -> selvo::utils::Expected<bool, render::EngineError> {
              if (slot.busy()) return selvo::utils::unexpected(render::EngineError::of_busy());
              if (slot.mode == JobMode::Separate) {
                slot.separate_folder = folder;
                // One chosen folder for all outputs takes the place of the mirrored tree.
                if (slot.folder) slot.folder->mirror = false;
              } else {
                slot.target.folder = folder;
                slot.target.blocked.reset();
                // Keeps plan_output from putting a merged job's folder back to the derived one.
                slot.folder_chosen = true;
              }
              return false;
            }));
  return source.view();
}

selvo::utils::Expected<bool, render::EngineError> JobManager::writes_over_input(JobId job,
                                                                              const std::filesystem::path& path) {
  std::vector<JobFile> files;
  {
    const std::lock_guard lock(shared_->mutex);
    const slot::Slot* slot = find(job);
    if (slot == nullptr) return selvo::utils::unexpected(render::EngineError::of_no_job());
    // A copy, so that nothing below depends on the slot once the lock is gone. Loaded sources are
    // shared pointers, so their content is not duplicated.
    files = slot->files;
  }
  // The files' identities are read without the lock.
  return output::TakenNames(files, shared_->identity).contains(path);
}

// An empty value means that nothing was saved yet; an unknown job is an error instead.
selvo::utils::Expected<std::optional<std::filesystem::path>, render::EngineError> JobManager::last_saved(JobId job) {
  const std::lock_guard lock(shared_->mutex);
  const slot::Slot* slot = find(job);
  if (slot == nullptr) return selvo::utils::unexpected(render::EngineError::of_no_job());
  return slot->last_saved;
}

}  // namespace pilvar::engine
