/*
 * Creates a uniquely named directory when constructed, fills it on request with files, folders and
 * symbolic links, and deletes the whole tree in the destructor. The calls join relative names to
 * the one stored path, and copying is disabled so that a single object owns the directory.
 */
#pragma once
// A scratch folder for tests that need files on disk, removed with
// everything in it when the test ends.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace pilvar::test {

namespace fs = std::filesystem;

class ScratchFolder final {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/pilvar-scratch-XXXXXX";
    // mkdtemp overwrites the XXXXXX in place, so pattern holds the real name afterwards.
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Gives directories their owner permissions back, since one that a test locked would keep
    // remove_all from emptying it. The iterator descends on its next increment, after the body has
    // unlocked the directory. Links are skipped because permissions would follow them to their
    // targets.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, ignored);
      }
    }
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

  void file(std::string_view relative, std::string_view content = "") const {
    const fs::path at = path_ / fs::path(std::string(relative));
    fs::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary) << content;
  }
  void folder(std::string_view relative) const { fs::create_directories(path_ / fs::path(std::string(relative))); }
  void link(std::string_view target, std::string_view relative) const {
    fs::create_symlink(fs::path(std::string(target)), path_ / fs::path(std::string(relative)));
  }

 private:
  fs::path path_;
};

}  // namespace pilvar::test
