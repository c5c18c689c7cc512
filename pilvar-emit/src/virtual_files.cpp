/*
 * Gives each new key a numbered path under /inputs/, and answers a repeated key with its first
 * path, ignoring the bytes and extension passed along.
 */
#include "pilvar/emit/virtual_files.hpp"

namespace pilvar::emit {

std::string VirtualFiles::register_file(std::string key, SharedBytes bytes,
                                        std::string_view ext) {
  if (const auto found = by_key_.find(key); found != by_key_.end()) return found->second;
  std::string path = "/inputs/" + std::to_string(first_ + files_.size()) + ".";
  path += ext;
  files_.push_back(VirtualFile{path, ext, std::move(bytes)});
  by_key_.emplace(std::move(key), path);
  return path;
}

}  // namespace pilvar::emit
