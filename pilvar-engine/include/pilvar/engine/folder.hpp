#pragma once
// Folder jobs: where a file found in a scanned folder sits in that folder's
// tree, what a job given folders remembers of them, and the scan section the
// page shows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/kinds.hpp"
#include "pilvar/core/scan.hpp"

namespace pilvar::engine {

struct TreePlace {
  // The root folder's index in the job's list of root folders.
  std::uint32_t root = 0;
  // The folders between the root and the file, outermost first, as the file
  // system names them (raw bytes, not text); empty directly in the root.
  std::vector<std::string> segments;

  friend bool operator==(const TreePlace&, const TreePlace&) = default;
};

// Paths compared as paths, component by component: the same key for "a/b",
// "a//b" and "a/b/".
std::string path_key(const std::filesystem::path& path);

// Places by the `path_key` of each file's path.
using Places = std::unordered_map<std::string, TreePlace>;

// Present exactly for a job that was given at least one folder.
struct FolderState {
  // In the order they were given; a place's `root` indexes them. Only grows.
  std::vector<std::filesystem::path> roots;
  // What every root is scanned with; replaced only by a rescan that succeeds.
  core::ScanOptions scan;
  // Receives the mirrored trees instead of each root's parent.
  std::optional<std::filesystem::path> mirror_base;
  // Raised when a rescan starts, so that only the newest one applies.
  std::uint32_t scan_generation = 0;
  // Separate outputs go into the mirrored trees.
  bool mirror = false;
};

// The scan section of a folder job.
struct ScanView {
  core::ScanOptions options;
  // The kinds to offer a checkbox for, in the kinds table's order.
  std::vector<core::SourceKind> kinds;

  static ScanView of(const FolderState& folder);
  nlohmann::ordered_json to_json() const;
};

}  // namespace pilvar::engine
