/*
 * Turns dropped or chosen paths into a flat list of files to load, each with an optional place in
 * a folder tree. Control runs from split_paths to gather_paths, which scans one root at a time
 * through scan_folder, walk and read_sorted, and then to load_gathered, which opens what was
 * found. Unreadable subfolders travel beside the files and come out at the end as failed entries,
 * so they don't stop a scan. One ScanReporter goes through scanning and loading, carrying both the
 * progress throttle and the cancel flag. Nothing here locks or touches a job.
 */
#include "pilvar/engine/intake/scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <memory>

#include "pilvar/core/naming.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/folder_list.hpp"
#include "saturate.hpp"

namespace pilvar::engine {

using render::EngineError;
using selvo::utils::Expected;
using selvo::utils::unexpected;

namespace {

constexpr std::chrono::milliseconds kReportInterval{100};

// Closes the directory on every way out of read_sorted. Copying is deleted because two owners
// would close the same stream twice. A null pointer is accepted, so a failed opendir can be
// wrapped first and tested afterwards.
class DirHandle final {
 public:
  explicit DirHandle(DIR* dir) : dir_(dir) {}
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

enum class EntryType { Other, File, Folder };

// The entry's own type: a symbolic link is a link, never what it points to.
EntryType type_of(DIR* dir, const dirent& entry) {
  unsigned char type = entry.d_type;
  // Some file systems don't fill in d_type, so the entry is looked up by its name relative to the
  // open directory. AT_SYMLINK_NOFOLLOW keeps the answer equal to what d_type would have said for
  // a link. An entry that vanished in the meantime counts as Other, which read_sorted leaves out.
  if (type == DT_UNKNOWN) {
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryType::Other;
    if (S_ISREG(info.st_mode)) type = DT_REG;
    if (S_ISDIR(info.st_mode)) type = DT_DIR;
  }
  if (type == DT_REG) return EntryType::File;
  if (type == DT_DIR) return EntryType::Folder;
  return EntryType::Other;
}

// State of one scan_folder call, shared by all levels of the recursion. `segments` holds the
// folder names from the root down to the folder being walked: for root/a/b/x it is {a, b} when x
// is recorded. The references must outlive the walk.
struct Walk {
  const core::ScanOptions& options;
  std::uint32_t limit;
  ScanReporter& reporter;
  intake::scan::Scanned out;
  std::vector<std::string> segments;
};

bool hidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

Expected<void, EngineError> walk(const std::vector<intake::scan::Entry>& entries, Walk& state) {
  for (const intake::scan::Entry& entry : entries) {
    if (state.reporter.cancelled()) return unexpected(EngineError::of_cancelled());
    if (!entry.is_folder) {
      if (state.options.skip_hidden && hidden(entry.name)) continue;
      // A file whose kind isn't wanted is passed over before the limit is looked at, so it takes
      // no room. With a limit of 0, a folder without matching files still scans without an error,
      // and the first matching file fails.
      if (!state.options.kind_of(entry.path)) continue;
      // The error names the job's limit, whatever room this scan had.
      if (state.out.found.size() >= state.limit) return unexpected(EngineError::of_folder_too_many(kMaxJobFiles));
      state.out.found.push_back({entry.path, state.segments});
      state.reporter.report({IntakeProgress::Scanning{saturate_u32(state.out.found.size())}}, false);
      continue;
    }
    if (!state.options.subfolders) continue;
    if (state.options.skip_hidden && hidden(entry.name)) continue;
    // The size of `segments` is the depth of the current folder, 0 at the root. Were the maximum
    // 2, files in root/a/b would be found, but root/a/b/c would not be entered. Folders left out
    // here are not reported as unread.
    if (state.segments.size() >= kMaxScanDepth || state.options.skips_folder(core::utf8::to_valid(entry.name))) {
      continue;
    }
    auto listed = intake::scan::read_sorted(entry.path);
    if (!listed) {
      // The name isn't pushed yet, so an unreadable folder is recorded under its parent's
      // segments, just as a file in that parent would be.
      state.out.unread.push_back(
          {entry.path, state.segments, EngineError::of_folder_unreadable(entry.path, listed.error())});
      continue;
    }
    state.segments.push_back(entry.name);
    auto walked = walk(*listed, state);
    // Popped before the result is looked at, so `segments` is back to the parent's on success and
    // on failure, and the next sibling starts from the right place.
    state.segments.pop_back();
    if (!walked) return walked;
  }
  return {};
}

}  // namespace

// The flag is optional: without one a scan can't be cancelled. Relaxed order is enough, since only
// the flag itself is read and no other data depends on it.
bool ScanReporter::cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

void ScanReporter::report(IntakeProgress progress, bool always) {
  const Clock::time_point at = now();
  // The interval runs from the last report that was sent, not from the last call. With reports at
  // 0, 60 and 110 ms, the one at 60 is dropped and the one at 110 goes out. A forced report
  // restarts the interval too.
  if (!always && last_report && at - *last_report < kReportInterval) return;
  last_report = at;
  if (sink) sink(progress);
}

namespace intake::scan {

Expected<std::vector<Entry>, std::error_code> read_sorted(const std::filesystem::path& folder) {
  const DirHandle dir(::opendir(folder.c_str()));
  // errno must be read before another library call can overwrite it.
  if (dir.get() == nullptr) return unexpected(std::error_code(errno, std::generic_category()));

  struct Listed {
    Entry entry;
    std::string text;  // the name with invalid UTF-8 replaced, for ordering
  };
  std::vector<Listed> listed;
  while (const dirent* found = ::readdir(dir.get())) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    const EntryType type = type_of(dir.get(), *found);
    if (type == EntryType::Other) continue;
    std::filesystem::path path = folder / name;
    // An unpacked EPUB folder is listed as a file, so walk tests its kind and counts it once
    // instead of descending into it. The check runs only for real folders.
    const bool is_folder = type == EntryType::Folder && !folder_list::is_exploded_epub(path);
    listed.push_back({Entry{std::string(name), std::move(path), is_folder}, core::utf8::to_valid(name)});
  }
  // Files come before folders, so walk takes a folder's own files before it descends. Names that
  // differ only in invalid bytes can have the same replaced text; the raw name then decides, which
  // keeps the order independent of what readdir returned first.
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    if (a.entry.is_folder != b.entry.is_folder) return !a.entry.is_folder;
    const std::strong_ordering natural = core::naming::natural::natural_cmp(a.text, b.text);
    if (natural != std::strong_ordering::equal) return natural == std::strong_ordering::less;
    return a.entry.name < b.entry.name;
  });
  std::vector<Entry> entries;
  entries.reserve(listed.size());
  for (Listed& item : listed) entries.push_back(std::move(item.entry));
  return entries;
}

