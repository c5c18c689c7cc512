/*
 * Prepares the items of a batch save and closes the batch with a summary. collect_items joins the
 * job's files with their planned outputs. finish_batch turns the recorded results and the items
 * left over into one outcome per file and counts them by kind. The batch's cursor marks the first
 * item without a result. finish_batch changes the job, so run_batch and save_cancel call it with
 * the job table's lock held.
 */
#include "pilvar/engine/batch.hpp"

#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "pilvar/engine/events.hpp"
#include "pilvar/engine/shapes.hpp"
#include "pilvar/engine/slot.hpp"
#include "saturate.hpp"

namespace pilvar::engine {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

Json FileOutcome::to_json() const { return core::wire::write(*this); }

Json FileResult::to_json() const { return core::wire::write(*this); }

Json BatchSummary::to_json() const { return core::wire::write(*this); }

namespace batch {

std::vector<BatchItem> collect_items(const slot::Slot& slot, const std::vector<slot::PlannedOutput>& plan) {
  // The map points into `plan`, which outlives it; a file planned twice keeps its first entry.
  // Files without a plan or a loaded source get no item, and the rest keep the order of the job's
  // list.
  std::map<ids::FileId, const core::naming::plan::OutputPlan*> planned;
  for (const slot::PlannedOutput& entry : plan) planned.emplace(entry.file, &entry.plan);
  std::vector<BatchItem> items;
  for (const JobFile& file : slot.files) {
    const auto found = planned.find(file.id);
    const SharedLoaded* source = file.loaded();
    if (found == planned.end() || source == nullptr) continue;
    BatchItem item;
    item.name = file.name;
    item.target.folder = found->second->folder;
    item.target.name = found->second->stem;
    item.target.name_input = found->second->stem;
    item.source = *source;
    item.id = file.id;
    item.mirrored = slot.mirrored_folder(file).has_value();
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace batch

namespace slot {

BatchSummary Slot::finish_batch() {
  BatchSummary summary;
  if (!batch) return summary;
  BatchState finished = std::move(*batch);
  // The batch leaves the job first, so a second call finds none and returns an empty summary.
  batch.reset();
  std::map<ids::FileId, FileResult> by_file;
  for (FileResult& result : finished.results) by_file.insert_or_assign(result.id, std::move(result));
  for (std::size_t i = finished.cursor; i < finished.items.size(); ++i) {
    const batch::BatchItem& item = finished.items[i];
    // With 5 items and the cursor at 3, items 3 and 4 are entered as not saved; try_emplace leaves
    // a result already recorded for the same id alone.
    by_file.try_emplace(item.id, FileResult{item.name, item.id, FileOutcome{FileOutcome::NotSaved{}}});
  }
  batch_results.clear();
  std::uint64_t saved = 0;
  std::uint64_t failed = 0;
  std::uint64_t skipped = 0;
  std::uint64_t not_saved = 0;
  for (const JobFile& file : files) {
    const auto found = by_file.find(file.id);
    if (found == by_file.end()) continue;
    const FileOutcome& outcome = found->second.outcome;
    if (std::holds_alternative<FileOutcome::Saved>(outcome.value)) ++saved;
    if (std::holds_alternative<FileOutcome::Failed>(outcome.value)) ++failed;
    if (std::holds_alternative<FileOutcome::Skipped>(outcome.value)) ++skipped;
    if (std::holds_alternative<FileOutcome::NotSaved>(outcome.value)) ++not_saved;
    batch_results.insert_or_assign(file.id, outcome);
    summary.files.push_back(std::move(found->second));
  }
  summary.saved = saturate_u32(saved);
  summary.failed = saturate_u32(failed);
  summary.skipped = saturate_u32(skipped);
  summary.not_saved = saturate_u32(not_saved);
  summary.cancelled = finished.cancel->load();
  return summary;
}

}  // namespace slot
}  // namespace pilvar::engine
