#pragma once
// The rules of a folder scan: which files are listed, which folders are
// skipped, and where mirrored output folders go. No file system access.

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/kinds.hpp"
#include "pilvar/core/lang.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::core {

namespace scan {

// Folder names skipped while hidden entries are skipped (any ASCII case).
inline constexpr std::array<std::string_view, 8> kSkippedFolders = {
    ".git", "node_modules", "target", "build", "dist", "__pycache__", "bin", "obj"};

// The kinds of all enabled records, in table order.
std::vector<SourceKind> scan_kinds();

}  // namespace scan

struct ScanOptions {
  bool subfolders = false;
  std::vector<SourceKind> kinds = scan::scan_kinds();
  bool skip_hidden = true;

  // The file's kind by its extension, when it is among `kinds`.
  std::optional<SourceKind> kind_of(const std::filesystem::path& file) const;

  // Whether the scan leaves out a folder of this name.
  bool skips_folder(std::string_view name) const;

  // Members "subfolders", "kinds" and "skip_hidden"; a missing one reads as
  // its default.
  nlohmann::ordered_json to_json() const;
  static selvo::utils::MessageResult<ScanOptions> from_json(const nlohmann::ordered_json& json);

  bool operator==(const ScanOptions&) const = default;
};

namespace scan {

// "<name> (PDF)" beside the scanned folder, or under `output_parent`;
// nothing when the folder has no name or no parent.
std::optional<std::filesystem::path> mirror_root(const std::filesystem::path& folder,
                                                 const std::optional<std::filesystem::path>& output_parent,
                                                 Lang lang);

// The mirrored folder of a subfolder given by its components relative to
// the scanned folder.
std::optional<std::filesystem::path> mirror_dir(const std::filesystem::path& folder,
                                                std::span<const std::filesystem::path> components,
                                                const std::optional<std::filesystem::path>& output_parent,
                                                Lang lang);

}  // namespace scan
}  // namespace pilvar::core
