/*
 * Builds a snapshot of a job from its slot: the shown document's stored outcome, a row for each
 * file, and job-wide facts such as kind, name and busy state. The slot is only read. The shorter
 * info_of() makes the output plan and passes it to the longer one, which does the assembly. One
 * file, the selected one or else the first, stands for the whole job where a single kind or name
 * is needed.
 */
#include "pilvar/engine/info.hpp"

#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "pilvar/engine/shapes.hpp"
#include "pilvar/engine/slot.hpp"

namespace pilvar::engine {
namespace {

using Json = nlohmann::ordered_json;

// The selected file when it is in the list, else the first file.
const JobFile* row_file(const slot::Slot& slot) {
  // The selected id may no longer be in the list; the first file then stands in.
  if (slot.selected) {
    if (const JobFile* selected = slot.file(*slot.selected)) return selected;
  }
  return slot.files.empty() ? nullptr : &slot.files.front();
}

// Tries the row's loaded content, then the kind noted for a row that failed to load, then the
// first file that did load. Markdown is the answer when none of these exists, as in an empty job.
core::SourceKind kind_of(const slot::Slot& slot, const JobFile* row) {
  if (row != nullptr) {
    if (const SharedLoaded* source = row->loaded()) return (*source)->kind;
    if (row->known_kind) return *row->known_kind;
  }
  for (const JobFile& file : slot.files) {
    if (const SharedLoaded* source = file.loaded()) return (*source)->kind;
  }
  return core::SourceKind::Markdown;
}

std::optional<ErrorView> skipped_of(const slot::Slot& slot) {
  // A merge whose only loaded file is a PDF has nothing to convert. Files that failed to load
  // aren't counted, so one PDF beside a broken file still gives this reason, while two PDFs give
  // none.
  if (slot.mode == JobMode::Merge) {
    const JobFile* only = nullptr;
    std::size_t loaded = 0;
    for (const JobFile& file : slot.files) {
      if (file.loaded() == nullptr) continue;
      only = &file;
      ++loaded;
    }
    if (loaded == 1 && only->is_pdf()) return already_pdf(slot.lang);
    return std::nullopt;
  }
  if (!slot.selected) return std::nullopt;
  const JobFile* selected = slot.file(*slot.selected);
  if (selected == nullptr) return std::nullopt;
  if (const SharedError* error = std::get_if<SharedError>(&selected->source)) {
    return ErrorView::of(**error, slot.lang);
  }
  if (selected->is_pdf()) return already_pdf(slot.lang);
  return std::nullopt;
}

}  // namespace

std::string_view to_string(JobMode mode) {
  switch (mode) {
    case JobMode::Single:
      return "Single";
    case JobMode::Separate:
      return "Separate";
    case JobMode::Merge:
      break;
  }
  return "Merge";
}

Json LargeQuestion::to_json() const {
  return core::wire::write(*this);
}

Json JobInfo::to_json() const {
  return core::wire::write(*this);
}

namespace info {

JobInfo info_of(JobId job, const slot::Slot& slot, OutputView output) {
  return info_of(job, slot, std::move(output), slot.output_plan(slot.separate_folder));
}

JobInfo info_of(JobId job, const slot::Slot& slot, OutputView output, std::vector<slot::PlannedOutput> plan) {
  JobInfo info;
  info.job = job;
  info.mode = slot.mode;
  info.selected = slot.selected;
  info.rev = slot.rev;
  info.options = slot.options;

  const JobFile* row = row_file(slot);
  info.kind = kind_of(slot, row);
  info.auto_page_numbers = info.kind != core::SourceKind::Image;

  const std::optional<DocKey> shown = slot.shown_doc();
  // With no document shown, the selected file's id is used, and the merged document's number when
  // nothing is selected either.
  info.doc = shown ? shown->number() : slot.selected.value_or(MERGED_DOC);
  if (shown) {
    if (const slot::Outcome* stored = slot.outcome(*shown)) {
      events::OutcomeEvent event = events::outcome_event(job, *shown, *stored, slot.lang);
      if (auto* rendered = std::get_if<RenderedEvent>(&event)) {
        info.rendered = std::move(*rendered);
      } else {
        // std::get throws on a mismatch, so this relies on an outcome event being one of these two
        // kinds.
        info.failed = std::move(std::get<RenderFailedEvent>(event));
      }
    }
  }

  // Names are moved out of this map as the rows are built, so a file id must occur only once in
  // the list. A file without a planned output gets an empty name.
  std::map<ids::FileId, std::string> planned;
  for (slot::PlannedOutput& each : plan) {
    planned.emplace(each.file, std::move(each.plan.stem) + ".pdf");
  }
  const bool one_tree = slot.one_tree();
  for (const JobFile& file : slot.files) {
    const auto name = planned.find(file.id);
    info.files.push_back(
        FileView::of(slot, file, name == planned.end() ? std::string() : std::move(name->second), one_tree));
  }
  // A saved Single job's row names the PDF it went under.
  if (slot.saved_as && slot.mode == JobMode::Single && row != nullptr) {
    // `converts` is false for a PDF in a Single job, so such a row isn't given the saved name.
    for (FileView& view : info.files)
      if (view.id == row->id && view.converts) view.output_name = *slot.saved_as;
  }

  // A job of one folder is known by the folder's name.
  if (slot.one_tree()) {
    // one_tree() holds only with exactly one root, which makes front() valid here.
    info.file_name = display_file_name(slot.folder->roots.front().native());
  } else if (row != nullptr) {
    info.file_name = row->name;
  }
  info.skipped = skipped_of(slot);
  info.busy = slot.busy();
  info.paste = PasteInfo::of(slot);
  info.large = LargeQuestion::of(slot);
  if (slot.folder) info.scan = ScanView::of(*slot.folder);
  info.output = std::move(output);
  return info;
}

}  // namespace info
}  // namespace pilvar::engine
