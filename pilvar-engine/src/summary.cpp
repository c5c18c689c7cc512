/*
 * Turns the stored batch results of a job into plain text: a line of counts, then a titled block
 * for each outcome group that has files. The job manager's entry point takes the shared lock,
 * looks up the slot and hands it to the free function, which walks the files in list order and
 * sorts their lines by outcome. The helpers word a single line. Nothing here changes the slot.
 */
#include "pilvar/engine/summary.hpp"

#include <array>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <vector>

#include "pilvar/core/i18n.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/engine/slot.hpp"

namespace pilvar::engine {
namespace summary {
namespace {

// The groups in the order the text shows them, matching the order of the
// outcome's alternatives.
struct Group {
  std::string_view count_key;
  std::string_view title_key;
};
constexpr std::array<Group, 4> kGroups = {{
    {"summary.saved", "summary.text.saved"},
    {"summary.failed", "summary.text.failed"},
    {"summary.skipped", "summary.text.skipped"},
    {"summary.not_saved", "summary.text.not_saved"},
}};

std::string reason_line(core::Lang lang, const std::string& name, const std::string& reason) {
  return core::i18n::t(lang, "summary.text.reason_line", {{"name", name}, {"reason", reason}});
}

// The file's line and its group.
std::string line_of(core::Lang lang, const std::string& name, const FileOutcome& outcome) {
  if (const auto* saved = std::get_if<FileOutcome::Saved>(&outcome.value)) {
    return core::i18n::t(lang, "summary.text.saved_line", {{"name", name}, {"path", saved->path}});
  }
  if (const auto* failed = std::get_if<FileOutcome::Failed>(&outcome.value)) {
    return reason_line(lang, name, failed->error.message);
  }
  if (const auto* skipped = std::get_if<FileOutcome::Skipped>(&outcome.value)) {
    // A skip without a reason is the user's own answer to a question, so a fixed phrase stands in
    // for the message.
    return reason_line(lang, name,
                       skipped->reason ? skipped->reason->message : core::i18n::t(lang, "summary.skipped_by_you"));
  }
  // The alternative left over is the not-saved one, which has neither a path nor a reason to show.
  return name;
}

}  // namespace

// Joins the folder names with slashes: "2026" and "june" give "2026/june". No folders gives
// nullopt, not an empty string, so the caller puts no stray slash before the file name.
std::optional<std::string> folder_label(const slot::Slot& slot, const JobFile& file, bool one_tree) {
  const std::vector<std::string> folders = slot.folder_segments(file, one_tree);
  if (folders.empty()) return std::nullopt;
  std::string label;
  for (const std::string& name : folders) label += (label.empty() ? "" : "/") + name;
  return label;
}

std::string summary_text(const slot::Slot& slot) {
  std::array<std::vector<std::string>, kGroups.size()> lines;
  const bool one_tree = slot.one_tree();
  for (const JobFile& file : slot.files) {
    const auto found = slot.batch_results.find(file.id);
    // Files without a stored result are neither listed nor counted.
    if (found == slot.batch_results.end()) continue;
    const std::optional<std::string> label = folder_label(slot, file, one_tree);
    const std::string name = label ? *label + "/" + file.name : file.name;
    // The variant's index picks the bucket directly, so a new outcome alternative needs its row in
    // kGroups.
    lines[found->second.value.index()].push_back(line_of(slot.lang, name, found->second));
  }
  std::string counts;
  std::string blocks;
  for (std::size_t group = 0; group < kGroups.size(); ++group) {
    if (lines[group].empty()) continue;
    if (!counts.empty()) counts += " \u00b7 ";
    counts += core::i18n::tn(slot.lang, kGroups[group].count_key, lines[group].size());
    blocks += "\n\n" + core::i18n::t(slot.lang, kGroups[group].title_key);
    for (const std::string& line : lines[group]) blocks += "\n  " + line;
  }
  return counts + blocks + "\n";
}

}  // namespace summary

// An unknown job is an error, while a known job without results still gives a lone newline.
selvo::utils::Expected<std::string, render::EngineError> JobManager::summary_text(JobId job) {
  // The list and the outcomes read belong to one state of the job.
  const std::lock_guard lock(shared_->mutex);
  const slot::Slot* slot = find(job);
  if (slot == nullptr) return selvo::utils::unexpected(render::EngineError::of_no_job());
  return summary::summary_text(*slot);
}

}  // namespace pilvar::engine
