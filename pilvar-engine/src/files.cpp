#include "pilvar/engine/files.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/events.hpp"
#include "pilvar/engine/shapes.hpp"
#include "pilvar/engine/slot.hpp"
#include "pilvar/engine/summary.hpp"
#include "saturate.hpp"

namespace pilvar::engine {
namespace {

using Json = nlohmann::ordered_json;

// The Readable view a Code file read from a path offers.
std::optional<core::DataFormat> data_of(const render::prepare::Loaded& source) {
  const std::string* path = source.path();
  if (source.kind != core::SourceKind::Code || path == nullptr) return std::nullopt;
  const std::optional<std::string> extension = render::prepare::extension_of(*path);
  if (!extension || !core::utf8::is_valid(*extension)) return std::nullopt;
  return core::code_langs::data_format(render::prepare::ascii_lower(*extension));
}

// Whether a file's newest revision, not yet stored, renders now or next.
// A render in flight of an older revision is not the row's state: the
// shown file renders its newest revision once that render is done (unless
// the large-file question holds the job back), and any other file is not
// rendered again until it is shown.
bool newest_renders(const slot::Slot& slot, DocKey own) {
  if (slot.rendering && slot.rendering->doc == own && slot.rendering->rev >= slot.rev) return true;
  if (!slot.rendering && !slot.queued) return false;
  // Only the selected file's row asks for the shown document, so that a
  // long list is not walked once a row.
  return slot.held.empty() && slot.mode != JobMode::Merge && slot.selected == own.file_id() &&
         slot.shown_doc() == own;
}

}  // namespace

ErrorView already_pdf(core::Lang lang) { return ErrorView::of(render::EngineError::of_already_pdf(), lang); }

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

FileView FileView::of(const slot::Slot& slot, const JobFile& file, std::string output_name, bool one_tree) {
  FileView view;
  view.id = file.id;
  view.name = file.name;
  view.output_name = std::move(output_name);
  view.renamed = file.typed_name.has_value();
  view.folder = summary::folder_label(slot, file, one_tree);
  const SharedLoaded* source = file.loaded();
  if (source == nullptr) {
    view.kind = file.known_kind;
    view.status = FileStatus::Skipped;
    view.reason = ErrorView::of(*std::get<SharedError>(file.source), slot.lang);
    return view;
  }
  const render::prepare::Loaded& loaded = **source;
  view.kind = loaded.kind;
  if (loaded.pdf) view.pages = saturate_u32(loaded.pdf->pages.size());
  view.data = data_of(loaded);
  const bool pdf = file.is_pdf();
  view.converts = slot.mode == JobMode::Merge || !pdf;
  if (slot.mode != JobMode::Merge && pdf) {
    view.status = FileStatus::Skipped;
    view.reason = already_pdf(slot.lang);
    return view;
  }
  // A batch that runs or waits shows where it got to; a finished one its
  // results until the job changes.
  const FileOutcome* result = nullptr;
  if (slot.batch) {
    const slot::BatchState& batch = *slot.batch;
    for (const FileResult& reached : batch.results) {
      if (reached.id == file.id) {
        result = &reached.outcome;
        break;
      }
    }
    if (result == nullptr) {
      const bool current = batch.cursor < batch.items.size() && batch.items[batch.cursor].id == file.id;
      view.status = current && !batch.question ? FileStatus::Rendering : FileStatus::Ready;
      return view;
    }
  } else if (const auto found = slot.batch_results.find(file.id); found != slot.batch_results.end()) {
    result = &found->second;
  }
  if (result != nullptr) {
    if (const auto* saved = std::get_if<FileOutcome::Saved>(&result->value)) {
      view.status = FileStatus::Saved;
      // The name the PDF went under ("guide (1).pdf" after Keep Both), not
      // the planned one.
      view.output_name = saved->file_name;
    } else if (const auto* failed = std::get_if<FileOutcome::Failed>(&result->value)) {
      view.status = FileStatus::Failed;
      view.reason = failed->error;
    } else if (const auto* skipped = std::get_if<FileOutcome::Skipped>(&result->value)) {
      view.status = FileStatus::Skipped;
      view.reason = skipped->reason;
    } else {
      view.status = FileStatus::Ready;
    }
    return view;
  }
  const DocKey own = DocKey::file(file.id);
  const slot::Outcome* stored = slot.outcome(own);
  const bool newest_stored = stored != nullptr && stored->rev() >= slot.rev;
  if (newest_stored) {
    if (const auto* failed = std::get_if<slot::Outcome::Failed>(&stored->value)) {
      view.status = FileStatus::Failed;
      view.reason = failed->view;
      return view;
    }
  }
  view.status = !newest_stored && newest_renders(slot, own) ? FileStatus::Rendering : FileStatus::Ready;
  return view;
}

Json FileView::to_json() const {
  return core::wire::write(*this);
}


bool JobFile::is_pdf() const {
  const SharedLoaded* source = loaded();
  return source != nullptr && (*source)->kind == core::SourceKind::Pdf;
}

std::string display_file_name(std::string_view path) {
  std::string_view rest = path;
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || last == "/") return core::utf8::to_valid(path);
  return core::utf8::to_valid(last);
}

}  // namespace pilvar::engine
