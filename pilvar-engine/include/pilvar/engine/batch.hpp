#pragma once
// A batch save of a Separate job: the files it saves, how each one ended,
// and the summary it leaves behind.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/engine/error_view.hpp"
#include "pilvar/engine/files.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/engine/output.hpp"

namespace pilvar::engine {

namespace slot {
class Slot;
struct PlannedOutput;
}  // namespace slot

// How one file of a batch ended.
struct FileOutcome {
  struct Saved {
    std::string file_name;
    // The saved file as shown to people.
    std::string path;
  };
  struct Failed {
    ErrorView error;
  };
  // Not converted: why the program can't, or none when the person chose Skip.
  struct Skipped {
    std::optional<ErrorView> reason;
  };
  // The batch was cancelled before it reached the file.
  struct NotSaved {};
  std::variant<Saved, Failed, Skipped, NotSaved> value;

  // Tagged by "status".
  nlohmann::ordered_json to_json() const;
};

struct FileResult {
  std::string name;
  ids::FileId id = 0;
  FileOutcome outcome;

  nlohmann::ordered_json to_json() const;
};

struct BatchSummary {
  // In the job's list order, each file at most once.
  std::vector<FileResult> files;
  std::uint32_t saved = 0;
  std::uint32_t failed = 0;
  std::uint32_t skipped = 0;
  std::uint32_t not_saved = 0;
  bool cancelled = false;

  // The batch did what it was asked: it saved something, and nothing
  // failed, was left unsaved or was cancelled (skipped files don't count
  // against it). Only then does the after-save action follow, and only then
  // is it a success.
  bool completed() const { return saved > 0 && failed == 0 && not_saved == 0 && !cancelled; }

  nlohmann::ordered_json to_json() const;
};

namespace batch {

// An answer word to a batch's question.
enum class BatchChoice : std::uint8_t {
  // Leave this file unsaved and go on.
  Skip,
  KeepBoth,
  // Replace (a collision), or Try Again (a file in use).
  Replace,
};

struct BatchAnswer {
  BatchChoice choice = BatchChoice::Skip;
  // Do the same for the collisions still to come.
  bool apply_to_all = false;
};

// One file a batch saves.
struct BatchItem {
  std::string name;
  OutputTarget target;
  SharedLoaded source;
  ids::FileId id = 0;
  // The target folder belongs to a mirrored tree and is made before saving.
  bool mirrored = false;
};

// One item per file of the list that loaded and has a planned output, in
// list order.
std::vector<BatchItem> collect_items(const slot::Slot& slot, const std::vector<slot::PlannedOutput>& plan);

}  // namespace batch
}  // namespace pilvar::engine
