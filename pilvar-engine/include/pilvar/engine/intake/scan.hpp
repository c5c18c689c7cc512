#pragma once
// Arriving paths into loaded sources, in four steps that never touch a job:
// split folders from files, scan the folders for files of the accepted
// kinds, merge what they found with the loose files (recording each found
// file's place in its folder tree), and load the files the job lacks. The
// callers hold no lock of the job manager while these run.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "pilvar/core/scan.hpp"
#include "pilvar/engine/folder.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/prepare.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::engine {

// What the page shows while a folder opens: "Found {count} files…" and
// "Opening {done} of {total}…". Counts saturate at the largest 32-bit value.
struct IntakeProgress {
  struct Scanning {
    std::uint32_t found = 0;
    friend bool operator==(const Scanning&, const Scanning&) = default;
  };
  struct Opening {
    std::uint32_t done = 0;
    std::uint32_t total = 0;
    friend bool operator==(const Opening&, const Opening&) = default;
  };
  std::variant<Scanning, Opening> value;

  friend bool operator==(const IntakeProgress&, const IntakeProgress&) = default;
};

// The progress and cancel channel of one intake, made by its caller. The
// scan and the load step share `last_report`, so that together they send
// about ten reports a second at most.
struct ScanReporter {
  using Clock = std::chrono::steady_clock;

  // Called on the scanning thread.
  std::function<void(const IntakeProgress&)> sink;
  // Once set, the steps stop at their next check with "engine.cancelled".
  // May be null: nobody cancels.
  std::shared_ptr<const std::atomic<bool>> cancel;
  std::optional<Clock::time_point> last_report;
  // The monotonic clock; tests give their own.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };

  bool cancelled() const;
  // Sends the report when the last one is at least 100 ms old, or always.
  void report(IntakeProgress progress, bool always);
};

// At most this many files in one job, whatever the folders hold.
inline constexpr std::uint32_t kMaxJobFiles = 5000;
// No folder deeper than this below a root folder is listed.
inline constexpr std::size_t kMaxScanDepth = 64;

namespace intake::scan {

struct Entry {
  std::string name;  // raw file-system name
  std::filesystem::path path;
  // A directory that is not an unpacked EPUB (which lists like a file).
  bool is_folder = false;
};

struct Found {
  std::filesystem::path path;
  std::vector<std::string> segments;
};

// A subfolder that could not be listed; it shows in the file list beside its
// siblings as a file that failed.
struct Unread {
  std::filesystem::path path;
  // Those of the folder it is listed in.
  std::vector<std::string> segments;
  render::EngineError error;
};

struct Scanned {
  std::vector<Found> found;
  std::vector<Unread> unread;
};

// A folder's regular files and folders, symbolic links and special files
// left out: files first, each group in natural order of the names (ties by
// their bytes). The system's error when the folder cannot be listed.
selvo::utils::Expected<std::vector<Entry>, std::error_code> read_sorted(const std::filesystem::path& folder);

// Every file of the accepted kinds under `root`, depth first with a folder's
// files before its subfolders. Fails with "engine.folder_too_many" when more
// than `limit` files are found.
selvo::utils::Expected<Scanned, render::EngineError> scan_folder(const std::filesystem::path& root,
                                                                  const core::ScanOptions& options,
                                                                  std::uint32_t limit, ScanReporter& reporter);

}  // namespace intake::scan

struct SplitPaths {
  std::vector<std::filesystem::path> folders;
  std::vector<std::filesystem::path> files;
};

struct Gathered {
  struct File {
    std::filesystem::path path;
    // None for a file given directly.
    std::optional<TreePlace> place;
  };
  struct Unread {
    std::filesystem::path path;
    TreePlace place;
    render::EngineError error;
  };
  std::vector<File> files;
  std::vector<Unread> unread;
};

// Folders to scan and everything else, in arrival order, repeats dropped.
SplitPaths split_paths(const std::vector<std::filesystem::path>& paths);

// Scans the folders (the first gets the root index `root_base`) and merges
// what they found with the loose files; `existing` files already count
// against the job's limit.
selvo::utils::Expected<Gathered, render::EngineError> gather_paths(const std::vector<std::filesystem::path>& folders,
                                                                   std::uint32_t root_base,
                                                                   const std::vector<std::filesystem::path>& files,
                                                                   std::uint32_t existing,
                                                                   const core::ScanOptions& options,
                                                                   ScanReporter& reporter);

// Each placed file's and unread folder's place; a later entry for the same
// path wins.
Places places_of(const Gathered& gathered);

using Loader = std::function<render::prepare::LoadResult(const std::string& path)>;
using LoadedPaths = std::vector<std::pair<std::filesystem::path, render::prepare::LoadResult>>;

// Loads every gathered file whose key is not in `skip`, then lists each
// unread folder with its error. A file that fails to load is a result like
// any other; only cancelling fails the step, and then nothing survives.
selvo::utils::Expected<LoadedPaths, render::EngineError> load_gathered(const Gathered& gathered,
                                                                      const std::unordered_set<std::string>& skip,
                                                                      ScanReporter& reporter,
                                                                      const Loader& load = render::prepare::load);

}  // namespace pilvar::engine
