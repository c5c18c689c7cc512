// A job's list: building a slot from loaded files, the mode a new job takes,
// its order, the default selection and the planning of its outputs.

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>

#include "pilvar/core/naming.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/files.hpp"
#include "pilvar/engine/output.hpp"
#include "pilvar/engine/slot.hpp"
#include "pilvar/render/dispatch.hpp"

namespace pilvar::engine {
namespace {

namespace naming = core::naming;

// The last component of a path when it is a normal name, as text.
std::string failed_name(std::string_view path) {
  // The path "/a/x.pdf" gives "x.pdf". A path that ends in a slash has an empty last component and
  // gives an empty name, as do "." and "..".
  const std::filesystem::path name = std::filesystem::path(path).filename();
  if (name.empty() || name == "." || name == "..") return {};
  return core::utf8::to_valid(name.native());
}

// Both errors tell that the file is a PDF, so its kind can be recorded although nothing was
// loaded.
bool refused_pdf(const render::EngineError& error) {
  return error.code() == "engine.pdf_protected" || error.code() == "engine.pdf_damaged";
}

// Loaded content decides first; the remembered kind serves files that were refused or declined.
// Other failures leave the kind unknown.
std::optional<core::SourceKind> known_kind_of(const JobFile& file) {
  if (const SharedLoaded* source = file.loaded()) return (*source)->kind;
  return file.known_kind;
}

}  // namespace

namespace files {

// Chooses between Merge and Separate; Single is left to Slot::create. Files of unknown kind have
// no say. Two images merge, a text and a PDF merge, an image and a text stay separate.
JobMode mode_for(const std::vector<JobFile>& files) {
  std::vector<core::SourceKind> kinds;
  for (const JobFile& file : files) {
    if (const auto kind = known_kind_of(file)) kinds.push_back(*kind);
  }
  // Has to come first: all_of is true for an empty list, so a job without a known kind would
  // otherwise merge, and so would one with a single image.
  if (kinds.size() < 2) return JobMode::Separate;
  const auto is = [](core::SourceKind want) { return [want](core::SourceKind kind) { return kind == want; }; };
  if (std::all_of(kinds.begin(), kinds.end(), is(core::SourceKind::Image))) return JobMode::Merge;
  if (std::any_of(kinds.begin(), kinds.end(), is(core::SourceKind::Pdf))) return JobMode::Merge;
  return JobMode::Separate;
}

}  // namespace files

namespace slot {

// The steps depend on each other. Adding files reads the options and the language, the default
// selection takes the first fit in sorted order, and planning reads the mode.
Slot Slot::create(std::vector<LoadedEntry> entries, const core::ConvertOptions& options, bool keep_original_extension,
                  core::Lang lang) {
  Slot slot;
  slot.options = options;
  slot.keep_original_extension = keep_original_extension;
  slot.lang = lang;
  slot.add_loaded(std::move(entries));
  slot.sort_files();
  // Failed files count here: one loaded and one failed file make two, so the job is not Single,
  // and mode_for then decides by the known kinds.
  slot.mode = slot.files.size() < 2 ? JobMode::Single : files::mode_for(slot.files);
  slot.selected = slot.default_selection();
  slot.plan_output();
  return slot;
}

// Appends one JobFile for each entry, failed ones included, so that these keep their place in the
// list. Sorting, mode, selection and planning are left to the caller.
void Slot::add_loaded(std::vector<LoadedEntry> entries) {
  for (LoadedEntry& entry : entries) {
    JobFile file;
    file.id = next_file_id;
    // At its maximum the counter stays where it is instead of wrapping round to the first ids.
    if (next_file_id < std::numeric_limits<ids::FileId>::max()) ++next_file_id;
    file.path = std::move(entry.path);
    if (entry.result) {
      auto source = std::make_shared<const render::prepare::Loaded>(std::move(*entry.result));
      if (source->large) held.push_back(file.id);
      file.name = source->display_name(lang);
      // The pointer moves away here, so the large mark and the display name are read before.
      file.source = std::move(source);
    } else {
      // The error's code must be read before the error is moved into file.source.
      if (refused_pdf(entry.result.error())) file.known_kind = core::SourceKind::Pdf;
      file.name = failed_name(file.path);
      file.source = std::make_shared<const render::EngineError>(std::move(entry.result.error()));
    }
    files.push_back(std::move(file));
  }
  // Runs once all the files are in the list, because it searches the list itself for large data
  // files.
  hold_large_data();
}

// The first loaded file that is not a PDF wins, and a loaded PDF is only the fallback: a failed
// file, a PDF and a text in this order select the text. Nothing is selected when no file loaded.
std::optional<ids::FileId> Slot::default_selection() const {
  std::optional<ids::FileId> first_loaded;
  for (const JobFile& entry : files) {
    if (entry.loaded() == nullptr) continue;
    if (!entry.is_pdf()) return entry.id;
    if (!first_loaded) first_loaded = entry.id;
  }
  return first_loaded;
}

// Derives the target from the loaded files, and has to run again when the mode or the files
// change. A name typed for the job is never replaced here.
void Slot::plan_output() {
  // A paste job's target is the paste folder and its title.
  if (mode == JobMode::Separate || paste) return;
  if (mode == JobMode::Single) {
    const auto first =
        std::find_if(files.begin(), files.end(), [](const JobFile& f) { return f.loaded() != nullptr && !f.is_pdf(); });
    if (first == files.end() || name_typed) return;
    target = OutputTarget::for_input(first->path, keep_original_extension);
    // Applied last, because for_input starts a new target with the default stem.
    if (first->typed_name) target.set_typed(*first->typed_name);
    return;
  }
  std::vector<std::filesystem::path> paths;
  bool images = true;
  for (const JobFile& file : files) {
    const SharedLoaded* source = file.loaded();
    if (source == nullptr) continue;
    paths.emplace_back(file.path);
    // Stays true only while each loaded file is an image; failed files don't count.
    images = images && (*source)->kind == core::SourceKind::Image;
  }
  // The target stays as it was. Past this point paths.front() exists and paths.size() - 1 can't
  // wrap.
  if (paths.empty()) return;
  // A job of one folder puts its merged PDF next to the folder, named after
  // it: never inside it, where a later scan would find it as an input.
  if (const auto beside = one_folder_output()) {
    // Folder and name are guarded apart: a chosen folder still gets the derived name, and a typed
    // name still gets the derived folder.
    if (!folder_chosen) target.folder = beside->first;
    if (name_typed) return;
    target.name = beside->second;
    target.name_input = target.name;
    target.blocked.reset();
    return;
  }
  if (!folder_chosen) target.folder = paths.front().parent_path();
  if (name_typed) return;
  if (images) {
    target.name = naming::image_merge_stem(paths, lang);
  } else {
    // The count is that of the other files: three loaded files pass the first one's stem and 2.
    target.name = naming::merge_default_stem(naming::default_output_stem(paths.front(), false), paths.size() - 1, lang);
  }
  target.name_input = target.name;
  // The reason belonged to typed text that name_input no longer holds.
  target.blocked.reset();
}

// The inputs list every path of the job, failed files and PDFs included, since an output must not
// replace any of them. The items hold only the files that convert. Entry i of items and of files
// is the same file, so the two must be filled together.
PlanRequest Slot::plan_request(const std::optional<std::filesystem::path>& folder) const {
  PlanRequest request;
  for (const JobFile& file : files) {
    if (!file.path.empty()) request.inputs.push_back(file.path);
    if (file.loaded() == nullptr || file.is_pdf()) continue;
    request.items.push_back({file.path, file.typed_name, mirrored_folder(file)});
    request.files.push_back(file.id);
  }
  request.keep_original_extension = keep_original_extension;
  request.folder = folder;
  return request;
}

// A field added to a request or to its items has to be compared here as well, or two requests that
// plan differently would pass as equal.
bool PlanRequest::operator==(const PlanRequest& other) const {
  const auto same_item = [](const naming::plan::PlanInput& a, const naming::plan::PlanInput& b) {
    return a.source == b.source && a.typed_name == b.typed_name && a.mirror_folder == b.mirror_folder;
  };
  return files == other.files && inputs == other.inputs && keep_original_extension == other.keep_original_extension &&
         folder == other.folder &&
         std::equal(items.begin(), items.end(), other.items.begin(), other.items.end(), same_item);
}

// Works from the request without a slot. The plans come back in the order of the items, and this
// is how plan i gets the id request.files[i].
std::vector<PlannedOutput> plan_outputs(const PlanRequest& request, const output::IdentityOf& identity) {
  if (request.items.empty()) return {};
  std::vector<naming::plan::OutputPlan> plans =
      naming::plan::plan_outputs(request.items, request.keep_original_extension, request.folder);
  const output::TakenNames taken(request.inputs, identity);
  std::vector<PlannedOutput> out;
  out.reserve(plans.size());
  for (std::size_t i = 0; i < plans.size(); ++i) {
    naming::plan::OutputPlan& plan = plans[i];
    // A PDF that would replace one of the job's inputs takes the input's
    // whole name as its stem ("report.md.pdf" beside "report.pdf").
    if (!request.items[i].typed_name && taken.contains(plan.folder / (plan.stem + ".pdf"))) {
      // Only a default stem is changed; a name the person typed is kept even when it is taken.
      plan.stem = naming::default_output_stem(plan.source, true);
    }
    out.push_back({request.files[i], std::move(plan)});
  }
  return out;
}

// Null when no file has the id. The pointer leads into the files vector, so adding or sorting
// files makes it stale.
JobFile* Slot::file(ids::FileId id) {
  const auto found = std::find_if(files.begin(), files.end(), [&](const JobFile& entry) { return entry.id == id; });
  return found == files.end() ? nullptr : &*found;
}

}  // namespace slot
}  // namespace pilvar::engine
