#pragma once
// Merged documents: the bodies of several files in one markup source, each
// starting on a new page under a bookmark named after the file, nested
// under bookmarks for the folders the files came from.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/document.hpp"
#include "pilvar/emit/svo/val.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::merge {

// Where a merged file stands in the bookmark tree.
struct Place {
  // The folders that begin with this file, outermost first.
  std::vector<std::string> opens;
  // The number of folders above the file.
  std::uint64_t depth = 0;

  friend bool operator==(const Place&, const Place&) = default;
};

// A file's bookmark.
struct Mark {
  std::string name;
  Place place;

  // A plain string for a top-level file that opens no folder; otherwise a
  // dictionary of `name`, `level` (depth + 1) and `opens`.
  svo::Val val() const;
};

struct MergePart {
  EmitBody body;
  std::string name;  // the bookmark name
  Place place;
};

// One place per file; `folders[i]` is file i's folder path from the top
// folder down, in merge order.
std::vector<Place> places(std::span<const std::vector<std::string>> folders);

// The complete source of the merged document named `name`.
EmitOutput emit_merged(std::vector<MergePart> parts, const core::ConvertOptions& options, std::string_view name);

}  // namespace pilvar::emit::merge