Expected<Scanned, EngineError> scan_folder(const std::filesystem::path& root, const core::ScanOptions& options,
                                           std::uint32_t limit, ScanReporter& reporter) {
  auto listed = read_sorted(root);
  // A root that can't be read fails the whole scan, unlike a subfolder, which walk only notes in
  // `unread`.
  if (!listed) return unexpected(EngineError::of_folder_unreadable(root, listed.error()));
  Walk state{options, limit, reporter, {}, {}};
  SELVO_CHECK(walk(*listed, state));
  // Forced, because the last count may have been held back by the throttle.
  reporter.report({IntakeProgress::Scanning{saturate_u32(state.out.found.size())}}, true);
  return std::move(state.out);
}

}  // namespace intake::scan

SplitPaths split_paths(const std::vector<std::filesystem::path>& paths) {
  SplitPaths split;
  std::unordered_set<std::string> seen;
  for (const std::filesystem::path& path : paths) {
    // The first spelling of a path wins and the given order is kept within folders and within
    // files.
    if (!seen.insert(path_key(path)).second) continue;
    (folder_list::is_folder(path) ? split.folders : split.files).push_back(path);
  }
  return split;
}

Expected<Gathered, EngineError> gather_paths(const std::vector<std::filesystem::path>& folders, std::uint32_t root_base,
                                             const std::vector<std::filesystem::path>& files, std::uint32_t existing,
                                             const core::ScanOptions& options, ScanReporter& reporter) {
  Gathered gathered;
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // The room left shrinks from root to root: with 10 existing files and 5 gathered so far, the
    // next scan may find kMaxJobFiles - 15. The test before the subtraction keeps the unsigned
    // value from wrapping.
    const std::size_t taken = std::size_t{existing} + gathered.files.size();
    const auto room = static_cast<std::uint32_t>(taken >= kMaxJobFiles ? 0 : kMaxJobFiles - taken);
    SELVO_TRY(intake::scan::Scanned scanned, intake::scan::scan_folder(folders[i], options, room, reporter));
    // Indexes continue after the roots a job already has: with a base of 2, the first folder here
    // becomes root 2.
    const auto root = static_cast<std::uint32_t>(root_base + i);
    for (intake::scan::Found& found : scanned.found) {
      // A folder given twice, or with one of its subfolders, yields each
      // file once, placed under the folder that came first.
      if (!seen.insert(path_key(found.path)).second) continue;
      gathered.files.push_back({std::move(found.path), TreePlace{root, std::move(found.segments)}});
    }
    for (intake::scan::Unread& unread : scanned.unread) {
      gathered.unread.push_back(
          {std::move(unread.path), TreePlace{root, std::move(unread.segments)}, std::move(unread.error)});
    }
  }
  // `seen` isn't extended in this loop, so the list must come without repeats, as split_paths
  // leaves it.
  for (const std::filesystem::path& file : files) {
    // A file that a scan also found keeps its place in the tree.
    if (seen.contains(path_key(file))) continue;
    gathered.files.push_back({file, std::nullopt});
  }
  if (std::size_t{existing} + gathered.files.size() > kMaxJobFiles) {
    return unexpected(EngineError::of_too_many_files(kMaxJobFiles));
  }
  return gathered;
}

