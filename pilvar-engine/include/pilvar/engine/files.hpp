#pragma once
// One entry of a job's file list: the loaded source or why it did not load,
// where it came from, and how the list shows it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pilvar/core/kinds.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/prepare.hpp"

namespace pilvar::engine {

using SharedLoaded = std::shared_ptr<const render::prepare::Loaded>;
using SharedError = std::shared_ptr<const render::EngineError>;

struct JobFile {
  // The loaded source, or the error that stopped it loading (or declined it).
  std::variant<SharedLoaded, SharedError> source;
  // Empty for pasted content.
  std::string path;
  // What the list shows.
  std::string name;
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

// The last normal component of a path as text (invalid UTF-8 replaced), or
// the whole path when it has none.
std::string display_file_name(std::string_view path);

}  // namespace pilvar::engine
