#pragma once
// Saving one PDF to its target: the first attempt probes the folder and
// asks before taking a name that is in use; the person's answer comes back
// as a decision and runs the flow from that branch.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/lang.hpp"
#include "pilvar/engine/batch.hpp"
#include "pilvar/engine/error_view.hpp"
#include "pilvar/engine/output.hpp"
#include "pilvar/engine/save/atomic.hpp"

namespace pilvar::engine::save::flow {

// A question the person must answer.
enum class DecisionKind : std::uint8_t {
  // A file with the name exists: Keep Both, Replace, Cancel.
  Collision,
  // The folder can't be written: Choose Folder…, Cancel.
  Unwritable,
  // The file being replaced is open elsewhere; nothing asks it yet.
  InUse,
};

std::string_view to_string(DecisionKind kind);

// The answer to a collision.
enum class SaveDecision : std::uint8_t { KeepBoth, Replace };

// Where a batch stands when it asks.
struct BatchAsk {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  // Files after this one that "apply to all" would cover.
  std::uint32_t remaining = 0;
};

// The PDF is written: its name and where it is, as a batch records them too.
using Saved = FileOutcome::Saved;

struct NeedsDecision {
  DecisionKind kind = DecisionKind::Collision;
  // The name asked about, with ".pdf".
  std::string file_name;
  std::string folder;
  std::string folder_name;
  // What Keep Both would save as; collisions only.
  std::optional<std::string> keep_both_name;
  // Present while a batch asks.
  std::optional<BatchAsk> batch;
  // An `Unwritable` folder that isn't there at all (moved or deleted since
  // it was chosen), which the question says instead of a folder that
  // refuses new files.
  bool missing = false;
};

// Nothing was written and nothing was left behind.
struct Failed {
  ErrorView error;
};

// A batch save ended.
struct Finished {
  BatchSummary summary;
};

struct SaveOutcome {
  // The variants by the names the page reads.
  using Saved = flow::Saved;
  using NeedsDecision = flow::NeedsDecision;
  using Failed = flow::Failed;
  using Finished = flow::Finished;
  std::variant<Saved, NeedsDecision, Failed, Finished> value;

  // An object whose "status" names the variant.
  nlohmann::ordered_json to_json() const;
};

// A save step that ended as asked: a PDF was written (`Saved`), or a batch
// finished that completed (`BatchSummary::completed`). Questions, failures
// and batches that saved nothing, failed, left files unsaved or were
// cancelled are not.
bool completed(const SaveOutcome& outcome);

// The outcome of one save, with the path it wrote when it saved.
struct Flowed {
  SaveOutcome outcome;
  std::optional<std::filesystem::path> written;
};

// A PDF's bytes as the writer takes them.
inline std::string_view as_bytes(const std::vector<std::uint8_t>& pdf) {
  return {reinterpret_cast<const char*>(pdf.data()), pdf.size()};  // NOLINT: bytes written as they are
}

// The path a target saves to: its folder joined with its name and ".pdf".
std::filesystem::path target_path(const OutputTarget& target);

// Saves the bytes to the target; no decision is the first attempt. Paths
// are shown relative to `home`; errors are worded in `lang`.
Flowed save_pdf(std::string_view bytes, const OutputTarget& target, std::optional<SaveDecision> decision,
                const std::optional<std::filesystem::path>& home, core::Lang lang,
                const atomic::SystemCalls& calls = atomic::system_calls());

// The question of the kind about the target.
NeedsDecision ask(DecisionKind kind, const OutputTarget& target, const std::optional<std::filesystem::path>& home);

}  // namespace pilvar::engine::save::flow