Places places_of(const Gathered& gathered) {
  Places places;
  for (const Gathered::File& file : gathered.files) {
    // Files given on their own have no place and get no entry. Unreadable folders do get one,
    // because they become entries of the job's list as well.
    if (file.place) places.insert_or_assign(path_key(file.path), *file.place);
  }
  for (const Gathered::Unread& unread : gathered.unread) places.insert_or_assign(path_key(unread.path), unread.place);
  return places;
}

Expected<LoadedPaths, EngineError> load_gathered(const Gathered& gathered, const std::unordered_set<std::string>& skip,
                                                 ScanReporter& reporter, const Loader& load) {
  // Holds pointers into `gathered`, which must stay unchanged until the loop below is done.
  // Skipped files are left out first, so the total shown is the number that will really be opened.
  std::vector<const Gathered::File*> fresh;
  for (const Gathered::File& file : gathered.files) {
    if (!skip.contains(path_key(file.path))) fresh.push_back(&file);
  }
  const std::uint32_t total = saturate_u32(fresh.size());
  LoadedPaths loaded;
  loaded.reserve(fresh.size() + gathered.unread.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (reporter.cancelled()) return unexpected(EngineError::of_cancelled());
    // `i` counts the files already finished, so three files report 0, 1 and 2 of 3 here, and the
    // forced report after the loop gives 3 of 3. With nothing to open, only 0 of 0 is sent.
    reporter.report({IntakeProgress::Opening{saturate_u32(i), total}}, i == 0);
    loaded.emplace_back(fresh[i]->path, load(fresh[i]->path.native()));
  }
  reporter.report({IntakeProgress::Opening{total, total}}, true);
  for (const Gathered::Unread& unread : gathered.unread) {
    loaded.emplace_back(unread.path, unexpected(unread.error));
  }
  return loaded;
}

}  // namespace pilvar::engine
