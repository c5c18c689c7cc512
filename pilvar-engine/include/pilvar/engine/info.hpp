#pragma once
// Everything the page needs to draw one job window: a row per file, the
// selection and the document the preview shows, the options, the revision,
// the Output section, the latest outcome of the shown document (so that a
// window that missed its event still catches up) and the questions that
// belong to the job. Snapshots: built under the job table's lock, owned by
// the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/kinds.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/engine/error_view.hpp"
#include "pilvar/engine/events.hpp"
#include "pilvar/engine/files.hpp"
#include "pilvar/engine/folder.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/engine/output.hpp"
#include "pilvar/engine/paste.hpp"

namespace pilvar::engine {

namespace slot {
class Slot;
struct PlannedOutput;
}

std::string_view to_string(JobMode mode);

// The question asked before large files render.
struct LargeQuestion {
  std::uint32_t files = 0;
  // Their total size as people read it ("48 MB").
  std::string size;
  // About how many pages they make.
  std::uint32_t pages = 0;
  // When exactly one table waits, its rows.
  std::optional<std::uint32_t> rows;

  // The question over the slot's held files; none when nothing is held.
  static std::optional<LargeQuestion> of(const slot::Slot& slot);

  nlohmann::ordered_json to_json() const;
};

struct JobInfo {
  JobId job = 0;
  JobMode mode = JobMode::Single;
  std::vector<FileView> files;
  std::optional<ids::FileId> selected;
  // A file's id, or `MERGED_DOC`.
  std::uint32_t doc = 0;
  // The selected (or first) file's name, for the window's title.
  std::string file_name;
  core::SourceKind kind = core::SourceKind::Markdown;
  core::ConvertOptions options;
  Rev rev = 0;
  OutputView output;
  // What automatic page numbers mean for this kind: all but images get them.
  bool auto_page_numbers = true;
  std::optional<RenderedEvent> rendered;
  std::optional<RenderFailedEvent> failed;
  // Why the shown file can't be converted.
  std::optional<ErrorView> skipped;
  // A batch save runs or waits for an answer.
  bool busy = false;
  // Set for a job made from pasted text.
  std::optional<PasteInfo> paste;
  std::optional<LargeQuestion> large;
  // A folder job's scan section.
  std::optional<ScanView> scan;

  // Members in declaration order; absent ones are null.
  nlohmann::ordered_json to_json() const;
};

namespace info {

// The job's information; reads the slot only, under the caller's lock,
// with the Separate output plan made from the slot's `plan_request` without
// the lock.
JobInfo info_of(JobId job, const slot::Slot& slot, OutputView output, std::vector<slot::PlannedOutput> plan);
// The same with the plan made here, for a slot no other thread can reach.
JobInfo info_of(JobId job, const slot::Slot& slot, OutputView output);

}  // namespace info
}  // namespace pilvar::engine
