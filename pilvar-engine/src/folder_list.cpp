#include "pilvar/engine/folder_list.hpp"

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace pilvar::engine::folder_list {

namespace {

bool lstat_is(const std::filesystem::path& path, mode_t type) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

// The name's extension as a file name's: the text after the last dot, when
// that dot is not the name's first character.
bool has_epub_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (extension.size() != 4) return false;
  constexpr std::string_view kEpub = "epub";
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = extension[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != kEpub[i]) return false;
  }
  return true;
}

}  // namespace

bool is_exploded_epub(const std::filesystem::path& path) {
  // "Book.epub/" names the same folder as "Book.epub".
  std::string_view trimmed = path.native();
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::filesystem::path last = std::filesystem::path(trimmed).filename();
  const std::string& name = last.native();
  if (name.empty() || name == "." || name == "..") return false;
  return has_epub_extension(name) && lstat_is(path / "mimetype", S_IFREG) &&
         lstat_is(path / "META-INF" / "container.xml", S_IFREG) && lstat_is(path, S_IFDIR);
}

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !is_exploded_epub(path);
}

}  // namespace pilvar::engine::folder_list
