#include "pilvar/engine/info.hpp"

#include <limits>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/slot.hpp"

namespace pilvar::engine {
namespace {

using Json = nlohmann::ordered_json;

template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::uint32_t clamped(std::uint64_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : static_cast<std::uint32_t>(n);
}

ErrorView already_pdf(core::Lang lang) { return ErrorView::of(render::EngineError::of_already_pdf(), lang); }

// The Readable view a Code file read from a path offers.
std::optional<core::DataFormat> data_of(const render::prepare::Loaded& source) {
  const std::string* path = source.path();
  if (source.kind != core::SourceKind::Code || path == nullptr) return std::nullopt;
  const std::optional<std::string> extension = render::prepare::extension_of(*path);
  if (!extension || !core::utf8::is_valid(*extension)) return std::nullopt;
  return core::code_langs::data_format(render::prepare::ascii_lower(*extension));
}

// The selected file when it is in the list, else the first file.
const JobFile* row_file(const slot::Slot& slot) {
  if (slot.selected) {
    if (const JobFile* selected = slot.file(*slot.selected)) return selected;
  }
  return slot.files.empty() ? nullptr : &slot.files.front();
}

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

std::string_view to_string(FileStatus status) {
  switch (status) {
    case FileStatus::Ready:
      return "Ready";
    case FileStatus::Rendering:
      return "Rendering";
    case FileStatus::Saved:
      return "Saved";
    case FileStatus::Failed:
      return "Failed";
    case FileStatus::Skipped:
      break;
  }
  return "Skipped";
}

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

FileView FileView::of(const slot::Slot& slot, const JobFile& file, std::string output_name) {
  FileView view;
  view.id = file.id;
  view.name = file.name;
  view.output_name = std::move(output_name);
  view.renamed = file.typed_name.has_value();
  // Files found in folders are labelled by their folders once folder jobs
  // place them; a file given directly has none.
  const SharedLoaded* source = file.loaded();
  if (source == nullptr) {
    view.kind = file.known_kind;
    view.status = FileStatus::Skipped;
    view.reason = ErrorView::of(*std::get<SharedError>(file.source), slot.lang);
    return view;
  }
  const render::prepare::Loaded& loaded = **source;
  view.kind = loaded.kind;
  if (loaded.pdf) view.pages = clamped(loaded.pdf->pages.size());
  view.data = data_of(loaded);
  const bool pdf = file.is_pdf();
  view.converts = slot.mode == JobMode::Merge || !pdf;
  if (slot.mode != JobMode::Merge && pdf) {
    view.status = FileStatus::Skipped;
    view.reason = already_pdf(slot.lang);
    return view;
  }
  // A batch save's results decide the row once batches record them.
  const DocKey own = DocKey::file(file.id);
  if (const slot::Outcome* stored = slot.outcome(own); stored != nullptr && stored->rev() >= slot.rev) {
    if (const auto* failed = std::get_if<slot::Outcome::Failed>(&stored->value)) {
      view.status = FileStatus::Failed;
      view.reason = failed->view;
      return view;
    }
  }
  view.status = slot.rendering && slot.rendering->doc == own ? FileStatus::Rendering : FileStatus::Ready;
  return view;
}

Json FileView::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["folder"] = json_or_null(folder);
  out["kind"] = kind ? Json(core::to_string(*kind)) : Json(nullptr);
  out["pages"] = json_or_null(pages);
  out["data"] = data ? Json(core::to_string(*data)) : Json(nullptr);
  out["converts"] = converts;
  out["output_name"] = output_name;
  out["renamed"] = renamed;
  out["status"] = to_string(status);
  out["reason"] = reason ? events::error_json(*reason) : Json(nullptr);
  return out;
}

Json LargeQuestion::to_json() const {
  Json out = Json::object();
  out["files"] = files;
  out["size"] = size;
  out["pages"] = pages;
  out["rows"] = json_or_null(rows);
  return out;
}

Json JobInfo::to_json() const {
  Json out = Json::object();
  out["job"] = job;
  out["mode"] = to_string(mode);
  out["files"] = Json::array();
  for (const FileView& file : files) out["files"].push_back(file.to_json());
  out["selected"] = json_or_null(selected);
  out["doc"] = doc;
  out["file_name"] = file_name;
  out["kind"] = core::to_string(kind);
  out["options"] = options.to_json();
  out["rev"] = rev;
  out["output"] = output.to_json();
  out["auto_page_numbers"] = auto_page_numbers;
  out["rendered"] = rendered ? rendered->to_json() : Json(nullptr);
  out["failed"] = failed ? failed->to_json() : Json(nullptr);
  out["skipped"] = skipped ? events::error_json(*skipped) : Json(nullptr);
  out["busy"] = busy;
  // Paste jobs and folder jobs fill these once they exist.
  out["paste"] = nullptr;
  out["large"] = large ? large->to_json() : Json(nullptr);
  out["scan"] = nullptr;
  return out;
}

namespace info {

JobInfo info_of(JobId job, const slot::Slot& slot, OutputView output) {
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
  info.doc = shown ? shown->number() : slot.selected.value_or(MERGED_DOC);
  if (shown) {
    if (const slot::Outcome* stored = slot.outcome(*shown)) {
      events::OutcomeEvent event = events::outcome_event(job, *shown, *stored, slot.lang);
      if (auto* rendered = std::get_if<RenderedEvent>(&event)) {
        info.rendered = std::move(*rendered);
      } else {
        info.failed = std::move(std::get<RenderFailedEvent>(event));
      }
    }
  }

  std::map<ids::FileId, std::string> planned;
  for (slot::PlannedOutput& each : slot.output_plan(slot.separate_folder)) {
    planned.emplace(each.file, std::move(each.plan.stem) + ".pdf");
  }
  for (const JobFile& file : slot.files) {
    const auto name = planned.find(file.id);
    info.files.push_back(FileView::of(slot, file, name == planned.end() ? std::string() : std::move(name->second)));
  }

  if (row != nullptr) info.file_name = row->name;
  info.skipped = skipped_of(slot);
  info.busy = slot.busy();
  info.large = LargeQuestion::of(slot);
  info.output = std::move(output);
  return info;
}

}  // namespace info
}  // namespace pilvar::engine
