#pragma once
// Which arriving paths are folders to scan. Any file-system error answers
// false, so such a path travels on as a file and fails when it is loaded.

#include <filesystem>

namespace pilvar::engine::folder_list {

// A directory (following links) that is not an unpacked EPUB.
bool is_folder(const std::filesystem::path& path);

// A directory named "*.epub" (any case) holding a regular "mimetype" and a
// regular "META-INF/container.xml", none of the three a symbolic link.
bool is_exploded_epub(const std::filesystem::path& path);

}  // namespace pilvar::engine::folder_list
