#pragma once
// In-memory files of one document (embedded pictures, added PDFs), which
// the typesetting world serves under "/inputs/<number>.<ext>".

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::emit {

// Immutable file content, shared between the document, its images and the
// typesetting world.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct VirtualFile {
  std::string path;      // "/inputs/" + number + "." + ext
  std::string_view ext;  // a static text such as "png"
  SharedBytes bytes;
};

class VirtualFiles final {
 public:
  // `first` numbers the first file: the count of virtual files registered
  // by the documents before this one in the same output.
  explicit VirtualFiles(std::uint64_t first = 0) : first_(first) {}

  // The path of the file registered under `key`; a key registered before
  // keeps its path and the new bytes are dropped.
  std::string register_file(std::string key, SharedBytes bytes, std::string_view ext);

  const std::vector<VirtualFile>& files() const { return files_; }
  std::vector<VirtualFile> take_files() && { return std::move(files_); }
  std::uint64_t first() const { return first_; }

 private:
  std::vector<VirtualFile> files_;
  std::map<std::string, std::string, std::less<>> by_key_;
  std::uint64_t first_;
};

}  // namespace pilvar::emit
