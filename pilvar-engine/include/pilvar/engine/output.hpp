#pragma once
// Where a job's PDF goes: the target of a Single or Merge job (folder, stem,
// what the name field shows and why the last edit lost characters), the
// Output section the page shows, the free name that Keep Both takes, and the
// guard that keeps a save from landing on one of the job's own inputs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/naming.hpp"

namespace pilvar::engine {

struct JobFile;

namespace slot {
class Slot;
}

using core::naming::sanitize::BlockReason;

// The one PDF of a Single or Merge job.
struct OutputTarget {
  std::filesystem::path folder;
  // The stem, sanitised, without ".pdf".
  std::string name;
  // What the name field shows: the typed text with refused characters removed.
  std::string name_input;
  // Set when the last edit lost characters.
  std::optional<BlockReason> blocked;

  // The default target of one input file: next to it, under its default stem.
  static OutputTarget for_input(const std::filesystem::path& input, bool keep_original_extension);
  // The person typed a name; the folder stays.
  void set_typed(std::string_view typed);

  friend bool operator==(const OutputTarget&, const OutputTarget&) = default;
};

// Separate mode's folder line: how many PDFs, and where they go.
struct SeparateView {
  std::uint32_t count = 0;
  // Null when each PDF goes next to its input.
  std::optional<std::string> folder;
  std::optional<std::string> folder_name;
  // Null for a job without folders.
  std::optional<bool> mirror;
  std::optional<std::string> mirror_name;

  friend bool operator==(const SeparateView&, const SeparateView&) = default;
};

// The Output section of the page.
struct OutputView {
  std::string name_input;
  std::optional<BlockReason> blocked;
  // The name that will be saved, with ".pdf".
  std::string file_name;
  // The folder's full path as shown to people.
  std::string folder;
  std::string folder_name;
  // The target path as shown to people.
  std::string path;
  // Something is already there under this name (a dangling link counts).
  bool exists = false;
  // That file is one of the job's inputs: Save refuses it rather than ask.
  bool over_input = false;
  std::optional<SeparateView> separate;

  // The view of a target; looks at the file system.
  static OutputView of(const OutputTarget& target, const std::optional<std::filesystem::path>& home);

  // Members "name_input", "blocked", "file_name", "folder", "folder_name",
  // "path", "exists", "over_input" and "separate".
  nlohmann::ordered_json to_json() const;

  friend bool operator==(const OutputView&, const OutputView&) = default;
};

// What a job's Output section is computed from: taken under the job table's
// lock, turned into a view after it is released.
struct OutputSource {
  struct Separate {
    std::optional<std::filesystem::path> folder;
    std::optional<bool> mirror;
    std::optional<std::string> mirror_name;
    std::uint64_t count = 0;
  };
  std::variant<OutputTarget, Separate> value;
  // The paths of the job's inputs, for a target: Save refuses to write over
  // them, so the view must not promise a question about replacing one.
  std::vector<std::string> inputs;

  static OutputSource of(const slot::Slot& slot);
  // Reads the current user's home folder and the file system.
  OutputView view() const;
};

namespace output {

// The current user's home folder, when it can be told.
std::optional<std::filesystem::path> home_folder();

// The file a path names (following links), by its device and inode.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;
// How the input guard asks the file system who a path is; none when it
// can't be told. The guard's only file-system work, so a test can count it.
using IdentityOf = std::function<std::optional<FileIdentity>(const std::filesystem::path&)>;
// The system's answer (`stat`).
std::optional<FileIdentity> stat_identity(const std::filesystem::path& path);

// The input paths of a job, by their text and by the files they name, so
// that an output path that spells an input differently (another case, a
// symbolic link in a folder, "./" or "..", another hard link) is still
// known for what it is. It asks the file system, so it is never made or
// asked with the job table locked.
class TakenNames final {
 public:
  explicit TakenNames(const std::vector<JobFile>& files, IdentityOf identity = stat_identity);
  // The inputs by their paths; empty ones (pasted content) name nothing.
  explicit TakenNames(const std::vector<std::string>& paths, IdentityOf identity = stat_identity);

  // The path names one of the job's inputs.
  bool contains(const std::filesystem::path& path) const;

 private:
  void add(const std::string& path);

  IdentityOf identity_;
  std::set<std::string> texts_;
  std::set<FileIdentity> identities_;
};

}  // namespace output

// The file name Keep Both saves under: `name` itself when nothing is there,
// else the stem with " (n)" for the first n from 1 that is free.
std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view name);

}  // namespace pilvar::engine
