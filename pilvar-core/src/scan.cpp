/*
 * Decides which files a folder scan accepts, which subfolders it passes over and where the output
 * goes. kind_of maps a file's extension to a source kind and keeps it only if the options list
 * that kind, while mirror_root and mirror_dir derive an output path from the scanned folder's
 * name. The options travel as JSON, and reading them stops at the first field with a bad value.
 */
#include "pilvar/core/scan.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ascii.hpp"
#include "json_text.hpp"
#include "pilvar/core/i18n.hpp"
#include "pilvar/core/shapes.hpp"
#include "pilvar/core/utf8.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::core {
namespace {

// The last component of a path when it is a normal name (trailing
// separators ignored); nothing for a root, "." or "..".
std::optional<std::filesystem::path> normal_name(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  // "docs/" has an empty filename, so the name comes from its parent path, "docs".
  if (name.empty() && path.has_relative_path()) name = path.parent_path().filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::filesystem::path without_trailing_separator(const std::filesystem::path& path) {
  // The parent of "a/b/" is "a/b", so without this step a mirror placed beside the folder would
  // land inside it.
  if (path.filename().empty() && path.has_relative_path()) return path.parent_path();
  return path;
}

}  // namespace

namespace scan {

std::vector<SourceKind> scan_kinds() {
  std::vector<SourceKind> out;
  for (const KindRecord& record : kinds::table()) {
    if (record.enabled) out.push_back(record.kind);
  }
  return out;
}

// Gives nothing for a folder without a usable name even when output_parent is set, because the
// mirror's own name is built from the folder's. Without output_parent the mirror goes beside the
// folder, so "/data/docs" gets a mirror in "/data".
std::optional<std::filesystem::path> mirror_root(const std::filesystem::path& folder,
                                                 const std::optional<std::filesystem::path>& output_parent,
                                                 Lang lang) {
  const auto name = normal_name(folder);
  if (!name) return std::nullopt;
  std::filesystem::path parent;
  if (output_parent) {
    parent = *output_parent;
  } else {
    const std::filesystem::path trimmed = without_trailing_separator(folder);
    if (!trimmed.has_relative_path()) return std::nullopt;
    parent = trimmed.parent_path();
  }
  const std::string folder_name = name->string();
  std::string mirrored = i18n::t(lang, "naming.mirror_folder");
  // Replaces the first placeholder only; 6 is the length of "{name}". A translation without it
  // falls back to a fixed pattern, so the folder's name still shows.
  if (const auto at = mirrored.find("{name}"); at != std::string::npos) {
    mirrored.replace(at, 6, folder_name);
  } else {
    mirrored = folder_name + " (PDF)";
  }
  return parent / mirrored;
}

std::optional<std::filesystem::path> mirror_dir(const std::filesystem::path& folder,
                                                std::span<const std::filesystem::path> components,
                                                const std::optional<std::filesystem::path>& output_parent,
                                                Lang lang) {
  auto dir = mirror_root(folder, output_parent, lang);
  if (!dir) return std::nullopt;
  for (const auto& component : components) *dir /= component;
  return dir;
}

}  // namespace scan

std::optional<SourceKind> ScanOptions::kind_of(const std::filesystem::path& file) const {
  const auto name = normal_name(file);
  if (!name) return std::nullopt;
  const std::string text = name->string();
  const std::size_t dot = text.rfind('.');
  // A leading dot marks a hidden file and not an extension, so ".pdf" has no kind. The last dot
  // decides otherwise: "a.tar.gz" is looked up as "gz".
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string_view extension = std::string_view(text).substr(dot + 1);
  if (!utf8::is_valid(extension)) return std::nullopt;
  const auto kind = kinds::of_extension(ascii::to_lower(extension));
  if (!kind || std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) return std::nullopt;
  return kind;
}

// With skip_hidden off, the folders in kSkippedFolders are not skipped either.
bool ScanOptions::skips_folder(std::string_view name) const {
  if (!skip_hidden || name.empty()) return false;
  if (name.front() == '.') return true;
  return std::any_of(scan::kSkippedFolders.begin(), scan::kSkippedFolders.end(),
                     [&](std::string_view skipped) { return ascii::iequals(skipped, name); });
}

nlohmann::ordered_json ScanOptions::to_json() const {
  return wire::write(*this);
}

selvo::utils::MessageResult<ScanOptions> ScanOptions::from_json(const nlohmann::ordered_json& json) {
  using selvo::utils::unexpected;
  if (!json.is_object()) return unexpected("scan options: expected an object, found " + json_text::describe(json));
  ScanOptions options;
  // An absent field keeps its default, but an explicit null counts as present and is refused as a
  // wrong type.
  if (const auto it = json.find("subfolders"); it != json.end()) {
    if (!it->is_boolean()) return unexpected(std::string("subfolders: expected a boolean"));
    options.subfolders = it->get<bool>();
  }
  if (const auto it = json.find("kinds"); it != json.end()) {
    if (!it->is_array()) return unexpected(std::string("kinds: expected an array"));
    // A given list replaces the defaults and does not add to them, so an empty array leaves
    // options for which kind_of accepts no file.
    options.kinds.clear();
    for (const auto& item : *it) {
      const auto kind = item.is_string() ? source_kind_from_string(item.get<std::string>()) : std::nullopt;
      if (!kind) return unexpected("kinds: unknown kind " + json_text::describe(item));
      options.kinds.push_back(*kind);
    }
  }
  if (const auto it = json.find("skip_hidden"); it != json.end()) {
    if (!it->is_boolean()) return unexpected(std::string("skip_hidden: expected a boolean"));
    options.skip_hidden = it->get<bool>();
  }
  return options;
}

}  // namespace pilvar::core
