#pragma once
// One entry of a job's file list: the loaded source or why it did not load,
// where it came from, and how the list shows it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/code_langs.hpp"
#include "pilvar/core/kinds.hpp"
#include "pilvar/engine/error_view.hpp"
#include "pilvar/engine/folder.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/prepare.hpp"

namespace pilvar::engine {

namespace slot {
class Slot;
}

using SharedLoaded = std::shared_ptr<const render::prepare::Loaded>;
using SharedError = std::shared_ptr<const render::EngineError>;

// How a job turns its files into PDFs: one file, one PDF; one PDF per
// file; or one combined PDF with a bookmark per file.
enum class JobMode : std::uint8_t { Single, Separate, Merge };

// A path with its load result, as a job takes it in.
struct LoadedEntry {
  std::string path;
  render::prepare::LoadResult result;
};

struct JobFile {
  // The loaded source, or the error that stopped it loading (or declined it).
  std::variant<SharedLoaded, SharedError> source;
  // Empty for pasted content.
  std::string path;
  // What the list shows.
  std::string name;
  // Where a file found in a folder sits; none for a file given directly.
  std::optional<TreePlace> place;
  // The output name the person typed for this file.
  std::optional<std::string> typed_name;
  ids::FileId id = 0;
  // The person chose to render this file when it was held as large.
  bool large_answered = false;
  // The kind of a failed file when it is known (a refused PDF).
  std::optional<core::SourceKind> known_kind;

  // The loaded source, or null for a failed file.
  const SharedLoaded* loaded() const { return std::get_if<SharedLoaded>(&source); }
  // Loaded, and an added PDF.
  bool is_pdf() const;
};

// A row's status chip.
enum class FileStatus : std::uint8_t { Ready, Rendering, Saved, Failed, Skipped };

std::string_view to_string(FileStatus status);

// Why an added PDF is not converted on its own: "engine.already_pdf".
ErrorView already_pdf(core::Lang lang);

// One row of the file list.
struct FileView {
  ids::FileId id = 0;
  std::string name;
  // The folders a folder job lists the file under, joined with "/".
  std::optional<std::string> folder;
  // None when the file was skipped before its kind was known.
  std::optional<core::SourceKind> kind;
  // An added PDF's page count.
  std::optional<std::uint32_t> pages;
  // A data file that has a Readable view.
  std::optional<core::DataFormat> data;
  // The file becomes (part of) a PDF in the job's mode.
  bool converts = false;
  // The PDF it saves as in Separate mode, with ".pdf"; empty without one.
  std::string output_name;
  // The person renamed this output.
  bool renamed = false;
  FileStatus status = FileStatus::Ready;
  // Why it failed or was skipped.
  std::optional<ErrorView> reason;

  // `one_tree` is the slot's `one_tree()`, asked once for the whole list.
  static FileView of(const slot::Slot& slot, const JobFile& file, std::string output_name, bool one_tree);

  nlohmann::ordered_json to_json() const;
};

namespace files {

// The mode a job of two or more files starts in: Merge when every file of a
// known kind is an image, or when one is a PDF; Separate otherwise.
JobMode mode_for(const std::vector<JobFile>& files);

}  // namespace files

// The last normal component of a path as text (invalid UTF-8 replaced), or
// the whole path when it has none.
std::string display_file_name(std::string_view path);

}  // namespace pilvar::engine
